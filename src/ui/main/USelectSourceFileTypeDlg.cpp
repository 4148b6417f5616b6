#include "ui/main/USelectSourceFileTypeDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/wizard/URadioGroup.h"

namespace qm::ui {

TSelectSourceFileTypeDlg::TSelectSourceFileTypeDlg(QWidget* parent)
    : QDialog(parent), FFrom(new TRadioGroup("From", {"File"}, this)) {
  setObjectName("SelectSourceFileTypeDlg");
  setWindowTitle("Select Convert Type");
  FFrom->setObjectName("rgFrom");
  auto* heading = new QLabel("Source Type", this);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("btnOK");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(FFrom);
  layout->addWidget(buttons);
  setMinimumWidth(320);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

std::string TSelectSourceFileTypeDlg::SourceOrigin() const {
  return FFrom->ItemText();
}

}  // namespace qm::ui
