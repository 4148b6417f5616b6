/*
 * Builds a form of two editable combos and a check box, which the caller fills through the setters
 * and reads through the getters. The widgets are the only storage, so OnOK can read the current
 * values through the getters while the dialog is still open. OK closes the dialog only after OnOK
 * has agreed, and Cancel closes it without calling OnOK.
 */
#include "ui/main/UOracleLoadOptionDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/common/UGuiErrors.h"

namespace qm::ui {

const QStringList& TOracleLoadOptionDlg::DateLanguages() {
  // The list is built once, on the first call, and the returned reference stays valid for the rest
  // of the run.
  static const QStringList list{"AMERICAN",
                                "ENGLISH",
                                "FRENCH",
                                "GERMAN",
                                "JAPANESE",
                                "KOREAN",
                                "RUSSIAN",
                                "SPANISH",
                                "SIMPLIFIED CHINESE",
                                "TRADITIONAL CHINESE"};
  return list;
}

TOracleLoadOptionDlg::TOracleLoadOptionDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("OracleLoadOptionDlg");
  setWindowTitle("Options");
  FDateLanguage = new QComboBox;
  FDateLanguage->setObjectName("cbbNlsDateLanguage");
  FDateLanguage->setEditable(true);
  // Without NoInsert, pressing Enter on a typed value would add it to the drop-down list.
  FDateLanguage->setInsertPolicy(QComboBox::NoInsert);
  FDateLanguage->addItems(DateLanguages());
  FDateLanguage->setMinimumWidth(240);
  FFieldType = new QComboBox;
  FFieldType->setObjectName("cbbDefaultFieldType");
  FFieldType->setEditable(true);
  FFieldType->setInsertPolicy(QComboBox::NoInsert);
  FNotCreateEmpty = new QCheckBox("Do not create exported file when return results is &empty");
  FNotCreateEmpty->setObjectName("chkNotCreateEmptyExportFile");
  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignRight);
  form->addRow("NLS_DATE_&LANGUAGE", FDateLanguage);
  form->addRow("Default &Field Type", FFieldType);
  form->addRow(FNotCreateEmpty);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("btnOK");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("btnCancel");
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // ok becomes true only when OnOK returns true or none is set, so an exception from OnOK leaves
    // it false and accept() is not reached.
    bool ok = false;
    Guard([&] { ok = !OnOK || OnOK(); });
    if (ok) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* main = new QVBoxLayout(this);
  main->addLayout(form);
  main->addSpacing(8);
  main->addWidget(buttons);
  main->setSizeConstraint(QLayout::SetFixedSize);
}

void TOracleLoadOptionDlg::SetDateLanguage(const QString& value) {
  // MatchFixedString ignores case: "american" selects AMERICAN, and DateLanguage() then returns
  // the list's spelling. An unknown value gives -1, which clears the selection; its text must be
  // set after that, or it would be cleared too.
  int index = FDateLanguage->findText(value, Qt::MatchFixedString);
  FDateLanguage->setCurrentIndex(index);
  if (index < 0) FDateLanguage->setEditText(value);
}

void TOracleLoadOptionDlg::SetFieldTypes(const QStringList& types, const QString& current) {
  FFieldType->clear();
  FFieldType->addItems(types);
  int index = FFieldType->findText(current, Qt::MatchFixedString);
  // Adding items to an empty combo selects the first one, so the index is set even when it is -1;
  // otherwise an unknown type would leave the first type selected.
  FFieldType->setCurrentIndex(index);
  if (index < 0) FFieldType->setEditText(current);
}

void TOracleLoadOptionDlg::SetNotCreateEmptyExportFile(bool value) {
  FNotCreateEmpty->setChecked(value);
}

QString TOracleLoadOptionDlg::DateLanguage() const {
  return FDateLanguage->currentText();
}
QString TOracleLoadOptionDlg::DefaultFieldType() const {
  return FFieldType->currentText();
}
bool TOracleLoadOptionDlg::NotCreateEmptyExportFile() const {
  return FNotCreateEmpty->isChecked();
}

}  // namespace qm::ui
