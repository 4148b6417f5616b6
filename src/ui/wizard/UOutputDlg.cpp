/*
 * Builds the run page and switches its buttons between idle and running. AddProgressLine places
 * one progress line and returns the next free grid row, so the memo and the button bar land below
 * one line or two without fixed row numbers. EnterRunMode and LeaveRunMode are a pair: they set
 * FRunning, the buttons and the focus in opposite ways, so a run that enters must also leave, or
 * only Stop remains usable.
 */
#include "ui/wizard/UOutputDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

namespace qm::ui {

namespace {

// A progress line: notice, bar with percentage, message; its labels named prefix + role.
int AddProgressLine(QGridLayout* layout, QWidget* owner, int row, const QString& barName,
                    const QString& prefix) {
  auto* lblNotify = new QLabel(owner);
  // The prefix forms the name: "Batch" gives "lblBatchNotify", an empty prefix gives "lblNotify".
  // The run packages look the labels up by these names.
  lblNotify->setObjectName("lbl" + prefix + "Notify");
  auto* bar = new QProgressBar(owner);
  bar->setObjectName(barName);
  bar->setTextVisible(false);
  auto* lblPercent = new QLabel(owner);
  lblPercent->setObjectName("lbl" + prefix + "Percent");
  // Reserves the width of the longest text, so that the bar beside it does not shrink as the
  // percentage gains digits.
  lblPercent->setMinimumWidth(lblPercent->fontMetrics().horizontalAdvance("100%  "));
  auto* lblMessage = new QLabel(owner);
  lblMessage->setObjectName("lbl" + prefix + "Message");
  // Long run messages ("From File <path> Sheet ... To <table>") must not widen
  // the window: the labels wrap them at the page's width instead.
  for (QLabel* l : {lblNotify, lblMessage}) {
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  layout->addWidget(lblNotify, row, 0, 1, 2);
  layout->addWidget(bar, row + 1, 0);
  layout->addWidget(lblPercent, row + 1, 1);
  layout->addWidget(lblMessage, row + 2, 0, 1, 2);
  // A line uses three rows: notice, bar with percentage, message. Starting at 0 it returns 3; with
  // a batch line the second call fills rows 3 to 5 and returns 6, which puts the "Output" caption
  // in row 6, the memo in 7 and the buttons in 8.
  return row + 3;
}

}  // namespace

TOutputDlg::TOutputDlg(QWidget* parent, bool withBatchLine) : QWidget(parent) {
  setObjectName(withBatchLine ? "OutputAllDlg" : "OutputDlg");
  auto* layout = new QGridLayout(this);
  int row = 0;
  // Has to run before the item's line, since the order of the calls decides which line is on top.
  if (withBatchLine) row = AddProgressLine(layout, this, row, "pbBatch", "Batch");
  row = AddProgressLine(layout, this, row, "pbConvert", "");
  auto* memOutput = new QPlainTextEdit(this);
  memOutput->setObjectName("memOutput");
  memOutput->setReadOnly(true);
  // Wrapped at the memo's width: every line is readable without scrolling sideways.
  memOutput->setLineWrapMode(QPlainTextEdit::WidgetWidth);

  btnBack = new QPushButton("Back", this);
  btnBack->setObjectName("btnBack");
  btnStop = new QPushButton("Stop", this);
  btnStop->setObjectName("btnStop");
  btnStop->setEnabled(false);
  btnClose = new QPushButton("Close", this);
  btnClose->setObjectName("btnClose");
  btnClose->setToolTip("Close wizard and see import results");
  btnSaveSession = new QPushButton("Save Session", this);
  btnSaveSession->setObjectName("btnSaveSession");
  btnView = new QPushButton("View", this);
  btnView->setObjectName("btnView");
  // Stays disabled until the first LeaveRunMode, so there is nothing to view before a run.
  btnView->setEnabled(false);

  layout->addWidget(new QLabel("Output", this), row, 0, 1, 2);
  layout->addWidget(memOutput, row + 1, 0, 1, 2);
  layout->setRowStretch(row + 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnBack);
  buttons->addStretch(1);
  buttons->addWidget(btnStop);
  buttons->addWidget(btnSaveSession);
  buttons->addWidget(btnView);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons, row + 2, 0, 1, 2);
}

void TOutputDlg::EnterRunMode() {
  FRunning = true;
  for (QPushButton* b : {btnBack, btnClose, btnSaveSession, btnView}) b->setEnabled(false);
  // Must come before setFocus, because a disabled widget does not take the focus.
  btnStop->setEnabled(true);
  btnStop->setFocus();
}

// Takes no result of the run, so the buttons return to the same state however it ended. View
// becomes enabled here for the first time.
void TOutputDlg::LeaveRunMode() {
  FRunning = false;
  for (QPushButton* b : {btnBack, btnClose, btnSaveSession, btnView}) b->setEnabled(true);
  btnStop->setEnabled(false);
  // Works only because the loop above has already enabled Close.
  btnClose->setFocus();
}

}  // namespace qm::ui
