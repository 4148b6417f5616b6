/*
 * Holds the settings of a logon and moves them between the saved-connection store, ini files and
 * the live connection. The base option handles the password, which is encrypted on writing and
 * decrypted on reading; the database option calls the base first and then adds its Unicode and SSH
 * settings. SSH details are read or written only when UseSSH is set, so that flag is handled
 * before them. Small text helpers give parameters, truth values and connection names one common
 * form.
 */
#include "db/UDBLogonOption.h"

#include <cstdio>

#include "common/UKeyValueStore.h"
#include "common/ULog.h"
#include "common/UMyIniFile.h"
#include "db/UPasswordCipher.h"
#include "db/USSHConnection.h"
#include "db/access/UUniConnection.h"

namespace qm {

// --- helpers ------------------------------------------------------------------

std::string ParamValue(const TStringList& params, const std::string& name) {
  // The first entry with the name wins, compared without regard to case. The split is at the first
  // "=", so "Role = a=b" gives "a=b". An absent name and an empty value both give "".
  for (const auto& p : params) {
    size_t eq = p.find('=');
    if (eq == std::string::npos) continue;
    if (SameText(Trim(p.substr(0, eq)), name)) return Trim(p.substr(eq + 1));
  }
  return "";
}

bool LogonTextToBool(const std::string& text) {
  std::string t = Trim(text);
  if (SameText(t, "True")) return true;
  // Any whole number but 0 is true, so "1" and "-1" both count; other texts such as "yes" are
  // false.
  if (auto v = TryStrToInt64(t)) return *v != 0;
  return false;
}

std::string ConnectionNameOf(const std::string& username, const std::string& server, int port,
                             const std::string& database) {
  std::string name;
  if (!username.empty()) name += username + "@";
  if (!server.empty()) name += server + ":";
  if (port > 0) name += IntToStr(port) + ":";
  if (!database.empty()) name += database;
  // Each part brings its own separator, so a missing last part leaves a colon to remove. "scott",
  // "db1:1521:ORCL", port 0 and no database give "scott@db1:1521:ORCL"; "db1", 1522 and "sales"
  // give "scott@db1:1522:sales".
  if (!name.empty() && name.back() == ':') name.pop_back();
  return name;
}

std::string EncodeEntryName(const std::string& connectionName) {
  // A backslash separates key levels in the store, so one inside a connection name would otherwise
  // split the entry into nested keys.
  return ReplaceAll(connectionName, "\\", "//");
}

std::string DecodeEntryName(const std::string& subkeyName) {
  // Two spellings of the backslash are understood, though EncodeEntryName writes just "//".
  return ReplaceAll(ReplaceAll(subkeyName, "_$slash$_", "\\"), "//", "\\");
}

// --- TLogonOption ---------------------------------------------------------------

void TLogonOption::LoadFromRegistry(const std::string& entryName) {
  std::string key = RegistryKey() + "\\" + EncodeEntryName(entryName);
  std::unique_ptr<TKeyValueStore> store;
  try {
    // Only opening the store is guarded. An unreadable store or an unknown entry leaves the
    // option's values as they were, while an error in reading the entry itself reaches the caller.
    store = std::make_unique<TKeyValueStore>();
  } catch (const std::exception& e) {
    TLog::Global().Warn("Saved connections can not be read: " + std::string(e.what()));
    return;
  }
  if (!store->KeyExists(key)) return;
  LoadFromStore(*store, key);
}

void TLogonOption::SaveToRegistry(const std::string& entryName) const {
  std::string key = RegistryKey() + "\\" + EncodeEntryName(entryName);
  try {
    TKeyValueStore store;
    // Encrypting and writing both happen inside the try, so a failed save costs a log warning and
    // does not stop the caller.
    SaveToStore(store, key);
  } catch (const std::exception& e) {
    TLog::Global().Warn("The connection \"" + entryName + "\" can not be saved: " + std::string(e.what()));
  }
}

void TLogonOption::LoadFromStore(const TKeyValueStore& store, const std::string& key) {
  SavePassword = StoreReadBool(store, key, "Save Password");
  PasswordEncrypted = StoreReadBool(store, key, "PasswordEncrypted");
  Password = StoreReadText(store, key, "Password");
  // The flag tells whether the stored text is encrypted, so entries holding plain text still load.
  // An empty password skips decryption.
  if (PasswordEncrypted && !Password.empty()) Password = DecryptPassword(Password);
}

void TLogonOption::SaveToStore(TKeyValueStore& store, const std::string& key) const {
  store.WriteInteger(key, "Save Password", SavePassword ? 1 : 0);
  store.WriteInteger(key, "PasswordEncrypted", 1);
  // Without SavePassword a blank is written rather than nothing, which also clears a password
  // saved under this key before.
  store.WriteString(key, "Password",
                    SavePassword && !Password.empty() ? EncryptPassword(Password) : std::string());
}

void TLogonOption::LoadFromIni(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(fileName);
  // The cast picks the overload that takes an opened ini file, where the values are read.
  LoadFromIni(static_cast<const TIniFile&>(ini), section);
}

void TLogonOption::SaveToIni(const std::string& fileName, const std::string& section) const {
  TIniFile ini(fileName);
  SaveToIni(ini, section);
}

void TLogonOption::LoadFromIni(const TIniFile& ini, const std::string& section) {
  SavePassword = ini.ReadBool(section, "SavePassword", false);
  PasswordEncrypted = ini.ReadBool(section, "PasswordEncrypted", false);
  Password = ini.ReadString(section, "Password", "");
  if (PasswordEncrypted && !Password.empty()) Password = DecryptPassword(Password);
}

void TLogonOption::SaveToIni(TIniFile& ini, const std::string& section) const {
  ini.WriteBool(section, "SavePassword", SavePassword);
  ini.WriteBool(section, "PasswordEncrypted", true);
  // An empty password stays empty instead of becoming encrypted text, matching the reader, which
  // skips decryption for it.
  ini.WriteString(section, "Password", Password.empty() ? std::string() : EncryptPassword(Password));
}

TStringList TLogonOption::SavedConnectionNames() const {
  TStringList names;
  try {
    TKeyValueStore store;
    for (const auto& sub : store.GetKeyNames(RegistryKey())) {
      // This subkey sits among the saved connections but is not one of them.
      if (SameText(sub, "LastTime")) continue;
      names.push_back(DecodeEntryName(sub));
    }
  } catch (const std::exception&) {
    // An unreadable store lists nothing.
  }
  return names;
}

std::string TLogonOption::LastServer(const std::string& role) const {
  try {
    TKeyValueStore store;
    // The role is part of the value's name, so each role remembers its own connection: "Main"
    // reads "LastMainServer". The value lies on the list key itself, beside the entries' subkeys.
    return StoreReadText(store, RegistryKey(), "Last" + role + "Server");
  } catch (const std::exception&) {
    return "";
  }
}

void TLogonOption::SetLastServer(const std::string& role, const std::string& name) const {
  try {
    TKeyValueStore store;
    store.WriteString(RegistryKey(), "Last" + role + "Server", name);
  } catch (const std::exception& e) {
    TLog::Global().Warn("The last connection can not be saved: " + std::string(e.what()));
  }
}

// --- TDBLogonOption -------------------------------------------------------------

TDBLogonOption::TDBLogonOption() : FSSHOptions(std::make_unique<TSSHConnectionOption>()) {}

TDBLogonOption::~TDBLogonOption() = default;

std::string TDBLogonOption::RegistryKey() const {
  // Two kinds are stored under a shorter name than their type name: "PostgreSQL" uses
  // "PostgresList" and "SQL Server" uses "SqlServerList". Changing a mapping would hide the
  // connections already saved under the old key.
  std::string kind = DBTypeName();
  if (kind == "PostgreSQL")
    kind = "Postgres";
  else if (kind == "SQL Server")
    kind = "SqlServer";
  return "Software\\Vornhale\\" + kind + "List";
}

void TDBLogonOption::LoadFromStore(const TKeyValueStore& store, const std::string& key) {
  TLogonOption::LoadFromStore(store, key);
  // A saved connection without the value holds "0", which reads as false.
  if (store.ValueExists(key, "UseUnicode"))
    UseUnicode = StoreReadBool(store, key, "UseUnicode") ? "True" : "False";
  else
    UseUnicode = "0";
  UseSSH = StoreReadBool(store, key, "UseSSH");
  // With UseSSH off, the SSH options in memory keep their earlier values.
  if (UseSSH) FSSHOptions->LoadFromStore(store, key);
}

void TDBLogonOption::SaveToStore(TKeyValueStore& store, const std::string& key) const {
  TLogonOption::SaveToStore(store, key);
  // UseUnicode is a text that may be "True", "False" or "0", so it is brought to 1 or 0 here.
  store.WriteInteger(key, "UseUnicode", LogonTextToBool(UseUnicode) ? 1 : 0);
  store.WriteInteger(key, "UseSSH", UseSSH ? 1 : 0);
  if (UseSSH) FSSHOptions->SaveToStore(store, key);
}

void TDBLogonOption::LoadFromIni(const TIniFile& ini, const std::string& section) {
  TLogonOption::LoadFromIni(ini, section);
  // Unlike the store, an ini section without the value gives "False", not "0".
  UseUnicode = ini.ReadBool(section, "UseUnicode", false) ? "True" : "False";
  UseSSH = ini.ReadBool(section, "UseSSH", false);
  if (UseSSH) FSSHOptions->LoadFromIni(ini, section);
}

void TDBLogonOption::SaveToIni(TIniFile& ini, const std::string& section) const {
  TLogonOption::SaveToIni(ini, section);
  ini.WriteBool(section, "UseUnicode", LogonTextToBool(UseUnicode));
  ini.WriteBool(section, "UseSSH", UseSSH);
  ini.WriteString(section, "DBType", DBTypeName());
  if (UseSSH) FSSHOptions->SaveToIni(ini, section);
}

std::string TDBLogonOption::Description() const {
  return "DBType: " + DBTypeName() + ", UseSSH: " + (UseSSH ? "-1" : "0") + ", UseUnicode: " + UseUnicode;
}

void TDBLogonOption::ReadFromConnection(const TUniConnection& connection, const TSSHConnection& tunnel) {
  GetFromConnection(connection);
  // The flag follows the tunnel's present state, so a tunnel that is set up but closed reads as no
  // SSH. Its settings are copied either way.
  UseSSH = tunnel.Connected();
  tunnel.TunnelToOptions(*FSSHOptions);
}

void TDBLogonOption::ConfigureConnection(TUniConnection& connection, TSSHConnection& tunnel) const {
  SetToConnection(connection);
  // The tunnel receives its settings even when UseSSH is off. Nothing is opened here; TDBLogon
  // decides that when it connects.
  tunnel.OptionsToTunnel(*FSSHOptions);
}

std::string TDBLogonOption::ConnectionName(const TUniConnection& connection) const {
  return ConnectionNameOf(connection.Username(), connection.Server(), connection.Port(),
                          connection.Database());
}
}  // namespace qm
