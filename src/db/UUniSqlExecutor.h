// The script runner of a database: runs a text of SQL statements on one
// connection (not owned), in order, stopping at the first that fails, whose
// server message is raised to the caller.
#pragma once

#include <string>

#include "common/UClassRegistry.h"

namespace qm {

class TUniConnection;

class TSqlExecutor : public TObject {
 public:
  // True when every statement ran; a failing statement raises its message.
  virtual bool Run(const std::string& text) = 0;
};

class TUniSqlExecutor : public TSqlExecutor {
 public:
  TUniSqlExecutor() = default;
  explicit TUniSqlExecutor(TUniConnection* connection) : FConnection(connection) {}
  TUniConnection* Connection() const { return FConnection; }
  void SetConnection(TUniConnection* connection) { FConnection = connection; }
  bool Run(const std::string& text) override;

 private:
  TUniConnection* FConnection = nullptr;
};

}  // namespace qm
