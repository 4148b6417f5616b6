#include "ui/common/UUserPrompts.h"

#include <atomic>
#include <iostream>

namespace qm::ui {

namespace {

// Used before anything was installed: writes to standard error and answers
// every question with "no", so that nothing is done without a user's answer.
class TStderrPrompts : public TUserPrompts {
 public:
  void Info(const std::string& text) override { std::cerr << text << "\n"; }
  void Error(const std::string& text) override { std::cerr << text << "\n"; }
  bool Question(const std::string& text) override {
    std::cerr << text << "\n";
    return false;
  }
  bool Confirm(const std::string& text) override {
    std::cerr << text << "\n";
    return false;
  }
  bool InputText(const std::string&, const std::string&, std::string&) override { return false; }
  std::string OpenFile(const std::string&, const std::string&) override { return ""; }
  std::string SaveFile(const std::string&, const std::string&) override { return ""; }
  std::string ChooseFolder(const std::string&) override { return ""; }
};

TStderrPrompts FallbackPrompts;
std::atomic<TUserPrompts*> Current{nullptr};

}  // namespace

TUserPrompts& Prompts() {
  TUserPrompts* p = Current.load();
  return p ? *p : FallbackPrompts;
}

TUserPrompts* SetPrompts(TUserPrompts* prompts) {
  return Current.exchange(prompts);
}

}  // namespace qm::ui
