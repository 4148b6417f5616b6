// Test helpers that write small binary workbooks: BIFF records and substreams,
// a compound-file writer (version 3 or 4, regular and mini streams), RC4
// encryption of a workbook stream, and a whole-grid comparison of a sheet.
// Rows and columns of the grids count from 0.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {
class TXLSWorksheet;
class TWorkbook;
}  // namespace qm

namespace qm::test {

// --- little-endian fields ---
std::string U8(uint8_t v);
std::string U16(uint16_t v);
std::string U32(uint32_t v);
std::string F64(double v);

// One record: identifier, 16-bit size, body.
std::string Rec(uint16_t id, std::string_view body);

// --- BIFF8 bodies ---
std::string Bof8(uint16_t type);
// Compressed (8-bit) XLUnicodeString with a 16-bit length; wide = 16-bit characters.
std::string Str16(std::u16string_view text, bool wide = false);
std::string Cell(uint16_t row, uint16_t col, uint16_t xf);
std::string NumberRec(uint16_t row, uint16_t col, uint16_t xf, double v);
std::string RkRec(uint16_t row, uint16_t col, uint16_t xf, uint32_t rk);
std::string LabelSstRec(uint16_t row, uint16_t col, uint16_t xf, uint32_t index);
std::string BoolErrRec(uint16_t row, uint16_t col, uint16_t xf, uint8_t value, bool isError);
// FORMULA with a cached number.
std::string FormulaNumberRec(uint16_t row, uint16_t col, uint16_t xf, double v);
// FORMULA with a special cached result: type 0 text, 1 boolean, 2 error, 3 empty text.
std::string FormulaSpecialRec(uint16_t row, uint16_t col, uint16_t xf, uint8_t type, uint8_t value);
std::string XfRec(uint16_t numFmtId);
// SST of 8-bit strings in one record.
std::string SstRec(const std::vector<std::string>& strings);

struct TTestSheet {
  std::string Name;
  uint8_t Type = 0;   // BOUNDSHEET type: 0 worksheet, 1 macro sheet, 2 chart
  uint8_t State = 0;  // 0 visible, 1 hidden, 2 very hidden
  uint16_t BofType = 0x0010;
  std::vector<std::string> Records;  // records between BOF and EOF
};

// A BIFF8 workbook stream: globals BOF, the given globals records (SST, XF, FORMAT, ...),
// one BOUNDSHEET per sheet with its real substream offset, EOF, then the sheets.
std::string Biff8Stream(const std::vector<std::string>& globals, const std::vector<TTestSheet>& sheets);
// Globals records that most tests need: 16 XF records of General so that xf 0..15 exist.
std::vector<std::string> DefaultXfs();

// --- compound files ---
struct TCfbOptions {
  bool Version4 = false;
  // Streams shorter than this go to the mini stream (4096 is the format's value).
  uint32_t MiniCutoff = 4096;
};
std::string CompoundFile(const std::vector<std::pair<std::string, std::string>>& streams,
                         TCfbOptions options = {});

// --- encryption ---
// Encrypts a BIFF8 stream after its FILEPASS record in place, with the default password, using
// RC4 with MD5 (cryptoApi false) or CryptoAPI RC4 with SHA-1. Inserts the FILEPASS record right
// after the first BOF. Returns the new stream.
std::string EncryptBiff8(const std::string& stream, bool cryptoApi, const std::string& password);

// --- reading back ---
// Loads bytes with TXlsReader into a cleared and finished workbook.
void LoadXls(TWorkbook& wb, const std::string& bytes);
// Compares a sheet with the expected rows (rendered with GetAsString, or GetAsFmtString when fmt);
// rows and columns beyond the lists must be empty. Reports the first mismatch as
// B7: expected "1.5", got "1,5".
::testing::AssertionResult GridIs(const TXLSWorksheet& sheet,
                                  const std::vector<std::vector<std::string>>& rows, bool fmt = false);

}  // namespace qm::test
