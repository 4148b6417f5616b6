#include "ui/wizard/UOutputDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

namespace qm::ui {

TOutputDlg::TOutputDlg(QWidget* parent) : QWidget(parent) {
  setObjectName("OutputDlg");
  auto* layout = new QGridLayout(this);
  auto* lblNotify = new QLabel(this);
  lblNotify->setObjectName("lblNotify");
  auto* pbConvert = new QProgressBar(this);
  pbConvert->setObjectName("pbConvert");
  pbConvert->setTextVisible(false);
  auto* lblPercent = new QLabel(this);
  lblPercent->setObjectName("lblPercent");
  lblPercent->setMinimumWidth(lblPercent->fontMetrics().horizontalAdvance("100%  "));
  auto* lblMessage = new QLabel(this);
  lblMessage->setObjectName("lblMessage");
  // Long run messages ("From File <path> Sheet ... To <table>") must not widen
  // the window: the labels wrap them at the page's width instead.
  for (QLabel* l : {lblNotify, lblMessage}) {
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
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
  btnView->setEnabled(false);

  layout->addWidget(lblNotify, 0, 0, 1, 2);
  layout->addWidget(pbConvert, 1, 0);
  layout->addWidget(lblPercent, 1, 1);
  layout->addWidget(lblMessage, 2, 0, 1, 2);
  layout->addWidget(new QLabel("Output", this), 3, 0, 1, 2);
  layout->addWidget(memOutput, 4, 0, 1, 2);
  layout->setRowStretch(4, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnBack);
  buttons->addStretch(1);
  buttons->addWidget(btnStop);
  buttons->addWidget(btnSaveSession);
  buttons->addWidget(btnView);
  buttons->addWidget(btnClose);
  layout->addLayout(buttons, 5, 0, 1, 2);
}

void TOutputDlg::EnterRunMode() {
  FRunning = true;
  for (QPushButton* b : {btnBack, btnClose, btnSaveSession, btnView}) b->setEnabled(false);
  btnStop->setEnabled(true);
  btnStop->setFocus();
}

void TOutputDlg::LeaveRunMode() {
  FRunning = false;
  for (QPushButton* b : {btnBack, btnClose, btnSaveSession, btnView}) b->setEnabled(true);
  btnStop->setEnabled(false);
  btnClose->setFocus();
}

}  // namespace qm::ui
