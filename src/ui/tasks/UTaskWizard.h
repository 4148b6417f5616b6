// "Scheduled task wizard": what to run, the task's name and kind of trigger,
// the trigger's details and a last look. Nothing is written before Finish;
// when Finish fails the wizard stays open and the task it would have
// replaced is as it was.
#pragma once

#include <QDialog>
#include <string>

#include "tasks/UScheduledTask.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace qm::ui {

class TTaskController;
class TTriggerEditor;

class TTaskWizard : public QDialog {
  Q_OBJECT
 public:
  enum TPage { PageCustomData, PageTaskName, PageTriggerDetails, PageFinish };
  // application: the program to schedule, or empty for this program.
  TTaskWizard(const TTaskController& tasks, const std::string& application, QWidget* parent = nullptr);
  int CurrentPage() const;
  // The task as the pages describe it now.
  TScheduledTask Task() const;
  const std::string& SavedName() const { return FSavedName; }

 private:
  void GoTo(int page);
  void Next();
  void Back();
  void UpdateButtons();
  bool LeaveCustomData();
  bool LeaveTaskName();
  void Finish();
  TTaskTrigger TypedTrigger() const;

  const TTaskController& FTasks;
  QStackedWidget* FPages = nullptr;
  QLineEdit* FApplication = nullptr;
  QLineEdit* FParameters = nullptr;
  QLineEdit* FWorkDir = nullptr;
  QLineEdit* FCreator = nullptr;
  QPlainTextEdit* FComments = nullptr;
  QLineEdit* FTaskName = nullptr;
  QComboBox* FTriggerType = nullptr;
  TTriggerEditor* FTrigger = nullptr;
  QLabel* FFinishName = nullptr;
  QLabel* FFinishSchedule = nullptr;
  QPushButton* FBack = nullptr;
  QPushButton* FNext = nullptr;
  bool FReplace = false;
  std::string FSavedName;
};

}  // namespace qm::ui
