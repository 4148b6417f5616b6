// What the engine asks of the program around it without linking to it: the
// "process pending events" hook that long loops call after every step (the
// GUI installs a throttled event pump; the command line installs nothing)
// and whether the program runs its GUI. Process-wide: both are installed before
// work starts and removed after it ends, and are called from any thread that loads
// (a folder loaded over several connections runs one thread per connection).
#pragma once

#include <functional>

namespace qm {

using TProcessEventsHook = std::function<void()>;

// Installs the hook (an empty function removes it).
void SetProcessEventsHook(TProcessEventsHook hook);
// Calls the hook when one is installed.
void ProcessPendingEvents();

// The query that answers whether the GUI runs (false while none is installed).
void SetEngineGUIModeQuery(bool (*query)());
bool EngineIsGUIMode();

}  // namespace qm
