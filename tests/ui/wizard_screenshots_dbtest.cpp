// The wizard's screens for a reviewer, rendered like the other screenshots:
// Select Convert Type, the source, target, column map and summary steps, a
// run in progress and a finished run, and the Save Session dialog; the folder
// import's folder, first-file and run steps.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ScreenshotSupport.h"
#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "UiWorkbooks.h"
#include "WizardTestSupport.h"
#include "common/UTextUtils.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniSqlExecutor.h"
#include "db/access/TestDatabase.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UTableDestOptions.h"
#include "ui/main/UCreateTableDlgAdapter.h"
#include "ui/main/UMainController.h"
#include "ui/main/UMainForm.h"
#include "ui/main/USelectSourceFileTypeDlg.h"
#include "ui/wizard/UConvertWizardController.h"
#include "ui/wizard/UFileEdit.h"
#include "ui/wizard/UOutputDlg.h"
#include "ui/wizard/USessionSaveDlg.h"
#include "ui/wizard/UTableDestController.h"

namespace qm::ui {
namespace {

namespace fs = std::filesystem;

// Drives both import wizards against the test database and turns each screen into a PNG through
// the save lambda. The main form, the connection, the temporary directory and the DEMO_ORDERS
// table are shared by the blocks, so their order matters: the first run fills the table and the
// second block empties it again. Each block owns its dialogs, which are gone before the next block
// builds its own. The last loop reads the pictures back from disk and checks them. Without a
// configured test server the test is skipped.
TEST(Screenshots, WizardScreens) {
  if (qm::test::TestDbConfig().Server.empty()) GTEST_SKIP() << "QUILLMET_TEST_DB is not set";
  qm::test::TTempDir dir;
  test::TScriptedPrompts prompts;
  RegisterLogonClasses();
  test::TWizardClasses classes;
  test::TWizardDestDb dest;
  TUniConnection& connection = *dest.Connection;
  qm::test::Exec(connection, "drop table if exists \"DEMO_ORDERS\"");
  TUniSqlExecutor runner(&connection);
  // The script has to succeed before any wizard opens, because DEMO_ORDERS is chosen by name on
  // the target page and named again in the session written below.
  ASSERT_TRUE(runner.Run(qm::test::ReadFileBytes(std::string(QUILLMET_SOURCE_DIR) + "/examples/orders.sql")));
  const std::string book = dir.File("orders.xlsx");
  // The wizard works on a copy, so whatever a run puts beside the workbook stays out of the source
  // tree.
  fs::copy_file(std::string(QUILLMET_SOURCE_DIR) + "/examples/orders.xlsx", book);

  TMainForm form;
  form.resize(1000, 680);
  form.setWindowTitle("Quillmet");
  std::vector<QString> written;
  // An ASSERT in a lambda leaves only the lambda, not the test. The path is therefore recorded
  // after a successful save, and a picture that failed also shows up in the count at the end.
  auto save = [&](const char* name, const QImage& image) {
    QString path = test::OutputDir() + "/" + name + ".png";
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
    written.push_back(path);
  };
  {
    TSelectSourceFileTypeDlg select(&form);
    select.setWindowFlag(Qt::Window);
    save("SelectConvertType", test::Render(form, &select));
  }
  // As the desktop program has it, so that "New" shows.
  TDestTableController::NewCreateTableDialog = [] {
    // The parent is looked up when the dialog is asked for, so it is whichever window is active
    // then.
    return std::make_unique<TCreateTableDlgAdapter>(QApplication::activeWindow());
  };
  {
    T1To1Wizard w(nullptr, &form);
    TWizardDlg& d = w.Dialog();
    d.setWindowFlag(Qt::Window);
    d.resize(860, 560);
    auto* file = d.Page(0)->findChild<TFileEdit*>("edtDataFile");
    file->Edit()->setText(QString::fromStdString(book));
    // setText does not emit editingFinished, so the signal is sent by hand to make the box take
    // the name as finished.
    emit file->Edit()->editingFinished();
    file->Edit()->setFocus();
    save("Wizard-Source", test::Render(form, &d));

    d.btnNext->click();
    auto* table = d.Page(w.DestStep())->findChild<QComboBox*>("cbbDestTable");
    table->setCurrentText("DEMO_ORDERS");
    table->setFocus();
    save("Wizard-Target", test::Render(form, &d));
    auto* grid = d.Page(w.DestStep())->findChild<QTableWidget*>("grdFields");
    // Rows are found by the source heading in column 1, not by position. Column 2 takes the target
    // field and column 3 the date format, so "Customer" goes to CUSTOMER_CODE and "Ship Date" is
    // read as DD/MM/YYYY.
    for (int r = 0; r < grid->rowCount(); ++r) {
      if (grid->item(r, 1)->text() == "Customer") grid->item(r, 2)->setText("CUSTOMER_CODE");
      if (grid->item(r, 1)->text() == "Ship Date") grid->item(r, 3)->setText("DD/MM/YYYY");
    }
    grid->setFocus();
    grid->setCurrentCell(2, 2);
    save("Wizard-FieldMap", test::Render(form, &d));

    d.btnNext->click();
    save("Wizard-Summary", test::Render(form, &d));

    // The first Next after the field map showed the summary; this second one starts the run, which
    // goes on after click() returns.
    d.btnNext->click();
    // Waits up to 60 seconds for the run to end, so that the picture shows its final state.
    ASSERT_TRUE(test::WaitUntil([&] { return !w.Running(); }, 60000));
    save("Wizard-Run-Done", test::Render(form, &d));

    TSessionSaveDlg saveDlg(&form);
    saveDlg.setWindowFlag(Qt::Window);
    // Name, filter and extension come from the session of the wizard above, so this dialog belongs
    // in the same block, while w is alive.
    saveDlg.Setup(w.Session().DisplayName(), "/home/user/Documents/Quillmet/orders.xlf",
                  w.Session().FileFilter, w.Session().DefaultExt);
    save("SaveSession", test::Render(form, &saveDlg));
  }
  {
    // A run long enough to be seen: 60,000 rows of the same columns.
    qm::test::Exec(connection, "delete from \"DEMO_ORDERS\"");
    // Order IDs run from 200000 to 259999, one for each of the 60,000 rows, so none repeats.
    const std::string big = dir.File("orders-big.xlsx");
    test::TGrid grid{{"Order ID", "Status", "Customer", "Order Date", "Ship Date", "Amount", "Currency"}};
    for (int r = 0; r < 60000; ++r)
      grid.push_back(
          {std::to_string(200000 + r), "Open", "000347", "10/01/2026", "11/01/2026", "12.5", "EUR"});
    test::WriteXlsx(big, {{"Orders", grid}});
    const std::string session = dir.File("big.xlf");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before LoadSessionFile reads it. In DestFields each entry is name, type and format, and "|"
    // parts the entries: "ORDER_DATE,DATE,DD/MM/YYYY," makes 10/01/2026 the 10th of January.
    std::ofstream(session)
        << "[Load]\nConvertType=ExcelToTable\nMapColumns=1\nSourceFile=" << big
        << "\nSheet=Orders\nHeader=-1\nDestTable=DEMO_ORDERS\nLoadType=0\nDestFields="
           "ORDER_ID,NUMBER,,|STATUS,VARCHAR2,,|CUSTOMER_CODE,VARCHAR2,,|ORDER_DATE,DATE,DD/MM/YYYY,|"
           "SHIP_DATE,DATE,DD/MM/YYYY,|AMOUNT,NUMBER,,|CURRENCY,CHAR,,\n";
    T1To1Wizard w(nullptr, &form);
    TWizardDlg& d = w.Dialog();
    d.setWindowFlag(Qt::Window);
    d.resize(860, 560);
    // LoadSessionFile returns the step to show, and one Next from there starts the run.
    d.ShowStep(w.LoadSessionFile(session));
    d.btnNext->click();
    QProgressBar* bar = w.RunPage().findChild<QProgressBar*>("pbConvert");
    // The wait ends when the bar has passed a fifth of its maximum (21 of 100, for example) or
    // when the run is over. The second condition keeps a run that failed early from using up the
    // whole minute.
    ASSERT_TRUE(test::WaitUntil([&] { return bar->value() > bar->maximum() / 5 || !w.Running(); }, 60000));
    // Tells the two ways out of the wait apart: a run that is already over cannot be pictured as
    // running, and the start of its output is printed as the reason.
    ASSERT_TRUE(w.Running()) << CodePointLeft(
        w.RunPage().findChild<QPlainTextEdit*>("memOutput")->toPlainText().toStdString(), 2000);
    save("Wizard-Run-Running", test::Render(form, &d));
    w.RunPage().btnStop->click();
    // The stop is only a request, so the test waits for the run to end before the wizard is
    // destroyed at the end of the block.
    ASSERT_TRUE(test::WaitUntil([&] { return !w.Running(); }, 20000));
  }
  {
    // The folder import: the monthly example into DEMO_SALES, moving what loads.
    qm::test::Exec(connection, "drop table if exists \"DEMO_SALES\"");
    ASSERT_TRUE(
        runner.Run(qm::test::ReadFileBytes(std::string(QUILLMET_SOURCE_DIR) + "/examples/monthly.sql")));
    const std::string in = dir.File("monthly"), done = dir.File("done");
    fs::create_directories(done);
    // The import moves files away, so it gets a copy of the example folder. fs::copy creates the
    // target folder itself and, without the recursive option, takes only the files directly
    // inside.
    fs::copy(std::string(QUILLMET_SOURCE_DIR) + "/examples/monthly", in);
    const std::string session = dir.File("monthly.xln");
    test::WriteMonthlySession(std::string(QUILLMET_SOURCE_DIR) + "/examples", in, done, session);
    TNTo1Wizard w(nullptr, &form);
    TWizardDlg& d = w.Dialog();
    d.setWindowFlag(Qt::Window);
    d.resize(860, 560);
    // A complete session opens at the summary; the test then goes back to the folder step to
    // picture the earlier pages.
    ASSERT_EQ(w.LoadSessionFile(session), w.SummaryStep());
    d.ShowStep(w.FolderStep());
    d.Page(w.FolderStep())->findChild<QPushButton*>("btnPreview")->click();
    // The preview is made on the worker, so the picture has to wait until that is idle.
    ASSERT_TRUE(w.Worker().WaitIdle(10000));
    d.Page(w.FolderStep())->findChild<TFileEdit*>("edtDataFolder")->Edit()->setFocus();
    save("Wizard-Folder", test::Render(form, &d));
    d.btnNext->click();
    ASSERT_EQ(d.CurrentStep(), w.FirstFileStep());
    save("Wizard-FirstFile", test::Render(form, &d));
    d.btnNext->click();
    d.btnNext->click();
    d.btnNext->click();
    // Three more clicks lead from the first-file step to the run. A page that refuses to go on
    // leaves the wizard on an earlier step, and the prompts collected so far are printed to say
    // why.
    ASSERT_EQ(d.CurrentStep(), w.RunStep()) << testing::PrintToString(prompts.Messages);
    ASSERT_TRUE(test::WaitUntil([&] { return !w.Running(); }, 60000));
    save("Wizard-RunAll", test::Render(form, &d));
  }
  // The hook is static and outlives this test, so it is cleared for tests that run later in the
  // same process.
  TDestTableController::NewCreateTableDialog = nullptr;

  for (const QString& path : written) {
    SCOPED_TRACE(path.toStdString());
    QImage image;
    ASSERT_TRUE(image.load(path, "PNG"));
    EXPECT_GE(image.width(), 400);
    // A window that was not painted would have hardly any colours, so this catches blank pictures
    // that still load.
    EXPECT_GT(test::Colours(image, 16), 16);
  }
  // One type selection, six from the first wizard block (with the save dialog), one running import
  // and three from the folder import make 11.
  EXPECT_EQ(written.size(), 11u);
}

}  // namespace
}  // namespace qm::ui
