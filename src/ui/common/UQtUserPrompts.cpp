/*
 * Answers the program's prompts with modal Qt dialogs, so each call blocks until the user has
 * responded. Text is converted from UTF-8 to QString on the way in and back on the way out, and
 * Owner picks the parent window anew for each dialog. A cancelled file or folder dialog comes back
 * as an empty string.
 */
#include "ui/common/UQtUserPrompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QStringList>

#include "ui/common/UQtText.h"

namespace qm::ui {

namespace {

// An open modal dialog comes first, so that a box raised from it appears above it. With no active
// window the result is null and the box has no parent.
QWidget* Owner() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  return QApplication::activeWindow();
}

// Adds the default extension to a typed file name that has none.
std::string WithExtension(const QString& path, const std::string& defaultExt) {
  // Empty means cancelled and must stay empty instead of turning into a bare extension.
  if (path.isEmpty()) return "";
  std::string p = path.toStdString();
  // Only the part after the last slash is searched for a dot: with "sql", "/data.v1/report"
  // becomes "/data.v1/report.sql", while "/data/a.txt" is kept.
  std::string name = p.substr(p.find_last_of('/') == std::string::npos ? 0 : p.find_last_of('/') + 1);
  if (!defaultExt.empty() && name.find('.') == std::string::npos) p += "." + defaultExt;
  return p;
}

}  // namespace

// Keeps the even parts, the descriptions: "SQL (*.sql)|*.sql|All (*)|*" becomes "SQL (*.sql);;All
// (*)". Qt takes the patterns from the parentheses, so each description has to carry its own.
QString QtFileFilter(const std::string& filter) {
  QStringList parts = Q(filter).split('|');
  QStringList out;
  for (int i = 0; i < parts.size(); i += 2) out << parts[i];
  return out.join(";;");
}

void TQtUserPrompts::Info(const std::string& text) {
  QMessageBox::information(Owner(), QApplication::applicationDisplayName(), Q(text));
}

void TQtUserPrompts::Error(const std::string& text) {
  QMessageBox::critical(Owner(), QApplication::applicationDisplayName(), Q(text));
}

bool TQtUserPrompts::Question(const std::string& text) {
  return QMessageBox::question(Owner(), QApplication::applicationDisplayName(), Q(text),
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool TQtUserPrompts::Confirm(const std::string& text) {
  return QMessageBox::question(Owner(), QApplication::applicationDisplayName(), Q(text),
                               QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// Cancel is the default button, so a stray Enter chooses neither Yes nor No.
TAnswer TQtUserPrompts::YesNoCancel(const std::string& text) {
  switch (QMessageBox::question(Owner(), QApplication::applicationDisplayName(), Q(text),
                                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                QMessageBox::Cancel)) {
    case QMessageBox::Yes:
      return TAnswer::Yes;
    case QMessageBox::No:
      return TAnswer::No;
    default:
      return TAnswer::Cancel;
  }
}

// value supplies the initial text and is overwritten only on OK; an accepted empty text still
// returns true.
bool TQtUserPrompts::InputText(const std::string& caption, const std::string& label, std::string& value) {
  bool ok = false;
  QString text = QInputDialog::getText(Owner(), Q(caption), Q(label), QLineEdit::Normal, Q(value), &ok);
  if (ok) value = text.toStdString();
  return ok;
}

std::string TQtUserPrompts::OpenFile(const std::string& filter, const std::string&) {
  return QFileDialog::getOpenFileName(Owner(), QString(), QString(), QtFileFilter(filter)).toStdString();
}

std::string TQtUserPrompts::SaveFile(const std::string& filter, const std::string& defaultExt) {
  return WithExtension(QFileDialog::getSaveFileName(Owner(), QString(), QString(), QtFileFilter(filter)),
                       defaultExt);
}

std::string TQtUserPrompts::ChooseFolder(const std::string& start) {
  return QFileDialog::getExistingDirectory(Owner(), QString(), Q(start)).toStdString();
}

}  // namespace qm::ui
