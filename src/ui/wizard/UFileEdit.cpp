#include "ui/wizard/UFileEdit.h"

#include <QHBoxLayout>
#include <QKeyEvent>

#include "ui/common/UGuiErrors.h"
#include "ui/common/UUserPrompts.h"

namespace qm::ui {

TFileEdit::TFileEdit(QWidget* parent)
    : QWidget(parent), FEdit(new QLineEdit(this)), FBrowse(new QToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addWidget(FEdit, 1);
  layout->addWidget(FBrowse);
  FBrowse->setText("...");
  FBrowse->setToolTip("Browse");
  FBrowse->setFocusPolicy(Qt::TabFocus);
  setFocusProxy(FEdit);
  FEdit->installEventFilter(this);
  connect(FEdit, &QLineEdit::editingFinished, this, Guarded([this] { EditingFinished(); }));
  connect(FBrowse, &QToolButton::clicked, this, Guarded([this] { Browse(); }));
}

void TFileEdit::SetFileName(const std::string& path) {
  FEdit->setText(QString::fromStdString(path));
  FReported = FEdit->text();
}

void TFileEdit::SetFilter(const std::string& filter, const std::string& defaultExt) {
  FFilter = filter;
  FDefaultExt = defaultExt;
}

void TFileEdit::EditingFinished() {
  if (FEdit->isReadOnly() || FEdit->text() == FReported) return;
  FReported = FEdit->text();
  emit fileChanged();
}

bool TFileEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FEdit && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && !FEdit->isReadOnly() && FEdit->text() != FReported) {
      Guard([this] { EditingFinished(); });
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TFileEdit::Browse() {
  std::string chosen = FKind == TDialogKind::Folder ? Prompts().ChooseFolder(FileName())
                       : FKind == TDialogKind::Open ? Prompts().OpenFile(FFilter, FDefaultExt)
                                                    : Prompts().SaveFile(FFilter, FDefaultExt);
  if (chosen.empty()) return;
  SetFileName(chosen);
  emit fileChanged();
}

}  // namespace qm::ui
