// The logic of the run page's outputers, without widgets: the progress
// monitor's arithmetic and texts (percentage, "v records / total records",
// elapsed and remaining time), the run's line outputer over an output memo,
// and the two per-item outputers (item grid rows, item progress). The GUI
// implements the few drawing primitives each class declares.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/UTextUtils.h"
#include "engine/UOutputer.h"

namespace qm {

class TGUIProgressMonitor : public TProgressMonitor {
 public:
  int Step = 1;
  std::string UnitWord = "records";
  uint64_t StartTick = 0;

  void SetTotal(int64_t n) override;
  // Draws only on multiples of Step (0 counts as 1).
  void Progress(int64_t v) override;
  void Finish(int64_t v) override;
  void Reset() override;
  void SetNotify(const std::string& text) override { ShowNotify(text); }
  void SetMessage(const std::string& text) override;
  // Message := current message + "    " + text.
  void AppendMessage(const std::string& text) { SetMessage(FMessage + "    " + text); }

  int64_t Total() const { return FTotal; }
  bool Indeterminate() const { return FIndeterminate; }
  const std::string& Message() const { return FMessage; }

 protected:
  virtual void SetBarMaximum(int64_t max) = 0;
  virtual int64_t BarMaximum() const = 0;
  virtual void SetBarPosition(int64_t position) = 0;
  virtual void ShowPercent(const std::string& text) = 0;
  // The message label's text (also its hint).
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void ShowNotify(const std::string& text) = 0;

 private:
  void MoveBar(int64_t v);
  void ShowPercentOf(int64_t v);

  int64_t FTotal = 0;
  bool FIndeterminate = false;
  std::string FMessage;
};

// Where the run page's lines go (the output memo).
class TOutputSink {
 public:
  virtual ~TOutputSink() = default;
  virtual void AddLine(const std::string& text) = 0;
  // The form's reset hook before a run.
  virtual void ResetOutput() = 0;
};

class TProgressConvertOutputer : public TConvertOutputer {
 public:
  // Owns the monitor; the sink (the form) is not owned.
  TProgressConvertOutputer(std::unique_ptr<TGUIProgressMonitor> monitor, TOutputSink* sink);
  void Reset() override;
  // The line into the memo, then into the log file.
  void WriteLine(const std::string& text) override;
  void HandleError(TConvertStatus& status) override { WriteLine(status.ErrorText); }
  void HandleMessage(TConvertStatus&) override {}
  void HandleStart(TConvertStatus& status) override;
  void HandleEnd(TConvertStatus& status) override;
  void HandleProgress(TConvertStatus& status) override { FMonitor->Progress(status.SucceededRows); }
  TGUIProgressMonitor& Monitor() { return *FMonitor; }
  // The largest redraw step (the program's setting).
  int MaxStep = 1000;

 private:
  std::unique_ptr<TGUIProgressMonitor> FMonitor;
  TOutputSink* FSink;
};

// One progress step per item of an N To 1 run.
class TProgressBatchOutputer : public TBatchOutputer {
 public:
  explicit TProgressBatchOutputer(std::unique_ptr<TGUIProgressMonitor> monitor);
  void SetItem(const std::string& name) override;
  void SetStatus(const std::string& word) override;
  void SetRows(int64_t n) override;
  void SetDest(const std::string& text) override;
  void Start() override;
  void SetItemCount(int n) override;
  void Finish(int64_t total) override { FMonitor->AppendMessage("Total Records: " + IntToStr(total)); }
  void SetNotify(const std::string& text) override { FMonitor->SetNotify(text); }
  TGUIProgressMonitor& Monitor() { return *FMonitor; }
  int Count() const { return FCount; }

 private:
  void Update();

  std::unique_ptr<TGUIProgressMonitor> FMonitor;
  std::string FItem;
  std::string FDest;
  int64_t FRows = 0;
  int FCount = 0;
  int FItemCount = 0;
};

// One row per item in the run page's item grid.
class TGridBatchOutputer : public TBatchOutputer {
 public:
  int NameColumn = 0;
  int StatusColumn = 1;
  int RowsColumn = 2;
  int DestColumn = -1;  // -1: no destination column

  // Colour of a status cell: "red" (Failed), "purple" (Partly), "green" (Success), "olive".
  static const char* StatusColor(const std::string& word);

  // The first row whose name equals the name exactly, else ignoring case; else the row stays.
  void SetItem(const std::string& name) override;
  void SetStatus(const std::string& word) override { SetCell(FRow, StatusColumn, word); }
  void SetRows(int64_t n) override { SetCell(FRow, RowsColumn, IntToStr(n)); }
  void SetDest(const std::string& text) override;
  // Clears the status and rows cells of every row.
  void Start() override;
  void SetItemCount(int) override {}
  void Finish(int64_t) override {}
  void SetNotify(const std::string&) override {}
  int CurrentRow() const { return FRow; }

 protected:
  virtual int RowCount() const = 0;
  virtual std::string Cell(int row, int column) const = 0;
  virtual void SetCell(int row, int column, const std::string& text) = 0;
  // A list column adds the text to its choices when missing and selects it.
  virtual void SetDestCell(int row, int column, const std::string& text) { SetCell(row, column, text); }

 private:
  int FRow = 0;
};

}  // namespace qm
