/*
 * Checks where the per-user folders land and how they are created, how paths are split, and how
 * settings move between config.ini and memory. The expected folders lie under a temporary
 * directory, so the real user's folders play no part. LoadSettings fills instances shared by the
 * whole process, which the tests read back through Instance(). Several tests end with
 * ResetSettings so that their values do not reach the next one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>

#include "TestTempDir.h"
#include "common/UException.h"
#include "common/UFolders.h"
#include "common/UMyIniFile.h"
#include "common/USettings.h"

namespace qm {
namespace {

// Asking for a folder also creates it, so the lookup has to come before the existence check.
TEST(Folders, CreatedOnFirstUseWithTrailingSeparator) {
  test::TTempDir dir;
  EXPECT_EQ(GetUserFolder(), dir.Path() + "/config/Quillmet/");
  EXPECT_TRUE(DirectoryExists(dir.Path() + "/config/Quillmet"));
  EXPECT_EQ(GetDocumentsFolder(), dir.Path() + "/docs/Quillmet/");
  EXPECT_EQ(GetUserFolder("other"), dir.Path() + "/config/other/");
}

TEST(Folders, MissingParentsAreCreatedAndTheProgramNameMeansTheProductFolder) {
  test::TTempDir dir;
  // A new account: no ~/.config yet.
  ::setenv("XDG_CONFIG_HOME", (dir.Path() + "/missing-parent/config").c_str(), 1);
  EXPECT_EQ(GetUserFolder(), dir.Path() + "/missing-parent/config/Quillmet/");
  struct stat st {};
  ASSERT_EQ(::stat((dir.Path() + "/missing-parent/config").c_str(), &st), 0);
  // The mask leaves the permission bits without the file type. A parent made on the way must be
  // open to its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(GetUserFolder("quillmet"), dir.Path() + "/missing-parent/config/Quillmet/");
}

TEST(Folders, FolderThatCannotBeCreatedRaisesCannotCreate) {
  test::TTempDir dir;
  // A plain file cannot hold a directory, so creating config below it must fail. The message names
  // the first directory that could not be made, not the product folder further down.
  const std::string file = dir.Write("plain-file", "x");
  ::setenv("XDG_CONFIG_HOME", (file + "/config").c_str(), 1);
  try {
    GetUserFolder();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot create \"" + file + "/config\"");
  }
}

// The extension starts at the last dot of the file name, so the dot in /a.b/noext belongs to the
// folder and the extension is empty. The folder comes back without its closing separator.
TEST(PathHelpers, AcceptBothSeparators) {
  struct Case {
    const char* path;
    const char* name;
    const char* dir;
    const char* ext;
  } cases[] = {
      {"C:\\data\\orders.xlsx", "orders.xlsx", "C:\\data", ".xlsx"},
      {"/home/u/in/orders.2024.xls", "orders.2024.xls", "/home/u/in", ".xls"},
      {"plain", "plain", "", ""},
      {"/a.b/noext", "noext", "/a.b", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractFileName(c.path), c.name);
    EXPECT_EQ(ExtractFileDir(c.path), c.dir);
    EXPECT_EQ(ExtractFileExt(c.path), c.ext);
  }
  EXPECT_EQ(ChangeFileExt("/a.b/noext", ".bak"), "/a.b/noext.bak");
  EXPECT_EQ(ChangeFileExt("/x/s.xlf", ".bak"), "/x/s.bak");
}

// A ReadBuffer of 50 under DBRead counts as not set, because 50 is also the default; the Unload
// value then applies, as 200 does in the second case. A value out of range, such as 70000, 0 or
// -4, ends as 50.
TEST(Settings, ConfigIniKeysDefaultsAndFallbacks) {
  struct Case {
    const char* name;
    const char* ini;
    int readBuffer;
    const char* nlsLanguage;
    bool notCreateEmpty;
    const char* defaultFieldType;
  } cases[] = {
      {"empty file keeps defaults", "", 50, "", false, ""},
      {"50 in DBRead falls back to Unload", "[DBRead]\nReadBuffer=50\n[Unload]\nReadBuffer=200\n", 200, "",
       false, ""},
      {"missing DBRead falls back to Unload", "[Unload]\nReadBuffer=300\n", 300, "", false, ""},
      {"DBRead other than 50 wins", "[DBRead]\nReadBuffer=100\n[Unload]\nReadBuffer=200\n", 100, "", false,
       ""},
      {"out of range means 50", "[DBRead]\nReadBuffer=70000\n", 50, "", false, ""},
      {"zero means 50", "[DBRead]\nReadBuffer=0\n", 50, "", false, ""},
      {"Unload out of range means 50", "[Unload]\nReadBuffer=-4\n", 50, "", false, ""},
      {"NLS from Oracle", "[Oracle]\nNLS_DATE_LANGUAGE=GERMAN\n[Load]\nNLS_DATE_LANGUAGE=FRENCH\n", 50,
       "GERMAN", false, ""},
      {"NLS falls back to Load", "[Load]\nNLS_DATE_LANGUAGE=FRENCH\n", 50, "FRENCH", false, ""},
      {"export and import keys",
       "[DBExport]\nNotCreateEmptyExportFile=1\n[DBImport]\nDefaultFieldType=CLOB\n", 50, "", true, "CLOB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TTempDir dir(false);
    // Loading has to put keys missing from the file back to their defaults: the FRENCH of one case
    // must be gone when the next expects an empty language.
    LoadSettings(dir.Write("config.ini", c.ini));
    EXPECT_EQ(TDBReadSettings::Instance().ReadBuffer, c.readBuffer);
    EXPECT_EQ(TOracleSettings::Instance().NLS_DATE_LANGUAGE, c.nlsLanguage);
    EXPECT_EQ(TDBExportSettings::Instance().NotCreateEmptyExportFile, c.notCreateEmpty);
    EXPECT_EQ(TDBImportSettings::Instance().DefaultFieldType, c.defaultFieldType);
  }
  ResetSettings();
}

TEST(Settings, MissingConfigIniKeepsDefaultsAndCreatesNothing) {
  test::TTempDir dir(false);
  LoadSettings(dir.File("config.ini"));
  EXPECT_EQ(TDBReadSettings::Instance().ReadBuffer, 50);
  EXPECT_FALSE(FileExists(dir.File("config.ini")));
}

TEST(Settings, SavingNlsLanguageShownFromLoadWritesItUnderOracle) {
  test::TTempDir dir(false);
  std::string path = dir.Write("config.ini", "[Load]\nNLS_DATE_LANGUAGE=SPANISH\n");
  LoadSettings(path);
  TIniFile ini(path);
  TOracleSettings::Instance().Save(ini);
  // The first TIniFile still exists here, so what Save wrote must already be visible to a second
  // one.
  EXPECT_EQ(TIniFile(path).ReadString("Oracle", "NLS_DATE_LANGUAGE", ""), "SPANISH");
  ResetSettings();
}

TEST(Settings, ExportSettingSavedAsBooleanAndReadBack) {
  test::TTempDir dir(false);
  std::string path = dir.File("config.ini");
  TDBExportSettings settings;
  settings.NotCreateEmptyExportFile = true;
  TIniFile ini(path);
  settings.Save(ini);
  EXPECT_EQ(TIniFile(path).ReadString("DBExport", "NotCreateEmptyExportFile", ""), "1");
  LoadSettings(path);
  EXPECT_TRUE(TDBExportSettings::Instance().NotCreateEmptyExportFile);
  ResetSettings();
}

// A run reads the settings copied when it started; a change made meanwhile on
// another thread reaches the next run only.
TEST(Settings, ARunReadsTheCopyTakenWhenItStarted) {
  ResetSettings();
  TDBImportSettings::Instance().DefaultFieldType = "varchar2(100)";
  TLoadSettings::Instance().CommitEvery = 500;
  TRunSettings run = TRunSettings::Current();
  std::string seenBefore, seenAfter;
  int64_t commitEvery = -1;
  std::atomic<bool> changed{false};
  std::thread worker([&] {
    // While the scope lives, Instance() on this thread yields the run's copy; the main thread
    // keeps seeing the shared values.
    TRunSettings::TScope scope(run);
    seenBefore = TDBImportSettings::Instance().DefaultFieldType;
    while (!changed) std::this_thread::yield();
    seenAfter = TDBImportSettings::Instance().DefaultFieldType;
    commitEvery = TLoadSettings::Instance().CommitEvery;
  });
  TDBImportSettings::Instance().DefaultFieldType = "clob";  // Options OK during the run
  // Set after the new value is stored, so the worker's second read surely comes after the change
  // and would show clob if it did not use its copy.
  changed = true;
  // The worker writes plain strings without a lock, so they may be read only after the join.
  worker.join();
  EXPECT_EQ(seenBefore, "varchar2(100)");
  EXPECT_EQ(seenAfter, "varchar2(100)");
  EXPECT_EQ(commitEvery, 500);
  EXPECT_EQ(TDBImportSettings::Instance().DefaultFieldType, "clob");  // the next run's
  EXPECT_EQ(TRunSettings::Current().Import.DefaultFieldType, "clob");
  ResetSettings();
}

}  // namespace
}  // namespace qm
