// The Oracle logon settings: user, protocol (through the Oracle client by net
// service name, or direct over TCP/IP with host, port and SID), connect mode.
// Turns them into the connection's user, password, server text and options,
// and reads them back from a connection.
#pragma once

#include <string>

#include "db/UDBLogonOption.h"

namespace qm {

inline constexpr const char* ProtocolOCI = "OCI Connect";
inline constexpr const char* ProtocolTCP = "TCP/IP Connect";
// What a TCP/IP Database names: a service (pluggable databases register only those) or a SID.
inline constexpr const char* ConnectByServiceName = "Service name";
inline constexpr const char* ConnectBySid = "SID";
// The user name that asks for external authentication (OS or wallet): no user, no password.
inline constexpr const char* ExternalUser = "/";

class TOracleDBLogonOption : public TDBLogonOption {
 public:
  std::string Username;
  // ProtocolOCI or ProtocolTCP; any other text counts as TCP/IP.
  std::string Protocol = ProtocolOCI;
  // Host name or address (direct connect only).
  std::string Server;
  std::string Port;
  // Net service name (client connect) or SID (direct); may hold "host:port:sid".
  std::string Database;
  // "Normal", "SYSDBA" or "SYSOPER", any case.
  std::string Mode;
  // TCP/IP only: ConnectByServiceName (the default) or ConnectBySid. A saved entry keeps it
  // under "ConnectBy" (one saved before the choice existed has none and keeps SID); a
  // session file writes a service name as Database "/service", as it always has.
  std::string ConnectBy = ConnectByServiceName;

  bool ByServiceName() const;
  // User "/" with no password: the client authenticates externally.
  bool IsExternalAuthentication() const { return Username == ExternalUser && Password.empty(); }

  // "Please enter Username.", "Please enter Password." (not for external authentication),
  // "Please enter Database.".
  bool CheckLogonValues() override;
  void LoadFromStore(const TKeyValueStore& store, const std::string& key) override;
  void SaveToStore(TKeyValueStore& store, const std::string& key) const override;
  using TDBLogonOption::LoadFromIni;
  using TDBLogonOption::SaveToIni;
  void LoadFromIni(const TIniFile& ini, const std::string& section) override;
  void SaveToIni(TIniFile& ini, const std::string& section) const override;
  // oracle_username/username, oracle_password/password, oracle_database/database,
  // oracle_mode (lower-cased)/mode, oracle_unicode (lower-cased)/unicode ("False").
  void LoadFromParams(const TStringList& params) override;
  std::string BatchParams() const override;
  void GetFromConnection(const TUniConnection& connection) override;
  void SetToConnection(TUniConnection& connection) const override;
  std::string DBTypeName() const override { return "Oracle"; }

  bool IsDirect() const { return Protocol != ProtocolOCI; }
  // Server:Port/Database for TCP/IP by service name (also for a Database written
  // "/service"), Server:Port:Database by SID, Database for the client connect.
  std::string ConnectString() const;
  // What the connection's server becomes: Database itself when it already
  // holds host, port and SID or host, port and service, otherwise the connect string.
  std::string ServerText() const;
};

// "cmSysDBA", "cmSysOper" or "cmNormal" for a mode text (any case).
std::string ConnectModeOption(const std::string& mode);
// Number of ':' in a text.
int ColonCount(const std::string& text);

}  // namespace qm
