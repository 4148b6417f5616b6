// The "Create Batch File" dialog: the logon that the script's run will use
// (type and masked parameters of the source and target databases), the
// session, log and batch file boxes, OK and Cancel. The widget only collects
// the names; OK hands them to WriteFiles, which its adapter supplies, and the
// dialog closes only when that succeeded.
#pragma once

#include <QDialog>
#include <QLabel>
#include <functional>
#include <string>

#include "ui/wizard/UFileEdit.h"

class QPushButton;

namespace qm::ui {

class TLogonBatchFileCreateDlg : public QDialog {
 public:
  explicit TLogonBatchFileCreateDlg(QWidget* parent = nullptr);

  // The kind word's label for the session box: "Task File" for "task", else "Session File".
  void SetKindLabel(const std::string& label);
  void SetLogonTexts(const std::string& sourceType, const std::string& sourceOptions,
                     const std::string& destType, const std::string& destOptions);
  void SetFilters(const std::string& sessionFilter, const std::string& sessionExt,
                  const std::string& batchFilter, const std::string& batchExt);
  void SetFiles(const std::string& sessionFile, const std::string& logFile, const std::string& batchFile);

  std::string SessionFile() const { return FSession->FileName(); }
  std::string LogFile() const { return FLog->FileName(); }
  std::string BatchFile() const { return FBatch->FileName(); }
  TFileEdit* SessionEdit() const { return FSession; }
  TFileEdit* LogEdit() const { return FLog; }
  TFileEdit* BatchEdit() const { return FBatch; }
  bool Done() const { return FDone; }

  // Writes the files from the boxes; false keeps the dialog open.
  std::function<bool()> WriteFiles;

 private:
  QLabel* FSessionLabel;
  QLabel* FSourceType;
  QLabel* FSourceOptions;
  QLabel* FDestType;
  QLabel* FDestOptions;
  TFileEdit* FSession;
  TFileEdit* FLog;
  TFileEdit* FBatch;
  bool FDone = false;
};

}  // namespace qm::ui
