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

// Raised when the database connection broke during work (the server went away, the
// session was killed, the network failed). It is not a row error: the work in
// flight is lost, and callers stop and roll back rather than retry row by row.
class EConnectionLost : public Exception {
 public:
  explicit EConnectionLost(const std::string& message) : Exception(message) {}
};

// Raised when one database call outlived the CallTimeout setting: the provider
// cancelled it (or dropped the connection when the cancel got no answer), so it
// ends the item the way a lost connection does. Every provider raises it with
// CallTimeoutMessage, so the text is the same whatever the back end.
class ECallTimeout : public EConnectionLost {
 public:
  explicit ECallTimeout(int seconds) : EConnectionLost(CallTimeoutMessage(seconds)) {}
  static std::string CallTimeoutMessage(int seconds) {
    return "Database call timed out after " + std::to_string(seconds) +
           " s (CallTimeout); nothing of this item was committed";
  }
};

// The message of any exception, for the boundaries that turn exceptions into log lines.
inline std::string ExceptionMessage(const std::exception& e) {
  return e.what();
}

}  // namespace qm
