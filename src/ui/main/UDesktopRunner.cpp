#include "ui/main/UDesktopRunner.h"

#include <QApplication>
#include <QThread>
#include <cstdlib>
#include <iostream>

#include "app/UConvertApp.h"
#include "common/ULog.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/USSHConnection.h"
#include "ui/common/UGuiErrors.h"
#include "ui/common/UQtUserPrompts.h"
#include "ui/common/UWorker.h"
#include "ui/main/ULogonController.h"
#include "ui/main/UMainController.h"
#include "ui/main/UMainForm.h"
#include "ui/wizard/UConvertSessionViewController.h"

namespace qm::ui {

namespace {

// An exception that leaves an event handler is reported here instead of ending the process.
class TDesktopApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    bool result = false;
    Guard([&] { result = QApplication::notify(receiver, event); });
    return result;
  }
};

// Runs fn on the GUI thread; from another thread it waits for the answer.
template <class F>
void OnGuiThread(F fn) {
  if (!qApp || QThread::currentThread() == qApp->thread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(
      qApp, [&] { Guard(fn); }, Qt::BlockingQueuedConnection);
}

}  // namespace

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

const char* NoDisplayMessage() {
  return "quillmet: the desktop program needs a graphical display (DISPLAY or WAYLAND_DISPLAY is not set); "
         "start it with parameters for the command-line mode (see README.md).";
}

void InstallDesktop() {
  SetGUIRunner([](TTarnwik& app) { return RunDesktop(app); });
  InstallLogonDialogFactory();
  RegisterWizardClasses();
}

int RunDesktop(TTarnwik& app) {
  if (!HasDisplay()) {
    std::cerr << NoDisplayMessage() << "\n";
    return 1;
  }
  int argc = 1;
  static char name[] = "quillmet";
  char* argv[] = {name, nullptr};
  TDesktopApplication qtApp(argc, argv);
  QApplication::setApplicationName("Quillmet");
  QApplication::setApplicationDisplayName("Quillmet");
  TQtUserPrompts prompts;
  TUserPrompts* previous = SetPrompts(&prompts);
  TDBLogon::SetMessageHook(
      [](const std::string& message) { OnGuiThread([&] { Prompts().Error(message); }); });
  TSSHConnection::SetDefaultHostKeyPrompt([](const std::string& message) {
    bool ok = false;
    OnGuiThread([&] { ok = Prompts().Confirm(message); });
    return ok;
  });
  SetErrorReportHook([](const std::string& text) { OnGuiThread([&] { Prompts().Error(text); }); });

  int status = 0;
  {
    TMainForm form;
    TDBObjectFactory* dest = app.DestLogonObject();
    if (!dest) throw Exception("No destination database.");
    TMainController controller(form, dest->Logon(), app.AppName());
    form.show();
    status = qtApp.exec();
    // A job still running (a connect that cannot be stopped) ends before the window goes.
    form.Worker().WaitIdle(60000);
  }
  SetErrorReportHook(nullptr);
  TSSHConnection::SetDefaultHostKeyPrompt(nullptr);
  TDBLogon::SetMessageHook(nullptr);
  SetPrompts(previous);
  return status;
}

}  // namespace qm::ui
