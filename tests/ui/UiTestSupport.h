// What the desktop tests share: a scripted stand-in for the user's answers
// (it records every message and answers from a queue), and a driver that acts
// on the next modal dialog once it is shown, so that a test can go through
// exec() without a user.
#pragma once

#include <signal.h>

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/common/UUserPrompts.h"

namespace qm::ui::test {

class TScriptedPrompts : public TUserPrompts {
 public:
  TScriptedPrompts() { FPrevious = SetPrompts(this); }
  ~TScriptedPrompts() override { SetPrompts(FPrevious); }

  void Info(const std::string& text) override { Messages.push_back("info: " + text); }
  void Error(const std::string& text) override { Messages.push_back("error: " + text); }
  bool Question(const std::string& text) override { return Answer("question: " + text); }
  bool Confirm(const std::string& text) override { return Answer("confirm: " + text); }
  TAnswer YesNoCancel(const std::string& text) override {
    Messages.push_back("yesnocancel: " + text);
    if (Choices.empty()) return TAnswer::Cancel;
    TAnswer a = Choices.front();
    Choices.pop_front();
    return a;
  }
  bool InputText(const std::string&, const std::string& label, std::string& value) override {
    Messages.push_back("input: " + label);
    if (Texts.empty()) return false;
    value = Texts.front();
    Texts.pop_front();
    return true;
  }
  std::string OpenFile(const std::string&, const std::string&) override { return NextText(); }
  std::string SaveFile(const std::string&, const std::string&) override { return NextText(); }
  std::string ChooseFolder(const std::string&) override { return NextText(); }

  std::vector<std::string> Messages;
  std::deque<bool> Answers;       // false when empty
  std::deque<std::string> Texts;  // "" when empty
  std::deque<TAnswer> Choices;    // Cancel when empty

 private:
  bool Answer(const std::string& message) {
    Messages.push_back(message);
    if (Answers.empty()) return false;
    bool a = Answers.front();
    Answers.pop_front();
    return a;
  }
  std::string NextText() {
    if (Texts.empty()) return "";
    std::string t = Texts.front();
    Texts.pop_front();
    return t;
  }
  TUserPrompts* FPrevious = nullptr;
};

// Runs action on the next modal widget (of that object name when one is
// given), polled every 10 ms for up to timeoutMs.
void WhenModal(std::function<void(QWidget*)> action, int timeoutMs = 20000, const char* objectName = nullptr);
// Processes events until condition holds; false after timeoutMs.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs);
// The focus chain that Tab walks from start until it comes back, each control named by
// itself or by the nearest parent with a name (a file box's edit and button).
std::vector<std::string> TabCycle(QWidget* start);

// A GUI timer of the main window's period that records the longest wait between
// two of its shots: a GUI thread blocked by a round trip shows as a long gap.
// Stops a process (SIGSTOP) for its lifetime and lets it go on (SIGCONT)
// whatever the test's outcome, so that a frozen server never outlives a test.
class TStoppedProcess {
 public:
  explicit TStoppedProcess(pid_t pid) : FPid(pid) { FStopped = ::kill(pid, SIGSTOP) == 0; }
  ~TStoppedProcess() {
    if (FStopped) ::kill(FPid, SIGCONT);
  }
  TStoppedProcess(const TStoppedProcess&) = delete;
  TStoppedProcess& operator=(const TStoppedProcess&) = delete;
  bool Stopped() const { return FStopped; }

 private:
  pid_t FPid;
  bool FStopped = false;
};

// The longest a 50 ms GUI timer may wait while work runs elsewhere: 250 ms, times
// QUILLMET_TIMING_SCALE when set (the sanitizer build runs everything several times
// slower, and scripts/test.sh sets it there).
int GuiGapLimitMs();

class TTimerGapProbe {
 public:
  TTimerGapProbe();
  ~TTimerGapProbe();
  void Start();
  void Stop();
  // The longest gap and the time of the last shot, in ms since Start.
  qint64 WorstGap() const { return FWorst; }
  qint64 LastShot() const { return FLast; }

 private:
  QTimer* FTimer;
  QElapsedTimer FClock;
  qint64 FWorst = 0, FLast = 0;
};

}  // namespace qm::ui::test
