// A titled group of radio buttons chosen by index or by caption, reporting a
// click on any of its buttons (the "Save To" choice of the target page).
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>
#include <string>

namespace qm::ui {

class TRadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  TRadioGroup(const QString& title, const QStringList& items, QWidget* parent = nullptr);
  int ItemIndex() const { return FButtons->checkedId(); }
  void SetItemIndex(int index);
  std::string ItemText() const;
  // Selects the item of that caption (case ignored); the first item when none has it.
  void SelectText(const std::string& text);

 signals:
  void itemClicked();

 private:
  QButtonGroup* FButtons;
};

}  // namespace qm::ui
