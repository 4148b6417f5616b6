// The properties of one scheduled task: "Task" (what runs where), "Schedule"
// (run times and the trigger), "Settings" (enabled, stop after) and "Custom"
// (comments). OK saves over the task; a refused save keeps the dialog open.
#pragma once

#include <QDialog>

#include "tasks/UTaskScheduler.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace qm::ui {

class TTaskController;
class TTriggerEditor;

class TTaskPropsDlg : public QDialog {
  Q_OBJECT
 public:
  TTaskPropsDlg(const TTaskController& tasks, const TTaskEntry& entry, QWidget* parent = nullptr);
  TScheduledTask Task() const;
  QTabWidget* Tabs() const { return FTabs; }

 private:
  void Save();
  const TTaskController& FTasks;
  TScheduledTask FTask;
  QTabWidget* FTabs = nullptr;
  QLineEdit* FApplication = nullptr;
  QLineEdit* FParameters = nullptr;
  QLineEdit* FWorkDir = nullptr;
  QLineEdit* FCreator = nullptr;
  QComboBox* FKind = nullptr;
  TTriggerEditor* FTrigger = nullptr;
  QCheckBox* FEnabled = nullptr;
  QComboBox* FStopAfter = nullptr;
  QPlainTextEdit* FComments = nullptr;
};

// "Never", or the local date and time.
QString RunTimeText(const std::optional<std::time_t>& t);
// Minutes of a duration text ("30 minutes", "2 hours", "1 day"); 0 for "Never".
int DurationMinutes(const QString& text);

}  // namespace qm::ui
