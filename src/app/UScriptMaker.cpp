/*
 * Checks the parameters, proves the logon and only then writes, so that a mistake leaves the
 * session file untouched. MakeSessionScript fills in missing paths, checks everything that needs
 * no database, connects once and disconnects, then lets TLogonBatchFileCreator store the logon and
 * write the script. Each stage that fails prints its message on err and returns its own status.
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

// Tries two places relative to the running program. For /opt/q/bin/quillmet-script these are
// /opt/q/bin/quillmet and then /opt/q/src/quillmet.
std::string DefaultQuillmetProgram() {
  const std::string self = RunningExecutablePath();
  if (self.empty()) return "";
  const fs::path folder = fs::path(self).parent_path();
  for (const fs::path& candidate : {folder / "quillmet", folder / ".." / "src" / "quillmet"}) {
    std::error_code ec;
    // The error_code form makes a missing folder count as "not found" instead of throwing;
    // weakly_canonical then takes the ".." out of the second candidate.
    if (fs::is_regular_file(candidate, ec)) return fs::weakly_canonical(candidate, ec).string();
  }
  return "";
}

namespace {
// A path as the script will name it: absolute, as a scheduler starts it elsewhere.
std::string Absolute(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  // When the path can not be made absolute, the text is used as it was typed.
  return ec ? path : p.string();
}
}  // namespace

std::string SessionScriptUsage() {
  return "Usage: quillmet-script session=FILE [logfile=FILE] [script=FILE] [program=PATH]\n"
         "                       oracle_username=USER oracle_password=PASS oracle_database=DB "
         "[oracle_mode=MODE]\n"
         "Writes the shell script that runs a saved session unattended (for cron). It connects once\n"
         "with the logon parameters to check them, stores that logon in the session file's TargetDB\n"
         "section (the password enciphered, the file made readable by its owner only) and writes the\n"
         "script.\n"
         "\n"
         "  session=FILE          the saved session (.xlf or .xln)\n"
         "  logfile=FILE          the log file the script's run appends to (default: next to the session)\n"
         "  script=FILE           the script to write (default: the session's name with .sh)\n"
         "  program=PATH          the quillmet program the script starts (default: the one next to this)\n"
         "  oracle_username=USER  (or username=)  Oracle user\n"
         "  oracle_password=PASS  (or password=)  its password\n"
         "  oracle_database=DB    (or database=)  host:port:SID, or a net service name (tnsnames.ora)\n"
         "  oracle_mode=MODE      (or mode=)      normal, sysdba or sysoper\n"
         "\n"
         "Exit status: 0 written; 1 a parameter is wrong; 2 the logon failed; 3 the session file or the\n"
         "script could not be written.\n";
}

int MakeSessionScript(const TStringList& params, std::ostream& out, std::ostream& err) {
  // Looked for before any check, so help is shown even when the other parameters are wrong or
  // missing.
  for (const std::string& p : params) {
    if (p == "--help" || p == "-h") {
      out << SessionScriptUsage();
      return ScriptMade;
    }
  }
  const std::string session = CmdParamValue(params, "session");
  if (session.empty()) {
    err << "Please enter session file name.\n";
    return ScriptBadParameters;
  }
  std::string log = CmdParamValue(params, "logfile");
  // An empty value counts as not given, so logfile= alone also takes the default.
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
  // Only fills the logon options, which the creator reads through its pointer; the connection is
  // made further down.
  logon.LoadFromParams(params);
  TLogonBatchFileCreator creator;
  creator.SetDestLogon(&logon);
  creator.SetExecutablePath(program);
  // Every check (logon values, then the paths: the session must be an existing
  // .xlf or .xln) before connecting, and so before anything is written.
  {
    // A set of options used for the check alone, with the paths in the absolute form that the
    // script will need.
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
  // The connection served only to prove the logon, so it is not held while the files are written.
  database.Logon().Disconnect();

  std::string message;
  try {
    // Two kinds of failure: false with a message means a refused value and gives status 1, while
    // an exception means the writing failed and gives status 3.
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
