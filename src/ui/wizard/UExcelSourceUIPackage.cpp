#include "ui/wizard/UExcelSourceUIPackage.h"

namespace qm::ui {

void TExcelSourceUIPackage::Bind(QWidget* form) {
  TUIPackage::Bind(form);
  if (SetType == "SetType1To1") {
    lblDataFile = FindControl<QLabel>(form, "lblDataFile");
    edtDataFile = FindControl<TFileEdit>(form, "edtDataFile");
  } else {
    lblDataFile = FindControlOrNull<QLabel>(form, "lblDataFile");
    edtDataFile = FindControlOrNull<TFileEdit>(form, "edtDataFile");
    if (edtDataFile) edtDataFile->setEnabled(false);
  }
  cbbSheet = FindControl<QComboBox>(form, "cbbSheet");
  lblRows = FindControl<QLabel>(form, "lblRows");
  chkHeader = FindControl<QCheckBox>(form, "chkHeader");
  grdSheet = FindControl<QTableWidget>(form, "grdSheet");
}

}  // namespace qm::ui
