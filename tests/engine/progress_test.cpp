// The run page's outputer logic over recording stand-ins for the widgets.
#include <gtest/gtest.h>

#include "engine/UProgressOutputer.h"

namespace qm {
namespace {

class TFakeMonitor : public TGUIProgressMonitor {
 public:
  // Position starts at -1 so that a bar set to 0 can be told from one never set; Drawn keeps the
  // whole sequence of positions where Position has only the last.
  int64_t Max = 0, Position = -1;
  std::string Percent, Shown, Notify;
  std::vector<int64_t> Drawn;

 protected:
  void SetBarMaximum(int64_t max) override { Max = max; }
  int64_t BarMaximum() const override { return Max; }
  void SetBarPosition(int64_t p) override {
    Position = p;
    Drawn.push_back(p);
  }
  void ShowPercent(const std::string& t) override { Percent = t; }
  void ShowMessage(const std::string& t) override { Shown = t; }
  void ShowNotify(const std::string& t) override { Notify = t; }
};

class TFakeSink : public TOutputSink {
 public:
  std::vector<std::string> Lines;
  void AddLine(const std::string& t) override { Lines.push_back(t); }
  void ResetOutput() override { Lines.clear(); }
};

TEST(ProgressConvertOutputer, StepsPercentAndEndTexts) {
  auto owned = std::make_unique<TFakeMonitor>();
  // Taken before the move, because `owned` is null afterwards; the reference stays good only while
  // the outputer keeps the monitor alive.
  TFakeMonitor& m = *owned;
  TFakeSink sink;
  TProgressConvertOutputer out(std::move(owned), &sink);
  TConvertStatus status;
  out.Attach(status);
  status.TotalRows = 250;
  status.Start();
  EXPECT_EQ(m.Step, 10);
  for (int v : {10, 15, 20, 125}) {
    status.SucceededRows = v;
    status.FireProgress();
  }
  EXPECT_EQ(m.Drawn, (std::vector<int64_t>{0, 10, 20}));  // 15 and 125 are not multiples of the step
  // 20 of 250 is 8 percent. Row 125 would have given 50, so a count off the step leaves the text
  // alone too.
  EXPECT_EQ(m.Percent, "8 %");
  // rfind from position 0 is a starts-with test; the remaining time after the prefix is not
  // compared.
  EXPECT_EQ(m.Shown.rfind("20 records / 250 records    Elapsed: 00:00:00    Remaining: ", 0), 0u) << m.Shown;

  status.SucceededRows = 247;
  status.ErrorRows = 3;
  status.ErrorText = "Set Value Error";
  status.StatusMessage = "Maximum error count (2) exceeded. ";
  status.SourceDesc = "From File: a.xlsx";
  status.DestDesc = "To Memory";
  status.StartTick = 0;
  // Ticks set by hand make the elapsed time exact: 1500 - 0 reads as 00:00:01.500.
  status.EndTick = 1500;
  out.HandleEnd(status);
  EXPECT_EQ(sink.Lines.back(),
            "247 records,    Elapsed: 00:00:01.500.    From File: a.xlsx,    To Memory.    3 rows can not "
            "convert.");
  EXPECT_EQ(m.Notify, "Error, please see log.    Maximum error count (2) exceeded. ");
  // 247 of 250 is 98.8 percent, which rounds to 99; counting the 3 error rows as well would give
  // 100.
  EXPECT_EQ(m.Percent, "99 %");
}

TEST(ProgressConvertOutputer, UnknownTotalGrowsTheBar) {
  TFakeMonitor m;
  m.SetTotal(-1);
  EXPECT_TRUE(m.Indeterminate());
  m.Progress(7);
  // With no known total the maximum is kept one above the position, 8 for row 7, so the bar does
  // not look full.
  EXPECT_EQ(m.Max, 8);
  EXPECT_EQ(m.Position, 7);
  EXPECT_EQ(m.Shown.rfind("7 records / > 7 records", 0), 0u) << m.Shown;
}

TEST(BatchOutputers, ItemProgressAndGridRows) {
  auto owned = std::make_unique<TFakeMonitor>();
  TFakeMonitor& m = *owned;
  TProgressBatchOutputer batch(std::move(owned));
  batch.Start();
  batch.SetItemCount(3);
  for (const char* word : {"Success", "Failed", "Partly"}) {
    batch.SetItem("f.xlsx");
    batch.SetStatus(word);
    batch.SetDest("T");
  }
  batch.Finish(42);
  EXPECT_EQ(batch.Count(), 2);
  EXPECT_EQ(m.Position, 2);
  // 17 is the length of the expected ending; a shorter message would make the subtraction wrap and
  // substr throw.
  EXPECT_EQ(m.Message().substr(m.Message().size() - 17), "Total Records: 42");

  class TFakeGrid : public TGridBatchOutputer {
   public:
    std::vector<std::vector<std::string>> Cells{{"A.XLSX", "", ""}, {"b.xlsx", "", ""}, {"a.xlsx", "", ""}};

   protected:
    int RowCount() const override { return static_cast<int>(Cells.size()); }
    std::string Cell(int r, int c) const override { return Cells[r][c]; }
    void SetCell(int r, int c, const std::string& t) override { Cells[r][c] = t; }
  } grid;
  struct Case {
    const char* name;
    int row;
  };
  // The order matters. Rows 0 and 2 differ only in case and each is found by its exact spelling,
  // "B.XLSX" falls back to the row that matches without case, and the missing name stays on row 1
  // from the case before it.
  const Case cases[] = {{"a.xlsx", 2}, {"B.XLSX", 1}, {"missing.xlsx", 1}, {"A.XLSX", 0}};
  for (const Case& c : cases) {
    grid.SetItem(c.name);
    EXPECT_EQ(grid.CurrentRow(), c.row) << c.name;
  }
  // Goes to the row chosen by the last SetItem, row 0 for "A.XLSX".
  grid.SetStatus("Partly");
  EXPECT_EQ(grid.Cells[0][1], "Partly");
  EXPECT_STREQ(TGridBatchOutputer::StatusColor("Partly"), "purple");
  EXPECT_STREQ(TGridBatchOutputer::StatusColor("Stopped"), "olive");
}

}  // namespace
}  // namespace qm
