/*
 * Carries one set of Oracle logon fields between the key/value store, a session file, batch
 * parameters and a live connection. Protocol, ConnectBy and the spelling of Database together
 * decide how ConnectString joins host, port and name. ServerText sits in front of that joining and
 * lets a Database that is already a full server text win. SetToConnection and BatchParams both go
 * through it, so they hand out the same text, while GetFromConnection splits such a text back into
 * fields.
 */
#include "db/UOracleDBLogonOption.h"

#include <algorithm>

#include "common/UKeyValueStore.h"
#include "common/UMyIniFile.h"
#include "db/access/UUniConnection.h"

namespace qm {

int ColonCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), ':'));
}

// An empty or unknown mode is not an error here: it falls through to cmNormal.
std::string ConnectModeOption(const std::string& mode) {
  std::string m = LowerCase(mode);
  if (m == "sysdba") return "cmSysDBA";
  if (m == "sysoper") return "cmSysOper";
  return "cmNormal";
}

// Tests for SID alone, so an empty or unknown ConnectBy counts as a service name.
bool TOracleDBLogonOption::ByServiceName() const {
  return !SameText(Trim(ConnectBy), ConnectBySid);
}

// The chain stops at the first missing value, so there is one message at a time, and an empty
// message is the success result.
bool TOracleDBLogonOption::CheckLogonValues() {
  FCheckMessage.clear();
  if (Username.empty())
    FCheckMessage = "Please enter Username.";
  else if (Password.empty() && Username != ExternalUser)
    FCheckMessage = "Please enter Password.";
  else if (Database.empty())
    FCheckMessage = "Please enter Database.";
  return FCheckMessage.empty();
}

void TOracleDBLogonOption::LoadFromStore(const TKeyValueStore& store, const std::string& key) {
  TDBLogonOption::LoadFromStore(store, key);
  Username = StoreReadText(store, key, "Username");
  Protocol = StoreReadText(store, key, "Protocol");
  Server = StoreReadText(store, key, "Server");
  Port = StoreReadText(store, key, "Port");
  Database = StoreReadText(store, key, "Database");
  Mode = StoreReadText(store, key, "Mode");
  ConnectBy = StoreReadText(store, key, "ConnectBy");
  // The read above has replaced the member's default, and ByServiceName would take an empty text
  // for a service name, so SID has to be filled in here.
  if (ConnectBy.empty()) ConnectBy = ConnectBySid;
}

void TOracleDBLogonOption::SaveToStore(TKeyValueStore& store, const std::string& key) const {
  TDBLogonOption::SaveToStore(store, key);
  store.WriteString(key, "Username", Username);
  store.WriteString(key, "Protocol", Protocol);
  store.WriteString(key, "Server", Server);
  store.WriteString(key, "Port", Port);
  store.WriteString(key, "Database", Database);
  store.WriteString(key, "Mode", Mode);
  // Stores one of the two constants instead of the raw text, so the entry is not empty and
  // LoadFromStore cannot turn a service name into SID.
  store.WriteString(key, "ConnectBy", ByServiceName() ? ConnectByServiceName : ConnectBySid);
}

void TOracleDBLogonOption::LoadFromIni(const TIniFile& ini, const std::string& section) {
  TDBLogonOption::LoadFromIni(ini, section);
  Username = ini.ReadString(section, "Username", "");
  Protocol = ini.ReadString(section, "Protocol", "");
  Server = ini.ReadString(section, "Server", "");
  Port = ini.ReadString(section, "Port", "1521");
  Database = ini.ReadString(section, "Database", "");
  Mode = ini.ReadString(section, "Mode", "");
  // A session file keeps its keys: a service name is the Database written "/service".
  ConnectBy = !Database.empty() && Database[0] == '/' ? ConnectByServiceName : ConnectBySid;
}

void TOracleDBLogonOption::SaveToIni(TIniFile& ini, const std::string& section) const {
  TDBLogonOption::SaveToIni(ini, section);
  ini.WriteString(section, "Username", Username);
  ini.WriteString(section, "Protocol", Protocol);
  ini.WriteString(section, "Server", Server);
  ini.WriteString(section, "Port", Port);
  // With TCP/IP by service name, Database "orcl" is written "/orcl", and LoadFromIni knows the
  // service by that slash. A text that already starts with "/" or is a full server text stays as
  // it is, since another slash would change its meaning.
  const bool asService = IsDirect() && ByServiceName() && !Database.empty() && Database[0] != '/' &&
                         !IsDirectServerText(Database);
  ini.WriteString(section, "Database", asService ? "/" + Database : Database);
  ini.WriteString(section, "Mode", Mode);
}

void TOracleDBLogonOption::LoadFromParams(const TStringList& params) {
  // The preferred name wins when its value is not empty. Lower-casing applies to that value alone;
  // the fallback value is returned as given.
  auto firstOf = [&](const char* preferred, const char* fallback, bool lowerPreferred) {
    std::string v = ParamValue(params, preferred);
    if (!v.empty()) return lowerPreferred ? LowerCase(v) : v;
    return ParamValue(params, fallback);
  };
  Username = firstOf("oracle_username", "username", false);
  Password = firstOf("oracle_password", "password", false);
  Database = firstOf("oracle_database", "database", false);
  Mode = firstOf("oracle_mode", "mode", true);
  UseUnicode = firstOf("oracle_unicode", "unicode", true);
  if (UseUnicode.empty()) UseUnicode = "False";
  // Host and port of an earlier logon are dropped, because a direct Database text carries its own
  // and ServerText returns it whole.
  Server.clear();
  Port.clear();
  // A net service name goes through the Oracle client; host:port:sid and
  // host:port/service connect directly.
  Protocol = IsDirectServerText(Database) ? ProtocolTCP : ProtocolOCI;
}

std::string TOracleDBLogonOption::BatchParams() const {
  auto param = [](const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + value + "\"";
  };
  // The database goes out as the complete server text, so no host or port parameter is needed and
  // LoadFromParams can pick the protocol from it.
  return param("oracle_username", Username) + param("oracle_password", Password) +
         param("oracle_database", ServerText()) + param("oracle_mode", Mode) +
         param("oracle_unicode", UseUnicode);
}

std::string TOracleDBLogonOption::ConnectString() const {
  if (!IsDirect()) return Database;
  // A database written "/service" names a service: host:port/service.
  if (!Database.empty() && Database[0] == '/') return Server + ":" + Port + Database;
  // Server "db1", port "1521" and Database "orcl" give "db1:1521/orcl" by service name and
  // "db1:1521:orcl" by SID.
  return Server + ":" + Port + (ByServiceName() ? "/" : ":") + Database;
}

std::string TOracleDBLogonOption::ServerText() const {
  return IsDirectServerText(Database) ? Database : ConnectString();
}

void TOracleDBLogonOption::GetFromConnection(const TUniConnection& connection) {
  Username = connection.Username();
  Password = connection.Password();
  // The reverse of SetToConnection, which blanks both values for external authentication.
  if (Username.empty() && Password.empty()) Username = ExternalUser;
  const std::string& server = connection.Server();
  size_t first = server.find(':');
  const size_t slash = server.find('/');
  // The slash form is tested before the colon forms because "host:port/service" holds a colon too
  // and would otherwise be cut as host and port.
  if (slash != std::string::npos && IsDirectServerText(server)) {
    // host[:port]/service: the service keeps its "/" in Database
    Protocol = ProtocolTCP;
    ConnectBy = ConnectByServiceName;
    Database = server.substr(slash);
    // "db1:1521/orcl" gives Server "db1", Port "1521" and Database "/orcl". Without a colon, first
    // is npos and so larger than slash: the host ends at the slash and the port stays empty.
    Server = server.substr(0, first < slash ? first : slash);
    Port = first < slash ? server.substr(first + 1, slash - first - 1) : std::string();
  } else if (first == std::string::npos) {
    // ConnectBy keeps its value here, as ConnectString ignores it for a client connect.
    Protocol = ProtocolOCI;
    Server.clear();
    Port.clear();
    Database = server;
  } else {
    // host:port:sid; a text with one ":" gives host and port, and further
    // colons stay in the SID.
    Protocol = ProtocolTCP;
    ConnectBy = ConnectBySid;
    Server = server.substr(0, first);
    size_t second = server.find(':', first + 1);
    if (second == std::string::npos) {
      Port = server.substr(first + 1);
      Database.clear();
    } else {
      Port = server.substr(first + 1, second - first - 1);
      Database = server.substr(second + 1);
    }
  }
  std::string mode = connection.SpecificOptions().Values("ConnectMode");
  // Maps the option back to a mode text that ConnectModeOption accepts; an unset or unknown option
  // reads as "normal".
  Mode = mode == "cmSysDBA" ? "sysdba" : mode == "cmSysOper" ? "sysoper" : "normal";
  UseUnicode = connection.SpecificOptions().Values("UseUnicode");
}

void TOracleDBLogonOption::SetToConnection(TUniConnection& connection) const {
  // External authentication logs on without user and password.
  connection.SetUsername(IsExternalAuthentication() ? std::string() : Username);
  connection.SetPassword(IsExternalAuthentication() ? std::string() : Password);
  std::string server = ServerText();
  connection.SetServer(server);
  // The server text carries host, port and SID itself; values of an earlier
  // logon (a tunnel's port) must not complete it.
  connection.SetPort(0);
  // The service or SID is already part of the server text, so a database name left from an earlier
  // logon is cleared.
  connection.SetDatabase("");
  // "False" is set explicitly so that a connection reused after a direct
  // logon does not treat a net service name as a host.
  connection.SpecificOptions().SetValues("Direct", IsDirectServerText(server) ? "True" : "False");
  connection.SpecificOptions().SetValues("UseUnicode", UseUnicode);
  // CharLength follows UseUnicode in any case of letters; an empty UseUnicode counts as not true.
  connection.SpecificOptions().SetValues("CharLength", LowerCase(UseUnicode) == "true" ? "0" : "1");
  connection.SpecificOptions().SetValues("ConnectMode", ConnectModeOption(Mode));
}

}  // namespace qm
