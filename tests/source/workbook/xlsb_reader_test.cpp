// Reading binary workbooks (.xlsb): packages written record by record for each
// behaviour, the real .xlsb files of the shared corpus against their .xlsx
// twins, and hostile inputs whose errors must name the part, sheet and cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "XlsbBuilder.h"
#include "XlsxBuilder.h"
#include "common/UException.h"
#include "common/ULocaleProfile.h"
#include "source/workbook/UXLSReadWriteII5.h"
#include "source/workbook/UXlsbConstants.h"

namespace qm {
namespace {

using test::Brt;
using test::BuildXlsb;
using test::CellHead;
using test::F64;
using test::GridIs;
using test::TXlsbSpec;
using test::U32;
using test::U8;
using test::WideStr;

// Builds small .xlsb packages record by record with BuildXlsb, loads them through TXLSReadWriteII5
// and checks the workbook model that results. The fixture XlsbReader fixes the locale profile and
// owns the loader; its Load returns the workbook held there, so a test works on one result at a
// time. Inputs that must fail go through LoadError, which uses a loader of its own and turns the
// outcome into text: the exception's message, or "(loaded)" when nothing was thrown. The last test
// needs no builder: it reads pairs of real files and compares them cell by cell.
std::string LoadError(const std::string& bytes) {
  TXLSReadWriteII5 loader;
  try {
    loader.LoadFromBytes(bytes, ".xlsb");
  } catch (const Exception& e) {
    EXPECT_EQ(loader.Workbook().SheetCount(), 0) << "a failed load leaves no model";
    return e.what();
  }
  return "(loaded)";
}

// An RK number: a whole number, optionally to be divided by 100.
uint32_t RkInt(int32_t v, bool div100 = false) {
  // The low two bits are flags: bit 1 marks a whole number, bit 0 a division by 100, and the value
  // sits in the upper 30 bits. RkInt(123, true) gives 123 * 4 + 2 + 1 = 495, which reads as 1.23.
  // The cast to unsigned keeps the shift well defined for negative values, so -7 becomes
  // 0xFFFFFFE6.
  return (uint32_t(v) << 2) | 2 | (div100 ? 1 : 0);
}

class XlsbReader : public ::testing::Test {
 protected:
  // Declared ahead of the loader, so it is constructed first and destroyed last; the expected
  // texts with a decimal point assume this profile.
  TScopedLocaleProfile FProfile{TLocaleProfile::EnglishUS()};
  TXLSReadWriteII5 FLoader;
  // The result is a reference into FLoader, not a copy: a second Load in the same test would
  // change what an earlier reference shows.
  const TWorkbook& Load(const std::string& bytes) {
    FLoader.LoadFromBytes(bytes, ".xlsb");
    return FLoader.Workbook();
  }
};

TEST_F(XlsbReader, EveryCellRecordReadsIntoTheModel) {
  using namespace xlsb;
  TXlsbSpec spec;
  spec.SharedStrings = {"shared", "Müller"};
  spec.NumFmts = {{164, "yyyy-mm-dd"}};
  // CellHead takes the column and then an index into this list: 0 is General, 1 the custom date
  // format 164, 2 the built-in format 0.00.
  spec.CellXfs = {0, 164, 2};
  // The header starts with the row index, counted from 0, and zero bytes fill its other fields.
  // Other tests write the 4-byte index alone, so the reader has to accept both lengths.
  const std::string row0 = Brt(brtRowHdr, U32(0) + std::string(13, '\0'));
  // Long records carry their own column, while the seven short ones after D3 (column 3) land in
  // columns 4 to 10, E3 to K3. No header is written for row index 1, so row 2 must come out empty.
  spec.Sheets.push_back(
      {"Data", 0,
       row0 + Brt(brtCellBlank, CellHead(0, 1)) +                    // A1 formatted, empty
           Brt(brtCellRk, CellHead(1, 0) + U32(RkInt(42))) +         // B1 RK whole number
           Brt(brtCellRk, CellHead(2, 2) + U32(RkInt(123, true))) +  // C1 RK / 100
           Brt(brtCellError, CellHead(3, 0) + U8(0x07)) +            // D1 #DIV/0!
           Brt(brtCellBool, CellHead(4, 0) + U8(1)) +                // E1 TRUE
           Brt(brtCellReal, CellHead(5, 1) + F64(43861.0)) +         // F1 a date
           Brt(brtCellSt, CellHead(6, 0) + WideStr("façade")) +      // G1 own text
           Brt(brtCellIsst, CellHead(7, 0) + U32(1)) +               // H1 shared string
           Brt(brtCellRString,
               CellHead(8, 0) + U8(kRichStrRuns) + WideStr("rich") + U32(1) + U32(0)) +  // I1 with one run
           Brt(brtRowHdr, U32(2) + std::string(13, '\0')) +                              // row 3
           Brt(brtFmlaString, CellHead(0, 0) + WideStr("cached") + std::string(2, '\0') + U32(0)) +  // A3
           Brt(brtFmlaNum, CellHead(1, 2) + F64(2.5) + std::string(6, '\0')) +
           Brt(brtFmlaBool, CellHead(2, 0) + U8(0) + std::string(6, '\0')) +
           Brt(brtFmlaError, CellHead(3, 0) + U8(0x2A) + std::string(6, '\0')) +
           // Short forms: no column, the previous cell's + 1 (E3 onwards).
           Brt(brtShortRk, U32(0) + U32(RkInt(-7))) +  // E3
           Brt(brtShortIsst, U32(0) + U32(0)) +        // F3
           Brt(brtShortBool, U32(0) + U8(1)) +         // G3
           Brt(brtShortReal, U32(2) + F64(0.125)) +    // H3
           Brt(brtShortSt, U32(0) + WideStr("s")) +    // I3
           Brt(brtShortError, U32(0) + U8(0x17)) +     // J3
           Brt(brtShortBlank, U32(1)) +                // K3 formatted, empty
           Brt(brtRowHdr, U32(3) + std::string(13, '\0')) +
           Brt(brtShortRk, U32(0) + U32(RkInt(9))),  // A4: a row's first
       false});
  const TWorkbook& wb = Load(BuildXlsb(spec));
  ASSERT_EQ(wb.SheetCount(), 1);
  const TXLSWorksheet& ws = wb.Sheet(0);
  // The texts are unformatted here, hence 43861 for the date in F1. A1 and K3 hold no text and
  // pass as empty cells, so their kinds are checked separately below.
  EXPECT_TRUE(GridIs(ws, {{"", "42", "1.23", "#DIV/0!", "TRUE", "43861", "façade", "Müller", "rich"},
                          {},
                          {"cached", "2.5", "FALSE", "#N/A", "-7", "shared", "TRUE", "0.125", "s", "#REF!"},
                          {"9"}}));
  // Displayed text through the file's number formats.
  EXPECT_EQ(ws.GetAsFmtString(5, 0), "2020-01-31");
  EXPECT_EQ(ws.GetAsFmtString(2, 0), "1.23");
  // B3 is a formula with xf 2: its cached 2.5 must be displayed through the cell's format like a
  // plain number.
  EXPECT_EQ(ws.GetAsFmtString(1, 2), "2.50");
  // A formatted empty cell has to be stored as a blank; its text alone could not tell it from a
  // cell that does not exist.
  EXPECT_EQ(ws.Cells().Kind(0, 0), TXLSCellType::xctBlank);
  EXPECT_EQ(ws.Cells().Kind(10, 2), TXLSCellType::xctBlank);
  EXPECT_EQ(ws.Cells().Kind(0, 2), TXLSCellType::xctStringFormula);
  EXPECT_EQ(ws.Cells().Kind(1, 2), TXLSCellType::xctFloatFormula);
  EXPECT_EQ(ws.Cells().Kind(2, 2), TXLSCellType::xctBooleanFormula);
  EXPECT_EQ(ws.Cells().Kind(3, 2), TXLSCellType::xctErrorFormula);
  EXPECT_EQ(ws.Cells().Kind(7, 0), TXLSCellType::xctString);
}

TEST_F(XlsbReader, SheetsStatesKindsAndDateSystem) {
  TXlsbSpec spec;
  spec.Date1904 = true;
  spec.NumFmts = {{164, "yyyy-mm-dd"}};
  spec.CellXfs = {0, 164};
  // Serial 0 is 1904-01-01 in the 1904 date system, so the displayed date shows that the
  // workbook's flag reaches the formatting.
  const std::string oneDate =
      Brt(xlsb::brtRowHdr, U32(0)) + Brt(xlsb::brtCellRk, CellHead(0, 1) + U32(RkInt(0)));
  // The fields are the name, the state (0 visible, 1 hidden, 2 very hidden), the records and
  // whether it is a chart sheet.
  spec.Sheets.push_back({"Visible", 0, oneDate, false});
  spec.Sheets.push_back({"Chart", 0, "", true});
  spec.Sheets.push_back({"Hidden", 1, oneDate, false});
  spec.Sheets.push_back({"Very", 2, "", false});
  const TWorkbook& wb = Load(BuildXlsb(spec));
  ASSERT_EQ(wb.SheetCount(), 4);
  EXPECT_TRUE(wb.Date1904());
  // The chart sheet keeps its place in the list, so the two sheets after it stay at indexes 2 and
  // 3.
  EXPECT_EQ(wb.Sheet(1).Kind(), TXLSSheetKind::ChartSheet);
  EXPECT_EQ(wb.Sheet(2).State(), TXLSSheetState::Hidden);
  EXPECT_EQ(wb.Sheet(3).State(), TXLSSheetState::VeryHidden);
  // A sheet without cells reports a negative last row, so a loop from 0 to LastRow does not run at
  // all.
  EXPECT_LT(wb.Sheet(3).LastRow(), 0);
  EXPECT_TRUE(GridIs(wb.Sheet(0), {{"1904-01-01"}}, true));
  EXPECT_TRUE(GridIs(wb.Sheet(2), {{"1904-01-01"}}, true));
}

TEST_F(XlsbReader, LongRecordsAndCellsOutsideSheetDataAreFramedRight) {
  // A text of 300 characters needs a two-byte size; a record before the sheet
  // data that looks like a cell is not one.
  TXlsbSpec spec;
  // In UTF-16 these characters take 600 bytes, and one size byte carries 7 bits, at most 127.
  const std::string longText(300, 'x');
  spec.Sheets.push_back(
      {"S", 0,
       Brt(xlsb::brtRowHdr, U32(4)) + Brt(xlsb::brtCellSt, CellHead(2, 0) + WideStr(longText)) +
           Brt(0x0400, std::string(200, 'z')) +  // an unknown record of 200 bytes: read past
           Brt(xlsb::brtCellRk, CellHead(3, 0) + U32(RkInt(1))),
       false});
  const TXLSWorksheet& ws = Load(BuildXlsb(spec)).Sheet(0);
  EXPECT_EQ(ws.GetAsString(2, 4), longText);
  // D5 follows the unknown record, so it is found only if exactly the bytes of that record were
  // skipped.
  EXPECT_EQ(ws.GetAsString(3, 4), "1");
  EXPECT_EQ(ws.LastRow(), 4);
}

// Each message counts records within the part: the first record of a case is number 4 and the one
// after it number 5. Changing what BuildXlsb writes ahead of the sheet data shifts these numbers.
TEST_F(XlsbReader, FailuresNameThePartTheSheetAndTheCell) {
  struct Case {
    const char* name;
    std::string records;
    const char* message;
  };
  // Row index 6 is row 7 in the messages, so columns 0, 1 and 2 give A7, B7 and C7.
  const std::string row = Brt(xlsb::brtRowHdr, U32(6));
  // The first byte is the record type 6; the other four hold 7 size bits each, all set, which
  // gives 268435455. The last has its top bit clear and ends the size.
  const std::string tooBig = std::string("\x06\xFF\xFF\xFF\x7F", 5);  // BrtCellSt of 2^28 - 1 bytes
  // Some cases break two rules, and the message fixes which check comes first: the oversized
  // record and the string of 2^21 characters are both also cut short, yet must be reported by
  // their limit. The cut-off record declares 16 bytes and brings 5, so whatever the builder
  // appends must stay under 11 bytes. Column 16384 has no valid address, so that message gives
  // numbers in place of a cell.
  const std::vector<Case> cases = {
      {"shared string out of range", row + Brt(xlsb::brtCellIsst, CellHead(1, 0) + U32(5)),
       "sheet \"Orders 2026\" (xl/worksheets/sheet1.bin): record 5, cell B7: Shared string index 5 out of "
       "range (0 "
       "strings) in cell B7"},
      {"record shorter than its fields", row + Brt(xlsb::brtCellReal, CellHead(2, 0) + "abc"),
       "sheet \"Orders 2026\" (xl/worksheets/sheet1.bin): record 5, cell C7: A record is shorter than its "
       "fields"},
      {"record cut off by the end of the part", row + std::string("\x05\x10", 2) + "short",
       "sheet \"Orders 2026\" (xl/worksheets/sheet1.bin): record 5: The record 5 is cut off"},
      {"record larger than the limit", row + tooBig,
       "sheet \"Orders 2026\" (xl/worksheets/sheet1.bin): record 5: The record 5 of 268435455 bytes exceeds "
       "the "
       "limit of the largest record (kMaxRecordSize = "},
      {"row beyond the sheet", Brt(xlsb::brtRowHdr, U32(1048576)),
       "sheet \"Orders 2026\" (xl/worksheets/sheet1.bin): record 4: The row 1048577 is beyond the last row "
       "1048576"},
      {"column beyond the sheet", row + Brt(xlsb::brtCellBool, CellHead(16384, 0) + U8(1)),
       "sheet \"Orders 2026\" (xl/worksheets/sheet1.bin): record 5: The column 16385 of a cell in row 7 is "
       "beyond "
       "the last column 16384"},
      {"string longer than the limit", row + Brt(xlsb::brtCellSt, CellHead(0, 0) + U32(1u << 21)),
       "sheet \"Orders 2026\" (xl/worksheets/sheet1.bin): record 5, cell A7: A string of 2097152 characters "
       "exceeds "
       "the limit (kMaxStringChars = 1048576)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TXlsbSpec spec;
    spec.Sheets.push_back({"Orders 2026", 0, c.records, false});
    const std::string message = LoadError(BuildXlsb(spec));
    // Only the start is compared, because the record limit case stops before the limit's value.
    EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message) << message;
  }
  TXlsbSpec none;
  EXPECT_EQ(LoadError(BuildXlsb(none)), "The workbook part \"xl/workbook.bin\" lists no sheets");
}

// A formula is recognised by the kind of its cached result. An .xlsx formula without a value is
// stored as a blank, so it does not count as one here.
bool IsFormula(TXLSCellType k) {
  return k == TXLSCellType::xctFloatFormula || k == TXLSCellType::xctStringFormula ||
         k == TXLSCellType::xctBooleanFormula || k == TXLSCellType::xctErrorFormula;
}

// The .xlsb files of the shared corpus that have an .xlsx twin (the same workbook
// saved in both forms: same sheet names) read into the same cells and displayed
// texts. Formula results are left out: volatile ones (NOW, RAND) differ between saves.
TEST_F(XlsbReader, RealFilesReadAsTheirXlsxTwins) {
  const std::filesystem::path dir = std::filesystem::path(QUILLMET_SHARED_DIR) / "corpus2" / "files";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no corpus at " << dir;
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".xlsb") continue;
    std::filesystem::path twin = entry.path();
    twin.replace_extension(".xlsx");
    if (!std::filesystem::exists(twin)) continue;
    SCOPED_TRACE(entry.path().filename().string());
    TXLSReadWriteII5 b, x;
    b.SetFilename(entry.path().string());
    x.SetFilename(twin.string());
    try {
      x.Read();
      b.Read();
    } catch (const std::exception&) {
      continue;  // encrypted or broken twins: the corpus comparison covers them
    }
    const TWorkbook& wb = b.Workbook();
    const TWorkbook& wx = x.Workbook();
    // The sheet counts are compared first, so the loop over the names never asks the twin for a
    // sheet it lacks.
    bool same = wb.SheetCount() == wx.SheetCount();
    for (int s = 0; same && s < wb.SheetCount(); ++s) same = wb.Sheet(s).Name() == wx.Sheet(s).Name();
    if (!same) continue;  // a different workbook under the same name
    EXPECT_EQ(wb.Date1904(), wx.Date1904());
    for (int s = 0; s < wb.SheetCount(); ++s) {
      const TXLSWorksheet& sb = wb.Sheet(s);
      const TXLSWorksheet& sx = wx.Sheet(s);
      EXPECT_EQ(sb.State(), sx.State());
      EXPECT_EQ(sb.Kind(), sx.Kind());
      int mismatches = 0;
      // Running to the larger extent of the two also catches cells that only one file has. Both
      // loops stop after three mismatches, which bounds the output for each sheet.
      for (int r = 0; r <= std::max(sb.LastRow(), sx.LastRow()) && mismatches < 3; ++r)
        for (int c = 0; c <= std::max(sb.LastCol(), sx.LastCol()) && mismatches < 3; ++c) {
          // One side being a formula is enough to leave the cell out.
          if (IsFormula(sb.Cells().Kind(c, r)) || IsFormula(sx.Cells().Kind(c, r))) continue;
          const std::string got = sb.GetAsFmtString(c, r), want = sx.GetAsFmtString(c, r);
          if (got != want) {
            ++mismatches;
            ADD_FAILURE() << sb.Name() << "!" << CellAddressText(c, r) << ": expected \"" << want
                          << "\", got \"" << got << "\"";
          }
        }
    }
    ++compared;
  }
  // Skipped pairs are not counted, so the test fails when fewer than 11 pairs were really
  // compared, instead of passing on nothing.
  EXPECT_GT(compared, 10);
}

}  // namespace
}  // namespace qm
