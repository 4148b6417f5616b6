// quillmet-script: writes the shell script that runs a saved session
// unattended (for cron), storing the checked logon in the session file.
//   quillmet-script session=FILE [logfile=FILE] [script=FILE] [program=PATH]
//                   oracle_username=U oracle_password=P oracle_database=DB [oracle_mode=M]
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/UScriptMaker.h"
#include "app/UStartup.h"

int main(int argc, char** argv) {
  try {
    qm::InitProcess();
    return qm::MakeSessionScript(qm::TStringList(argv + 1, argv + argc), std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "quillmet-script: " << e.what() << "\n";
    return qm::ScriptWriteFailed;
  }
}
