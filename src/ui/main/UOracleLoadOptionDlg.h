// "Options": the date language offered to Oracle, the default field type of
// created tables, and whether an export with no rows writes a file. Both
// combos take typed values as typed. OK hands the values to the controller,
// which stores them and may refuse (the dialog then stays open).
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;

namespace qm::ui {

class TOracleLoadOptionDlg : public QDialog {
  Q_OBJECT

 public:
  static const QStringList& DateLanguages();

  explicit TOracleLoadOptionDlg(QWidget* parent = nullptr);
  void SetDateLanguage(const QString& value);
  void SetFieldTypes(const QStringList& types, const QString& current);
  void SetNotCreateEmptyExportFile(bool value);
  QString DateLanguage() const;
  QString DefaultFieldType() const;
  bool NotCreateEmptyExportFile() const;

  // Stores the values; false keeps the dialog open.
  std::function<bool()> OnOK;

 private:
  QComboBox* FDateLanguage;
  QComboBox* FFieldType;
  QCheckBox* FNotCreateEmpty;
};

}  // namespace qm::ui
