#include "app/UQuillmet.h"

#include <iostream>
#include <memory>

#include "common/ULog.h"

namespace qm {

TQuillmet::TQuillmet(std::string exePath, std::vector<std::string> args)
    : TDataApp(std::move(exePath), std::move(args)) {
  TApp::Register(this);
}

TQuillmet::~TQuillmet() = default;

TQuillmet& TQuillmet::Instance(const std::string& exePath, const std::vector<std::string>& args) {
  static std::unique_ptr<TQuillmet> instance;
  if (!instance) instance = std::make_unique<TQuillmet>(exePath, args);
  return *instance;
}

bool TQuillmet::RunCommandLine() {
  // Session, workspace and script runs attach here; until a parameter names
  // one of them the command line does nothing and opens no window.
  TLog::Global().Debug("TQuillmet.RunCommandLine no run parameter");
  return false;
}

void TQuillmet::RunGUI() {
  std::cerr << "This build of Quillmet has no desktop interface; run it with parameters "
               "(see README.md).\n";
}

}  // namespace qm
