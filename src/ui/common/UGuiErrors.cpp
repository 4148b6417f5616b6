#include "ui/common/UGuiErrors.h"

#include "common/ULog.h"
#include "ui/common/UUserPrompts.h"

namespace qm::ui {

void ReportGuiException(const std::string& message) noexcept {
  try {
    TLog::Global().Error(message);
    Prompts().Error(message);
    TExceptionStat::Clear();
  } catch (...) {
    // Reporting must never throw out of a guard.
  }
}

}  // namespace qm::ui
