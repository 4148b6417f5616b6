// A grid column edited with a drop-down list of choices (F2 or typing opens
// it; Alt+Down then unfolds the list). With free text allowed the list only
// proposes; otherwise the cell takes one of the choices or stays empty.
#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

namespace qm::ui {

class TComboDelegate : public QStyledItemDelegate {
 public:
  TComboDelegate(QObject* parent, bool freeText) : QStyledItemDelegate(parent), FFreeText(freeText) {}
  void SetChoices(const QStringList& choices) { FChoices = choices; }
  const QStringList& Choices() const { return FChoices; }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

 private:
  QStringList FChoices;
  bool FFreeText;
};

}  // namespace qm::ui
