// The example sessions of examples/ run against the test database as the
// command line runs them: each table is created from its .sql file, each
// session is loaded from a copy of the examples whose @EXAMPLES@ placeholder
// names the copy's folder, and the rows that arrive are checked: leading
// zeros, accented names, both date layouts of the orders, the upsert on the
// customer code, and the three workbooks of the folder session.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

#include "TestTempDir.h"
#include "app/URegisterClasses.h"
#include "common/UTextUtils.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniSqlExecutor.h"
#include "db/access/TestDatabase.h"
#include "session/UConvertSessionExecutor.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UExcelSourceOptions.h"
#include "session/UTableDestOptions.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

const std::string ExamplesDir = std::string(QUILLMET_TEST_DATA_DIR) + "/../../examples";

std::string ReadText(const std::string& path) {
  return test::ReadFileBytes(path);
}

// Copies the example workbooks into `folder` and writes the session files there with
// @EXAMPLES@ replaced by that folder, as scripts/demo.sh does.
void CopyExamples(const std::string& folder) {
  fs::create_directories(folder + "/monthly");
  for (const char* name : {"orders.xlsx", "customers.xlsx", "monthly/sales-2026-01.xlsx",
                           "monthly/sales-2026-02.xlsx", "monthly/sales-2026-03.xlsx"})
    fs::copy_file(ExamplesDir + "/" + name, folder + "/" + name, fs::copy_options::overwrite_existing);
  for (const char* name : {"orders.xlf", "customers.xlf", "monthly.xln"}) {
    std::string text = ReadText(ExamplesDir + "/" + name);
    ASSERT_NE(text.find("@EXAMPLES@"), std::string::npos) << name;
    text = ReplaceAll(text, "@EXAMPLES@", folder);
    std::ofstream(folder + "/" + name, std::ios::binary) << text;
  }
}

class ExamplesDb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (test::TestDbConfig().Server.empty()) {
      if (test::RunningInCI()) FAIL() << "QUILLMET_TEST_DB is not set: start scripts/testdb.sh";
      GTEST_SKIP() << "QUILLMET_TEST_DB is not set";
    }
    RegisterAllClasses();
    FDbFactory = std::make_unique<TDBObjectFactory>("Oracle");
    FConnection = &FDbFactory->Logon().Connection();
    test::ConfigureTestConnection(*FConnection, test::TestDbConfig());
    FConnection->Connect();
    SetDestDBObjectFactory(FDbFactory.get());
    CopyExamples(FDir.Path());
  }

  void TearDown() override { SetDestDBObjectFactory(nullptr); }

  // Drops the table when it is there and creates it from the example's .sql file.
  void CreateTable(const std::string& table, const std::string& sqlFile) {
    test::Exec(*FConnection, "drop table if exists \"" + table + "\"");
    TUniSqlExecutor runner(FConnection);
    EXPECT_TRUE(runner.Run(ReadText(ExamplesDir + "/" + sqlFile)));
  }

  // Runs the session copy `name` and returns its log without the time stamps.
  std::string Run(const std::string& name, bool expectSuccess = true) {
    const std::string log = FDir.File(name + ".log");
    TTarnwikSessionObjectFactory sessions;
    EXPECT_EQ(RunSessionFile(sessions, FDir.File(name), log), expectSuccess) << ReadText(log);
    return std::regex_replace(ReadText(log), std::regex(R"(\[[^\]]*\] )"), "");
  }

  std::string Scalar(const std::string& sql) { return test::Scalar(*FConnection, sql); }

  test::TTempDir FDir;
  std::unique_ptr<TDBObjectFactory> FDbFactory;  // made once the classes are registered
  TUniConnection* FConnection = nullptr;
};

TEST_F(ExamplesDb, OrdersKeepLeadingZerosAndReadBothDateLayouts) {
  CreateTable("DEMO_ORDERS", "orders.sql");
  const std::string log = Run("orders.xlf");
  EXPECT_NE(log.find("Total Convert Records: 40\r\nEnd Convert"), std::string::npos) << log;

  EXPECT_EQ(Scalar("select count(1) from \"DEMO_ORDERS\""), "40");
  struct Case {
    const char* name;
    const char* sql;
    const char* expected;
  };
  const Case cases[] = {
      {"customer code keeps its zeros",
       "select \"CUSTOMER_CODE\" from \"DEMO_ORDERS\" where \"ORDER_ID\" = 100101", "000347"},
      {"order date from a date cell",
       "select to_char(\"ORDER_DATE\", 'YYYY-MM-DD') from \"DEMO_ORDERS\" where \"ORDER_ID\" = 100104",
       "2026-01-12"},
      {"ship date from a dd/mm/yyyy text",
       "select to_char(\"SHIP_DATE\", 'YYYY-MM-DD') from \"DEMO_ORDERS\" where \"ORDER_ID\" = 100104",
       "2026-01-18"},
      {"a day below 13 is still the day",
       "select to_char(\"SHIP_DATE\", 'YYYY-MM-DD') from \"DEMO_ORDERS\" where \"ORDER_ID\" = 100101",
       "2026-01-11"},
      {"last row",
       "select to_char(\"ORDER_DATE\", 'YYYY-MM-DD') || ' ' || to_char(\"SHIP_DATE\", 'YYYY-MM-DD') from "
       "\"DEMO_ORDERS\" where \"ORDER_ID\" = 100140",
       "2026-03-21 2026-03-25"},
      {"every empty ship date is NULL", "select count(1) from \"DEMO_ORDERS\" where \"SHIP_DATE\" is null",
       "13"},
      {"no ship date before its order or more than 6 days after it",
       "select count(1) from \"DEMO_ORDERS\" where \"SHIP_DATE\" < \"ORDER_DATE\" or \"SHIP_DATE\" > "
       "\"ORDER_DATE\" + 6",
       "0"},
      {"amounts keep their cents", "select to_char(sum(\"AMOUNT\"), 'FM99999990.00') from \"DEMO_ORDERS\"",
       "87183.76"},
      {"status mapped by name from the sheet's second column",
       "select \"STATUS\" || '/' || \"CURRENCY\" from \"DEMO_ORDERS\" where \"ORDER_ID\" = 100105",
       "Invoiced/EUR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Scalar(c.sql), c.expected);
  }
}

TEST_F(ExamplesDb, CustomersUpsertOnTheCodeKeepingAccentedNames) {
  CreateTable("DEMO_CUSTOMERS", "customers.sql");
  // A customer that is already there with an outdated name is updated, not doubled.
  test::Exec(
      *FConnection,
      "insert into \"DEMO_CUSTOMERS\" (\"CUSTOMER_CODE\", \"NAME\") values ('000104', 'Mueller (old)')");
  Run("customers.xlf");
  EXPECT_EQ(Scalar("select count(1) from \"DEMO_CUSTOMERS\""), "25");
  Run("customers.xlf");  // running it again changes nothing
  EXPECT_EQ(Scalar("select count(1) from \"DEMO_CUSTOMERS\""), "25");

  struct Case {
    const char* code;
    const char* name;
    const char* city;
    int nameLength;  // in characters: no letter was split or replaced
  };
  const Case cases[] = {
      {"000104", "Müller Haustechnik GmbH", "München", 23}, {"000117", "Šťastný a syn s.r.o.", "Brno", 20},
      {"000123", "Łukasz Wiśniewski", "Kraków", 17},        {"000131", "Guðrún Ólafsdóttir", "Reykjavík", 18},
      {"000145", "Ferretería Nuñez", "Sevilla", 16},        {"000312", "Dağdelen Tekstil A.Ş.", "İzmir", 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string where =
        " from \"DEMO_CUSTOMERS\" where \"CUSTOMER_CODE\" = '" + std::string(c.code) + "'";
    EXPECT_EQ(Scalar("select \"NAME\"" + where), c.name);
    EXPECT_EQ(Scalar("select \"CITY\"" + where), c.city);
    EXPECT_EQ(Scalar("select length(\"NAME\")" + where), IntToStr(c.nameLength));
  }
}

TEST_F(ExamplesDb, MonthlyFolderLoadsThreeWorkbooksIntoOneTable) {
  CreateTable("DEMO_SALES", "monthly.sql");
  const std::string log = Run("monthly.xln");
  for (const char* line : {"Total Convert Records: 45\r\n", "Total 3 files\r\n", "Converted 3 files\r\n",
                           "Succeeded 3 files\r\n", "Failed (partly) 0 files\r\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;

  EXPECT_EQ(Scalar("select count(1) from \"DEMO_SALES\""), "45");
  EXPECT_EQ(Scalar("select count(distinct to_char(\"SALE_DATE\", 'YYYY-MM')) from \"DEMO_SALES\""), "3");
  EXPECT_EQ(Scalar("select sum(\"QUANTITY\") from \"DEMO_SALES\""), "892");
  EXPECT_EQ(Scalar("select \"DESCRIPTION\" || ' ' || to_char(\"UNIT_PRICE\", 'FM990.00') from \"DEMO_SALES\" "
                   "where \"RECEIPT_NO\" = 5016"),
            "Ball valve ½\" 11.90");
  // The files stay where they were: the example does not move them.
  for (int month = 1; month <= 3; ++month)
    EXPECT_TRUE(fs::exists(FDir.File("monthly/sales-2026-0" + IntToStr(month) + ".xlsx")));
}

// Each example holds exactly the keys, in the order and with the values, that the program
// writes when it saves the session it loaded from it: a misspelt key would otherwise be
// ignored without a word and its default used.
TEST_F(ExamplesDb, SessionFilesHoldWhatTheProgramWritesForThem) {
  CreateTable("DEMO_ORDERS", "orders.sql");
  CreateTable("DEMO_CUSTOMERS", "customers.sql");
  CreateTable("DEMO_SALES", "monthly.sql");
  TTarnwikSessionObjectFactory sessions;
  for (const char* name : {"orders.xlf", "customers.xlf", "monthly.xln"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<TConvertSession> session = sessions.CreateSession(FDir.File(name));
    const std::string saved = FDir.File(std::string("saved-") + name);
    session->SaveToIni(saved);
    EXPECT_EQ(ReplaceAll(ReadText(saved), "\r\n", "\n"), ReadText(FDir.File(name)));
  }
}

}  // namespace
}  // namespace qm
