/*
 * Keeps one hook and one query for the whole process; until they are set, events are skipped and
 * the GUI answer is false.
 */
#include "common/UEngineHooks.h"

namespace qm {

namespace {
TProcessEventsHook& Hook() {
  static TProcessEventsHook hook;
  return hook;
}
bool (*GUIModeQuery)() = nullptr;
}  // namespace

void SetProcessEventsHook(TProcessEventsHook hook) {
  Hook() = std::move(hook);
}

void ProcessPendingEvents() {
  if (Hook()) Hook()();
}

void SetEngineGUIModeQuery(bool (*query)()) {
  GUIModeQuery = query;
}

bool EngineIsGUIMode() {
  return GUIModeQuery != nullptr && GUIModeQuery();
}

}  // namespace qm
