// Query windows on the test database, opened through the main window: a
// large select shows its first rows at once and more as the grid asks, Stop
// during a fetch keeps the rows; a long statement is cancelled on the server
// within 2 s while the window's timer keeps firing; a syntax error shows the
// server's message in red; a script reports its affected rows; logoff asks
// about unsaved SQL; edits of one table post all or none.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include "DbTestEnv.h"
#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "db/UDBLogon.h"
#include "db/access/TestDatabase.h"
#include "ui/common/UWorker.h"
#include "ui/main/UMainController.h"
#include "ui/main/UMainForm.h"
#include "ui/main/UMdiPager.h"
#include "ui/main/USqlForm.h"
#include "ui/main/USqlFormController.h"
#include "ui/main/USqlResultModel.h"

namespace qm::ui {
namespace {

// The controller is built over the form and the logon, so the members are created in the order
// logon, form, controller and TearDown releases the controller before the form. FPrompts stands in
// for the user: a test puts the answers in before an action and reads the recorded messages after
// it.
class SqlWindowDb : public ::testing::Test {
 protected:
  // A skip or a failed assertion leaves SetUp early. GoogleTest then leaves out the test body but
  // still runs TearDown, with FForm possibly null.
  void SetUp() override {
    if (!test::TestDb(FDb)) GTEST_SKIP() << "no test database (scripts/testdb.sh start)";
    RegisterLogonClasses();
    FLogon = std::make_unique<TDBLogon>("Oracle");
    ASSERT_TRUE(FLogon->LogonFromParams({"oracle_username=" + FDb.User, "oracle_password=" + FDb.Password,
                                         "oracle_database=" + FDb.Database()}));
    FForm = std::make_unique<TMainForm>();
    FController = std::make_unique<TMainController>(*FForm, *FLogon);
    FController->SetLoggedOn(true);
  }
  void TearDown() override {
    // The query windows are closed while their controller and the form still exist.
    if (FForm) FForm->Pager().CloseAll();
    FController.reset();
    FForm.reset();
  }

  TSqlFormController& Query(QWidget* window) { return *window->findChild<TSqlFormController*>(); }
  TSqlForm& Form(QWidget* window) { return *static_cast<TSqlForm*>(window); }
  // The controller's own flag and the form's shared worker must both be at rest. The result is
  // false after 30 s, so callers assert it before they read rows or messages.
  bool WaitIdle(TSqlFormController& c) {
    return test::WaitUntil([&] { return !c.Running() && !FForm->Worker().Busy(); }, 30000);
  }
  static QStringList RedLines(TSqlForm& form) {
    QStringList lines;
    // A line counts as red by the colour of its first text fragment. Empty blocks have no
    // fragment, so begin() equals end() and they are passed over.
    for (QTextBlock b = form.Info()->document()->begin(); b.isValid(); b = b.next())
      if (b.begin() != b.end() && b.begin().fragment().charFormat().foreground().color() == QColor(Qt::red))
        lines << b.text();
    return lines;
  }

  qm::test::TTempDir FDir;
  test::TScriptedPrompts FPrompts;
  test::TTestDb FDb;
  std::unique_ptr<TDBLogon> FLogon;
  std::unique_ptr<TMainForm> FForm;
  std::unique_ptr<TMainController> FController;
};

TEST_F(SqlWindowDb, LargeSelectShowsRowsAndStopDuringTheFetchKeepsThem) {
  // The rows are numbered from 1 in order, so the row at index i must hold i + 1. The later checks
  // for gaps rely on this.
  const QString sql = "select g as n, 'row ' || g as label from generate_series(1, 100000) g order by g";
  // With true the statement starts without a call of Run().
  QWidget* window = FController->OpenQueryWindow(sql, true);
  TSqlFormController& c = Query(window);
  EXPECT_EQ(FForm->Pager().TabCaption(FForm->Pager().Count() - 1), " " + sql.left(40));
  ASSERT_TRUE(WaitIdle(c));
  EXPECT_TRUE(Form(window).GridPanelShown()) << Form(window).InfoText().toStdString();
  // One block is in the grid, while the status line below already gives the full count of 100000.
  EXPECT_EQ(c.Model().rowCount(), TSqlFormController::FetchBlockRows);
  EXPECT_TRUE(Form(window).StatusText().startsWith("100000 record(s)  "))
      << Form(window).StatusText().toStdString();
  EXPECT_EQ(c.Model().Cell(0, 1).Text, "row 1");

  // Scroll on until a fetch is running, then stop it.
  bool stopped = test::WaitUntil(
      [&] {
        // fetchMore is asked for while the worker is idle. A fetch that ends before the next look
        // simply leads to another one. Stop is pressed once a fetch is running and two blocks are
        // already in, so it falls into the third block or a later one.
        if (!FForm->Worker().Busy()) c.Model().fetchMore({});
        if (!FForm->Worker().Busy() || c.Model().rowCount() < 2 * TSqlFormController::FetchBlockRows)
          return false;
        Form(window).StopAction()->trigger();
        return true;
      },
      20000);
  ASSERT_TRUE(stopped) << c.Model().rowCount() << " rows, " << Form(window).StatusText().toStdString();
  ASSERT_TRUE(WaitIdle(c));
  int kept = c.Model().rowCount();
  EXPECT_GE(kept, 2 * TSqlFormController::FetchBlockRows);
  // Fewer than 100000 rows show that Stop came before the fetch had run to its end.
  EXPECT_LT(kept, 100000);
  // With kept rows the last index is kept - 1 and its n must be kept. A lost or doubled row would
  // shift this number.
  EXPECT_EQ(c.Model().Cell(kept - 1, 0).Text, std::to_string(kept));
  EXPECT_TRUE(Form(window).RunAction()->isEnabled());
  EXPECT_FALSE(Form(window).StopAction()->isEnabled());
  // After a stop the model offers no further rows, so scrolling cannot start the fetch again.
  EXPECT_FALSE(c.Model().canFetchMore({}));
}

TEST_F(SqlWindowDb, StopCancelsALongStatementOnTheServerQuickly) {
  QWidget* window = FController->OpenQueryWindow("select pg_sleep(30) from dual", false);
  TSqlFormController& c = Query(window);
  // The probe is started before Run(), so a block while the statement is being sent counts too.
  test::TTimerGapProbe probe;
  probe.Start();
  c.Run();
  // The condition stays false, which makes this a plain wait of 400 ms.
  test::WaitUntil([] { return false; }, 400);  // the statement is on the server now
  QElapsedTimer clock;
  clock.start();
  Form(window).StopAction()->trigger();
  ASSERT_TRUE(WaitIdle(c));
  qint64 stopMs = clock.elapsed();
  probe.Stop();
  // The statement sleeps for 30 s, so an end within 2 s cannot be its normal one.
  EXPECT_LT(stopMs, 2000);
  EXPECT_LT(probe.WorstGap(), test::GuiGapLimitMs()) << "the GUI thread was blocked";
  QStringList red = RedLines(Form(window));
  ASSERT_EQ(red.size(), 1) << Form(window).InfoText().toStdString();
  EXPECT_TRUE(red[0].startsWith("ORA-01013")) << red[0].toStdString();
  EXPECT_TRUE(Form(window).RunAction()->isEnabled());
}

TEST_F(SqlWindowDb, SyntaxErrorsAndScripts) {
  QWidget* window = FController->NewQuery();
  TSqlFormController& c = Query(window);
  Form(window).SetSql("select from where");
  c.Run();
  ASSERT_TRUE(WaitIdle(c));
  QStringList red = RedLines(Form(window));
  // Exactly one red line means that the error is reported once.
  ASSERT_EQ(red.size(), 1) << Form(window).InfoText().toStdString();
  EXPECT_NE(red[0].indexOf("syntax"), -1) << red[0].toStdString();
  EXPECT_EQ(Form(window).StatusText(), "");

  // Binary values show as upper-case hexadecimal.
  Form(window).SetSql("select cast('\\x0aff1b' as bytea) as b from dual");
  c.Run();
  ASSERT_TRUE(WaitIdle(c));
  ASSERT_EQ(c.Model().rowCount(), 1) << Form(window).InfoText().toStdString();
  // The bytes 0a, ff and 1b give two digits each, with the leading zero kept.
  EXPECT_EQ(c.Model().Cell(0, 0).Text, "0AFF1B");

  Form(window).SetSql(
      "create table SQLWIN_T (id number(9));\n"
      "insert into SQLWIN_T select g from generate_series(1, 600) g;\n"
      "insert into SQLWIN_T select g from generate_series(601, 1000) g;\n"
      "update SQLWIN_T set id = id + 0 where id <= 5;\n"
      "drop table SQLWIN_T;");
  c.Run();
  ASSERT_TRUE(WaitIdle(c));
  EXPECT_TRUE(RedLines(Form(window)).isEmpty()) << Form(window).InfoText().toStdString();
  // The inserts count 600 and 400 rows and the update 5, together 1005. The update counts although
  // id + 0 changes no value, and the create and drop add nothing.
  EXPECT_TRUE(Form(window).InfoText().startsWith("1005 Affected\n")) << Form(window).InfoText().toStdString();
}

TEST_F(SqlWindowDb, EditsOfOneTablePostAllOrNone) {
  TUniConnection& db = FLogon->Connection();
  qm::test::Exec(db, "create table SQLWIN_EDIT (id number(9) primary key, name varchar2(20))");
  qm::test::Exec(db, "insert into SQLWIN_EDIT values (1, 'one')");
  qm::test::Exec(db, "insert into SQLWIN_EDIT values (2, 'two')");
  qm::test::Exec(db, "insert into SQLWIN_EDIT values (3, 'three')");
  // The whole table becomes one string ordered by id, so each comparison also covers the rows that
  // should not have changed.
  auto names = [&] {
    return qm::test::Scalar(db, "select string_agg(id || '=' || name, ',' order by id) from SQLWIN_EDIT");
  };

  QWidget* window = FController->OpenQueryWindow("select * from SQLWIN_EDIT e order by id", true);
  TSqlFormController& c = Query(window);
  ASSERT_TRUE(WaitIdle(c));
  TSqlResultModel& m = c.Model();
  // The alias and the order by leave the result editable, as it still comes from a single table.
  ASSERT_TRUE(m.Editable()) << Form(window).InfoText().toStdString();
  ASSERT_EQ(m.columnCount(), 2);
  ASSERT_EQ(m.rowCount(), 3);

  // Two edited cells in two rows: both reach the table.
  EXPECT_TRUE(m.setData(m.index(0, 1), "uno", Qt::EditRole));
  EXPECT_TRUE(m.setData(m.index(1, 1), "dos", Qt::EditRole));
  EXPECT_TRUE(Form(window).PostAction()->isEnabled());
  c.Post();
  ASSERT_TRUE(WaitIdle(c));
  EXPECT_EQ(names(), "1=uno,2=dos,3=three");
  // A successful post clears the pending edits and the grid keeps the new values.
  EXPECT_EQ(m.EditCount(), 0);
  EXPECT_EQ(m.Cell(0, 1).Text, "uno");
  // The same row edited again after its first post.
  EXPECT_TRUE(m.setData(m.index(0, 1), "eins", Qt::EditRole));
  c.Post();
  ASSERT_TRUE(WaitIdle(c));
  EXPECT_EQ(names(), "1=eins,2=dos,3=three");

  // A unique-key violation in the second row's update: the first row's update goes back too.
  EXPECT_TRUE(m.setData(m.index(1, 1), "zwei", Qt::EditRole));
  // Row 2 holds id 3. Changing it to 1 collides with the primary key of the first row, after the
  // update to "zwei" has already gone through.
  EXPECT_TRUE(m.setData(m.index(2, 0), "1", Qt::EditRole));
  c.Post();
  ASSERT_TRUE(WaitIdle(c));
  EXPECT_EQ(names(), "1=eins,2=dos,3=three");
  // Both edits stay pending after the failure, so the user can correct them and post again.
  EXPECT_EQ(m.EditCount(), 2);
  ASSERT_FALSE(FPrompts.Messages.empty());
  EXPECT_NE(FPrompts.Messages.back().find("ORA-00001"), std::string::npos) << FPrompts.Messages.back();
  c.CancelEdits();
  // Cancelling returns to the last posted value, "dos", and not to the "two" first inserted.
  EXPECT_EQ(m.data(m.index(1, 1), Qt::DisplayRole).toString(), "dos");

  // Rows of a join cannot be written back.
  Form(window).SetSql("select a.id, b.name from SQLWIN_EDIT a, SQLWIN_EDIT b where a.id = b.id");
  c.Run();
  ASSERT_TRUE(WaitIdle(c));
  // The reference m is still good here, because the second statement fills the same model.
  EXPECT_FALSE(m.Editable());
  EXPECT_FALSE(m.setData(m.index(0, 1), "x", Qt::EditRole));
  // isVisibleTo asks whether the label would show if the window did, so the check does not need
  // the window on screen.
  EXPECT_TRUE(Form(window).findChild<QLabel*>("lblReadOnly")->isVisibleTo(&Form(window)));
  qm::test::Exec(db, "drop table SQLWIN_EDIT");
}

TEST_F(SqlWindowDb, LogoffAsksAboutUnsavedSqlAndCancelKeepsTheLogon) {
  QWidget* window = FController->NewQuery();
  Form(window).SetSql("select 1 from dual");
  Form(window).Editor()->document()->setModified(true);
  // Cancel makes Logoff() return false, with the window and the logon kept. No, further down, lets
  // it close the window without saving and log off.
  FPrompts.Choices = {TAnswer::Cancel};
  EXPECT_FALSE(FController->Logoff());
  EXPECT_TRUE(FController->IsLoggedOn());
  EXPECT_EQ(FForm->Pager().Count(), 1);
  FPrompts.Choices = {TAnswer::No};
  EXPECT_TRUE(FController->Logoff());
  EXPECT_FALSE(FController->IsLoggedOn());
  EXPECT_EQ(FForm->Pager().Count(), 0);
}

}  // namespace
}  // namespace qm::ui
