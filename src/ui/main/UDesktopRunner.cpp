#include "ui/main/UDesktopRunner.h"

#include <QApplication>
#include <QThread>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>

#include "app/UConvertApp.h"
#include "common/ULog.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/USSHConnection.h"
#include "ui/common/UGuiErrors.h"
#include "ui/common/UQtUserPrompts.h"
#include "ui/common/UWorker.h"
#include "ui/main/UCreateTableDlgAdapter.h"
#include "ui/main/ULogonController.h"
#include "ui/main/UMainController.h"
#include "ui/main/UMainForm.h"
#include "ui/wizard/UBatchFileCreateController.h"
#include "ui/wizard/UConvertSessionViewController.h"
#include "ui/wizard/UTableDestController.h"

namespace qm::ui {

namespace {

// An exception that leaves an event handler is reported here instead of ending the process.
class TDesktopApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    bool result = false;
    // When a handler raises, result keeps its false, so Qt is told that the event was not handled.
    Guard([&] { result = QApplication::notify(receiver, event); });
    return result;
  }
};

// Runs fn on the GUI thread: at once there, through the running job's context
// from a worker; false when it did not run (the worker is going away, or the
// caller is a thread that runs no job). fn owns what it touches: it may run
// after the caller gave up.
bool OnGuiThread(const std::function<void()>& fn) {
  if (!qApp || QThread::currentThread() == qApp->thread()) {
    Guard(fn);
    return true;
  }
  if (TJobContext* job = TJobContext::Current()) return job->RunOnGui(fn);
  TLog::Global().Warn("A prompt was asked from a thread that runs no desktop job; it is not shown.");
  return false;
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
  InstallBatchFileDialogFactory();
  RegisterWizardClasses();
  TDestTableController::NewCreateTableDialog = [] {
    return std::make_unique<TCreateTableDlgAdapter>(QApplication::activeWindow());
  };
}

void InstallGuiHooks() {
  TDBLogon::SetMessageHook(
      [](const std::string& message) { OnGuiThread([message] { Prompts().Error(message); }); });
  TSSHConnection::SetDefaultHostKeyPrompt([](const std::string& message) {
    auto accepted = std::make_shared<std::atomic<bool>>(false);
    bool asked = OnGuiThread([message, accepted] { *accepted = Prompts().Confirm(message); });
    return asked && accepted->load();
  });
  SetErrorReportHook([](const std::string& text) { OnGuiThread([text] { Prompts().Error(text); }); });
}

void RemoveGuiHooks() {
  SetErrorReportHook(nullptr);
  TSSHConnection::SetDefaultHostKeyPrompt(nullptr);
  TDBLogon::SetMessageHook(nullptr);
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
  InstallGuiHooks();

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
    // The session ends on the worker too, before the window and its worker go.
    if (!form.Worker().Busy()) {
      TDBLogon* logon = &dest->Logon();
      TJob end;
      end.Title = "Disconnecting ...";
      end.Run = [logon](TJobContext&) { logon->Disconnect(); };
      end.OnFailed = [](const std::string& message) {
        TLog::Global().Warn("Disconnect at exit: " + message);
      };
      form.Worker().Start(std::move(end));
      form.Worker().WaitIdle(60000);
    }
  }
  RemoveGuiHooks();
  SetPrompts(previous);
  return status;
}

}  // namespace qm::ui
