// The desktop program against the test database: logging on through the
// dialog saves and reselects the entry and enables the logged-on set; a
// wrong password keeps the dialog with "Cannot Connect." and the server's
// text; the start dialog follows the first-show policy; the database
// information names the server.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "DbTestEnv.h"
#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "common/UKeyValueStore.h"
#include "db/UDBLogon.h"
#include "db/UDBLogonOption.h"
#include "ui/main/ULogonController.h"
#include "ui/main/ULogonForm.h"
#include "ui/main/UMainController.h"
#include "ui/main/UMainForm.h"

namespace qm::ui {
namespace {

class DesktopDb : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::TestDb(Db))
      GTEST_SKIP() << "no test database (scripts/testdb.sh start; eval \"$(scripts/testdb.sh env)\")";
    RegisterLogonClasses();
    InstallLogonDialogFactory();
    Logon = std::make_unique<TDBLogon>("Oracle");
    Controller = std::make_unique<TMainController>(Form, *Logon);
  }
  void TearDown() override {
    Controller.reset();
    Logon.reset();
    TDBLogon::SetDialogFactory(nullptr);
  }

  // Fills the dialog for a direct connect and presses Connect. When the connect
  // should succeed but fails, the failure is reported and the dialog closed, so
  // that the test ends instead of waiting on the dialog.
  void FillAndConnect(TOracleLogonForm& form, const std::string& password, bool savePassword,
                      bool expectSuccess = true) {
    form.SelectProtocol(true);
    form.findChild<QLineEdit*>("edtServer")->setText(QString::fromStdString(Db.Host));
    form.findChild<QLineEdit*>("edtPort")->setText(QString::fromStdString(Db.Port));
    form.findChild<QLineEdit*>("edtDatabase")->setText(QString::fromStdString(Db.Sid));
    form.findChild<QLineEdit*>("edtUsername")->setText(QString::fromStdString(Db.User));
    form.findChild<QLineEdit*>("edtPassword")->setText(QString::fromStdString(password));
    form.findChild<QCheckBox*>("chkSavePassword")->setChecked(savePassword);
    form.findChild<QPushButton*>("btnConnect")->click();
    if (!expectSuccess) return;
    EXPECT_TRUE(test::WaitUntil([&] { return !form.IsBusy(); }, 30000));
    if (form.isVisible()) {
      ADD_FAILURE() << "connect failed: " << form.ErrorText().toStdString();
      form.reject();
    }
  }

  test::TTestDb Db;
  qm::test::TTempDir Dir;
  test::TScriptedPrompts Prompts;
  TMainForm Form;
  std::unique_ptr<TDBLogon> Logon;
  std::unique_ptr<TMainController> Controller;
};

// Qt reports a hidden action as disabled; the state it takes when its window
// is built and the action shown is what the logon sets.
bool EnabledWhenShown(QAction* action) {
  if (action->isVisible()) return action->isEnabled();
  action->setVisible(true);
  bool enabled = action->isEnabled();
  action->setVisible(false);
  return enabled;
}

const char* const LoggedOnSet[] = {
    "actLogoff", "actQuery", "actOpen1To1Session", "actOpenNTo1Session", "actOpenSql",
    "act1To1",   "actNTo1",  "actCreateBatchFile", "actSelectTask"};

TEST_F(DesktopDb, LogonThroughTheDialogSavesAndReselectsTheEntry) {
  test::WhenModal(
      [this](QWidget* w) { FillAndConnect(*static_cast<TOracleLogonForm*>(w), Db.Password, true); });
  ASSERT_TRUE(Controller->Logon());
  EXPECT_TRUE(Logon->Connected());
  EXPECT_EQ(Form.windowTitle(), "Quillmet");
  EXPECT_EQ(Form.ConnectionText().toStdString(), "Connected to " + Logon->ConnectionName());
  for (const char* a : LoggedOnSet) EXPECT_TRUE(EnabledWhenShown(Form.Action(a))) << a;
  EXPECT_FALSE(Form.Action("actLogon")->isEnabled());
  EXPECT_TRUE(Form.SelectTaskButton()->isEnabled());
  const std::string name = Logon->ConnectionName();
  EXPECT_EQ(Logon->LogonOption().SavedConnectionNames(), TStringList{name});
  EXPECT_EQ(Logon->LogonOption().LastServer(""), name);

  std::string info = Controller->DatabaseInfoText();
  EXPECT_EQ(info.rfind("[Target DB]\r\nDB Type: Oracle\r\nVersion: ", 0), 0u) << info;
  EXPECT_GT(info.size(), std::string("[Target DB]\r\nDB Type: Oracle\r\nVersion: \r\n\r\n").size());

  ASSERT_TRUE(Controller->Logoff());
  EXPECT_FALSE(Logon->Connected());
  EXPECT_EQ(Form.windowTitle(), "Quillmet -- Not Logged On");
  for (const char* a : LoggedOnSet) EXPECT_FALSE(EnabledWhenShown(Form.Action(a))) << a;
  EXPECT_TRUE(Form.Action("actLogon")->isEnabled());

  // The next logon shows the saved entry, password included, and Return connects.
  std::string shownEntry, shownUser;
  test::WhenModal([&](QWidget* w) {
    shownEntry = w->findChild<QComboBox*>("cbbRecentDatabases")->currentText().toStdString();
    shownUser = w->findChild<QLineEdit*>("edtUsername")->text().toStdString();
    w->findChild<QPushButton*>("btnConnect")->click();
  });
  ASSERT_TRUE(Controller->Logon());
  EXPECT_EQ(shownEntry, name);
  EXPECT_EQ(shownUser, Db.User);
}

TEST_F(DesktopDb, WrongPasswordShowsCannotConnectAndKeepsTheInput) {
  std::string status, error, user;
  bool stillOpen = false;
  test::WhenModal([&](QWidget* w) {
    auto* form = static_cast<TOracleLogonForm*>(w);
    FillAndConnect(*form, Db.Password + "-wrong", false, false);
    ASSERT_TRUE(test::WaitUntil([&] { return !form->IsBusy(); }, 30000));
    status = form->StatusText().toStdString();
    error = form->ErrorText().toStdString();
    user = form->findChild<QLineEdit*>("edtUsername")->text().toStdString();
    stillOpen = form->isVisible();
    form->reject();
  });
  EXPECT_FALSE(Controller->Logon());
  EXPECT_EQ(status, "Cannot Connect.");
  EXPECT_NE(error.find("ORA-01017"), std::string::npos) << error;
  EXPECT_EQ(user, Db.User);
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(Logon->LogonOption().SavedConnectionNames().empty());
  EXPECT_FALSE(Form.Action("actLogoff")->isEnabled());
}

TEST_F(DesktopDb, StartDialogOnlyAfterTheFirstShowLogon) {
  struct Case {
    const char* name;
    const char* notShowLaunch;
    bool firstLogonSucceeds;
    int shownAfterFirst;
  };
  const Case cases[] = {
      {"first logon succeeds", "", true, 1},
      {"not wanted", "-1", true, 0},
      {"first logon cancelled", "0", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegWriteString(ProductRegistryKey, "NotShowLaunch", c.notShowLaunch);
    TMainForm form;
    TMainController controller(form, *Logon);
    Logon->Disconnect();
    test::WhenModal([&](QWidget* w) {
      if (c.firstLogonSucceeds)
        FillAndConnect(*static_cast<TOracleLogonForm*>(w), Db.Password, false);
      else
        static_cast<QDialog*>(w)->reject();
      // The start dialog (when it comes) is closed at once.
      test::WhenModal([](QWidget* next) { static_cast<QDialog*>(next)->reject(); }, 3000, "StartTaskDlg");
    });
    controller.FirstShown();
    EXPECT_EQ(controller.StartDialogShownCount(), c.shownAfterFirst);
    EXPECT_EQ(controller.IsLoggedOn(), c.firstLogonSucceeds);
    // A later logon never shows it.
    controller.Logoff();
    test::WhenModal(
        [&](QWidget* w) { FillAndConnect(*static_cast<TOracleLogonForm*>(w), Db.Password, false); });
    EXPECT_TRUE(controller.Logon());
    EXPECT_EQ(controller.StartDialogShownCount(), c.shownAfterFirst);
    controller.Logoff();
  }
}

}  // namespace
}  // namespace qm::ui
