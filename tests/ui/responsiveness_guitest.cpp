// A connect to a server that accepts and never answers runs on the worker:
// the dialog says "Connecting ...", the GUI thread keeps its 50 ms timer on
// time, the attempt ends with "Cannot Connect." within the connect timeout,
// and a dialog closed meanwhile saves nothing.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "TestTempDir.h"
#include "UiTestSupport.h"
#include "common/UKeyValueStore.h"
#include "db/UDBLogon.h"
#include "db/UDBLogonOption.h"
#include "db/UOracleDBLogonOption.h"
#include "ui/common/UWorker.h"
#include "ui/main/ULogonController.h"
#include "ui/main/ULogonForm.h"

namespace qm::ui {
namespace {

// A TCP port on 127.0.0.1 whose connections the kernel accepts and nobody serves.
class TSilentServer {
 public:
  TSilentServer() {
    FFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(FFd, 8);
    socklen_t len = sizeof a;
    ::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len);
    Port = ntohs(a.sin_port);
  }
  ~TSilentServer() { ::close(FFd); }
  int Port = 0;

 private:
  int FFd = -1;
};

class Responsiveness : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterLogonClasses();
    // The PostgreSQL back end speaks first only after the server answers: it waits like a hung listener.
    ::setenv("QUILLMET_DB_PROVIDER", "PostgreSQL", 1);
  }
  void TearDown() override { ::unsetenv("QUILLMET_DB_PROVIDER"); }

  void Fill(TOracleLogonForm& form) {
    form.SelectProtocol(true);
    form.findChild<QLineEdit*>("edtServer")->setText("127.0.0.1");
    form.findChild<QLineEdit*>("edtPort")->setText(QString::number(Server.Port));
    form.findChild<QLineEdit*>("edtDatabase")->setText("nobody");
    form.findChild<QLineEdit*>("edtUsername")->setText("scott");
    form.findChild<QLineEdit*>("edtPassword")->setText("tiger");
  }

  qm::test::TTempDir Dir;
  test::TScriptedPrompts Prompts;
  TSilentServer Server;
  TDBLogon Logon{"Oracle"};
  TWorker Worker;
};

TEST_F(Responsiveness, HungServerNeverFreezesTheWindow) {
  TOracleLogonForm form;
  TLogonController controller(form, Logon, Worker);
  form.SetFormUseMode(TFormUseMode::fumMultiLogon);
  form.show();
  Fill(form);

  test::TTimerGapProbe probe;
  probe.Start();
  controller.Connect();
  EXPECT_EQ(form.StatusText(), "Connecting ...");
  EXPECT_FALSE(form.findChild<QPushButton*>("btnConnect")->isEnabled());
  ASSERT_TRUE(Worker.WaitIdle(40000));
  probe.Stop();
  EXPECT_LE(probe.WorstGap(), test::GuiGapLimitMs()) << "the GUI thread was blocked";
  EXPECT_EQ(form.StatusText(), "Cannot Connect.");
  EXPECT_FALSE(form.ErrorText().isEmpty());
  EXPECT_LT(probe.LastShot(), 30000);
}

TEST_F(Responsiveness, DialogClosedWhileConnectingSavesNothing) {
  InstallLogonDialogFactory();
  TDBLogon logon("Oracle");
  TLogonDialogAdapter::SetWorker(&Worker);
  test::WhenModal([this](QWidget* dialog) {
    auto* form = static_cast<TOracleLogonForm*>(dialog);
    Fill(*form);
    form->findChild<QPushButton*>("btnConnect")->click();
    EXPECT_EQ(form->StatusText(), "Connecting ...");
    QTimer::singleShot(300, form, [form] { form->reject(); });
  });
  EXPECT_FALSE(logon.LogonFromDialog());
  ASSERT_TRUE(Worker.WaitIdle(40000));
  QApplication::processEvents();
  TLogonDialogAdapter::SetWorker(nullptr);
  TDBLogon::SetDialogFactory(nullptr);
  EXPECT_FALSE(logon.Connected());
  EXPECT_TRUE(logon.LogonOption().SavedConnectionNames().empty());
  EXPECT_EQ(logon.LogonOption().LastServer(""), "");
}

}  // namespace
}  // namespace qm::ui
