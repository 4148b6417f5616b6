/*
 * Connects each page part to the controls of a form. A Bind calls its base class first and then
 * does its own lookups, so a derived run package also demands everything its bases demand.
 * TTableDestUIPackage instead contains its two parts and passes the form on to both. The names
 * searched must equal the object names the pages set, and the pointers must not be used once the
 * form's widgets are gone.
 */
#include "ui/wizard/UPartUIPackages.h"

namespace qm::ui {

void TDestSchemaUIPackage::Bind(QWidget* form) {
  TUIPackage::Bind(form);
  lblDestSchema = FindControl<QLabel>(form, "lblDestSchema");
  cbbDestSchema = FindControl<QComboBox>(form, "cbbDestSchema");
  // The form may have no table list, so code working with several forms has to test this pointer.
  grdTableList = FindControlOrNull<QTableWidget>(form, "grdTableList");
}

void TDestTableUIPackage::Bind(QWidget* form) {
  TUIPackage::Bind(form);
  cbbDestTable = FindControl<QComboBox>(form, "cbbDestTable");
  // Buttons are held by their common base class, so a form can use a push button or a tool button
  // under the same name.
  btnNewTable = FindControl<QAbstractButton>(form, "btnNewTable");
  btnRefreshTables = FindControl<QAbstractButton>(form, "btnRefreshTables");
  cbbLoadType = FindControl<QComboBox>(form, "cbbLoadType");
  lblUpdateKey = FindControl<QLabel>(form, "lblUpdateKey");
  cbbUpdateKey = FindControl<QComboBox>(form, "cbbUpdateKey");
  rgSaveTo = FindControl<TRadioGroup>(form, "rgSaveTo");
  lblSqlFile = FindControl<QLabel>(form, "lblSqlFile");
  edtSqlFile = FindControl<TFileEdit>(form, "edtSqlFile");
  cbbEncoding = FindControl<QComboBox>(form, "cbbEncoding");
  // This button and the next may be missing independently, so each needs its own null test.
  btnShowTableData = FindControlOrNull<QAbstractButton>(form, "btnShowTableData");
  btnShowTableCount = FindControlOrNull<QAbstractButton>(form, "btnShowTableCount");
}

void TTableDestUIPackage::Bind(QWidget* form) {
  TUIPackage::Bind(form);
  // Both parts search the same form, which must therefore carry the schema controls as well as the
  // table controls. They are plain members and live exactly as long as this package.
  Schema.Bind(form);
  Table.Bind(form);
}

void TFieldMapUIPackage::Bind(QWidget* form) {
  TUIPackage::Bind(form);
  cbMapColumns = FindControlOrNull<QCheckBox>(form, "cbMapColumns");
  grdFields = FindControl<QTableWidget>(form, "grdFields");
  btnSelectAll = FindControl<QAbstractButton>(form, "btnSelectAll");
  btnSelectNone = FindControl<QAbstractButton>(form, "btnSelectNone");
}

void TGridPreviewUIPackage::Bind(QWidget* form) {
  TUIPackage::Bind(form);
  grdPreview = FindControl<QTableWidget>(form, "grdPreview");
}

void TConvertRowsSelectUIPackage::Bind(QWidget* form) {
  TUIPackage::Bind(form);
  cbbConvertRows = FindControl<QComboBox>(form, "cbbConvertRows");
  edtConvertRows = FindControl<QSpinBox>(form, "edtConvertRows");
  edtSkipRows = FindControl<QSpinBox>(form, "edtSkipRows");
  lblSkipRows = FindControl<QLabel>(form, "lblSkipRows");
}

void TConvertMiscUIPackage::Bind(QWidget* form) {
  TUIPackage::Bind(form);
  edtErrorsToAllow = FindControl<QSpinBox>(form, "edtErrorsToAllow");
  edtLogFile = FindControl<TFileEdit>(form, "edtLogFile");
}

void TOutputUIPackage::Bind(QWidget* form) {
  TUIPackage::Bind(form);
  // These are the names the run page gives its item line, where the label prefix is empty; the
  // batch line's controls have other names, so the two lines do not clash.
  pbConvert = FindControl<QProgressBar>(form, "pbConvert");
  lblMessage = FindControl<QLabel>(form, "lblMessage");
  lblNotify = FindControl<QLabel>(form, "lblNotify");
  lblPercent = FindControl<QLabel>(form, "lblPercent");
  memOutput = FindControl<QPlainTextEdit>(form, "memOutput");
}

void TConvertExecuteUIPackage::Bind(QWidget* form) {
  // Calls the direct base rather than TUIPackage, otherwise the progress bar, labels and memo
  // would stay null.
  TOutputUIPackage::Bind(form);
  btnView = FindControl<QAbstractButton>(form, "btnView");
}

void TNItemConvertExecuteUIPackage::Bind(QWidget* form) {
  TConvertExecuteUIPackage::Bind(form);
  // Only a page built with the batch line has these controls, so this package belongs with
  // TOutputAllDlg and not with the plain TOutputDlg.
  pbBatch = FindControl<QProgressBar>(form, "pbBatch");
  lblBatchPercent = FindControl<QLabel>(form, "lblBatchPercent");
  lblBatchMessage = FindControl<QLabel>(form, "lblBatchMessage");
  lblBatchNotify = FindControl<QLabel>(form, "lblBatchNotify");
}

}  // namespace qm::ui
