// The Oracle back end: OCI, loaded at run time from the Oracle client library
// (libclntsh.so of the Oracle Instant Client, found through LD_LIBRARY_PATH
// or $ORACLE_HOME/lib). Registered as "OracleUniProvider.TOracleUniProvider".
#pragma once

#include <string>

#include "db/access/UDbSession.h"

namespace qm {

class TOracleUniProvider : public TUniProvider {
 public:
  std::string GetProviderName() const override { return "Oracle"; }
  std::unique_ptr<TDbSession> CreateSession() const override;

  // The client library file names tried in order: QUILLMET_OCI_LIBRARY when set,
  // then libclntsh.so, then $ORACLE_HOME/lib/libclntsh.so.
  static TStringList ClientLibraryCandidates();
  // Whether the client library can be loaded with every function the back end
  // calls (loads it once when it can); reason gets the failure's message.
  static bool ClientLibraryLoadable(std::string* reason = nullptr);
};

}  // namespace qm
