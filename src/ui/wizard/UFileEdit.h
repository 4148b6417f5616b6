// A file box: a line edit with a browse button. It reports a new file name
// once, when typing ends (Return or leaving the box) or after browsing, never
// per keystroke, so that a page opens a workbook only for a finished name.
// The box can refuse typing (a file that only the browse button sets).
#pragma once

#include <QLineEdit>
#include <QToolButton>
#include <QWidget>
#include <string>

namespace qm::ui {

class TFileEdit : public QWidget {
  Q_OBJECT

 public:
  enum class TDialogKind { Open, Save, Folder };

  explicit TFileEdit(QWidget* parent = nullptr);

  std::string FileName() const { return FEdit->text().toStdString(); }
  // Sets the text without reporting a change.
  void SetFileName(const std::string& path);
  // "Excel files (*.xls)|*.xls" as the prompts take it.
  void SetFilter(const std::string& filter, const std::string& defaultExt);
  void SetDialogKind(TDialogKind kind) { FKind = kind; }
  void SetTypingAllowed(bool allowed) { FEdit->setReadOnly(!allowed); }
  QLineEdit* Edit() const { return FEdit; }
  QToolButton* BrowseButton() const { return FBrowse; }

 protected:
  // Return in the box with a new name finishes it (and goes no further); with the name
  // already reported it passes on, to the dialog's default button.
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // The name was finished by typing or chosen by browsing.
  void fileChanged();

 private:
  void Browse();
  void EditingFinished();

  QLineEdit* FEdit;
  QToolButton* FBrowse;
  TDialogKind FKind = TDialogKind::Open;
  std::string FFilter, FDefaultExt;
  QString FReported;  // the last name reported, so that leaving the box unchanged stays quiet
};

}  // namespace qm::ui
