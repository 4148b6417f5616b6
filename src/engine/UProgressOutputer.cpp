/*
 * Works out what the run page shows and leaves the drawing to virtual primitives. The line
 * outputer takes status events, drives its monitor with them and sends lines to the sink and the
 * log file. For runs over several items, one batch outputer moves a monitor by the count of items
 * that did not fail, and the other writes into the grid row that SetItem selected, so SetItem has
 * to come before the calls that report on an item.
 */
#include "engine/UProgressOutputer.h"

#include <algorithm>
#include <cmath>

#include "common/UDateTimeUtils.h"

namespace qm {

// ------------------------------------------------------------ monitor

void TGUIProgressMonitor::SetTotal(int64_t n) {
  // -1 means an unknown row count; FTotal keeps the -1, which also turns off the percentage.
  FIndeterminate = n == -1;
  SetBarMaximum(FIndeterminate ? 0 : n);
  FTotal = n;
}

void TGUIProgressMonitor::MoveBar(int64_t v) {
  // With no known total the maximum stays one ahead of the position, so the bar never looks full.
  if (FIndeterminate) SetBarMaximum(v + 1);
  SetBarPosition(std::clamp<int64_t>(v, 0, std::max<int64_t>(BarMaximum(), 0)));
}

void TGUIProgressMonitor::ShowPercentOf(int64_t v) {
  // Skipped for a total of 0 or -1. 1 of 8 rows is 12.5 and shows as 12 %, as nearbyint rounds
  // halves to even by default.
  if (FTotal > 0)
    ShowPercent(IntToStr(static_cast<int64_t>(
                    std::nearbyint(static_cast<double>(v) * 100.0 / static_cast<double>(FTotal)))) +
                " %");
}

void TGUIProgressMonitor::Progress(int64_t v) {
  int step = Step == 0 ? 1 : Step;
  if (v % step != 0) return;
  MoveBar(v);
  ShowPercentOf(v);
  std::string totalText = FTotal > 0 ? IntToStr(FTotal) : "> " + IntToStr(v);
  uint64_t elapsed = GetTickCount() - StartTick;
  double remaining = 0;
  // Keeps zeros out of both divisions. 25 of 100 rows after 10 s gives 10 / 0.25 - 10, so 30 s
  // remain; a total of -1 makes the estimate negative, and max turns it into 0.
  if (v != 0 && FTotal != 0) {
    double done = static_cast<double>(v) / static_cast<double>(FTotal);
    remaining = std::max(0.0, static_cast<double>(elapsed) / done - static_cast<double>(elapsed));
  }
  SetMessage(IntToStr(v) + " " + UnitWord + " / " + totalText + " " + UnitWord +
             "    Elapsed: " + FormatDuration(elapsed, false) +
             "    Remaining: " + FormatDuration(static_cast<uint64_t>(remaining), false));
}

void TGUIProgressMonitor::Finish(int64_t v) {
  MoveBar(v);
  ShowPercentOf(v);
}

void TGUIProgressMonitor::Reset() {
  SetBarPosition(0);
  SetMessage("");
  ShowPercent("");
  ShowNotify("");
}

void TGUIProgressMonitor::SetMessage(const std::string& text) {
  FMessage = text;
  ShowMessage(text);
}

// ------------------------------------------------------------ line outputer

TProgressConvertOutputer::TProgressConvertOutputer(std::unique_ptr<TGUIProgressMonitor> monitor,
                                                   TOutputSink* sink)
    : FMonitor(std::move(monitor)), FSink(sink) {}

void TProgressConvertOutputer::Reset() {
  if (FSink) FSink->ResetOutput();
  FMonitor->Reset();
}

void TProgressConvertOutputer::WriteLine(const std::string& text) {
  if (FSink) FSink->AddLine(text);
  TConvertOutputer::WriteLine(text);
}

void TProgressConvertOutputer::HandleStart(TConvertStatus& status) {
  FMonitor->StartTick = GetTickCount();
  FMonitor->SetTotal(status.TotalRows);
  FMonitor->Step = ProgressStep(status.TotalRows, MaxStep);
  // Comes last because it reads StartTick, the total and the step; 0 is a multiple of every step,
  // so this always draws.
  FMonitor->Progress(0);
}

void TProgressConvertOutputer::HandleEnd(TConvertStatus& status) {
  FMonitor->SetTotal(status.TotalRows);
  // Finish ignores Step, so the final count shows even when it is not a multiple of it.
  FMonitor->Finish(status.SucceededRows);
  std::string text = IntToStr(status.SucceededRows) + " " + FMonitor->UnitWord +
                     ",    Elapsed: " + FormatDuration(status.EndTick - status.StartTick, true);
  if (!status.SourceDesc.empty() && !status.DestDesc.empty())
    text += ".    " + status.SourceDesc + ",    " + status.DestDesc;
  text += ".    ";
  if (status.ErrorRows > 0) text += IntToStr(status.ErrorRows) + " rows can not convert.";
  FMonitor->SetMessage(text);
  WriteLine(text);
  std::string notify = (status.ErrorText.empty() ? "" : "Error, please see log.    ") + status.StatusMessage;
  if (!notify.empty()) FMonitor->SetNotify(notify);
}

// ------------------------------------------------------------ item progress

TProgressBatchOutputer::TProgressBatchOutputer(std::unique_ptr<TGUIProgressMonitor> monitor)
    : FMonitor(std::move(monitor)) {}

void TProgressBatchOutputer::Start() {
  FMonitor->Reset();
  FMonitor->StartTick = GetTickCount();
  FItem.clear();
  FDest.clear();
  FRows = 0;
  FCount = 0;
  FItemCount = 0;
}

void TProgressBatchOutputer::SetItemCount(int n) {
  FItemCount = n;
  FMonitor->SetTotal(n);
  if (n > 1000) FMonitor->Step = (n + 99) / 100;
}

void TProgressBatchOutputer::SetItem(const std::string& name) {
  FItem = name;
  // An empty destination holds Update back, so nothing is drawn for the new item until SetDest.
  FDest.clear();
  FRows = 0;
}

void TProgressBatchOutputer::SetStatus(const std::string& word) {
  // Each call with a word other than Failed adds one, so a second call for the same item would
  // count it twice.
  if (word != "Failed") ++FCount;
  Update();
}

void TProgressBatchOutputer::SetRows(int64_t n) {
  FRows = n;
  Update();
}

void TProgressBatchOutputer::SetDest(const std::string& text) {
  FDest = text;
  Update();
}

void TProgressBatchOutputer::Update() {
  if (!FItem.empty() && !FDest.empty()) FMonitor->Progress(FCount);
}

// ------------------------------------------------------------ item grid

const char* TGridBatchOutputer::StatusColor(const std::string& word) {
  if (word == "Failed") return "red";
  if (word == "Partly") return "purple";
  if (word == "Success") return "green";
  return "olive";
}

void TGridBatchOutputer::SetItem(const std::string& name) {
  int rows = RowCount();
  // Exact names are tried over the whole grid before case is ignored: with rows ORDERS and orders,
  // the name orders selects the second.
  for (int r = 0; r < rows; ++r)
    if (Cell(r, NameColumn) == name) {
      FRow = r;
      return;
    }
  for (int r = 0; r < rows; ++r)
    if (SameText(Cell(r, NameColumn), name)) {
      FRow = r;
      return;
    }
}

void TGridBatchOutputer::SetDest(const std::string& text) {
  if (DestColumn >= 0) SetDestCell(FRow, DestColumn, text);
}

void TGridBatchOutputer::Start() {
  for (int r = 0; r < RowCount(); ++r) {
    SetCell(r, StatusColumn, "");
    SetCell(r, RowsColumn, "");
  }
}

}  // namespace qm
