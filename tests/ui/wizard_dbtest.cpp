// The 1 To 1 wizard against the test database, driven from the keyboard:
// examples/orders.xlsx into DEMO_ORDERS (path typed + Return, the sheet and
// header found, the table chosen, Customer mapped by hand, a date format for
// SHIP_DATE, Return through the summary), the run's account line and the 40
// rows; the session saved, reopened with the same map, and run again from
// the command line.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "UiWorkbooks.h"
#include "WizardTestSupport.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniSqlExecutor.h"
#include "db/access/TestDatabase.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UTableDestOptions.h"
#include "ui/main/UCreateTableDlg.h"
#include "ui/main/UCreateTableDlgAdapter.h"
#include "ui/wizard/UConvertWizardController.h"
#include "ui/wizard/UFileEdit.h"
#include "ui/wizard/UOutputDlg.h"
#include "ui/wizard/USessionSaveController.h"
#include "ui/wizard/USessionSaveDlg.h"
#include "ui/wizard/UTableDestController.h"

namespace qm::ui {
namespace {

namespace fs = std::filesystem;

// The examples folder lies two levels above the test data.
const std::string ExamplesDir = std::string(QUILLMET_TEST_DATA_DIR) + "/../../examples";

// Each test starts with a newly made DEMO_ORDERS and its own copy of the workbook in a temporary
// folder. The key helpers send to whichever widget has the focus, so a wrong tab order or a lost
// focus fails the test as it would trouble a user.
class WizardDb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Dest.Available()) {
      // A missing database is a failure in CI, where a skip could go unnoticed, and a skip
      // elsewhere. Both macros leave SetUp at once, before Connection is used.
      if (qm::test::RunningInCI()) FAIL() << "QUILLMET_TEST_DB is not set: start scripts/testdb.sh";
      GTEST_SKIP() << "QUILLMET_TEST_DB is not set";
    }
    Connection = Dest.Connection;
    // A table left by an earlier run is removed first, so that orders.sql starts from the same
    // state each time.
    qm::test::Exec(*Connection, "drop table if exists \"DEMO_ORDERS\"");
    TUniSqlExecutor runner(Connection);
    ASSERT_TRUE(runner.Run(qm::test::ReadFileBytes(ExamplesDir + "/orders.sql")));
    Book = Dir.File("orders.xlsx");
    fs::copy_file(ExamplesDir + "/orders.xlsx", Book);
  }
  void TearDown() override {
    // RunDialog is static and outlives the test. The replacement set by a test captures that
    // test's local variables, so the modal default has to be put back before another test saves a
    // session.
    TSessionSaver::RunDialog = [](TSessionSaveDlg& dlg) { return dlg.exec() == QDialog::Accepted; };
  }

  std::string Scalar(const std::string& sql) { return qm::test::Scalar(*Connection, sql); }
  void NewTableTakesTheLoad(const std::string& schema);

  static void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    // A failed assertion in a helper ends the helper and not the test, which goes on with the
    // failure recorded.
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, static_cast<Qt::Key>(key), mods);
  }
  static void Type(const std::string& text) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClicks(focus, QString::fromStdString(text));
  }
  // Tabs until the focus is in w (or one of its children); false after 40 tabs.
  static bool TabTo(QWidget* w) {
    // The focus is tested before each Tab, so a widget that already has it needs no key. The focus
    // may also sit in a child, such as the line edit inside an editable combo box.
    for (int i = 0; i < 40; ++i) {
      QWidget* f = QApplication::focusWidget();
      if (f == w || (f && w->isAncestorOf(f))) return true;
      QTest::keyClick(f, Qt::Key_Tab);
    }
    return false;
  }
  // In the map grid: to the row of the column, the Table Field cell, F2, the choice typed, Return.
  static void EditCell(QTableWidget* grid, int row, int column, const std::string& text) {
    // The grid needs the focus and a current cell before F2, which opens the editor of the current
    // cell.
    grid->setFocus();
    grid->setCurrentCell(row, column);
    QTest::keyClick(grid, Qt::Key_F2);
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, grid) << "F2 opened no editor";
    // In an editable combo box the old text is selected first, so that typing replaces it. Any
    // other editor gets the keys directly.
    if (auto* combo = qobject_cast<QComboBox*>(editor); combo && combo->isEditable()) {
      combo->lineEdit()->selectAll();
      QTest::keyClicks(combo->lineEdit(), QString::fromStdString(text));
    } else {
      QTest::keyClicks(editor, QString::fromStdString(text));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The view commits the editor's value and closes it from its event queue.
    QApplication::processEvents();
  }
  // Column 1 holds the name of the file column, column 2 the table field and column 3 the format.
  // The result is -1 when no row has that name.
  static int RowOf(QTableWidget* grid, const std::string& fileColumn) {
    for (int r = 0; r < grid->rowCount(); ++r)
      if (grid->item(r, 1)->text().toStdString() == fileColumn) return r;
    return -1;
  }

  qm::test::TTempDir Dir;
  test::TScriptedPrompts Prompts;
  test::TWizardClasses Classes;
  test::TWizardDestDb Dest;
  // Borrowed from Dest, which stays its owner.
  TUniConnection* Connection = nullptr;
  std::string Book;
};

TEST_F(WizardDb, OrdersFromTheKeyboardSavedReopenedAndRunFromTheCommandLine) {
  const std::string saved = Dir.File("orders-wizard.xlf");
  {
    T1To1Wizard w;
    TWizardDlg& d = w.Dialog();
    d.show();
    QApplication::setActiveWindow(&d);
    // The helpers type into the focused widget, so nothing may be sent before the window has one.
    ASSERT_TRUE(test::WaitUntil([&] { return QApplication::focusWidget() != nullptr; }, 2000));
    auto* file = d.Page(0)->findChild<TFileEdit*>("edtDataFile");
    EXPECT_EQ(QApplication::focusWidget(), file->Edit());
    Type(Book);
    // The first Return reads the file and stays on the page, where the sheet and the header mark
    // are now filled in. The second one goes on to the table page.
    Key(Qt::Key_Return);
    EXPECT_EQ(d.CurrentStep(), w.SourceStep());
    EXPECT_EQ(d.Page(0)->findChild<QComboBox*>("cbbSheet")->currentText().toStdString(), "Orders");
    EXPECT_TRUE(d.Page(0)->findChild<QCheckBox*>("chkHeader")->isChecked());
    Key(Qt::Key_Return);
    ASSERT_EQ(d.CurrentStep(), w.DestStep()) << testing::PrintToString(Prompts.Messages);

    auto* table = d.Page(w.DestStep())->findChild<QComboBox*>("cbbDestTable");
    ASSERT_TRUE(TabTo(table));
    Type("DEMO_ORDERS");
    EXPECT_EQ(table->currentText().toStdString(), "DEMO_ORDERS");
    auto* grid = d.Page(w.DestStep())->findChild<QTableWidget*>("grdFields");
    // One row for each column of the sheet.
    ASSERT_EQ(grid->rowCount(), 7);
    // AutoMap: Customer is left for the user, the other six by name.
    const int customer = RowOf(grid, "Customer");
    ASSERT_GE(customer, 0);
    EXPECT_EQ(grid->item(customer, 2)->text().toStdString(), "");
    EXPECT_EQ(grid->item(RowOf(grid, "Order ID"), 2)->text().toStdString(), "ORDER_ID");
    EXPECT_EQ(grid->item(RowOf(grid, "Ship Date"), 2)->text().toStdString(), "SHIP_DATE");
    EXPECT_EQ(grid->item(RowOf(grid, "Amount"), 2)->text().toStdString(), "AMOUNT");
    EditCell(grid, customer, 2, "CUSTOMER_CODE");
    EXPECT_EQ(grid->item(customer, 2)->text().toStdString(), "CUSTOMER_CODE");
    // The format is set by hand as well. Together with Customer it later shows whether the session
    // kept what automatic mapping does not supply.
    EditCell(grid, RowOf(grid, "Ship Date"), 3, "DD/MM/YYYY");
    EXPECT_EQ(grid->item(RowOf(grid, "Ship Date"), 3)->text().toStdString(), "DD/MM/YYYY");
    Key(Qt::Key_Return);
    ASSERT_EQ(d.CurrentStep(), w.SummaryStep()) << testing::PrintToString(Prompts.Messages);
    // Return on the summary page starts the run, which goes on in the background, so the test
    // waits for its end before it reads the output.
    Key(Qt::Key_Return);
    ASSERT_EQ(d.CurrentStep(), w.RunStep());
    ASSERT_TRUE(test::WaitUntil([&] { return !w.Running(); }, 60000));
    std::string output = w.RunPage().findChild<QPlainTextEdit*>("memOutput")->toPlainText().toStdString();
    // The numbers have to add up: 40 rows read are 40 written, 0 bad and 0 not reached.
    EXPECT_NE(output.find("Rows read: 40; written: 40; in the bad file: 0; not reached: 0"),
              std::string::npos)
        << output;
    EXPECT_EQ(Scalar("select count(1) from \"DEMO_ORDERS\""), "40");
    // The leading zeros survive, so the code was loaded as text and not as a number.
    EXPECT_EQ(Scalar("select \"CUSTOMER_CODE\" from \"DEMO_ORDERS\" where \"ORDER_ID\" = 100101"), "000347");
    // A day above 12 would reveal a swap of day and month.
    EXPECT_EQ(
        Scalar(
            "select to_char(\"SHIP_DATE\", 'YYYY-MM-DD') from \"DEMO_ORDERS\" where \"ORDER_ID\" = 100104"),
        "2026-01-18");

    // Save Session, then Close: nothing left to save, the wizard closes.
    TSessionSaver::RunDialog = [&](TSessionSaveDlg& dlg) {
      // The dialog is filled in and its button clicked without being run modally, so nothing waits
      // for a user. dlg.Ok() passes on whether the save was accepted.
      dlg.findChild<TFileEdit*>("edtSessionFile")->SetFileName(saved);
      dlg.findChild<QPushButton*>("btnSave")->click();
      return dlg.Ok();
    };
    w.RunPage().btnSaveSession->click();
    ASSERT_TRUE(fs::exists(saved));
    // The file is new, so there was no earlier one to keep as a backup.
    EXPECT_FALSE(fs::exists(saved + ".bak"));
    w.RunPage().btnClose->click();
    EXPECT_FALSE(d.isVisible());
  }
  {
    T1To1Wizard w;
    // A session that loads completely leads straight to the summary; an earlier step would mean
    // that something was missing.
    ASSERT_EQ(w.LoadSessionFile(saved), w.SummaryStep()) << testing::PrintToString(Prompts.Messages);
    auto* grid = w.Dialog().Page(w.DestStep())->findChild<QTableWidget*>("grdFields");
    ASSERT_EQ(grid->rowCount(), 7);
    // Automatic mapping left Customer empty, so this value must come from the session file.
    EXPECT_EQ(grid->item(RowOf(grid, "Customer"), 2)->text().toStdString(), "CUSTOMER_CODE");
    EXPECT_EQ(grid->item(RowOf(grid, "Ship Date"), 3)->text().toStdString(), "DD/MM/YYYY");
    EXPECT_EQ(
        w.Dialog().Page(w.DestStep())->findChild<QComboBox*>("cbbDestTable")->currentText().toStdString(),
        "DEMO_ORDERS");
  }
  // The table is emptied, so the 40 rows counted below can come from the command-line run alone.
  qm::test::Exec(*Connection, "delete from \"DEMO_ORDERS\"");
  const qm::test::TTestDbConfig c = qm::test::TestDbConfig();
  // The program's own output is thrown away. The log file is printed if the exit status is not 0.
  std::string cmd = std::string(QUILLMET_BINARY_DIR) + "/src/quillmet session=" + saved +
                    " logfile=" + Dir.File("cmdline.log") + " oracle_username=" + c.User +
                    " oracle_password=" + c.Password + " oracle_database=" + c.Server + " >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  // WEXITSTATUS has a meaning only for a process that ended normally, so this is checked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << qm::test::ReadFileBytes(Dir.File("cmdline.log"));
  EXPECT_EQ(Scalar("select count(1) from \"DEMO_ORDERS\""), "40");
}

TEST_F(WizardDb, ATableDroppedMeanwhileFailsTheRunWithTheServersText) {
  const std::string session = Dir.File("orders.xlf");
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before it is loaded. The fields are separated by bars, and the third part of each is its
  // format, as for SHIP_DATE.
  std::ofstream(session) << "[Load]\nConvertType=ExcelToTable\nMapColumns=1\nSourceFile=" << Book
                         << "\nSheet=Orders\nHeader=-1\nDestTable=DEMO_ORDERS\nLoadType=0\n"
                            "DestFields=ORDER_ID,NUMBER,,|STATUS,VARCHAR2,,|CUSTOMER_CODE,VARCHAR2,,|"
                            "ORDER_DATE,DATE,,|SHIP_DATE,DATE,DD/MM/YYYY,|AMOUNT,NUMBER,,|CURRENCY,CHAR,,\n";
  T1To1Wizard w;
  ASSERT_EQ(w.LoadSessionFile(session), w.SummaryStep()) << testing::PrintToString(Prompts.Messages);
  w.Dialog().ShowStep(w.SummaryStep());
  w.Dialog().show();
  // The table goes after the session was loaded against it, so the run itself is what meets the
  // missing table.
  qm::test::Exec(*Connection, "drop table \"DEMO_ORDERS\"");
  w.SummaryNext();
  ASSERT_TRUE(test::WaitUntil([&] { return !w.Running(); }, 60000));
  std::string output = w.RunPage().findChild<QPlainTextEdit*>("memOutput")->toPlainText().toStdString();
  EXPECT_NE(output.find("ORA-00942"), std::string::npos) << output;
  EXPECT_NE(output.find("Failed"), std::string::npos) << output;
  // Back is usable after the failed run, so the user can change the settings without starting
  // over.
  EXPECT_TRUE(w.RunPage().btnBack->isEnabled());
}

// "New Table" on the target page, the table created from the sheet in
// schema (the user's own or another one), then the load run into it: the page
// switches to that schema and selects the new table.
void WizardDb::NewTableTakesTheLoad(const std::string& schema) {
  // Both names are quoted, which keeps their case and lets the same statements serve either
  // schema.
  const std::string qualified = "\"" + schema + "\".\"NEWONES\"";
  qm::test::Exec(*Connection, "drop table if exists " + qualified);
  // The hook is static. It is set for the click on New Table and cleared again right after it.
  TDestTableController::NewCreateTableDialog = [] {
    return std::make_unique<TCreateTableDlgAdapter>(QApplication::activeWindow());
  };
  const std::string book = Dir.File("newones.xlsx");
  // The first row becomes the header, so the sheet has two columns and three rows of data.
  test::WriteXlsx(book, {{"NewOnes", {{"ID", "NOTE"}, {"1", "first"}, {"2", "second"}, {"3", "third"}}}});
  T1To1Wizard w;
  TWizardDlg& d = w.Dialog();
  d.show();
  QApplication::setActiveWindow(&d);
  ASSERT_TRUE(test::WaitUntil([&] { return QApplication::focusWidget() != nullptr; }, 2000));
  Type(book);
  Key(Qt::Key_Return);
  Key(Qt::Key_Return);
  ASSERT_EQ(d.CurrentStep(), w.DestStep()) << testing::PrintToString(Prompts.Messages);

  auto* newTable = d.Page(w.DestStep())->findChild<QAbstractButton*>("btnNewTable");
  ASSERT_TRUE(newTable->isVisible());
  // The click on New Table returns only after the dialogs have closed, so both handlers are
  // registered before it.
  test::WhenModal(
      [&](QWidget* dlg) {
        auto* create = static_cast<TCreateTableDlg*>(dlg);
        // The dialog may still be working when it appears, so the schema is chosen after it has
        // come to rest.
        test::WaitUntil([&] { return !create->Busy(); }, 10000);
        create->SelectSchema(QString::fromStdString(schema));
        EXPECT_EQ(create->Schema().toStdString(), schema);
        create->findChild<QPushButton*>("btnOK")->click();
        // A refused input leaves the dialog open: close it, so that the test ends and reports.
        if (!test::WaitUntil([&] { return !create->isVisible(); }, 10000)) {
          ADD_FAILURE() << "the create-table dialog stayed open: "
                        << testing::PrintToString(Prompts.Messages);
          create->reject();
        }
      },
      10000, "CreateTableDlg");
  // A second modal window comes up while the table is being created, and it is accepted here.
  test::WhenModal([](QWidget* m) { static_cast<QDialog*>(m)->accept(); }, 10000, "SqlMessageForm");
  newTable->click();
  TDestTableController::NewCreateTableDialog = nullptr;
  auto* schemas = d.Page(w.DestStep())->findChild<QComboBox*>("cbbDestSchema");
  // The page has to move to the schema of the new table, since the table is looked up in the list
  // of the current schema.
  EXPECT_EQ(schemas->currentText().toStdString(), schema);
  auto* table = d.Page(w.DestStep())->findChild<QComboBox*>("cbbDestTable");
  EXPECT_EQ(table->currentText().toStdString(), "NEWONES") << testing::PrintToString(Prompts.Messages);
  auto* grid = d.Page(w.DestStep())->findChild<QTableWidget*>("grdFields");
  ASSERT_EQ(grid->rowCount(), 2);
  // The table was made from the sheet, so both columns find a field of the same name without any
  // edit.
  EXPECT_EQ(grid->item(0, 2)->text().toStdString(), "ID");
  EXPECT_EQ(grid->item(1, 2)->text().toStdString(), "NOTE");

  d.btnNext->click();
  ASSERT_EQ(d.CurrentStep(), w.SummaryStep()) << testing::PrintToString(Prompts.Messages);
  d.btnNext->click();
  ASSERT_TRUE(test::WaitUntil([&] { return !w.Running(); }, 60000));
  // Three rows, without the header. The NOTE of ID 2 then shows that the values went into the
  // right columns.
  EXPECT_EQ(Scalar("select count(1) from " + qualified), "3");
  EXPECT_EQ(Scalar("select \"NOTE\" from " + qualified + " where \"ID\" = 2"), "second");
}

TEST_F(WizardDb, NewTableFromTheSheetTakesTheLoad) {
  // The test user's own schema, which has the same name as the user.
  NewTableTakesTheLoad(qm::test::TestDbConfig().User);
}

// scripts/testdb.sh gives the test role a second schema, <user>_OTHER.
TEST_F(WizardDb, NewTableInAnotherSchemaIsSelectedThereAndTakesTheLoad) {
  // The new table lies outside the user's own schema here, so the load works only if the page and
  // the run both keep the chosen schema.
  NewTableTakesTheLoad(qm::test::TestDbConfig().User + "_OTHER");
}

}  // namespace
}  // namespace qm::ui
