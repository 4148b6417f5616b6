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

  // "Please enter Username.", "Please enter Password.", "Please enter Database.".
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
  // Server:Port:Database for TCP/IP (Server:Port/service for a Database written
  // "/service"), Database for the client connect.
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
