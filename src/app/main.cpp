// Program entry: one executable for the desktop interface (no parameters)
// and the command-line mode (at least one parameter). The exit status of the
// command-line mode says whether the run succeeded (see docs/platform.md).
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/UCmdLineProcessor.h"
#include "app/UQuillmet.h"
#include "app/UStartup.h"
#include "common/UException.h"
#if QUILLMET_WITH_GUI
#include "ui/main/UDesktopRunner.h"
#endif

int main(int argc, char** argv) {
  int status = qm::ExitUnexpected;
  try {
#if QUILLMET_WITH_GUI
    // Without a display the desktop program cannot start: one line, status 1,
    // before anything is set up (and never Qt's abort).
    if (argc <= 1 && !qm::ui::HasDisplay()) {
      std::cerr << qm::ui::NoDisplayMessage() << "\n";
      return qm::ExitUnexpected;
    }
#endif
    qm::InitProcess();
#if QUILLMET_WITH_GUI
    qm::ui::InstallDesktop();
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    status = qm::TQuillmet::Instance(argc > 0 ? argv[0] : "quillmet", args).Run();
  } catch (const qm::EAbort&) {
    // A failed start has already been reported.
  } catch (const std::exception& e) {
    std::cerr << "quillmet: " << e.what() << "\n";
  }
  qm::TQuillmet::FreeInstance();
  return status;
}
