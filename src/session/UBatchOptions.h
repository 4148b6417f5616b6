// Batch files that run a saved session unattended: the options (session, log
// and script paths, the logon options written into the session file), their
// checks, and the script itself. On Linux the script is a POSIX shell script
// that execs this program with the session and log file; on Windows a .bat.
// The logon options are the application's: never owned here.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/UClassRegistry.h"

namespace qm {

class TDBLogonOption;

// Extension and file-dialog filter of the scripts this platform writes.
#ifdef _WIN32
inline constexpr const char* BatchFileExt = ".bat";
inline constexpr const char* BatchFileFilter = "Batch files (*.bat)|*.bat";
#else
inline constexpr const char* BatchFileExt = ".sh";
inline constexpr const char* BatchFileFilter = "Shell scripts (*.sh)|*.sh";
#endif

class TBatchOptions : public TObject {
 public:
  // "session", or "task" for a task file.
  std::string ParamName = "session";
  std::string SessionFile;
  std::string LogFile;
  std::string BatchFile;
  // The message of the last failed CheckBatchOptions.
  std::string CheckMessage;

  // Takes the three paths, relative ones made absolute (the script runs from anywhere).
  void SetFiles(const std::string& sessionFile, const std::string& logFile, const std::string& batchFile);
  // The first missing or clashing path sets CheckMessage and gives false.
  virtual bool CheckBatchOptions();
  // Writes (replaces) the script. Raises Exception when it cannot be written.
  virtual void WriteBatchFile();

  // The program the script starts: the running executable unless set.
  void SetExecutablePath(const std::string& path) { FExecutablePath = path; }
  std::string ExecutablePath() const;
  // The script text for the current paths, as WriteBatchFile writes it.
  std::string BatchFileText() const;

 private:
  std::string FExecutablePath;
};

class TLogonBatchOptions : public TBatchOptions {
 public:
  // Not owned; either may be null (this program has no source database).
  TDBLogonOption* SourceLogonOption = nullptr;
  TDBLogonOption* DestLogonOption = nullptr;

  // The source logon's CheckLogonValues, then the destination's, then the paths.
  bool CheckBatchOptions() override;
  // The logon options into sections SourceDB and TargetDB of the session file
  // (password enciphered), then the script.
  void WriteBatchFile() override;

  // Display texts of the dialog: kind name + " (Source DB)" / " (Target DB)",
  // and the logon's parameter text with the password masked. Empty without
  // that logon option.
  std::string SourceDBTypeText() const;
  std::string SourceDBOptionText() const;
  std::string DestDBTypeText() const;
  std::string DestDBOptionText() const;
};

// The dialog that collects the three file names; the desktop interface
// supplies it. It shows the options it holds and writes the files on OK.
class TLogonBatchFileDialog {
 public:
  virtual ~TLogonBatchFileDialog() = default;
  virtual TLogonBatchOptions& BatchOptions() = 0;
  // "task" (any case) asks for a task file; anything else for a session file.
  virtual void SetKindWord(const std::string& kind) = 0;
  // Proposes a session file (and the log and script paths derived from it).
  virtual void SetSessionFile(const std::string& sessionFile) = 0;
  // Shows the dialog modally; true when the files were written.
  virtual bool Execute() = 0;
};

class TBatchFileCreator : public TObject {
 public:
  // A dialog for one use, or null where there is no desktop interface.
  virtual std::unique_ptr<TLogonBatchFileDialog> CreateDialog() = 0;
};

class TLogonBatchFileCreator : public TBatchFileCreator {
 public:
  using TDialogFactory = std::function<std::unique_ptr<TLogonBatchFileDialog>()>;

  explicit TLogonBatchFileCreator(const std::string& kindWord = "session") : FKindWord(kindWord) {}

  void SetKindWord(const std::string& kind) { FKindWord = kind; }
  const std::string& KindWord() const { return FKindWord; }
  // Not owned; set by the application object at start-up.
  void SetSourceLogon(TDBLogonOption* option) { FSourceLogon = option; }
  void SetDestLogon(TDBLogonOption* option) { FDestLogon = option; }
  TDBLogonOption* SourceLogon() const { return FSourceLogon; }
  TDBLogonOption* DestLogon() const { return FDestLogon; }
  // The program the scripts start (empty: the running executable).
  void SetExecutablePath(const std::string& path) { FExecutablePath = path; }

  // The dialog from the installed factory, given the two logon options and
  // the kind word; null when no factory is installed.
  std::unique_ptr<TLogonBatchFileDialog> CreateDialog() override;

  // Without a dialog: fills the options (relative paths made absolute,
  // because the script runs from anywhere), checks them and writes the
  // session file's logon sections and the script. False with the check
  // message when a check fails, and then no file is touched. Write errors
  // raise Exception.
  bool CreateBatchFile(const std::string& sessionFile, const std::string& logFile,
                       const std::string& batchFile, std::string& message);
  // The options as CreateBatchFile fills them (for the dialog and tests).
  void FillBatchOptions(TLogonBatchOptions& options) const;

  static void SetDialogFactory(TDialogFactory factory);

 private:
  std::string FKindWord;
  TDBLogonOption* FSourceLogon = nullptr;
  TDBLogonOption* FDestLogon = nullptr;
  std::string FExecutablePath;
};

// The parameter text with the value of the first `password="` masked as six
// asterisks; the text after the value's closing quote is kept (all of it is
// dropped when the value has no closing quote). Unchanged without one.
std::string MaskedParams(const std::string& text);
// The same for a text known to carry `password` as that value: masks exactly
// that value even when it holds a double quote. Falls back to MaskedParams.
std::string MaskedParams(const std::string& text, const std::string& password);

// The default log and script paths of a session file: its final extension
// (in the file name, never in a folder name) replaced by ".log" and
// BatchFileExt, or those appended when it has none.
std::string DefaultBatchLogFile(const std::string& sessionFile);
std::string DefaultBatchFile(const std::string& sessionFile);

// The script texts. ShellScriptText: "#!/bin/sh" and the exec line, LF ends,
// every path single-quoted. WindowsBatchText: one line + CR LF, paths in
// double quotes ("%" doubled so that cmd leaves it alone).
std::string ShellScriptText(const std::string& executable, const std::string& paramName,
                            const std::string& sessionFile, const std::string& logFile);
std::string WindowsBatchText(const std::string& executable, const std::string& paramName,
                             const std::string& sessionFile, const std::string& logFile);
// A word the POSIX shell passes through unchanged: in single quotes, each
// "'" written as '\''.
std::string ShellQuote(const std::string& text);
// The full path of the running executable (empty when it cannot be found).
std::string RunningExecutablePath();

}  // namespace qm
