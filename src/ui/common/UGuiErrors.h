// Every slot, timer and job completion of the desktop program runs inside
// Guard: an exception is logged at error level on the Global logger (which in
// the desktop program reaches exception.log and the error collector), shown
// in an error box, and the collector is cleared. Nothing crosses the Qt event
// loop, where an exception would end the process. EAbort (a deliberate stop)
// is silent.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "common/UException.h"

namespace qm::ui {

// Logs the message, shows it through the prompts, clears the error collector.
void ReportGuiException(const std::string& message) noexcept;

template <class F>
void Guard(F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ReportGuiException(e.what());
  } catch (...) {
    ReportGuiException("Unknown error.");
  }
}

// A slot for QObject::connect that runs f guarded (f takes no arguments).
template <class F>
auto Guarded(F f) {
  return [f = std::move(f)]() mutable { Guard(f); };
}

}  // namespace qm::ui
