// Program entry: one executable for the desktop interface (no parameters)
// and the command-line mode (at least one parameter).
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/UQuillmet.h"
#include "app/UStartup.h"

int main(int argc, char** argv) {
  try {
    qm::InitProcess();
    std::vector<std::string> args(argv + 1, argv + argc);
    return qm::TQuillmet::Instance(argc > 0 ? argv[0] : "quillmet", args).Run();
  } catch (const std::exception& e) {
    std::cerr << "quillmet: " << e.what() << "\n";
    return 70;
  }
}
