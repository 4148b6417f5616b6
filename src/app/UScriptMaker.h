// Making the shell script of a saved session without the desktop program:
// reads name=value parameters (the session, log and script paths and the
// logon parameters of a command-line run), checks the logon by connecting,
// stores it in the session file's TargetDB section (password enciphered) and
// writes the script that runs the session unattended.
#pragma once

#include <ostream>
#include <string>

#include "common/UTextUtils.h"

namespace qm {

// Exit statuses of the script maker.
enum TScriptMakerStatus : int {
  ScriptMade = 0,
  ScriptBadParameters = 1,  // a check failed (message printed); nothing was written
  ScriptLogonFailed = 2,    // the logon parameters did not connect; nothing was written
  ScriptWriteFailed = 3,    // the session file or the script could not be written
};

// The quillmet program next to the running executable (the install folder),
// or ../src/quillmet in a build folder; empty when neither exists.
std::string DefaultQuillmetProgram();

// The usage text that --help (or -h) prints.
std::string SessionScriptUsage();

// Runs the script maker for the parameters; messages go to out and err. --help or -h
// prints the usage on out and answers ScriptMade.
int MakeSessionScript(const TStringList& params, std::ostream& out, std::ostream& err);

}  // namespace qm
