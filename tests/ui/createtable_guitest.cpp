// The create-table dialog offscreen, over the Oracle table creator with a
// recording script runner and a catalog stand-in: proposed columns made
// unique, the input checks in order with the offending control focused, the
// grid rules, the statement view, and OK on the worker (created, a failing
// index after the table was created, a failing CREATE TABLE).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <atomic>
#include <memory>

#include "UiTestSupport.h"
#include "common/UException.h"
#include "db/UDBDictionary.h"
#include "db/UUniSqlExecutor.h"
#include "dbwrite/UCreateTableCommand.h"
#include "dbwrite/UOracleTableCreator.h"
#include "dbwrite/UTableCreateHelper.h"
#include "ui/common/UWorker.h"
#include "ui/main/UCreateTableDlg.h"
#include "ui/main/UCreateTableDlgAdapter.h"

namespace qm::ui {
namespace {

using Dlg = TCreateTableDlg;

// Records the statements; the statement numbered FailAt (from 0) raises.
class TRecordingRunner : public TSqlExecutor {
 public:
  // A raising statement is not recorded, so the size of Statements is both the number of the
  // coming statement and the count of those that ran. With FailAt = 1 the first is stored, the
  // second raises and the size stays 1, so a further call would raise too.
  bool Run(const std::string& text) override {
    // Once set, the flag stays set, so one call on the GUI thread is enough to show up at the end
    // of a test.
    OnGuiThread = OnGuiThread || QThread::currentThread() == qApp->thread();
    if (static_cast<int>(Statements.size()) == FailAt) throw Exception("ORA-00955: name is already used");
    Statements.push_back(text);
    return true;
  }
  std::vector<std::string> Statements;
  // No size equals -1, so by default nothing raises.
  int FailAt = -1;
  bool OnGuiThread = false;
};

// Answers the dialog's schema questions without a database and notes whether the list was fetched
// on the GUI thread.
class TFakeCatalog : public TDBDictionary {
 public:
  TStringList GetSchemas() override {
    OnGuiThread = OnGuiThread || QThread::currentThread() == qApp->thread();
    return {"APP", "SCOTT", "SYS"};
  }
  std::string GetCurrentSchema() override { return "SCOTT"; }
  // Atomic because the schema list is fetched on the worker while the test body reads the flag on
  // the GUI thread.
  std::atomic<bool> OnGuiThread{false};
};

// Builds the dialog through its adapter, as the program does, with the recording runner behind the
// real Oracle creator. Tests drive the widgets by object name or grid cell and then look at
// Prompts.Messages for what the user was told and at Runner.Statements for what was run.
class CreateTableDialog : public ::testing::Test {
 public:
  void SetUp() override {
    Creator.SetScriptRunner(&Runner);
    Adapter = std::make_unique<TCreateTableDlgAdapter>(&Parent);
    Adapter->Setup(&Catalog, &Creator, "orders 2024");
    // Setup starts loading the schemas on the worker. Waiting here gives each test a filled schema
    // list and an idle dialog.
    ASSERT_TRUE(test::WaitUntil([&] { return !Adapter->Worker().Busy(); }, 5000));
  }
  Dlg& D() { return Adapter->Dialog(); }
  // Finds a child by type and object name. A wrong name is reported with that name, but the null
  // pointer is still returned to the caller.
  template <class T>
  T* C(const char* name) {
    auto* w = D().findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  void Fill(const TStringList& fields) { Adapter->FillColumns(fields); }
  std::vector<std::string> FieldNames() {
    std::vector<std::string> names;
    for (int i = 0; i < D().ColumnRowCount(); ++i) names.push_back(D().ColumnRow(i).FieldName.toStdString());
    return names;
  }
  // Changes the item itself, so the grid emits its change signal as it does after an edit by hand.
  // The item must already exist, so the row has to be added first.
  void SetCell(QTableWidget* grid, int row, int column, const QString& text) {
    grid->item(row, column)->setText(text);
  }
  void Check(QTableWidget* grid, int row, int column, bool on) {
    grid->item(row, column)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }

  test::TScriptedPrompts Prompts;
  QWidget Parent;
  TRecordingRunner Runner;
  TFakeCatalog Catalog;
  TOracleTableCreator Creator;
  // Declared last and so destroyed first, while the parent window, catalog, creator and runner
  // that it was given pointers to are still alive.
  std::unique_ptr<TCreateTableDlgAdapter> Adapter;
};

// With a limit of 30 and a suffix of 4 characters the head is 26 long. ID_001 is shorter than
// that, so its number counts as part of the name and a new suffix is added. 26 letters plus _12
// reach past the head, so 12 becomes 013, while 30 letters without a number are cut to 26 before
// _001 is added.
TEST(MakeUniqueName, SuffixCountsOnOnlyPastTheHead) {
  struct Case {
    const char* name;
    std::string in, out;
  };
  const Case cases[] = {
      {"short name", "ID", "ID_001"},
      {"short name with suffix is not counted on", "ID_001", "ID_001_001"},
      {"long name ending _001", std::string(26, 'A') + "_001", std::string(26, 'A') + "_002"},
      {"long name ending _12", std::string(26, 'B') + "_12", std::string(26, 'B') + "_013"},
      {"long name without number", std::string(30, 'C'), std::string(26, 'C') + "_001"},
      {"wide counter is not cut", std::string(26, 'D') + "_9999", std::string(26, 'D') + "_10000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MakeUniqueName(c.in, 30, 4), c.out);
  }
}

TEST_F(CreateTableDialog, SetupOffersTheCreatorsChoicesAndLoadsSchemasOnTheWorker) {
  // The proposed name "orders 2024" is put in capitals and its blank becomes an underscore.
  EXPECT_EQ(C<QLineEdit>("edtTableName")->text().toStdString(), "ORDERS_2024");
  auto* schemas = C<QComboBox>("cbbSchema");
  ASSERT_EQ(schemas->count(), 3);
  EXPECT_EQ(schemas->currentText().toStdString(), "SCOTT");
  EXPECT_FALSE(Catalog.OnGuiThread);
  auto* mode = C<QComboBox>("cbbFieldTypeMode");
  ASSERT_EQ(mode->count(), 3);
  EXPECT_EQ(mode->itemText(0).toStdString(), "Auto Detect");
  EXPECT_EQ(mode->itemText(1).toStdString(), "nvarchar2(255)");
  // Oracle has no counter columns; defaults, NOT NULL and indexes it has.
  EXPECT_TRUE(D().ColumnsGrid()->isColumnHidden(Dlg::colAutoInc));
  EXPECT_FALSE(D().ColumnsGrid()->isColumnHidden(Dlg::colDefault));
  EXPECT_TRUE(C<QTabWidget>("pcTable")->isTabVisible(1));
}

TEST_F(CreateTableDialog, TheCatalogsCurrentSchemaIsSelected) {
  // GetCurrentSchema still answers SCOTT, so this expects the catalog's field to win over the
  // method.
  Catalog.CurrentSchema = "APP";
  // Setting the catalog again loads the schemas anew on the worker, hence the second wait.
  Adapter->SetCatalog(&Catalog);
  ASSERT_TRUE(test::WaitUntil([&] { return !Adapter->Worker().Busy(); }, 5000));
  EXPECT_EQ(C<QComboBox>("cbbSchema")->currentText().toStdString(), "APP");
}

TEST_F(CreateTableDialog, FillColumnsCleansAndMakesNamesUnique) {
  const std::string long30 = std::string(26, 'L') + "_001";
  // The third x becomes X, which is taken, then X_001, which is taken too, then X_001_001, because
  // a short name's suffix is not counted on. The 30-character name has its number past the head,
  // so its second use moves from _001 to _002.
  Fill({"x=number(10)", "X=", "x=date", "Order Date=date", long30 + "=clob", long30 + "=clob"});
  EXPECT_EQ(FieldNames(), (std::vector<std::string>{"X", "X_001", "X_001_001", "ORDER_DATE", long30,
                                                    std::string(26, 'L') + "_002"}));
  EXPECT_EQ(D().ColumnRow(0).DataType.toStdString(), "number(10)");
  EXPECT_EQ(D().ColumnRow(1).DataType.toStdString(), "nvarchar2(255)");  // empty: the default type
  EXPECT_FALSE(D().ColumnRow(0).NotNull);
  EXPECT_EQ(D().CurrentPage(), TCreateTablePage::Columns);
}

TEST_F(CreateTableDialog, CheckInputStopsAtTheFirstFaultWithFocus) {
  struct Case {
    const char* name;
    // Takes the fixture as an argument so that the table of cases can be built once and each
    // change applied later, after the form has been refilled.
    std::function<void(CreateTableDialog&)> setup;
    const char* message;  // nullptr: passes
    const char* focused;
    int row, column;  // the selected cell of the focused grid
  };
  auto cols = [](CreateTableDialog& t) { return t.D().ColumnsGrid(); };
  auto idx = [](CreateTableDialog& t) { return t.D().IndexesGrid(); };
  // Grid rows count from 0 and messages from 1, so a fault in row 1 reads "Row: 2". Column names
  // are compared without outer blanks but with case: "ID " clashes with ID, while "id" is a
  // different column and passes.
  const Case cases[] = {
      {"table name of blanks", [](auto& t) { t.D().SetTableName("  "); }, "Please input Table Name",
       "edtTableName", -1, -1},
      {"table name too long", [](auto& t) { t.D().SetTableName(QString(31, 'T')); },
       "Table Name length can not > 30.", "edtTableName", -1, -1},
      {"no columns", [](auto& t) { t.Fill({}); }, "No Field, Please add", "grdColumns", -1, -1},
      {"empty field name", [&](auto& t) { t.SetCell(cols(t), 1, 0, " "); }, "Please input Field Name, Row: 2",
       "grdColumns", 1, 0},
      {"bad field name", [&](auto& t) { t.SetCell(cols(t), 1, 0, "A-B"); },
       "Field Name can not contain char \" -  \". Row: 2", "grdColumns", 1, 0},
      {"type of blanks before the key check",
       [&](auto& t) {
         // This row has two faults, a blank type and a key on it. The type must be the one
         // reported, since the check for key types has nothing to judge without it.
         t.SetCell(cols(t), 0, 1, "   ");
         t.Check(cols(t), 0, Dlg::colNotNull, true);
         t.Check(cols(t), 0, Dlg::colPrimaryKey, true);
       },
       "Please select Data Type, Row: 1", "grdColumns", 0, 1},
      {"key on a clob",
       [&](auto& t) {
         t.SetCell(cols(t), 1, 1, "clob");
         t.Check(cols(t), 1, Dlg::colPrimaryKey, true);
       },
       "can not set primary key to data type clob", "grdColumns", 1, 4},
      {"key on a CLOB in capitals",
       [&](auto& t) {
         // The type is matched without regard to case or outer blanks, but the message repeats it
         // in the user's capitals.
         t.SetCell(cols(t), 1, 1, " CLOB ");
         t.Check(cols(t), 1, Dlg::colPrimaryKey, true);
       },
       "can not set primary key to data type CLOB", "grdColumns", 1, 4},
      {"duplicate column", [&](auto& t) { t.SetCell(cols(t), 2, 0, "ID "); },
       "Duplicate column name \"ID\" at row 1 and row 3", "grdColumns", 2, 0},
      {"ID and id differ", [&](auto& t) { t.SetCell(cols(t), 2, 0, "id"); }, nullptr, nullptr, -1, -1},
      {"index without name",
       [&](auto& t) {
         // Only the column list is filled in, so the name is the one thing lacking in the new row.
         t.D().InsertIndex();
         t.SetCell(idx(t), 0, 1, "ID");
       },
       "Please input Index Name, Row: 1", "grdIndexes", 0, 0},
      {"index without columns",
       [&](auto& t) {
         t.D().InsertIndex();
         t.SetCell(idx(t), 0, 0, "IX_A");
       },
       "Please input Columns, Row: 1", "grdIndexes", 0, 1},
      {"duplicate index",
       [&](auto& t) {
         // Both rows are complete, so the checks for empty cells pass and the names are compared,
         // again without outer blanks.
         t.D().AddIndexRow({"IX_A", "ID", true});
         t.D().AddIndexRow({"IX_A ", "NAME", false});
       },
       "Duplicate index name \"IX_A\" at row 1 and row 2", "grdIndexes", 1, 0},
  };
  // Widgets count as visible only once their window is shown, and the visibility check at the end
  // of the loop depends on that.
  D().show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from input that passes, so its own change is the only fault. The index
    // cases write to row 0 and therefore need the refill to leave no index rows from the case
    // before.
    D().SetTableName("ORDERS");
    Fill({"ID=number(10)", "NAME=varchar2(50)", "AMOUNT=number(12,2)"});
    c.setup(*this);
    // No case expects focus on this box, so focus found elsewhere afterwards was moved by
    // CheckInput.
    C<QComboBox>("cbbFieldTypeMode")->setFocus();
    Prompts.Messages.clear();
    EXPECT_EQ(Adapter->CheckInput(), c.message == nullptr);
    if (!c.message) {
      EXPECT_TRUE(Prompts.Messages.empty());
      continue;
    }
    ASSERT_EQ(Prompts.Messages.size(), 1u);
    EXPECT_EQ(Prompts.Messages[0], std::string("info: ") + c.message);
    ASSERT_NE(D().focusWidget(), nullptr);
    EXPECT_EQ(D().focusWidget()->objectName().toStdString(), c.focused);
    if (c.row >= 0) {
      auto* grid = D().findChild<QTableWidget*>(c.focused);
      EXPECT_EQ(grid->currentRow(), c.row);
      EXPECT_EQ(grid->currentColumn(), c.column);
      // A grid on a tab page that is not in front is not visible, so this also proves that the
      // check switched to the right page.
      EXPECT_TRUE(grid->isVisible());
    }
  }
}

TEST_F(CreateTableDialog, NotNullUncheckedClearsKeyAndCounterAndTypeModeRestores) {
  Fill({"ID=number(10)", "NAME=varchar2(50)"});
  auto* grid = D().ColumnsGrid();
  // Key and counter are set first so that clearing NOT NULL has something to take away from both.
  Check(grid, 0, Dlg::colPrimaryKey, true);
  EXPECT_FALSE(D().ColumnRow(0).NotNull);  // the key alone does not set NOT NULL
  Check(grid, 0, Dlg::colNotNull, true);
  Check(grid, 0, Dlg::colAutoInc, true);
  Check(grid, 0, Dlg::colNotNull, false);
  EXPECT_FALSE(D().ColumnRow(0).PrimaryKey);
  EXPECT_FALSE(D().ColumnRow(0).AutoInc);

  D().InsertColumn();  // after the current row, with no type
  auto* mode = C<QComboBox>("cbbFieldTypeMode");
  mode->setCurrentIndex(2);  // the text LOB type
  // The chosen mode overwrites the type in each row, including the one just inserted without a
  // type.
  for (int i = 0; i < D().ColumnRowCount(); ++i) EXPECT_EQ(D().ColumnRow(i).DataType, mode->itemText(2));
  // Row 1 was NAME with varchar2(50). Under its new name it no longer matches a remembered type,
  // so it comes back empty.
  SetCell(grid, 1, Dlg::colFieldName, "RENAMED");
  mode->setCurrentIndex(0);
  std::vector<std::string> types;
  for (int i = 0; i < D().ColumnRowCount(); ++i) types.push_back(D().ColumnRow(i).DataType.toStdString());
  // The remembered types return; a row added or renamed by hand has none.
  EXPECT_EQ(types, (std::vector<std::string>{"number(10)", "", ""}));
}

TEST_F(CreateTableDialog, InsertAndDeleteFollowTheSelection) {
  auto* grid = D().ColumnsGrid();
  // Starts without rows, where there is nothing to select and deleting must stay silent. Further
  // down, a filled grid without a selection does bring up a message.
  Fill({});
  D().DeleteColumn();  // an empty grid: nothing, no message
  EXPECT_TRUE(Prompts.Messages.empty());
  D().InsertColumn();
  ASSERT_EQ(D().ColumnRowCount(), 1);
  Fill({"A=date", "B=date", "C=date"});
  grid->setCurrentCell(0, 0);
  D().InsertColumn();
  EXPECT_EQ(FieldNames(), (std::vector<std::string>{"A", "", "B", "C"}));
  // The rows are now A, blank, B and C, so row 2 is B.
  grid->setCurrentCell(2, 0);
  D().DeleteColumn();
  EXPECT_EQ(FieldNames(), (std::vector<std::string>{"A", "", "C"}));
  // A current cell of -1, -1 means that nothing is selected.
  grid->setCurrentCell(-1, -1);
  D().DeleteColumn();
  EXPECT_EQ(D().ColumnRowCount(), 3);
  ASSERT_EQ(Prompts.Messages.size(), 1u);
  EXPECT_EQ(Prompts.Messages[0], "info: Please select the COLUMN you want to delete.");
  D().AddIndexRow({"IX", "A", true});
  D().IndexesGrid()->setCurrentCell(-1, -1);
  D().DeleteIndex();
  EXPECT_EQ(Prompts.Messages.back(), "info: Please select the INDEX you want to delete.");
  D().InsertIndex();  // no selection: appended, UNIQUE
  ASSERT_EQ(D().IndexRowCount(), 2);
  EXPECT_TRUE(D().IndexRow(1).Unique);
}

TEST_F(CreateTableDialog, ViewSqlShowsTheCreatorsStatementsAndViewFormReturns) {
  D().SetTableName("ORDERS");
  Fill({"ID=number(10)", "NOTE=varchar2(50)"});
  Check(D().ColumnsGrid(), 0, Dlg::colPrimaryKey, true);
  // The quote in the default must be doubled in the SQL literal, or it would end the string early.
  SetCell(D().ColumnsGrid(), 1, Dlg::colDefault, "it's");
  D().AddIndexRow({"IX_NOTE", "note", false});
  auto* change = C<QToolButton>("btnChangeView");
  change->click();
  EXPECT_TRUE(D().SqlShown());
  // The caption names the view now shown, not the one a click leads to.
  EXPECT_EQ(change->text().toStdString(), "View SQL");
  const std::string sql = D().SqlText().toStdString();
  EXPECT_NE(sql.find("create table \"SCOTT\".\"ORDERS\""), std::string::npos) << sql;
  EXPECT_NE(sql.find("DEFAULT 'it''s'"), std::string::npos) << sql;
  EXPECT_NE(sql.find("PRIMARY KEY(\"ID\")"), std::string::npos) << sql;
  // The leading line break shows that the index statement starts on a line of its own after the
  // CREATE TABLE.
  EXPECT_NE(sql.find("\ncreate index "), std::string::npos) << sql;
  EXPECT_TRUE(Runner.Statements.empty());  // viewing runs nothing
  change->click();
  EXPECT_FALSE(D().SqlShown());
  EXPECT_EQ(change->text().toStdString(), "View Form");
}

TEST_F(CreateTableDialog, OkCreatesOnTheWorkerAndReportsWhatHappened) {
  struct Case {
    const char* name;
    int failAt;
    bool created;
    const char* message;  // the error box, or nullptr for "Sql Message"
  };
  // The CREATE TABLE is statement 0 and the CREATE INDEX statement 1. Failing at 1 leaves an
  // existing table, so the dialog still counts as successful; failing at 0 leaves nothing.
  const Case cases[] = {
      {"table and index", -1, true, nullptr},
      {"index fails after the table", 1, true, "error: Table ORDERS created; index IX_NOTE_ORDERS failed: "},
      {"table fails", 0, false, "error: ORA-00955: name is already used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The runner compares FailAt with the number of recorded statements, so leftovers from the
    // previous case would shift which one fails.
    Runner.Statements.clear();
    Runner.FailAt = c.failAt;
    Prompts.Messages.clear();
    D().SetTableName("ORDERS");
    Fill({"ID=number(10)", "NOTE=varchar2(50)"});
    D().AddIndexRow({"IX_NOTE", "NOTE", false});
    std::string sqlMessage;
    // ShowModal below blocks until the dialog closes, so whatever answers the windows it opens has
    // to be arranged beforehand. The "Sql Message" form is expected only when both statements
    // succeed.
    if (!c.message) {
      test::WhenModal(
          [&](QWidget* w) {
            auto* form = static_cast<TSqlMessageForm*>(w);
            sqlMessage = form->Message().toStdString() + "|" + form->Sql().toStdString();
            form->accept();
          },
          10000, "SqlMessageForm");
    }
    if (!c.created) {
      // The dialog stays open with its input: cancel it once the error was shown.
      test::WhenModal([&](QWidget*) {
        // The error arrives from the worker some time after OK. Cancelling before it is shown
        // would leave no message to check.
        test::WaitUntil([&] { return !Prompts.Messages.empty(); }, 5000);
        D().reject();
      });
    }
    test::WhenModal([](QWidget* w) { w->findChild<QPushButton*>("btnOK")->click(); }, 10000,
                    "CreateTableDlg");
    bool created = Adapter->ShowModal();
    EXPECT_EQ(created, c.created);
    // The name is handed out whenever the table exists, even if its index failed, and is empty
    // otherwise.
    EXPECT_EQ(Adapter->CreatedTableName(), c.created ? "ORDERS" : "");
    EXPECT_FALSE(Runner.OnGuiThread);
    if (c.message) {
      ASSERT_FALSE(Prompts.Messages.empty());
      // Only the start is compared, because the index message goes on with the server's text.
      EXPECT_EQ(Prompts.Messages[0].rfind(c.message, 0), 0u) << Prompts.Messages[0];
    } else {
      EXPECT_TRUE(Prompts.Messages.empty());
      ASSERT_EQ(Runner.Statements.size(), 2u);
      EXPECT_EQ(sqlMessage.rfind("Table created.|create table", 0), 0u) << sqlMessage;
      EXPECT_NE(sqlMessage.find("\ncreate index IX_NOTE_ORDERS"), std::string::npos) << sqlMessage;
    }
  }
}

TEST_F(CreateTableDialog, ViewOnlyHidesRowButtonsAndOkRunsNothing) {
  // The maps are keyed by column or index name, and "-1" marks a flag as set. NOTE has no type
  // entry, so the grid falls back to the default type, and the index column "note" is shown in
  // capitals.
  TTableInfo info;
  info.Schema = "APP";
  info.TableName = "ORDERS";
  info.FieldNames = {"ID", "NOTE"};
  info.FieldTypes.SetValues("ID", "number(10)");
  info.NotNulls.SetValues("ID", "-1");
  info.PrimaryKeys.SetValues("ID", "-1");
  info.Defaults.SetValues("NOTE", "none");
  info.Indexes.SetValues("IX_NOTE", "note");
  info.Kinds.SetValues("IX_NOTE", "NON_UNIQUE");
  Adapter->SetViewOnly(true);
  Adapter->LoadTableInfo(info);
  // Before this call no button would be visible, and the checks below would pass without proving
  // anything.
  D().show();
  for (const char* b : {"btnInsertColumn", "btnDeleteColumn", "btnInsertIndex", "btnDeleteIndex"})
    EXPECT_FALSE(C<QToolButton>(b)->isVisible()) << b;
  EXPECT_EQ(C<QComboBox>("cbbSchema")->currentText().toStdString(), "APP");
  auto id = D().ColumnRow(0);
  EXPECT_TRUE(id.NotNull && id.PrimaryKey);
  EXPECT_EQ(D().ColumnRow(1).DataType.toStdString(), "nvarchar2(255)");
  EXPECT_EQ(D().ColumnRow(1).Default.toStdString(), "none");
  ASSERT_EQ(D().IndexRowCount(), 1);
  EXPECT_EQ(D().IndexRow(0).Columns.toStdString(), "NOTE");
  EXPECT_FALSE(D().IndexRow(0).Unique);
  // In view-only mode OK just closes the dialog; the creator is not called.
  Adapter->Ok();
  EXPECT_FALSE(D().isVisible());
  EXPECT_TRUE(Runner.Statements.empty());
}

TEST_F(CreateTableDialog, ReturnPressesOkAndEscapeCancelsExceptWhileCreating) {
  int okPressed = 0;
  QObject::connect(&D(), &Dlg::okRequested, [&] { ++okPressed; });
  D().show();
  QTest::keyClick(C<QLineEdit>("edtTableName"), Qt::Key_Return);
  EXPECT_EQ(okPressed, 1);
  // Stands in for a running CREATE without starting a job, so the keys can be tried at a known
  // moment.
  D().SetBusy(true, "Creating table ...");
  QTest::keyClick(&D(), Qt::Key_Escape);
  EXPECT_TRUE(D().isVisible());  // a CREATE in flight decides the result: the dialog waits
  QTest::keyClick(C<QLineEdit>("edtTableName"), Qt::Key_Return);
  EXPECT_EQ(okPressed, 1);
  D().SetBusy(false);
  QTest::keyClick(&D(), Qt::Key_Escape);
  EXPECT_FALSE(D().isVisible());
}

// The engine's command drives the dialog through its interface.
TEST_F(CreateTableDialog, TheCommandOpensTheDialogWithTheHelpersColumns) {
  TCreateTableCommand command;
  command.SetDictionary(&Catalog);
  // The command takes ownership of the adapter, so the test keeps only a plain pointer, valid as
  // long as the command lives.
  command.SetDialog(std::make_unique<TCreateTableDlgAdapter>(&Parent));
  auto* dialog = static_cast<TCreateTableDlgAdapter*>(command.Dialog());
  TTableCreateHelper helper;
  // Only names are given, so the types in the statement come from the dialog's default.
  helper.FieldNames = {"Customer", "Order Date"};
  test::WhenModal(
      [&](QWidget*) {
        // The schemas are still loading when the dialog opens; OK is pressed once that has
        // finished.
        test::WaitUntil([&] { return !dialog->Dialog().Busy(); }, 5000);
        dialog->Dialog().findChild<QPushButton*>("btnOK")->click();
      },
      10000, "CreateTableDlg");
  // Execute does not return while the closing message is open, so it is accepted from here.
  test::WhenModal([](QWidget* w) { static_cast<QDialog*>(w)->accept(); }, 10000, "SqlMessageForm");
  EXPECT_TRUE(command.Execute(Creator, helper, "demo orders"));
  EXPECT_EQ(command.CreatedTableName(), "DEMO_ORDERS");
  // The helper brings no indexes, so the CREATE TABLE is the only statement.
  ASSERT_EQ(Runner.Statements.size(), 1u);
  EXPECT_NE(Runner.Statements[0].find("\"CUSTOMER\" nvarchar2(255)"), std::string::npos)
      << Runner.Statements[0];
  EXPECT_NE(Runner.Statements[0].find("\"ORDER_DATE\""), std::string::npos);
}

}  // namespace
}  // namespace qm::ui
