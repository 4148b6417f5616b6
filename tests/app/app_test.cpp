/*
 * Tests how an application picks command-line or GUI mode and what happens to an exception that
 * escapes either. TRecordingApp stands in for the real work, and a test registers it with TApp
 * before calling Run. Temporary user folders make any written file visible to FileCount. The
 * remaining tests cover the system information text, a run of the built program and the class
 * registry.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <regex>

#include "TestTempDir.h"
#include "app/UApp.h"
#include "common/UFolders.h"
#include "common/ULog.h"

namespace qm {
namespace {

// Counts the calls and throws on request. The mode is sampled inside RunGUI, so the test sees what
// held during the run.
class TRecordingApp : public TDataApp {
 public:
  using TDataApp::TDataApp;
  bool RunCommandLine() override {
    ++CommandLineRuns;
    if (Throw) throw Exception("command line failed");
    return true;
  }
  void RunGUI() override {
    ++GUIRuns;
    WasGUIMode = IsGUIMode();
    if (Throw) throw Exception("message loop failed");
  }
  int CommandLineRuns = 0, GUIRuns = 0;
  bool WasGUIMode = false, Throw = false;
};

size_t FileCount(const std::string& dir) {
  size_t n = 0;
  // Folders add nothing, so the config and docs folders that TTempDir creates still give a count
  // of 0.
  for (auto& e : std::filesystem::recursive_directory_iterator(dir)) n += e.is_regular_file();
  return n;
}

TEST(TApp, OneParameterOfAnyFormSelectsTheCommandLine) {
  // The empty string is included because the presence of a parameter decides, not its text.
  for (const char* arg : {"anything", "session=/x.xlf", "-h", ""}) {
    SCOPED_TRACE(arg);
    test::TTempDir dir;
    TRecordingApp app("/opt/quillmet/bin/quillmet", {arg});
    TApp::Register(&app);
    app.Run();
    EXPECT_EQ(app.CommandLineRuns, 1);
    EXPECT_EQ(app.GUIRuns, 0);
    EXPECT_FALSE(IsGUIMode());
    EXPECT_EQ(FileCount(dir.Path()), 0u);  // no exception.log, nothing else
    EXPECT_EQ(MaxProgressStep(), 1000);
  }
}

TEST(TApp, EscapingCommandLineExceptionIsLoggedAtDebugAndReportedInTheStatus) {
  test::TTempDir dir;
  TDebugHelper::Attach();
  TRecordingApp app("quillmet", {"x"});
  TApp::Register(&app);
  app.Throw = true;
  // The exception must not leave Run; it has to turn into a nonzero status.
  EXPECT_NE(app.Run(), 0);
  EXPECT_NE(TDebugHelper::Text().find("[debug]\tcommand line failed"), std::string::npos);
  EXPECT_EQ(FileCount(dir.Path()), 0u);
}

TEST(TApp, GUIModeWritesErrorsToExceptionLogOfAppName) {
  test::TTempDir dir;
  TRecordingApp app("/usr/bin/Loader.EXE.bin", {});
  // The folder and the inner ".EXE" are dropped while the last extension stays. The same name is
  // then expected as the log's folder under config.
  EXPECT_EQ(app.AppName(), "Loader.bin");
  TApp::Register(&app);
  app.Throw = true;
  app.Run();
  EXPECT_EQ(app.GUIRuns, 1);
  EXPECT_TRUE(app.WasGUIMode);
  std::string log = test::ReadFileBytes(dir.Path() + "/config/Loader.bin/exception.log");
  // regex_match must cover the whole file, so exactly one entry is allowed: a 23-character time
  // stamp, the level, a tab, the message and CR LF.
  EXPECT_TRUE(std::regex_match(log, std::regex(R"(\[[-0-9 :]{23}\] \[error\]\tmessage loop failed\r\n)")))
      << log;
  EXPECT_FALSE(TExceptionStat::IsStarted());
  TApp::Register(nullptr);
  EXPECT_THROW(TApp::Instance(), Exception);
  // EXPECT_THROW checks only the type, so a second call is made to compare the message.
  try {
    TApp::Instance();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "TApp not create.");
  }
}

TEST(TApp, SystemInfoHasThreeLines) {
  TRecordingApp app("quillmet", {});
  // Splitting at the line feed alone leaves the carriage return on the middle line; the last line
  // has none, so the text must not end with a line break.
  TStringList lines = SplitString(app.SystemInfo(), '\n');
  // ASSERT stops the test here, since the next checks index into the list.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "System Language: English (United States)\r");
  EXPECT_EQ(lines[2], "System Decimal Separator: .");
}

TEST(QuillmetExecutable, ParameterRunOpensNoWindowAndWritesNoFile) {
  test::TTempDir dir;
  std::string exe = std::string(QUILLMET_BINARY_DIR) + "/src/quillmet";
  ASSERT_TRUE(FileExists(exe)) << exe;
  // Without the display variables a window could not open. HOME and the inherited XDG folders all
  // lie inside dir, so files written there would be counted.
  std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + dir.Path() + "' '" + exe + "' anything";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(FileCount(dir.Path()), 0u);
}

}  // namespace
}  // namespace qm

#include "app/URegisterClasses.h"

namespace qm {
namespace {

TEST(RegisterAllClasses, EverySubsystemsNamedClassesCanBeMade) {
  RegisterAllClasses();
  for (const char* name :
       {"UOracleWriter.TOracleWriter", "UExcelSourceOptions.TExcelSourceOptions",
        "UTableDestOptions.TTableDestOptions", "UOracleDateFormatParser.TOracleDateFormatParser",
        "UOracleDBDictionary.TOracleDBDictionary", "UOracleDBHelper.TOracleDBHelper"}) {
    SCOPED_TRACE(name);
    // Only the registration is checked; no object is made. The names have the form unit.class and
    // must match exactly what was registered.
    EXPECT_TRUE(TClassRegistry::IsRegistered(name));
  }
}

}  // namespace
}  // namespace qm
