// The create-table dialog against the test database: OK creates the table
// and its index on the worker; an index the server refuses after the table
// was created is reported with the server's text and the table is returned
// as created (it exists, and the catalog lists it).
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <algorithm>

#include "DbTestEnv.h"
#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "db/UDBDictionary.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniSqlExecutor.h"
#include "dbwrite/UOracleTableCreator.h"
#include "ui/common/UWorker.h"
#include "ui/main/UCreateTableDlgAdapter.h"

namespace qm::ui {
namespace {

class CreateTableDb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::TestDb(Db))
      GTEST_SKIP() << "no test database (scripts/testdb.sh start; eval \"$(scripts/testdb.sh env)\")";
    RegisterLogonClasses();
    RegisterDbClasses();
    Factory = std::make_unique<TDBObjectFactory>("Oracle");
    ASSERT_TRUE(
        Factory->Logon().LogonFromParams({"oracle_username=" + Db.User, "oracle_password=" + Db.Password,
                                          "oracle_database=" + Db.Database()}));
    Creator.SetScriptRunner(&Factory->ScriptRunner());
    Drop();
  }
  void TearDown() override {
    if (!Factory) return;
    Drop();
    Factory->Logon().Disconnect();
  }
  void Drop() {
    try {
      Factory->ScriptRunner().Run("drop table \"QM_DLG_T\"");
    } catch (const std::exception&) {
    }
  }
  bool TableListed() {
    TStringList tables = Factory->Dictionary().GetTables(Db.User);
    return std::find(tables.begin(), tables.end(), "QM_DLG_T") != tables.end();
  }
  // Opens the dialog for QM_DLG_T with two columns and one index on indexColumns, presses OK.
  bool CreateWithIndex(const std::string& indexColumns) {
    TCreateTableDlgAdapter adapter(&Window);
    adapter.Setup(&Factory->Dictionary(), &Creator, "qm dlg t");
    adapter.FillColumns({"ID=number(10)", "NOTE=varchar2(40)"});
    adapter.Dialog().AddIndexRow({"IX_NOTE", QString::fromStdString(indexColumns), false});
    test::WhenModal(
        [&](QWidget*) {
          test::WaitUntil([&] { return !adapter.Dialog().Busy(); }, 10000);
          adapter.Dialog().SelectSchema(QString::fromStdString(Db.User));
          adapter.Dialog().findChild<QPushButton*>("btnOK")->click();
        },
        10000, "CreateTableDlg");
    test::WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->accept(); }, 10000, "SqlMessageForm");
    bool created = adapter.ShowModal();
    EXPECT_EQ(adapter.CreatedTableName(), created ? "QM_DLG_T" : "");
    return created;
  }

  test::TTestDb Db;
  qm::test::TTempDir Dir;
  test::TScriptedPrompts Prompts;
  QWidget Window;
  std::unique_ptr<TDBObjectFactory> Factory;
  TOracleTableCreator Creator;
};

TEST_F(CreateTableDb, OkCreatesTheTableAndItsIndex) {
  EXPECT_TRUE(CreateWithIndex("NOTE"));
  EXPECT_TRUE(Prompts.Messages.empty()) << Prompts.Messages.front();
  EXPECT_TRUE(TableListed());
}

TEST_F(CreateTableDb, AFailingIndexStillReportsTheTableCreated) {
  EXPECT_TRUE(CreateWithIndex("NO_SUCH_COLUMN"));
  ASSERT_EQ(Prompts.Messages.size(), 1u);
  const std::string& m = Prompts.Messages[0];
  EXPECT_EQ(m.rfind("error: Table QM_DLG_T created; index IX_NOTE_QM_DLG_T failed: ", 0), 0u) << m;
  EXPECT_NE(m.find("NO_SUCH_COLUMN"), std::string::npos) << m;  // the server's text
  EXPECT_TRUE(TableListed());
}

}  // namespace
}  // namespace qm::ui
