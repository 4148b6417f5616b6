/*
 * Drives one run of the program and keeps the process-wide state around it: the registered
 * application pointer and the progress step. Run calls InitSettings before it chooses a mode, then
 * either runs the command line and returns its status, or attaches a file appender and the error
 * collector around RunGUI. A std::exception from RunCommandLine or RunGUI is logged and does not
 * leave Run. The registered pointer is not owned; the destructor clears it if it still names the
 * dying object.
 */
#include "app/UApp.h"

#include <sys/utsname.h>

#include <fstream>

#include "common/UException.h"
#include "common/UFolders.h"
#include "common/ULocaleProfile.h"
#include "common/ULog.h"
#include "common/UTextUtils.h"

namespace qm {

namespace {
TApp* RegisteredApp = nullptr;
int ProgressStep = 100;

// Without a readable os-release the loop does not run and the kernel text stands alone; if uname
// fails too, the result is empty.
std::string OperatingSystemDescription() {
  std::string pretty;
  std::ifstream osRelease("/etc/os-release");
  std::string line;
  while (std::getline(osRelease, line)) {
    if (line.rfind("PRETTY_NAME=", 0) == 0) pretty = DequotedOnce(line.substr(12));
  }
  struct utsname u {};
  std::string kernel;
  if (::uname(&u) == 0) kernel = std::string(u.sysname) + " " + u.release + " " + u.machine;
  if (pretty.empty()) return kernel;
  return kernel.empty() ? pretty : pretty + " (" + kernel + ")";
}
}  // namespace

std::string AppNameFromPath(const std::string& exePath) {
  std::string name = ExtractFileName(exePath);
  // "/opt/Tool.EXE" gives "Tool", and "a.exe.bak" gives "a.bak".
  size_t p = PosText(".exe", name);
  if (p != std::string::npos) name.erase(p, 4);
  return name;
}

// AppNameFromPath reads exePath before it is moved from only because FAppName is declared before
// FExePath; members are initialised in declaration order.
TApp::TApp(std::string exePath, std::vector<std::string> args)
    : FAppName(AppNameFromPath(exePath)), FExePath(std::move(exePath)), FArgs(std::move(args)) {}

TApp::~TApp() {
  if (RegisteredApp == this) RegisteredApp = nullptr;
}

void TApp::Register(TApp* app) {
  RegisteredApp = app;
}

bool TApp::IsRegistered() {
  return RegisteredApp != nullptr;
}

TApp& TApp::Instance() {
  if (!RegisteredApp) throw Exception("TApp not create.");
  return *RegisteredApp;
}

int TApp::Run() {
  TLog::Global().Debug("Start " + FAppName);
  InitSettings();
  if (IsCommandLine()) {
    try {
      RunCommandLine();
    } catch (const std::exception& e) {
      TLog::Global().Debug(e.what());
      // A status already set by RunCommandLine is kept; 1 only fills in for a run that threw
      // without setting one.
      if (FExitStatus == 0) FExitStatus = 1;
    }
    return FExitStatus;
  }

  FGUIMode = true;
  FGUILogAppender = std::make_unique<TFileLogAppender>(GetUserFolder(FAppName) + "exception.log");
  FGUILogAppender->SetErrorThreshold();
  TLog::Global().AddAppender(FGUILogAppender.get());
  TExceptionStat::Start();
  try {
    RunGUI();
  } catch (const std::exception& e) {
    HandleException(e.what());
  }
  // Detached before it is destroyed, because the log was given only a raw pointer.
  TLog::Global().RemoveAppender(FGUILogAppender.get());
  FGUILogAppender.reset();
  TExceptionStat::Stop();
  // The desktop program's status: 0, or 1 when it could not start (no display).
  return FExitStatus;
}

void TApp::HandleException(const std::string& message) {
  TLog::Global().Error(message);
  // The exception report window belongs to the GUI; it reads the trace itself.
  TExceptionStat::Clear();
}

std::string TApp::SystemInfo() const {
  const TLocaleProfile& locale = LocaleProfile();
  return OperatingSystemDescription() + CRLF + "System Language: " + locale.LanguageName + CRLF +
         "System Decimal Separator: " + locale.DecimalSeparator;
}

void TDataApp::InitSettings() {
  SetMaxProgressStep(1000);
}

int MaxProgressStep() {
  return ProgressStep;
}

void SetMaxProgressStep(int rows) {
  ProgressStep = rows;
}

bool IsGUIMode() {
  return RegisteredApp != nullptr && RegisteredApp->GUIModeFlag();
}

}  // namespace qm
