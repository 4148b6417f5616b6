// The UI packages of the target, field-map, summary and run page parts: each
// looks its controls up by name on the form it is bound to (strictly, except
// the controls that some forms lack, which are optional and may stay null).
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTableWidget>
#include <memory>

#include "ui/wizard/UFileEdit.h"
#include "ui/wizard/URadioGroup.h"
#include "ui/wizard/UUIPackage.h"

namespace qm::ui {

class TDestSchemaUIPackage : public TUIPackage {
 public:
  void Bind(QWidget* form) override;
  QLabel* lblDestSchema = nullptr;
  QComboBox* cbbDestSchema = nullptr;
  QTableWidget* grdTableList = nullptr;  // optional
};

class TDestTableUIPackage : public TUIPackage {
 public:
  void Bind(QWidget* form) override;
  QComboBox* cbbDestTable = nullptr;
  QAbstractButton* btnNewTable = nullptr;
  QAbstractButton* btnRefreshTables = nullptr;
  QComboBox* cbbLoadType = nullptr;
  QLabel* lblUpdateKey = nullptr;
  QComboBox* cbbUpdateKey = nullptr;
  TRadioGroup* rgSaveTo = nullptr;
  QLabel* lblSqlFile = nullptr;
  TFileEdit* edtSqlFile = nullptr;
  QComboBox* cbbEncoding = nullptr;
  QAbstractButton* btnShowTableData = nullptr;   // optional
  QAbstractButton* btnShowTableCount = nullptr;  // optional
};

class TTableDestUIPackage : public TUIPackage {
 public:
  void Bind(QWidget* form) override;
  TDestSchemaUIPackage Schema;
  TDestTableUIPackage Table;
};

class TFieldMapUIPackage : public TUIPackage {
 public:
  // Grid columns.
  enum { ColInclude, ColFileColumn, ColTableField, ColFormat, ColNullIf, ColumnCount };
  void Bind(QWidget* form) override;
  QCheckBox* cbMapColumns = nullptr;  // optional
  QTableWidget* grdFields = nullptr;
  QAbstractButton* btnSelectAll = nullptr;
  QAbstractButton* btnSelectNone = nullptr;
};

class TNullItemMapUIPackage : public TPartUIPackage {};

class TGridPreviewUIPackage : public TUIPackage {
 public:
  void Bind(QWidget* form) override;
  QTableWidget* grdPreview = nullptr;
};

class TConvertRowsSelectUIPackage : public TUIPackage {
 public:
  void Bind(QWidget* form) override;
  QComboBox* cbbConvertRows = nullptr;
  QSpinBox* edtConvertRows = nullptr;
  QSpinBox* edtSkipRows = nullptr;
  QLabel* lblSkipRows = nullptr;
};

class TConvertMiscUIPackage : public TUIPackage {
 public:
  void Bind(QWidget* form) override;
  QSpinBox* edtErrorsToAllow = nullptr;
  TFileEdit* edtLogFile = nullptr;
};

class TOutputUIPackage : public TUIPackage {
 public:
  void Bind(QWidget* form) override;
  QProgressBar* pbConvert = nullptr;
  QLabel* lblMessage = nullptr;
  QLabel* lblNotify = nullptr;
  QLabel* lblPercent = nullptr;
  QPlainTextEdit* memOutput = nullptr;
};

class TConvertExecuteUIPackage : public TOutputUIPackage {
 public:
  void Bind(QWidget* form) override;
  QAbstractButton* btnView = nullptr;
};

// The run part of a folder import: the files' progress line above the item's.
class TNItemConvertExecuteUIPackage : public TConvertExecuteUIPackage {
 public:
  void Bind(QWidget* form) override;
  QProgressBar* pbBatch = nullptr;
  QLabel* lblBatchPercent = nullptr;
  QLabel* lblBatchMessage = nullptr;
  QLabel* lblBatchNotify = nullptr;
};

}  // namespace qm::ui
