/*
 * Turns a database kind such as "Oracle" into working objects. The kind name and a role are joined
 * into a class name, the class registry creates the dictionary or helper of that name, and the
 * factory ties the dictionary and script runner to the connection its logon owns.
 * RegisterDbClasses has to run before anything is created by name.
 */
#include "db/UDBObjectFactory.h"

#include "db/UDBLogon.h"
#include "db/UOracleDBDictionary.h"
#include "db/UOracleDBHelper.h"
#include "db/UUniSqlExecutor.h"
#include "db/access/UDbSession.h"

namespace qm {

std::string DBKindName(const std::string& providerName) {
  std::string p = LowerCase(providerName);
  if (p.find("postgres") != std::string::npos) return "Postgres";
  if (p.find("sql server") != std::string::npos) return "MsSql";
  if (p.find("mysql") != std::string::npos) return "Mysql";
  if (p.find("sqlite") != std::string::npos) return "Sqlite";
  if (p.find("dbf") != std::string::npos) return "DBF";
  return providerName;
}

std::string DBProviderName(const std::string& kindName) {
  if (kindName == "MsSql") return "SQL Server";
  if (kindName == "Mysql") return "MySQL";
  if (kindName == "Postgres") return "PostgreSQL";
  if (kindName == "Sqlite") return "SQLite";
  return kindName;
}

// "Oracle" with "DBHelper" gives "UOracleDBHelper.TOracleDBHelper", so a kind's class must follow
// this naming to be found.
std::string DBRoleClassName(const std::string& kindName, const std::string& role) {
  return "U" + kindName + role + ".T" + kindName + role;
}

std::string DBProviderClassName(const std::string& kindName) {
  std::string p = kindName;
  if (kindName == "Postgres")
    p = "PostgreSQL";
  else if (kindName == "Mysql")
    p = "MySQL";
  else if (kindName == "MsSql")
    p = "SQLServer";
  else if (kindName == "Sqlite")
    p = "SQLite";
  else if (kindName == "Dbf")
    p = "DBF";
  return p + "UniProvider.T" + p + "UniProvider";
}

std::unique_ptr<TDBDictionary> CreateDBDictionary(const std::string& kindName) {
  return TClassRegistry::CreateAs<TDBDictionary>(DBRoleClassName(kindName, "DBDictionary"));
}

std::unique_ptr<TDBHelper> CreateDBHelper(const std::string& kindName) {
  return TClassRegistry::CreateAs<TDBHelper>(DBRoleClassName(kindName, "DBHelper"));
}

// The logon comes first because the dictionary and the script runner both receive the address of
// its connection.
TDBObjectFactory::TDBObjectFactory(const std::string& kindName) : FKindName(kindName) {
  FLogon = std::make_unique<TDBLogon>(kindName);
  FDictionary = CreateDBDictionary(kindName);
  FDictionary->SetConnection(&FLogon->Connection());
  FScriptRunner = std::make_unique<TUniSqlExecutor>(&FLogon->Connection());
}

// Both users of the connection go before the logon that owns it, so neither is left holding a
// dangling pointer while it is destroyed.
TDBObjectFactory::~TDBObjectFactory() {
  FScriptRunner.reset();
  FDictionary.reset();
  FLogon.reset();
}

void RegisterDbClasses() {
  RegisterDataAccessClasses();
  RegisterLogonClasses();
  RegisterClass<TUniDBDictionary>();
  RegisterClass<TOracleDBDictionary>();
  RegisterClass<TDBHelper>();
  RegisterClass<TOracleDBHelper>();
  RegisterClass<TUniSqlExecutor>();
}

}  // namespace qm
