// A query window over a scripted backend: Copy in its four selection modes,
// Run on the worker with Stop enabled meanwhile and macros asked on the GUI
// thread, blocks fetched as the grid asks, errors in red, SQL files decoded
// on opening and saved through a temporary file, and closing while a
// statement runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "session/URecentFileList.h"
#include "ui/common/UWorker.h"
#include "ui/main/USqlForm.h"
#include "ui/main/USqlFormController.h"
#include "ui/main/USqlResultModel.h"

namespace qm::ui {
namespace {

TSqlRow Row(std::initializer_list<const char*> values) {
  TSqlRow row;
  for (const char* v : values) row.push_back({false, v});
  return row;
}

TEST(SqlResultModel, CopyInTheFourSelectionModes) {
  TSqlResultModel model;
  model.Reset({{"ID", false, false}, {"NAME", false, false}});
  model.AppendRows({Row({"1", "a"}), Row({"2", "b"}), Row({"3", "c"})});
  struct Case {
    const char* name;
    TGridSelection selection;
    const char* expected;
  };
  // A selection is given as mode, column, row, counted from 0, with -1 for the part the mode does
  // not use. Column and All copy the headings and end with a line break. Row and Cell copy the
  // bare values: row 1 gives "2", a tab and "b", and the cell at column 0, row 2 gives "3".
  const Case cases[] = {
      {"column", {TGridSelectMode::Column, 1, -1}, "NAME\r\na\r\nb\r\nc\r\n"},
      {"row", {TGridSelectMode::Row, -1, 1}, "2\tb"},
      {"cell", {TGridSelectMode::Cell, 0, 2}, "3"},
      {"all", {TGridSelectMode::All, -1, -1}, "ID\tNAME\r\n1\ta\r\n2\tb\r\n3\tc\r\n"},
      {"nothing selected", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.SetSelection(c.selection);
    EXPECT_EQ(model.CopySelection(), QString(c.expected));
  }
  // No rows: nothing to copy.
  model.Reset({{"ID", false, false}});
  // With rows, All starts with the heading line; without rows even that line is left out.
  model.SetSelection({TGridSelectMode::All, -1, -1});
  EXPECT_EQ(model.CopySelection(), QString());
}

// A backend whose query returns Total rows "r1".."rN"; Open can be held until
// released (a long statement) and Break makes the held call fail as the server does.
class TFakeBackend : public TSqlBackend {
 public:
  // Plain fields are set by the tests before a run starts or after it has ended. The atomic ones
  // are read or written on the worker while the test looks at them from the GUI thread.
  int Total = 1200;
  std::atomic<bool> HoldOpen{false}, Broken{false};
  std::string OpenError;
  std::atomic<int> Fetched{0}, Opens{0};
  bool Memo = false, CanEdit = false;

  // Counting is allowed, so the status line shows CountRows' total, not the number of rows fetched
  // so far.
  bool CanCount(const std::string&) override { return true; }
  std::vector<TSqlColumn> RunScript(const std::string&,
                                    const std::function<void(int64_t, bool)>& on) override {
    // Reports a single statement with 3 changed rows, which the window shows as "3 Affected". No
    // columns come back, so there is no result to open.
    on(3, false);
    return {};
  }
  int64_t CountRows(const std::string&) override { return Total; }
  std::vector<TSqlColumn> Open(const std::string&) override {
    // The tests wait for this counter to know that the statement has reached the backend. Fetched
    // starts again at 0, so each run begins with "r1".
    ++Opens;
    Fetched = 0;
    while (HoldOpen && !Broken) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Broken is never set back: after a Break each later Open of this backend fails as well.
    if (Broken) throw std::runtime_error("ORA-01013: user requested cancel of current operation");
    if (!OpenError.empty()) throw std::runtime_error(OpenError);
    return {{"V", false, Memo}};
  }
  bool Editable() const override { return CanEdit; }
  // The edits are kept for the test to look at. The empty list returned lets them count as posted:
  // the model then has no edits left.
  std::vector<std::pair<std::string, std::string>> ApplyEdits(const std::vector<TSqlEdit>& edits) override {
    Posted.insert(Posted.end(), edits.begin(), edits.end());
    return {};
  }
  std::vector<TSqlEdit> Posted;
  std::atomic<int> FetchCalls{0};
  bool Fetch(int maxRows, std::vector<TSqlRow>& rows) override {
    ++FetchCalls;
    // Returns whether rows are left. With 1200 rows read 500 at a time the calls would give 500,
    // 500 and 200, and the third returns false. When the total divides evenly, the last full call
    // already returns false, so no empty call follows.
    for (int i = 0; i < maxRows && Fetched < Total; ++i) {
      std::string n = std::to_string(++Fetched);
      // An editable result has one cell more than the columns reported by Open: the row's id, such
      // as "id3" for the third row. The model uses it to tell which row an edit belongs to.
      rows.push_back(CanEdit ? Row({("r" + n).c_str(), ("id" + n).c_str()}) : Row({("r" + n).c_str()}));
    }
    return Fetched < Total;
  }
  void Close() override {}
  // Called while the worker may be waiting inside Open, so it does no more than set the atomic
  // flag; the waiting loop sees it within about 5 ms.
  void Break() override { Broken = true; }
};

// A query window with its worker and backend. Worker is declared first and so is destroyed last,
// after the form that uses it.
struct TWindow {
  TWorker Worker;
  TSqlForm Form;
  TFakeBackend* Backend;
  TSqlFormController* Controller;
  TWindow() {
    auto backend = std::make_unique<TFakeBackend>();
    // The pointer is taken before the backend is moved into the controller; afterwards the
    // unique_ptr is empty. The controller owns the backend, so the pointer is good only while the
    // controller lives.
    Backend = backend.get();
    Controller = new TSqlFormController(Form, Worker, std::move(backend));
    Form.resize(700, 500);
  }
  // A run is over when the controller says so and the worker has nothing left to do. This also
  // serves to wait for a single fetched block.
  bool WaitRun() {
    return test::WaitUntil([&] { return !Controller->Running() && !Worker.Busy(); }, 10000);
  }
  QStringList InfoLines(bool redOnly = false) const {
    QStringList lines;
    for (QTextBlock b = Form.Info()->document()->begin(); b.isValid(); b = b.next()) {
      // The colour can sit on the block's own format or on its first piece of text, so both are
      // looked at. An empty line has no piece of text, hence the check before fragment(). Red that
      // begins later in a line is not noticed.
      bool red =
          b.charFormat().foreground().color() == QColor(Qt::red) ||
          (b.begin() != b.end() && b.begin().fragment().charFormat().foreground().color() == QColor(Qt::red));
      if (!redOnly || red) lines << b.text();
    }
    return lines;
  }
};

TEST(SqlForm, QueryRunsOnTheWorkerAndFetchesMoreAsTheGridAsks) {
  test::TScriptedPrompts prompts;
  TWindow w;
  w.Form.SetSql("select v from t");
  w.Form.RunAction()->trigger();
  // Checked straight after the trigger, before any wait: the running state and the two actions
  // have to change at once, not when the worker gets to the statement.
  EXPECT_TRUE(w.Controller->Running());
  EXPECT_TRUE(w.Form.StopAction()->isEnabled());
  EXPECT_FALSE(w.Form.RunAction()->isEnabled());
  ASSERT_TRUE(w.WaitRun());
  EXPECT_TRUE(w.Form.GridPanelShown());
  // One block only, although the status already tells of all 1200 rows.
  EXPECT_EQ(w.Controller->Model().rowCount(), TSqlFormController::FetchBlockRows);
  EXPECT_TRUE(w.Form.StatusText().startsWith("1200 record(s)  ")) << w.Form.StatusText().toStdString();
  EXPECT_TRUE(w.Form.RunAction()->isEnabled());
  EXPECT_FALSE(w.Form.StopAction()->isEnabled());
  // The view asks for more as it scrolls; the model forwards it to a fetch on the worker.
  ASSERT_TRUE(w.Controller->Model().canFetchMore({}));
  // The rows grow from 500 to 1000 and then to 1200. The third block is short and ends the
  // fetching. Each block is waited for before the next is asked for.
  w.Controller->Model().fetchMore({});
  ASSERT_TRUE(w.WaitRun());
  w.Controller->Model().fetchMore({});
  ASSERT_TRUE(w.WaitRun());
  EXPECT_EQ(w.Controller->Model().rowCount(), 1200);
  EXPECT_FALSE(w.Controller->Model().canFetchMore({}));
  // Rows count from 0, so index 1199 is the last row, "r1200".
  EXPECT_EQ(w.Controller->Model().Cell(1199, 0).Text, "r1200");
}

TEST(SqlForm, MemoCellsOpenTheViewerAndPasteEditsTheCurrentCell) {
  test::TScriptedPrompts prompts;
  TWindow w;
  w.Backend->Total = 3;
  w.Backend->Memo = true;
  w.Form.show();
  w.Form.SetSql("select v from t");
  w.Controller->Run();
  ASSERT_TRUE(w.WaitRun());
  QString shown;
  // Set up before the signal is sent: the viewer is modal, and the emit below returns only after
  // this handler has closed it.
  test::WhenModal(
      [&](QWidget* viewer) {
        shown = viewer->findChild<QPlainTextEdit*>("memText")->toPlainText();
        viewer->close();
      },
      5000, "TextViewerForm");
  // Row first, then column: row 1 holds "r2". TGridSelection has them the other way round.
  emit w.Form.cellSelected(1, 0);
  EXPECT_EQ(shown, "r2");
  EXPECT_EQ(w.Controller->Model().Selection().Mode, TGridSelectMode::Cell);

  // Paste: a read-only result refuses, an editable one takes the clipboard's text as a cached edit.
  w.Form.Grid()->setCurrentIndex(w.Controller->Model().index(0, 0));
  EXPECT_THROW(w.Controller->PasteText("pasted"), std::exception);
  // The new flags count from the next run on, and the worker is idle here, so the plain fields can
  // be changed.
  w.Backend->Memo = false;
  w.Backend->CanEdit = true;
  w.Controller->Run();
  ASSERT_TRUE(w.WaitRun());
  ASSERT_TRUE(w.Controller->Model().Editable());
  w.Form.Grid()->setCurrentIndex(w.Controller->Model().index(2, 0));
  w.Controller->PasteText("pasted");
  ASSERT_EQ(w.Controller->Model().EditCount(), 1);
  std::vector<TSqlEdit> edits = w.Controller->Model().Edits();
  // Row index 2 is the third row fetched, and its hidden last cell is "id3".
  EXPECT_EQ(edits[0].RowId, "id3");
  EXPECT_EQ(edits[0].Value, "pasted");
  EXPECT_TRUE(w.Form.PostAction()->isEnabled());
  // The fetched value is still there beneath the edit, so the cell shows "r3" again without a new
  // query.
  w.Controller->CancelEdits();
  EXPECT_EQ(w.Controller->Model().data(w.Controller->Model().index(2, 0), Qt::DisplayRole).toString(), "r3");
}

TEST(SqlForm, AStopJustAfterABlockWasReadStillEndsTheFetching) {
  test::TScriptedPrompts prompts;
  TWindow w;
  w.Backend->Total = 5000;
  w.Form.SetSql("select v from t");
  w.Controller->Run();
  ASSERT_TRUE(w.WaitRun());
  // Taken after the first block is complete, so the loop below counts only the calls of the second
  // one. It waits at most about 500 times 2 ms, which is one second.
  const int calls = w.Backend->FetchCalls;
  w.Controller->FetchMore();
  // The block is read on the worker; its result is not shown yet (no events run here).
  for (int i = 0; i < 500 && w.Backend->FetchCalls < calls + 5; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // The counter goes up at the start of a call. The pause gives the worker time to finish the last
  // one and leave its block ready, while the GUI thread still handles no events.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  w.Controller->Stop();
  ASSERT_TRUE(w.WaitRun());
  // The block read before the stop is kept: 500 + 500 = 1000 rows. No more can be fetched,
  // although the backend has 5000.
  EXPECT_EQ(w.Controller->Model().rowCount(), 2 * TSqlFormController::FetchBlockRows);
  EXPECT_FALSE(w.Controller->Model().canFetchMore({}));
  EXPECT_TRUE(w.Form.StatusText().endsWith("Stopped after 1000 row(s)")) << w.Form.StatusText().toStdString();
}

TEST(SqlForm, StopCancelsALongStatementAndShowsTheServersMessageInRed) {
  test::TScriptedPrompts prompts;
  TWindow w;
  w.Backend->HoldOpen = true;
  w.Form.SetSql("select v from t");
  w.Controller->Run();
  // Stop must meet a statement that is already inside Open; pressed earlier, it would exercise a
  // different path.
  ASSERT_TRUE(test::WaitUntil([&] { return w.Backend->Opens > 0; }, 5000));
  EXPECT_EQ(w.Form.InfoText(), "Executing...");
  // The action ends in the backend's Break, which releases the held Open and makes it throw. That
  // message comes back as the run's error.
  w.Form.StopAction()->trigger();
  ASSERT_TRUE(w.WaitRun());
  EXPECT_FALSE(w.Form.GridPanelShown());
  EXPECT_EQ(w.InfoLines(true), QStringList{"ORA-01013: user requested cancel of current operation"});
  EXPECT_TRUE(w.Form.RunAction()->isEnabled());
}

TEST(SqlForm, ErrorsShowInRedAndMacrosAreAskedOnce) {
  test::TScriptedPrompts prompts;
  prompts.Texts = {"7"};
  TWindow w;
  w.Backend->OpenError = "ORA-00904: \"NOPE\": invalid identifier";
  w.Form.SetSql("select nope from t where a = &a");
  w.Controller->Run();
  ASSERT_TRUE(w.WaitRun());
  EXPECT_EQ(w.InfoLines(true), QStringList{"ORA-00904: \"NOPE\": invalid identifier"});
  // The question is counted by its exact text, so asking a second time for the same macro would
  // fail here.
  EXPECT_EQ(std::count(prompts.Messages.begin(), prompts.Messages.end(), "input: Enter value for \"a\""), 1);
  EXPECT_EQ(w.Form.StatusText(), "");
  // A script: the affected total and the seconds, in black.
  w.Form.SetSql("update t set a = 1");
  // OpenError is still set, but an update goes through RunScript, which does not look at it.
  w.Controller->Run();
  ASSERT_TRUE(w.WaitRun());
  QStringList lines = w.InfoLines();
  // Exactly two lines also means that the error of the run before has been cleared.
  ASSERT_EQ(lines.size(), 2) << lines.join("|").toStdString();
  EXPECT_EQ(lines[0], "3 Affected");
  // The time differs from run to run, so only the end of the line is compared.
  EXPECT_TRUE(lines[1].endsWith(" seconds. "));
  EXPECT_TRUE(w.InfoLines(true).isEmpty());
}

TEST(SqlForm, SqlFilesOpenDecodedAndSaveAsUtf8) {
  test::TScriptedPrompts prompts;
  qm::test::TTempDir dir;
  TWindow w;
  std::string cp1252 = dir.Path() + "/latin.sql";
  // The byte E9 is an accented e in Windows-1252, but followed by a quote it is not valid UTF-8,
  // so the file cannot be taken for UTF-8. The unnamed stream is closed at the end of the
  // statement, before the file is opened.
  std::ofstream(cp1252, std::ios::binary) << "select 'caf\xe9' from dual";
  w.Controller->OpenFile(cp1252);
  EXPECT_EQ(w.Form.Sql(), QString::fromUtf8("select 'caf\xc3\xa9' from dual"));
  std::string saved = dir.Path() + "/saved.sql";
  w.Controller->SaveFile(saved);
  // Read as raw bytes to check the encoding itself: the one byte E9 has become the two bytes C3
  // A9.
  std::ifstream in(saved, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "select 'caf\xc3\xa9' from dual");
  EXPECT_EQ(prompts.Messages.back(), "info: Sql File \"" + saved + "\" Saved");
  EXPECT_EQ(TRecentFileList("SqlFileList").Items().front(), saved);
  EXPECT_THROW(w.Controller->OpenFile(dir.Path() + "/missing.sql"), std::exception);
  // A folder that cannot be written (here a file stands where the folder should be,
  // which refuses every user): the error names the file and the text stays.
  std::string blocked = dir.Write("blocked", "") + "/x.sql";
  try {
    w.Controller->SaveFile(blocked);
    // Reached only when SaveFile did not throw.
    ADD_FAILURE() << "saved below a file";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Can not save file " + blocked), std::string::npos) << e.what();
  }
  EXPECT_EQ(w.Form.Sql(), QString::fromUtf8("select 'caf\xc3\xa9' from dual"));
}

TEST(SqlForm, ClosingWhileRunningAsksAndStops) {
  test::TScriptedPrompts prompts;
  TWindow w;
  w.Backend->HoldOpen = true;
  w.Form.show();
  w.Form.SetSql("select v from t");
  w.Controller->Run();
  ASSERT_TRUE(test::WaitUntil([&] { return w.Backend->Opens > 0; }, 5000));
  // Declined: the window stays and the statement, still held in Open, goes on.
  prompts.Answers = {false};
  EXPECT_FALSE(w.Form.close());
  EXPECT_TRUE(w.Controller->Running());
  prompts.Answers = {true};
  EXPECT_TRUE(w.Form.close());
  // Checked without waiting: close() itself has to break the statement and see the worker finish,
  // because the form and the backend may be destroyed right after it.
  EXPECT_FALSE(w.Worker.Busy());
}

TEST(SqlForm, ClosingAModifiedEditorAsksToSave) {
  qm::test::TTempDir dir;
  struct Case {
    const char* name;
    TAnswer answer;
    const char* savePath;  // the save dialog's answer
    bool closes;
    bool saved;
  };
  // The last case keeps a pointer into this string, so it has to outlive the table.
  const std::string target = dir.File("asked.sql");
  const Case cases[] = {
      {"Cancel keeps the window", TAnswer::Cancel, "", false, false},
      {"No drops the text", TAnswer::No, "", true, false},
      {"Yes with the dialog cancelled keeps it", TAnswer::Yes, "", false, false},
      {"Yes saves and closes", TAnswer::Yes, target.c_str(), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the file, so finding it afterwards means that this case wrote it.
    std::remove(target.c_str());
    test::TScriptedPrompts prompts;
    prompts.Choices = {c.answer};
    // An empty text stands for a save dialog that was cancelled.
    prompts.Texts = {c.savePath};
    TWindow w;
    // The title begins with a blank, while the question expected below has none.
    w.Form.setWindowTitle(" Query");
    w.Form.show();
    w.Form.SetSql("select 1 from dual");
    // SetSql leaves the document unmodified, as the end of this test relies on, so the change is
    // marked by hand.
    w.Form.Editor()->document()->setModified(true);
    EXPECT_EQ(w.Form.close(), c.closes);
    ASSERT_FALSE(prompts.Messages.empty());
    EXPECT_EQ(prompts.Messages.front(), "yesnocancel: Save the changes to \"Query\"?");
    EXPECT_EQ(std::ifstream(target).good(), c.saved);
  }
  // An unmodified editor closes without a question.
  test::TScriptedPrompts prompts;
  TWindow w;
  w.Form.show();
  w.Form.SetSql("select 1 from dual");
  EXPECT_TRUE(w.Form.close());
  EXPECT_TRUE(prompts.Messages.empty());
}

TEST(SqlForm, CachedEditsAreOfferedForPostingBeforeCloseAndRun) {
  struct Case {
    const char* name;
    TAnswer answer;
    bool closes;
    size_t posted;
  };
  const Case cases[] = {
      {"Cancel keeps the window and the edit", TAnswer::Cancel, false, 0},
      {"No drops the edit", TAnswer::No, true, 0},
      {"Yes posts, then closes", TAnswer::Yes, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TScriptedPrompts prompts;
    TWindow w;
    w.Backend->Total = 2;
    w.Backend->CanEdit = true;
    w.Form.show();
    w.Form.SetSql("select v from t");
    w.Controller->Run();
    ASSERT_TRUE(w.WaitRun());
    // Only cached in the model. The editor's text counts as unmodified, so the question about the
    // edit is the one that comes first.
    ASSERT_TRUE(w.Controller->Model().setData(w.Controller->Model().index(0, 0), "new", Qt::EditRole));
    prompts.Choices = {c.answer};
    EXPECT_EQ(w.Form.close(), c.closes);
    ASSERT_FALSE(prompts.Messages.empty());
    EXPECT_EQ(prompts.Messages.front(), "yesnocancel: Post the 1 edited cell(s) to the database?");
    EXPECT_EQ(w.Backend->Posted.size(), c.posted);
    // Only Cancel leaves the edit in the model. "No" and "Yes" both end with none, and Posted
    // above tells them apart.
    EXPECT_EQ(w.Controller->Model().EditCount(), c.closes ? 0 : 1);
  }
  // A new Run asks too; Cancel leaves the result and its edit alone.
  test::TScriptedPrompts prompts;
  TWindow w;
  w.Backend->CanEdit = true;
  w.Form.SetSql("select v from t");
  w.Controller->Run();
  ASSERT_TRUE(w.WaitRun());
  ASSERT_TRUE(w.Controller->Model().setData(w.Controller->Model().index(0, 0), "new", Qt::EditRole));
  // No answer is queued here, and the unanswered question counts as Cancel. Opens stays at 1
  // because the second run never reaches the backend.
  w.Controller->Run();
  EXPECT_FALSE(w.Controller->Running());
  EXPECT_EQ(w.Backend->Opens, 1);
  EXPECT_EQ(w.Controller->Model().EditCount(), 1);
}

TEST(SqlForm, F5AndF8RunTheFocusedWindow) {
  test::TScriptedPrompts prompts;
  for (Qt::Key key : {Qt::Key_F5, Qt::Key_F8}) {
    TWindow w;
    w.Form.show();
    w.Form.activateWindow();
    w.Form.SetSql("select v from t");
    w.Form.Editor()->setFocus();
    // Window activation comes through the event loop, so the key is sent only after the editor
    // really has the focus.
    ASSERT_TRUE(test::WaitUntil([&] { return w.Form.Editor()->hasFocus(); }, 2000));
    QTest::keyClick(w.Form.Editor(), key);
    ASSERT_TRUE(w.WaitRun());
    // Exactly one run: the key must not be handled twice, for example by the editor and by the
    // window.
    EXPECT_EQ(w.Backend->Opens, 1) << key;
  }
}

}  // namespace
}  // namespace qm::ui
