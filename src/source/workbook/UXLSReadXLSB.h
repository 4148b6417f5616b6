// TXLSReadXLSB: reads a binary workbook (.xlsb: BIFF12 records in an Open
// Packaging Conventions ZIP package) into the workbook model, the same model the
// SpreadsheetML and BIFF readers fill: number formats and cell formats from the
// styles part, the shared strings, the workbook part (sheets, states, date
// system) and every worksheet's cells with their cached formula results. The
// parts are read as streams of records, one record in memory at a time. Rows and
// columns are 0-based in the file and in the model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "source/workbook/UXLSReadXLSX.h"

namespace qm {

class TWorkbook;
class TZipReader;
class TByteSource;
class TXLSCellMMU;

// Records of one part, read front to back. A record is a type (1 or 2 bytes of
// 7 bits each, low bits first) and a size (1 to 4 bytes of 7 bits), then its body.
// The body view is valid until the next call.
class TXlsbRecordReader {
 public:
  // `limit`: the size the part declares; no record may be larger.
  TXlsbRecordReader(TByteSource& source, uint64_t limit);
  // The next record; false at the end of the part. Raises for a truncated or
  // oversized record.
  bool Next(uint32_t& id, std::string_view& body);
  // Ordinal of the last record read (from 1), for messages.
  uint64_t Ordinal() const { return FOrdinal; }

 private:
  bool Fill(size_t need);  // at least `need` unread bytes, false at the end

  TByteSource& FSource;
  uint64_t FLimit;
  std::vector<char> FBuf;
  size_t FPos = 0, FEnd = 0;
  bool FEof = false;
  uint64_t FOrdinal = 0;
};

// The part reader of a binary package: TXLSReadXLSX walks the package (it finds the
// workbook part and its relationships) and hands each part to this reader, which
// raises qm::Exception naming the record and cell where reading failed.
class TXLSReadXLSB {
 public:
  TXLSReadXLSB(const TZipReader& zip, TWorkbook& workbook) : FZip(zip), FWorkbook(workbook) {}

 private:
  friend class TXLSReadXLSX;
  void ReadStyles(const std::string& partName);
  void ReadSharedStrings(const std::string& partName);
  void ReadWorkbookPart(const std::string& partName, std::vector<std::string>& sheetRelIds);
  void ReadWorksheet(const std::string& partName, TXLSCellMMU& cells);

  const TZipReader& FZip;
  TWorkbook& FWorkbook;
  uint64_t FCellCount = 0;
};

}  // namespace qm
