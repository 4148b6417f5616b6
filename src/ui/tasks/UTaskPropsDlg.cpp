/*
 * Edits one scheduled task on four tabs and saves it through the controller. The constructor
 * copies the task into FTask and fills the controls from it; Task builds the result by laying the
 * controls' values over that copy, and Save hands it on and closes the dialog only on success. The
 * schedule lives in the trigger editor, while the combo above it changes only the trigger's type.
 * Two small translations carry the rest: combo index to trigger type, and duration text to
 * minutes.
 */
#include "ui/tasks/UTaskPropsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/UException.h"
#include "ui/common/UQtText.h"
#include "ui/common/UUserPrompts.h"
#include "ui/tasks/UTaskController.h"
#include "ui/tasks/UTriggerEditor.h"

namespace qm::ui {

namespace {

// The order is fixed by KindIndex and KindType, which translate between these positions and the
// trigger types; a new caption needs a change in all three.
const char* const KindCaptions[] = {"One time only", "Daily", "Weekly", "Monthly", "When my computer starts"};
// The texts double as the values: DurationMinutes parses them back, so each must be "Never" or a
// number, one space and a unit.
const char* const StopTexts[] = {"Never",   "30 minutes", "1 hour", "2 hours", "4 hours",
                                 "8 hours", "12 hours",   "1 day",  "3 days"};

int KindIndex(TTriggerType t) {
  switch (t) {
    case TTriggerType::Once:
      return 0;
    case TTriggerType::Daily:
      return 1;
    case TTriggerType::Weekly:
      return 2;
    case TTriggerType::MonthlyDate:
    // Both monthly forms share one caption; the trigger itself keeps which of them it is.
    case TTriggerType::MonthlyDow:
      return 3;
    case TTriggerType::AtStartup:
      return 4;
  }
  return 1;
}

// Not a full inverse of KindIndex: position 3 always gives MonthlyDate, even if the trigger was
// MonthlyDow before. The clamp turns -1, a combo without a selection, into 0.
TTriggerType KindType(int index) {
  static const TTriggerType types[] = {TTriggerType::Once, TTriggerType::Daily, TTriggerType::Weekly,
                                       TTriggerType::MonthlyDate, TTriggerType::AtStartup};
  return types[std::clamp(index, 0, 4)];
}

// The buddy lets the letter after "&" in the caption move the focus to the widget; rows whose
// field is a layout would not get this from the form by themselves.
QLabel* Buddy(const QString& caption, QWidget* w) {
  auto* l = new QLabel(caption);
  l->setBuddy(w);
  return l;
}

}  // namespace

// The time is shown in the local time zone; an absent value reads "Never".
QString RunTimeText(const std::optional<std::time_t>& t) {
  if (!t) return "Never";
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(*t)).toString("yyyy-MM-dd HH:mm");
}

// Splits at the space and scales by the unit: "2 hours" gives 2 * 60 = 120 and "3 days" gives 3 *
// 1440 = 4320. "Never" has a single part and gives 0, as does an unknown unit.
int DurationMinutes(const QString& text) {
  const QStringList parts = text.split(' ');
  if (parts.size() < 2) return 0;
  const int n = parts[0].toInt();
  if (parts[1].startsWith("minute")) return n;
  if (parts[1].startsWith("hour")) return n * 60;
  if (parts[1].startsWith("day")) return n * 1440;
  return 0;
}

TTaskPropsDlg::TTaskPropsDlg(const TTaskController& tasks, const TTaskEntry& entry, QWidget* parent)
    : QDialog(parent), FTasks(tasks), FTask(entry.Task) {
  setObjectName("PropsDlg");
  setWindowTitle(Q(FTask.Name) + " Properties");
  auto* top = new QVBoxLayout(this);
  FTabs = new QTabWidget(this);
  top->addWidget(FTabs, 1);

  auto* taskTab = new QWidget(FTabs);
  auto* tf = new QFormLayout(taskTab);
  auto* name = new QLineEdit(Q(FTask.Name), taskTab);
  name->setReadOnly(true);
  name->setObjectName("edtTaskName");
  tf->addRow("Name:", name);
  FApplication = new QLineEdit(Q(FTask.Application), taskTab);
  FApplication->setObjectName("edtApplicationName");
  auto* browse = new QPushButton("&Browse...", taskTab);
  auto* appRow = new QHBoxLayout;
  appRow->addWidget(FApplication, 1);
  appRow->addWidget(browse);
  tf->addRow(Buddy("&Application:", FApplication), appRow);
  FParameters = new QLineEdit(Q(FTask.Parameters), taskTab);
  FParameters->setObjectName("edtParameters");
  tf->addRow(Buddy("&Parameters:", FParameters), FParameters);
  FWorkDir = new QLineEdit(Q(FTask.WorkDir), taskTab);
  FWorkDir->setObjectName("edtWorkDir");
  tf->addRow(Buddy("&Work Dir:", FWorkDir), FWorkDir);
  FCreator = new QLineEdit(Q(FTask.Creator), taskTab);
  FCreator->setObjectName("edtCreator");
  tf->addRow(Buddy("&Creator:", FCreator), FCreator);
  FTabs->addTab(taskTab, "Task");
  connect(browse, &QPushButton::clicked, this, [this] {
    const std::string file = Prompts().OpenFile("Programs and scripts (*)|*", "");
    // An empty result leaves the application as it was.
    if (!file.empty()) FApplication->setText(Q(file));
  });

  auto* schedule = new QWidget(FTabs);
  auto* sl = new QVBoxLayout(schedule);
  auto* times = new QFormLayout;
  auto* last =
      new QLabel(RunTimeText(entry.LastRun) + (entry.LastRun && entry.LastStatus != 0
                                                   ? QString(" (exit status %1)").arg(entry.LastStatus)
                                                   : QString()),
                 schedule);
  last->setObjectName("lblLastRun");
  auto* next = new QLabel(RunTimeText(entry.NextRun), schedule);
  next->setObjectName("lblNextRun");
  times->addRow("Last Run Time:", last);
  times->addRow("Next Run Time:", next);
  sl->addLayout(times);
  auto* scheduleText = new QLabel(Q(TriggerText(FTask.Trigger)), schedule);
  scheduleText->setObjectName("lblScheduleText");
  scheduleText->setWordWrap(true);
  FKind = new QComboBox(schedule);
  FKind->setObjectName("cbSchedule");
  for (const char* c : KindCaptions) FKind->addItem(c);
  // Set before the signal is connected below. The handler would otherwise use FTrigger before it
  // exists, and would turn a MonthlyDow trigger into MonthlyDate just by opening the dialog.
  FKind->setCurrentIndex(KindIndex(FTask.Trigger.Type));
  auto* kindRow = new QFormLayout;
  kindRow->addRow(Buddy("&Schedule:", FKind), FKind);
  kindRow->addRow("", scheduleText);
  sl->addLayout(kindRow);
  FTrigger = new TTriggerEditor(schedule);
  FTrigger->SetTrigger(FTask.Trigger);
  sl->addWidget(FTrigger, 1);
  FTabs->addTab(schedule, "Schedule");
  connect(FKind, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Starts from the editor's present trigger rather than FTask's, so edits made before the
    // change of kind are carried over.
    TTaskTrigger t = FTrigger->Trigger();
    t.Type = KindType(index);
    FTrigger->SetTrigger(t);
  });
  connect(FTrigger, &TTriggerEditor::Changed, this,
          [this, scheduleText] { scheduleText->setText(Q(TriggerText(FTrigger->Trigger()))); });

  auto* settings = new QWidget(FTabs);
  auto* gl = new QFormLayout(settings);
  FEnabled = new QCheckBox("&Enabled (the task runs at its times)", settings);
  FEnabled->setObjectName("cbEnabled");
  FEnabled->setChecked(FTask.Enabled);
  gl->addRow(FEnabled);
  FStopAfter = new QComboBox(settings);
  FStopAfter->setObjectName("cbStopAfter");
  for (const char* s : StopTexts) FStopAfter->addItem(s);
  for (int i = 0; i < FStopAfter->count(); ++i)
    if (DurationMinutes(FStopAfter->itemText(i)) == FTask.StopAfterMinutes) FStopAfter->setCurrentIndex(i);
  // A limit that is not in the list leaves the combo on "Never", so it gets its own entry: for 45
  // nothing matches, 0 differs from 45, and "45 minutes" is added and selected. Without it, saving
  // would silently drop the limit.
  if (DurationMinutes(FStopAfter->currentText()) != FTask.StopAfterMinutes) {
    FStopAfter->addItem(QString("%1 minutes").arg(FTask.StopAfterMinutes));
    FStopAfter->setCurrentIndex(FStopAfter->count() - 1);
  }
  gl->addRow(Buddy("Stop the task, if it runs &longer than", FStopAfter), FStopAfter);
  FTabs->addTab(settings, "Settings");

  auto* custom = new QWidget(FTabs);
  auto* cl = new QFormLayout(custom);
  FComments = new QPlainTextEdit(Q(FTask.Comment), custom);
  FComments->setObjectName("memComments");
  // Tab moves on to the next control instead of entering a tab character in the comment.
  FComments->setTabChangesFocus(true);
  cl->addRow(Buddy("&Comments:", FComments), FComments);
  FTabs->addTab(custom, "Custom");

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  top->addWidget(box);
  // Ok leads to Save and not straight to accept, so a refused or failed save keeps the dialog and
  // its input open.
  connect(box, &QDialogButtonBox::accepted, this, &TTaskPropsDlg::Save);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  resize(560, 460);
}

// Starts from the copy so that what has no editable control, such as the name, survives the edit.
// Application, parameters and work directory are trimmed; creator and comment are taken as typed.
TScheduledTask TTaskPropsDlg::Task() const {
  TScheduledTask t = FTask;
  t.Application = S(FApplication->text().trimmed());
  t.Parameters = S(FParameters->text().trimmed());
  t.WorkDir = S(FWorkDir->text().trimmed());
  t.Creator = S(FCreator->text());
  t.Trigger = FTrigger->Trigger();
  t.Enabled = FEnabled->isChecked();
  t.StopAfterMinutes = DurationMinutes(FStopAfter->currentText());
  t.Comment = S(FComments->toPlainText());
  return t;
}

void TTaskPropsDlg::Save() {
  // Checked before anything is written, so an unfinished choice of days never reaches the
  // scheduler.
  if (!FTrigger->IsComplete()) {
    Prompts().Error("Choose the days this task runs on the Schedule page.");
    return;
  }
  try {
    // Passes true for replace because the task being edited already exists under this name, which
    // the dialog shows read-only.
    FTasks.Save(Task(), true);
  } catch (const Exception& e) {
    Prompts().Error("The task was not saved:\n" + e.Message());
    return;
  }
  accept();
}

}  // namespace qm::ui
