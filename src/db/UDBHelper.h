// The SQL dialect of a database kind: identifier quoting, string escaping,
// date functions, the upsert statement and the commit policy. TDBHelper
// answers for a kind that knows nothing special; TOracleDBHelper (unit
// UOracleDBHelper) gives Oracle's answers.
#pragma once

#include <string>

#include "common/UClassRegistry.h"
#include "common/UFieldType.h"
#include "common/UTextUtils.h"

namespace qm {

class TUniConnection;

class TDBHelper : public TObject {
 public:
  // Quotes an identifier (the base leaves it unchanged).
  virtual std::string QuoteName(const std::string& name) const { return name; }
  // The text with every "'" doubled, ready to stand between single quotes.
  virtual std::string EscapeText(const std::string& text) const { return ReplaceAll(text, "'", "''"); }
  virtual bool UseTransaction() const { return true; }
  // Rows written between two commits.
  virtual int CommitInterval() const { return 1000; }
  // The upsert statement of a table for its key field, field names and value templates.
  virtual std::string UpsertText(const std::string& schema, const std::string& table,
                                 const std::string& keyField, const TStringList& fieldNames,
                                 const TStringList& valueTemplates) const;
  // Value templates of a field bound as a parameter.
  virtual std::string NumberTemplate(const std::string& paramName, const std::string& columnType) const {
    return ":" + paramName;
  }
  virtual std::string LobTemplate(const std::string& paramName, const std::string& columnType) const {
    return ":" + paramName;
  }
  virtual std::string CurrentDateKeyword() const { return ""; }
  virtual bool HasStringToDateFunction() const { return false; }
  // Raises "Class: <class> Should implement GetStringToDateFunction" when
  // HasStringToDateFunction says true; empty otherwise.
  virtual std::string GetStringToDateFunction(TFieldType fieldType) const;
  virtual std::string CurrentDateQuery() const { return ""; }
  virtual std::string BlobTypeName() const { return "BLOB"; }
  virtual std::string ClobTypeName() const { return "CLOB"; }
  virtual std::string TextLobTypeName() const { return ClobTypeName(); }
  // Whether the rows of a query text can be counted.
  virtual bool CanCountQuery(const std::string& text) const { return true; }
  // Called after a table was created through the create-table dialog.
  virtual void TableCreated(TUniConnection* connection, const std::string& schema, const std::string& table) {
  }

  // The trimmed table name quoted; with a schema (trimmed, not empty) "schema"."table".
  std::string QualifiedName(const std::string& schema, const std::string& table) const;
};

}  // namespace qm
