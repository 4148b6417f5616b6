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
  // then libclntsh.so and its versioned names (.23.1 down to .12.1) on the library
  // path, then the same in $ORACLE_HOME/lib.
  static TStringList ClientLibraryCandidates();
  // The connect descriptor of a direct connect: host and port, SID= or SERVICE_NAME=,
  // the connect timeout and the keep-alive interval. Raises for a host, SID or service
  // name holding "(", ")", "=" or a line break.
  static std::string ConnectDescriptor(const TDbConnectInfo& info);
  // Whether the client library can be loaded with every function the back end
  // calls (loads it once when it can); reason gets the failure's message.
  static bool ClientLibraryLoadable(std::string* reason = nullptr);
};

}  // namespace qm
