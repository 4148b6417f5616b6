// The desktop program's widget files stay free of the engine: only the files
// that connect widgets to the engine (controllers, jobs, models, facades,
// adapters, the runner) may include a header of app, session, engine,
// source, convert, db or dbwrite. The shared folders (common, ui) are open to all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool MayReachEngine(const fs::path& file) {
  static const std::regex bridge("(Controller|Job|Jobs|Model|Facade|Adapter|Runner)$");
  return std::regex_search(file.stem().string(), bridge);
}

// "file:line: include" for each engine include of a widget file under root.
std::vector<std::string> Violations(const fs::path& root) {
  static const std::regex include(R"(^\s*#\s*include\s*["<](app|session|engine|source|convert|db|dbwrite)/)");
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    auto ext = entry.path().extension();
    if (ext != ".h" && ext != ".cpp") continue;
    if (MayReachEngine(entry.path())) continue;
    std::ifstream in(entry.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      if (std::regex_search(line, include))
        found.push_back(entry.path().string() + ":" + std::to_string(n) + ": " + line);
    }
  }
  return found;
}

const fs::path SourceRoot = fs::path(QUILLMET_SOURCE_DIR) / "src";

TEST(Layering, WidgetFilesIncludeNoEngineHeader) {
  ASSERT_TRUE(fs::is_directory(SourceRoot / "ui")) << SourceRoot;
  std::vector<std::string> found = Violations(SourceRoot / "ui");
  for (const auto& v : found) ADD_FAILURE() << v;
  EXPECT_TRUE(found.empty());
}

// The check itself finds what it must: a widget file with an engine include
// fails, a controller with the same include passes.
TEST(Layering, CheckFlagsAWidgetFileAndSparesAController) {
  fs::path dir = fs::temp_directory_path() / ("quillmet-layering-" + std::to_string(::getpid()));
  fs::create_directories(dir / "main");
  std::ofstream(dir / "main" / "UBadForm.cpp") << "#include <QDialog>\n#include \"db/UDBLogon.h\"\n";
  std::ofstream(dir / "main" / "UGoodController.cpp") << "#include \"db/UDBLogon.h\"\n";
  std::ofstream(dir / "main" / "UFineDlg.h")
      << "#include \"common/UException.h\"\n#include \"ui/common/UWorker.h\"\n";
  std::vector<std::string> found = Violations(dir);
  fs::remove_all(dir);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0].find("UBadForm.cpp:2"), std::string::npos) << found[0];
}

}  // namespace
