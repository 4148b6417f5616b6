// Every source under src/ includes only folders below its own: one table says,
// per folder, which other folders its files may include (docs/layers.md gives
// the order and the reasons). A file in a folder the table does not know, or an
// include of such a folder, fails too, so that a new folder is placed before
// it is used; the CMake modules link by the same table. The program entries
// (app/main.cpp, app/*_main.cpp) stand above everything: they join the command
// line and the desktop program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
  std::string folder;
  std::vector<std::string> mayInclude;  // besides the folder itself
};

// Lowest first. A folder's files may include its own folder and the folders listed.
const std::vector<Layer>& Layers() {
  static const std::vector<std::string> core = {"common", "convert", "source/workbook", "source", "db/access",
                                                "db",     "dbwrite", "engine",          "session"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  static const std::vector<Layer> layers = {
      {"common", {}},
      {"convert", {"common"}},
      {"source/workbook", {"common"}},
      {"source", {"common", "convert", "source/workbook"}},
      {"db/access", {"common"}},
      {"db", {"common", "convert", "db/access"}},
      {"dbwrite", {"common", "convert", "source", "db/access", "db"}},
      {"engine", {"common", "convert", "source", "db/access", "db", "dbwrite"}},
      {"session", {"common", "convert", "source/workbook", "source", "db/access", "db", "dbwrite", "engine"}},
      {"tasks", core},
      {"app", with(core, {"tasks"})},
      {"ui/common", {"common"}},
      {"ui/tasks", with(core, {"tasks", "app", "ui/common"})},
      {"ui/wizard", with(core, {"tasks", "app", "ui/common", "ui/tasks"})},
      {"ui/main", with(core, {"tasks", "app", "ui/common", "ui/tasks", "ui/wizard"})},
  };
  return layers;
}

// The table's folder that holds a path relative to src/ (the longest that is a prefix).
const Layer* LayerOf(const std::string& relativeDir) {
  const Layer* best = nullptr;
  for (const Layer& l : Layers()) {
    const bool under = relativeDir == l.folder || relativeDir.rfind(l.folder + "/", 0) == 0;
    if (under && (!best || l.folder.size() > best->folder.size())) best = &l;
  }
  return best;
}

bool IsProgramEntry(const std::string& relativeFile) {
  static const std::regex entry(R"(^app/(main|[a-z_]+_main)\.cpp$)");
  return std::regex_match(relativeFile, entry);
}

std::string Joined(const std::vector<std::string>& names) {
  if (names.empty()) return "nothing but itself";
  std::string text;
  for (const auto& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

// "file:line: rule" for every include under root that runs against the table.
std::vector<std::string> Violations(const fs::path& root) {
  static const std::regex include(R"(^\s*#\s*include\s*(["<])([^">]+)[">])");
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const auto ext = entry.path().extension();
    if (entry.is_regular_file() && (ext == ".h" || ext == ".cpp" || ext == ".c" || ext == ".hpp"))
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> found;
  for (const fs::path& file : files) {
    const fs::path relative = file.lexically_relative(root);
    const std::string dir = relative.parent_path().generic_string();
    const bool entry = IsProgramEntry(relative.generic_string());
    const Layer* layer = LayerOf(dir);
    const std::string where = "src/" + relative.generic_string();
    if (!layer) {
      found.push_back(where + ":1: the folder " + dir + " is not in the layer table (docs/layers.md)");
      continue;
    }
    std::ifstream in(file);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string target = m[2].str();
      fs::path resolved;
      if (m[1] == "\"" && (target.find('/') == std::string::npos || target.rfind("..", 0) == 0 ||
                           target.rfind("./", 0) == 0)) {
        resolved = (relative.parent_path() / target).lexically_normal();  // beside the file
      } else {
        resolved = fs::path(target).lexically_normal();
        // An angle include is ours only when it names one of our folders (<QDialog> is not).
        if (m[1] == "<" && !LayerOf(resolved.parent_path().generic_string())) continue;
      }
      const std::string targetDir = resolved.parent_path().generic_string();
      const Layer* to = LayerOf(targetDir);
      const std::string at = where + ":" + std::to_string(n) + ": ";
      if (!to) {
        found.push_back(at + "includes \"" + target + "\" from " +
                        (targetDir.empty() ? "outside" : targetDir) +
                        ", which is not in the layer table (docs/layers.md)");
        continue;
      }
      if (entry || to == layer) continue;
      const auto& allowed = layer->mayInclude;
      if (std::find(allowed.begin(), allowed.end(), to->folder) != allowed.end()) continue;
      found.push_back(at + layer->folder + " may not include " + to->folder + " (\"" + target + "\"); " +
                      layer->folder + " may include " + Joined(allowed) + " (docs/layers.md)");
    }
  }
  return found;
}

// "CMakeLists.txt: rule" for every module whose DEPENDS names a module of a folder
// its own folder may not include. A module is known by its first folder (DIRS).
std::vector<std::string> ModuleViolations(const std::string& cmakeText) {
  static const std::regex module(R"(quillmet_module\((\w+)\s+DIRS\s+([^)]*?)(?:\s+DEPENDS\s+([^)]*))?\))");
  std::map<std::string, std::string> folderOf;
  std::vector<std::pair<std::string, std::vector<std::string>>> depends;
  for (std::sregex_iterator it(cmakeText.begin(), cmakeText.end(), module), end; it != end; ++it) {
    std::istringstream dirs((*it)[2].str()), deps((*it)[3].str());
    std::string first, dep;
    dirs >> first;
    folderOf[(*it)[1].str()] = first;
    std::vector<std::string> names;
    while (deps >> dep) names.push_back(dep);
    depends.emplace_back((*it)[1].str(), names);
  }
  std::vector<std::string> found;
  for (const auto& [name, deps] : depends) {
    const Layer* layer = LayerOf(folderOf[name]);
    for (const std::string& dep : deps) {
      const Layer* to = folderOf.count(dep) ? LayerOf(folderOf[dep]) : nullptr;
      const auto& allowed = layer ? layer->mayInclude : std::vector<std::string>{};
      if (layer && to && std::find(allowed.begin(), allowed.end(), to->folder) != allowed.end()) continue;
      found.push_back("module " + name + " may not link module " + dep + " (" +
                      (layer ? layer->folder : "?") + " may include " +
                      (layer ? Joined(allowed) : "no known folder") + ")");
    }
  }
  return found;
}

const fs::path SourceRoot = fs::path(QUILLMET_SOURCE_DIR) / "src";

TEST(Layers, EverySourceIncludesOnlyFoldersBelowIt) {
  ASSERT_TRUE(fs::is_directory(SourceRoot / "engine")) << SourceRoot;
  const std::vector<std::string> found = Violations(SourceRoot);
  for (const auto& v : found) ADD_FAILURE() << v;
  EXPECT_TRUE(found.empty());
}

// The table itself is an order: each folder lists only folders that stand
// before it, so no two folders can reach each other.
TEST(Layers, EachFolderMayIncludeOnlyFoldersListedBeforeIt) {
  const auto& layers = Layers();
  for (size_t i = 0; i < layers.size(); ++i) {
    for (const std::string& below : layers[i].mayInclude) {
      auto at = std::find_if(layers.begin(), layers.end(), [&](const Layer& l) { return l.folder == below; });
      ASSERT_NE(at, layers.end()) << layers[i].folder << " lists the unknown folder " << below;
      EXPECT_LT(static_cast<size_t>(at - layers.begin()), i) << layers[i].folder << " lists " << below;
    }
  }
}

// The check finds what it must in a small tree: an include up the order (written
// by path, relative or in angle brackets), a file in an unknown folder and an
// include of one, while includes down the order, inside a folder, of system
// headers and from a program entry pass.
TEST(Layers, CheckFlagsIncludesAgainstTheOrder) {
  const fs::path root = fs::temp_directory_path() / ("quillmet-layers-" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (const char* d : {"engine", "db/access", "app", "gadgets"}) fs::create_directories(root / d);
  std::ofstream(root / "engine" / "UItem.cpp") << "#include \"engine/UItem.h\"\n"
                                                  "#include \"dbwrite/UTableStruct.h\"\n"
                                                  "#include <vector>\n"
                                                  "#include \"session/USessionKeys.h\"\n"
                                                  "  #  include <app/UApp.h>\n"
                                                  "#include \"UItem.h\"\n";
  std::ofstream(root / "db" / "access" / "UScript.cpp") << "#include \"../../engine/UHooks.h\"\n"
                                                           "#include \"../UDBHelper.h\"\n"
                                                           "#include \"widgets/UBox.h\"\n";
  std::ofstream(root / "app" / "main.cpp") << "#include \"ui/main/UDesktopRunner.h\"\n";
  std::ofstream(root / "app" / "UApp.cpp") << "#include \"ui/main/UDesktopRunner.h\"\n";
  std::ofstream(root / "gadgets" / "UGadget.h") << "#include \"common/ULog.h\"\n";
  const std::vector<std::string> found = Violations(root);
  fs::remove_all(root);

  const std::vector<std::string> expected = {
      "src/app/UApp.cpp:1: app may not include ui/main (\"ui/main/UDesktopRunner.h\")",
      "src/db/access/UScript.cpp:1: db/access may not include engine (\"../../engine/UHooks.h\")",
      "src/db/access/UScript.cpp:2: db/access may not include db (\"../UDBHelper.h\")",
      "src/db/access/UScript.cpp:3: includes \"widgets/UBox.h\" from widgets, which is not in the layer "
      "table",
      "src/engine/UItem.cpp:4: engine may not include session (\"session/USessionKeys.h\"); engine may "
      "include "
      "common, convert, source, db/access, db, dbwrite (docs/layers.md)",
      "src/engine/UItem.cpp:5: engine may not include app (\"app/UApp.h\")",
      "src/gadgets/UGadget.h:1: the folder gadgets is not in the layer table",
  };
  ASSERT_EQ(found.size(), expected.size()) << Joined(found);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(found[i].rfind(expected[i], 0), 0u) << found[i] << "\n  expected to start with\n"
                                                  << expected[i];
}

// The CMake modules link in the same direction as the includes.
TEST(Layers, ModulesLinkOnlyModulesBelowThem) {
  std::string text;
  for (const auto& entry : fs::recursive_directory_iterator(SourceRoot)) {
    if (entry.path().filename() != "CMakeLists.txt") continue;
    std::ifstream in(entry.path());
    text += std::string(std::istreambuf_iterator<char>(in), {}) + "\n";
  }
  ASSERT_NE(text.find("quillmet_module(engine"), std::string::npos);
  const std::vector<std::string> found = ModuleViolations(text);
  for (const auto& v : found) ADD_FAILURE() << v;
  EXPECT_TRUE(found.empty());

  const std::string knot =
      "quillmet_module(common DIRS common)\n"
      "quillmet_module(db DIRS db db/access DEPENDS common)\n"
      "quillmet_module(engine DIRS engine DEPENDS common db session)\n"
      "quillmet_module(session DIRS session DEPENDS common engine)\n";
  const std::vector<std::string> flagged = ModuleViolations(knot);
  ASSERT_EQ(flagged.size(), 1u) << Joined(flagged);
  EXPECT_EQ(flagged[0].rfind("module engine may not link module session (engine may include common,", 0), 0u)
      << flagged[0];
}

}  // namespace
