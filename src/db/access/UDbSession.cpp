/*
 * Fills the class registry with the two back-end providers and the component's own classes, keyed
 * so that a provider can be made from its back end's name alone.
 */
#include "db/access/UDbSession.h"

#include "db/access/OracleUniProvider.h"
#include "db/access/PostgreSQLUniProvider.h"
#include "db/access/UUniMetaData.h"
#include "db/access/UUniScript.h"

namespace qm {

std::string ProviderClassName(const std::string& backendName) {
  // The name is not checked: an unknown or empty backendName still gives a string, which matches
  // neither provider registered below.
  return backendName + "UniProvider.T" + backendName + "UniProvider";
}

void RegisterDataAccessClasses() {
  TClassRegistry::Register(ProviderClassName("Oracle"),
                           [] { return std::unique_ptr<TObject>(std::make_unique<TOracleUniProvider>()); });
  TClassRegistry::Register(ProviderClassName("PostgreSQL"), [] {
    return std::unique_ptr<TObject>(std::make_unique<TPostgreSQLUniProvider>());
  });
  RegisterClass<TUniConnection>();
  RegisterClass<TUniQuery>();
  RegisterClass<TUniMetaData>();
  RegisterClass<TUniScript>();
}

}  // namespace qm
