// The target, field-map, run-option and save pages without a database: the
// controls that load type and save-to switch, the target checks in order
// with focus, AutoMap on the orders columns, the update-key check, a stored
// map with fewer entries than columns, the keyboard in the map grid, the log
// file check, and the Save Session dialog's probe and close question.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "WizardTestSupport.h"
#include "engine/UProgressOutputer.h"
#include "session/UConvertSession.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UExcelSourceOptions.h"
#include "session/UTableDestOptions.h"
#include "ui/wizard/UConvertSessionExecuteController.h"
#include "ui/wizard/UConvertSessionViewController.h"
#include "ui/wizard/UOutputDlg.h"
#include "ui/wizard/USessionSaveController.h"
#include "ui/wizard/USessionSaveDlg.h"
#include "ui/wizard/USetTableDlg.h"
#include "ui/wizard/USummaryDlg.h"
#include "ui/wizard/USummaryPartsController.h"
#include "ui/wizard/UTableDestController.h"
#include "ui/wizard/UTableFieldMapController.h"

namespace qm::ui {
namespace {

namespace fs = std::filesystem;

// Builds each page by hand from its form, UI package and controller over option objects the test
// owns, so no whole wizard takes part. Tests either work a control and read the options, or set
// the options and call the controller, then compare the messages gathered by the scripted prompts.
// TTargetPage serves the target and field-map tests, where two controllers share the same options,
// and TSummaryPage the run options. The SaveSession tests swap the static TSessionSaver::RunDialog
// for a lambda that plays the user, and TearDown puts the modal dialog back.
const TStringList OrderColumns = {"Order ID",  "Status", "Customer", "Order Date",
                                  "Ship Date", "Amount", "Currency"};
// The order differs from the columns, so mapping by position would fail: "Status" is column 1 but
// STATUS is the last field. Six names agree once case, spaces and underscores are set aside;
// "Customer" has only CUSTOMER_CODE, which is not the same name.
const TStringList OrderFields = {"ORDER_ID", "CUSTOMER_CODE", "ORDER_DATE", "SHIP_DATE",
                                 "AMOUNT",   "CURRENCY",      "STATUS"};

// The target step page with its two parts over options of their own.
struct TTargetPage {
  // Declared first, so it exists before the form and the controllers and is destroyed after them.
  test::TScriptedPrompts prompts;
  TSetTableDlg form;
  TTableDestUIPackage destPackage;
  TFieldMapUIPackage mapPackage;
  TTableDestOptions dest{nullptr};
  TExcelSourceOptions source;
  TTableDestController destController;
  TTableFieldMapController map;

  // The packages are bound to the form before the controllers get them. Both controllers hold the
  // same dest and source, which is how the map sees the target's choices. The names are filled in
  // last, so a test calls DestChanged() or LoadSessionOptionsAll() before it reads the map rows.
  TTargetPage() {
    destPackage.Bind(&form);
    mapPackage.Bind(&form);
    destController.SetOptions(&dest);
    destController.SetSourceOptions(&source);
    destController.SetUIPackage(&destPackage);
    map.SetSourceOptions(&source);
    map.SetDestOptions(&dest);
    map.SetUIPackage(&mapPackage);
    source.SourceColumnNames = OrderColumns;
    // The field names are set directly, in place of a table description read from a database.
    dest.TableStruct().SetFieldNames(OrderFields);
    form.show();
    QApplication::setActiveWindow(&form);
    test::WaitUntil([&] { return QApplication::activeWindow() == &form; }, 2000);
  }
  TDestTableUIPackage& T() { return destPackage.Table; }
  // An empty string means that the row has no table field.
  std::string Field(int row) { return map.MapView().CellText(row, TFieldMapUIPackage::ColTableField); }
};

TEST(TargetPage, LoadTypeShowsTheKeyAndSaveToEnablesTheSqlFile) {
  TTargetPage p;
  struct Case {
    const char* loadType;
    bool keyShown;
  };
  // Keyed and unkeyed types alternate, so each step has to switch the key controls and none can
  // pass on the state left by the one before.
  for (const Case& c :
       {Case{"Update", true}, Case{"Append", false}, Case{"Upsert", true}, Case{"Replace", false}}) {
    SCOPED_TRACE(c.loadType);
    p.T().cbbLoadType->setCurrentText(c.loadType);
    EXPECT_EQ(p.T().lblUpdateKey->isVisible(), c.keyShown);
    EXPECT_EQ(p.T().cbbUpdateKey->isVisible(), c.keyShown);
    EXPECT_EQ(p.dest.TableOptions.LoadType, c.loadType);
  }
  EXPECT_FALSE(p.T().edtSqlFile->isEnabled());
  // Index 1 is the "SQL File" choice, as SaveTo shows below; index 0 leaves it again.
  p.T().rgSaveTo->findChildren<QAbstractButton*>()[1]->click();
  EXPECT_TRUE(p.T().lblSqlFile->isEnabled());
  EXPECT_TRUE(p.T().edtSqlFile->isEnabled());
  EXPECT_TRUE(p.T().cbbEncoding->isEnabled());
  EXPECT_EQ(p.dest.TableOptions.SaveTo, "SQL File");
  p.T().rgSaveTo->findChildren<QAbstractButton*>()[0]->click();
  EXPECT_FALSE(p.T().edtSqlFile->isEnabled());
}

TEST(TargetPage, ChecksInOrderWithFocus) {
  TTargetPage p;
  struct Case {
    const char* name;
    // A plain function pointer: the lambdas capture nothing and reach the page only through their
    // argument.
    void (*setup)(TTargetPage&);
    const char* message;
    const char* focus;
  };
  // The cases share one page and build on each other, each setup curing the failure before it.
  // ORDERS is set in the second, so the missing key is reached; Append in the third needs no key,
  // so the check gets as far as the SQL file name.
  const Case cases[] = {
      {"no table", [](TTargetPage&) {}, "info: select table name", "cbbDestTable"},
      {"update without key",
       [](TTargetPage& p) {
         p.destController.Table().TableView().SetTable("ORDERS");
         p.T().cbbLoadType->setCurrentText("Update");
       },
       "info: select update key", "cbbUpdateKey"},
      {"sql file without name",
       [](TTargetPage& p) {
         p.T().cbbLoadType->setCurrentText("Append");
         p.T().rgSaveTo->findChildren<QAbstractButton*>()[1]->click();
       },
       "info: enter SQL file name", "edtSqlFile"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup(p);
    // Cleared after the setup, so only what ValidateAll() says is compared.
    p.prompts.Messages.clear();
    EXPECT_FALSE(p.destController.ValidateAll());
    EXPECT_EQ(p.prompts.Messages, std::vector<std::string>{c.message});
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QWidget* expected = p.form.findChild<QWidget*>(c.focus);
    // In a composite control the focus sits on an inner widget, so a descendant of the expected
    // control counts too.
    EXPECT_TRUE(focus == expected || expected->isAncestorOf(focus)) << focus->objectName().toStdString();
  }
}

TEST(FieldMapPage, AutoMapLeavesCustomerForTheUserAndMapsTheOtherSix) {
  TTargetPage p;
  p.map.DestChanged();
  ASSERT_EQ(p.map.MapView().RowCount(), 7);
  // CUSTOMER_CODE is only a near match, and AutoMap leaves such a row blank instead of choosing
  // for the user.
  EXPECT_EQ(p.Field(2), "");  // Customer
  for (int r : {0, 1, 3, 4, 5, 6}) EXPECT_FALSE(p.Field(r).empty()) << OrderColumns[r];
  EXPECT_EQ(p.Field(0), "ORDER_ID");
  EXPECT_EQ(p.Field(1), "STATUS");
  EXPECT_EQ(p.Field(4), "SHIP_DATE");
  // Validation names the unmapped row.
  EXPECT_FALSE(p.map.ValidateAll());
  // The message counts from 1: row 2, Customer, is field #3.
  EXPECT_EQ(p.prompts.Messages, std::vector<std::string>{"info: please config field #3"});
}

TEST(FieldMapPage, UpdateKeyIsCheckedForKeyedLoadsOnlyAndCaseBlind) {
  struct Case {
    const char* loadType;
    const char* key;
    bool passes;
  };
  // NO_SUCH fails only under Update; Append and Replace use no key, so a stale one does no harm.
  // Under Upsert, "order_id" is found as ORDER_ID.
  const Case cases[] = {{"Append", "NO_SUCH", true},
                        {"Upsert", "order_id", true},
                        {"Update", "NO_SUCH", false},
                        {"Replace", "NO_SUCH", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.loadType) + " " + c.key);
    // A new page for each case keeps messages and options from carrying over.
    TTargetPage p;
    p.map.DestChanged();
    p.dest.TableOptions.LoadType = c.loadType;
    p.dest.TableOptions.UpdateKey = c.key;
    EXPECT_EQ(p.map.CheckOptions(), c.passes);
    if (!c.passes) {
      EXPECT_EQ(p.prompts.Messages, std::vector<std::string>{"info: Please check Update Key: NO_SUCH"});
    }
  }
}

TEST(FieldMapPage, StoredMapWithFewerEntriesThanColumnsLeavesTheRestUnmapped) {
  TTargetPage p;
  p.source.MapColumns = true;
  p.dest.ClearFields();
  // Two entries for seven columns. They go to the columns by position, so row 0 gets ORDER_ID and
  // row 1 STATUS.
  p.dest.AddItemFromFile({"ORDER_ID", "", "NULL", false});
  p.dest.AddItemFromFile({"STATUS", "", "", false});
  p.map.LoadSessionOptionsAll();
  ASSERT_EQ(p.map.MapView().RowCount(), 7);
  EXPECT_EQ(p.Field(0), "ORDER_ID");
  EXPECT_EQ(p.Field(1), "STATUS");
  // "Amount" and others have a field of the same name, yet they stay blank: loading a stored map
  // doesn't complete it by AutoMap.
  for (int r = 2; r < 7; ++r) EXPECT_EQ(p.Field(r), "") << r;

  // Saved back, the included rows in order become the selection and the entries.
  p.map.MapView().SetIncluded(2, false);
  p.map.SaveSessionOptions();
  // The selection holds column indexes as text. Leaving out row 2 removes "2", while rows 3 to 6
  // are kept although they are unmapped.
  EXPECT_EQ(p.source.Columns, (TStringList{"0", "1", "3", "4", "5", "6"}));
  // One entry for each selected column, in the same order: after the gap, entry 2 belongs to
  // column "3", not to column 2.
  EXPECT_EQ(p.dest.DestFieldNames.size(), 6u);
  EXPECT_EQ(p.dest.DestFieldNames[0], "ORDER_ID");
}

TEST(FieldMapPage, SpaceTogglesIncludeAndSelectNoneClearsIt) {
  TTargetPage p;
  p.map.DestChanged();
  QTableWidget* grid = p.mapPackage.grdFields;
  grid->setFocus();
  grid->setCurrentCell(1, TFieldMapUIPackage::ColInclude);
  // DestChanged() leaves the rows included, so one Space takes row 1 out and six of the seven
  // remain.
  QTest::keyClick(grid, Qt::Key_Space);
  EXPECT_FALSE(p.map.MapView().Included(1));
  EXPECT_EQ(p.source.SelectedColumnNames.size(), 6u);  // the change was saved
  // F2 edits the Table Field cell; Alt+Down unfolds its list of fields.
  grid->setCurrentCell(2, TFieldMapUIPackage::ColTableField);
  QTest::keyClick(grid, Qt::Key_F2);
  // The cell's editor takes the focus when it opens; if F2 opened none, the cast gives null and
  // the test stops here.
  auto* editor = qobject_cast<QComboBox*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->count(), 8);  // an empty choice and the seven fields
  QTest::keyClick(editor, Qt::Key_Down, Qt::AltModifier);
  EXPECT_TRUE(test::WaitUntil([&] { return editor->view()->isVisible(); }, 2000));
  // The list is closed first, then Escape ends the cell edit, so no open editor is left when the
  // button is clicked.
  editor->hidePopup();
  QTest::keyClick(editor, Qt::Key_Escape);
  QApplication::processEvents();
  p.mapPackage.btnSelectNone->click();
  for (int r = 0; r < 7; ++r) EXPECT_FALSE(p.map.MapView().Included(r));
  EXPECT_FALSE(p.map.ValidateAll());
  // Customer is still unmapped, but with no row included the complaint is about the empty
  // selection and not about field #3.
  EXPECT_EQ(p.prompts.Messages.back(), "info: please select table fields.");
}

// The run-option controls over options of their own. The controller also gets the source options,
// because the log file is checked against the source's data file. The form is never shown, since
// these tests need no focus.
struct TSummaryPage {
  test::TScriptedPrompts prompts;
  TPreviewSummaryDlg form;
  TConvertMiscUIPackage package;
  TConvertMiscOptions misc;
  TExcelSourceOptions source;
  TConvertMiscController controller;
  TSummaryPage() {
    package.Bind(&form);
    controller.SetOptions(&misc);
    controller.SetSourceOptions(&source);
    // Handing over the package fills the controls from the options, so the default log name and
    // error limit can be read right after construction.
    controller.SetUIPackage(&package);
  }
};

TEST(RunOptionsPage, LogFileCheckAppendsAndRefusesTheWorkbook) {
  qm::test::TTempDir dir;
  TSummaryPage p;
  EXPECT_NE(p.package.edtLogFile->FileName().find(".log"), std::string::npos);  // the default log
  EXPECT_EQ(p.package.edtErrorsToAllow->value(), TConvertMiscOptions::DefaultErrorsToAllow);

  // An existing log keeps its content.
  std::string log = dir.File("today.log");
  std::ofstream(log) << "earlier run\n";
  // The path is queued before the click, because the browse button asks for it, checks it and
  // stores it within that click.
  p.prompts.Texts.push_back(log);
  p.package.edtLogFile->BrowseButton()->click();
  // The check must be able to open the log without truncating it, or this earlier line would be
  // lost.
  EXPECT_EQ(qm::test::ReadFileBytes(log), "earlier run\n");
  EXPECT_EQ(p.misc.LogFile, log);
  EXPECT_TRUE(p.prompts.Messages.empty());

  // The workbook itself is refused, and left alone.
  std::string book = dir.File("book.xlsx");
  std::ofstream(book) << "PK workbook bytes";
  p.source.SetDataFile(book);
  p.prompts.Texts.push_back(book);
  p.package.edtLogFile->BrowseButton()->click();
  EXPECT_EQ(p.prompts.Messages, std::vector<std::string>{"info: Log File can not set to Source Data File."});
  // A refused name is not kept, nor does the box go back to the log accepted before; it ends up
  // empty.
  EXPECT_EQ(p.package.edtLogFile->FileName(), "");
  EXPECT_EQ(qm::test::ReadFileBytes(book), "PK workbook bytes");

  // A folder that can not be written to (here: a path through a plain file, which no
  // user may create, root included).
  std::string unwritable = book + "/run.log";
  p.prompts.Messages.clear();
  p.prompts.Texts.push_back(unwritable);
  p.package.edtLogFile->BrowseButton()->click();
  ASSERT_EQ(p.prompts.Messages.size(), 1u);
  // rfind with position 0 tests for a prefix. Only the start and the tail are compared, because
  // the reason between them can differ from system to system.
  EXPECT_EQ(p.prompts.Messages[0].rfind("info: Can not create log file \"" + unwritable + "\": ", 0), 0u)
      << p.prompts.Messages[0];
  EXPECT_NE(p.prompts.Messages[0].find(", please select another file."), std::string::npos);
  EXPECT_EQ(p.package.edtLogFile->FileName(), "");
}

TEST(RunPage, OutputKeepsItsLastLinesAndSaysWhereTheRestIs) {
  TOutputDlg form;
  TConvertExecuteUIPackage package;
  package.Bind(&form);
  TConvertSessionExecuteController run;
  run.SetUIPackage(&package);
  const int limit = TConvertSessionExecuteController::OutputLineLimit;
  // 500 lines more than the limit are queued before a single flush, so the oldest have to be
  // dropped.
  for (int i = 1; i <= limit + 500; ++i) run.Output().AddLine("line " + std::to_string(i));
  run.Flush();
  QTextDocument* doc = package.memOutput->document();
  // The one extra block is the notice at the top that says where the earlier lines are.
  EXPECT_LE(doc->blockCount(), limit + 1);
  EXPECT_EQ(doc->firstBlock().text().toStdString().rfind("... earlier lines are in ", 0), 0u)
      << doc->firstBlock().text().toStdString();
  EXPECT_EQ(doc->lastBlock().text().toStdString(), "line " + std::to_string(limit + 500));
  // The next batch is appended after the kept lines.
  run.Output().AddLine("one more");
  run.Flush();
  EXPECT_EQ(doc->lastBlock().text().toStdString(), "one more");
  EXPECT_LE(doc->blockCount(), limit + 1);
}

// RunDialog is static and outlives a test, while the lambdas put there capture the test's locals
// by reference. TearDown() therefore restores the default, also after a failed test, so that no
// later call runs a lambda whose captures are gone. Session is declared last and so is destroyed
// before the classes whose factory made it.
class SaveSession : public ::testing::Test {
 protected:
  void SetUp() override { Session = Classes.Factory.NewSession(TConvertTypeOptions("ExcelToTable")); }
  void TearDown() override {
    TSessionSaver::RunDialog = [](TSessionSaveDlg& dlg) { return dlg.exec() == QDialog::Accepted; };
  }
  qm::test::TTempDir Dir;
  test::TScriptedPrompts Prompts;
  test::TWizardClasses Classes;
  std::unique_ptr<TConvertSession> Session;
};

TEST_F(SaveSession, TheProbeLeavesNoFileAndTheSaveNoEmptyBackup) {
  std::string path = Dir.File("new.xlf");
  TSessionSaver::RunDialog = [&](TSessionSaveDlg& dlg) {
    dlg.findChild<TFileEdit*>("edtSessionFile")->SetFileName(path);
    EXPECT_TRUE(dlg.CheckSessionFile());
    EXPECT_FALSE(fs::exists(path));  // the probe's file is gone again
    dlg.findChild<QPushButton*>("btnSave")->click();
    // The result tells the saver whether the user went through with the save; false stands for a
    // cancelled dialog.
    return dlg.Ok();
  };
  EXPECT_TRUE(SaveWithDialog(*Session));
  EXPECT_TRUE(fs::exists(path));
  // No file was at this path before, so there was nothing to back up.
  EXPECT_FALSE(fs::exists(path + ".bak"));
  EXPECT_EQ(Session->FileName(), path);
}

TEST_F(SaveSession, CheckSessionFileCompletesTheName) {
  TSessionSaveDlg dlg;
  dlg.Setup("From : x", "", "1 To 1 (*.xlf)|*.xlf", "xlf");
  // No name has been entered yet, so the check asks for one and fails.
  EXPECT_FALSE(dlg.CheckSessionFile());
  EXPECT_EQ(Prompts.Messages, std::vector<std::string>{"info: Please choose/enter Sessoin file."});
  dlg.findChild<TFileEdit*>("edtSessionFile")->SetFileName("my orders");
  EXPECT_TRUE(dlg.CheckSessionFile());
  std::string name = dlg.FileName();
  // The space becomes an underscore and the extension given to Setup() is added. Only the last
  // part of the path is compared, which leaves the folder open.
  EXPECT_EQ(fs::path(name).filename().string(), "my_orders.xlf");
  EXPECT_FALSE(fs::exists(name));
}

TEST_F(SaveSession, CloseIsAllowedOnlyWhenNothingNeededSavingNoOrTheSaveSucceeded) {
  struct Case {
    const char* name;
    bool answerYes;
    bool dialogSaves;
    bool canClose;
  };
  // "No" closes without needing the dialog. After "Yes" the dialog decides: if it is cancelled the
  // window must stay open, or the changes would be lost; if it saves, closing goes on.
  const Case cases[] = {
      {"No", false, false, true},
      {"Yes, then the dialog cancelled", true, false, false},
      {"Yes, then saved", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = Classes.Factory.NewSession(TConvertTypeOptions("ExcelToTable"));
    // A target field gives the session content, so there is something to ask about.
    session->DestOptions().DestFieldNames = {"ID"};  // not blank
    TConvertSessionFormMapper mapper;
    TConvertSessionSaveLoadAgent agent(*session, mapper);
    std::string path = Dir.File(std::string("close-") + (c.dialogSaves ? "saved" : "not") + ".xlf");
    TSessionSaver::RunDialog = [&](TSessionSaveDlg& dlg) {
      if (!c.dialogSaves) return false;
      dlg.findChild<TFileEdit*>("edtSessionFile")->SetFileName(path);
      dlg.findChild<QPushButton*>("btnSave")->click();
      return dlg.Ok();
    };
    Prompts.Answers = {c.answerYes};
    Prompts.Messages.clear();
    EXPECT_EQ(agent.CanClose(), c.canClose);
    // Exactly one message in each case: neither a cancelled dialog nor a finished save adds
    // another to the question.
    ASSERT_EQ(Prompts.Messages.size(), 1u);
    EXPECT_EQ(Prompts.Messages[0].rfind("question: Save changed session now?\r\n", 0), 0u);
  }
}

}  // namespace
}  // namespace qm::ui
