#include "db/UUniSqlExecutor.h"

#include "common/ULog.h"
#include "db/access/UUniScript.h"

namespace qm {

bool TUniSqlExecutor::Run(const std::string& text) {
  TLog::Global().Debug(text);
  TUniScript script(FConnection);
  script.SetSQL(text);
  script.Execute();  // the first failing statement raises its server message
  return true;
}

}  // namespace qm
