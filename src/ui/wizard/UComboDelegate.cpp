/*
 * Fills a combo box from the choices, preselects the cell's text and writes the pick back only
 * when it differs.
 */
#include "ui/wizard/UComboDelegate.h"

#include <QComboBox>

namespace qm::ui {

QWidget* TComboDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                      const QModelIndex&) const {
  auto* combo = new QComboBox(parent);
  combo->setObjectName("cellEditor");
  combo->setEditable(FFreeText);
  // The empty first entry lets the user clear the cell.
  combo->addItem(QString());
  combo->addItems(FChoices);
  return combo;
}

void TComboDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* combo = static_cast<QComboBox*>(editor);
  QString text = index.data(Qt::EditRole).toString();
  // MatchFixedString ignores case: a cell holding "date" selects the choice "Date", and
  // setModelData then stores "Date".
  int i = combo->findText(text, Qt::MatchFixedString);
  if (i >= 0)
    combo->setCurrentIndex(i);
  else if (FFreeText)
    combo->setEditText(text);
}

void TComboDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
  auto* combo = static_cast<QComboBox*>(editor);
  QString text = combo->currentText();
  if (text != index.data(Qt::EditRole).toString()) model->setData(index, text, Qt::EditRole);
}

}  // namespace qm::ui
