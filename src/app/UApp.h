// The application object: one per process. Run logs the start, applies the
// settings and chooses the mode: with at least one command-line parameter it
// runs the command-line mode and never opens a window; without parameters it
// runs the GUI with exception.log and the error collector attached.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/UClassRegistry.h"

namespace qm {

class TFileLogAppender;

class TApp : public TObject {
 public:
  // args: the parameters after the program name; exePath: argv[0].
  TApp(std::string exePath, std::vector<std::string> args);
  ~TApp() override;
  TApp(const TApp&) = delete;
  TApp& operator=(const TApp&) = delete;

  virtual bool IsCommandLine() const { return !FArgs.empty(); }
  virtual void InitSettings() {}
  // The registered application object; raises "TApp not create." when none is.
  static TApp& Instance();
  // Runs the chosen mode; returns the process exit status.
  virtual int Run();
  // The command-line mode; returns false when it did nothing.
  virtual bool RunCommandLine() { return false; }
  virtual void RunGUI() = 0;
  // Operating system description, "System Language: " ..., "System Decimal Separator: " ...
  virtual std::string SystemInfo() const;

  // The unhandled-exception path of the GUI: logs the message at error level
  // on Global, shows the report in GUI mode, clears the error collector.
  void HandleException(const std::string& message);

  const std::string& AppName() const { return FAppName; }
  const std::vector<std::string>& Args() const { return FArgs; }
  bool GUIModeFlag() const { return FGUIMode; }
  // Exit status of the command-line mode (set by RunCommandLine implementations).
  int ExitStatus() const { return FExitStatus; }
  void SetExitStatus(int status) { FExitStatus = status; }

  // Makes this object the process's application object (or clears it with nullptr).
  static void Register(TApp* app);
  static bool IsRegistered();

 protected:
  void SetGUIMode(bool value) { FGUIMode = value; }

 private:
  bool FGUIMode = false;
  std::unique_ptr<TFileLogAppender> FGUILogAppender;
  std::string FAppName;
  std::string FExePath;
  std::vector<std::string> FArgs;
  int FExitStatus = 0;
};

// Largest progress step of the conversion loop, in rows (process-wide).
int MaxProgressStep();
void SetMaxProgressStep(int rows);

class TDataApp : public TApp {
 public:
  using TApp::TApp;
  // Sets the largest progress step to 1000 rows.
  void InitSettings() override;
};

// True when an application object is registered and runs the GUI.
bool IsGUIMode();

// AppName from an executable path: its file name with the first ".exe" removed (any case).
std::string AppNameFromPath(const std::string& exePath);

}  // namespace qm
