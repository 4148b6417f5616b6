/*
 * Checks readers that wrap another reader: a row window, a column selection and a plain forwarder.
 * Each test puts them over an in-memory grid whose cell text spells its own row and column, so a
 * value read through a wrapper shows which inner cell it came from. The wrappers take a pointer to
 * the reader below, so that reader is declared first and outlives them.
 */
#include <gtest/gtest.h>

#include "engine/UFilterDataReader.h"

namespace qm {
namespace {

// Rows 1..N, value of column c in row r is "r<r>c<c>".
class TGridReader : public TDataReader {
 public:
  TGridReader(int rows, int cols, bool forwardOnly = false)
      : FRows(rows), FCols(cols), FForwardOnly(forwardOnly) {}
  void Open() override {}
  void Close() override {}
  void GotoIndex(int row) override { SetRecNo(row); }
  // Tests the current row, not the one after it: with 10 rows it is true on row 10 and false on
  // row 11.
  bool HasNext() override { return RecNo() >= 1 && RecNo() <= FRows; }
  void Next() override { SetRecNo(RecNo() + 1); }
  std::string ColumnName(int i) const override { return "C" + std::to_string(i); }
  std::string Value(int i) const override { return "r" + std::to_string(RecNo()) + "c" + std::to_string(i); }
  int RowCount() const override { return FRows; }
  int ColumnCount() const override { return FCols; }
  bool IsForwardOnly() const override { return FForwardOnly; }
  std::string SourceDescription() const override { return "From File: grid"; }
  std::string BadFileName() const override { return "grid_bad.csv"; }

 private:
  int FRows, FCols;
  bool FForwardOnly;
};

TEST(TPartRowDataReader, WindowArithmetic) {
  struct Case {
    const char* name;
    // rowCount is the smaller of limit and innerRows - firstRow + 1, but at least 0: 10 - 4 + 1 =
    // 7, a limit of 3 cuts that to 3, and first row 12 gives -1, so 0.
    int innerRows, firstRow, limit, rowCount;
  } cases[] = {
      {"from row 4 with a large limit", 10, 4, 100, 7},
      {"limit cuts the window", 10, 4, 3, 3},
      {"first row past the end", 10, 12, 100, 0},
      {"first row is the last row", 10, 10, 5, 1},
      {"whole source", 10, 1, 10, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TGridReader inner(c.innerRows, 2);
    TPartRowDataReader part(&inner, c.firstRow, c.limit);
    EXPECT_EQ(part.RowCount(), c.rowCount);
    if (c.rowCount > 0) {
      part.GotoIndex(1);
      EXPECT_EQ(part.RecNo(), 1);
      EXPECT_EQ(inner.RecNo(), c.firstRow);
      EXPECT_EQ(part.Value(1), "r" + std::to_string(c.firstRow) + "c1");
    }
  }
}

TEST(TPartRowDataReader, LoopStopsWhenRecNoPassesRowCount) {
  TGridReader inner(10, 1);
  TPartRowDataReader part(&inner, 4, 3);
  std::vector<std::string> seen;
  // Window row 3 is grid row 6 of 10, where the grid still has rows to give, so the RecNo test
  // holds the loop to the limit.
  for (part.GotoIndex(1); part.HasNext() && part.RecNo() <= part.RowCount(); part.Next()) {
    seen.push_back(part.FilteredValue(0));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"r4c0", "r5c0", "r6c0"}));
}

TEST(TPartColumnDataReader, MapsColumnsAndMinusOneGivesEmpty) {
  TGridReader inner(3, 4);
  TPartColumnDataReaderAdapter adapter;
  TDataReader* first = adapter.GetReader(&inner, {"0"});
  ASSERT_NE(first, nullptr);
  // An entry's position is the outer column and its text the inner index, so outer 0 reads inner
  // 3. Entries that name no column still count in ColumnCount.
  TDataReader* part = adapter.GetReader(&inner, {"3", "-1", "1", "x"});
  inner.GotoIndex(2);
  EXPECT_EQ(part->ColumnCount(), 4);
  EXPECT_EQ(part->ColumnName(0), "C3");
  EXPECT_EQ(part->Value(0), "r2c3");
  EXPECT_EQ(part->ColumnName(1), "");
  EXPECT_EQ(part->Value(1), "");
  EXPECT_EQ(part->FilteredValue(2), "r2c1");
  EXPECT_EQ(part->Value(3), "");
  EXPECT_EQ(part->Value(99), "");
}

TEST(TFilterDataReader, ForwardsButIsNeverForwardOnly) {
  // The grid is forward-only here, so the false below is the filter's own answer.
  TGridReader inner(5, 2, true);
  TFilterDataReader filter(&inner);
  EXPECT_FALSE(filter.IsForwardOnly());
  EXPECT_EQ(filter.RowCount(), 5);
  EXPECT_EQ(filter.BadFileName(), "grid_bad.csv");
  EXPECT_EQ(filter.Description(), "Reader: From File: grid");
  inner.GotoIndex(3);
  EXPECT_EQ(filter.PositionText(), "row 3");
}

// Messages name a cell by the source's own row and column, whatever window of rows or
// selection of columns stands between: the inner record plus the header row, the inner
// column by its letter and name.
TEST(TFilterDataReader, PlacesNameTheSourcesRowAndColumn) {
  TGridReader inner(6, 4);
  inner.SetHasHeader(true);
  TPartRowDataReader rows(&inner, 3, TPartRowDataReader::NoLimit);  // two rows skipped
  TPartColumnDataReader part(&rows, {"3", "-1", "1"});
  // Window record 1 is grid record 3, and the header row makes that source row 4.
  part.GotoIndex(1);
  EXPECT_EQ(part.RecNo(), 1);
  EXPECT_EQ(part.PositionText(), "row 4");
  EXPECT_EQ(part.CellPlace(0), "row 4, column D \"C3\"");
  EXPECT_EQ(part.CellPlace(1), "row 4");  // a column the map leaves out has no place
  EXPECT_EQ(part.CellPlace(2), "row 4, column B \"C1\"");
  // Column indexes start at 0, so 25 is Z, 26 is AA and 27 is AB.
  EXPECT_EQ(SourcePlace("Jan", 7, 27, "Price"), "sheet \"Jan\", row 7, column AB \"Price\"");
  EXPECT_EQ(SourcePlace("", -1, 25, ""), "column Z");
}

}  // namespace
}  // namespace qm
