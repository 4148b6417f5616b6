// The one exception base of the program. Every failure is raised as an
// Exception (or a subclass) carrying an English message; a layer that
// re-raises adds its own words in front, usually "context" + CR LF + message.
#pragma once

#include <stdexcept>
#include <string>

namespace qm {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  const std::string Message() const { return what(); }
};

// Raised when the user or a caller stops long work on purpose; it is not an error.
class EAbort : public Exception {
 public:
  explicit EAbort(const std::string& message = "Operation aborted") : Exception(message) {}
};

// The message of any exception, for the boundaries that turn exceptions into log lines.
inline std::string ExceptionMessage(const std::exception& e) { return e.what(); }

}  // namespace qm
