// Registers every class that the program makes by name, subsystem by
// subsystem, and the engine's hooks into the application object. Called once
// at start-up (and by tests that need the whole program's classes).
#pragma once

namespace qm {

void RegisterAllClasses();

}  // namespace qm
