// The folder source: which files a scan finds and in which order, the first
// usable file, names relative to the folder, the older Ext key, and moving
// the converted files without overwriting anything.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "TestTempDir.h"
#include "common/UFolders.h"
#include "session/UFileSourceOptions.h"
#include "session/UFolderChoiceOptions.h"

namespace qm {
namespace {

// Writes the bytes unchanged and replaces a file already at that path. The stream is a temporary,
// so it is closed at the end of the statement and the content is on disk before the next line
// runs. The parent folder must exist, because ofstream creates none.
void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

struct TFolderFixture {
  test::TTempDir Dir;
  std::string In;
  TFolderFixture() {
    In = Dir.Path() + "/in";
    // Creates In as well, as the parent of sub.
    std::filesystem::create_directories(In + "/sub");
    for (const char* name : {"a.xls", "A.XLS", "b.xlsx", "sub/x.xlsx", ".DS_Store", "._DS_Store"})
      Put(In + "/" + name, "data");
    // Zero bytes long: scans list it, but FirstFile has to pass over it.
    Put(In + "/0empty.xls", "");
  }
};

TEST(FolderChoiceOptions, ScanOrderFilterAndFirstFile) {
  TFolderFixture f;
  struct Case {
    const char* name;
    const char* filter;
    bool recursive;
    TStringList names;
    const char* firstFile;
  };
  // Names are expected in byte order, so digits come before capitals and capitals before small
  // letters. The mask is case-sensitive and matches the whole name: *.xls takes neither A.XLS nor
  // b.xlsx. For *.* the list starts with 0empty.xls, yet the first file is A.XLS.
  const Case cases[] = {
      {"exact extension", "*.xls", false, {"0empty.xls", "a.xls"}, "a.xls"},
      {"all files", "*.*", false, {"0empty.xls", "A.XLS", "a.xls", "b.xlsx"}, "A.XLS"},
      {"recursive: folder files before subfolders", "*.xlsx", true, {"b.xlsx", "sub/x.xlsx"}, "b.xlsx"},
      {"mask with a name part", "b*.xlsx", true, {"b.xlsx"}, "b.xlsx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFolderChoiceOptions o;
    o.DataFolder = f.In;
    o.Filter = c.filter;
    o.Recursive = c.recursive;
    // The fields were set directly, so the list has to be built by this call before it is read.
    o.AfterLoad();
    EXPECT_EQ(o.ItemNames(), c.names);
    EXPECT_EQ(o.FileCount(), static_cast<int>(c.names.size()));
    EXPECT_EQ(o.FirstFile(), f.In + "/" + c.firstFile);
  }
  TFolderChoiceOptions o;
  // The name functions are used before AfterLoad here: they work from DataFolder and need no scan.
  o.DataFolder = f.In;
  EXPECT_EQ(o.RelativeName(f.In + "/sub/x.xlsx"), "sub/x.xlsx");
  EXPECT_EQ(o.DisplayName(f.In + "/sub/x.xlsx"), "sub/x");
  // The folder in2 begins with the same text as in but lies outside it, so the path must come back
  // whole. Comparing only the leading characters would wrongly shorten it.
  EXPECT_EQ(o.RelativeName(f.In + "2/x.xlsx"), f.In + "2/x.xlsx");
  // A leading slash still means relative to DataFolder, not the root of the file system.
  EXPECT_EQ(o.AbsolutePath("/sub/x.xlsx"), f.In + "/sub/x.xlsx");
  // A folder that does not exist gives an empty list, not an exception.
  o.DataFolder = f.Dir.Path() + "/missing";
  o.Filter = "*.*";
  o.AfterLoad();
  EXPECT_EQ(o.FileCount(), 0);
}

TEST(FolderChoiceOptions, ScanStopsWhenAsked) {
  TFolderFixture f;
  TFolderScanner scanner;
  scanner.Configure(f.In + "/", "*.*", true);
  int asked = 0;
  // Answers no, no, then yes on the third call. The lambda holds a reference to the local counter.
  scanner.SetStopCheck([&asked] { return ++asked > 2; });
  scanner.Scan();
  EXPECT_TRUE(scanner.Stopped());
  EXPECT_EQ(asked, 3);  // asked once per entry, and no more after the yes
  EXPECT_LT(scanner.Count(), 5);
  // Without a stop the same scanner finds everything again and is no longer marked stopped.
  scanner.SetStopCheck(nullptr);
  // The count is 5 again because a new scan replaces the partial result of the stopped one.
  scanner.Scan();
  EXPECT_FALSE(scanner.Stopped());
  EXPECT_EQ(scanner.Count(), 5);
}

TEST(FolderChoiceOptions, KeysAndOlderExt) {
  TFolderFixture f;
  struct Case {
    const char* name;
    std::string keys;
    const char* filter;
  };
  // Filter wins when both keys are present. Ext=xlsx becomes the mask *.xlsx, while Ext=all and no
  // key at all both give *.*.
  const Case cases[] = {
      {"filter", "Filter=*.xls\r\nExt=xlsx\r\n", "*.xls"},
      {"ext", "Ext=xlsx\r\n", "*.xlsx"},
      {"ext all", "Ext=all\r\n", "*.*"},
      {"nothing", "", "*.*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's keys go last, so they still belong to the [Load] section.
    std::string ini = f.Dir.Write("s.xln", "[Load]\r\nDataFolder=" + f.In + "\r\nRecursive=1\r\n" + c.keys);
    TFolderChoiceOptions o;
    o.LoadFromIni(ini, "Load");
    EXPECT_EQ(o.Filter, c.filter);
    EXPECT_TRUE(o.Recursive);
    EXPECT_GT(o.FileCount(), 0);
    TFolderChoiceOptions copy;
    std::string saved = f.Dir.File("copy.xln");
    o.SaveToIni(saved, "Load");
    copy.LoadFromIni(saved, "Load");
    EXPECT_TRUE(copy.Equals(o));
  }
}

// CreateReader does nothing, so ConfigItem can fill in the options without a reader.
class TPlainFileSource : public TFileSourceOptions {
 public:
  void CreateReader() override {}
};

TEST(FolderChoiceOptions, ConfigItemAndMoves) {
  TFolderFixture f;
  std::filesystem::create_directories(f.In + "/one");
  std::filesystem::create_directories(f.In + "/two");
  // Two files with the same name in different folders compete for one name in the move folder.
  Put(f.In + "/one/r.xlsx", "1");
  Put(f.In + "/two/r.xlsx", "2");
  std::string out = f.Dir.Path() + "/out";
  std::filesystem::create_directories(out);
  Put(out + "/b.xlsx", "keep");

  TFolderChoiceOptions o;
  o.DataFolder = f.In;
  o.Filter = "*.xlsx";
  o.Recursive = true;
  o.FileNameAsColumn = true;
  o.MoveFiles = true;
  o.MoveToFolder = out;
  o.AfterLoad();
  // Asserted, because the index passed to ConfigItem below counts from zero in this list: 1 is
  // one/r.xlsx.
  ASSERT_EQ(o.ItemNames(), (TStringList{"b.xlsx", "one/r.xlsx", "sub/x.xlsx", "two/r.xlsx"}));
  TPlainFileSource source;
  o.ConfigItem(source, 1);
  EXPECT_EQ(source.DataFile(), f.In + "/one/r.xlsx");
  EXPECT_TRUE(source.FileNameAsColumn);
  // The table name drops both folder and extension, unlike DisplayName, which keeps the folder.
  EXPECT_EQ(source.TableName, "r");

  // Only the files passed in are moved, in this order; sub/x.xlsx was scanned but is not among
  // them.
  o.AfterConvertAll({f.In + "/b.xlsx", f.In + "/one/r.xlsx", f.In + "/two/r.xlsx"});
  // A name the move folder holds already is never overwritten: the file gets a number.
  EXPECT_EQ(test::ReadFileBytes(out + "/b.xlsx"), "keep");
  EXPECT_FALSE(FileExists(f.In + "/b.xlsx"));
  EXPECT_EQ(test::ReadFileBytes(out + "/b (2).xlsx"), "data");
  EXPECT_EQ(test::ReadFileBytes(out + "/r.xlsx"), "1");
  // The name was free when the run began and was taken by the move just before, so each move has
  // to look at the folder afresh.
  EXPECT_EQ(test::ReadFileBytes(out + "/r (2).xlsx"), "2");
  EXPECT_FALSE(FileExists(f.In + "/one/r.xlsx"));
  EXPECT_FALSE(FileExists(f.In + "/two/r.xlsx"));
  EXPECT_TRUE(o.NotMovedFiles().empty());
  EXPECT_EQ(
      o.AfterConvertLines(),
      (TStringList{
          "Moved " + f.In + "/b.xlsx to " + out + "/b (2).xlsx (" + out + "/b.xlsx was there already)",
          "Moved " + f.In + "/one/r.xlsx to " + out + "/r.xlsx",
          "Moved " + f.In + "/two/r.xlsx to " + out + "/r (2).xlsx (" + out + "/r.xlsx was there already)"}));

  // A move that fails names the file and its reason, and says what a re-run would do:
  // the numbered name of a 255-byte name is too long for the file system.
  const std::string longName = std::string(250, 'x') + ".xlsx";
  // 250 + 5 bytes is just within a 255-byte limit; adding " (2)" makes 259.
  Put(f.In + "/" + longName, "long");
  // Occupies the name, which forces the numbered one.
  Put(out + "/" + longName, "there");
  o.AfterConvertAll({f.In + "/" + longName});
  EXPECT_TRUE(FileExists(f.In + "/" + longName));
  ASSERT_EQ(o.NotMovedFiles().size(), 1u);
  EXPECT_EQ(o.NotMovedFiles()[0], f.In + "/" + longName + ": " + std::strerror(ENAMETOOLONG));
  // One line, not four: each AfterConvertAll call starts its report anew.
  ASSERT_EQ(o.AfterConvertLines().size(), 1u);
  EXPECT_NE(o.AfterConvertLines()[0].find("a re-run would load that workbook again"), std::string::npos);
}

// With MoveFiles on, a move folder that cannot take the files stops the run before
// its first workbook; without MoveFiles the folder is not looked at.
TEST(FolderChoiceOptions, MoveFolderIsCheckedBeforeTheRun) {
  TFolderFixture f;
  const std::string out = f.Dir.Path() + "/out";
  std::filesystem::create_directories(out);
  Put(f.Dir.Path() + "/plain", "x");
  struct Case {
    const char* name;
    bool move;
    std::string folder;
    const char* problem;  // nullptr: accepted
  } cases[] = {
      {"existing folder", true, out, nullptr},
      {"missing folder", true, f.Dir.Path() + "/gone", "does not exist"},
      {"a file, not a folder", true, f.Dir.Path() + "/plain", "is not a folder"},
      {"not set", true, "", "is not set, but MoveFiles is on"},
      {"moves off", false, f.Dir.Path() + "/gone", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TFolderChoiceOptions o;
    o.DataFolder = f.In;
    o.MoveFiles = c.move;
    o.MoveToFolder = c.folder;
    if (!c.problem) {
      EXPECT_NO_THROW(o.CheckBeforeRun());
      continue;
    }
    try {
      o.CheckBeforeRun();
      // Reached only when nothing was thrown; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.problem), std::string::npos) << message;
      // An unset folder has no path to look for. Otherwise the closing bracket in the search text
      // makes sure the path is reported to its end.
      if (!c.folder.empty()) {
        EXPECT_NE(message.find("MoveToFolder=" + c.folder + ")"), std::string::npos) << message;
      }
    }
  }
}

}  // namespace
}  // namespace qm
