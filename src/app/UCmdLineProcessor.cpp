#include "app/UCmdLineProcessor.h"

#include <fstream>
#include <iterator>

#include "app/UConvertApp.h"
#include "common/UException.h"
#include "common/UFolders.h"
#include "common/ULog.h"
#include "common/ULogAppender.h"
#include "common/ULogger.h"
#include "common/UMyIniFile.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniSqlExecutor.h"
#include "engine/UConvertSessionExecutor.h"
#include "engine/UOutputer.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionObjectFactory.h"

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

std::string ParamName(const std::string& param) {
  size_t eq = param.find('=');
  return eq == std::string::npos ? std::string() : param.substr(0, eq);
}

}  // namespace

std::string CmdParamValue(const TStringList& params, const std::string& name) {
  for (const std::string& p : params) {
    size_t eq = p.find('=');
    if (eq != std::string::npos && SameText(p.substr(0, eq), name)) return Trim(p.substr(eq + 1));
  }
  return "";
}

// ------------------------------------------------------------ session handler

bool TConvertSessionCmdHandler::Execute(const std::string& sessionPath, const std::string& logFile) {
  if (!FFactory) throw Exception("TConvertSessionCmdHandler: no session object factory");
  std::unique_ptr<TConvertSession> session = FFactory->CreateSession(sessionPath);
  std::unique_ptr<TOutputer> outputer = FFactory->CreateOutputer(sessionPath, logFile);
  std::unique_ptr<TSessionExecutor> executor = FFactory->CreateExecutor(sessionPath);
  SetCurrentConvertTypeOptions(&session->ConvertTypeOptions());
  executor->SetSession(session.get());
  executor->SetOutputer(outputer.get());
  executor->SetCommandLine(true);
  bool ok = false;
  try {
    ok = executor->Execute();
  } catch (...) {
    SetCurrentConvertTypeOptions(nullptr);
    throw;
  }
  SetCurrentConvertTypeOptions(nullptr);
  if (auto* convert = dynamic_cast<TConvertSessionExecutor*>(executor.get())) ok = ok && convert->FailedItems() == 0;
  return ok;
}

// ------------------------------------------------------------ base processor

TCmdLineProcessor::TCmdLineProcessor(TStringList args) : FParams(std::move(args)) {}

TCmdLineProcessor::~TCmdLineProcessor() {
  if (FAppender) TLog::GetLogger(TLog::CmdLineName).RemoveAppender(FAppender.get());
}

TLogger& TCmdLineProcessor::Log() const { return TLog::GetLogger(TLog::CmdLineName); }

void TCmdLineProcessor::Fail(int status) {
  if (FExitStatus == ExitSuccess) FExitStatus = status;
}

void TCmdLineProcessor::ParseParams() {
  FLogFile = ParamValue("logfile");
  FAppender = std::make_unique<TFileLogAppender>(FLogFile);
  FAppender->SetInfoThreshold();
  Log().AddAppender(FAppender.get());
}

bool TCmdLineProcessor::Execute() {
  if (FParams.empty()) return false;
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
  FSessionPath = ParamValue("session");
  if (!Logon()) {
    // A command line that names nothing to run and no database (a bare word)
    // asked for nothing, so nothing failed.
    bool asked = HasRunParameter() || LogonFromParams();
    if (asked) Fail(ExitLogonFailed);
    return;
  }
  FWorkspacePath = ParamValue("workspace");
  if (!FWorkspacePath.empty()) {
    RunWorkspace(FWorkspacePath);
  } else if (!FSessionPath.empty()) {
    RunSession(FSessionPath);
  } else if (std::string path = ParamValue("source_sql"); !path.empty()) {
    RunSqlFile(path, TSqlMode::Source);
  } else if (std::string destPath = ParamValue("dest_sql"); !destPath.empty()) {
    RunSqlFile(destPath, TSqlMode::Dest);
  } else if (std::string checkPath = ParamValue("sql"); !checkPath.empty()) {
    RunSqlFile(checkPath, TSqlMode::Check);
  }
}

bool TDBConvertCmdLineProcessor::SessionHasSection(const std::string& section) const {
  if (FSessionPath.empty() || !FileExists(FSessionPath)) return false;
  TIniFile ini(FSessionPath);
  for (const std::string& name : ini.ReadSections()) {
    if (SameText(name, section)) return true;
  }
  return false;
}

bool TDBConvertCmdLineProcessor::LogonSide(TDBObjectFactory& logon, bool fromParams, const char* section,
                                           const char* missingMessage) {
  try {
    if (fromParams) return logon.Logon().LogonFromParams(Params());
    if (SessionHasSection(section)) return logon.Logon().LogonFromIni(FSessionPath, section);
  } catch (const std::exception& e) {
    Log().Error(e.what());
    return false;
  }
  Log().Error(missingMessage);
  return false;
}

bool TDBConvertCmdLineProcessor::LogonFromParams() const {
  for (const std::string& p : Params()) {
    const std::string name = LowerCase(ParamName(p));
    if (name.find("database") != std::string::npos || name.find("server") != std::string::npos) return true;
  }
  return false;
}

bool TDBConvertCmdLineProcessor::HasRunParameter() const {
  for (const char* name : {"workspace", "session", "source_sql", "dest_sql", "sql"}) {
    if (!ParamValue(name).empty()) return true;
  }
  return false;
}

bool TDBConvertCmdLineProcessor::Logon() {
  if (!FSourceLogon && !FDestLogon) return true;
  const bool fromParams = LogonFromParams();
  if (FSourceLogon) {
    bool ok = false;
    if (fromParams || SessionHasSection("SourceDB")) {
      ok = LogonSide(*FSourceLogon, fromParams, "SourceDB", "");
    } else if (FSourceLogon == FDestLogon) {
      ok = LogonSide(*FSourceLogon, false, "TargetDB", "Can not logon Source DB, no cmd params, no ini values.");
    } else {
      Log().Error("Can not logon Source DB, no cmd params, no ini values.");
    }
    if (!ok) return false;
  }
  if (FDestLogon && FDestLogon != FSourceLogon) {
    return LogonSide(*FDestLogon, fromParams, "TargetDB", "Can not logon Target DB, no cmd params, no ini values.");
  }
  return true;
}

void TDBConvertCmdLineProcessor::RunWorkspace(const std::string& path) {
  if (!FileExists(path)) {
    Log().Error("workspace file: " + path + " not exists.");
    Fail(ExitSessionFailed);
    return;
  }
  Log().Info(path);
  // Each line, as written, names one session; a blank line is a missing session.
  for (const std::string& line : ReadTextLines(path)) RunSession(line);
}

void TDBConvertCmdLineProcessor::RunSession(const std::string& path) {
  if (!FileExists(path)) {
    Log().Error("session file: " + path + " not exists.");
    Fail(ExitSessionFailed);
    return;
  }
  Log().Info(path);
  if (!SessionFactory() || !SessionFactory()->IsSessionFile(path)) {
    Log().Error("invalid session file: " + path);
    Fail(ExitSessionFailed);
    return;
  }
  TConvertSessionCmdHandler handler(SessionFactory());
  bool ok = false;
  try {
    ok = handler.Execute(path, LogFile());
  } catch (...) {
    // The session could not be created or loaded: the run ends here.
    Fail(ExitSessionFailed);
    throw;
  }
  if (!ok) Fail(ExitItemFailed);
}

void TDBConvertCmdLineProcessor::RunSqlFile(const std::string& path, TSqlMode mode) {
  TDBObjectFactory* logon = nullptr;
  switch (mode) {
    case TSqlMode::Source: logon = FSourceLogon; break;
    case TSqlMode::Dest: logon = FDestLogon; break;
    case TSqlMode::Check: logon = FSourceLogon ? FSourceLogon : FDestLogon; break;
  }
  if (!logon) {
    Log().Error("can not execute sql file, check your parameter sql/source_sql/dest_sql.");
    Fail(ExitScriptFailed);
    return;
  }
  Log().Info("start execute sql.");
  try {
    TUniSqlExecutor executor(&logon->Logon().Connection());
    const std::string text = JoinStrings(ReadTextLines(path), "\r\n");
    Log().Info(text);
    executor.Run(text);
  } catch (const std::exception& e) {
    Log().Error(std::string("exception: ") + e.what());
    Fail(ExitScriptFailed);
  }
  Log().Info("end execute sql.");
}

}  // namespace qm
