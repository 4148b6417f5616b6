/*
 * Shows the items as a row of radio buttons whose ids equal their positions in the list, so that
 * choosing by index and choosing by caption reach the same buttons.
 */
#include "ui/wizard/URadioGroup.h"

#include <QHBoxLayout>
#include <QRadioButton>

namespace qm::ui {

TRadioGroup::TRadioGroup(const QString& title, const QStringList& items, QWidget* parent)
    : QGroupBox(title, parent), FButtons(new QButtonGroup(this)) {
  auto* layout = new QHBoxLayout(this);
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], this);
    // Without an explicit id Qt assigns negative ones, and SetItemIndex(0) would find no button.
    FButtons->addButton(b, i);
    layout->addWidget(b);
  }
  layout->addStretch(1);
  SetItemIndex(0);
  // idClicked comes from a click, not from setChecked, so SetItemIndex and SelectText do not emit
  // itemClicked.
  connect(FButtons, &QButtonGroup::idClicked, this, [this] { emit itemClicked(); });
}

void TRadioGroup::SetItemIndex(int index) {
  // An index without a button leaves the selection as it was.
  if (QAbstractButton* b = FButtons->button(index)) b->setChecked(true);
}

std::string TRadioGroup::ItemText() const {
  QAbstractButton* b = FButtons->checkedButton();
  return b ? b->text().toStdString() : std::string();
}

void TRadioGroup::SelectText(const std::string& text) {
  for (QAbstractButton* b : FButtons->buttons()) {
    if (b->text().compare(QString::fromStdString(text), Qt::CaseInsensitive) == 0) {
      b->setChecked(true);
      return;
    }
  }
  SetItemIndex(0);
}

}  // namespace qm::ui
