// Makes the database-kind objects of one side of a conversion from the kind
// name of its connection ("Oracle"): the writer class "U" + kind + "Writer.T"
// + kind + "Writer" and the date format parser "U" + kind +
// "DateFormatParser.T" + kind + "DateFormatParser", both created by name.
// The connection is not owned; the writer is handed it by the table writer's
// own unit, which registers itself.
#pragma once

#include <memory>
#include <string>

#include "common/UClassRegistry.h"
#include "dbwrite/UDataWriter.h"

namespace qm {

class TDBConvertObjectFactory : public TObject {
 public:
  TDBConvertObjectFactory() = default;
  // providerName: the connection's provider name ("Oracle", "PostgreSQL" ...).
  TDBConvertObjectFactory(TObject* connection, std::string providerName)
      : FConnection(connection), FProviderName(std::move(providerName)) {}

  // "postgres" -> "Postgres", "sql server" -> "MsSql", "mysql" -> "Mysql",
  // "sqlite" -> "Sqlite", "dbf" -> "DBF" (contained, any case); others unchanged.
  static std::string DatabaseTypeName(const std::string& providerName);
  std::string DatabaseTypeName() const { return DatabaseTypeName(FProviderName); }

  // The kind's writer, created by name and checked to be a writer.
  std::unique_ptr<TDataWriter> CreateWriter() const;
  // The kind's date format parser, created by name.
  std::unique_ptr<TObject> CreateDateFormatParser(const std::string& typeName) const;

  TObject* Connection() const { return FConnection; }
  void SetConnection(TObject* connection, const std::string& providerName) {
    FConnection = connection;
    FProviderName = providerName;
  }

 private:
  TObject* FConnection = nullptr;
  std::string FProviderName;
};

}  // namespace qm
