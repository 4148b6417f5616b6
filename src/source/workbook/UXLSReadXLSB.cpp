#include "source/workbook/UXLSReadXLSB.h"

#include <algorithm>
#include <cstring>

#include "common/UException.h"
#include "common/UTextUtils.h"
#include "source/workbook/UWorkbook.h"
#include "source/workbook/UXlsReader.h"
#include "source/workbook/UXlsbConstants.h"
#include "source/workbook/UXlsxLimits.h"
#include "source/workbook/UZipReader.h"

namespace qm {

// ---------------------------------------------------------------------------
// Record framing

TXlsbRecordReader::TXlsbRecordReader(TByteSource& source, uint64_t limit)
    : FSource(source), FLimit(limit ? limit : xlsb::kMaxRecordSize) {  // 0: a size the archive did not record
  FBuf.resize(xlsb::kReadChunk);
}

bool TXlsbRecordReader::Fill(size_t need) {
  if (FEnd - FPos >= need) return true;
  if (FPos > 0) {  // keep the unread bytes at the front
    std::memmove(FBuf.data(), FBuf.data() + FPos, FEnd - FPos);
    FEnd -= FPos;
    FPos = 0;
  }
  if (FBuf.size() < need) FBuf.resize(std::max(need, FBuf.size() * 2));
  while (FEnd < need && !FEof) {
    const size_t n = FSource.Read(FBuf.data() + FEnd, FBuf.size() - FEnd);
    if (n == 0) FEof = true;
    FEnd += n;
  }
  return FEnd - FPos >= need;
}

bool TXlsbRecordReader::Next(uint32_t& id, std::string_view& body) {
  // The header is at most 6 bytes; near the end of the part it may be shorter.
  Fill(6);
  if (FPos == FEnd) return false;
  ++FOrdinal;
  auto byte = [&]() -> uint8_t {
    if (FPos == FEnd) throw Exception("The record " + IntToStr(int64_t(FOrdinal)) + " is cut off");
    return static_cast<uint8_t>(FBuf[FPos++]);
  };
  uint8_t b = byte();
  id = b & 0x7F;
  if (b & 0x80) {
    b = byte();
    id |= uint32_t(b & 0x7F) << 7;
    if (b & 0x80)
      throw Exception("The record " + IntToStr(int64_t(FOrdinal)) + " has a type longer than two bytes");
  }
  uint32_t size = 0;
  for (int i = 0; i < 4; ++i) {
    b = byte();
    size |= uint32_t(b & 0x7F) << (7 * i);
    if (!(b & 0x80)) break;
    if (i == 3)
      throw Exception("The record " + IntToStr(int64_t(FOrdinal)) + " has a size longer than four bytes");
  }
  if (size > xlsb::kMaxRecordSize || size > FLimit)
    throw Exception("The record " + IntToStr(int64_t(FOrdinal)) + " of " + IntToStr(int64_t(size)) +
                    " bytes exceeds the limit of the largest record (kMaxRecordSize = " +
                    IntToStr(int64_t(std::min<uint64_t>(xlsb::kMaxRecordSize, FLimit))) + " bytes)");
  if (!Fill(size)) throw Exception("The record " + IntToStr(int64_t(FOrdinal)) + " is cut off");
  body = std::string_view(FBuf.data() + FPos, size);
  FPos += size;
  return true;
}

namespace {

// Fields of one record body, read front to back; a field beyond the body raises.
class TFields {
 public:
  explicit TFields(std::string_view body) : FBody(body) {}
  uint8_t U8() { return static_cast<uint8_t>(*Take(1)); }
  uint16_t U16() {
    const char* p = Take(2);
    return static_cast<uint16_t>(uint8_t(p[0]) | uint8_t(p[1]) << 8);
  }
  uint32_t U32() {
    const char* p = Take(4);
    uint32_t v;
    std::memcpy(&v, p, 4);  // little-endian platforms only, as the rest of the readers
    return v;
  }
  double F64() {
    const char* p = Take(8);
    double v;
    std::memcpy(&v, p, 8);
    return v;
  }
  // XLWideString: a character count (u32) and that many UTF-16LE units, as UTF-8.
  void WideString(std::string& out) {
    const uint32_t cch = U32();
    WideChars(cch, out);
  }
  // XLNullableWideString: the same, or no text at all (count 0xFFFFFFFF).
  void NullableWideString(std::string& out) {
    const uint32_t cch = U32();
    out.clear();
    if (cch != xlsb::kNullString) WideChars(cch, out);
  }
  void Skip(size_t n) { Take(n); }

 private:
  void WideChars(uint32_t cch, std::string& out) {
    if (cch > xlsb::kMaxStringChars)
      throw Exception("A string of " + IntToStr(int64_t(cch)) +
                      " characters exceeds the limit (kMaxStringChars = " +
                      IntToStr(int64_t(xlsb::kMaxStringChars)) + ")");
    out = Utf16LEToUtf8(std::string_view(Take(size_t(cch) * 2), size_t(cch) * 2));
  }
  const char* Take(size_t n) {
    if (FBody.size() - FPos < n) throw Exception("A record is shorter than its fields");
    const char* p = FBody.data() + FPos;
    FPos += n;
    return p;
  }
  std::string_view FBody;
  size_t FPos = 0;
};

TXLSSheetState SheetState(uint32_t hsState) {
  switch (hsState) {
    case xlsb::kSheetHidden:
      return TXLSSheetState::Hidden;
    case xlsb::kSheetVeryHidden:
      return TXLSSheetState::VeryHidden;
    default:
      return TXLSSheetState::Visible;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Styles, shared strings, workbook

void TXLSReadXLSB::ReadStyles(const std::string& partName) {
  const TZipEntry* entry = FZip.Find(partName);
  if (!entry) return;
  auto src = FZip.Open(*entry);
  TXlsbRecordReader records(*src, entry->UncompressedSize);
  bool inCellXfs = false;
  uint32_t id;
  std::string_view body;
  std::string text;
  try {
    while (records.Next(id, body)) {
      TFields f(body);
      switch (id) {
        case xlsb::brtFmt: {  // BrtFmt: a number format under its id
          const uint16_t ifmt = f.U16();
          f.WideString(text);
          FWorkbook.SetNumberFormat(ifmt, text);
          break;
        }
        case xlsb::brtBeginCellXFs:  // BrtBeginCellXFs: cell formats follow (not the style formats)
          inCellXfs = true;
          break;
        case xlsb::brtEndCellXFs:  // BrtEndCellXFs
          inCellXfs = false;
          break;
        case xlsb::brtXF:  // BrtXF: a cell format's number format id
          if (!inCellXfs) break;
          if (FWorkbook.CellFormatCount() >= xlsxlimits::MaxCellFormats)
            throw Exception("More cell formats than the limit (MaxCellFormats = " +
                            IntToStr(int64_t(xlsxlimits::MaxCellFormats)) + ")");
          f.Skip(2);  // ixfeParent
          FWorkbook.AddCellFormat(f.U16());
          break;
        default:  // fonts, fills, borders, styles: nothing a value depends on
          break;
      }
    }
  } catch (const std::exception& e) {
    throw Exception("styles (" + partName + ", record " + IntToStr(int64_t(records.Ordinal())) +
                    "): " + e.what());
  }
}

void TXLSReadXLSB::ReadSharedStrings(const std::string& partName) {
  const TZipEntry* entry = FZip.Find(partName);
  if (!entry) return;
  auto src = FZip.Open(*entry);
  TXlsbRecordReader records(*src, entry->UncompressedSize);
  uint32_t id;
  std::string_view body;
  std::string text;
  try {
    while (records.Next(id, body)) {
      switch (id) {
        case xlsb::brtSSTItem: {  // BrtSSTItem: a RichStr; only its characters form the text
          TFields f(body);
          f.U8();  // flags: runs and phonetic text follow the characters and are not read
          f.WideString(text);
          FWorkbook.SST().Add(text);
          if (FWorkbook.SST().TextBytes() > xlsxlimits::MaxStringBytes)
            throw Exception("The shared strings exceed the limit (MaxStringBytes = " +
                            IntToStr(int64_t(xlsxlimits::MaxStringBytes)) + " bytes)");
          break;
        }
        default:  // BrtBeginSst, BrtEndSst and extensions
          break;
      }
    }
  } catch (const std::exception& e) {
    throw Exception("shared strings (" + partName + ", record " + IntToStr(int64_t(records.Ordinal())) +
                    "): " + e.what());
  }
}

void TXLSReadXLSB::ReadWorkbookPart(const std::string& partName, std::vector<std::string>& sheetRelIds) {
  const TZipEntry* entry = FZip.Find(partName);
  if (!entry) throw Exception("Can not find workbook in OPC");
  auto src = FZip.Open(*entry);
  TXlsbRecordReader records(*src, entry->UncompressedSize);
  uint32_t id;
  std::string_view body;
  std::string relId, name;
  try {
    while (records.Next(id, body)) {
      TFields f(body);
      switch (id) {
        case xlsb::brtWbProp:  // BrtWbProp: the date system
          FWorkbook.SetDate1904((f.U32() & xlsb::kWbPropDate1904) != 0);
          break;
        case xlsb::brtBundleSh: {  // BrtBundleSh: one sheet, in workbook order
          if (static_cast<size_t>(FWorkbook.SheetCount()) >= xlsxlimits::MaxSheets)
            throw Exception(
                "More sheets than the limit (MaxSheets = " + IntToStr(int64_t(xlsxlimits::MaxSheets)) + ")");
          const uint32_t state = f.U32();
          f.U32();  // iTabID
          f.NullableWideString(relId);
          f.WideString(name);
          FWorkbook.AddSheet(name, TXLSSheetKind::Worksheet, SheetState(state));
          sheetRelIds.push_back(relId);
          break;
        }
        default:  // views, defined names, calculation properties
          break;
      }
    }
  } catch (const std::exception& e) {
    throw Exception("workbook (" + partName + ", record " + IntToStr(int64_t(records.Ordinal())) +
                    "): " + e.what());
  }
}

// ---------------------------------------------------------------------------
// Worksheet cells

void TXLSReadXLSB::ReadWorksheet(const std::string& partName, TXLSCellMMU& cells) {
  const TZipEntry* entry = FZip.Find(partName);
  auto src = FZip.Open(*entry);
  TXlsbRecordReader records(*src, entry->UncompressedSize);
  uint32_t id;
  std::string_view body;
  std::string text;
  int row = -1, lastCol = -1;
  bool inData = false;
  // The cell part of a record: the column (left out by the short forms) and the style.
  auto cellOf = [&](TFields& f, bool shortForm, uint32_t& xf) -> int {
    if (!inData || row < 0) return -1;  // cells outside sheet data, or before any row: none
    int64_t col = shortForm ? int64_t(lastCol) + 1 : int64_t(f.U32());
    xf = f.U32() & xlsb::kStyleMask;
    if (col < 0 || col > XLSMaxColumn)
      throw Exception("The column " + IntToStr(col + 1) + " of a cell in row " + IntToStr(int64_t(row) + 1) +
                      " is beyond the last column " + IntToStr(int64_t(XLSMaxColumn) + 1));
    if (++FCellCount > xlsxlimits::MaxWorkbookCells)
      throw Exception("More cells than the limit (MaxWorkbookCells = " +
                      IntToStr(int64_t(xlsxlimits::MaxWorkbookCells)) + ")");
    lastCol = static_cast<int>(col);
    return lastCol;
  };
  try {
    while (records.Next(id, body)) {
      TFields f(body);
      uint32_t xf = 0;
      int col;
      switch (id) {
        case xlsb::brtBeginSheetData:  // BrtBeginSheetData
          inData = true;
          break;
        case xlsb::brtEndSheetData:  // BrtEndSheetData: nothing after it is a cell of the sheet
          inData = false;
          break;
        case xlsb::brtRowHdr: {  // BrtRowHdr: the row of the cells that follow
          if (!inData) break;
          const uint32_t rw = f.U32();
          if (rw > uint32_t(XLSMaxRow))
            throw Exception("The row " + IntToStr(int64_t(rw) + 1) + " is beyond the last row " +
                            IntToStr(int64_t(XLSMaxRow) + 1));
          row = static_cast<int>(rw);
          lastCol = -1;
          break;
        }
        case xlsb::brtCellBlank:  // BrtCellBlank: a formatted empty cell
        case xlsb::brtShortBlank:
          if ((col = cellOf(f, id == xlsb::brtShortBlank, xf)) >= 0) cells.AddBlank(col, row, xf);
          break;
        case xlsb::brtCellRk:  // BrtCellRk: a number in RK form
        case xlsb::brtShortRk:
          if ((col = cellOf(f, id == xlsb::brtShortRk, xf)) >= 0)
            cells.AddFloat(col, row, xf, RkValue(f.U32()));
          break;
        case xlsb::brtCellError:  // BrtCellError: an error value
        case xlsb::brtShortError:
          if ((col = cellOf(f, id == xlsb::brtShortError, xf)) >= 0)
            cells.AddError(col, row, xf, ErrorCode(f.U8()));
          break;
        case xlsb::brtCellBool:  // BrtCellBool
        case xlsb::brtShortBool:
          if ((col = cellOf(f, id == xlsb::brtShortBool, xf)) >= 0)
            cells.AddBoolean(col, row, xf, f.U8() != 0);
          break;
        case xlsb::brtCellReal:  // BrtCellReal: an IEEE double
        case xlsb::brtShortReal:
          if ((col = cellOf(f, id == xlsb::brtShortReal, xf)) >= 0) cells.AddFloat(col, row, xf, f.F64());
          break;
        case xlsb::brtCellSt:  // BrtCellSt: a text of the cell's own
        case xlsb::brtShortSt:
          if ((col = cellOf(f, id == xlsb::brtShortSt, xf)) >= 0) {
            f.WideString(text);
            cells.AddText(col, row, xf, text);
          }
          break;
        case xlsb::brtCellIsst:  // BrtCellIsst: a shared string
        case xlsb::brtShortIsst:
          if ((col = cellOf(f, id == xlsb::brtShortIsst, xf)) >= 0)
            cells.AddSharedString(col, row, xf, f.U32());
          break;
        case xlsb::brtCellRString:  // BrtCellRString: a text with formatting runs (the characters only)
          if ((col = cellOf(f, false, xf)) >= 0) {
            f.U8();
            f.WideString(text);
            cells.AddText(col, row, xf, text);
          }
          break;
        case xlsb::brtFmlaString:  // BrtFmlaString: a formula and its cached text
          if ((col = cellOf(f, false, xf)) >= 0) {
            f.WideString(text);
            cells.AddStringFormula(col, row, xf, text);
          }
          break;
        case xlsb::brtFmlaNum:  // BrtFmlaNum: a formula and its cached number
          if ((col = cellOf(f, false, xf)) >= 0) cells.AddFloatFormula(col, row, xf, f.F64());
          break;
        case xlsb::brtFmlaBool:  // BrtFmlaBool: a formula and its cached boolean
          if ((col = cellOf(f, false, xf)) >= 0) cells.AddBooleanFormula(col, row, xf, f.U8() != 0);
          break;
        case xlsb::brtFmlaError:  // BrtFmlaError: a formula and its cached error
          if ((col = cellOf(f, false, xf)) >= 0) cells.AddErrorFormula(col, row, xf, ErrorCode(f.U8()));
          break;
        default:  // dimensions, views, columns, merged cells, hyperlinks, drawings: no values
          break;
      }
    }
  } catch (const std::exception& e) {
    std::string where = "record " + IntToStr(int64_t(records.Ordinal()));
    if (row >= 0 && lastCol >= 0) where += ", cell " + CellAddressText(lastCol, row);
    throw Exception(where + ": " + e.what());
  }
}

}  // namespace qm
