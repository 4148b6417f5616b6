// The object tree of the main window on the test database: a table made with
// the tree's "Create Table" appears in the tree (selected), and a drop that
// the server refuses because another session holds the table locked shows
// the server's message and leaves the tree as it was.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QPushButton>

#include "DbTestEnv.h"
#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/access/TestDatabase.h"
#include "db/access/UUniConnection.h"
#include "session/UDestTableCreator.h"
#include "ui/common/UWorker.h"
#include "ui/main/UCreateTableDlg.h"
#include "ui/main/UDBObjectView.h"
#include "ui/main/UDBObjectViewController.h"
#include "ui/main/UMainController.h"
#include "ui/main/UMainForm.h"

namespace qm::ui {
namespace {

const char* const Table = "QM_TREE_T";

class ObjectTreeDb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::TestDb(Db))
      GTEST_SKIP() << "no test database (scripts/testdb.sh start; eval \"$(scripts/testdb.sh env)\")";
    RegisterLogonClasses();
    RegisterDbClasses();
    RegisterTableCreatorClasses();
    ASSERT_TRUE(Logon.LogonFromParams(Params()));
    Run(Logon, std::string("drop table if exists \"") + Table + "\"");
    Controller = std::make_unique<TMainController>(Form, Logon);
    Controller->SetLoggedOn(true);
    Tree().OpenTree(Logon);
    ASSERT_TRUE(Form.Worker().WaitIdle(10000));
  }
  void TearDown() override {
    if (!Controller) return;
    Form.Worker().WaitIdle(10000);
    Controller.reset();
    Run(Logon, std::string("drop table if exists \"") + Table + "\"");
    Logon.Disconnect();
  }
  TStringList Params() const {
    return {"oracle_username=" + Db.User, "oracle_password=" + Db.Password,
            "oracle_database=" + Db.Database()};
  }
  static void Run(TDBLogon& logon, const std::string& sql) { qm::test::Exec(logon.Connection(), sql); }
  TDBObjectViewController& Tree() { return Controller->ObjectTree(); }
  TDBObjectView& View() { return Tree().View(); }

  // "Create Table" of the tree's pop-up, filled in and confirmed as a user would.
  void CreateFromTheTree() {
    test::WhenModal(
        [&](QWidget* w) {
          auto* d = static_cast<TCreateTableDlg*>(w);
          test::WaitUntil([&] { return !d->Busy(); }, 10000);
          d->SetTableName(Table);
          d->AddColumnRow({"ID", "number(10)", "", true, true, false});
          d->AddColumnRow({"NOTE", "varchar2(40)", "", false, false, false});
          d->findChild<QPushButton*>("btnOK")->click();
        },
        10000, "CreateTableDlg");
    test::WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->accept(); }, 10000, "SqlMessageForm");
    View().Item("Create Table")->trigger();
    ASSERT_TRUE(Form.Worker().WaitIdle(10000));
  }

  test::TTestDb Db;
  qm::test::TTempDir Dir;
  test::TScriptedPrompts Prompts;
  TDBLogon Logon{"Oracle"};
  TMainForm Form;
  std::unique_ptr<TMainController> Controller;
};

TEST_F(ObjectTreeDb, ATableCreatedFromTheTreeIsListedAndSelected) {
  EXPECT_EQ(View().CurrentSchema().toStdString(), Db.User);
  ASSERT_FALSE(View().Tables().contains(Table));
  CreateFromTheTree();
  EXPECT_TRUE(Prompts.Messages.empty()) << Prompts.Messages.front();
  EXPECT_TRUE(View().Tables().contains(Table)) << View().Tables().join(",").toStdString();
  EXPECT_EQ(View().SelectedTable(), Table);
}

TEST_F(ObjectTreeDb, DroppingALockedTableShowsTheServerMessageAndLeavesTheTree) {
  CreateFromTheTree();
  ASSERT_TRUE(View().SelectObject(Table));
  // Another session holds the table; DDL on Oracle does not wait for a lock, and the
  // stand-in is told to refuse likewise instead of waiting.
  TDBLogon locker("Oracle");
  ASSERT_TRUE(locker.LogonFromParams(Params()));
  locker.Connection().StartTransaction();
  Run(locker, std::string("lock table \"") + Table + "\" in exclusive mode");
  ASSERT_EQ(qm::test::Scalar(Logon.Connection(), "select set_config('lock_timeout', '300ms', false)"),
            "300ms");
  Prompts.Messages.clear();
  Prompts.Answers = {true};
  View().Item("Drop Table")->trigger();
  ASSERT_TRUE(Form.Worker().WaitIdle(10000));
  locker.Connection().Rollback();
  locker.Disconnect();
  qm::test::Scalar(Logon.Connection(), "select set_config('lock_timeout', '0', false)");

  ASSERT_EQ(Prompts.Messages.size(), 2u);
  EXPECT_EQ(Prompts.Messages[0], std::string("confirm: Drop table ") + Table + "?");
  EXPECT_EQ(Prompts.Messages[1].rfind(std::string("error: Can not drop table ") + Table + ": ", 0), 0u)
      << Prompts.Messages[1];
  EXPECT_NE(Prompts.Messages[1].find("lock timeout"), std::string::npos) << Prompts.Messages[1];
  EXPECT_TRUE(View().Tables().contains(Table));
  EXPECT_EQ(View().SelectedTable(), Table);
}

}  // namespace
}  // namespace qm::ui
