/*
 * Fills plain pointers to the named controls of a folder import's source pages.
 * TNItemSourceSetUIPackage holds one package for each page and hands it the form to search, so the
 * controls must exist before Bind or BindPages runs and the pointers are null until then.
 */
#include "ui/wizard/UFolderChoiceUIPackage.h"

namespace qm::ui {

void TFolderChoiceUIPackage::Bind(QWidget* form) {
  TUIPackage::Bind(form);
  edtDataFolder = FindControl<TFileEdit>(form, "edtDataFolder");
  cbbFilter = FindControl<QComboBox>(form, "cbbFilter");
  chkRecursive = FindControl<QCheckBox>(form, "chkRecursive");
  lblFileCount = FindControl<QLabel>(form, "lblFileCount");
  btnPreview = FindControl<QPushButton>(form, "btnPreview");
  hintPreview = FindControl<QLabel>(form, "hintPreview");
  chkMoveFiles = FindControl<QCheckBox>(form, "chkMoveFiles");
  edtMoveToFolder = FindControl<TFileEdit>(form, "edtMoveToFolder");
  lblMoveToFolder = FindControl<QLabel>(form, "lblMoveToFolder");
  // May stay null, so code that writes the first file's name has to test the pointer.
  lblFirstFile = FindControlOrNull<QLabel>(form, "lblFirstFile");
  chkFileNameAsColumn = FindControl<QCheckBox>(form, "chkFileNameAsColumn");
  chkWithoutExt = FindControl<QCheckBox>(form, "chkWithoutExt");
}

TNItemSourceSetUIPackage::TNItemSourceSetUIPackage()
    : FolderChoice(std::make_unique<TFolderChoiceUIPackage>()),
      FirstFile(std::make_unique<TExcelSourceUIPackage>()) {
  SetType = "SetTypeNTo1";
  // FirstFile is an object with its own SetType, so it must be given the value separately.
  FirstFile->SetType = SetType;
}

void TNItemSourceSetUIPackage::Bind(QWidget* form) {
  BindPages(form, form);
}

void TNItemSourceSetUIPackage::BindPages(QWidget* folderPage, QWidget* firstFilePage) {
  // The set itself is bound to the folder page; only FirstFile looks at the other page.
  TUIPackage::Bind(folderPage);
  FolderChoice->Bind(folderPage);
  FirstFile->Bind(firstFilePage);
}

}  // namespace qm::ui
