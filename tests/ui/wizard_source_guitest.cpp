// The Excel source page on workbooks written by the tests: the sheet list
// with "All", the header guess, the row count, the bounded preview, the file
// box reacting to finished names only, the page's checks, and a session load
// that must not overwrite the stored sheet and header.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <fstream>
#include <string>
#include <vector>

#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "UiWorkbooks.h"
#include "session/UExcelSourceOptions.h"
#include "ui/wizard/UExcelSourceController.h"
#include "ui/wizard/UOpenExcelDlg.h"

namespace qm::ui {
namespace {

using test::TGrid;

// Tests the source page's controller without the wizard around it. TPage writes a two-sheet
// workbook, binds the form's widgets to a package and hands package and options to the controller.
// A test then types a file name or loads stored options, and compares what the widgets show, what
// the options hold and which prompts appeared. Every test and every table case builds its own
// TPage, so no state passes between them.
std::string Text(QComboBox* c) {
  return c->currentText().toStdString();
}

std::vector<std::string> Items(QComboBox* c) {
  std::vector<std::string> items;
  for (int i = 0; i < c->count(); ++i) items.push_back(c->itemText(i).toStdString());
  return items;
}

// Sheet1: 15 rows of plain values (no header look), one cell of 700 characters;
// Sheet2: a header row that looks like one (USER_ID) and two rows.
struct TPage {
  qm::test::TTempDir dir;
  std::string book = dir.File("two.xlsx");
  TOpenExcelDlg form;
  TExcelSourceUIPackage package;
  TExcelSourceOptions options;
  // Declared after the form, package and options it works with: members are destroyed in reverse
  // order, so the controller goes first.
  TExcelSourceController controller;
  test::TScriptedPrompts prompts;
  // Counts the OnChange calls, which tells a user's edit from a session load: a load must leave it
  // at 0.
  int changes = 0;

  TPage() {
    TGrid sheet1;
    for (int r = 1; r <= 15; ++r) sheet1.push_back({std::to_string(r), "x" + std::to_string(r), "7"});
    // Third row, second column. The preview adds a heading row and a leading column, so this text
    // appears there at row 3, column 2.
    sheet1[2][1] = std::string(700, 'L');
    test::WriteXlsx(book,
                    {{"Sheet1", sheet1}, {"Sheet2", {{"USER_ID", "NAME"}, {"1", "Ann"}, {"2", "Bob"}}}});
    package.Bind(&form);
    controller.SetOptions(&options);
    // The callback holds this, so a TPage has to stay where it was built.
    controller.OnChange = [this](TObject*) { ++changes; };
    controller.SetUIPackage(&package);
  }
  // Types the name and finishes the box as the user does.
  void TypeFile(const std::string& path) {
    QLineEdit* edit = package.edtDataFile->Edit();
    edit->setText(QString::fromStdString(path));
    // setText alone does not emit editingFinished, and the page reacts to that signal only.
    emit edit->editingFinished();
  }
};

// Follows one file name through the page: the first real sheet is selected rather than "All", its
// header guess and row count are shown, and the options are filled without an explicit save.
// Choosing the other sheet then repeats the guess with the opposite result.
TEST(ExcelSourcePage, OpeningListsSheetsGuessesHeaderAndPreviewsTenRows) {
  TPage p;
  p.TypeFile(p.book);
  EXPECT_EQ(Items(p.package.cbbSheet), (std::vector<std::string>{"All", "Sheet1", "Sheet2"}));
  EXPECT_EQ(Text(p.package.cbbSheet), "Sheet1");
  EXPECT_FALSE(p.package.chkHeader->isChecked());
  EXPECT_EQ(p.package.lblRows->text().toStdString(), "15 Rows");
  QTableWidget* grid = p.package.grdSheet;
  EXPECT_EQ(grid->rowCount(), 11);  // heading row + 10
  // One leading column for the row numbers and the three columns of the sheet.
  EXPECT_EQ(grid->columnCount(), 4);
  EXPECT_EQ(grid->item(10, 0)->text().toStdString(), "10");
  // The preview cuts long texts: of the 700 characters written, 600 are shown.
  EXPECT_EQ(grid->item(3, 2)->text().size(), 600);
  EXPECT_LE(grid->columnWidth(2), TExcelSourceView::PreviewColumnMaxWidth);
  // The change reached the controller, which saved the page.
  EXPECT_GE(p.changes, 1);
  EXPECT_EQ(p.options.DataFile(), p.book);
  EXPECT_EQ(p.options.Sheet(), "Sheet1");

  // Index 0 is "All", so index 2 is Sheet2.
  p.package.cbbSheet->setCurrentIndex(2);
  EXPECT_TRUE(p.package.chkHeader->isChecked());
  // Sheet2 has three rows, and the one taken as header is not counted.
  EXPECT_EQ(p.package.lblRows->text().toStdString(), "2 Rows");
  EXPECT_EQ(p.package.grdSheet->item(0, 1)->text().toStdString(), "USER_ID");
  EXPECT_EQ(p.options.Sheet(), "Sheet2");
  EXPECT_TRUE(p.options.Header);
  EXPECT_TRUE(p.prompts.Messages.empty());
}

// Typing changes the text with each key, but only Return finishes the edit; the sheet list shows
// which of the two opens the workbook.
TEST(ExcelSourcePage, FileBoxWaitsForAFinishedName) {
  TPage p;
  QLineEdit* edit = p.package.edtDataFile->Edit();
  QTest::keyClicks(edit, QString::fromStdString(p.book));
  EXPECT_EQ(p.package.cbbSheet->count(), 0);  // no workbook opened per keystroke
  QTest::keyClick(edit, Qt::Key_Return);
  // "All" and the two sheets.
  EXPECT_EQ(p.package.cbbSheet->count(), 3);
}

TEST(ExcelSourcePage, LoadingKeepsTheStoredSheetAndHeader) {
  TPage p;
  p.options.SetDataFile(p.book);
  p.options.SetSheet("Sheet2");
  p.options.Header = false;  // Sheet2 looks like it has a header; the session says no
  p.controller.LoadSessionOptionsAll();
  EXPECT_EQ(Text(p.package.cbbSheet), "Sheet2");
  EXPECT_FALSE(p.package.chkHeader->isChecked());
  EXPECT_EQ(p.options.Sheet(), "Sheet2");
  EXPECT_FALSE(p.options.Header);
  // Filling the widgets from the options must not count as a change by the user.
  EXPECT_EQ(p.changes, 0);
  // With the header off, the USER_ID row counts as data, so all three rows are shown.
  EXPECT_EQ(p.package.lblRows->text().toStdString(), "3 Rows");
  EXPECT_TRUE(p.prompts.Messages.empty());
}

// A stored sheet name is matched without its trailing "$" and without regard to case. A name that
// matches nothing falls back to the first real sheet and is reported.
TEST(ExcelSourcePage, SheetNamesWithAndWithoutDollar) {
  struct Case {
    const char* name;
    const char* stored;
    const char* selected;
    const char* message;
  };
  const Case cases[] = {
      {"stored with $, listed without", "Sheet2$", "Sheet2", nullptr},
      {"case differs", "sheet2", "Sheet2", nullptr},
      {"missing", "Nowhere", "Sheet1", "info: Sheet: \"Nowhere\" not exists."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPage p;
    p.options.SetDataFile(p.book);
    p.options.SetSheet(c.stored);
    p.controller.LoadSessionOptionsAll();
    EXPECT_EQ(Text(p.package.cbbSheet), c.selected);
    std::vector<std::string> expected;
    // A null message stands for no prompt, so the expected list stays empty and any prompt fails
    // the case.
    if (c.message) expected.push_back(c.message);
    EXPECT_EQ(p.prompts.Messages, expected);
  }
}

TEST(ExcelSourcePage, ValidateNamesTheFirstProblem) {
  struct Case {
    const char* name;
    bool missingFile;
    const char* message;
  };
  const Case cases[] = {
      {"blank", false, "info: Please select data file."},
      {"missing", true, "info: Excel File: \"%\" not exists."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPage p;
    // A widget in a hidden window cannot take the focus, which is checked below.
    p.form.show();
    std::string missing = p.dir.File("gone.xlsx");
    if (c.missingFile) p.package.edtDataFile->SetFileName(missing);
    EXPECT_FALSE(p.controller.ValidateAll());
    std::string expected = c.message;
    // The temporary path is known only at run time, so the table holds "%" in its place.
    if (auto at = expected.find('%'); at != std::string::npos) expected.replace(at, 1, missing);
    // Exactly one prompt: checking stops at the first problem.
    ASSERT_EQ(p.prompts.Messages.size(), 1u);
    EXPECT_EQ(p.prompts.Messages[0], expected);
    // Where the platform gives the window no focus at all, focusWidget() is null and the check
    // passes.
    EXPECT_TRUE(p.package.edtDataFile->Edit()->hasFocus() || !QApplication::focusWidget());
  }
  TPage ok;
  ok.TypeFile(ok.book);
  EXPECT_TRUE(ok.controller.ValidateAll());
}

// A good workbook is opened first, so there is a state to keep. After the damaged one fails, the
// file box, the sheet list and the options must all still belong to the good one.
TEST(ExcelSourcePage, DamagedWorkbookNamesTheFileAndKeepsThePage) {
  TPage p;
  p.TypeFile(p.book);
  std::string bad = p.dir.File("bad.xlsx");
  { std::ofstream(bad) << "this is not a workbook"; }
  p.TypeFile(bad);
  ASSERT_EQ(p.prompts.Messages.size(), 1u);
  // rfind with position 0 matches only at the start, so this checks the prefix.
  EXPECT_EQ(p.prompts.Messages[0].rfind("error: ", 0), 0u) << p.prompts.Messages[0];
  EXPECT_NE(p.prompts.Messages[0].find(bad), std::string::npos) << p.prompts.Messages[0];
  EXPECT_EQ(p.package.edtDataFile->FileName(), p.book);
  EXPECT_EQ(Items(p.package.cbbSheet), (std::vector<std::string>{"All", "Sheet1", "Sheet2"}));
  EXPECT_EQ(p.options.DataFile(), p.book);
}

}  // namespace
}  // namespace qm::ui
