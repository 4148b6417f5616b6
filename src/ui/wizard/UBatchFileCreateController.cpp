#include "ui/wizard/UBatchFileCreateController.h"

#include <QApplication>

#include "app/UConvertApp.h"
#include "common/UTextUtils.h"
#include "ui/common/UFileViewer.h"
#include "ui/common/UQtText.h"
#include "ui/common/UUserPrompts.h"
#include "ui/wizard/UBatchFileCreateDlg.h"

namespace qm::ui {

namespace {

TLogonBatchFileCreator*& CreatorOverride() {
  static TLogonBatchFileCreator* creator = nullptr;
  return creator;
}

}  // namespace

std::function<void(TLogonBatchFileCreateDlg&)> TBatchFileDialogAdapter::RunDialog =
    [](TLogonBatchFileCreateDlg& dlg) { dlg.exec(); };

std::function<void(const std::string&)> TBatchFileDialogAdapter::ShowScript = [](const std::string& path) {
  TFileViewer::View(Q(path), QApplication::activeWindow());
};

void TBatchFileDialogAdapter::SetKindWord(const std::string& kind) {
  FSessionLabel = SameText(kind, "task") ? "Task File" : "Session File";
  FOptions.ParamName = SameText(kind, "task") ? "task" : "session";
}

void TBatchFileDialogAdapter::SetSessionFile(const std::string& sessionFile) {
  FSessionFile = sessionFile;
  FLogFile = DefaultBatchLogFile(sessionFile);
  FBatchFile = DefaultBatchFile(sessionFile);
}

bool TBatchFileDialogAdapter::Execute() {
  TLogonBatchFileCreateDlg dlg(QApplication::activeWindow());
  dlg.SetKindLabel(FSessionLabel);
  dlg.SetLogonTexts(FOptions.SourceDBTypeText(), Trim(FOptions.SourceDBOptionText()),
                    FOptions.DestDBTypeText(), Trim(FOptions.DestDBOptionText()));
  dlg.SetFilters(BatchSessionFileFilter, "xlf", BatchFileFilter, BatchFileExt + 1);
  dlg.SetFiles(FSessionFile, FLogFile, FBatchFile);
  dlg.WriteFiles = [this, &dlg] { return WriteFiles(dlg); };
  RunDialog(dlg);
  return dlg.Done();
}

bool TBatchFileDialogAdapter::WriteFiles(TLogonBatchFileCreateDlg& dlg) {
  FOptions.SetFiles(Trim(dlg.SessionFile()), Trim(dlg.LogFile()), Trim(dlg.BatchFile()));
  // The engine's check: only an existing session file receives the logon.
  if (!FOptions.CheckBatchOptions()) {
    Prompts().Info(FOptions.CheckMessage);
    return false;
  }
  FOptions.WriteBatchFile();
  std::string message = "File " + FOptions.BatchFile + " Created.";
  if (FOptions.SourceLogonOption || FOptions.DestLogonOption)
    message += "\n\nThe session file " + FOptions.SessionFile +
               " now holds the database logon (password enciphered) and is readable by its owner only "
               "(mode 0600).";
  Prompts().Info(message);
  ShowScript(FOptions.BatchFile);
  return true;
}

void InstallBatchFileDialogFactory() {
  TLogonBatchFileCreator::SetDialogFactory([] { return std::make_unique<TBatchFileDialogAdapter>(); });
}

TLogonBatchFileCreator* BatchFileCreatorInUse() {
  if (CreatorOverride()) return CreatorOverride();
  if (!TApp::IsRegistered()) return nullptr;
  auto* app = dynamic_cast<TConvertApp*>(&TApp::Instance());
  return app ? app->BatchFileCreator() : nullptr;
}

void SetBatchFileCreator(TLogonBatchFileCreator* creator) {
  CreatorOverride() = creator;
}

bool ShowBatchFileDialog(const std::string& sessionFile) {
  TLogonBatchFileCreator* creator = BatchFileCreatorInUse();
  std::unique_ptr<TLogonBatchFileDialog> dialog = creator ? creator->CreateDialog() : nullptr;
  if (!dialog) {
    Prompts().Error("Can not create a batch file: the program has no batch-file creator.");
    return false;
  }
  if (!sessionFile.empty()) dialog->SetSessionFile(sessionFile);
  return dialog->Execute();
}

}  // namespace qm::ui
