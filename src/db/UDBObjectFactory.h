// The database objects of one open database, made by name for its kind
// ("Oracle"): the logon (which owns the connection), the dictionary on that
// connection and the script runner. Also the kind and class-name rules that
// find a kind's classes, and the registration of the database classes.
#pragma once

#include <memory>
#include <string>

#include "common/UClassRegistry.h"

namespace qm {

class TDBLogon;
class TDBDictionary;
class TDBHelper;
class TSqlExecutor;

// Short kind name of a provider name: "...postgres..." -> "Postgres", "...sql server..." -> "MsSql",
// "...mysql..." -> "Mysql", "...sqlite..." -> "Sqlite", "...dbf..." -> "DBF", anything else unchanged.
std::string DBKindName(const std::string& providerName);
// The connection's provider name of a kind: "SQL Server", "MySQL", "PostgreSQL", "SQLite", else the kind.
std::string DBProviderName(const std::string& kindName);
// "U" + kind + role + ".T" + kind + role ("Oracle", "DBDictionary" ->
// "UOracleDBDictionary.TOracleDBDictionary").
std::string DBRoleClassName(const std::string& kindName, const std::string& role);
// The provider class of a kind: "OracleUniProvider.TOracleUniProvider",
// "PostgreSQLUniProvider.TPostgreSQLUniProvider"...
std::string DBProviderClassName(const std::string& kindName);

// Made by name for a kind; "Can not find class type: " or "Cast Error: " when that fails.
std::unique_ptr<TDBDictionary> CreateDBDictionary(const std::string& kindName);
std::unique_ptr<TDBHelper> CreateDBHelper(const std::string& kindName);

class TDBObjectFactory : public TObject {
 public:
  // Creates the kind's logon, then the dictionary on its connection, then the script runner.
  explicit TDBObjectFactory(const std::string& kindName = "Oracle");
  // Frees the script runner, the dictionary and the logon, in that order.
  ~TDBObjectFactory() override;
  TDBObjectFactory(const TDBObjectFactory&) = delete;
  TDBObjectFactory& operator=(const TDBObjectFactory&) = delete;

  virtual std::string KindName() const { return FKindName; }
  virtual TDBDictionary& Dictionary() { return *FDictionary; }
  virtual TDBLogon& Logon() { return *FLogon; }
  virtual TSqlExecutor& ScriptRunner() { return *FScriptRunner; }

 private:
  std::string FKindName;
  std::unique_ptr<TDBLogon> FLogon;
  std::unique_ptr<TDBDictionary> FDictionary;
  std::unique_ptr<TSqlExecutor> FScriptRunner;
};

// Registers every class of the database subsystem made by name: the data-access
// component's providers, the logon classes, the Oracle dictionary, helper and script runner.
void RegisterDbClasses();

}  // namespace qm
