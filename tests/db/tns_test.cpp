// The tnsnames.ora scan: aliases from entries, comments, IFILE includes, and
// the choice of the file from TNS_ADMIN and the Oracle home.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "TestTempDir.h"
#include "db/UTnsNames.h"

namespace qm {
namespace {

// Sets an environment variable for the length of a scope and puts the earlier state back in the
// destructor, so one test's settings don't leak into the next. An empty value removes the
// variable.
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const std::string& value) : FName(name) {
    if (const char* v = std::getenv(name)) {
      FHad = true;
      // Copied into a string before the variable changes, because the pointer from getenv may not
      // survive setenv or unsetenv.
      FSaved = v;
    }
    if (value.empty())
      ::unsetenv(name);
    else
      ::setenv(name, value.c_str(), 1);
  }
  ~TScopedEnv() {
    // FHad tells a variable that was set to an empty text from one that was absent, which FSaved
    // alone could not.
    if (FHad)
      ::setenv(FName, FSaved.c_str(), 1);
    else
      ::unsetenv(FName);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* FName;
  std::string FSaved;
  bool FHad = false;
};

TEST(TnsNames, AliasesOfText) {
  struct Case {
    const char* name;
    const char* text;
    TStringList aliases;
  };
  // An alias is taken from a name before "=" outside all parentheses, so HOST or SID never appear.
  // The WORLD domain goes in either case: "lower.world" gives "lower". An entry whose parentheses
  // never close, such as B, is still listed.
  const Case cases[] = {
      {"WORLD domain dropped, other domains kept",
       "ORCL.WORLD = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = db1)(PORT = 1521))"
       "(CONNECT_DATA = (SID = ORCL)))\n"
       "SALES.EAST =\n  (DESCRIPTION =\n    (ADDRESS = (HOST = db2.example.com)(PORT = 1521))\n  )\n",
       {"ORCL", "SALES.EAST"}},
      {"comment lines dropped",
       "# OLD = (DESCRIPTION = (x))\n  #X=(y)\nNEW = (DESCRIPTION = (x))\n",
       {"NEW"}},
      {"dash and digits", "MY-DB2 = (x)\n10G = (y)\nlower.world = (z)\n", {"MY-DB2", "10G", "lower"}},
      {"nested equals are not aliases",
       "A = (DESCRIPTION = (ADDRESS_LIST = (ADDRESS = (HOST = h))))\nB=(x)",
       {"A", "B"}},
      {"unbalanced text gives what was found", "A = (x)\nB = (((", {"A", "B"}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TnsAliasesOfText(c.text), c.aliases);
  }
}

TEST(TnsNames, IfileIncludesAnotherFileAndStopsOnCycles) {
  test::TTempDir dir;
  std::filesystem::create_directories(dir.File("sub"));
  dir.Write("tnsnames.ora", "FIRST = (x)\nIFILE = sub/more.ora\nLAST = (y)\n");
  dir.Write("sub/more.ora", "MIDDLE = (z)\nIFILE = \"" + dir.File("tnsnames.ora") + "\"\n");
  // The include names its own includer: scanned once, no endless loop, and
  // "IFILE" itself is no alias.
  EXPECT_EQ(TnsAliasesOfFile(dir.File("tnsnames.ora")), (TStringList{"FIRST", "MIDDLE", "LAST"}));
  // A file that does not exist gives an empty list, not an exception.
  EXPECT_TRUE(TnsAliasesOfFile(dir.File("missing.ora")).empty());
}

TEST(TnsNames, FileFromTnsAdminThenOracleHome) {
  test::TTempDir dir;
  std::filesystem::create_directories(dir.File("home/network/admin"));
  std::filesystem::create_directories(dir.File("admin"));
  dir.Write("home/network/admin/tnsnames.ora", "HOMEDB = (x)\n");

  {
    // Each block has its own pair of guards, so the variables are restored before the next block
    // sets them.
    TScopedEnv home("ORACLE_HOME", "");
    TScopedEnv admin("TNS_ADMIN", "");
    EXPECT_EQ(TnsNamesFile(), "");
    EXPECT_TRUE(TnsAliases().empty());
  }
  {
    TScopedEnv home("ORACLE_HOME", dir.File("home"));
    TScopedEnv admin("TNS_ADMIN", dir.File("admin"));  // folder without tnsnames.ora
    EXPECT_EQ(TnsAliases(), TStringList{"HOMEDB"});
    // Creating the file while the variables stay the same changes the answer, so the result must
    // not be cached between calls.
    dir.Write("admin/tnsnames.ora", "ADMINDB = (x)\n");
    EXPECT_EQ(TnsNamesFile(), dir.File("admin/tnsnames.ora"));
    EXPECT_EQ(TnsAliases(), TStringList{"ADMINDB"});
  }
}

}  // namespace
}  // namespace qm
