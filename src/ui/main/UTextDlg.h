// Two read-only text windows of the main window: "Log" (the program's log of
// this run) and "Database Information" (a page " Info" with the memo
// "memInfo", and "Close" and "Copy" at the bottom; "Copy" puts the whole text
// on the clipboard). Both use the system's fixed font.
#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

namespace qm::ui {

class TLogForm : public QDialog {
  Q_OBJECT

 public:
  explicit TLogForm(QWidget* parent = nullptr);
  void SetText(const QString& text);
  QString Text() const;

 private:
  QPlainTextEdit* FMemo;
};

class TDBInfoDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TDBInfoDlg(QWidget* parent = nullptr);
  void SetText(const QString& text);
  QString Text() const;
  // Copies the whole text to the clipboard.
  void Copy();

 private:
  QPlainTextEdit* FMemo;
};

}  // namespace qm::ui
