#include <sys/stat.h>

#include <gtest/gtest.h>

#include "TestTempDir.h"
#include "common/UKeyValueStore.h"

namespace qm {
namespace {

TEST(TKeyValueStore, ListsSubkeysAndValuesAndSurvivesReload) {
  test::TTempDir dir;
  std::string path = dir.File("store.dat");
  {
    TKeyValueStore store(path);
    store.WriteString("Software\\Vornhale\\OracleList\\scott@ORCL", "Password", "AB12");
    store.WriteInteger("Software\\Vornhale\\OracleList\\scott@ORCL", "Port", 1521);
    store.CreateKey("Software\\Vornhale\\OracleList\\hr@XE");
    store.WriteString("Software\\Vornhale\\Quillmet", "NotShowLaunch", "line1\nline2\ttab\\");
  }
  TKeyValueStore store(path);
  EXPECT_EQ(store.GetKeyNames("software\\vornhale\\ORACLELIST"), (TStringList{"hr@XE", "scott@ORCL"}));
  EXPECT_EQ(store.GetValueNames("Software\\Vornhale\\OracleList\\scott@ORCL"), (TStringList{"Password", "Port"}));
  EXPECT_EQ(store.ReadInteger("Software\\Vornhale\\OracleList\\SCOTT@ORCL", "port"), 1521);
  EXPECT_EQ(store.ReadString("Software\\Vornhale\\OracleList\\scott@ORCL", "Port"), "1521");
  EXPECT_EQ(store.ReadString("Software\\Vornhale\\Quillmet", "NotShowLaunch"), "line1\nline2\ttab\\");
  EXPECT_FALSE(store.ReadString("Software\\Vornhale\\Quillmet", "Missing").has_value());

  store.DeleteKey("Software\\Vornhale\\OracleList\\scott@ORCL");
  EXPECT_EQ(TKeyValueStore(path).GetKeyNames("Software\\Vornhale\\OracleList"), (TStringList{"hr@XE"}));

  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(RegistryHelpers, ReadingAMissingValueLeavesItEmptyBehind) {
  test::TTempDir dir;
  EXPECT_EQ(RegReadString("Software\\Vornhale\\quillmet-test", "AccessPath"), "");
  TKeyValueStore store;
  EXPECT_TRUE(store.ValueExists("Software\\Vornhale\\quillmet-test", "AccessPath"));
  RegWriteString("Software\\Vornhale\\quillmet-test", "ExcelPath", "/usr/bin/x");
  EXPECT_EQ(RegReadString("Software\\Vornhale\\quillmet-test", "ExcelPath"), "/usr/bin/x");
}

}  // namespace
}  // namespace qm
