/*
 * Drives the GUI from the test's own thread, so waiting is done by running the event loop and
 * never by sleeping. WhenModal only arms a timer and returns; it has to be called before the code
 * that opens the dialog, whose nested event loop then fires the timer. WaitUntil and TabCycle work
 * directly, on the one QApplication that main creates.
 */
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "app/UStartup.h"

namespace qm::ui::test {

void WhenModal(std::function<void(QWidget*)> action, int timeoutMs, const char* objectName) {
  QString name = objectName ? QString(objectName) : QString();
  // Owned by the application, so that a timer whose test ended first is still freed.
  auto* timer = new QTimer(qApp);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, action = std::move(action), timeoutMs, name] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible() && (name.isEmpty() || modal->objectName() == name)) {
      // Stopped before the action runs: the action may process events itself, and a timer still
      // running would call it again. Deletion is deferred because this code runs inside the
      // timer's own signal.
      timer->stop();
      timer->deleteLater();
      action(modal);
    } else if (clock->elapsed() > timeoutMs) {
      // Giving up is silent: the action is dropped and no test failure is recorded here.
      timer->stop();
      timer->deleteLater();
    }
  });
  timer->start(10);
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeoutMs) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

int GuiGapLimitMs() {
  const char* scale = std::getenv("QUILLMET_TIMING_SCALE");
  const double factor = scale && *scale ? std::atof(scale) : 1.0;
  // A scale of 3 gives 750 ms; one below 1, or text that atof reads as 0, leaves 250 ms.
  return static_cast<int>(250 * (factor >= 1.0 ? factor : 1.0));
}

TTimerGapProbe::TTimerGapProbe() : FTimer(new QTimer) {
  FTimer->setInterval(50);
  QObject::connect(FTimer, &QTimer::timeout, [this] {
    // Shots at 50, 100 and 400 ms leave a worst gap of 300.
    FWorst = std::max(FWorst, FClock.elapsed() - FLast);
    FLast = FClock.elapsed();
  });
}

TTimerGapProbe::~TTimerGapProbe() {
  delete FTimer;
}

void TTimerGapProbe::Start() {
  FWorst = FLast = 0;
  FClock.start();
  FTimer->start();
}

void TTimerGapProbe::Stop() {
  FTimer->stop();
}

std::vector<std::string> TabCycle(QWidget* start) {
  std::vector<std::string> names;
  start->setFocus(Qt::TabFocusReason);
  QWidget* first = QApplication::focusWidget();
  // The limit of 40 ends the walk when Tab never returns to the first control.
  for (int i = 0; i < 40 && first; ++i) {
    QWidget* f = QApplication::focusWidget();
    QWidget* named = f;
    while (named && named->objectName().isEmpty()) named = named->parentWidget();
    names.push_back(named ? named->objectName().toStdString() : "?");
    QTest::keyClick(f, Qt::Key_Tab);
    if (QApplication::focusWidget() == first) break;
  }
  return names;
}

}  // namespace qm::ui::test

// The desktop tests need one QApplication for the whole run (offscreen unless
// a platform is named).
int main(int argc, char** argv) {
  // Has to precede the QApplication, which picks its platform when constructed.
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  qm::InitProcess();
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
