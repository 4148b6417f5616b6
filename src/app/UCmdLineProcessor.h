// The command-line mode: reads name=value parameters, logs on to the
// destination database, runs one session file, every session of a workspace
// file or one SQL script, writes what happened to the `logfile` and returns
// an exit status that tells a scheduled job whether the run succeeded.
// Never shows a window. Parameter names compare without regard to case.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "app/UCmdLineProgress.h"
#include "common/UClassRegistry.h"
#include "common/UTextUtils.h"

namespace qm {

class TLogger;
class TFileLogAppender;
class TConvertSessionObjectFactory;
class TDBConvertObjectFactory;
class TDBObjectFactory;
class TConvertSession;

// Exit statuses of the command-line mode. When several things go wrong in one
// run (a workspace), the first failure's status is the one returned.
enum TCmdLineExitStatus : int {
  ExitSuccess = 0,        // everything ran and every item succeeded (or there was nothing to run)
  ExitUnexpected = 1,     // an unexpected error ended the run
  ExitLogonFailed = 2,    // no logon values, or the connection failed
  ExitSessionFailed = 3,  // a session or workspace file is missing, invalid or could not be loaded
  ExitItemFailed = 4,     // an item of a session failed or was loaded only partly
  ExitScriptFailed = 5,   // an SQL script failed, or no database for the chosen script mode
  ExitUsage = 64,         // a parameter name is not known or malformed (the message is on standard error)
  // A run stopped by SIGINT or SIGTERM returns 128 + the signal's number, as the shell reports a
  // program that the signal ended: 130 (SIGINT) or 143 (SIGTERM).
  ExitStoppedBase = 128,
};

// Value of the first parameter with that name (text before the first "=",
// without regard to case); the value is the text after that "=", trimmed.
// Parameters without "=" match no name.
std::string CmdParamValue(const TStringList& params, const std::string& name);

// What is wrong with the check parameters (check=yes|no, checkrows=N, which
// needs check=yes; a check of an SQL script alone), one line each; empty when nothing is.
TStringList CheckParamProblems(const TStringList& params);

// Runs one session file for the command line: creates the session, a log-file
// outputer and the executor, publishes the session's conversion type, runs it.
class TConvertSessionCmdHandler : public TObject {
 public:
  explicit TConvertSessionCmdHandler(TConvertSessionObjectFactory* factory) : FFactory(factory) {}
  // True when the session ran and every item succeeded. A session that cannot be
  // created or loaded raises. A stop signal stops the run after the current batch.
  bool Execute(const std::string& sessionPath, const std::string& logFile);
  // The progress line to draw (not owned; null: none).
  void SetProgress(TCmdLineProgress* progress) { FProgress = progress; }
  // Rows read (written or rejected) by the last Execute.
  int64_t RowsDone() const { return FRowsDone; }
  // Runs the session as a check (check=yes), of the first rows of each item
  // when rows > 0 (checkrows=N); without it the session's own CheckOnly holds.
  void SetCheck(bool check, int rows) {
    FCheck = check;
    FCheckRows = rows;
  }
  // Loads the workbooks of a folder session over n connections at once; logOn logs a
  // new destination logon on as the run's own was (n below 2: one after another).
  using TLaneLogOn = std::function<bool(TDBObjectFactory& logon)>;
  void SetConnections(int n, TLaneLogOn logOn) {
    FConnections = n;
    FLaneLogOn = std::move(logOn);
  }

 private:
  bool ExecuteOverConnections(TConvertSession& session, const std::string& sessionPath,
                              const std::string& logFile);

  int FConnections = 1;
  TLaneLogOn FLaneLogOn;
  TConvertSessionObjectFactory* FFactory;
  bool FCheck = false;
  int FCheckRows = 0;
  TCmdLineProgress* FProgress = nullptr;
  int64_t FRowsDone = 0;
};

class TCmdLineProcessor : public TObject {
 public:
  explicit TCmdLineProcessor(TStringList args);
  ~TCmdLineProcessor() override;
  TCmdLineProcessor(const TCmdLineProcessor&) = delete;
  TCmdLineProcessor& operator=(const TCmdLineProcessor&) = delete;

  void SetSessionObjectFactory(TConvertSessionObjectFactory* factory) { FSessionFactory = factory; }
  // Checks the parameters, parses them and runs the mode dispatch; false when
  // there is no parameter, a check failed or an exception escaped the dispatch.
  // "--help" or "-h" prints the usage and runs nothing. A parameter name that
  // is not known, or a log file that cannot be written, is reported on the
  // error stream and nothing runs.
  bool Execute();
  // Where the usage and the parameter errors go (std::cout and std::cerr unless set).
  void SetStreams(std::ostream* out, std::ostream* err) {
    FOut = out;
    FErr = err;
  }
  // The program name that starts the error stream's messages.
  void SetProgramName(const std::string& name) { FProgramName = name; }
  // The exit status of the run (TCmdLineExitStatus).
  int ExitStatus() const { return FExitStatus; }

  const TStringList& Params() const { return FParams; }
  std::string ParamValue(const std::string& name) const { return CmdParamValue(FParams, name); }
  const std::string& LogFile() const { return FLogFile; }

 protected:
  virtual void ParseParams();
  virtual void Dispatch() = 0;
  // The parameter names the processor reads (lower case), in the order the usage lists them.
  virtual TStringList KnownParamNames() const;
  // The text "--help" prints.
  virtual std::string UsageText() const;
  std::ostream& Err() const;
  const std::string& ProgramName() const { return FProgramName; }
  // Overrides the first failure's status (a stop by signal decides the status on its own).
  void SetExitStatus(int status) { FExitStatus = status; }
  // Records a failure; the first one decides the exit status.
  void Fail(int status);
  TLogger& Log() const;
  TConvertSessionObjectFactory* SessionFactory() const { return FSessionFactory; }

 private:
  // The checks that come before anything runs; each reports on the error stream.
  bool CheckParamNames();
  bool CheckLogFile();

  TStringList FParams;
  std::string FLogFile;
  std::string FProgramName = "quillmet";
  std::ostream* FOut = nullptr;
  std::ostream* FErr = nullptr;
  TConvertSessionObjectFactory* FSessionFactory = nullptr;
  std::unique_ptr<TFileLogAppender> FAppender;
  int FExitStatus = ExitSuccess;
};

// The processor of a program that loads into a database: logon from the
// parameters or from the session file's logon section, then the session,
// workspace or SQL script run.
class TDBConvertCmdLineProcessor : public TCmdLineProcessor {
 public:
  enum class TSqlMode { Source, Dest, Check };

  using TCmdLineProcessor::TCmdLineProcessor;

  // The logon objects and factories are the application's (not owned; any may be null).
  void SetSourceLogon(TDBObjectFactory* logon) { FSourceLogon = logon; }
  void SetDestLogon(TDBObjectFactory* logon) { FDestLogon = logon; }
  void SetSourceConvertFactory(TDBConvertObjectFactory* factory) { FSourceConvertFactory = factory; }
  void SetDestConvertFactory(TDBConvertObjectFactory* factory) { FDestConvertFactory = factory; }

 protected:
  void Dispatch() override;
  // What can be refused without a database (a missing session file, source_sql); false
  // when the run ends here.
  virtual bool CheckBeforeLogon();
  virtual bool Logon();
  virtual void RunWorkspace(const std::string& path);
  virtual void RunSession(const std::string& path);
  virtual void RunSqlFile(const std::string& path, TSqlMode mode);

  // Whether the logon comes from the parameters: a parameter name holds "database" or "server".
  bool LogonFromParams() const;
  // Whether a session, workspace or script is named.
  bool HasRunParameter() const;
  TStringList KnownParamNames() const override;
  std::string UsageText() const override;

 private:
  bool SessionHasSection(const std::string& section) const;
  // Runs a session or workspace with the stop signals and the progress line.
  void RunStoppable(const std::function<void()>& run);
  // After a stop signal: the log line, the message and the status.
  void ReportStop();
  bool LogonSide(TDBObjectFactory& logon, bool fromParams, const char* section, const char* missingMessage);
  // connections= or, without it, [Load] Connections of config.ini.
  int Connections() const;
  // An error line for the log and standard error.
  void ReportError(const std::string& line);
  // source_sql names a source database this program does not have: status 5.
  void RefuseSourceSql();

  TDBObjectFactory* FSourceLogon = nullptr;
  TDBObjectFactory* FDestLogon = nullptr;
  TDBConvertObjectFactory* FSourceConvertFactory = nullptr;
  TDBConvertObjectFactory* FDestConvertFactory = nullptr;
  std::string FSessionPath;
  std::string FWorkspacePath;
  std::unique_ptr<TCmdLineProgress> FProgress;
  int64_t FRowsDone = 0;
};

}  // namespace qm
