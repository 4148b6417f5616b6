/*
 * Shows the tasks in a tree and runs commands on them through the controller, which must outlive
 * the form. Refresh is the hub: it reads the tasks into FEntries, rebuilds the rows from them and
 * updates the buttons, and the commands that may change a task call it afterwards. Each row stores
 * its task's name; SelectedNames collects these names and the commands work from them, not from
 * row positions. Toolbar, context menu, double click and keys lead to the same methods, guarded by
 * the enabled states that UpdateActions derives from the selection.
 */
#include "ui/tasks/UTaskListForm.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/UException.h"
#include "ui/common/UQtText.h"
#include "ui/common/UUserPrompts.h"
#include "ui/tasks/UTaskController.h"
#include "ui/tasks/UTaskPropsDlg.h"
#include "ui/tasks/UTaskWizard.h"

namespace qm::ui {

QString ScheduleText(const TScheduledTask& task) {
  return Q(TriggerText(task.Trigger));
}

void ShowScheduledTasks(QWidget* parent, const std::string& application) {
  try {
    // Declared before the form, which keeps a reference to the controller, so that it is destroyed
    // after the form.
    const auto tasks = TTaskController::ForCurrentUser();
    TTaskListForm form(*tasks, parent);
    // The wizard runs to its end before the list appears, and NewTask refreshes, so the list opens
    // with the task already in it if one was made.
    if (!application.empty()) form.NewTask(application);
    form.exec();
  } catch (const Exception& e) {
    Prompts().Error(e.Message());
  }
}

TTaskListForm::TTaskListForm(const TTaskController& tasks, QWidget* parent) : QDialog(parent), FTasks(tasks) {
  setObjectName("TaskListForm");
  setWindowTitle("Task Scheduler");
  auto* top = new QVBoxLayout(this);
  auto* header = new QLabel(" Scheduled tasks on " + Q(TTaskController::HostName()), this);
  header->setObjectName("lblHeader");
  header->setStyleSheet("QLabel { background: palette(dark); color: palette(bright-text); padding: 4px; }");
  FBanner = new QLabel(this);
  FBanner->setObjectName("lblBanner");
  FBanner->setWordWrap(true);
  FBanner->setStyleSheet(
      "QLabel { background: #fff3c4; color: #5a4500; padding: 4px; border: 1px solid #d8b400; }");
  FBanner->hide();
  auto* bar = new QToolBar(this);
  bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // Name becomes the object name by which ActionNamed finds the action, so renaming one here means
  // changing its lookups as well.
  struct TDef {
    const char* Name;
    const char* Caption;
    const char* Hint;
  } defs[] = {{"actNewTask", "New Task", "Creates a new task"},
              {"actRun", "Run", "Runs the task immediately"},
              {"actDelete", "Delete", "Deletes the selected task(s)"},
              {"actProperties", "Properties", "Displays Properties Dialog"},
              {"actRefresh", "Refresh", "Refreshes the task list"},
              {"actClose", "Close", "Closes this window"}};
  for (const TDef& d : defs) {
    auto* a = new QAction(d.Caption, this);
    a->setObjectName(d.Name);
    a->setStatusTip(d.Hint);
    a->setToolTip(d.Hint);
    bar->addAction(a);
  }
  ActionNamed("actRefresh")->setShortcut(QKeySequence(Qt::Key_F5));
  ActionNamed("actRefresh")->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // The shortcut works only while the focus is inside a widget that holds the action. The toolbar
  // alone would not cover the list, so the dialog gets the action too.
  addAction(ActionNamed("actRefresh"));
  FList = new QTreeWidget(this);
  FList->setObjectName("lvTasks");
  FList->setRootIsDecorated(false);
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FList->setHeaderLabels({"Name", "Schedule", "Next Run Time", "Last Run Time", "Status", "Creator"});
  FList->setContextMenuPolicy(Qt::CustomContextMenu);
  FList->installEventFilter(this);
  top->addWidget(header);
  top->addWidget(FBanner);
  top->addWidget(bar);
  top->addWidget(FList, 1);

  connect(ActionNamed("actNewTask"), &QAction::triggered, this, [this] { NewTask(); });
  connect(ActionNamed("actRun"), &QAction::triggered, this, &TTaskListForm::RunSelected);
  connect(ActionNamed("actDelete"), &QAction::triggered, this, &TTaskListForm::DeleteSelected);
  connect(ActionNamed("actProperties"), &QAction::triggered, this, &TTaskListForm::PropertiesOfSelected);
  connect(ActionNamed("actRefresh"), &QAction::triggered, this, &TTaskListForm::Refresh);
  connect(ActionNamed("actClose"), &QAction::triggered, this, &QDialog::accept);
  connect(FList, &QTreeWidget::itemSelectionChanged, this, &TTaskListForm::UpdateActions);
  connect(FList, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (ActionNamed("actProperties")->isEnabled()) PropertiesOfSelected();
  });
  connect(FList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QMenu menu(this);
    if (!FList->selectedItems().isEmpty())
      menu.addActions({ActionNamed("actRun"), ActionNamed("actDelete"), ActionNamed("actProperties")});
    else
      menu.addActions({ActionNamed("actNewTask"), ActionNamed("actRefresh")});
    // A scroll area reports the menu position in the coordinates of its viewport, not of the whole
    // widget; mapping from FList itself would shift the menu by the header's height.
    menu.exec(FList->viewport()->mapToGlobal(at));
  });
  FList->header()->setStretchLastSection(true);
  resize(980, 380);
  // Comes last because it fills the banner and the list and switches actions, all of which must
  // exist by now.
  Refresh();
}

QAction* TTaskListForm::ActionNamed(const char* name) const {
  return findChild<QAction*>(name);
}

// Asks for the problem first, so that a later failure of List can tell whether the banner already
// has a text. The selection is not kept: the first row is selected afterwards.
void TTaskListForm::Refresh() {
  const std::string problem = FTasks.Problem();
  FBanner->setText(Q(problem));
  FBanner->setVisible(!problem.empty());
  FList->clear();
  FEntries.clear();
  try {
    FEntries = FTasks.List();
  } catch (const Exception& e) {
    // The banner already says why; the list stays empty rather than guessed.
    if (problem.empty()) {
      FBanner->setText(Q(e.Message()));
      FBanner->show();
    }
  }
  for (const TTaskEntry& e : FEntries) {
    QString last = RunTimeText(e.LastRun);
    // A failed last run shows its status after the time: status 2 appends " (2)", while status 0
    // or a task that never ran appends nothing.
    if (e.LastRun && e.LastStatus != 0) last += QString(" (%1)").arg(e.LastStatus);
    auto* item = new QTreeWidgetItem(
        FList, {Q(e.Task.Name), e.Status == TaskStatusScriptMissing ? QString() : ScheduleText(e.Task),
                RunTimeText(e.NextRun), last, Q(e.Status), Q(e.Task.Creator)});
    // SelectedNames reads the name from this role, so the key does not depend on the text shown in
    // the column.
    item->setData(0, Qt::UserRole, Q(e.Task.Name));
  }
  // Leaves out the last column, which stretches to the remaining width: of six columns, 0 to 4 are
  // fitted to their content.
  for (int c = 0; c + 1 < FList->columnCount(); ++c) FList->resizeColumnToContents(c);
  if (FList->topLevelItemCount() > 0) FList->setCurrentItem(FList->topLevelItem(0));
  // Needed for an empty list above all, where no row gets selected and the three selection actions
  // must still be switched off.
  UpdateActions();
}

std::vector<std::string> TTaskListForm::SelectedNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < FList->topLevelItemCount(); ++i)
    if (FList->topLevelItem(i)->isSelected())
      names.push_back(S(FList->topLevelItem(i)->data(0, Qt::UserRole).toString()));
  return names;
}

// No selected row disables all three actions, one enables them all, and two or more leave Run and
// Delete but not Properties, which shows a single task.
void TTaskListForm::UpdateActions() {
  const size_t n = SelectedNames().size();
  ActionNamed("actRun")->setEnabled(n >= 1);
  ActionNamed("actDelete")->setEnabled(n >= 1);
  ActionNamed("actProperties")->setEnabled(n == 1);
}

void TTaskListForm::NewTask(const std::string& application) {
  TTaskWizard wizard(FTasks, application, this);
  wizard.exec();
  // Runs whatever way the wizard was closed, so its outcome need not be examined.
  Refresh();
}

void TTaskListForm::RunSelected() {
  const auto names = SelectedNames();
  if (names.empty()) return;
  const std::string failed = FTasks.RunTasks(names);
  if (!failed.empty()) Prompts().Error(failed);
  Refresh();
}

void TTaskListForm::DeleteSelected() {
  const auto names = SelectedNames();
  if (names.empty() || !Prompts().Question("Are you sure you want to delete the selected task(s)?")) return;
  const std::string failed = FTasks.DeleteTasks(names);
  // Comes before the error message, so the list behind the message already lacks the tasks that
  // were deleted.
  Refresh();
  if (!failed.empty()) Prompts().Error(failed);
}

void TTaskListForm::PropertiesOfSelected() {
  const auto names = SelectedNames();
  if (names.size() != 1) return;
  for (const TTaskEntry& e : FEntries) {
    if (e.Task.Name != names[0]) continue;
    // A task in this state is turned away before the dialog opens, just as Refresh leaves its
    // Schedule column blank.
    if (e.Status == TaskStatusScriptMissing) {
      Prompts().Error("The script of task " + e.Task.Name +
                      " is missing; delete the task and make it again.");
      return;
    }
    TTaskPropsDlg dlg(FTasks, e, this);
    dlg.exec();
    Refresh();
    // Refresh has refilled FEntries, so e and the loop's iterators are no longer valid; the method
    // must leave here without touching them.
    return;
  }
}

// Return opens the properties and Delete deletes, in the list itself: the
// view would otherwise take Return and the dialog close on it.
bool TTaskListForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FList && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (ActionNamed("actProperties")->isEnabled()) PropertiesOfSelected();
      // The key counts as handled even when the action is disabled; otherwise Return would travel
      // on with several rows selected.
      return true;
    }
    if (key == Qt::Key_Delete) {
      if (ActionNamed("actDelete")->isEnabled()) DeleteSelected();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace qm::ui
