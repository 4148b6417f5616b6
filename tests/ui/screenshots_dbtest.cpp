// The screens a reviewer looks at, rendered into PNG files
// ($QUILLMET_SCREENSHOT_DIR, default <build>/screenshots; scripts/screenshots.sh
// runs this under Xvfb with a fixed style and font). A dialog is drawn over
// the main window at the place it opens, under a caption strip with its
// title. Each file is checked: a PNG of at least 400x300 with more than 16 colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSet>
#include <QTableView>
#include <QTableWidget>
#include <QTreeView>
#include <filesystem>

#include "DbTestEnv.h"
#include "ScreenshotSupport.h"
#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "common/ULog.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UOracleDBLogonOption.h"
#include "db/access/TestDatabase.h"
#include "dbwrite/UOracleTableCreator.h"
#include "ui/common/UFileViewer.h"
#include "ui/common/UWorker.h"
#include "ui/main/UCreateTableDlg.h"
#include "ui/main/UCreateTableDlgAdapter.h"
#include "ui/main/UDBObjectView.h"
#include "ui/main/UDBObjectViewController.h"
#include "ui/main/ULogonController.h"
#include "ui/main/ULogonForm.h"
#include "ui/main/UMainController.h"
#include "ui/main/UMainForm.h"
#include "ui/main/UMdiPager.h"
#include "ui/main/UOracleLoadOptionDlg.h"
#include "ui/main/USqlForm.h"
#include "ui/main/USqlFormController.h"
#include "ui/main/USqlResultModel.h"
#include "ui/main/UStartTaskDlg.h"
#include "ui/main/UTextDlg.h"

namespace qm::ui {
namespace {

using test::Colours;
using test::OutputDir;
using test::Render;
using test::Settle;

// The main window with a pop-up menu drawn at a point of one of its widgets.
QImage RenderPopup(QWidget& main, QMenu& menu, QWidget& over, QPoint at) {
  // The window is shown and settled before it is grabbed. RGB32 gives the painter below an opaque
  // image to draw on.
  main.show();
  Settle();
  QImage image = main.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // popup() returns at once, where exec() would stay in the menu's own event loop and the picture
  // could not be taken. The menu is a window of its own, so main.grab() does not contain it and it
  // has to be painted in separately. The same point is mapped twice: to global coordinates for
  // popup(), to the main window's coordinates for drawing.
  menu.popup(over.mapToGlobal(at));
  Settle();
  QImage top = menu.grab().toImage();
  const QPoint place = over.mapTo(&main, at);
  QPainter p(&image);
  // A shadow, painted before the menu: the menu covers all of it but a strip of 3 pixels on the
  // right and at the bottom.
  p.fillRect(QRect(place + QPoint(3, 3), top.size()), QColor(0, 0, 0, 70));
  p.drawImage(place, top);
  // The painter has to be finished before the image it draws on is returned.
  p.end();
  menu.hide();
  return image;
}

TEST(Screenshots, EveryScreenIsARealRendering) {
  test::TTestDb db;
  if (!test::TestDb(db))
    GTEST_SKIP() << "no test database (scripts/testdb.sh start; eval \"$(scripts/testdb.sh env)\")";
  qm::test::TTempDir dir;
  test::TScriptedPrompts prompts;
  RegisterLogonClasses();
  TDBLogon logon("Oracle");
  TMainForm form;
  form.resize(1000, 680);
  TMainController controller(form, logon);
  const QString out = OutputDir();
  std::vector<QString> written;
  // An ASSERT inside a lambda leaves only the lambda, not the test. A picture that could not be
  // written is therefore missing from the list, and the count at the end of the test shows it.
  auto save = [&](const char* name, const QImage& image) {
    QString path = out + "/" + name + ".png";
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
    written.push_back(path);
  };

  // Logon dialog, both protocols, with a saved entry in the recent list.
  TOracleDBLogonOption saved;
  saved.Username = db.User;
  saved.Protocol = ProtocolOCI;
  saved.Database = "SALES.EXAMPLE";
  saved.Mode = "Normal";
  saved.UseUnicode = "True";
  // The entry is stored before the logon form and its controller are built, so it already exists
  // when they come up.
  saved.SaveToRegistry(saved.Username + "@SALES.EXAMPLE");
  {
    // Each dialog lives in a block of its own and is gone before the next picture is taken. Within
    // the block the controller is declared after its form and so is destroyed first.
    TOracleLogonForm logonForm;
    TLogonController logonController(logonForm, logon, form.Worker());
    logonForm.SetFormUseMode(TFormUseMode::fumSingleLogon);
    logonController.ConnectionChanged();
    logonForm.findChild<QLineEdit*>("edtPassword")->setFocus();
    // The state of the main window behind the dialog. MainWindow-LoggedOff below is taken in the
    // same state, without a dialog.
    controller.SetLoggedOn(false);
    form.setWindowTitle("Quillmet -- Not Logged On");
    save("LogonDialog-OCI", Render(form, &logonForm));
    // The same dialog goes on with the TCP fields. Status and error text are set by hand: no logon
    // is attempted with these values.
    logonForm.SelectProtocol(true);
    logonForm.findChild<QLineEdit*>("edtServer")->setText(QString::fromStdString(db.Host));
    logonForm.findChild<QLineEdit*>("edtPort")->setText(QString::fromStdString(db.Port));
    logonForm.findChild<QLineEdit*>("edtDatabase")->setText(QString::fromStdString(db.Sid));
    logonForm.SetStatus("Cannot Connect.", TStatusColour::Failure);
    logonForm.SetErrorText("ORA-01017: password authentication failed for user \"" +
                           QString::fromStdString(db.User) + "\"");
    save("LogonDialog-TCP", Render(form, &logonForm));
  }
  save("MainWindow-LoggedOff", Render(form, nullptr));

  // The real logon uses the test database's own settings, not what was typed into the dialog
  // above. All that follows needs this connection, so a failure ends the test here.
  ASSERT_TRUE(logon.LogonFromParams(
      {"oracle_username=" + db.User, "oracle_password=" + db.Password, "oracle_database=" + db.Database()}));
  // A few objects of a small shop, so that the tree shows what a user's schema holds.
  const char* const demoTables[] = {"DEMO_CUSTOMERS", "DEMO_INVOICES", "DEMO_INVOICE_LINES", "DEMO_PRODUCTS"};
  // The view goes first because it selects from DEMO_INVOICES. With "if exists" the lambda can run
  // whether or not the objects are there, so it serves both before the tables are created and at
  // the end.
  auto dropDemo = [&] {
    qm::test::Exec(logon.Connection(), "drop view if exists \"DEMO_INVOICE_TOTALS\"");
    for (const char* t : demoTables)
      qm::test::Exec(logon.Connection(), std::string("drop table if exists \"") + t + "\"");
  };
  // An ASSERT that fails further down skips the cleanup at the end. Tables left by such a run
  // would make the create statements fail.
  dropDemo();
  for (const char* t : demoTables)
    qm::test::Exec(logon.Connection(), std::string("create table \"") + t + "\" (\"ID\" number(10))");
  qm::test::Exec(logon.Connection(),
                 "create view \"DEMO_INVOICE_TOTALS\" as select \"ID\" from \"DEMO_INVOICES\"");
  controller.SetLoggedOn(true);
  form.setWindowTitle("Quillmet");
  controller.ObjectTree().OpenTree(logon);
  // The tree is filled by way of the worker, so the object can be selected only after the worker
  // is idle.
  ASSERT_TRUE(form.Worker().WaitIdle(10000));
  TDBObjectView& tree = controller.ObjectTree().View();
  // The pop-up picture below depends on this selection: it takes the menu's place from the tree's
  // current index.
  ASSERT_TRUE(tree.SelectObject("DEMO_INVOICES"));
  save("MainWindow-LoggedOn", Render(form, nullptr));
  {
    // The tree's pop-up over the selected table.
    QTreeView& view = tree.Tree();
    view.setFocus();
    QMenu menu(&view);
    menu.addActions(view.actions());
    // visualRect() is in viewport coordinates, which is why the viewport and not the view is
    // passed on. The menu starts 2 pixels below the row, so the selected name stays readable.
    const QRect row = view.visualRect(view.currentIndex());
    save("ObjectTree", RenderPopup(form, menu, *view.viewport(), QPoint(row.left() + 70, row.bottom() + 2)));
  }
  {
    TStartTaskDlg start(&form);
    // With a parent, a plain widget would be drawn inside the main window. The flag makes it a
    // window of its own; the dialogs below do the same.
    start.setWindowFlag(Qt::Window);
    start.SetRecentFiles(TSessionKind::OneToOne, {"/home/user/Documents/Quillmet/orders.xlf"});
    save("StartDialog", Render(form, &start));
  }
  {
    TOracleLoadOptionDlg options(&form);
    options.setWindowFlag(Qt::Window);
    controller.FillOptions(options);
    save("Options", Render(form, &options));
  }
  {
    TLogForm log(&form);
    log.setWindowFlag(Qt::Window);
    log.resize(720, 420);
    log.SetText(QString::fromStdString(TDebugHelper::Text()));
    save("Log", Render(form, &log));
  }
  {
    TDBInfoDlg info(&form);
    info.setWindowFlag(Qt::Window);
    info.SetText(QString::fromStdString(controller.DatabaseInfoText()));
    save("DatabaseInformation", Render(form, &info));
  }
  {
    // "New Table" over the orders example's columns, then its statements.
    std::unique_ptr<TDBDictionary> dictionary = CreateDBDictionary("Oracle");
    dictionary->SetConnection(&logon.Connection());
    TOracleTableCreator creator;
    TCreateTableDlgAdapter adapter(&form);
    // The adapter gets plain pointers to the dictionary and the creator. Both are declared before
    // it and are therefore destroyed after it; keep that order.
    adapter.Setup(dictionary.get(), &creator, "demo orders");
    ASSERT_TRUE(test::WaitUntil([&] { return !form.Worker().Busy(); }, 10000));
    adapter.FillColumns({"Order ID=number(10)", "Customer=nvarchar2(255)", "Order Date=date",
                         "Ship Date=date", "Amount=number(12,2)", "Status=nvarchar2(255)", "Note="});
    TCreateTableDlg& d = adapter.Dialog();
    // Rows count from 0 in the order given to FillColumns: row 0 is "Order ID", row 5 is "Status".
    d.ColumnsGrid()->item(0, TCreateTableDlg::colNotNull)->setCheckState(Qt::Checked);
    d.ColumnsGrid()->item(0, TCreateTableDlg::colPrimaryKey)->setCheckState(Qt::Checked);
    d.ColumnsGrid()->item(5, TCreateTableDlg::colDefault)->setText("NEW");
    d.AddIndexRow({"IX_ORDER_DATE", "ORDER_DATE", false});
    d.findChild<QLineEdit*>("edtTableName")->setFocus();
    save("CreateTable-Columns", Render(form, &d));
    d.AddIndexRow({"UX_ORDER_CUSTOMER", "ORDER_ID,CUSTOMER", true});
    d.ShowPage(TCreateTablePage::Indexes);
    // The dialog is shown and settled first, so that the current cell and the focus are set on a
    // grid that is already visible.
    d.show();
    Settle();
    d.IndexesGrid()->setCurrentCell(1, TCreateTableDlg::colIndexName);
    d.IndexesGrid()->setFocus();
    // Without a window manager the dialog is not activated: the name keeps the selection it got when shown.
    d.findChild<QLineEdit*>("edtTableName")->deselect();
    save("CreateTable-Indexes", Render(form, &d));
    adapter.ShowSql();
    save("CreateTable-Sql", Render(form, &d));
  }
  {
    TFileViewer viewer(&form);
    viewer.Open(QString(QUILLMET_SOURCE_DIR) + "/examples/orders.sql");
    // The file is loaded in the background; without the wait the picture could show an empty or
    // half-filled viewer.
    ASSERT_TRUE(test::WaitUntil([&] { return viewer.Loaded(); }, 10000));
    save("FileViewer", Render(form, &viewer));
  }
  {
    // A query tab with its rows, then a script whose last statement fails.
    auto run = [&](QWidget* window) {
      // NewQuery returns only the window, so its controller is looked up among the window's child
      // objects. The wait covers both the run itself and any work left on the worker, which the
      // windows share with the main form.
      auto* c = window->findChild<TSqlFormController*>();
      c->Run();
      ASSERT_TRUE(test::WaitUntil([&] { return !c->Running() && !form.Worker().Busy(); }, 20000));
    };
    QWidget* result = controller.NewQuery();
    static_cast<TSqlForm*>(result)->SetSql(
        "create table SQLWIN_ORDERS as\n"
        "select g as order_id, 'Customer ' || g as customer, date '2026-03-01' + g as ship_date,\n"
        "       g * 12.5 as amount from generate_series(1, 250) g");
    run(result);
    // The amounts are g * 12.5, so the smallest is 12.5 and "amount > 10" keeps all 250 rows.
    static_cast<TSqlForm*>(result)->SetSql(
        "select order_id, customer, ship_date, amount\n  from SQLWIN_ORDERS\n"
        " where amount > 10\n order by order_id");
    run(result);
    auto& model = result->findChild<TSqlFormController*>()->Model();
    // Row 1, column 1 is the customer of order 2. The edit stays cached in the model. The current
    // cell is then put on the next row, so its highlight does not cover the edited one.
    model.setData(model.index(1, 1), "Customer 2b", Qt::EditRole);
    result->findChild<QTableView*>("SqlGrid")->setCurrentIndex(model.index(2, 1));
    result->findChild<QPlainTextEdit*>("edtSql")->setFocus();
    save("SqlWindow-Result", Render(form, nullptr));
    QWidget* messages = controller.NewQuery();
    // The first three statements insert 1500 rows and update 500 of them; the last names a table
    // that was never created, which gives the error text in the picture.
    static_cast<TSqlForm*>(messages)->SetSql(
        "create table SQLWIN_DEMO (id number(9), name varchar2(40));\n"
        "insert into SQLWIN_DEMO select g, 'item ' || g from generate_series(1, 1500) g;\n"
        "update SQLWIN_DEMO set name = upper(name) where id <= 500;\n"
        "insert into SQLWIN_MISSING values (1);");
    run(messages);
    save("SqlWindow-Messages", Render(form, nullptr));
    // The drops run in the second window because the first still holds a cached edit, and a new
    // run there would ask about posting it.
    static_cast<TSqlForm*>(messages)->SetSql("drop table SQLWIN_DEMO;\ndrop table SQLWIN_ORDERS;");
    run(messages);
    // Without this, closing the first window would ask whether to post the edit, and CloseAll
    // might not close everything.
    model.CancelEdits();
    ASSERT_TRUE(form.Pager().CloseAll());
  }
  // The demo objects are dropped while the connection is still open, hence before Disconnect.
  controller.ObjectTree().CloseTree();
  dropDemo();
  logon.Disconnect();

  for (const QString& path : written) {
    SCOPED_TRACE(path.toStdString());
    // The files are read back from disk, so what is checked is what a reader will open. Naming the
    // format makes a file of another type fail to load.
    QImage image;
    ASSERT_TRUE(image.load(path, "PNG"));
    EXPECT_GE(image.width(), 400);
    EXPECT_GE(image.height(), 300);
    // A blank or flat picture has only a few colours and fails here even when its size is right.
    EXPECT_GT(Colours(image, 16), 16);
  }
  // One for each save call above; change the number when a picture is added or removed.
  EXPECT_EQ(written.size(), 15u);
}

}  // namespace
}  // namespace qm::ui
