/*
 * Tests the options of a table destination without a server: saving them to a section of a session
 * file, loading them back, and making a writer from them. The options are built with a null
 * factory, so no connection stands behind them. Round-trip tests save one object, load a second
 * and compare the two, while WriteSection puts hand-written sections on disk for older layouts and
 * for errors. The last tests check which settings CreateWriter refuses and that the class can be
 * made by name.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "TestTempDir.h"
#include "common/UException.h"
#include "common/UMyIniFile.h"
#include "convert/UConvertClasses.h"
#include "db/UDBObjectFactory.h"
#include "dbwrite/USqlWriter.h"
#include "session/UTableDestOptions.h"

namespace qm {
namespace {

class TableDestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterConvertClasses();
    RegisterDbClasses();
    file = dir.Path() + "/s.xlf";
  }
  void WriteSection(const std::string& body) {
    // The stream is a temporary, so the file is written and closed by the end of the statement and
    // can be read at once. Binary mode keeps the line ends as given, and trunc drops the section
    // of an earlier case.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "[Load]\r\n" << body;
  }
  std::string Key(const std::string& key) {
    // Opens the file anew for each key, so it sees what was last saved. The default text tells a
    // missing key from an empty value.
    TMyIniFile ini(file);
    return ini.ReadString("Load", key, "<none>");
  }

  test::TTempDir dir;
  std::string file;
};

TEST_F(TableDestTest, SavesEveryKeyAndLoadsItBack) {
  TTableDestOptions saved(nullptr);
  saved.SchemaOptions.DestSchema = "SALES";
  saved.TableOptions.DestTable = "ORDERS";
  saved.TableOptions.LoadType = "Upsert";
  saved.TableOptions.UpdateKey = "ID";
  saved.TableOptions.SaveTo = "SQL File";
  saved.TableOptions.SaveToSqlFile = "/tmp/out_#yyyy#.sql";
  saved.TableOptions.SqlToSqlEncoding = "UTF-8 + BOM";
  saved.AddItemFromFile({"ID", "", "", false});
  // The mask contains a comma, which is also the separator between the parts of a field.
  saved.AddItemFromFile({"HIRED", "MON DD, YYYY", "n/a", false});
  saved.SaveToIni(file, "Load");

  // Load types are stored as numbers. The tests in this file show 0 for Append, 2 for Update and 3
  // for Upsert.
  EXPECT_EQ(Key("LoadType"), "3");
  EXPECT_EQ(Key("UpdateKey"), "ID");
  EXPECT_EQ(Key("SaveTo"), "SQL File");
  // Each field is saved as name, type, format and null-if text, with a bar between fields. The
  // type part is empty here.
  EXPECT_EQ(Key("DestFields"), "ID,,,|HIRED,,MON DD, YYYY,n/a");

  TTableDestOptions loaded(nullptr);
  loaded.LoadFromIni(file, "Load");
  EXPECT_TRUE(loaded.Equals(saved));
  // The saved object was given its schema through SchemaOptions alone; loading copies it to the
  // table options too.
  EXPECT_EQ(loaded.TableOptions.Schema, "SALES");
  EXPECT_EQ(loaded.Formats.Value("HIRED"), "MON DD, YYYY");
  EXPECT_EQ(loaded.NullIfs.Value("HIRED"), "n/a");
  EXPECT_EQ(loaded.DestDescription(), "/tmp/out_#yyyy#.sql");

  // The target decides the description: a file destination shows its path, a table destination its
  // connection, schema and table. The connection name is empty because there is no factory.
  loaded.TableOptions.SaveTo = "Database Table";
  EXPECT_FALSE(loaded.Equals(saved));
  EXPECT_EQ(loaded.DestDescription(), "DB: , Table: SALES.ORDERS");
  EXPECT_EQ(loaded.DestName(), "ORDERS");
}

TEST_F(TableDestTest, FieldTextsHoldingTheListSeparatorsRoundTrip) {
  TTableDestOptions saved(nullptr);
  saved.TableOptions.DestTable = "ORDERS";
  // The list then opens and ends with a quote, which reading a session file would strip.
  saved.AddItemFromFile({"Last, First", "", "", false});
  // The null-if text holds both separators, the comma and the bar. Without protection it would be
  // cut into more parts and a further field.
  saved.AddItemFromFile({"HIRED", "MON DD, YYYY", "n/a, none|-", false});
  saved.AddItemFromFile({"NOTE", "", "a,b", false});
  saved.SaveToIni(file, "Load");
  TTableDestOptions loaded(nullptr);
  loaded.LoadFromIni(file, "Load");
  EXPECT_EQ(loaded.DestFieldNames, (TStringList{"Last, First", "HIRED", "NOTE"}));
  EXPECT_EQ(loaded.Formats.Value("HIRED"), "MON DD, YYYY");
  EXPECT_EQ(loaded.NullIfs.Value("HIRED"), "n/a, none|-");
  EXPECT_EQ(loaded.NullIfs.Value("NOTE"), "a,b");
  EXPECT_TRUE(loaded.Equals(saved));
}

TEST_F(TableDestTest, LoadsOlderAndOddSections) {
  struct Case {
    const char* name;
    const char* body;
    // Set before loading, to show what the section overrides. A missing load type resets Replace
    // to Append, but an unknown number such as 7 leaves Upsert as it was.
    const char* loadTypeBefore;
    const char *schema, *table, *loadType, *saveTo;
    TStringList fields;
    // The older field lists have three parts, name, type and null-if, so ID#NUMBER#x gives x for
    // ID. The # or * between the parts is recognized from the text.
    const char* nullIfOfFirst;
  } cases[] = {
      {"no load type is Append", "DestTable=T\r\n", "Replace", "", "T", "Append", "Database Table", {}, ""},
      {"numbers", "DestTable=T\r\nLoadType=2\r\n", "Append", "", "T", "Update", "Database Table", {}, ""},
      {"unknown number keeps the load type",
       "LoadType=7\r\n",
       "Upsert",
       "",
       "",
       "Upsert",
       "Database Table",
       {},
       ""},
      {"older keys",
       "Schema=S\r\nTable=T\r\nSaveToSql=1\r\nFields=ID#NUMBER#x|N#VARCHAR2#\r\n",
       "Append",
       "S",
       "T",
       "Append",
       "SQL File",
       {"ID", "N"},
       "x"},
      {"star separator", "Fields=ID*NUMBER*-\r\n", "Append", "", "", "Append", "Database Table", {"ID"}, "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSection(c.body);
    TTableDestOptions o(nullptr);
    o.TableOptions.LoadType = c.loadTypeBefore;
    o.LoadFromIni(file, "Load");
    EXPECT_EQ(o.SchemaOptions.DestSchema, c.schema);
    EXPECT_EQ(o.TableOptions.DestTable, c.table);
    EXPECT_EQ(o.TableOptions.LoadType, c.loadType);
    EXPECT_EQ(o.TableOptions.SaveTo, c.saveTo);
    EXPECT_EQ(o.DestFieldNames, c.fields);
    // Some cases list no fields, and fields[0] must not be read for them.
    if (!c.fields.empty()) {
      EXPECT_EQ(o.NullIfs.Value(c.fields[0]), c.nullIfOfFirst);
    }
  }
}

TEST_F(TableDestTest, FieldWithTwoPartsFailsTheLoad) {
  // Two parts are one short of the oldest layout. The load fails with the entry quoted instead of
  // guessing which part is missing.
  WriteSection("DestFields=ID,NUMBER\r\n");
  TTableDestOptions o(nullptr);
  try {
    o.LoadFromIni(file, "Load");
    FAIL() << "loaded";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(),
                 "DestFields: the entry \"ID,NUMBER\" has fewer than three parts (name,type,format,nullif)");
  }
}

TEST_F(TableDestTest, UnsetLoadTypeIsSavedAsAppend) {
  TTableDestOptions o(nullptr);
  o.TableOptions.DestTable = "T";
  // Saving fills the gap in the object as well as in the file, as the last check shows.
  o.TableOptions.LoadType = "";
  o.TableOptions.UpdateKey = "ID";
  o.SaveToIni(file, "Load");
  EXPECT_EQ(Key("LoadType"), "0");
  EXPECT_EQ(Key("UpdateKey"), "<none>");  // written only for Update and Upsert
  EXPECT_EQ(o.TableOptions.LoadType, "Append");
}

TEST_F(TableDestTest, RefusesItemsThatCannotBeWrittenSafely) {
  struct Case {
    const char* name;
    const char* loadType;
    const char* key;
    const char* saveTo;
    const char* path;
    // The refused cases are expected to throw from CreateWriter, before a writer exists. A path of
    // spaces counts as no path, and the key is matched to the mapping without regard to case, so
    // id finds ID.
    const char* message;  // empty: a SQL-file writer is made
  } cases[] = {
      {"sql file without path", "Append", "", "SQL File", "  ",
       "The SQL file of table T has no path: give the SQL file path or save to \"Database Table\"."},
      {"update without key", "Update", "", "SQL File", "x.sql",
       "Load type Update of table T needs an update key: choose the key field."},
      {"upsert with unmapped key", "Upsert", "CODE", "SQL File", "x.sql",
       "Update key CODE of table T is not a mapped field: map it or choose another key."},
      {"update with mapped key", "Update", "id", "SQL File", "x.sql", ""},
      {"append needs no key", "Append", "", "SQL File", "x.sql", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTableDestOptions o(nullptr);
    o.TableOptions.DestTable = "T";
    o.TableOptions.LoadType = c.loadType;
    o.TableOptions.UpdateKey = c.key;
    o.TableOptions.SaveTo = c.saveTo;
    o.TableOptions.SaveToSqlFile = c.path;
    // The mapping is set directly on the structure, because a null factory has no table to read it
    // from.
    o.TableStruct().SetMappedFields({"ID", "NAME"});
    if (std::string(c.message).empty()) {
      o.CreateWriter();
      auto* writer = dynamic_cast<TSqlWriter*>(o.DataWriter());
      ASSERT_NE(writer, nullptr);
      EXPECT_EQ(writer->FileName(), c.path);
      // The writer points to the structure inside the options and holds no copy, so the options
      // have to outlive it.
      EXPECT_EQ(writer->TableStruct(), &o.TableStruct());
      continue;
    }
    try {
      o.CreateWriter();
      FAIL() << "accepted";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    // A refusal leaves no half-made writer behind.
    EXPECT_EQ(o.DataWriter(), nullptr);
  }
}

TEST_F(TableDestTest, MadeByName) {
  // Also registers the table creator of the Oracle kind, which the last check looks up by its
  // name.
  RegisterTableDestClasses();
  auto o = TClassRegistry::CreateAs<TDestOptions>("UTableDestOptions.TTableDestOptions", "TDestOptions");
  EXPECT_NE(dynamic_cast<TTableDestOptions*>(o.get()), nullptr);
  EXPECT_TRUE(TClassRegistry::IsRegistered("UOracleTableCreator.TOracleTableCreator"));
}

}  // namespace
}  // namespace qm
