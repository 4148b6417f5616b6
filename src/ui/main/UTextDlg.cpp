/*
 * Builds two dialogs of the same shape around a memo from MakeMemo. Each shows a snapshot: SetText
 * replaces the whole content, and nothing here refreshes it later. The log opens at its end and
 * the database information at its start.
 */
#include "ui/main/UTextDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qm::ui {

namespace {
// The memo is returned without a parent; the layout or tab widget it is added to takes ownership.
QPlainTextEdit* MakeMemo(const char* name) {
  auto* memo = new QPlainTextEdit;
  memo->setObjectName(name);
  memo->setReadOnly(true);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The font must be set before the tab stops, because their distance is measured from it: two
  // widths of a space.
  memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Log lines are "time<TAB>[level]<TAB>message": short tab stops keep them readable.
  memo->setTabStopDistance(memo->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 2);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  return memo;
}
}  // namespace

TLogForm::TLogForm(QWidget* parent) : QDialog(parent) {
  setObjectName("LogForm");
  setWindowTitle("Log");
  resize(760, 480);
  FMemo = MakeMemo("memLog");
  auto* close = new QPushButton("&Close");
  close->setObjectName("btnClose");
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(close);
  auto* main = new QVBoxLayout(this);
  main->addWidget(FMemo, 1);
  main->addLayout(bottom);
}

void TLogForm::SetText(const QString& text) {
  FMemo->setPlainText(text);
  // setPlainText leaves the cursor at the start; moving it to the end scrolls the newest log lines
  // into view.
  FMemo->moveCursor(QTextCursor::End);
}

QString TLogForm::Text() const {
  return FMemo->toPlainText();
}

TDBInfoDlg::TDBInfoDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("DBInfoDlg");
  setWindowTitle("Database Information");
  resize(560, 360);
  auto* pages = new QTabWidget;
  FMemo = MakeMemo("memInfo");
  pages->addTab(FMemo, " Info");
  auto* close = new QPushButton("&Close");
  close->setObjectName("btnClose");
  // The shortcut letter is "o" because "C" already belongs to Close.
  auto* copy = new QPushButton("C&opy");
  copy->setObjectName("btnCopy");
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(copy, &QPushButton::clicked, this, &TDBInfoDlg::Copy);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(copy);
  bottom->addWidget(close);
  auto* main = new QVBoxLayout(this);
  main->addWidget(pages, 1);
  main->addLayout(bottom);
}

void TDBInfoDlg::SetText(const QString& text) {
  FMemo->setPlainText(text);
}

QString TDBInfoDlg::Text() const {
  return FMemo->toPlainText();
}

void TDBInfoDlg::Copy() {
  // The selection is ignored, and an empty memo replaces the clipboard content as well.
  QApplication::clipboard()->setText(FMemo->toPlainText());
}

}  // namespace qm::ui
