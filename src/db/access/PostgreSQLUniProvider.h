// The back end for an Oracle-compatible PostgreSQL (orafce plus the project's
// compatibility script) over libpq. It translates only what the server cannot
// be taught: ":name" markers to "$n", a bare SYSDATE, an empty string bound as
// NULL, statement-level rollback inside a transaction, and ORA-code prefixes
// on server errors. Registered as "PostgreSQLUniProvider.TPostgreSQLUniProvider".
#pragma once

#include <string>

#include "db/access/UDbSession.h"

namespace qm {

class TPostgreSQLUniProvider : public TUniProvider {
 public:
  std::string GetProviderName() const override { return "PostgreSQL"; }
  std::unique_ptr<TDbSession> CreateSession() const override;
};

// The ORA code that stands for a PostgreSQL SQLSTATE ("22001" -> "ORA-12899"), empty when none does.
std::string OraCodeForSqlState(const std::string& sqlState);

}  // namespace qm
