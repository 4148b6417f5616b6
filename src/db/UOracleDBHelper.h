// Oracle's SQL dialect: double-quoted identifiers, "''" in strings,
// to_date/to_timestamp/to_timestamp_tz, sysdate, MERGE as the upsert, and a
// commit every 1000 rows inside a transaction.
#pragma once

#include "db/UDBHelper.h"

namespace qm {

class TOracleDBHelper : public TDBHelper {
 public:
  // A name already written as a quoted identifier ("...", inner quotes doubled)
  // stays as it is; any other name is wrapped in double quotes, inner ones doubled.
  std::string QuoteName(const std::string& name) const override;
  bool UseTransaction() const override { return true; }
  int CommitInterval() const override { return 1000; }
  // MERGE INTO table USING dual ON (key=template) CRLF WHEN MATCHED THEN UPDATE SET ...
  // CRLF WHEN NOT MATCHED THEN INSERT (...) CRLF VALUES (...). Raises when the key names no field.
  std::string UpsertText(const std::string& schema, const std::string& table, const std::string& keyField,
                         const TStringList& fieldNames, const TStringList& valueTemplates) const override;
  std::string CurrentDateKeyword() const override { return "sysdate"; }
  bool HasStringToDateFunction() const override { return true; }
  // "to_date" (date, time, date-time), "to_timestamp" (timestamp), "to_timestamp_tz" (with offset), else
  // empty.
  std::string GetStringToDateFunction(TFieldType fieldType) const override;
  std::string CurrentDateQuery() const override { return "select sysdate from dual"; }
  std::string BlobTypeName() const override { return "BLOB"; }
  std::string ClobTypeName() const override { return "CLOB"; }
  // False when the lower-cased text contains " pivot" or " unpivot".
  bool CanCountQuery(const std::string& text) const override;
};

}  // namespace qm
