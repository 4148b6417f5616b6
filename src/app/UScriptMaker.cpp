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
  for (const fs::path& candidate : {folder / "quillmet", folder / ".." / "src" / "quillmet"}) {
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return fs::weakly_canonical(candidate, ec).string();
  }
  return "";
}

int MakeSessionScript(const TStringList& params, std::ostream& out, std::ostream& err) {
  const std::string session = CmdParamValue(params, "session");
  if (session.empty()) {
    err << "Please enter sessoin file name.\n";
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
  if (!logon.CheckLogonValues()) {
    err << logon.CheckMessage() << "\n";
    return ScriptBadParameters;
  }
  // The stored logon must work when the job runs: connect once now.
  try {
    database.Logon().LogonFromParams(params);
  } catch (const std::exception& e) {
    err << e.what() << "\n";
    return ScriptLogonFailed;
  }
  database.Logon().Disconnect();

  TLogonBatchFileCreator creator;
  creator.SetDestLogon(&logon);
  creator.SetExecutablePath(program);
  std::string message;
  try {
    if (!creator.CreateBatchFile(session, log, script, message)) {
      err << message << "\n";
      return ScriptBadParameters;
    }
  } catch (const std::exception& e) {
    err << e.what() << "\n";
    return ScriptWriteFailed;
  }
  std::error_code ec;
  out << "File " << fs::absolute(script, ec).string() << " Created.\n";
  return ScriptMade;
}

}  // namespace qm
