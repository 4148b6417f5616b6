// The help pages: HTML files installed with the program, opened in the
// user's browser. The folder is $QUILLMET_HELP_DIR, else "help" next to the
// executable, else ../share/quillmet/help from it. A missing page says which.
#pragma once

#include <string>

namespace qm::ui {

// The help folder found (with a trailing "/"), or empty.
std::string HelpFolder();
// Opens a topic ("logon/oracle_logon.html"); a missing page is reported with its path.
void OpenHelpTopic(const std::string& topic);
// Opens a local file or a URL with the desktop's default program; false when that failed.
bool OpenWithDesktop(const std::string& pathOrUrl);

}  // namespace qm::ui
