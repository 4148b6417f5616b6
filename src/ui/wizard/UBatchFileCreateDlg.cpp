/*
 * Builds the dialog's widgets once, in the constructor, and afterwards only moves text in and out
 * of them. The setters fill the panels, labels and file boxes from outside, and the boxes are read
 * back through the accessors when the files are to be written. OK runs the WriteFiles callback and
 * closes the dialog only when it returns true, so the callback has to be set before OK can have an
 * effect. Cancel rejects without calling it and leaves Done() false.
 */
#include "ui/wizard/UBatchFileCreateDlg.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/common/UGuiErrors.h"
#include "ui/common/UQtText.h"

namespace qm::ui {

namespace {

// A framed panel with the logon's type above its parameter text.
QFrame* LogonPanel(QWidget* parent, const char* name, QLabel*& type, QLabel*& options, const char* typeName,
                   const char* optionsName) {
  // The two labels go back through the reference parameters; the constructor passes members that
  // hold no value until this call. The panel owns them as their Qt parent.
  auto* panel = new QFrame(parent);
  panel->setObjectName(name);
  panel->setFrameShape(QFrame::StyledPanel);
  type = new QLabel(panel);
  type->setObjectName(typeName);
  QFont bold = type->font();
  bold.setBold(true);
  type->setFont(bold);
  options = new QLabel(panel);
  options->setObjectName(optionsName);
  options->setWordWrap(true);
  options->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* layout = new QVBoxLayout(panel);
  layout->addWidget(type);
  layout->addWidget(options);
  return panel;
}

}  // namespace

TLogonBatchFileCreateDlg::TLogonBatchFileCreateDlg(QWidget* parent)
    : QDialog(parent),
      FSessionLabel(new QLabel("Session File", this)),
      FSession(new TFileEdit(this)),
      FLog(new TFileEdit(this)),
      FBatch(new TFileEdit(this)) {
  setObjectName("LogonBatchFileCreateDlg");
  setWindowTitle("Create Batch File");
  QFrame* source = LogonPanel(this, "pnlSourceDB", FSourceType, FSourceOptions, "lblSourceDBType",
                              "lblSourceDBOptionString");
  QFrame* dest =
      LogonPanel(this, "pnlDestDB", FDestType, FDestOptions, "lblDestDBType", "lblDestDBOptionString");
  FSessionLabel->setObjectName("lblSessionFile");
  FSession->setObjectName("edtSessionFile");
  FSession->setMinimumWidth(460);
  auto* lblLog = new QLabel("Log File", this);
  lblLog->setObjectName("lblLogFile");
  FLog->setObjectName("edtLogFile");
  // The log and batch files are outputs, so their boxes are switched to the save dialog; the
  // session box keeps TFileEdit's default kind.
  FLog->SetDialogKind(TFileEdit::TDialogKind::Save);
  auto* lblBatch = new QLabel("Batch File", this);
  lblBatch->setObjectName("lblBatchFile");
  FBatch->setObjectName("edtBatchFile");
  FBatch->SetDialogKind(TFileEdit::TDialogKind::Save);
  FSessionLabel->setBuddy(FSession->Edit());
  lblLog->setBuddy(FLog->Edit());
  lblBatch->setBuddy(FBatch->Edit());

  auto* buttons = new QDialogButtonBox(this);
  // The button box's accepted signal stays unconnected, so a press of OK closes nothing by itself;
  // only the handler below does.
  QPushButton* btnOK = buttons->addButton("OK", QDialogButtonBox::AcceptRole);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  QPushButton* btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
  btnCancel->setObjectName("btnCancel");

  auto* layout = new QGridLayout(this);
  layout->addWidget(source, 0, 0, 1, 2);
  layout->addWidget(dest, 1, 0, 1, 2);
  layout->addWidget(FSessionLabel, 2, 0);
  layout->addWidget(FSession, 2, 1);
  layout->addWidget(lblLog, 3, 0);
  layout->addWidget(FLog, 3, 1);
  layout->addWidget(lblBatch, 4, 0);
  layout->addWidget(FBatch, 4, 1);
  layout->addWidget(buttons, 5, 0, 1, 2);
  layout->setColumnStretch(1, 1);
  // A program without a source database shows no empty source panel.
  source->setVisible(false);
  // An unset WriteFiles counts as a failure and leaves the dialog open. FDone is set before
  // accept() so that code reacting to the close already reads Done() as true.
  connect(btnOK, &QPushButton::clicked, this, Guarded([this] {
            if (!WriteFiles || !WriteFiles()) return;
            FDone = true;
            accept();
          }));
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  FSession->setFocus();
}

void TLogonBatchFileCreateDlg::SetKindLabel(const std::string& label) {
  FSessionLabel->setText(Q(label));
}

void TLogonBatchFileCreateDlg::SetLogonTexts(const std::string& sourceType, const std::string& sourceOptions,
                                             const std::string& destType, const std::string& destOptions) {
  FSourceType->setText(Q(sourceType));
  FSourceOptions->setText(Q(sourceOptions));
  FDestType->setText(Q(destType));
  FDestOptions->setText(Q(destOptions));
  // The panel is looked up by the object name given in the constructor, so both strings must stay
  // equal. Either text is enough to show it: a type with empty options does, while two empty
  // strings hide it again.
  findChild<QFrame*>("pnlSourceDB")->setVisible(!sourceType.empty() || !sourceOptions.empty());
}

// The log box gets no filter here.
void TLogonBatchFileCreateDlg::SetFilters(const std::string& sessionFilter, const std::string& sessionExt,
                                          const std::string& batchFilter, const std::string& batchExt) {
  FSession->SetFilter(sessionFilter, sessionExt);
  FBatch->SetFilter(batchFilter, batchExt);
}

void TLogonBatchFileCreateDlg::SetFiles(const std::string& sessionFile, const std::string& logFile,
                                        const std::string& batchFile) {
  FSession->SetFileName(sessionFile);
  FLog->SetFileName(logFile);
  FBatch->SetFileName(batchFile);
}

}  // namespace qm::ui
