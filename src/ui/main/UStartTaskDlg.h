// "Start a task - Quillmet": the links that start an import wizard or open a
// saved session, the recent session files of each kind behind a "..." button,
// "Do not show on start" and "Close". Every link and recent entry first runs
// its request and then closes the dialog.
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QMenu;
class QToolButton;

namespace qm::ui {

enum class TSessionKind { OneToOne, NToOne };

class TStartTaskDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TStartTaskDlg(QWidget* parent = nullptr);
  void SetRecentFiles(TSessionKind kind, const QStringList& paths);
  // Hides the wizard link, the session link and the recent button of a kind whose
  // windows are not built, so that no link does nothing.
  void SetAvailable(TSessionKind kind, bool available);
  void SetDoNotShow(bool value);
  bool DoNotShow() const;

 signals:
  void wizardRequested(TSessionKind kind);
  void openSessionRequested(TSessionKind kind);
  void recentSessionRequested(TSessionKind kind, const QString& path);
  void doNotShowToggled(bool checked);

 private:
  QMenu* FRecent1To1;
  QMenu* FRecentNTo1;
  QCheckBox* FDoNotShow;
};

}  // namespace qm::ui
