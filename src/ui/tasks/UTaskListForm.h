// "Task Scheduler": the current user's scheduled tasks with their schedule,
// next and last run and status; New Task, Run, Delete, Properties, Refresh.
// A banner says when cron cannot run them (no crontab command, crontab
// refused, no cron daemon).
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "tasks/UTaskScheduler.h"

class QAction;
class QLabel;
class QTreeWidget;

namespace qm::ui {

class TTaskController;

class TTaskListForm : public QDialog {
  Q_OBJECT
 public:
  TTaskListForm(const TTaskController& tasks, QWidget* parent = nullptr);
  QTreeWidget* List() const { return FList; }
  QAction* ActionNamed(const char* name) const;

  void Refresh();
  void NewTask(const std::string& application = "");
  void RunSelected();
  void DeleteSelected();
  void PropertiesOfSelected();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<std::string> SelectedNames() const;
  void UpdateActions();
  const TTaskController& FTasks;
  QLabel* FBanner = nullptr;
  QTreeWidget* FList = nullptr;
  std::vector<TTaskEntry> FEntries;
};

// Opens the current user's task list modally; with an application (a batch
// file to schedule) the task wizard for it comes first. Errors go to the prompts.
void ShowScheduledTasks(QWidget* parent, const std::string& application = "");

// The "Schedule" column: the trigger text with its repetition.
QString ScheduleText(const TScheduledTask& task);

}  // namespace qm::ui
