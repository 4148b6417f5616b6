// The controls of the folder page of an N To 1 import (folder, file mask,
// subfolders, Preview with its hint, the file-name column switches and the
// move-to folder), and the source area of an N To 1 wizard: the folder page
// and the first-file page, each bound to its own step page.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <memory>

#include "ui/wizard/UExcelSourceUIPackage.h"
#include "ui/wizard/UFileEdit.h"
#include "ui/wizard/UUIPackage.h"

namespace qm::ui {

class TFolderChoiceUIPackage : public TUIPackage {
 public:
  // All controls are required but "lblFirstFile".
  void Bind(QWidget* form) override;

  TFileEdit* edtDataFolder = nullptr;
  QComboBox* cbbFilter = nullptr;
  QCheckBox* chkRecursive = nullptr;
  QLabel* lblFileCount = nullptr;
  QPushButton* btnPreview = nullptr;
  QLabel* hintPreview = nullptr;
  QCheckBox* chkMoveFiles = nullptr;
  TFileEdit* edtMoveToFolder = nullptr;
  QLabel* lblMoveToFolder = nullptr;
  QLabel* lblFirstFile = nullptr;
  QCheckBox* chkFileNameAsColumn = nullptr;
  QCheckBox* chkWithoutExt = nullptr;
};

class TNItemSourceSetUIPackage : public TSourceUIPackage {
 public:
  TNItemSourceSetUIPackage();
  // Binds both parts to one form (a form carrying both pages' controls).
  void Bind(QWidget* form) override;
  // The folder part to the folder page, the first-file part to its own page.
  void BindPages(QWidget* folderPage, QWidget* firstFilePage);

  std::unique_ptr<TFolderChoiceUIPackage> FolderChoice;
  std::unique_ptr<TExcelSourceUIPackage> FirstFile;  // with the set type "SetTypeNTo1"
};

}  // namespace qm::ui
