// A table destination as a session runs it on the test server: the options read
// from a session file, the conversion loop over a source of texts, the bad file
// beside the source. The SQL file written for the session, run through the
// script runner on a fresh table, gives the table the direct load gives; rows
// the table rejects land in the bad file, so that rows in the table plus rows
// in the bad file are the rows read.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestTempDir.h"
#include "convert/UConvertClasses.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniSqlExecutor.h"
#include "db/access/TestDatabase.h"
#include "dbwrite/UOracleWriter.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UGridDataConverter.h"
#include "engine/USourceOptions.h"
#include "session/UDestTableCreator.h"
#include "session/UTableDestOptions.h"

namespace qm {
namespace {

// Rows of texts with a header of column names, read from 1.
class TTextRowsReader : public TDataReader {
 public:
  TTextRowsReader(TStringList columns, std::vector<TStringList> rows, std::string badFile)
      : FColumns(std::move(columns)), FRows(std::move(rows)), FBadFile(std::move(badFile)) {}
  void Open() override { SetRecNo(0); }
  void Close() override {}
  void GotoIndex(int row) override { SetRecNo(row); }
  bool HasNext() override { return RecNo() >= 1 && RecNo() <= RowCount(); }
  void Next() override { SetRecNo(RecNo() + 1); }
  bool HasHeader() const override { return true; }
  std::string ColumnName(int i) const override { return FColumns.at(static_cast<size_t>(i)); }
  std::string Value(int i) const override {
    const TStringList& row = FRows.at(static_cast<size_t>(RecNo() - 1));
    return static_cast<size_t>(i) < row.size() ? row[static_cast<size_t>(i)] : "";
  }
  int RowCount() const override { return static_cast<int>(FRows.size()); }
  int ColumnCount() const override { return static_cast<int>(FColumns.size()); }
  std::string SourceDescription() const override { return "rows"; }
  std::string BadFileName() const override { return FBadFile; }

 private:
  TStringList FColumns;
  std::vector<TStringList> FRows;
  std::string FBadFile;
};

class TTextRowsSource : public TSourceOptions {
 public:
  TTextRowsSource(TStringList columns, std::vector<TStringList> rows, std::string badFile)
      : FColumns(std::move(columns)), FRows(std::move(rows)), FBadFile(std::move(badFile)) {}
  void CreateReader() override { SetReader(std::make_unique<TTextRowsReader>(FColumns, FRows, FBadFile)); }
  void OpenReader() override { EnsureReader(); }
  std::string SourceDescription() const override { return "rows"; }
  std::string ItemFileName(int) const override { return ""; }
  void SetSourceFile(const std::string&) override {}
  void SetParam(const std::string&, const std::string&) override {}
  std::string GetParam(const std::string&) const override { return ""; }

 private:
  TStringList FColumns;
  std::vector<TStringList> FRows;
  std::string FBadFile;
};

// The create-table dialog as a user who accepts the proposed columns: cleaned names,
// the proposed types, the first column as the primary key.
class TAcceptingDialog : public TCreateTableDialog {
 public:
  explicit TAcceptingDialog(std::string schema) : FSchema(std::move(schema)) {}
  void Setup(TDBDictionary*, TTableCreator* creator, const std::string& tableName) override {
    FCreator = creator;
    FTableName = creator->CleanTableName(tableName);
  }
  void SetFieldList(const TStringList& fields) override { FFields = fields; }
  bool ShowModal() override {
    TTableInfo info;
    info.Schema = FSchema;
    info.TableName = FTableName;
    for (const std::string& line : FFields) {
      const std::string name = FCreator->CleanFieldName(line.substr(0, line.find('=')));
      info.FieldNames.push_back(name);
      info.FieldTypes.SetValues(name, line.substr(line.find('=') + 1));
    }
    info.PrimaryKeys.SetValues(info.FieldNames.at(0), "-1");
    return FCreator->Create(info);
  }
  std::string CreatedTableName() const override { return FTableName; }
  const TStringList& Fields() const { return FFields; }

 private:
  std::string FSchema, FTableName;
  TTableCreator* FCreator = nullptr;
  TStringList FFields;
};

// Rows of the bad file: its lines without the header and blank lines.
int BadFileRows(const std::string& path) {
  if (!std::filesystem::exists(path)) return 0;
  const TStringList lines = SplitString(test::ReadFileBytes(path), '\n');
  int rows = -1;  // the header line
  for (const std::string& line : lines)
    if (!Trim(line).empty()) ++rows;
  return std::max(rows, 0);
}

class SessionDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterConvertClasses();
    RegisterDbClasses();
    RegisterDbWriteClasses();
    RegisterTableDestClasses();
    if (test::TestDbConfig().Server.empty()) {
      if (test::RunningInCI()) FAIL() << "QUILLMET_TEST_DB is not set: start scripts/testdb.sh";
      GTEST_SKIP() << "QUILLMET_TEST_DB is not set";
    }
    factory = std::make_unique<TDBObjectFactory>("Oracle");
    test::ConfigureTestConnection(factory->Logon().Connection(), test::TestDbConfig());
    factory->Logon().Connection().Connect();
    schema = test::TestDbConfig().Schema;
  }
  TUniConnection& Connection() { return factory->Logon().Connection(); }
  std::string Q(const std::string& table) const { return "\"" + schema + "\".\"" + table + "\""; }
  void Recreate(const std::string& table, const std::string& columns) {
    test::Exec(Connection(), "drop table if exists " + Q(table) + " cascade");
    test::Exec(Connection(), "create table " + Q(table) + " (" + columns + ")");
  }
  // Every row of a table ordered by its first column, the raw column texts joined by "|".
  TStringList Content(const std::string& table) {
    return test::QueryRows(Connection(), "select * from " + Q(table) + " order by 1");
  }

  struct TLoopResult {
    int64_t Read = 0, Succeeded = 0, Rejected = 0;
    int BadRows = 0;
  };
  // One item of a session: the destination read from the session file's section, the loop over the rows.
  TLoopResult RunItem(const std::string& sessionFile, const TStringList& columns,
                      const std::vector<TStringList>& rows, const std::string& badFile,
                      const std::string& saveTo = "") {
    TTableDestOptions dest(factory.get());
    dest.LoadFromIni(sessionFile, "Dest");
    if (!saveTo.empty()) dest.TableOptions.SaveTo = saveTo;
    TTextRowsSource source(columns, rows, badFile);
    TConvertTypeOptions type("ExcelToTable");
    TConvertRowsSelectOptions select;
    TConvertMiscOptions misc;
    TConvertItem item;
    item.ConvertTypeOptions = &type;
    item.SourceOptions = &source;
    item.DestOptions = &dest;
    item.RowsSelectOptions = &select;
    item.MiscOptions = &misc;
    TGridDataConverter converter;
    converter.SetItem(&item);
    converter.Execute();
    TLoopResult r;
    r.Read = converter.Status().TotalRows;
    r.Succeeded = converter.Status().SucceededRows;
    r.Rejected = converter.Status().ErrorRows;
    r.BadRows = BadFileRows(badFile);
    return r;
  }
  // The session file of a table destination.
  void WriteSession(const std::string& file, const std::string& table, const std::string& loadType,
                    const std::vector<TDestItemInfo>& fields, const std::string& sqlFile = "") {
    TTableDestOptions dest(factory.get());
    dest.SchemaOptions.DestSchema = schema;
    dest.TableOptions.DestTable = table;
    dest.TableOptions.LoadType = loadType;
    dest.TableOptions.UpdateKey = "ID";
    dest.TableOptions.SaveTo = sqlFile.empty() ? "Database Table" : "SQL File";
    dest.TableOptions.SaveToSqlFile = sqlFile;
    dest.TableOptions.SqlToSqlEncoding = "UTF-8";
    for (const auto& f : fields) dest.AddItemFromFile(f);
    dest.SaveToIni(file, "Dest");
  }

  std::unique_ptr<TDBObjectFactory> factory;
  std::string schema;
};

const TStringList Columns = {"ID", "NAME", "HIRED", "AMOUNT"};
const char* const TableColumns =
    "\"ID\" number(9) primary key, \"NAME\" varchar2(50), \"HIRED\" date, \"AMOUNT\" number(10,2)";

TEST_F(SessionDbTest, SqlFileOfASessionGivesTheTableOfTheDirectLoad) {
  test::TTempDir dir;
  const std::string session = dir.Path() + "/load.ini";
  const std::string sqlFile = dir.Path() + "/load.sql";
  // A null-if text holding the field list's separators survives the session file.
  WriteSession(session, "SESSION_T", "Append",
               {{"ID", "", "", false},
                {"NAME", "", "n/a, none|x", false},
                {"HIRED", "dd/mm/yyyy hh24:mi:ss", "", false},
                {"AMOUNT", "", "-1", false}},
               sqlFile);
  const std::vector<TStringList> rows = {
      {"1", "O'Brien", "31/01/2020 10:20:30", "1.5"},
      {"2", "&x; -- /*", "null", ""},
      {"3", "x',:p_NAME_0,'), (4", "1900-01-01", "7"},
      {"4", "a\r\nb;\r\n/", "01/02/2021 00:00:00", "-1"},
      {"5", "n/a, none|x", "", "7; drop table x"},  // AMOUNT is no number: the row is rejected
      {"6", "N/A, NONE|X", "29/02/2024 23:59:59", "-12.25"},
  };
  const TStringList expected = {"1|O'Brien|2020-01-31 10:20:30|1.5", "2|&x; -- /*||",
                                "3|x',:p_NAME_0,'), (4||7", "4|a\r\nb;\r\n/|2021-02-01 00:00:00|",
                                "6||2024-02-29 23:59:59|-12.25"};

  Recreate("SESSION_T", TableColumns);
  const TLoopResult toFile = RunItem(session, Columns, rows, dir.Path() + "/file_bad.csv");
  EXPECT_EQ(toFile.Read, 6);
  EXPECT_EQ(toFile.Rejected, 1);
  EXPECT_EQ(toFile.BadRows, 1);
  EXPECT_TRUE(Content("SESSION_T").empty());  // nothing reached the table
  const std::string script = test::ReadFileBytes(sqlFile);
  TUniSqlExecutor runner(&Connection());
  ASSERT_TRUE(runner.Run(script)) << script;
  EXPECT_EQ(Content("SESSION_T"), expected) << script;

  Recreate("SESSION_T", TableColumns);
  const TLoopResult direct = RunItem(session, Columns, rows, dir.Path() + "/table_bad.csv", "Database Table");
  EXPECT_EQ(direct.Read, 6);
  EXPECT_EQ(direct.Rejected, 1);
  EXPECT_EQ(Content("SESSION_T"), expected);
  EXPECT_EQ(static_cast<int64_t>(Content("SESSION_T").size()) + direct.BadRows, direct.Read);
}

TEST_F(SessionDbTest, TableCreatedFromSampledColumnsIsThenLoaded) {
  test::TTempDir dir;
  test::Exec(Connection(), "drop table if exists " + Q("SESSION_NEW"));
  const TStringList columns = {"Order Id", "Customer Name", "Hired", "Amount"};
  const std::vector<TStringList> rows = {{"1", "Ann", "2020-01-31", "1.5"},
                                         {"2", "O'Brien", "2020-02-01", "2"},
                                         {"3", "", "", ""},
                                         {"4", std::string(255, 'n'), "2021-12-31", "-0.25"}};
  TTextRowsSource source(columns, rows, dir.Path() + "/new_bad.csv");
  source.TableName = "session new";
  source.ReadStructure();
  source.SelectAllColumns();  // the columns chosen on the source page
  TDestTableCreator creator(factory.get());
  auto dialog = std::make_unique<TAcceptingDialog>(schema);
  TAcceptingDialog& accepted = *dialog;
  creator.Command().SetDialog(std::move(dialog));
  ASSERT_TRUE(creator.Execute(source));
  EXPECT_EQ(creator.Command().CreatedTableName(), "SESSION_NEW");
  EXPECT_EQ(accepted.Fields(),
            (TStringList{"ORDER_ID=number", "CUSTOMER_NAME=varchar2(255)", "HIRED=date", "AMOUNT=number"}));

  // The new table is the destination of the same source; the date format is detected from the sample.
  const std::string session = dir.Path() + "/new.ini";
  WriteSession(session, "SESSION_NEW", "Append",
               {{"ORDER_ID", "", "", false},
                {"CUSTOMER_NAME", "", "", false},
                {"HIRED", "auto detect", "", false},
                {"AMOUNT", "", "", false}});
  const TLoopResult r = RunItem(session, columns, rows, dir.Path() + "/new_bad.csv");
  EXPECT_EQ(r.Read, 4);
  EXPECT_EQ(r.Rejected, 0);
  EXPECT_EQ(Content("SESSION_NEW"),
            (TStringList{"1|Ann|2020-01-31 00:00:00|1.5", "2|O'Brien|2020-02-01 00:00:00|2", "3|||",
                         "4|" + std::string(255, 'n') + "|2021-12-31 00:00:00|-0.25"}));
  test::Exec(Connection(), "drop table " + Q("SESSION_NEW"));
}

TEST_F(SessionDbTest, RowsTheTableRejectsLandInTheBadFile) {
  test::TTempDir dir;
  std::vector<TStringList> rows;
  for (int i = 1; i <= 1500; ++i)
    rows.push_back({IntToStr(i), "name " + IntToStr(i), "01/01/2020 00:00:00", "1"});
  rows[99][1] = std::string(60, 'x');    // too long for NAME, in the first batch
  rows[1299][3] = "123456789";           // too large for number(10,2), in the rows sent at the end
  rows[700][2] = "31/02/2020 00:00:00";  // no such day
  struct Case {
    const char* name;
    const char* loadType;  // Append writes array batches, Upsert row by row
  } cases[] = {{"array batches", "Append"}, {"row by row", "Upsert"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string session = dir.Path() + "/" + c.loadType + ".ini";
    const std::string badFile = dir.Path() + "/" + c.loadType + "_bad.csv";
    WriteSession(session, "SESSION_BAD", c.loadType,
                 {{"ID", "", "", false},
                  {"NAME", "", "", false},
                  {"HIRED", "dd/mm/yyyy hh24:mi:ss", "", false},
                  {"AMOUNT", "", "", false}});
    Recreate("SESSION_BAD", TableColumns);
    const TLoopResult r = RunItem(session, Columns, rows, badFile);
    const int64_t inTable = static_cast<int64_t>(Content("SESSION_BAD").size());
    EXPECT_EQ(r.Read, 1500);
    EXPECT_EQ(r.Rejected, 3);
    EXPECT_EQ(r.BadRows, 3);
    EXPECT_EQ(inTable, 1497);
    EXPECT_EQ(inTable + r.BadRows, r.Read);
    EXPECT_EQ(test::Scalar(Connection(),
                           "select count(1) from " + Q("SESSION_BAD") + " where \"ID\" in (100, 701, 1300)"),
              "0");
  }
}

}  // namespace
}  // namespace qm
