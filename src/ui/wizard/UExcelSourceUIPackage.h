// The controls of the Excel source page. With the set type "SetType1To1" the
// file box is required; on the first-file page of a folder import the file
// comes from the folder, so the box and its label are optional and disabled.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <string>

#include "ui/wizard/UFileEdit.h"
#include "ui/wizard/UUIPackage.h"

namespace qm::ui {

class TSourceUIPackage : public TUIPackage {
 public:
  std::string SetType = "SetType1To1";
};

class TExcelSourceUIPackage : public TSourceUIPackage {
 public:
  void Bind(QWidget* form) override;

  QLabel* lblDataFile = nullptr;
  TFileEdit* edtDataFile = nullptr;
  QComboBox* cbbSheet = nullptr;
  QLabel* lblRows = nullptr;
  QCheckBox* chkHeader = nullptr;
  QTableWidget* grdSheet = nullptr;
};

}  // namespace qm::ui
