// The wizard's run step page: the progress bar with its percentage, message
// and notice labels, the output memo, and its own button bar (Back, Stop,
// Close, Save Session, View). Run mode disables everything but Stop.
#pragma once

#include <QPushButton>
#include <QWidget>

namespace qm::ui {

class TOutputDlg : public QWidget {
 public:
  explicit TOutputDlg(QWidget* parent = nullptr);
  void EnterRunMode();
  void LeaveRunMode();
  bool Running() const { return FRunning; }

  QPushButton* btnBack;
  QPushButton* btnStop;
  QPushButton* btnClose;
  QPushButton* btnSaveSession;
  QPushButton* btnView;

 private:
  bool FRunning = false;
};

}  // namespace qm::ui
