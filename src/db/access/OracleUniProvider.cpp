#include "db/access/OracleUniProvider.h"

#include <cstdlib>

namespace qm {

TStringList TOracleUniProvider::ClientLibraryCandidates() {
  TStringList names;
  if (const char* lib = std::getenv("QUILLMET_OCI_LIBRARY"); lib && *lib) names.push_back(lib);
  names.push_back("libclntsh.so");
  if (const char* home = std::getenv("ORACLE_HOME"); home && *home) {
    names.push_back(std::string(home) + "/lib/libclntsh.so");
    names.push_back(std::string(home) + "/libclntsh.so");
  }
  return names;
}

std::unique_ptr<TDbSession> TOracleUniProvider::CreateSession() const {
  throw Exception("The Oracle client is not available in this build");
}

}  // namespace qm
