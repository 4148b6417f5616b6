// The "Create Batch File" dialog: OK writes the script (exact bytes, mode
// 0755) and the enciphered logon into a session file made 0600, says so and
// shows the script in the read-only viewer; a workbook or a missing file as
// session is refused with the engine's message and no file changes; "Save &&
// Make Batch File" opens the dialog for the file just saved, and only then.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "UiWorkbooks.h"
#include "WizardTestSupport.h"
#include "common/UMyIniFile.h"
#include "db/UOracleDBLogonOption.h"
#include "session/UConvertSession.h"
#include "ui/common/UFileViewer.h"
#include "ui/wizard/UBatchFileCreateController.h"
#include "ui/wizard/UBatchFileCreateDlg.h"
#include "ui/wizard/UFileEdit.h"
#include "ui/wizard/USessionSaveController.h"
#include "ui/wizard/USessionSaveDlg.h"

namespace qm::ui {
namespace {

namespace fs = std::filesystem;

// Keeps the permission bits and drops the file type. If stat fails, the test is marked as failed
// and the zeroed struct gives 0.
mode_t FileMode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Every file of a folder with its bytes and mode.
std::map<std::string, std::pair<std::string, mode_t>> Snapshot(const std::string& dir) {
  // Keyed by path, so two snapshots compare equal whatever order the folder is read in, and differ
  // once a file is added, removed, rewritten or given another mode.
  std::map<std::string, std::pair<std::string, mode_t>> files;
  for (const auto& e : fs::directory_iterator(dir))
    files[e.path().string()] = {qm::test::ReadFileBytes(e.path().string()), FileMode(e.path().string())};
  return files;
}

// Installs a creator with a fixed logon and the real dialog factory for each test. The creator,
// the factory and the RunDialog hooks are shared by the whole program, while the creator and logon
// belong to the fixture, so TearDown has to unhook them before those members are destroyed.
class BatchFileDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    Dest.Username = "scott";
    Dest.Password = "tiger";
    Dest.Protocol = ProtocolTCP;
    Dest.Server = "dbhost";
    Dest.Port = "1521";
    Dest.Database = "ORCL";
    Dest.ConnectBy = ConnectBySid;
    Creator.SetDestLogon(&Dest);
    // The space in the path makes the script's quoting matter.
    Creator.SetExecutablePath("/opt/quill met/quillmet");
    SetBatchFileCreator(&Creator);
    InstallBatchFileDialogFactory();
  }
  void TearDown() override {
    SetBatchFileCreator(nullptr);
    TLogonBatchFileCreator::SetDialogFactory(nullptr);
    // The tests' hooks capture their locals by reference; putting the plain exec() back keeps a
    // later test from calling into a finished one.
    TBatchFileDialogAdapter::RunDialog = [](TLogonBatchFileCreateDlg& dlg) { dlg.exec(); };
    TSessionSaver::RunDialog = [](TSessionSaveDlg& dlg) { return dlg.exec() == QDialog::Accepted; };
  }

  qm::test::TTempDir Dir;
  test::TScriptedPrompts Prompts;
  TOracleDBLogonOption Dest;
  TLogonBatchFileCreator Creator;
};

TEST_F(BatchFileDialog, OkWritesTheScriptAndTheLogonAndShowsTheScript) {
  // The names contain a space, and the DestTable entry is there to show below that storing the
  // logon keeps what the session already held.
  const std::string session = Dir.Write("night load.xlf", "[Load]\nDestTable=T1\n");
  // Starts out readable by others, so that the 0600 expected below proves that the mode was
  // changed.
  fs::permissions(session, fs::perms(0644));
  const std::string log = Dir.File("night load.log"), script = Dir.File("night load.sh");
  std::string logBox, batchBox, destType, destOptions;
  // Runs in place of exec(): it reads what the dialog filled in by itself before OK is clicked.
  TBatchFileDialogAdapter::RunDialog = [&](TLogonBatchFileCreateDlg& dlg) {
    logBox = dlg.LogFile();
    batchBox = dlg.BatchFile();
    destType = dlg.findChild<QLabel*>("lblDestDBType")->text().toStdString();
    destOptions = dlg.findChild<QLabel*>("lblDestDBOptionString")->text().toStdString();
    dlg.findChild<QPushButton*>("btnOK")->click();
  };
  // The script is shown, never run: the read-only viewer opens on it.
  std::string shown;
  bool readOnly = false;
  // Armed before ShowBatchFileDialog, because the viewer opens and has to be closed within that
  // call. The object name keeps the action off any other modal window.
  test::WhenModal(
      [&](QWidget* w) {
        auto* viewer = static_cast<TFileViewer*>(w);
        // The text may arrive after the viewer is shown. The result is not checked here; a load
        // that never ends shows up in the comparison of the text.
        test::WaitUntil([&] { return viewer->Loaded(); }, 5000);
        shown = viewer->Text().toStdString();
        readOnly = viewer->findChild<QPlainTextEdit*>("memText")->isReadOnly();
        viewer->close();
      },
      20000, "FileViewer");
  ASSERT_TRUE(ShowBatchFileDialog(session)) << testing::PrintToString(Prompts.Messages);

  EXPECT_EQ(logBox, log);
  EXPECT_EQ(batchBox, script);
  EXPECT_NE(destType.find("(Target DB)"), std::string::npos) << destType;
  // The label describes the logon, but must not give the password away.
  EXPECT_EQ(destOptions.find("tiger"), std::string::npos) << destOptions;
  // Compared byte for byte, including the two spaces after the program's path.
  const std::string expected =
      "#!/bin/sh\nexec '/opt/quill met/quillmet'  session='" + session + "' logfile='" + log + "'\n";
  EXPECT_EQ(qm::test::ReadFileBytes(script), expected);
  EXPECT_EQ(FileMode(script), 0755u);
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(readOnly);

  EXPECT_EQ(FileMode(session), 0600u);
  const std::string stored = qm::test::ReadFileBytes(session);
  // The password is checked from both sides: its plain text is nowhere in the file, yet loading
  // the logon back yields it again.
  EXPECT_EQ(stored.find("tiger"), std::string::npos);
  TMyIniFile ini(session);
  EXPECT_EQ(ini.ReadString("Load", "DestTable", ""), "T1");
  EXPECT_EQ(ini.ReadString("TargetDB", "PasswordEncrypted", ""), "1");
  EXPECT_FALSE(ini.ReadString("TargetDB", "Password", "").empty());
  TOracleDBLogonOption back;
  back.LoadFromIni(session, "TargetDB");
  EXPECT_EQ(back.Password, "tiger");

  EXPECT_EQ(Prompts.Messages,
            std::vector<std::string>{"info: File " + script + " Created.\n\nThe session file " + session +
                                     " now holds the database logon (password enciphered) and is readable by "
                                     "its owner only (mode 0600)."});
}

// Each case enters its files by hand, clicks OK and expects one message, a dialog that stays open
// and a folder that is the same in names, bytes and modes.
TEST_F(BatchFileDialog, AFileThatIsNoSessionIsRefusedAndNothingChanges) {
  const std::string book = Dir.File("orders.xlsx");
  test::WriteXlsx(book, {{"Sheet1", {{"ID"}, {"1"}}}});
  // A proper session beside the workbook, which a refusal must leave alone as well.
  Dir.Write("other.xlf", "[Load]\n");
  struct Case {
    const char* name;
    std::string session;
    std::string message;
  };
  const Case cases[] = {
      {"a workbook", book,
       "The session file " + book + " is not a session file: its extension must be .xlf or .xln."},
      {"a missing file", Dir.File("absent.xlf"),
       "The session file " + Dir.File("absent.xlf") + " does not exist."},
      {"no session file", "", "Please enter session file name."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The prompts live as long as the test, so the messages of the case before are dropped.
    Prompts.Messages.clear();
    const auto before = Snapshot(Dir.Path());
    bool stayedOpen = false;
    TBatchFileDialogAdapter::RunDialog = [&](TLogonBatchFileCreateDlg& dlg) {
      // The hook replaces exec(), which would have shown the dialog. Without show(), isVisible()
      // would be false whatever OK did.
      dlg.show();
      dlg.SetFiles(c.session, Dir.File("run.log"), Dir.File("run.sh"));
      dlg.findChild<QPushButton*>("btnOK")->click();
      stayedOpen = dlg.isVisible();
      // Ends the dialog without accepting it, once its state has been noted.
      dlg.reject();
    };
    EXPECT_FALSE(ShowBatchFileDialog(""));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(Prompts.Messages, std::vector<std::string>{"info: " + c.message});
    EXPECT_EQ(Snapshot(Dir.Path()), before);
  }
}

// Goes through both ways out of the save dialog: the batch button must save the file and then open
// the batch dialog on that path, while Cancel must do neither.
TEST_F(BatchFileDialog, SaveAndMakeBatchFileOpensTheDialogOnlyAfterASave) {
  test::TWizardClasses classes;
  struct Case {
    const char* name;
    bool saves;
    bool dialogShown;
  };
  const Case cases[] = {{"saved", true, true}, {"cancelled", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto session = classes.Factory.NewSession(TConvertTypeOptions("ExcelToTable"));
    const std::string path = Dir.File(std::string(c.name) + ".xlf");
    // No exec() runs here, so the outcome is taken from the dialog's own Ok() after the click.
    TSessionSaver::RunDialog = [&](TSessionSaveDlg& dlg) {
      dlg.findChild<TFileEdit*>("edtSessionFile")->SetFileName(path);
      if (c.saves)
        dlg.findChild<QPushButton*>("btnBatch")->click();
      else
        dlg.findChild<QPushButton*>("btnCancel")->click();
      return dlg.Ok();
    };
    std::string sessionBox;
    // Declared afresh for each case, so the cancelled one can not pass or fail on what the saved
    // one left behind.
    bool shown = false;
    TBatchFileDialogAdapter::RunDialog = [&](TLogonBatchFileCreateDlg& dlg) {
      shown = true;
      sessionBox = dlg.SessionFile();
      dlg.reject();
    };
    EXPECT_EQ(SaveWithDialog(*session), c.saves);
    EXPECT_EQ(shown, c.dialogShown);
    EXPECT_EQ(fs::exists(path), c.saves);
    // Stays empty when the batch dialog never opened, as only its hook fills it.
    EXPECT_EQ(sessionBox, c.dialogShown ? path : "");
  }
}

}  // namespace
}  // namespace qm::ui
