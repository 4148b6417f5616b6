// The "Save Session" dialog: the session's description, a file box for the
// session file, OK, "Save && Make Batch File" (OK, then the batch-file dialog
// for the saved file) and Cancel. OK completes the name first (a bare name goes
// into the documents folder with blanks as "_", a missing extension gets the
// default one) and checks that the file can be written.
#pragma once

#include <QDialog>
#include <QLabel>
#include <string>

#include "ui/wizard/UFileEdit.h"

namespace qm::ui {

class TSessionSaveDlg : public QDialog {
 public:
  explicit TSessionSaveDlg(QWidget* parent = nullptr);
  void Setup(const std::string& description, const std::string& fileName, const std::string& filter,
             const std::string& defaultExt);
  // Completes the box's name and checks it; says what is wrong and focuses the box otherwise.
  bool CheckSessionFile();
  std::string FileName() const { return FFile->FileName(); }
  bool Ok() const { return FOk; }
  bool MakeBatch() const { return FMakeBatch; }

 private:
  QLabel* FDescription;
  TFileEdit* FFile;
  std::string FDefaultExt;
  bool FOk = false;
  bool FMakeBatch = false;
};

}  // namespace qm::ui
