#include "ui/tasks/UTaskWizard.h"

#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTime>
#include <QVBoxLayout>

#include "common/UException.h"
#include "ui/common/UQtText.h"
#include "ui/common/UUserPrompts.h"
#include "ui/tasks/UTaskController.h"
#include "ui/tasks/UTriggerEditor.h"

namespace qm::ui {

namespace {

// The trigger combo's entries and the kind each stands for.
struct TTriggerChoice {
  const char* Caption;
  TTriggerType Type;
};
const TTriggerChoice TriggerChoices[] = {{"One time only", TTriggerType::Once},
                                         {"Daily", TTriggerType::Daily},
                                         {"Weekly", TTriggerType::Weekly},
                                         {"Monthly", TTriggerType::MonthlyDate},
                                         {"When my computer starts", TTriggerType::AtStartup}};

QLabel* Title(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  QFont f = l->font();
  f.setBold(true);
  f.setPointSizeF(f.pointSizeF() * 1.2);
  l->setFont(f);
  return l;
}

}  // namespace

TTaskWizard::TTaskWizard(const TTaskController& tasks, const std::string& application, QWidget* parent)
    : QDialog(parent), FTasks(tasks) {
  setObjectName("NewTaskWizard");
  setWindowTitle("Scheduled task wizard");
  auto* top = new QVBoxLayout(this);
  FPages = new QStackedWidget(this);
  top->addWidget(FPages, 1);

  // Custom Data.
  auto* custom = new QWidget(FPages);
  auto* cl = new QVBoxLayout(custom);
  cl->addWidget(Title("Custom Data", custom));
  auto* cf = new QFormLayout;
  FApplication = new QLineEdit(custom);
  FApplication->setObjectName("edtApplicationName");
  const std::string own = tasks.OwnExecutable();
  FApplication->setText(Q(application.empty() ? own : application));
  auto* browse = new QPushButton("&Browse...", custom);
  browse->setObjectName("btnBrowse");
  auto* appRow = new QHBoxLayout;
  appRow->addWidget(FApplication, 1);
  appRow->addWidget(browse);
  FParameters = new QLineEdit(custom);
  FParameters->setObjectName("edtParameters");
  FWorkDir = new QLineEdit(custom);
  FWorkDir->setObjectName("edtWorkDir");
  FCreator = new QLineEdit(Q(TTaskController::UserName()), custom);
  FCreator->setObjectName("edtCreator");
  FComments = new QPlainTextEdit("Type your comments here...", custom);
  FComments->setObjectName("memComments");
  FComments->setTabChangesFocus(true);
  auto addRow = [](QFormLayout* f, const QString& caption, QWidget* w, QLayout* l = nullptr) {
    auto* label = new QLabel(caption);
    label->setBuddy(w);
    if (l)
      f->addRow(label, l);
    else
      f->addRow(label, w);
  };
  addRow(cf, "&Application:", FApplication, appRow);
  addRow(cf, "&Parameters:", FParameters);
  addRow(cf, "&Work Dir:", FWorkDir);
  addRow(cf, "&Creator:", FCreator);
  addRow(cf, "C&omments:", FComments);
  cl->addLayout(cf, 1);
  FPages->addWidget(custom);
  connect(browse, &QPushButton::clicked, this, [this] {
    const std::string file = Prompts().OpenFile("Programs and scripts (*)|*", "");
    if (file.empty()) return;
    FApplication->setText(Q(file));
    FWorkDir->setText(QFileInfo(Q(file)).absolutePath());
  });

  // Task Name.
  auto* name = new QWidget(FPages);
  auto* nl = new QVBoxLayout(name);
  nl->addWidget(Title("Task Name", name));
  auto* nameLabel = new QLabel(
      "&Type a name for this task.  The task name can be the same name as the program name.", name);
  nameLabel->setWordWrap(true);
  FTaskName = new QLineEdit(name);
  FTaskName->setObjectName("edtTaskName");
  nameLabel->setBuddy(FTaskName);
  nl->addWidget(nameLabel);
  nl->addWidget(FTaskName);
  auto* performLabel = new QLabel("Perform this task:", name);
  FTriggerType = new QComboBox(name);
  FTriggerType->setObjectName("cbTriggerType");
  for (const TTriggerChoice& c : TriggerChoices) FTriggerType->addItem(c.Caption);
  performLabel->setBuddy(FTriggerType);
  nl->addWidget(performLabel);
  nl->addWidget(FTriggerType);
  nl->addStretch(1);
  FPages->addWidget(name);

  // Trigger Details.
  auto* details = new QWidget(FPages);
  auto* dl = new QVBoxLayout(details);
  dl->addWidget(Title("Trigger Details", details));
  FTrigger = new TTriggerEditor(details);
  FTrigger->setObjectName("TriggerEditor");
  dl->addWidget(FTrigger, 1);
  FPages->addWidget(details);

  // Finish.
  auto* finish = new QWidget(FPages);
  auto* fl = new QVBoxLayout(finish);
  fl->addWidget(Title("Finish", finish));
  fl->addWidget(new QLabel("You have successfully scheduled the following task:", finish));
  FFinishName = new QLabel(finish);
  FFinishName->setObjectName("lblTaskName");
  FFinishName->setIndent(20);
  fl->addWidget(FFinishName);
  fl->addWidget(new QLabel("cron will perform this task:", finish));
  FFinishSchedule = new QLabel(finish);
  FFinishSchedule->setObjectName("lblSchedule");
  FFinishSchedule->setIndent(20);
  FFinishSchedule->setWordWrap(true);
  fl->addWidget(FFinishSchedule);
  fl->addSpacing(12);
  fl->addWidget(new QLabel("Click Finish to add this task to your schedule.", finish));
  fl->addStretch(1);
  FPages->addWidget(finish);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  FBack = new QPushButton("< &Back", this);
  FBack->setObjectName("btnBack");
  FNext = new QPushButton("&Next >", this);
  FNext->setObjectName("btnNext");
  FNext->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("btnCancel");
  buttons->addWidget(FBack);
  buttons->addWidget(FNext);
  buttons->addWidget(cancel);
  top->addLayout(buttons);
  connect(FBack, &QPushButton::clicked, this, &TTaskWizard::Back);
  connect(FNext, &QPushButton::clicked, this, &TTaskWizard::Next);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(FTaskName, &QLineEdit::textChanged, this, &TTaskWizard::UpdateButtons);
  connect(FTrigger, &TTriggerEditor::Changed, this, &TTaskWizard::UpdateButtons);
  resize(560, 400);
  GoTo(PageCustomData);
}

int TTaskWizard::CurrentPage() const {
  return FPages->currentIndex();
}

TTaskTrigger TTaskWizard::TypedTrigger() const {
  TTaskTrigger t;
  const QDate today = QDate::currentDate();
  const QTime now = QTime::currentTime();
  t.Type = TriggerChoices[std::max(0, FTriggerType->currentIndex())].Type;
  t.BeginYear = today.year();
  t.BeginMonth = today.month();
  t.BeginDay = today.day();
  t.StartHour = now.hour();
  t.StartMinute = now.minute();
  if (t.Type == TTriggerType::MonthlyDate) t.DaysOfMonth = 1u << (today.day() - 1);
  return t;
}

TScheduledTask TTaskWizard::Task() const {
  TScheduledTask task;
  task.Name = S(FTaskName->text().trimmed());
  task.Application = S(FApplication->text().trimmed());
  task.Parameters = S(FParameters->text().trimmed());
  task.WorkDir = S(FWorkDir->text().trimmed());
  task.Creator = S(FCreator->text());
  task.Comment = S(FComments->toPlainText());
  task.Trigger = FTrigger->Trigger();
  return task;
}

void TTaskWizard::GoTo(int page) {
  FPages->setCurrentIndex(page);
  if (page == PageFinish) {
    const TScheduledTask task = Task();
    FFinishName->setText(Q(task.Name));
    FFinishSchedule->setText(Q(TriggerText(task.Trigger)));
  }
  UpdateButtons();
  if (QWidget* w = FPages->currentWidget()->nextInFocusChain(); w && page != PageFinish) w->setFocus();
  if (page == PageTaskName) FTaskName->setFocus();
}

void TTaskWizard::UpdateButtons() {
  const int page = CurrentPage();
  FBack->setEnabled(page != PageCustomData);
  FNext->setText(page == PageFinish ? "&Finish" : "&Next >");
  bool ok = true;
  if (page == PageTaskName) ok = !FTaskName->text().trimmed().isEmpty() && FTriggerType->currentIndex() >= 0;
  if (page == PageTriggerDetails) ok = FTrigger->IsComplete();
  FNext->setEnabled(ok);
}

bool TTaskWizard::LeaveCustomData() {
  TScheduledTask probe = Task();
  probe.Name = "probe";
  probe.Trigger = TTaskTrigger{};
  try {
    CheckTask(probe, FTasks.OwnExecutable());
  } catch (const Exception& e) {
    Prompts().Error(e.Message());
    return false;
  }
  return true;
}

bool TTaskWizard::LeaveTaskName() {
  const std::string name = S(FTaskName->text().trimmed());
  try {
    FReplace = FTasks.Exists(name);
  } catch (const Exception& e) {
    Prompts().Error(e.Message());
    return false;
  }
  if (FReplace &&
      !Prompts().Question("A task with the name " + name + " already exists.  Do you want to replace it?"))
    return false;
  FTrigger->SetTrigger(TypedTrigger());
  return true;
}

void TTaskWizard::Next() {
  switch (CurrentPage()) {
    case PageCustomData:
      if (LeaveCustomData()) GoTo(PageTaskName);
      break;
    case PageTaskName:
      if (!LeaveTaskName()) break;
      GoTo(FTrigger->Trigger().Type == TTriggerType::AtStartup ? PageFinish : PageTriggerDetails);
      break;
    case PageTriggerDetails:
      if (!FTrigger->IsComplete()) break;
      try {
        CheckTrigger(FTrigger->Trigger());
      } catch (const Exception& e) {
        Prompts().Error(e.Message());
        break;
      }
      GoTo(PageFinish);
      break;
    case PageFinish:
      Finish();
      break;
  }
}

void TTaskWizard::Back() {
  const int page = CurrentPage();
  if (page == PageFinish && FTrigger->Trigger().Type == TTriggerType::AtStartup)
    GoTo(PageTaskName);
  else if (page > PageCustomData)
    GoTo(page - 1);
}

void TTaskWizard::Finish() {
  const TScheduledTask task = Task();
  try {
    FTasks.Save(task, FReplace);
  } catch (const Exception& e) {
    Prompts().Error("The task was not saved:\n" + e.Message());
    return;
  }
  FSavedName = task.Name;
  accept();
}

}  // namespace qm::ui
