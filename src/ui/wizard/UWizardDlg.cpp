/*
 * Builds the wizard's frame and switches its pages. Back and Next only call OnBack and OnNext;
 * whoever sets these decides on the step and calls ShowStep. One index addresses the page stack,
 * the step pane, the captions and the own-bar flags, so pages and steps must be added in the same
 * order.
 */
#include "ui/wizard/UWizardDlg.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/common/UGuiErrors.h"

namespace qm::ui {

TWizardDlg::TWizardDlg(QWidget* parent)
    : QDialog(parent),
      FSteps(new QListWidget(this)),
      FStack(new QStackedWidget(this)),
      FBar(new QWidget(this)) {
  setObjectName("ConvertWizard");
  setModal(true);
  resize(900, 620);
  FSteps->setObjectName("lstSteps");
  FSteps->setFocusPolicy(Qt::NoFocus);
  FSteps->setSelectionMode(QAbstractItemView::SingleSelection);
  FSteps->setFixedWidth(170);
  FSteps->setSpacing(4);
  // Together with NoFocus this makes the pane a pure display: steps cannot be chosen by mouse or
  // keyboard.
  FSteps->setAttribute(Qt::WA_TransparentForMouseEvents);

  btnBack = new QPushButton("Back", FBar);
  btnBack->setObjectName("btnBack");
  btnNext = new QPushButton("Next", FBar);
  btnNext->setObjectName("btnNext");
  btnNext->setDefault(true);
  btnCancel = new QPushButton("Cancel", FBar);
  btnCancel->setObjectName("btnCancel");
  // Buttons in a dialog are auto-default, so a focused Back or Cancel would otherwise take over
  // Return from Next.
  for (QPushButton* b : {btnBack, btnNext, btnCancel}) b->setAutoDefault(false);
  btnNext->setDefault(true);
  auto* bar = new QHBoxLayout(FBar);
  // The buttons line up with the pages' content, which sits inside the pages' own margins.
  bar->setContentsMargins(style()->pixelMetric(QStyle::PM_LayoutLeftMargin), 0,
                          style()->pixelMetric(QStyle::PM_LayoutRightMargin), 0);
  bar->addStretch(1);
  bar->addWidget(btnBack);
  bar->addWidget(btnNext);
  bar->addWidget(btnCancel);

  auto* right = new QVBoxLayout;
  right->addWidget(FStack, 1);
  right->addWidget(FBar);
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(FSteps);
  layout->addLayout(right, 1);

  connect(btnBack, &QPushButton::clicked, this, Guarded([this] {
            if (OnBack) OnBack();
          }));
  connect(btnNext, &QPushButton::clicked, this, Guarded([this] {
            if (OnNext) OnNext();
          }));
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void TWizardDlg::AddPage(QWidget* page, bool ownBar) {
  FStack->addWidget(page);
  FOwnBar.push_back(ownBar);
}

void TWizardDlg::SetSteps(const std::vector<std::pair<std::string, std::string>>& steps) {
  FStepList = steps;
  // Clearing also drops the highlighted row, which comes back with the next ShowStep.
  FSteps->clear();
  for (const auto& [name, value] : steps) {
    auto* item = new QListWidgetItem(QString::fromStdString(name + "\n" + value), FSteps);
    item->setToolTip(QString::fromStdString(value));
  }
}

void TWizardDlg::ShowStep(int index) {
  // An index without a page is ignored and the current step stays.
  if (index < 0 || index >= FStack->count()) return;
  FStack->setCurrentIndex(index);
  FSteps->setCurrentRow(index);
  if (index < static_cast<int>(FStepList.size()))
    setWindowTitle(QString::fromStdString(FStepList[index].first));
  bool ownBar = index < static_cast<int>(FOwnBar.size()) && FOwnBar[index];
  FBar->setVisible(!ownBar);
  btnNext->setDefault(!ownBar);
  btnBack->setVisible(index > 0);
  FocusFirstField();
}

void TWizardDlg::FocusFirstField() {
  QWidget* page = FStack->currentWidget();
  if (!page) return;
  // The first control of the page in tab order that takes keyboard focus.
  QWidget* w = page->nextInFocusChain();
  // The focus chain is a ring through the whole window, so the walk ends when it is back at the
  // page. Controls outside the page are skipped, and isVisibleTo also works while the dialog
  // itself is not yet shown.
  while (w && w != page) {
    if (page->isAncestorOf(w) && w->isVisibleTo(page) && w->isEnabled() &&
        (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(Qt::TabFocusReason);
      return;
    }
    w = w->nextInFocusChain();
  }
}

// Cancel, Esc and the close box all arrive here, so this one check covers them. Without a
// CloseGuard the dialog simply closes.
void TWizardDlg::reject() {
  if (CloseGuard && !CloseGuard()) return;
  QDialog::reject();
}

}  // namespace qm::ui
