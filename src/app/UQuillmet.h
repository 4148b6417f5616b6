// The product's application object: creates itself on first use and chooses
// between the desktop interface and the command-line mode.
#pragma once

#include <string>
#include <vector>

#include "app/UApp.h"

namespace qm {

class TQuillmet : public TDataApp {
 public:
  TQuillmet(std::string exePath, std::vector<std::string> args);
  ~TQuillmet() override;
  // Creates and registers the application object on the first call.
  static TQuillmet& Instance(const std::string& exePath = "quillmet", const std::vector<std::string>& args = {});

  bool RunCommandLine() override;
  void RunGUI() override;
};

}  // namespace qm
