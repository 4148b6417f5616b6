// The check of a session's keys before it loads: valid and invalid values of
// every enumerated key and count side by side, load-type names, and the
// warning list of unknown keys.
#include <gtest/gtest.h>

#include "TestTempDir.h"
#include "session/USessionKeys.h"

namespace qm {
namespace {

TEST(SessionKeys, EnumeratedValuesAndCounts) {
  struct Case {
    const char* line;
    const char* error;  // beginning of the message after the path; nullptr: valid
  } cases[] = {
      {"LoadType=1", nullptr},
      {"LoadType=replace", nullptr},
      {"LoadType=Upsert", nullptr},
      {"LoadType=", nullptr},
      {"LoadType=7",
       "LoadType=7 is not valid; valid values: 0 (Append), 1 (Replace), 2 (Update), 3 (Upsert)"},
      {"LoadType=-1", "LoadType=-1 is not valid"},
      {"LoadType=Replcae", "LoadType=Replcae is not valid"},
      {"SaveTo=SQL File", nullptr},
      {"SaveTo=Printer", "SaveTo=Printer is not valid; valid values: \"Database Table\", \"SQL File\""},
      {"SqlToSqlEncoding=UTF-8 + BOM", nullptr},
      {"SqlToSqlEncoding=latin1", "SqlToSqlEncoding=latin1 is not valid"},
      {"ReplaceBy=truncate", nullptr},
      {"ReplaceBy=Delete", nullptr},
      {"ReplaceBy=drop",
       "ReplaceBy=drop is not valid; valid values: \"delete\" (the default) or \"truncate\""},
      {"LoadRowsType=part", nullptr},
      {"LoadRowsType=Some", "LoadRowsType=Some is not valid"},
      {"Header=-1", nullptr},
      {"Header=yes", "Header=yes is not valid; valid values: a whole number"},
      {"ErrorsToAllow=0", nullptr},
      {"ErrorsToAllow=many", "ErrorsToAllow=many is not valid"},
      {"SkipRows=-3", "SkipRows=-3 is not valid"},
      {"Columns=1|3|2", nullptr},
      {"Columns=1|x", "Columns=1|x is not valid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    test::TTempDir dir;
    const std::string path = dir.Write("s.xlf", std::string("[Load]\r\nDestTable=T\r\n") + c.line + "\r\n");
    std::string message;
    try {
      CheckSessionKeys(path, "Load");
    } catch (const std::exception& e) {
      message = e.what();
    }
    if (!c.error) {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_EQ(message.rfind("Session file " + path + ": " + c.error, 0), 0u) << message;
    }
  }
}

TEST(SessionKeys, KeysWithinTwoEditsOfAKnownKeyAreRefused) {
  struct Case {
    const char* line;
    const char* known;  // the key suggested; nullptr: only warned about
  } cases[] = {
      {"LoadTyp=Replace", "LoadType"},  // one letter missing
      {"loadtpye=1", "LoadType"},       // two letters swapped, other case
      {"LoadTypes=1", "LoadType"},      // one letter more
      {"SkipRow=3", "SkipRows"},
      {"Hedaer=-1", "Header"},
      {"ErorsToAlow=5", "ErrorsToAllow"},  // two letters missing
      {"LdTpe=1", nullptr},                // three edits away
      {"Colour=red", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    test::TTempDir dir;
    const std::string path = dir.Write("s.xlf", std::string("[Load]\r\nDestTable=T\r\n") + c.line + "\r\n");
    const std::string key = std::string(c.line).substr(0, std::string(c.line).find('='));
    if (!c.known) {
      EXPECT_EQ(CheckSessionKeys(path, "Load"), TStringList{key});
      continue;
    }
    try {
      CheckSessionKeys(path, "Load");
      ADD_FAILURE() << "not refused";
    } catch (const std::exception& e) {
      EXPECT_EQ(std::string(e.what()), "Session file " + path + ": the key \"" + key +
                                           "\" in section [Load] is not a session key; did you mean " +
                                           c.known + "?");
    }
  }
}

TEST(SessionKeys, UnknownKeysAreListedAndLoadTypeNamesRead) {
  test::TTempDir dir;
  const std::string path =
      dir.Write("s.xlf", "[Load]\r\nDestTable=T\r\nColour=1\r\nheader=0\r\n[TargetDB]\r\nFoo=1\r\n");
  EXPECT_EQ(CheckSessionKeys(path, "Load"), TStringList{"Colour"});
  EXPECT_EQ(LoadTypeOfSessionValue("2"), "Update");
  EXPECT_EQ(LoadTypeOfSessionValue(" replace "), "Replace");
  EXPECT_EQ(LoadTypeOfSessionValue("4"), "");
  EXPECT_EQ(LoadTypeOfSessionValue("Merge"), "");
}

}  // namespace
}  // namespace qm
