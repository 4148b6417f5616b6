// Keyboard use: the logon dialog with Tab, Return and Esc only, and the main
// window's menus with Alt+letter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "db/UDBLogon.h"
#include "ui/common/UWorker.h"
#include "ui/main/ULogonController.h"
#include "ui/main/ULogonForm.h"
#include "ui/main/UMainController.h"
#include "ui/main/UMainForm.h"

namespace qm::ui {
namespace {

// The named control that has the focus (a combo's inner edit counts as the combo).
std::string Focused() {
  // Qt gives a null focus widget when no window of the program is active, so that case gets a
  // readable text instead of a crash.
  QWidget* w = QApplication::focusWidget();
  if (!w) return "(none)";
  // Climbs one level at most: an unnamed widget answers with its direct parent's name.
  if (w->objectName().isEmpty() && w->parentWidget()) w = w->parentWidget();
  return w->objectName().toStdString();
}

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override { RegisterLogonClasses(); }
  // Members are built in this order before SetUp runs, and each test gets a fresh set.
  qm::test::TTempDir Dir;
  test::TScriptedPrompts Prompts;
  TDBLogon Logon{"Oracle"};
  TWorker Worker;
};

TEST_F(Keyboard, LogonDialogTabFollowsTheVisualOrderReturnConnectsEscCancels) {
  TOracleLogonForm form;
  TLogonController controller(form, Logon, Worker);
  form.SetFormUseMode(TFormUseMode::fumSingleLogon);
  struct Case {
    bool tcp;
    // The first name is where the test puts the focus, the others are reached by one Tab each: ten
    // names take nine key presses.
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {false,
       {"cbbRecentDatabases", "rbOCIConnect", "cbbAliases", "edtUsername", "edtPassword", "chkSavePassword",
        "cbbConnectAs", "chkUseUnicode", "btnConnect", "btnHelp"}},
      {true,
       {"cbbRecentDatabases", "rbTCPConnect", "edtServer", "edtPort", "edtDatabase", "cbbConnectBy",
        "edtUsername", "edtPassword", "chkSavePassword", "cbbConnectAs", "chkUseUnicode", "btnConnect",
        "btnHelp"}},
  };
  form.show();
  QApplication::setActiveWindow(&form);
  // Without an active window focusWidget() is null and the key clicks below would have no target,
  // so the test stops here.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tcp ? "TCP/IP" : "OCI");
    form.SelectProtocol(c.tcp);
    // Sets a known start for each case, as the first one leaves the focus on btnHelp.
    form.findChild<QComboBox*>("cbbRecentDatabases")->setFocus();
    QApplication::processEvents();
    std::vector<std::string> seen{Focused()};
    for (size_t i = 1; i < c.order.size(); ++i) {
      // The target is looked up anew at each step, so the key goes to the control that the
      // previous Tab reached.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      seen.push_back(Focused());
    }
    EXPECT_EQ(seen, c.order);
  }

  // Return in the password box presses Connect: the check answers first.
  form.SelectProtocol(false);
  form.findChild<QLineEdit*>("edtPassword")->setFocus();
  QTest::keyClick(form.findChild<QLineEdit*>("edtPassword"), Qt::Key_Return);
  // Comparing the whole list also shows that tabbing through the dialog raised no prompt before.
  EXPECT_EQ(Prompts.Messages, std::vector<std::string>{"info: Please input Username"});
  EXPECT_EQ(Focused(), "edtUsername");

  // Esc closes the dialog without connecting.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_FALSE(Worker.Busy());
}

TEST_F(Keyboard, MenusOpenWithAltLetter) {
  TMainForm form;
  TMainController controller(form, Logon);
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  struct Case {
    Qt::Key key;
    const char* menu;
  };
  const Case cases[] = {{Qt::Key_D, "mnuDatabase"}, {Qt::Key_H, "mnuHelp"}, {Qt::Key_O, "mnuOptions"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.menu);
    // Through the window, as the platform delivers keys (shortcuts included).
    QTest::keyClick(form.windowHandle(), c.key, Qt::AltModifier);
    // The popup may open some events after the key click, hence the polling for up to 2000 ms. The
    // assertion guards the next line, which uses the popup's pointer.
    ASSERT_TRUE(test::WaitUntil([] { return QApplication::activePopupWidget() != nullptr; }, 2000));
    EXPECT_EQ(QApplication::activePopupWidget()->objectName().toStdString(), c.menu);
    // A popup left open would satisfy the next case's wait at once, with the wrong menu.
    QApplication::activePopupWidget()->close();
    QApplication::processEvents();
  }
}

}  // namespace
}  // namespace qm::ui
