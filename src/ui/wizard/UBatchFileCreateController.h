// Connects the "Create Batch File" dialog to the engine's batch-file creator:
// the adapter is the creator's dialog (it fills the dialog from the batch
// options, checks the names with the engine's check and writes the session
// file's logon and the script on OK), and the written script is shown in the
// read-only viewer, never run.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "session/UBatchOptions.h"

namespace qm::ui {

class TLogonBatchFileCreateDlg;

class TBatchFileDialogAdapter : public TLogonBatchFileDialog {
 public:
  TLogonBatchOptions& BatchOptions() override { return FOptions; }
  void SetKindWord(const std::string& kind) override;
  // The session box := sessionFile; the log and batch boxes := the paths derived from it.
  void SetSessionFile(const std::string& sessionFile) override;
  bool Execute() override;

  // Runs the dialog modally (tests drive it; the program shows it).
  static std::function<void(TLogonBatchFileCreateDlg&)> RunDialog;
  // Shows the written script (the read-only viewer unless a test replaces it).
  static std::function<void(const std::string&)> ShowScript;

 private:
  bool WriteFiles(TLogonBatchFileCreateDlg& dlg);

  TLogonBatchOptions FOptions;
  std::string FSessionLabel = "Session File";
  std::string FSessionFile, FLogFile, FBatchFile;
};

// The session files the session box browses for.
inline constexpr const char* BatchSessionFileFilter = "Session files (*.xlf *.xln)|*.xlf;*.xln";

// Makes the creator's dialogs this adapter (called once when the desktop starts).
void InstallBatchFileDialogFactory();
// The creator the dialogs are made with: the one set here, else the application's.
// Null when neither exists.
TLogonBatchFileCreator* BatchFileCreatorInUse();
void SetBatchFileCreator(TLogonBatchFileCreator* creator);
// Shows the dialog, with the boxes derived from sessionFile (empty boxes for ""); true when
// the files were written. Says so when there is no creator.
bool ShowBatchFileDialog(const std::string& sessionFile);

}  // namespace qm::ui
