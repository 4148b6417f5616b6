/*
 * Builds the launch dialog and turns each click into a signal carrying a session kind, so the
 * dialog itself opens nothing and its owner acts on the signals. The constructor makes the widgets
 * and fills the two menu fields; SetRecentFiles later refills the menu of one kind, and
 * SetAvailable finds widgets again through their object names. The click handlers emit before they
 * call accept, so a directly connected slot runs while the dialog is still open. Close goes
 * through reject and sends no request.
 */
#include "ui/main/UStartTaskDlg.h"

#include <QCheckBox>
#include <QCommandLinkButton>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qm::ui {

TStartTaskDlg::TStartTaskDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("StartTaskDlg");
  setWindowTitle("Start a task - Quillmet");
  auto link = [this](const char* name, const QString& caption) {
    auto* b = new QCommandLinkButton(caption);
    b->setObjectName(name);
    b->setMinimumWidth(300);
    return b;
  };

  auto* wizard = new QGroupBox("Wizard Import");
  auto* wizardLayout = new QVBoxLayout(wizard);
  auto* w1 = link("lnkWizard1To1", "Wizard - 1 File To 1 Table");
  auto* wn = link("lnkWizardNTo1", "Wizard - N Files To 1 Table ");
  wizardLayout->addWidget(w1);
  wizardLayout->addWidget(wn);

  auto* session = new QGroupBox("Open Saved Session");
  auto* sessionLayout = new QGridLayout(session);
  auto* s1 = link("lnkSession1To1", "Session - 1 File To 1 Table");
  auto* sn = link("lnkSessionNTo1", "Session - N Files To 1 Table");
  // Takes the menu field by reference and fills it, so both calls below must have run before
  // SetRecentFiles uses FRecent1To1 or FRecentNTo1.
  auto recentButton = [this](const char* name, QMenu*& menu, TSessionKind kind) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText("...");
    // Splits the button in two: its body emits clicked and asks for a session like the link beside
    // it, while the arrow drops the menu of recent paths.
    b->setPopupMode(QToolButton::MenuButtonPopup);
    menu = new QMenu(b);
    b->setMenu(menu);
    connect(b, &QToolButton::clicked, this, [this, kind] {
      emit openSessionRequested(kind);
      accept();
    });
    return b;
  };
  sessionLayout->addWidget(s1, 0, 0);
  sessionLayout->addWidget(recentButton("btnRecent1To1", FRecent1To1, TSessionKind::OneToOne), 0, 1);
  sessionLayout->addWidget(sn, 1, 0);
  sessionLayout->addWidget(recentButton("btnRecentNTo1", FRecentNTo1, TSessionKind::NToOne), 1, 1);

  FDoNotShow = new QCheckBox("&Do not show on start");
  FDoNotShow->setObjectName("chkNotShowLaunch");
  auto* close = new QPushButton("&Close");
  close->setObjectName("btnClose");
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(FDoNotShow, 1);
  bottom->addWidget(close);

  auto* main = new QVBoxLayout(this);
  main->addWidget(wizard);
  main->addWidget(session);
  main->addLayout(bottom);

  connect(w1, &QPushButton::clicked, this, [this] {
    emit wizardRequested(TSessionKind::OneToOne);
    accept();
  });
  connect(wn, &QPushButton::clicked, this, [this] {
    emit wizardRequested(TSessionKind::NToOne);
    accept();
  });
  connect(s1, &QPushButton::clicked, this, [this] {
    emit openSessionRequested(TSessionKind::OneToOne);
    accept();
  });
  connect(sn, &QPushButton::clicked, this, [this] {
    emit openSessionRequested(TSessionKind::NToOne);
    accept();
  });
  // clicked comes from the user's action and not from setChecked, so SetDoNotShow can set the box
  // without emitting doNotShowToggled.
  connect(FDoNotShow, &QCheckBox::clicked, this, &TStartTaskDlg::doNotShowToggled);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  close->setFocus();
}

void TStartTaskDlg::SetRecentFiles(TSessionKind kind, const QStringList& paths) {
  QMenu* menu = kind == TSessionKind::OneToOne ? FRecent1To1 : FRecentNTo1;
  menu->clear();
  for (const QString& path : paths) {
    QAction* a = menu->addAction(path);
    // kind and path are captured by value because the action can fire long after the caller's list
    // is gone.
    connect(a, &QAction::triggered, this, [this, kind, path] {
      emit recentSessionRequested(kind, path);
      accept();
    });
  }
  if (paths.isEmpty()) menu->addAction("(none)")->setEnabled(false);
}

void TStartTaskDlg::SetAvailable(TSessionKind kind, bool available) {
  bool one = kind == TSessionKind::OneToOne;
  // These names must match the object names given in the constructor; a name that is not found is
  // skipped silently.
  for (const char* name : {one ? "lnkWizard1To1" : "lnkWizardNTo1", one ? "lnkSession1To1" : "lnkSessionNTo1",
                           one ? "btnRecent1To1" : "btnRecentNTo1"})
    if (QWidget* w = findChild<QWidget*>(name)) w->setVisible(available);
}

void TStartTaskDlg::SetDoNotShow(bool value) {
  FDoNotShow->setChecked(value);
}

bool TStartTaskDlg::DoNotShow() const {
  return FDoNotShow->isChecked();
}

}  // namespace qm::ui
