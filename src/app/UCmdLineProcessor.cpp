/*
 * Turns name=value arguments into a run without a window and an exit status. Execute checks every
 * argument and the log file before it attaches the log, then hands over to Dispatch, which logs on
 * and starts one job: a workspace, a session or an SQL script. A workspace is a loop over
 * RunSession, and each session runs through a TConvertSessionCmdHandler, either on the run's own
 * connection or spread over several. Failures travel as a status kept by Fail, where the first one
 * wins, while a stop signal overrides it. The row count that the stop message reports is summed in
 * FRowsDone as sessions end.
 */
#include "app/UCmdLineProcessor.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "app/UCmdLineProgress.h"
#include "app/UConvertApp.h"
#include "common/UException.h"
#include "common/UFolders.h"
#include "common/ULog.h"
#include "common/ULogAppender.h"
#include "common/ULogger.h"
#include "common/UMyIniFile.h"
#include "common/USettings.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniSqlExecutor.h"
#include "db/access/UDbSession.h"
#include "db/access/UUniConnection.h"
#include "db/access/UUniQuery.h"
#include "db/access/UUniScript.h"
#include "engine/UOutputer.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionExecutor.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UFolderLoadRunner.h"
#include "session/UTableDestOptions.h"

namespace qm {

namespace {

// The text of a file as lines (CR LF, LF or CR), decoded like every text file
// the program reads. Raises when the file cannot be read.
TStringList ReadTextLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Exception("Can not open file: " + path);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return SplitLines(DecodeTextFile(bytes));
}

// Only the first "=" splits, so "a=b=c" gives "a". A word without "=" gives an empty name, which
// matches nothing in LogonFromParams.
std::string ParamName(const std::string& param) {
  size_t eq = param.find('=');
  return eq == std::string::npos ? std::string() : param.substr(0, eq);
}

// Edit distance of two short names, for proposing the name that was meant.
size_t EditDistance(const std::string& a, const std::string& b) {
  // One row of the distance table is kept and overwritten in place. Before the pass for a[i - 1],
  // row[j] is the cost of turning the first i - 1 characters of a into the first j of b.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // The old row[j] has to be saved before it is overwritten: it is the diagonal value for the
      // next column. Without it a substitution would be priced from the new row.
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The known name closest to a mistyped one, when it is close enough to be a typing slip.
std::string ClosestName(const std::string& name, const TStringList& known) {
  std::string best;
  // Starting at 3 with a strict comparison accepts distances 0 to 2 only, and the first name in
  // the list wins a tie. "sesion" is 1 away from "session" and is proposed; "abc" is 3 away from
  // "sql" and is not.
  size_t bestDistance = 3;
  for (const std::string& k : known) {
    // Only the typed name is lowered, so the known names have to be in lower case already or each
    // capital would count as an edit.
    size_t d = EditDistance(LowerCase(name), k);
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  return best;
}

// An empty file, or one without the section a saved session has, would load as
// a session of defaults and fail later with a message about something else.
void CheckSessionText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (Trim(DecodeTextFile(bytes)).empty()) throw Exception("The session file " + path + " is empty.");
  // One section with a known name is enough, in any case and at any position; other sections
  // beside it are ignored.
  for (const std::string& section : TIniFile(path).ReadSections()) {
    for (const char* known : {"Load", "Unload", "Import", "Export", "Convert"}) {
      if (SameText(section, known)) return;
    }
  }
  throw Exception("The session file " + path + " has no [Load] section: it is not a saved session.");
}

}  // namespace

// Gathers all problems instead of stopping at the first, so that CheckParamNames can print them
// together. An empty result means that check and checkrows can be used as given.
TStringList CheckParamProblems(const TStringList& params) {
  TStringList problems;
  const std::string check = CmdParamValue(params, "check");
  if (!check.empty() && !SameText(check, "yes") && !SameText(check, "no"))
    problems.push_back("check=" + check + ": the value must be yes or no");
  // A script runs as written and commits what it does: it has no rows to check.
  if (SameText(check, "yes") && CmdParamValue(params, "workspace").empty() &&
      CmdParamValue(params, "session").empty()) {
    // Reached only with check=yes and neither a session nor a workspace. When one of those is
    // present Dispatch picks it ahead of any script, so the script would not run and needs no
    // refusal.
    for (const char* script : {"sql", "dest_sql", "source_sql"})
      if (!CmdParamValue(params, script).empty())
        problems.push_back(std::string("check=yes checks sessions and workspaces; an SQL script (") + script +
                           "=) cannot be checked and would run as written");
  }
  const std::string rows = CmdParamValue(params, "checkrows");
  if (!rows.empty()) {
    // Text that is no number gives an empty optional and is refused with the same message as 0 or
    // -5. The upper bound is the largest 32-bit int, which lets RunSession narrow the value to int
    // without loss.
    const std::optional<int64_t> n = TryStrToInt64(rows);
    if (!n || *n < 1 || *n > 0x7fffffff)
      problems.push_back("checkrows=" + rows + ": the value must be a whole number from 1 to 2147483647");
    else if (!SameText(check, "yes"))
      problems.push_back("checkrows=" + rows + " limits a check: add check=yes");
  }
  return problems;
}

// The name compares without regard to case, the first match wins and only the first "=" splits:
// "logfile=a=b" gives "a=b". An absent parameter and one with a blank value both give an empty
// string, so callers treat them alike.
std::string CmdParamValue(const TStringList& params, const std::string& name) {
  for (const std::string& p : params) {
    size_t eq = p.find('=');
    if (eq != std::string::npos && SameText(p.substr(0, eq), name)) return Trim(p.substr(eq + 1));
  }
  return "";
}

// ------------------------------------------------------------ session handler

bool TConvertSessionCmdHandler::Execute(const std::string& sessionPath, const std::string& logFile) {
  // The file's text is checked before the factory builds a session from it, and the options of the
  // command line are set on the session before anything looks at them. Returns false when items
  // failed; raises when the session could not be prepared or its execution raised.
  if (!FFactory) throw Exception("Sessions cannot be run: the program was started without session support");
  CheckSessionText(sessionPath);
  std::unique_ptr<TConvertSession> session = FFactory->CreateSession(sessionPath);
  // Only switches the check on. Without check=yes the session keeps the value it was created with,
  // whereas the row limit below is overwritten in both cases.
  if (FCheck) session->Misc().CheckOnly = true;
  session->Misc().CheckRows = FCheckRows;
  // A folder session whose folder is gone has no items and would end as a
  // success; it is as much a load failure as a one-workbook session's missing
  // workbook. (An existing folder without new workbooks is a normal run.)
  if (session->ItemCount() == 0) {
    // DataFolder is read from the file again, under the section name the session reports. A
    // session without that key passes and simply runs with no items.
    const std::string folder = TMyIniFile(sessionPath).ReadString(session->SectionName, "DataFolder", "");
    if (!folder.empty() && !DirectoryExists(folder))
      throw Exception("The folder " + folder + " of session " + sessionPath + " does not exist.");
  }
  // A check moves nothing, so the move folder need not be ready.
  if (!session->Misc().CheckOnly) session->CheckBeforeRun();
  // A check runs its items one after another: each lane would load its own session file,
  // without the check that the command line set on this one.
  if (FConnections > 1 && !session->Misc().CheckOnly && TFolderLoadRunner::IsFolderSession(*session))
    return ExecuteOverConnections(*session, sessionPath, logFile);
  // The executor below receives plain pointers to the session and this outputer. Both are declared
  // before it, so they are destroyed after it; keep that order.
  auto outputer =
      std::make_unique<TCmdLineOutputer>(FFactory->CreateOutputer(sessionPath, logFile), FProgress);
  std::unique_ptr<TSessionExecutor> executor = FFactory->CreateExecutor(sessionPath);
  // The current options are a pointer into this session, which dies at the end of this method.
  // That is why finish resets it on both the normal and the exception path.
  SetCurrentConvertTypeOptions(&session->ConvertTypeOptions());
  executor->SetSession(session.get());
  executor->SetOutputer(outputer.get());
  executor->SetCommandLine(true);
  // Null when the factory supplies another kind of executor. Such a run has no stop target, leaves
  // the row count as it was, and is judged by the result of Execute alone.
  auto* convert = dynamic_cast<TConvertSessionExecutor*>(executor.get());
  SetStopTarget(convert);
  // The rows done are those the items' accounts say were reached, on every road out:
  // the row whose batch was cancelled in flight was read too, though progress never showed it.
  const auto finish = [&] {
    // The stop target is withdrawn first, while the executor still exists, so that a later stop
    // request is not directed at a destroyed object.
    SetStopTarget(nullptr);
    if (convert) FRowsDone = convert->RowsReached();
    SetCurrentConvertTypeOptions(nullptr);
  };
  bool ok = false;
  try {
    ok = executor->Execute();
  } catch (...) {
    finish();
    throw;
  }
  finish();
  // Execute returning true is not enough: a run that went through to its end with a failed item
  // still has to come back as false, which RunSession turns into ExitItemFailed.
  return ok && (!convert || convert->AllSucceeded());
}

// Loads one folder session over FConnections lanes, each with its own copy of the session made
// from the same file. The session passed in serves the runner for the items and the conversion
// options. Needs a destination factory and the logon callback from SetConnections.
bool TConvertSessionCmdHandler::ExecuteOverConnections(TConvertSession& session,
                                                       const std::string& sessionPath,
                                                       const std::string& logFile) {
  TDBObjectFactory* main = DestDBObjectFactory();
  if (!main || !FLaneLogOn)
    throw Exception("connections=" + IntToStr(FConnections) + ": the program has no database logon to open " +
                    "more connections with");
  // Lane 0 shares the run's own connection, which does nothing while the lanes load;
  // every other lane logs on anew, as the run did.
  std::vector<std::unique_ptr<TDBObjectFactory>> logons;
  // Called with the lane's number, counted from 0. It grows logons and swaps the destination
  // factory in force without a lock, so calls to it must come one after another.
  auto makeLane = [&](int lane) {
    TDBObjectFactory* factory = main;
    if (lane > 0) {
      // logons owns the extra factories and is declared before the runner, so they outlive it.
      // Holding them by unique_ptr keeps their addresses valid when the vector grows for the next
      // lane.
      logons.push_back(std::make_unique<TDBObjectFactory>(main->KindName()));
      // Messages count connections from 1: with connections=3, a failed logon of lane 1 reads
      // "Connection 2 of 3".
      if (!FLaneLogOn(*logons.back()))
        throw Exception("Connection " + IntToStr(lane + 1) + " of " + IntToStr(FConnections) +
                        " could not log on; nothing was loaded");
      factory = logons.back().get();
    }
    // The session's destination is bound to the destination factory in force while it loads.
    SetDestDBObjectFactory(factory);
    // The main factory is put back whether or not the session loads. Otherwise whatever asks for
    // the destination next would get this lane's connection.
    try {
      auto laneSession = FFactory->CreateSession(sessionPath);
      SetDestDBObjectFactory(main);
      return laneSession;
    } catch (...) {
      SetDestDBObjectFactory(main);
      throw;
    }
  };
  // Unlike in Execute, the outputer is not wrapped in a TCmdLineOutputer: progress counts
  // workbooks over all lanes and arrives through the hook below.
  auto outputer = FFactory->CreateOutputer(sessionPath, logFile);
  TFolderLoadRunner runner(FConnections, makeLane);
  runner.SetSession(&session);
  runner.SetOutputer(outputer.get());
  runner.SetCommandLine(true);
  if (FProgress) {
    FProgress->StartItem("0 of " + IntToStr(session.ItemCount()) + " workbooks", -1);
    runner.SetProgressHook([this](int done, int items, int64_t rows) {
      FProgress->SetLabel(IntToStr(done) + " of " + IntToStr(items) + " workbooks");
      FProgress->Update(rows);
    });
  }
  SetCurrentConvertTypeOptions(&session.ConvertTypeOptions());
  SetStopTarget(&runner);
  bool ok = false;
  try {
    ok = runner.Execute();
  } catch (...) {
    // Same duties as finish in Execute: the runner and the session's options must no longer be
    // reachable through the global pointers once this method is left. The progress item is closed
    // here too, with the rows read so far.
    SetStopTarget(nullptr);
    SetCurrentConvertTypeOptions(nullptr);
    if (FProgress) FProgress->FinishItem(runner.RowsRead());
    throw;
  }
  SetStopTarget(nullptr);
  SetCurrentConvertTypeOptions(nullptr);
  FRowsDone = runner.RowsRead();
  if (FProgress) {
    // The label is written once more from the runner's final count, so a run that ended early
    // shows, for example, "5 of 12 workbooks".
    FProgress->SetLabel(IntToStr(runner.ItemsDone()) + " of " + IntToStr(session.ItemCount()) + " workbooks");
    FProgress->FinishItem(FRowsDone);
  }
  return ok && runner.AllSucceeded();
}

// ------------------------------------------------------------ base processor

TCmdLineProcessor::TCmdLineProcessor(TStringList args) : FParams(std::move(args)) {}

// The loggers were given a plain pointer to the appender that this object owns, so it has to be
// detached before the member is destroyed. Both loggers are cleared whatever the loglevel was.
TCmdLineProcessor::~TCmdLineProcessor() {
  if (FAppender) {
    TLog::GetLogger(TLog::CmdLineName).RemoveAppender(FAppender.get());
    TLog::Global().RemoveAppender(FAppender.get());
  }
}

TLogger& TCmdLineProcessor::Log() const {
  return TLog::GetLogger(TLog::CmdLineName);
}

// Keeps the first failure. When RunSession sets ExitSessionFailed and rethrows, the
// Fail(ExitUnexpected) in Execute changes nothing and the more precise status survives.
void TCmdLineProcessor::Fail(int status) {
  if (FExitStatus == ExitSuccess) FExitStatus = status;
}

std::ostream& TCmdLineProcessor::Err() const {
  return FErr ? *FErr : std::cerr;
}

// A derived class has to return its whole list, these names included, in lower case: a name
// missing from it is refused by CheckParamNames.
TStringList TCmdLineProcessor::KnownParamNames() const {
  return {"logfile", "loglevel"};
}

std::string TCmdLineProcessor::UsageText() const {
  return "Usage: " + FProgramName + " name=value ...\n";
}

// Collects the problems of all parameters, then prints them to the error stream rather than the
// log, whose appender is attached only later by ParseParams.
bool TCmdLineProcessor::CheckParamNames() {
  const TStringList known = KnownParamNames();
  TStringList problems;
  for (const std::string& p : FParams) {
    const size_t eq = p.find('=');
    // A word without "=" names nothing and is ignored (a scheduler may append
    // the job's name this way).
    if (eq == std::string::npos) continue;
    const std::string name = p.substr(0, eq);
    if (Trim(name).empty()) {
      problems.push_back("parameter \"" + p +
                         "\" has no name before \"=\" (write name=value without blanks around \"=\")");
      continue;
    }
    bool found = false;
    for (const std::string& k : known) found = found || SameText(k, name);
    if (found) continue;
    // Reached only for names that did not match as typed. " session=x" gets this advice instead of
    // being called unknown, since lookups do not trim names.
    if (Trim(name) != name) {
      problems.push_back("parameter name \"" + name + "\" has blanks around it: write " + Trim(name) +
                         "=value, without blanks around \"=\"");
      continue;
    }
    std::string line = "unknown parameter \"" + name + "\"";
    if (std::string close = ClosestName(name, known); !close.empty())
      line += " (did you mean " + close + "?)";
    problems.push_back(line);
  }
  if (std::string progress = ParamValue("progress");
      !progress.empty() && !SameText(progress, "yes") && !SameText(progress, "no")) {
    problems.push_back("progress=" + progress + ": the value must be yes or no");
  }
  for (const std::string& problem : CheckParamProblems(FParams)) problems.push_back(problem);
  // Text that is no number becomes 0 and so falls below the lower bound: "abc" and "0" are refused
  // by the same test. An empty value counts as not given.
  if (std::string n = ParamValue("connections");
      !n.empty() && (StrToIntDef(n, 0) < 1 || StrToIntDef(n, 0) > TLoadSettings::MaxConnections)) {
    problems.push_back("connections=" + n + ": the value must be a whole number from 1 to " +
                       IntToStr(TLoadSettings::MaxConnections));
  }
  if (std::string level = ParamValue("loglevel");
      !level.empty() && !SameText(level, "debug") && !SameText(level, "info")) {
    problems.push_back("loglevel=" + level + ": the value must be debug or info");
  }
  if (problems.empty()) return true;
  for (const std::string& line : problems) Err() << FProgramName << ": " << line << "\n";
  Err() << FProgramName << ": known parameters: " << JoinStrings(known, ", ") << "\n";
  Err() << FProgramName << ": nothing was run; " << FProgramName << " --help shows the usage\n";
  return false;
}

// Finds out whether the log file could be written before anything runs. An existing file needs
// write permission; for a new one its folder is tested instead.
bool TCmdLineProcessor::CheckLogFile() {
  const std::string path = ParamValue("logfile");
  if (path.empty()) return true;
  // Probe without creating the file: a run that logs nothing leaves no file behind.
  std::string problem;
  if (DirectoryExists(path)) {
    problem = "it is a folder";
  } else if (FileExists(path)) {
    if (::access(path.c_str(), W_OK) != 0) problem = std::strerror(errno);
  } else {
    std::string folder = ExtractFileDir(path);
    // A bare name such as "run.log" has no folder part and means the current directory.
    if (folder.empty()) folder = ".";
    if (!DirectoryExists(folder))
      problem = "the folder " + folder + " does not exist";
    else if (::access(folder.c_str(), W_OK | X_OK) != 0)
      problem = "the folder " + folder + ": " + std::strerror(errno);
  }
  if (problem.empty()) return true;
  Err() << FProgramName << ": can not write the log file " << path << ": " << problem
        << "; nothing was run\n";
  return false;
}

// Runs after CheckLogFile has accepted the path and before Dispatch, so that the messages of the
// logon already reach the file.
void TCmdLineProcessor::ParseParams() {
  FLogFile = ParamValue("logfile");
  FAppender = std::make_unique<TFileLogAppender>(FLogFile);
  FAppender->SetInfoThreshold();
  Log().AddAppender(FAppender.get());
  // loglevel=debug also writes the engine's own trace (each step of a load) into the file.
  if (SameText(ParamValue("loglevel"), "debug")) {
    // Replaces the info threshold set above. The one appender then serves two loggers, which the
    // destructor relies on when it detaches from both.
    FAppender->SetDebugThreshold();
    TLog::Global().AddAppender(FAppender.get());
  }
}

// Returns false when there was nothing to do, the parameters were refused or an exception ended
// the run. True does not mean success: failures that Dispatch records through Fail show only in
// the exit status.
bool TCmdLineProcessor::Execute() {
  if (FParams.empty()) return false;
  // A help word at any position wins over all other parameters, and it is answered before they are
  // checked, so it works beside a mistyped one.
  for (const std::string& p : FParams) {
    if (p == "--help" || p == "-h") {
      (FOut ? *FOut : std::cout) << UsageText();
      return true;
    }
  }
  if (!CheckParamNames()) {
    FExitStatus = ExitUsage;
    return false;
  }
  if (!CheckLogFile()) {
    FExitStatus = ExitUnexpected;
    return false;
  }
  ParseParams();
  try {
    Dispatch();
  } catch (const std::exception& e) {
    Log().Error(e.what());
    Fail(ExitUnexpected);
    return false;
  }
  return true;
}

// ------------------------------------------------------------ database processor

void TDBConvertCmdLineProcessor::Dispatch() {
  // Starts at most one job, in the order workspace, session, source_sql, dest_sql, sql. With
  // session=a.xlf and sql=b.sql only the session runs.
  FSessionPath = ParamValue("session");
  FWorkspacePath = ParamValue("workspace");
  // CheckBeforeLogon has already reported the problem and set the status.
  if (!CheckBeforeLogon()) return;
  if (!Logon()) {
    // A command line that names nothing to run and no database (a bare word)
    // asked for nothing, so nothing failed.
    bool asked = HasRunParameter() || LogonFromParams();
    if (asked) Fail(ExitLogonFailed);
    return;
  }
  if (!FWorkspacePath.empty()) {
    RunStoppable([this] { RunWorkspace(FWorkspacePath); });
  } else if (!FSessionPath.empty()) {
    RunStoppable([this] { RunSession(FSessionPath); });
  } else if (std::string path = ParamValue("source_sql"); !path.empty()) {
    RunSqlFile(path, TSqlMode::Source);
  } else if (std::string destPath = ParamValue("dest_sql"); !destPath.empty()) {
    RunSqlFile(destPath, TSqlMode::Dest);
  } else if (std::string checkPath = ParamValue("sql"); !checkPath.empty()) {
    RunSqlFile(checkPath, TSqlMode::Check);
  }
}

// Refusals that need no database come before the logon, so that they are what the user
// reads, not a logon failure that the missing file or database caused.
bool TDBConvertCmdLineProcessor::CheckBeforeLogon() {
  // A workspace comes first in Dispatch, so a session or source_sql given beside it does not
  // matter here.
  if (!FWorkspacePath.empty()) return true;
  if (!FSessionPath.empty() && !FileExists(FSessionPath)) {
    ReportError("session file: " + FSessionPath + " not exists.");
    Fail(ExitSessionFailed);
    return false;
  }
  // Asked only without a session, because with one the script would not be chosen.
  if (FSessionPath.empty() && !FSourceLogon && !ParamValue("source_sql").empty()) {
    RefuseSourceSql();
    return false;
  }
  return true;
}

// Wraps a session or workspace run with the progress line and the stop signals. The handlers are
// removed on both ways out, and a stop is reported even when the run ended in an exception.
void TDBConvertCmdLineProcessor::RunStoppable(const std::function<void()>& run) {
  const std::string progress = LowerCase(ParamValue("progress"));
  // An explicit progress value decides in any case; without one the line is shown only if standard
  // error is a terminal, which keeps it out of redirected output.
  const bool show = progress.empty() ? ::isatty(STDERR_FILENO) == 1 : progress == "yes";
  if (show) FProgress = std::make_unique<TCmdLineProgress>(Err());
  FRowsDone = 0;
  InstallStopSignals();
  try {
    run();
  } catch (...) {
    RemoveStopSignals();
    if (StopSignal() != 0) ReportStop();
    throw;
  }
  RemoveStopSignals();
  if (StopSignal() != 0) ReportStop();
  FProgress.reset();
}

void TDBConvertCmdLineProcessor::ReportStop() {
  const std::string line =
      "Stopped by signal " + SignalName(StopSignal()) + " after " + IntToStr(FRowsDone) + " rows";
  Log().Warn(line);
  Err() << ProgramName() << ": " << line << "\n";
  // Set directly, not through Fail, so a stop replaces the status of an item that failed earlier.
  // SIGINT is signal 2 and gives 130, SIGTERM is 15 and gives 143.
  SetExitStatus(ExitStoppedBase + StopSignal());
}

// False without a session path or when its file is missing. A workspace or script given alone
// therefore has no section to log on from and depends on logon parameters.
bool TDBConvertCmdLineProcessor::SessionHasSection(const std::string& section) const {
  if (FSessionPath.empty() || !FileExists(FSessionPath)) return false;
  TIniFile ini(FSessionPath);
  for (const std::string& name : ini.ReadSections()) {
    if (SameText(name, section)) return true;
  }
  return false;
}

// Parameters take precedence over the section of the session file; the missing message is for when
// neither exists. An exception from the logon is reported and becomes false, so callers see a
// single kind of failure.
bool TDBConvertCmdLineProcessor::LogonSide(TDBObjectFactory& logon, bool fromParams, const char* section,
                                           const char* missingMessage) {
  try {
    if (fromParams) return logon.Logon().LogonFromParams(Params());
    if (SessionHasSection(section)) return logon.Logon().LogonFromIni(FSessionPath, section);
  } catch (const std::exception& e) {
    ReportError(e.what());
    return false;
  }
  ReportError(missingMessage);
  return false;
}

// The command line overrides the configured setting. CheckParamNames has already refused values
// that are no number or out of range.
int TDBConvertCmdLineProcessor::Connections() const {
  const std::string value = ParamValue("connections");
  if (value.empty()) return TLoadSettings::Instance().Connections;
  return StrToIntDef(value, 1);
}

void TDBConvertCmdLineProcessor::ReportError(const std::string& line) {
  Log().Error(line);
  // Not only in the log: without a logfile nothing else tells the user why the run ended.
  Err() << ProgramName() << ": " << line << "\n";
}

void TDBConvertCmdLineProcessor::RefuseSourceSql() {
  ReportError(
      "source_sql: this program has no source database; run the script on the destination with dest_sql=");
  Fail(ExitScriptFailed);
}

// Every parameter the program reads must be listed, or CheckParamNames refuses it. The logon
// settings appear in two spellings, with and without the oracle_ prefix.
TStringList TDBConvertCmdLineProcessor::KnownParamNames() const {
  return {"session",         "workspace",       "sql",
          "dest_sql",        "source_sql",      "logfile",
          "loglevel",        "progress",        "check",
          "checkrows",       "oracle_username", "username",
          "oracle_password", "password",        "oracle_database",
          "database",        "oracle_mode",     "mode",
          "oracle_unicode",  "unicode",         "connections"};
}

// The limits, defaults and exit statuses are written out by hand here, so a change to the checks
// or the status constants needs a change to this text as well.
std::string TDBConvertCmdLineProcessor::UsageText() const {
  const std::string& p = ProgramName();
  return "Usage: " + p +
         " name=value ...\n"
         "Without parameters " +
         p +
         " starts its desktop interface (when built with it); with parameters it\n"
         "runs without a window: it logs on, runs a session, a workspace or an SQL script, and appends what\n"
         "happened to the log file.\n"
         "\n"
         "  session=FILE          run one session file (.xlf: a sheet into a table; .xln: a folder of "
         "workbooks)\n"
         "  workspace=FILE        run every session listed in FILE, one path a line (blank lines and lines\n"
         "                        starting with # are skipped)\n"
         "  sql=FILE              run an SQL script on the database\n"
         "  dest_sql=FILE         run an SQL script on the destination database\n"
         "  logfile=FILE          append the run's messages to FILE (without it nothing is written)\n"
         "  loglevel=debug|info   debug also writes each step of the load into the log file (default: info)\n"
         "  progress=yes|no       a progress line on standard error (default: only when it is a terminal)\n"
         "  check=yes|no          check the session without loading it: every row is converted and sent to\n"
         "                        the database, then rolled back; the rows that would be refused go to the\n"
         "                        bad file's name with .check before its extension (default: no)\n"
         "  checkrows=N           with check=yes: check only the first N rows of each item\n"
         "  oracle_username=USER  (or username=)  Oracle user\n"
         "  oracle_password=PASS  (or password=)  its password\n"
         "  oracle_database=DB    (or database=)  host:port:SID, or a net service name (tnsnames.ora)\n"
         "  oracle_mode=MODE      (or mode=)      normal, sysdba or sysoper\n"
         "  oracle_unicode=BOOL   (or unicode=)   true or false\n"
         "  connections=N         load the workbooks of a folder session over N connections at once (1 to\n"
         "                        32; default: [Load] Connections of config.ini, else 1)\n"
         "\n"
         "Without logon parameters the logon comes from the session file's TargetDB section.\n"
         "Names compare without regard to case; write name=value as one word, without blanks around \"=\".\n"
         "SIGINT (Ctrl-C) or SIGTERM stops the run after the current batch (a database call that does\n"
         "not end within half a second is cancelled), rolling back what the item has not committed; a\n"
         "second one ends it at once.\n"
         "\n"
         "Exit status: 0 every item succeeded (a check: every row would load); 1 unexpected error, or the\n"
         "run could not start; 2 logon failed; 3 a session or workspace file is missing, invalid or could\n"
         "not be loaded; 4 an item failed or was loaded only partly (a check: some rows would be refused);\n"
         "5 an SQL script failed; 64 a parameter is not known; 130 or 143 stopped by SIGINT or SIGTERM.\n";
}

// Decides by name only: "database=" or "oracle_database=" selects the logon from parameters, while
// username= and password= alone do not, and the session file's section is used.
bool TDBConvertCmdLineProcessor::LogonFromParams() const {
  for (const std::string& p : Params()) {
    const std::string name = LowerCase(ParamName(p));
    if (name.find("database") != std::string::npos || name.find("server") != std::string::npos) return true;
  }
  return false;
}

// Holds the same names that Dispatch tests. A new kind of job has to be added in both places, or
// its failed logon would end with a success status.
bool TDBConvertCmdLineProcessor::HasRunParameter() const {
  for (const char* name : {"workspace", "session", "source_sql", "dest_sql", "sql"}) {
    if (!ParamValue(name).empty()) return true;
  }
  return false;
}

bool TDBConvertCmdLineProcessor::Logon() {
  // Without any factory there is nothing to log on to, and that counts as success.
  if (!FSourceLogon && !FDestLogon) return true;
  const bool fromParams = LogonFromParams();
  if (FSourceLogon) {
    bool ok = false;
    if (fromParams || SessionHasSection("SourceDB")) {
      ok = LogonSide(*FSourceLogon, fromParams, "SourceDB", "");
    } else if (FSourceLogon == FDestLogon) {
      // Source and destination are the same object here and no parameters were given, so the
      // TargetDB section serves both.
      ok = LogonSide(*FSourceLogon, false, "TargetDB",
                     "Can not logon Source DB, no cmd params, no ini values.");
    } else {
      ReportError("Can not logon Source DB, no cmd params, no ini values.");
    }
    if (!ok) return false;
  }
  // Skipped when both sides share one factory, which the block above has already logged on.
  if (FDestLogon && FDestLogon != FSourceLogon) {
    return LogonSide(*FDestLogon, fromParams, "TargetDB",
                     "Can not logon Target DB, no cmd params, no ini values.");
  }
  return true;
}

void TDBConvertCmdLineProcessor::RunWorkspace(const std::string& path) {
  if (!FileExists(path)) {
    ReportError("workspace file: " + path + " not exists.");
    Fail(ExitSessionFailed);
    return;
  }
  Log().Info(path);
  // One session path a line, blanks around it dropped; blank lines and lines
  // starting with "#" (comments) are skipped.
  for (const std::string& line : ReadTextLines(path)) {
    const std::string session = Trim(line);
    if (session.empty() || session[0] == '#') continue;
    // A stop signal ends the workspace after the session it stopped.
    if (StopSignal() != 0) break;
    RunSession(session);
  }
}

void TDBConvertCmdLineProcessor::RunSession(const std::string& path) {
  if (!FileExists(path)) {
    ReportError("session file: " + path + " not exists.");
    Fail(ExitSessionFailed);
    return;
  }
  Log().Info(path);
  if (!SessionFactory() || !SessionFactory()->IsSessionFile(path)) {
    ReportError("invalid session file: " + path);
    Fail(ExitSessionFailed);
    return;
  }
  TConvertSessionCmdHandler handler(SessionFactory());
  handler.SetProgress(FProgress.get());
  // Empty when checkrows was not given, and then 0 is passed on.
  const std::optional<int64_t> checkRows = TryStrToInt64(ParamValue("checkrows"));
  handler.SetCheck(SameText(ParamValue("check"), "yes"), checkRows ? static_cast<int>(*checkRows) : 0);
  // Further lanes log on through the same call, with the same parameters or section, as the
  // destination in Logon.
  handler.SetConnections(Connections(), [this](TDBObjectFactory& logon) {
    return LogonSide(logon, LogonFromParams(), "TargetDB",
                     "Can not logon Target DB, no cmd params, no ini values.");
  });
  bool ok = false;
  try {
    ok = handler.Execute(path, LogFile());
  } catch (...) {
    // The session could not be created or loaded: the run ends here.
    Fail(ExitSessionFailed);
    throw;
  }
  // Added, not assigned, because a workspace calls this once per session: 500 rows and then 120
  // make a stop message of 620.
  FRowsDone += handler.RowsDone();
  if (!ok) Fail(ExitItemFailed);
}

// Runs the statements of one script in order on the connection that the mode selects and stops at
// the first that raises. The exception ends here, so the caller learns of it only through the
// status.
void TDBConvertCmdLineProcessor::RunSqlFile(const std::string& path, TSqlMode mode) {
  TDBObjectFactory* logon = nullptr;
  switch (mode) {
    case TSqlMode::Source:
      logon = FSourceLogon;
      break;
    case TSqlMode::Dest:
      logon = FDestLogon;
      break;
    case TSqlMode::Check:
      // A plain sql= script prefers the source database and falls back to the destination.
      logon = FSourceLogon ? FSourceLogon : FDestLogon;
      break;
  }
  if (!logon && mode == TSqlMode::Source) {
    RefuseSourceSql();
    return;
  }
  if (!logon) {
    Log().Error("can not execute sql file, check your parameter sql/source_sql/dest_sql.");
    Fail(ExitScriptFailed);
    return;
  }
  Log().Info("start execute sql.");
  // Stays 0 until the first statement starts, which tells a failure to connect or to open the file
  // from one inside the script.
  int line = 0;
  try {
    TUniConnection& connection = logon->Logon().Connection();
    if (!connection.Connected()) connection.Connect();
    // The script as written: line breaks inside literals stay what they are.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception("Can not open file: " + path);
    const std::string text =
        DecodeTextFile(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    const std::vector<TScriptStatement> statements = SplitScript(text);
    Log().Info(path + ": " + IntToStr(static_cast<int64_t>(statements.size())) + " statements");
    const TUniParams noParams;
    for (const TScriptStatement& st : statements) {
      // Has to be set before the statement runs, since the handler below names this line when it
      // raises.
      line = st.StartLine;
      Log().Info("line " + IntToStr(st.StartLine) + ": " + st.Text);
      // Run as written: "&" and ":name" in a statement are text here, not macros or parameters.
      connection.Session().CreateStatement(st.Text, {})->Execute(noParams, 1, 0);
    }
  } catch (const std::exception& e) {
    Log().Error(std::string("exception: ") + e.what());
    if (line > 0)
      Log().Error("The script stopped at the statement of line " + IntToStr(line) + " of " + path + ".");
    Fail(ExitScriptFailed);
  }
  Log().Info("end execute sql.");
}

}  // namespace qm
