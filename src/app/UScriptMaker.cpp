/*
 * Finds the quillmet program and turns a saved session into a script for unattended runs.
 * MakeSessionScript fills in missing paths, checks all values, connects once as a test and only
 * then lets the creator write. The logon option belongs to the database object and the creator is
 * given a pointer to it, so the database object has to live until CreateBatchFile has returned.
 */
#include "app/UScriptMaker.h"

#include <filesystem>

#include "app/UCmdLineProcessor.h"
#include "common/UException.h"
#include "db/UDBLogon.h"
#include "db/UDBLogonOption.h"
#include "db/UDBObjectFactory.h"
#include "session/UBatchOptions.h"

namespace qm {

namespace fs = std::filesystem;

std::string DefaultQuillmetProgram() {
  const std::string self = RunningExecutablePath();
  if (self.empty()) return "";
  const fs::path folder = fs::path(self).parent_path();
  // The first candidate that is a regular file wins. With the error_code overload a path that
  // can't be examined counts as no match instead of throwing.
  for (const fs::path& candidate : {folder / "quillmet", folder / ".." / "src" / "quillmet"}) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return fs::weakly_canonical(candidate, ec).string();
  }
  return "";
}

namespace {
// A path as the script will name it: absolute, as a scheduler starts it elsewhere.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  // When no absolute form can be made, the path goes on as it was typed.
  return ec ? path : p.string();
}
}  // namespace

int MakeSessionScript(const TStringList& params, std::ostream& out, std::ostream& err) {
  const std::string session = CmdParamValue(params, "session");
  if (session.empty()) {
    err << "Please enter session file name.\n";
    return ScriptBadParameters;
  }
  std::string log = CmdParamValue(params, "logfile");
  if (log.empty()) log = DefaultBatchLogFile(session);
  std::string script = CmdParamValue(params, "script");
  if (script.empty()) script = DefaultBatchFile(session);
  std::string program = CmdParamValue(params, "program");
  if (program.empty()) program = DefaultQuillmetProgram();
  if (program.empty()) {
    err << "Can not find the quillmet program: give its path as program=PATH.\n";
    return ScriptBadParameters;
  }

  TDBObjectFactory database("Oracle");
  TDBLogonOption& logon = database.Logon().LogonOption();
  logon.LoadFromParams(params);
  TLogonBatchFileCreator creator;
  creator.SetDestLogon(&logon);
  creator.SetExecutablePath(program);
  // Every check (logon values, then the paths: the session must be an existing
  // .xlf or .xln) before connecting, and so before anything is written.
  {
    // These options serve only the check and end with the block; CreateBatchFile gets the paths
    // again as the user gave them.
    TLogonBatchOptions options;
    creator.FillBatchOptions(options);
    options.SessionFile = Absolute(session);
    options.LogFile = Absolute(log);
    options.BatchFile = Absolute(script);
    if (!options.CheckBatchOptions()) {
      err << options.CheckMessage << "\n";
      return ScriptBadParameters;
    }
  }
  // The stored logon must work when the job runs: connect once now.
  try {
    database.Logon().LogonFromParams(params);
  } catch (const std::exception& e) {
    err << e.what() << "\n";
    return ScriptLogonFailed;
  }
  database.Logon().Disconnect();

  std::string message;
  try {
    // A false result is a failed check with its text in message, while an exception means that
    // writing failed; the two give different exit statuses.
    if (!creator.CreateBatchFile(session, log, script, message)) {
      err << message << "\n";
      return ScriptBadParameters;
    }
  } catch (const std::exception& e) {
    err << e.what() << "\n";
    return ScriptWriteFailed;
  }
  out << "Logon stored in " << Absolute(session)
      << " (section TargetDB, password enciphered); its mode is now 0600, readable by its owner only.\n";
  out << "File " << Absolute(script) << " Created.\n";
  return ScriptMade;
}

}  // namespace qm
