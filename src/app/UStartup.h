// Process start-up shared by the program and its tools: attaches the memory
// trace to the Global logger, registers the classes made by name, loads config.ini settings and installs the
// locale profile. Creates no file or folder.
#pragma once

namespace qm {

void InitProcess();

}  // namespace qm
