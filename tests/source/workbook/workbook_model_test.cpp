// The workbook model: the packed cell store, the extent, strings and formats.
#include <gtest/gtest.h>

#include "XlsxBuilder.h"
#include "common/UException.h"
#include "source/workbook/UWorkbook.h"

namespace qm {
namespace {

TEST(WorkbookModel, CellsAddedInAnyOrderAreFoundAndTheLastAtAnAddressWins) {
  TWorkbook wb;
  uint32_t hello = wb.SST().Add("hello");
  TXLSWorksheet& ws = wb.AddSheet("S");
  ws.Cells().AddFloat(3, 5, 0, 1.5);
  ws.Cells().AddSharedString(0, 0, 0, hello);
  ws.Cells().AddBoolean(1, 5, 0, true);
  ws.Cells().AddText(2, 5, 0, "first");
  ws.Cells().AddText(2, 5, 0, "second");  // replaces the one before
  ws.Cells().AddError(0, 7, 0, TXc12CellError::errDiv0);
  wb.Finish();
  EXPECT_EQ(ws.Cells().CellCount(), 5u);
  EXPECT_TRUE(test::GridIs(ws, {{"hello"}, {}, {}, {}, {}, {"", "TRUE", "second", "1.5"}, {}, {"#DIV/0!"}}));
  EXPECT_EQ(ws.Cells().Kind(9, 9), TXLSCellType::xctNone);
  EXPECT_EQ(ws.Cells().Kind(-1, 0), TXLSCellType::xctNone);
}

TEST(WorkbookModel, ExtentIgnoresFormattedEmptyCells) {
  TWorkbook wb;
  TXLSWorksheet& blanks = wb.AddSheet("Blanks");
  blanks.Cells().AddBlank(4, 9, 3);
  TXLSWorksheet& mixed = wb.AddSheet("Mixed");
  mixed.Cells().AddBlank(10, 20, 1);
  mixed.Cells().AddFloat(2, 3, 0, 7);
  mixed.Cells().AddText(1, 4, 0, "x");
  mixed.Cells().AddFloat(30, 40, 0, 5);
  mixed.Cells().AddBlank(30, 40, 0);  // replaces the number: the extent does not reach it
  wb.Finish();
  EXPECT_LT(blanks.LastRow(), 0);
  EXPECT_LT(blanks.LastCol(), 0);
  EXPECT_EQ(mixed.FirstRow(), 3);
  EXPECT_EQ(mixed.LastRow(), 4);
  EXPECT_EQ(mixed.FirstCol(), 1);
  EXPECT_EQ(mixed.LastCol(), 2);
}

TEST(WorkbookModel, AddressesAndSharedStringIndexesAreChecked) {
  TWorkbook wb;
  wb.SST().Add("only");
  TXLSCellMMU& cells = wb.AddSheet("S").Cells();
  EXPECT_NO_THROW(cells.AddFloat(XLSMaxColumn, XLSMaxRow, 0, 1));
  EXPECT_THROW(cells.AddFloat(XLSMaxColumn + 1, 0, 0, 1), Exception);
  EXPECT_THROW(cells.AddFloat(0, XLSMaxRow + 1, 0, 1), Exception);
  EXPECT_THROW(cells.AddFloat(-1, 0, 0, 1), Exception);
  try {
    cells.AddSharedString(1, 6, 0, 1);
    FAIL() << "an index past the table must fail";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Shared string index 1 out of range (1 strings) in cell B7");
  }
}

TEST(WorkbookModel, NumericCellsTakeSixteenBytesEach) {
  TWorkbook wb;
  TXLSCellMMU& cells = wb.AddSheet("S").Cells();
  const int rows = 200000, cols = 5;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) cells.AddFloat(c, r, 0, r * 0.5 + c);
  wb.Finish();
  double perCell = double(cells.MemoryBytes()) / (rows * cols);
  EXPECT_LE(perCell, 32.0);
  EXPECT_LE(perCell, 18.0);  // 16 bytes plus the row index and the last block's slack
  // Cells on both sides of each step of the first block's growth and of later blocks read back.
  for (int i : {15, 16, 63, 64, 255, 256, 4095, 4096, 65535, 65536, 131071, 131072, 262143, 262144,
                rows * cols - 1}) {
    SCOPED_TRACE(i);
    int r = i / cols, c = i % cols;
    EXPECT_EQ(wb.Sheet(0).GetAsVariant(c, r), TXLSWorksheet::TVariant(r * 0.5 + c));
  }
}

TEST(WorkbookModel, RowsWithoutCellsBetweenFullBlocksAreIndexed) {
  // Row r holds r % 4 cells (none for every fourth row), over several blocks of cells.
  TWorkbook wb;
  TXLSWorksheet& ws = wb.AddSheet("S");
  const int rows = 400001;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < r % 4; ++c) ws.Cells().AddFloat(c, r, 0, r + c * 0.25);
  wb.Finish();
  for (int r : {0, 1, 2, 3, 4, 87380, 87381, 87382, 87383, 174762, 174763, 262143, 262144, 349524, 400000}) {
    SCOPED_TRACE(r);
    for (int c = 0; c < 4; ++c) {
      if (c < r % 4)
        EXPECT_EQ(ws.GetAsVariant(c, r), TXLSWorksheet::TVariant(r + c * 0.25));
      else
        EXPECT_EQ(ws.Cells().Kind(c, r), TXLSCellType::xctNone);
    }
  }
  EXPECT_EQ(ws.LastRow(), rows - 2);  // the last row has no cells
  EXPECT_EQ(ws.Cells().Kind(0, rows), TXLSCellType::xctNone);
}

TEST(WorkbookModel, ManyOneCellSheetsStaySmall) {
  // Each sheet's store starts small: 65,536 one-cell sheets need a few MB, not
  // a full block each.
  TWorkbook wb;
  const int sheets = 65536;
  for (int i = 0; i < sheets; ++i) wb.AddSheet("S" + std::to_string(i)).Cells().AddFloat(0, 0, 0, i);
  wb.Finish();
  uint64_t capacity = 0;
  for (int i = 0; i < sheets; ++i) capacity += wb.Sheet(i).Cells().CellCapacityBytes();
  EXPECT_LE(capacity, uint64_t{sheets} * 256);
  EXPECT_LE(wb.MemoryBytes(), uint64_t{sheets} * 512);
  EXPECT_EQ(wb.Sheet(sheets - 1).GetAsString(0, 0), "65535");
}

TEST(WorkbookModel, ACellFarDownCostsNoRowIndex) {
  TWorkbook wb;
  TXLSWorksheet& ws = wb.AddSheet("S");
  ws.Cells().AddFloat(0, 0, 0, 1);
  ws.Cells().AddFloat(2, 500000, 0, 2);
  ws.Cells().AddFloat(XLSMaxColumn, XLSMaxRow, 0, 3);
  wb.Finish();
  EXPECT_LT(ws.Cells().MemoryBytes(), uint64_t{2} << 20);  // one block, no million-row index
  EXPECT_EQ(ws.GetAsString(0, 0), "1");
  EXPECT_EQ(ws.GetAsString(2, 500000), "2");
  EXPECT_EQ(ws.GetAsString(XLSMaxColumn, XLSMaxRow), "3");
  EXPECT_EQ(ws.GetAsString(2, 499999), "");
  EXPECT_EQ(ws.LastRow(), XLSMaxRow);
}

TEST(WorkbookModel, FormatsTablesAndErrorTexts) {
  TWorkbook wb;
  EXPECT_EQ(*wb.NumberFormat(14), "m/d/yy");
  EXPECT_EQ(*wb.NumberFormat(13), "# ?\?/?\?");
  EXPECT_EQ(wb.NumberFormat(0), nullptr);
  EXPECT_EQ(wb.NumberFormat(5), nullptr);
  wb.SetNumberFormat(14, "yyyy");
  wb.SetNumberFormat(200, "0.0");
  EXPECT_EQ(*wb.NumberFormat(14), "yyyy");
  EXPECT_EQ(*wb.NumberFormat(200), "0.0");
  EXPECT_EQ(wb.AddCellFormat(200), 0u);
  EXPECT_EQ(wb.NumFmtIdOfXF(0), 200u);
  EXPECT_EQ(wb.NumFmtIdOfXF(99), 0u);
  wb.Clear();
  EXPECT_EQ(*wb.NumberFormat(14), "m/d/yy");
  EXPECT_EQ(wb.NumberFormat(200), nullptr);

  const char* texts[] = {"_ERROR_ERROR_", "#NULL!", "#DIV/0!", "#VALUE!",      "#REF!",
                         "#NAME?",        "#NUM!",  "#N/A",    "#GETTING_DATA"};
  for (int i = 0; i < XcCellErrorCount; ++i)
    EXPECT_STREQ(CellErrorText(static_cast<TXc12CellError>(i)), texts[i]);
  EXPECT_EQ(CellErrorFromText("#N/A"), TXc12CellError::errNA);
  EXPECT_FALSE(CellErrorFromText("_ERROR_ERROR_").has_value());
  EXPECT_EQ(CellAddressText(0, 0), "A1");
  EXPECT_EQ(CellAddressText(27, 9), "AB10");
  EXPECT_EQ(CellAddressText(XLSMaxColumn, XLSMaxRow), "XFD1048576");
}

TEST(WorkbookModel, VariantsByKind) {
  TWorkbook wb;
  TXLSWorksheet& ws = wb.AddSheet("S");
  ws.Cells().AddBooleanFormula(0, 0, 0, true);
  ws.Cells().AddFloatFormula(1, 0, 0, 2.5);
  ws.Cells().AddStringFormula(2, 0, 0, "txt");
  ws.Cells().AddErrorFormula(3, 0, 0, TXc12CellError::errNA);
  ws.Cells().AddBlank(4, 0, 0);
  wb.Finish();
  EXPECT_EQ(std::get<bool>(ws.GetAsVariant(0, 0)), true);
  EXPECT_EQ(std::get<double>(ws.GetAsVariant(1, 0)), 2.5);
  EXPECT_EQ(std::get<std::string>(ws.GetAsVariant(2, 0)), "txt");
  EXPECT_EQ(std::get<std::string>(ws.GetAsVariant(3, 0)), "#N/A");
  EXPECT_EQ(std::get<int64_t>(ws.GetAsVariant(4, 0)), 0);
  EXPECT_EQ(std::get<int64_t>(ws.GetAsVariant(5, 0)), 0);
}

}  // namespace
}  // namespace qm
