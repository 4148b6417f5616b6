// "Select Convert Type": where the 1 To 1 wizard's workbook comes from
// ("From": "File"). Made once with the main window, so the last choice stays.
#pragma once

#include <QDialog>
#include <string>

namespace qm::ui {

class TRadioGroup;

class TSelectSourceFileTypeDlg : public QDialog {
 public:
  explicit TSelectSourceFileTypeDlg(QWidget* parent = nullptr);
  // The chosen "From" text.
  std::string SourceOrigin() const;

 private:
  TRadioGroup* FFrom;
};

}  // namespace qm::ui
