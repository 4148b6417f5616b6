// The workbook model: the packed cell store, the extent, strings and formats.
#include <gtest/gtest.h>

#include <map>
#include <vector>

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

TEST(WorkbookModel, NumericCellsTakeTwelveBytesEach) {
  TWorkbook wb;
  TXLSCellMMU& cells = wb.AddSheet("S").Cells();
  const int rows = 200000, cols = 5;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) cells.AddFloat(c, r, 0, r * 0.5 + c);
  wb.Finish();
  double perCell = double(cells.MemoryBytes()) / (rows * cols);
  EXPECT_LE(perCell, 14.0);  // 12 bytes plus the row index and the last block's slack
  // Cells on both sides of each step of the first block's growth and of later blocks read back.
  for (int i : {15, 16, 63, 64, 255, 256, 4095, 4096, 65535, 65536, 131071, 131072, 262143, 262144, 524287,
                524288, rows * cols - 1}) {
    SCOPED_TRACE(i);
    int r = i / cols, c = i % cols;
    EXPECT_EQ(wb.Sheet(0).GetAsVariant(c, r), TXLSWorksheet::TVariant(r * 0.5 + c));
  }
}

// The store against a plain map of the same cells: every cell found where it
// was put (the last one at an address), nothing elsewhere, and ForEach in row
// order, whatever order the cells came in and however the row index had to
// change on the way (dense, sparse, rows kept per cell until sorted).
TEST(WorkbookModel, StoreAgreesWithAMapWhateverTheOrder) {
  using TAdds = std::vector<std::pair<int, int>>;  // (col, row) in the order added
  auto range = [](int row0, int rows, int cols) {
    TAdds a;
    for (int r = row0; r < row0 + rows; ++r)
      for (int c = 0; c < cols; ++c) a.push_back({c, r});
    return a;
  };
  auto join = [](TAdds a, const TAdds& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    TAdds adds;
    bool finishHalfway;  // read once in the middle, then add the rest
  };
  const Case cases[] = {
      {"in_order", range(0, 3000, 4), false},
      {"starts_far_down_then_fills_in", range(50000, 20000, 3), false},
      {"jumps_far_down_midway", join(range(0, 100, 3), range(900000, 50, 2)), false},
      {"rows_backwards", join(range(500, 400, 3), range(0, 500, 3)), false},
      {"columns_backwards_and_repeated", TAdds{{5, 1}, {3, 1}, {5, 1}, {0, 0}, {5, 1}, {2, 9}, {1, 9}},
       false},
      {"more_after_reading", join(range(0, 2000, 3), join(range(2000, 10, 3), range(5, 3, 5))), true},
      {"in_order_after_reading", range(0, 5000, 2), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TWorkbook wb;
    TXLSWorksheet& ws = wb.AddSheet("S");
    std::map<std::pair<int, int>, double> expected;  // (row, col) -> value
    for (size_t i = 0; i < c.adds.size(); ++i) {
      const auto [col, row] = c.adds[i];
      ws.Cells().AddFloat(col, row, 0, double(i));
      expected[{row, col}] = double(i);
      if (c.finishHalfway && i == c.adds.size() / 2) {
        EXPECT_EQ(ws.Cells().Cell(col, row).Number, double(i));
      }
    }
    wb.Finish();
    EXPECT_EQ(ws.Cells().CellCount(), expected.size());
    auto it = expected.begin();
    bool inOrder = true;
    ws.Cells().ForEach([&](int col, int row, const TXLSCellValue& v) {
      inOrder =
          inOrder && it != expected.end() && it->first == std::make_pair(row, col) && it->second == v.Number;
      if (it != expected.end()) ++it;
    });
    EXPECT_TRUE(inOrder && it == expected.end());
    for (const auto& [at, value] : expected) {
      const auto [row, col] = at;
      const TXLSCellValue v = ws.Cells().Cell(col, row);
      ASSERT_EQ(v.Kind, TXLSCellType::xctFloat) << CellAddressText(col, row);
      ASSERT_EQ(v.Number, value) << CellAddressText(col, row);
      // The address after each cell holds nothing unless the map says so.
      const bool next = expected.count({row, col + 1}) > 0;
      ASSERT_EQ(ws.Cells().Kind(col + 1, row) != TXLSCellType::xctNone, next)
          << CellAddressText(col + 1, row);
    }
    int r0, r1, c0, c1;
    ASSERT_TRUE(ws.Cells().NonBlankExtent(r0, r1, c0, c1));
    EXPECT_EQ(r0, expected.begin()->first.first);
    EXPECT_EQ(r1, expected.rbegin()->first.first);
  }
}

TEST(WorkbookModel, LargeCellFormatIndexesReadBack) {
  TWorkbook wb;
  TXLSCellMMU& cells = wb.AddSheet("S").Cells();
  // Below 4096 stored in the cell, above through the sheet's table of them; beyond
  // 262142, or beyond the table's 4095 entries, a cell reads as format 262143
  // (General: no such cell format exists).
  const uint32_t xfs[] = {0, 4095, 4096, 70000, 262142, 262143, 5000000};
  for (int c = 0; c < 7; ++c) cells.AddFloat(c, 0, xfs[c], c);
  for (int i = 0; i < 5000; ++i) cells.AddFloat(i % 100, 1 + i / 100, 10000 + i, i);
  wb.Finish();
  const uint32_t expected[] = {0, 4095, 4096, 70000, 262142, 262143, 262143};
  for (int c = 0; c < 7; ++c) EXPECT_EQ(cells.Cell(c, 0).XF, expected[c]) << c;
  // Row 0 entered 3 formats in the table (4096, 70000, 262142): 4092 entries are left.
  EXPECT_EQ(cells.Cell(0, 1).XF, 10000u);
  EXPECT_EQ(cells.Cell(91, 41).XF, 10000u + 4091);
  EXPECT_EQ(cells.Cell(92, 41).XF, 262143u);
  EXPECT_EQ(cells.Cell(99, 50).XF, 262143u);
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
