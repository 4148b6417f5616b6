// The logon dialog offscreen: showing and reading the option per protocol,
// the input checks with their messages and focus, the recent databases, the
// use modes, and the failure hint.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "db/UDBLogon.h"
#include "db/UOracleDBLogonOption.h"
#include "ui/common/UControlLookup.h"
#include "ui/common/UWorker.h"
#include "ui/main/ULogonController.h"
#include "ui/main/ULogonForm.h"

namespace qm::ui {
namespace {

// Member order matters: Controller holds on to Form, Logon and Worker, so it comes last, is built
// after them and is destroyed before them. Prompts must exist before anything can ask or report,
// or a real message box could block the run.
class LogonDialog : public ::testing::Test {
 protected:
  // Runs after all members are constructed, so the controller is already attached when the use
  // mode is set. Tests that need another mode set it themselves.
  void SetUp() override {
    RegisterLogonClasses();
    Form.SetFormUseMode(TFormUseMode::fumSingleLogon);
  }
  template <class T>
  T* C(const char* name) {
    // FindControl throws when the name is missing, so callers dereference the result without a
    // null check.
    return FindControl<T>(&Form, name);
  }
  qm::test::TTempDir Dir;  // the store goes to a fresh per-user folder
  test::TScriptedPrompts Prompts;
  TDBLogon Logon{"Oracle"};
  TWorker Worker;
  TOracleLogonForm Form;
  TLogonController Controller{Form, Logon, Worker};
};

// The part of a logon option that the cases vary. It holds bare pointers, which suits the string
// literals used here; a temporary string's c_str() would dangle.
struct TOptionText {
  const char* Protocol;
  const char* Port;
  const char* Database;
  const char* Password;
  // The default lets a case list four values and still get a mode; only cases about the mode
  // itself give a fifth.
  const char* Mode = "SYSDBA";
};

// Sets every field the tests read back, taking the varying ones from t and fixing the rest.
void Fill(TOracleDBLogonOption& o, const TOptionText& t) {
  const char* protocol = t.Protocol;
  const char* port = t.Port;
  const char* database = t.Database;
  const char* password = t.Password;
  const char* mode = t.Mode;
  o.Username = "scott";
  o.Protocol = protocol;
  o.Server = "db1.example.com";
  o.Port = port;
  o.Database = database;
  o.Password = password;
  o.SavePassword = true;
  o.Mode = mode;
  // This is text, not a bool, and the opposite of the form's default, where the box is checked. A
  // form that ignored the option would therefore be noticed.
  o.UseUnicode = "False";
}

// Pushes an option into the form with ShowOption, checks the controls, then reads it back with
// ReadOption. What comes back may differ from what went in: the port "x" is shown as 1521 and read
// as 1521, while 1600 survives unchanged.
TEST_F(LogonDialog, ShowOptionAndReadOptionRoundTrip) {
  struct Case {
    const char* name;
    TOptionText text;
    const char* shownPort;
    int aliasIndex;  // -1: no selection
    const char* expectedDatabase;
    const char* expectedPort;
    int modeIndex;
  };
  // The mode index covers three outcomes: SYSDBA selects 1, lower-case "sysoper" still selects 2,
  // and the unknown "operator" leaves no selection (-1).
  const Case cases[] = {
      {"tcp with a port that is no number",
       {ProtocolTCP, "x", "ORCL", " pw "},
       "1521",
       -1,
       "ORCL",
       "1521",
       1},
      {"tcp keeps its port", {ProtocolTCP, "1600", "XE", "secret", "sysoper"}, "1600", -1, "XE", "1600", 2},
      {"oci with an alias the list lacks",
       {ProtocolOCI, "", "NOSUCH.WORLD", " pw "},
       "1521",
       -1,
       "NOSUCH.WORLD",
       "1521",
       1},
      {"oci with an unknown mode",
       {ProtocolOCI, "1521", "SALES", "p", "operator"},
       "1521",
       -1,
       "SALES",
       "1521",
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TOracleDBLogonOption in;
    Fill(in, c.text);
    // One form serves all cases, so ShowOption has to replace everything the previous case left.
    // The third case has an empty port and follows 1600, yet must show 1521.
    Controller.ShowOption(in);
    EXPECT_EQ(Form.IsTcp(), in.Protocol == std::string(ProtocolTCP));
    EXPECT_EQ(C<QLineEdit>("edtPort")->text().toStdString(), c.shownPort);
    // isHidden() is used because the form is not shown in this test; isVisible() would be false
    // for every child whatever the protocol.
    EXPECT_EQ(C<QLineEdit>("edtServer")->isHidden(), !Form.IsTcp());
    EXPECT_EQ(C<QComboBox>("cbbAliases")->isHidden(), Form.IsTcp());
    if (!Form.IsTcp()) {
      EXPECT_EQ(C<QComboBox>("cbbAliases")->currentIndex(), c.aliasIndex);
    }
    EXPECT_EQ(C<QComboBox>("cbbConnectAs")->currentIndex(), c.modeIndex);
    EXPECT_FALSE(C<QCheckBox>("chkUseUnicode")->isChecked());

    // A fresh option, so each value compared below comes from the form's controls and not from the
    // input.
    TOracleDBLogonOption out;
    Controller.ReadOption(out);
    EXPECT_EQ(out.Username, "scott");
    EXPECT_EQ(out.Password, in.Password);  // never trimmed
    EXPECT_EQ(out.Protocol, in.Protocol);
    // For OCI the alias is not in the list and the index is -1, so the name can only come back
    // from the combo's edit text.
    EXPECT_EQ(out.Database, c.expectedDatabase);
    EXPECT_EQ(out.Port, c.expectedPort);
    EXPECT_TRUE(out.SavePassword);
    EXPECT_EQ(out.UseUnicode, "False");
  }
}

// Gives CheckLogonInput one incomplete input at a time and expects one message and the focus on
// the field to fill in. User name and password come before the protocol's own fields: the "no
// password" case lacks the alias too, but only the password is named.
TEST_F(LogonDialog, CheckLogonInputNamesTheFirstMissingFieldAndFocusesIt) {
  struct Case {
    const char* name;
    bool tcp;
    const char* user;
    const char* password;
    const char* server;
    const char* port;
    const char* database;
    const char* message;  // nullptr: accepted
    const char* focused;
  };
  // A single blank passes for user, password and alias, so the check tests for empty text and does
  // not trim.
  const Case cases[] = {
      {"no user", true, "", "pw", "h", "1521", "X", "Please input Username", "edtUsername"},
      {"no password", false, "u", "", "", "", "", "Please input Password", "edtPassword"},
      {"tcp without server", true, "u", "pw", "", "1521", "X", "Please input Server IP", "edtServer"},
      {"tcp without port", true, "u", "pw", "h", "", "X", "Please input Port", "edtPort"},
      {"tcp without database", true, "u", "pw", "h", "1521", "", "Please input Database", "edtDatabase"},
      {"oci without alias", false, "u", "pw", "", "", "", "Please select or input Database", "cbbAliases"},
      {"blanks count as input", false, " ", " ", "", "", " ", nullptr, nullptr},
      {"tcp complete", true, "u", "pw", "h", "1521", "X", nullptr, nullptr},
  };
  Form.show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Form.SelectProtocol(c.tcp);
    C<QLineEdit>("edtUsername")->setText(c.user);
    C<QLineEdit>("edtPassword")->setText(c.password);
    C<QLineEdit>("edtServer")->setText(c.server);
    C<QLineEdit>("edtPort")->setText(c.port);
    C<QLineEdit>("edtDatabase")->setText(c.database);
    // The same text goes to the TCP edit and the OCI combo, so a case needs just one database
    // value whichever control the protocol uses.
    C<QComboBox>("cbbAliases")->setEditText(c.database);
    // Puts the focus back to a known place, so that a case cannot pass on the focus left by the
    // one before.
    C<QLineEdit>("edtUsername")->setFocus();
    // The recorder keeps adding to its list; without this the count of one below would fail from
    // the second message on.
    Prompts.Messages.clear();
    bool ok = Controller.CheckLogonInput();
    EXPECT_EQ(ok, c.message == nullptr);
    if (c.message) {
      ASSERT_EQ(Prompts.Messages.size(), 1u);
      EXPECT_EQ(Prompts.Messages[0], std::string("info: ") + c.message);
      // The form's own focus child is asked, not QApplication::focusWidget(), which would need the
      // window to be active.
      ASSERT_NE(Form.focusWidget(), nullptr);
      EXPECT_EQ(Form.focusWidget()->objectName().toStdString(), c.focused);
    } else {
      EXPECT_TRUE(Prompts.Messages.empty());
    }
  }
  Form.hide();
}

// Covers the list of saved connections from empty to two entries, with ConnectionChanged as the
// call that reloads it from the store into the form.
TEST_F(LogonDialog, RecentDatabasesDefaultsAndLastServer) {
  // None saved: the form keeps its defaults.
  Controller.ConnectionChanged();
  // Relies on the fresh per-user folder from Dir: entries left by another run would show up here.
  EXPECT_EQ(C<QComboBox>("cbbRecentDatabases")->count(), 0);
  EXPECT_FALSE(Form.IsTcp());
  EXPECT_EQ(C<QComboBox>("cbbConnectAs")->currentText(), "Normal");
  EXPECT_TRUE(C<QCheckBox>("chkUseUnicode")->isChecked());
  EXPECT_EQ(C<QLineEdit>("edtPort")->text(), "1521");

  TOracleDBLogonOption a;
  Fill(a, {ProtocolTCP, "1521", "ORCL", "pa"});
  a.Username = "alice";
  // The entry is stored under this name, which is also the text listed in the combo and compared
  // with the last server.
  a.SaveToRegistry("alice@db1.example.com:1521:ORCL");
  TOracleDBLogonOption b;
  Fill(b, {ProtocolOCI, "", "SALES", "pb"});
  b.Username = "bob";
  b.SaveToRegistry("bob@SALES");

  struct Case {
    const char* name;
    const char* lastServer;
    const char* shownUser;
  };
  // "BOB@sales" must find "bob@SALES", so case is ignored. "carol@GONE" matches neither entry, and
  // the first one, alice, is shown instead.
  const Case cases[] = {
      {"last server selected (any case)", "BOB@sales", "bob"},
      {"last server deleted: the first entry", "carol@GONE", "alice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a.SetLastServer("", c.lastServer);
    Controller.ConnectionChanged();
    // Still two on the second pass, which shows that reloading replaces the list and does not
    // append to it.
    EXPECT_EQ(C<QComboBox>("cbbRecentDatabases")->count(), 2);
    EXPECT_EQ(C<QLineEdit>("edtUsername")->text().toStdString(), c.shownUser);
  }
  // Choosing an entry shows it.
  C<QComboBox>("cbbRecentDatabases")
      ->setCurrentIndex(C<QComboBox>("cbbRecentDatabases")->findText("bob@SALES"));
  // The loop ended with alice shown, so choosing bob is a real change of index; setCurrentIndex
  // emits no change signal for the index already current.
  EXPECT_EQ(C<QLineEdit>("edtUsername")->text(), "bob");
  EXPECT_FALSE(Form.IsTcp());
  EXPECT_EQ(C<QComboBox>("cbbAliases")->currentText(), "SALES");
}

// Switches one form through the four modes, so each mode must also undo what the previous one
// arranged.
TEST_F(LogonDialog, UseModesArrangeButtonStatusAndCaption) {
  struct Case {
    TFormUseMode mode;
    const char* button;
    bool buttonVisible;
    const char* status;
    const char* success;
  };
  const Case cases[] = {
      {TFormUseMode::fumConfig, "Test Connection", true, "", "Successful!"},
      {TFormUseMode::fumSingleLogon, "Connect", true, "Not Connected.", "Connected."},
      {TFormUseMode::fumMultiLogon, "Connect", true, "Not Connected.", "Connected."},
      {TFormUseMode::fumSwitchLogon, "Connect", false, "Not Connected.", "Connected."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    Form.SetFormUseMode(c.mode);
    EXPECT_EQ(C<QPushButton>("btnConnect")->text().toStdString(), c.button);
    // The form is not shown here, so the explicit hidden flag is what tells the modes apart.
    EXPECT_EQ(!C<QPushButton>("btnConnect")->isHidden(), c.buttonVisible);
    EXPECT_EQ(!C<QPushButton>("btnHelp")->isHidden(), c.buttonVisible);
    EXPECT_EQ(!C<QLabel>("lblConnect")->isHidden(), c.buttonVisible);
    // The switch mode hides the connect button, help button and label together; its status text is
    // then not compared.
    if (c.buttonVisible) {
      EXPECT_EQ(Form.StatusText().toStdString(), c.status);
    }
    EXPECT_EQ(Form.SuccessText().toStdString(), c.success);
  }
  Form.SetFormUseMode(TFormUseMode::fumSingleLogon);
  EXPECT_EQ(Form.windowTitle(), "Logon - Quillmet");
}

// Without the Oracle client library the connect fails with the engine's
// message about what to install, and the dialog adds no protocol advice.
TEST_F(LogonDialog, MissingClientLibraryFailsWithWhatToInstallAndKeepsInput) {
  ::setenv("QUILLMET_DB_PROVIDER", "Oracle", 1);
  ::setenv("QUILLMET_OCI_LIBRARY", "/nonexistent/libclntsh.so", 1);
  TOracleDBLogonOption option;
  Fill(option, {ProtocolOCI, "1521", "ORCL", "pw"});
  Controller.ShowOption(option);
  Controller.Connect();
  // The connect runs through Worker, so the texts below are final only once it is idle. The two
  // environment variables also have to stay set until then.
  ASSERT_TRUE(Worker.WaitIdle(20000));
  ::unsetenv("QUILLMET_OCI_LIBRARY");
  ::unsetenv("QUILLMET_DB_PROVIDER");
  EXPECT_EQ(Form.StatusText(), "Cannot Connect.");
  std::string error = Form.ErrorText().toStdString();
  // When a client library is found despite the path above, the connect fails for some other reason
  // and the install message cannot be tested. The status check has already run by then.
  if (error.find("Can not load the Oracle client library") == std::string::npos) {
    GTEST_SKIP() << "an Oracle client library is installed here: " << error;
  }
  EXPECT_NE(error.find("Install the Oracle Instant Client"), std::string::npos) << error;
  // Advice to try the other protocol would be no help here, since the library itself is what could
  // not be loaded.
  EXPECT_EQ(error.find("TCP/IP Connect"), std::string::npos) << error;
  EXPECT_EQ(C<QLineEdit>("edtUsername")->text(), "scott");
  EXPECT_EQ(C<QComboBox>("cbbAliases")->currentText(), "ORCL");
  // The button has to be usable again after a failure, so that the user can correct the input and
  // retry.
  EXPECT_TRUE(C<QPushButton>("btnConnect")->isEnabled());
  EXPECT_FALSE(Controller.ConnectedByDialog());
}

// The two lookups differ only for a missing name: FindControl throws, FindControlOrNull returns
// null. A control that exists with another type makes even the lenient one throw, so null means
// absent and not mistyped.
TEST(ControlLookup, StrictLenientAndCastMessages) {
  QWidget form;
  form.setObjectName("SomeForm");
  auto* edit = new QLineEdit(&form);
  edit->setObjectName("edtName");
  EXPECT_EQ(FindControl<QLineEdit>(&form, "edtName"), edit);
  EXPECT_EQ(FindControlOrNull<QLineEdit>(&form, "edtMissing"), nullptr);
  try {
    FindControl<QLineEdit>(&form, "edtMissing");
    // Reached only when the lookup returned normally; without it a lookup that stopped throwing
    // would pass unnoticed.
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Can not find 'edtMissing' in 'SomeForm'");
  }
  try {
    FindControlOrNull<QComboBox>(&form, "edtName");
    ADD_FAILURE() << "no exception";
  } catch (const Exception& e) {
    // The message ends with the control's real class, QLineEdit, which is what helps to find a
    // wrong type in a form.
    EXPECT_STREQ(e.what(), "Cast Error: QWidget to QComboBox, Real type: QLineEdit");
  }
}

}  // namespace
}  // namespace qm::ui
