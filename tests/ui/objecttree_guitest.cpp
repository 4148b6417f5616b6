// The object tree offscreen over a catalog stand-in and a recording script
// runner: what opening lists, which items a node enables, Drop asking before
// it runs the drop text, a refused drop leaving the tree, the read-only
// structure dialog, and the tree's keys (arrows, Return, Delete, F5).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <atomic>
#include <map>
#include <mutex>

#include "UiTestSupport.h"
#include "common/UException.h"
#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniSqlExecutor.h"
#include "dbwrite/UOracleTableCreator.h"
#include "ui/common/UWorker.h"
#include "ui/main/UCreateTableDlg.h"
#include "ui/main/UDBObjectView.h"
#include "ui/main/UDBObjectViewController.h"

namespace qm::ui {
namespace {

// Schemas with their tables; a drop that runs removes the table. Counts the table-list reads.
class TFakeCatalog : public TDBDictionary {
 public:
  TStringList GetSchemas() override {
    Touch();
    return {"APP", "SCOTT"};
  }
  std::string GetCurrentSchema() override { return "SCOTT"; }
  TStringList GetTablesByType(const std::string& schema, const std::string& type) override {
    Touch();
    std::lock_guard<std::mutex> lock(Mutex);
    if (type == "TABLE") ++TableReads;
    return type == "TABLE" ? Tables[schema] : Views[schema];
  }
  std::unique_ptr<TTableInfo> GetTableInfo(const std::string& schema, const std::string& table) override {
    Touch();
    auto info = std::make_unique<TTableInfo>();
    info->Schema = schema;
    info->TableName = table;
    info->FieldNames = {"ID", "NAME"};
    info->FieldTypes.SetValues("ID", "NUMBER(10)");
    info->FieldTypes.SetValues("NAME", "VARCHAR2(40)");
    info->NotNulls.SetValues("ID", "-1");
    info->PrimaryKeys.SetValues("ID", "-1");
    return info;
  }
  void Touch() { OnGuiThread = OnGuiThread || QThread::currentThread() == qApp->thread(); }
  int Reads() {
    std::lock_guard<std::mutex> lock(Mutex);
    return TableReads;
  }

  std::mutex Mutex;
  std::map<std::string, TStringList> Tables{{"SCOTT", {"DEPT", "EMP"}}, {"APP", {}}};
  std::map<std::string, TStringList> Views{{"SCOTT", {"EMP_V"}}, {"APP", {"APP_V"}}};
  int TableReads = 0;
  std::atomic<bool> OnGuiThread{false};
};

class TDropRunner : public TSqlExecutor {
 public:
  explicit TDropRunner(TFakeCatalog& catalog) : FCatalog(catalog) {}
  bool Run(const std::string& text) override {
    Statements.push_back(text);
    if (!FailWith.empty()) throw Exception(FailWith);
    std::lock_guard<std::mutex> lock(FCatalog.Mutex);
    TStringList& tables = FCatalog.Tables["SCOTT"];
    tables.erase(std::remove(tables.begin(), tables.end(), "EMP"), tables.end());
    return true;
  }
  std::vector<std::string> Statements;
  std::string FailWith;

 private:
  TFakeCatalog& FCatalog;
};

class ObjectTree : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterDbClasses();
    Catalog.SetConnection(&Connection);  // never opened: gives the catalog the Oracle helper
    auto* layout = new QVBoxLayout(&Window);
    layout->addWidget(Label = new QLabel("Schema"));
    layout->addWidget(Schema = new QComboBox);
    layout->addWidget(Tree = new QTreeView);
    Worker = new TWorker(&Window);
    View = std::make_unique<TDBObjectView>(*Tree, *Label, *Schema);
    Controller = std::make_unique<TDBObjectViewController>(*View, *Worker, &Window);
    Controller->MakeCreator = [](const std::string&) { return std::make_unique<TOracleTableCreator>(); };
    QObject::connect(Controller.get(), &TDBObjectViewController::OpenQueryRequested,
                     [this](const QString& sql) { Queries.push_back(sql.toStdString()); });
    Controller->OpenTree(Catalog, Runner, "Oracle");
    ASSERT_TRUE(Idle());
  }
  void TearDown() override {
    Controller.reset();
    View.reset();
  }
  bool Idle() { return Worker->WaitIdle(5000); }
  bool Enabled(const char* caption) { return View->Item(caption)->isEnabled(); }
  // Makes the node current: an object on level 2 or a folder ("Tables").
  void Select(const QString& name) {
    if (View->SelectObject(name)) return;
    QModelIndex root = Tree->model()->index(0, 0);
    for (int i = 0; i < Tree->model()->rowCount(root); ++i) {
      QModelIndex folder = Tree->model()->index(i, 0, root);
      if (folder.data().toString() == name) Tree->setCurrentIndex(folder);
    }
  }
  QString Current() { return Tree->currentIndex().data().toString(); }

  test::TScriptedPrompts Prompts;
  TUniConnection Connection;
  TFakeCatalog Catalog;
  TDropRunner Runner{Catalog};
  QWidget Window;
  QLabel* Label;
  QComboBox* Schema;
  QTreeView* Tree;
  TWorker* Worker;
  std::unique_ptr<TDBObjectView> View;
  std::unique_ptr<TDBObjectViewController> Controller;
  std::vector<std::string> Queries;
};

TEST_F(ObjectTree, OpeningListsTheCurrentSchemaAndASchemaChangeReloads) {
  EXPECT_EQ(Schema->count(), 2);
  EXPECT_EQ(Schema->currentText(), "SCOTT");
  EXPECT_TRUE(Schema->isEnabled());
  EXPECT_EQ(Tree->model()->index(0, 0).data().toString(), "SCOTT");
  EXPECT_EQ(View->Tables(), QStringList({"DEPT", "EMP"}));
  EXPECT_EQ(View->Views(), QStringList({"EMP_V"}));
  EXPECT_EQ(Catalog.CurrentSchema, "SCOTT");
  EXPECT_FALSE(Catalog.OnGuiThread) << "the catalog was read on the GUI thread";
  for (const char* item : {"Refresh", "Create Table", "View Table Data"}) EXPECT_TRUE(Enabled(item)) << item;

  // A schema without tables keeps its "Tables" node.
  Schema->setCurrentText("APP");
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Tree->model()->index(0, 0).data().toString(), "APP");
  EXPECT_EQ(Catalog.CurrentSchema, "APP");
  EXPECT_EQ(View->Tables(), QStringList());
  EXPECT_EQ(View->Views(), QStringList({"APP_V"}));
  EXPECT_EQ(Tree->model()->rowCount(Tree->model()->index(0, 0)), 2);

  Controller->CloseTree();
  EXPECT_EQ(Schema->count(), 0);
  EXPECT_FALSE(Schema->isEnabled());
  EXPECT_EQ(Tree->model()->rowCount(), 0);
  for (const char* item : {"Refresh", "Create Table", "Drop Table", "View Table Struct", "View Table Data"})
    EXPECT_FALSE(Enabled(item)) << item;
  EXPECT_TRUE(Prompts.Messages.empty());
}

TEST_F(ObjectTree, ANodeEnablesDropAndStructOnlyForATable) {
  struct Case {
    const char* node;
    bool table;
    std::string query;  // what View Table Data asks for; empty: the "select" message
  };
  const Case cases[] = {
      {"EMP", true, "select * from \"SCOTT\".\"EMP\""},
      {"EMP_V", false, "select * from \"SCOTT\".\"EMP_V\""},
      {"Tables", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    Queries.clear();
    Prompts.Messages.clear();
    Select(c.node);
    ASSERT_EQ(Current(), c.node);
    EXPECT_EQ(Enabled("Drop Table"), c.table);
    EXPECT_EQ(Enabled("View Table Struct"), c.table);
    EXPECT_EQ(Catalog.CurrentTable, c.table ? c.node : "");
    View->Item("View Table Data")->trigger();
    if (c.query.empty()) {
      EXPECT_TRUE(Queries.empty());
      EXPECT_EQ(Prompts.Messages, std::vector<std::string>{"info: Please select a table or view."});
    } else {
      EXPECT_EQ(Queries, std::vector<std::string>{c.query});
    }
    // Reached past the disabled items, the table operations still refuse a non-table.
    if (!c.table) {
      Prompts.Messages.clear();
      Controller->DropTable();
      Controller->ViewTableStruct();
      EXPECT_EQ(Prompts.Messages,
                (std::vector<std::string>{"info: Please select a table.", "info: Please select a table."}));
      EXPECT_TRUE(Runner.Statements.empty());
    }
  }
}

TEST_F(ObjectTree, DropAsksThenRunsTheDropTextAndReloads) {
  struct Case {
    const char* name;
    bool answer;
    std::vector<std::string> statements;
    QStringList tables;
  };
  const Case cases[] = {
      {"Cancel runs nothing", false, {}, {"DEPT", "EMP"}},
      {"OK drops and reloads", true, {"drop table \"SCOTT\".\"EMP\""}, {"DEPT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prompts.Messages.clear();
    Select("EMP");
    Prompts.Answers = {c.answer};
    View->Item("Drop Table")->trigger();
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Prompts.Messages, std::vector<std::string>{"confirm: Drop table EMP?"});
    EXPECT_EQ(Runner.Statements, c.statements);
    EXPECT_EQ(View->Tables(), c.tables);
  }
}

TEST_F(ObjectTree, ADropTheServerRefusesShowsItsMessageAndLeavesTheTree) {
  Runner.FailWith = "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired";
  Select("EMP");
  const int reads = Catalog.Reads();
  Prompts.Answers = {true};
  View->Item("Drop Table")->trigger();
  ASSERT_TRUE(Idle());
  ASSERT_EQ(Prompts.Messages.size(), 2u);
  EXPECT_EQ(Prompts.Messages[1], "error: Can not drop table EMP: " + Runner.FailWith);
  EXPECT_EQ(View->Tables(), QStringList({"DEPT", "EMP"}));
  EXPECT_EQ(Current(), "EMP");
  EXPECT_EQ(Catalog.Reads(), reads) << "the tree was reloaded after a failed drop";
}

TEST_F(ObjectTree, StructureOpensTheCreateTableDialogReadOnly) {
  Select("EMP");
  struct {
    bool viewOnly = false, insertVisible = true;
    QString table;
    int rows = 0;
    TCreateTableDlg::TColumnRow id;
  } seen;
  test::WhenModal(
      [&](QWidget* w) {
        auto* d = static_cast<TCreateTableDlg*>(w);
        seen.viewOnly = d->ViewOnly();
        seen.insertVisible = d->findChild<QToolButton*>("btnInsertColumn")->isVisibleTo(d);
        seen.table = d->TableName();
        seen.rows = d->ColumnRowCount();
        if (seen.rows > 0) seen.id = d->ColumnRow(0);
        test::WaitUntil([&] { return !d->Busy(); }, 5000);
        d->findChild<QPushButton*>("btnOK")->click();
      },
      5000, "CreateTableDlg");
  View->Item("View Table Struct")->trigger();
  ASSERT_TRUE(test::WaitUntil([&] { return !seen.table.isEmpty() && !Worker->Busy(); }, 10000));
  EXPECT_TRUE(seen.viewOnly);
  EXPECT_FALSE(seen.insertVisible);
  EXPECT_EQ(seen.table, "EMP");
  EXPECT_EQ(seen.rows, 2);
  EXPECT_EQ(seen.id.FieldName, "ID");
  EXPECT_EQ(seen.id.DataType, "NUMBER(10)");
  EXPECT_TRUE(seen.id.NotNull);
  EXPECT_TRUE(seen.id.PrimaryKey);
  EXPECT_TRUE(Runner.Statements.empty()) << "OK of the structure ran a statement";
  EXPECT_FALSE(Catalog.OnGuiThread);
}

TEST_F(ObjectTree, KeysActInTheTree) {
  Window.show();
  QApplication::setActiveWindow(&Window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
  Tree->setFocus();
  Select("DEPT");
  QTest::keyClick(Tree, Qt::Key_Down);
  EXPECT_EQ(Current(), "EMP");
  QTest::keyClick(Tree, Qt::Key_Return);
  EXPECT_EQ(Queries, std::vector<std::string>{"select * from \"SCOTT\".\"EMP\""});

  QTest::keyClick(Tree, Qt::Key_Delete);  // asks; the scripted answer is Cancel
  EXPECT_EQ(Prompts.Messages, std::vector<std::string>{"confirm: Drop table EMP?"});
  EXPECT_TRUE(Runner.Statements.empty());

  const int reads = Catalog.Reads();
  QTest::keyClick(Tree, Qt::Key_F5);
  ASSERT_TRUE(Idle());
  EXPECT_EQ(Catalog.Reads(), reads + 1);

  // On a view Delete asks nothing.
  QTest::keyClick(Tree, Qt::Key_Down);
  QTest::keyClick(Tree, Qt::Key_Down);
  EXPECT_EQ(Current(), "EMP_V");
  Prompts.Messages.clear();
  QTest::keyClick(Tree, Qt::Key_Delete);
  EXPECT_TRUE(Prompts.Messages.empty());
}

}  // namespace
}  // namespace qm::ui
