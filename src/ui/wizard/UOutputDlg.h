// The wizard's run step page: the progress bar with its percentage, message
// and notice labels, the output memo, and its own button bar (Back, Stop,
// Close, Save Session, View). Run mode disables everything but Stop.
// TOutputAllDlg adds a progress line for the files of a folder import.
#pragma once

#include <QPushButton>
#include <QWidget>

namespace qm::ui {

class TOutputDlg : public QWidget {
 public:
  explicit TOutputDlg(QWidget* parent = nullptr) : TOutputDlg(parent, false) {}
  void EnterRunMode();
  void LeaveRunMode();
  bool Running() const { return FRunning; }

  QPushButton* btnBack;
  QPushButton* btnStop;
  QPushButton* btnClose;
  QPushButton* btnSaveSession;
  QPushButton* btnView;

 protected:
  // withBatchLine: a second progress line, for the files of a folder, above the item's.
  TOutputDlg(QWidget* parent, bool withBatchLine);

 private:
  bool FRunning = false;
};

// The run step of a folder import: "pbBatch" with its labels counts the files.
class TOutputAllDlg : public TOutputDlg {
 public:
  explicit TOutputAllDlg(QWidget* parent = nullptr) : TOutputDlg(parent, true) {}
};

}  // namespace qm::ui
