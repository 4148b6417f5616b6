#include "ui/main/UMdiPager.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QVBoxLayout>
#include <functional>

#include "ui/common/UGuiErrors.h"

namespace qm::ui {

namespace {

// The number serves only for comparison and is never turned back into a pointer. Taking QObject
// here gives the same value for a window and for the sender of its destroyed signal.
quintptr Tag(QObject* window) {
  return reinterpret_cast<quintptr>(window);
}

// A child window that tells the pager when its close was accepted: the tab
// goes at once, not when the window is deleted later.
class TPagerSubWindow : public QMdiSubWindow {
 public:
  explicit TPagerSubWindow(std::function<void(QObject*)> closed) : FClosed(std::move(closed)) {}

 protected:
  void closeEvent(QCloseEvent* event) override {
    // The base class runs first: it asks the inner widget to close, and that widget may refuse,
    // which leaves the event ignored and the tab in place.
    QMdiSubWindow::closeEvent(event);
    if (event->isAccepted()) FClosed(this);
  }

 private:
  std::function<void(QObject*)> FClosed;
};

}  // namespace

// --- rename dialog ------------------------------------------------------------------

TTabRenameDlg::TTabRenameDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TabRenameDlg");
  setWindowTitle("Rename Tab Name");
  FCurrent = new QLineEdit;
  FCurrent->setObjectName("edtCurrentName");
  FCurrent->setReadOnly(true);
  FNew = new QLineEdit;
  FNew->setObjectName("edtNewName");
  FNew->setMinimumWidth(260);
  auto* form = new QFormLayout;
  form->addRow("Current Tab name: ", FCurrent);
  form->addRow("&New Tab name: ", FNew);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* main = new QVBoxLayout(this);
  main->addLayout(form);
  main->addWidget(buttons);
}

void TTabRenameDlg::SetCurrentName(const QString& name) {
  FCurrent->setText(name);
  // The new name starts as the current one, fully selected, so typing replaces it and OK without
  // typing keeps it.
  FNew->setText(name);
  FNew->selectAll();
  FNew->setFocus();
}

QString TTabRenameDlg::NewName() const {
  return FNew->text();
}

// --- pager ---------------------------------------------------------------------------

TMDIPager::TMDIPager(QMdiArea& area, QTabBar& tabs, QWidget* mainForm)
    : QObject(mainForm), FArea(area), FTabs(tabs), FMainForm(mainForm) {
  FTabs.setVisible(false);
  // Without this policy the tab bar would not send customContextMenuRequested.
  FTabs.setContextMenuPolicy(Qt::CustomContextMenu);
  FMenu = new QMenu(mainForm);
  QAction* close = FMenu->addAction("&Close");
  QAction* rename = FMenu->addAction("&Rename");
  connect(close, &QAction::triggered, this, Guarded([this] {
            if (QWidget* child = ChildAt(FMenuIndex)) {
              // setWidget made the window the child's parent, so the parent is the window to
              // close. Its closeEvent then removes the tab.
              if (auto* window = qobject_cast<QMdiSubWindow*>(child->parentWidget())) window->close();
            }
          }));
  connect(rename, &QAction::triggered, this, Guarded([this] { RenameWithDialog(FMenuIndex); }));
  connect(&FTabs, &QTabBar::currentChanged, this, [this](int index) { Guard([&] { Activate(index); }); });
  connect(&FTabs, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { Guard([&] { ShowTabMenu(pos); }); });
}

QMdiSubWindow* TMDIPager::AddForm(QWidget* child, const QString& caption) {
  // The window may outlive the pager when the main window is freed: it asks through a guarded pointer.
  QPointer<TMDIPager> self(this);
  auto* window = new TPagerSubWindow([self](QObject* w) {
    if (self) Guard([&] { self->ChildGone(w); });
  });
  window->setWidget(child);
  // An accepted close deletes the window later, and the child with it, since the window owns the
  // child.
  window->setAttribute(Qt::WA_DeleteOnClose);
  FArea.addSubWindow(window);
  child->setWindowTitle(caption);
  window->setWindowTitle(caption);
  // Covers a window deleted without a close. After a normal close this is the second call, and
  // ChildGone finds no tab any more.
  connect(window, &QObject::destroyed, this, [this](QObject* w) { Guard([&] { ChildGone(w); }); });
  window->showMaximized();
  // Adding the first tab makes it current before it has its tag; blocked signals keep Activate
  // from running then. The pager's own countChanged is not affected.
  const QSignalBlocker block(FTabs);
  int index = FTabs.addTab(caption);
  FTabs.setTabData(index, QVariant::fromValue<quintptr>(Tag(window)));
  FTabs.setCurrentIndex(index);
  FTabs.setVisible(true);
  FArea.setActiveSubWindow(window);
  emit countChanged(Count());
  return window;
}

int TMDIPager::Count() const {
  return FTabs.count();
}

int TMDIPager::IndexOf(QMdiSubWindow* window) const {
  for (int i = 0; i < FTabs.count(); ++i) {
    if (FTabs.tabData(i).value<quintptr>() == Tag(window)) return i;
  }
  return -1;
}

QWidget* TMDIPager::ChildAt(int index) const {
  if (index < 0 || index >= FTabs.count()) return nullptr;
  // The search runs over the windows that exist, so a tag whose window is gone yields null.
  for (QMdiSubWindow* window : FArea.subWindowList()) {
    if (Tag(window) == FTabs.tabData(index).value<quintptr>()) return window->widget();
  }
  return nullptr;
}

int TMDIPager::ActiveIndex() const {
  return FTabs.currentIndex();
}

QString TMDIPager::TabCaption(int index) const {
  return FTabs.tabText(index);
}

void TMDIPager::SetTabToolTip(int index, const QString& text) {
  if (index >= 0 && index < FTabs.count()) FTabs.setTabToolTip(index, text);
}

void TMDIPager::Activate(int index) {
  QWidget* child = ChildAt(index);
  if (!child) return;
  // When the call comes from currentChanged the index already matches; a direct call moves the tab
  // silently, without starting Activate again.
  if (FTabs.currentIndex() != index) {
    const QSignalBlocker block(FTabs);
    FTabs.setCurrentIndex(index);
  }
  auto* window = qobject_cast<QMdiSubWindow*>(child->parentWidget());
  if (window) {
    FArea.setActiveSubWindow(window);
    window->raise();
  }
}

void TMDIPager::ChildGone(QObject* window) {
  int index = -1;
  for (int i = 0; i < FTabs.count(); ++i) {
    if (FTabs.tabData(i).value<quintptr>() == Tag(window)) index = i;
  }
  // No tab with this tag means the window was already dealt with, so nothing is counted or
  // announced twice.
  if (index < 0) return;
  {
    // The block ends before Activate, which then picks the next tab itself instead of the one Qt
    // would choose.
    const QSignalBlocker block(FTabs);
    FTabs.removeTab(index);
  }
  // The left neighbour becomes active, and after the first tab the last one: closing index 2
  // activates 1, closing index 0 of four leaves three and activates 2.
  if (FTabs.count() > 0)
    Activate(index == 0 ? FTabs.count() - 1 : index - 1);
  else
    FTabs.setVisible(false);
  emit countChanged(Count());
}

bool TMDIPager::CloseAll() {
  // Runs backwards because an accepted close removes its tab at once, which leaves the lower
  // indexes valid. The first refusal stops the loop; windows closed by then stay closed.
  for (int i = FTabs.count() - 1; i >= 0; --i) {
    QWidget* child = ChildAt(i);
    auto* window = child ? qobject_cast<QMdiSubWindow*>(child->parentWidget()) : nullptr;
    if (!window) continue;
    if (!window->close()) return false;
  }
  return true;
}

void TMDIPager::RenameTab(int index, const QString& name) {
  // A blank name is ignored, but an accepted one is stored with its outer spaces.
  if (index < 0 || index >= FTabs.count() || name.trimmed().isEmpty()) return;
  FTabs.setTabText(index, name);
  if (QWidget* child = ChildAt(index)) {
    child->setWindowTitle(name);
    if (child->parentWidget()) child->parentWidget()->setWindowTitle(name);
  }
}

void TMDIPager::RenameWithDialog(int index) {
  if (index < 0 || index >= FTabs.count()) return;
  TTabRenameDlg dialog(FMainForm);
  dialog.SetCurrentName(FTabs.tabText(index));
  if (dialog.exec() == QDialog::Accepted) RenameTab(index, dialog.NewName());
}

void TMDIPager::ShowTabMenu(const QPoint& pos) {
  int index = FTabs.tabAt(pos);
  if (index < 0) return;
  // popup returns at once, so the index is kept for the Close and Rename handlers that run later.
  FMenuIndex = index;
  FTabs.setCurrentIndex(index);
  FMenu->popup(FTabs.mapToGlobal(pos));
}

}  // namespace qm::ui
