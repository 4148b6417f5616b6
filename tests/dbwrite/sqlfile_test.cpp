/*
 * Runs TSqlWriter into a temporary folder and compares the script it leaves there with the
 * expected text, byte for byte in most tests. The fixture owns one table structure that each
 * writer points to, so a test changes the mapping, types or masks on it before it calls WriteRows.
 * WriteRows takes a new writer through its whole sequence, from BeforeWork to AfterWork, and then
 * reads the file back. Expected files are joined from Head or HeadIn, the row statements and Tail,
 * and turned into UTF-16 where the case asks for it. The last test writes no file and checks what
 * a sample does to the structure.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "SqlPlusScriptCheck.h"
#include "TestTempDir.h"
#include "common/UException.h"
#include "common/ULog.h"
#include "convert/UConvertClasses.h"
#include "db/UDBObjectFactory.h"
#include "db/UTableStruct.h"
#include "dbwrite/USqlWriter.h"

namespace qm {
namespace {

using enum TFieldType;

// Googletest builds a new fixture for each test, so changes to the table and the rejected count do
// not carry over to the next one. The environment variable belongs to the process and has to be
// put back by hand.
class SqlFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The header's ALTER SESSION is written for an Oracle destination.
    const char* provider = std::getenv("QUILLMET_DB_PROVIDER");
    // getenv may return null, which a std::string must not be built from. The copy is taken before
    // setenv, because that call may invalidate the pointer.
    savedProvider = provider ? provider : "";
    ::setenv("QUILLMET_DB_PROVIDER", "Oracle", 1);
    // SetKindName looks up the date parser of the kind by class name, so the registration has to
    // come first.
    RegisterConvertClasses();
    RegisterDbClasses();
    table.SetKindName("Oracle");
    table.SetSchema("S");
    table.SetTable("ORDERS");
    table.SetFieldNames({"ID", "NAME", "HIRED"});
    // The order here gives the value index: SetValue(0, ...) fills ID, 1 fills NAME and 2 fills
    // HIRED.
    table.SetMappedFields({"ID", "NAME", "HIRED"});
    table.SetFieldType("ID", ftInteger);
    table.SetFieldType("NAME", ftString);
    table.SetFieldType("HIRED", ftDateTime);
    // The mask is given in lower case and appears in the statements as 'YYYY-MM-DD'.
    table.DateFormats().SetValue("HIRED", "yyyy-mm-dd");
  }

  // Writes the rows through a fresh writer and returns the file's bytes.
  std::string WriteRows(const std::string& loadType, const std::string& encoding,
                        const std::vector<TStringList>& rows) {
    // Load type and key live on the shared structure, so each call overwrites those of the call
    // before. The key is set for Append and Replace too, whose expected statements make no use of
    // it.
    table.SetLoadType(loadType);
    table.SetUpdateKey("ID");
    TSqlWriter writer;
    writer.SetTableStruct(&table);
    writer.SetFilePath(dir.Path() + "/out/orders.sql");
    writer.SetEncodingName(encoding);
    writer.BeforeWork();
    writer.BeginItem();
    for (const auto& row : rows) {
      writer.BeginRecord();
      try {
        // A row may be shorter than the mapping. The fields without a SetValue call are then
        // written as null, as for the row {"3"}.
        for (size_t i = 0; i < row.size(); ++i) writer.SetValue(static_cast<int>(i), row[i]);
        writer.Write();
      } catch (const Exception&) {
        // Either SetValue or Write may refuse the row. The next BeginRecord starts over, so one
        // refused row does not stop the rest.
        ++rejected;  // the loop copies such a row to the bad file
      }
    }
    writer.CommitItem();
    writer.AfterWork();
    // Read after both closing calls, so that the bytes include the final COMMIT.
    return test::ReadFileBytes(dir.Path() + "/out/orders.sql");
  }

  void TearDown() override {
    // An empty saved text stands for a variable that was not set, so the variable is removed
    // instead of being set to nothing.
    if (savedProvider.empty())
      ::unsetenv("QUILLMET_DB_PROVIDER");
    else
      ::setenv("QUILLMET_DB_PROVIDER", savedProvider.c_str(), 1);
  }

  test::TTempDir dir;
  TTableStruct table;
  // Adds up over the WriteRows calls of one test; WriteRows does not reset it.
  int rejected = 0;
  std::string savedProvider;
};

// DEFINE OFF keeps & in a text from starting a substitution variable, SQLBLANKLINES ON lets a
// statement contain an empty line, and the session setting makes the dot the decimal sign. Must be
// defined before Head, which copies it during static initialization.
const std::string Commands =
    "SET DEFINE OFF;\r\nSET SQLBLANKLINES ON;\r\nALTER SESSION SET NLS_NUMERIC_CHARACTERS = '.,';\r\n";
const std::string Head = "-- UTF-8 without byte-order mark: run with NLS_LANG=.AL32UTF8\r\n" + Commands;
// The header of a file in an encoding SQL*Plus cannot read.
std::string HeadIn(const std::string& encoding) {
  return "-- Written as " + encoding +
         ": SQL*Plus and SQLcl need UTF-8 without byte-order mark and NLS_LANG=.AL32UTF8\r\n" + Commands;
}
// Follows the last statement, and is expected even when no row was written.
const std::string Tail = "COMMIT;\r\n";

// A quote inside a text is doubled, so O'Brien becomes 'O''Brien'.
const char* const Row1 =
    "insert into \"S\".\"ORDERS\" (\"ID\",\"NAME\",\"HIRED\") \r\n"
    "  values (1,'O''Brien',to_date('2020-01-31','YYYY-MM-DD')) ;\r\n";

// The second row tries to break out of its literal with quotes and with a text shaped like a
// placeholder. Its quotes are doubled and the rest stays as it is, so the value remains one
// literal. The date 1900-01-01 of that row is expected as null.
TEST_F(SqlFileTest, AppendWritesOneStatementPerRowWithLiterals) {
  std::string text = WriteRows("Append", "UTF-8",
                               {{"1", "O'Brien", "2020-01-31"},
                                {"2", "x',:p_NAME_0,'), (1", "1900-01-01"},
                                {"x1", "bad number", ""},
                                {"3"}});
  EXPECT_EQ(text, Head + Row1 +
                      "insert into \"S\".\"ORDERS\" (\"ID\",\"NAME\",\"HIRED\") \r\n"
                      "  values (2,'x'',:p_NAME_0,''), (1',null) ;\r\n"
                      "insert into \"S\".\"ORDERS\" (\"ID\",\"NAME\",\"HIRED\") \r\n"
                      "  values (3,null,null) ;\r\n" +
                      Tail);
  EXPECT_EQ(rejected, 1);  // "x1" is no number: the row is refused, the file keeps the others
}

// Under Update the key column ID appears in the where clause and not in the set list. Replace puts
// its delete in front of the inserts, and does so even when there are no rows.
TEST_F(SqlFileTest, LoadTypesGiveTheirStatements) {
  struct Case {
    const char* name;
    const char* loadType;
    const char* expected;
  } cases[] = {
      {"replace deletes first, never truncates", "Replace",
       "delete from \"S\".\"ORDERS\";\r\n"
       "insert into \"S\".\"ORDERS\" (\"ID\",\"NAME\",\"HIRED\") \r\n"
       "  values (1,'O''Brien',to_date('2020-01-31','YYYY-MM-DD')) ;\r\n"},
      {"update", "Update",
       "update \"S\".\"ORDERS\" set \"NAME\"='O''Brien',\"HIRED\"=to_date('2020-01-31','YYYY-MM-DD')\r\n"
       "where \"ID\"=1 ;\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WriteRows(c.loadType, "UTF-8", {{"1", "O'Brien", "2020-01-31"}}), Head + c.expected + Tail);
  }
  std::string merge = WriteRows("Upsert", "UTF-8", {{"1", "O'Brien", "2020-01-31"}});
  // rfind with position 0 can match at the start only, so this is a starts-with check that does
  // not scan the script.
  EXPECT_EQ(merge.rfind(Head + "MERGE INTO \"S\".\"ORDERS\" USING dual ON (\"ID\"=1)\r\n", 0), 0u) << merge;
  EXPECT_NE(merge.find("'O''Brien'"), std::string::npos);
  // The 3 is the length of the semicolon, carriage return and line feed that end the MERGE. The
  // branches between its first line and this end are checked for the name literal only.
  EXPECT_EQ(merge.substr(merge.size() - 3 - Tail.size()), ";\r\n" + Tail);
  // No rows: only the delete statement under Replace.
  EXPECT_EQ(WriteRows("Replace", "UTF-8", {}), Head + "delete from \"S\".\"ORDERS\";\r\n" + Tail);
}

TEST_F(SqlFileTest, EncodingsGiveTheirBytes) {
  table.SetMappedFields({"NAME"});
  // The value is the two-byte UTF-8 form of é, U+00E9. In UTF-16 it becomes E9 00 in little-endian
  // order and 00 E9 in big-endian order, so a wrong conversion shows in the bytes.
  const std::string body = "insert into \"S\".\"ORDERS\" (\"NAME\") \r\n  values ('\xC3\xA9') ;\r\n" + Tail;
  const std::string utf8 = Head + body;
  std::string le = Utf8ToUtf16LE(HeadIn("Unicode") + body);
  std::string be = Utf8ToUtf16LE(HeadIn("Unicode Big Endian") + body);
  // Swapping the two bytes of each unit turns the little-endian text into the big-endian one. The
  // byte-order marks are added in the table below and are not part of this text.
  for (size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
  struct Case {
    const char* encoding;
    std::string bytes;
    bool logged;  // the log says the file is not one SQL*Plus reads
  } cases[] = {
      {"UTF-8", utf8, false},
      {"UTF-8 + BOM", "\xEF\xBB\xBF" + HeadIn("UTF-8 + BOM") + body, true},
      {"Unicode", "\xFF\xFE" + le, true},
      {"Unicode Big Endian", "\xFE\xFF" + be, true},
      {"", utf8, false},  // no encoding named: UTF-8, as SQL*Plus reads it
  };
  TDebugHelper::Attach();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoding);
    // Cleared for each case, so that the count below covers one WriteRows call.
    TDebugHelper::Clear();
    EXPECT_EQ(WriteRows("Append", c.encoding, {{"\xC3\xA9"}}), c.bytes);
    const std::string line = "The SQL file " + dir.Path() + "/out/orders.sql is written as " + c.encoding +
                             ": SQL*Plus and SQLcl need UTF-8 without byte-order mark and NLS_LANG=.AL32UTF8";
    const std::string log = TDebugHelper::Text();
    size_t count = 0;
    // Counts occurrences instead of testing for one, so a message logged twice for the same file
    // fails as well.
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    EXPECT_EQ(count, c.logged ? 1u : 0u) << log;
  }
}

TEST_F(SqlFileTest, ManyRowsCrossChunkBoundariesIntact) {
  // One statement has 111 characters, or 222 bytes in UTF-16, so 3000 rows make 666,000 bytes.
  std::vector<TStringList> rows(3000, TStringList{"1", "O'Brien", "2020-01-31"});
  std::string text = WriteRows("Append", "Unicode", rows);
  // Guards the test itself: if ChunkSize grew beyond half the file, the comparison below would no
  // longer cover several chunk boundaries.
  ASSERT_GT(text.size(), TSqlWriter::ChunkSize * 2);
  std::string expected = "\xFF\xFE" + Utf8ToUtf16LE(HeadIn("Unicode"));
  for (size_t i = 0; i < rows.size(); ++i) expected += Utf8ToUtf16LE(Row1);
  expected += Utf8ToUtf16LE(Tail);
  EXPECT_EQ(text, expected);
}

// Cell texts that break a script SQL*Plus runs unless it is laid out for it.
TEST_F(SqlFileTest, ScriptsRunUnchangedInSqlPlusForEveryLoadTypeAndEncoding) {
  table.SetMappedFields({"ID", "NAME", "NOTE"});
  table.SetFieldType("NOTE", TFieldType::ftOraClob);
  std::string clob;
  // Each round adds 11 characters, so 900 rounds give 9900, which the resize cuts to 9000. That is
  // more than the 4000 bytes Oracle allows in a plain string literal by default, and it is full of
  // semicolons, lone slashes and lone dots.
  for (int i = 0; i < 900; ++i) clob += "line;\r\n/\r\n.";
  clob.resize(9000, 'x');
  // SQL*Plus reacts to these texts: & asks for a variable, a semicolon at a line end or a slash
  // alone on a line runs the statement, and # at a line start introduces a command. The last row
  // has a text of 6001 characters with a quote in the middle.
  const std::vector<TStringList> rows = {
      {"1", "AT&T", "pay later;"},
      {"2", "a\r\n\r\nb", "/"},
      {"3", "x\n/\ny", "#tag\nvalue"},
      {"4", "short", clob},
      {"5", std::string(3000, 'w') + "'" + std::string(3000, 'v'), "\n"},
  };
  // Four load types in five encodings give twenty scripts from the same rows.
  for (const char* loadType : {"Append", "Replace", "Update", "Upsert"}) {
    for (const char* encoding : {"", "UTF-8", "UTF-8 + BOM", "Unicode", "Unicode Big Endian"}) {
      SCOPED_TRACE(std::string(loadType) + " in \"" + encoding + "\"");
      std::string bytes = WriteRows(loadType, encoding, rows);
      std::string text;
      // Brings each file back to UTF-8 without its mark, so that one checker serves all the
      // encodings. The UTF-16 marks take two bytes and the UTF-8 mark takes three.
      if (bytes.rfind("\xFF\xFE", 0) == 0) {
        text = Utf16LEToUtf8(bytes.substr(2));
      } else if (bytes.rfind("\xFE\xFF", 0) == 0) {
        std::string le = bytes.substr(2);
        for (size_t i = 0; i + 1 < le.size(); i += 2) std::swap(le[i], le[i + 1]);
        text = Utf16LEToUtf8(le);
      } else {
        text = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : bytes;
      }
      EXPECT_EQ(test::SqlPlusScriptProblems(text), std::vector<std::string>{});
      // Line breaks inside texts are CHR() calls, never raw line breaks inside quotes.
      EXPECT_NE(text.find("'a'||CHR(13)||CHR(10)||CHR(13)||CHR(10)||'b'"), std::string::npos);
    }
  }
}

// A date or timestamp without a mask of its own is read with an explicit one, never by
// the session's NLS_DATE_FORMAT.
TEST_F(SqlFileTest, DatesWithoutAMaskGetAnExplicitOne) {
  table.SetFieldNames({"ID", "HIRED", "STAMP", "ZONED"});
  table.SetMappedFields({"ID", "HIRED", "STAMP", "ZONED"});
  table.SetFieldType("STAMP", ftTimeStamp);
  table.SetFieldType("ZONED", ftTimeStampOffset);
  // Drops the mask that SetUp gave HIRED; with it in place the column would not be one without a
  // mask.
  table.DateFormats().Clear();
  const std::string text =
      WriteRows("Append", "UTF-8",
                {{"1", "2024-03-05 12:00:00", "2024-03-05 12:00:00.25", "2024-03-05 12:00:00 +01:00"}});
  // The mask follows the field type: seconds for a date, FF6 for a timestamp, and TZH:TZM added
  // for one with an offset. FF6 is used for the value with two fraction digits and also for the
  // one with none.
  EXPECT_NE(text.find("values (1,TO_DATE('2024-03-05 12:00:00','YYYY-MM-DD HH24:MI:SS'),"
                      "TO_TIMESTAMP('2024-03-05 12:00:00.25','YYYY-MM-DD HH24:MI:SS.FF6'),"
                      "TO_TIMESTAMP_TZ('2024-03-05 12:00:00 +01:00','YYYY-MM-DD HH24:MI:SS.FF6 TZH:TZM'))"),
            std::string::npos)
      << text;
}

TEST_F(SqlFileTest, UserDateFormatSurvivesSampling) {
  // The sample would be read as month first; the mapping says day first.
  table.ClearFieldTypes();
  table.DateFormats().Clear();
  table.DateFormats().SetValue("HIRED", "dd/mm/yyyy");
  TSqlWriter writer;
  writer.SetTableStruct(&table);
  // Both dates are valid with the day or the month first, so the sample alone cannot settle the
  // order.
  writer.ReadSourceSample({{"1", "a", "01/02/2020"}, {"2", "b", "03/04/2020"}});
  EXPECT_EQ(table.DateFormats().Value("HIRED"), "dd/mm/yyyy");
  // The field types were cleared above, so ID counts as numeric because of its sample values 1 and
  // 2.
  EXPECT_EQ(table.NumericFields(), TStringList{"ID"});
}

}  // namespace
}  // namespace qm
