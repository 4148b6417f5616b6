/*
 * Derives a database kind from a connection's provider name and creates the matching writer or
 * date format parser through the class registry.
 */
#include "session/UDBConvertObjectFactory.h"

#include "common/UTextUtils.h"

namespace qm {

std::string TDBConvertObjectFactory::DatabaseTypeName(const std::string& providerName) {
  static const std::pair<const char*, const char*> Kinds[] = {{"postgres", "Postgres"},
                                                              {"sql server", "MsSql"},
                                                              {"mysql", "Mysql"},
                                                              {"sqlite", "Sqlite"},
                                                              {"dbf", "DBF"}};
  // The table is in lower case, so the name is too: "PostgreSQL" contains "postgres" and gives
  // "Postgres". An unmatched name such as "Oracle" keeps its own letter case.
  std::string lower = LowerCase(providerName);
  for (const auto& [part, kind] : Kinds)
    if (lower.find(part) != std::string::npos) return kind;
  return providerName;
}

std::unique_ptr<TDataWriter> TDBConvertObjectFactory::CreateWriter() const {
  std::string type = DatabaseTypeName();
  return TClassRegistry::CreateAs<TDataWriter>(QualifiedClassName(type + "Writer"), "TDataWriter");
}

std::unique_ptr<TObject> TDBConvertObjectFactory::CreateDateFormatParser(const std::string& typeName) const {
  // The name is used as passed, without the mapping CreateWriter applies, so callers supply a kind
  // name such as "MsSql".
  return TClassRegistry::Create(QualifiedClassName(typeName + "DateFormatParser"));
}

}  // namespace qm
