// The desktop program's start: main installs it (the GUI runner of the
// application object and the logon dialog of every logon object); RunGUI then
// checks for a display, makes the Qt application (exceptions that reach its
// event loop are reported, never fatal), installs the prompts and the
// engine's hooks, shows the main window and runs until it closes.
#pragma once

namespace qm {
class TTarnwik;
}

namespace qm::ui {

// Installs the GUI runner and the logon dialog factory (before the application object is made).
void InstallDesktop();
// True when a display is named: DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM.
bool HasDisplay();
// The one line printed without a display.
const char* NoDisplayMessage();
// Runs the desktop program for the application object; the process's exit status.
int RunDesktop(TTarnwik& app);

// The engine's hooks that need the user (the SSH host key, a logon message, the
// error report): from a worker job they reach the GUI thread through the job's
// RunOnGui, which gives up when the worker is going away, so a window closed while
// a hook waits never deadlocks. A hook called from another thread that runs no job
// gets no answer (a host key is refused).
void InstallGuiHooks();
void RemoveGuiHooks();

}  // namespace qm::ui
