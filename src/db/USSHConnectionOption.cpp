/*
 * Moves the tunnel settings between memory and two kinds of storage, a key of the key/value store
 * and a section of an ini file. Loading reads the encrypted flag before the password, because the
 * flag decides whether the text goes through DecryptPassword. Saving enciphers what it writes of
 * the password and marks it as encrypted, so that the next load deciphers it.
 */
#include "db/USSHConnectionOption.h"

#include "common/UKeyValueStore.h"
#include "common/UMyIniFile.h"
#include "db/UPasswordCipher.h"

namespace qm {

// The integer form wins: a stored 0 gives false without a look at the text. Otherwise only the
// word true counts, in any letter case and with surrounding blanks ignored.
bool StoreReadBool(const TKeyValueStore& store, const std::string& key, const std::string& name) {
  if (auto v = store.ReadInteger(key, name)) return *v != 0;
  if (auto s = store.ReadString(key, name)) return SameText(Trim(*s), "True");
  return false;
}

std::string StoreReadText(const TKeyValueStore& store, const std::string& key, const std::string& name) {
  return store.ReadString(key, name).value_or("");
}

void TSSHConnectionOption::LoadFromStore(const TKeyValueStore& store, const std::string& key) {
  SSHHost = StoreReadText(store, key, "SSHHost");
  auto port = store.ReadInteger(key, "SSHPort");
  // A port outside 1 to 65535 falls back to the default: 0 or 70000 reads as 22, while 2222 is
  // kept.
  SSHPort = port && *port > 0 && *port <= 65535 ? static_cast<int>(*port) : DefaultSSHPort;
  SSHUserName = StoreReadText(store, key, "SSHUserName");
  SSHSavePassword = StoreReadBool(store, key, "SSHSavePassword");
  SSHPasswordEncrypted = StoreReadBool(store, key, "SSHPasswordEncrypted");
  SSHPassword = StoreReadText(store, key, "SSHPassword");
  if (SSHPasswordEncrypted && !SSHPassword.empty()) SSHPassword = DecryptPassword(SSHPassword);
}

void TSSHConnectionOption::SaveToStore(TKeyValueStore& store, const std::string& key) const {
  store.WriteString(key, "SSHHost", SSHHost);
  store.WriteInteger(key, "SSHPort", SSHPort);
  store.WriteString(key, "SSHUserName", SSHUserName);
  store.WriteInteger(key, "SSHSavePassword", SSHSavePassword ? 1 : 0);
  store.WriteInteger(key, "SSHPasswordEncrypted", 1);
  // With saving switched off an empty text is written, which replaces a password stored earlier
  // under this key.
  store.WriteString(key, "SSHPassword",
                    SSHSavePassword && !SSHPassword.empty() ? EncryptPassword(SSHPassword) : std::string());
}

void TSSHConnectionOption::LoadFromIni(const TIniFile& ini, const std::string& section) {
  SSHHost = ini.ReadString(section, "SSHHost", "");
  int64_t port = ini.ReadInteger(section, "SSHPort", DefaultSSHPort);
  SSHPort = port > 0 && port <= 65535 ? static_cast<int>(port) : DefaultSSHPort;
  SSHUserName = ini.ReadString(section, "SSHUserName", "");
  SSHSavePassword = ini.ReadBool(section, "SSHSavePassword", false);
  SSHPasswordEncrypted = ini.ReadBool(section, "SSHPasswordEncrypted", false);
  SSHPassword = ini.ReadString(section, "SSHPassword", "");
  if (SSHPasswordEncrypted && !SSHPassword.empty()) SSHPassword = DecryptPassword(SSHPassword);
}

void TSSHConnectionOption::SaveToIni(TIniFile& ini, const std::string& section) const {
  ini.WriteString(section, "SSHHost", SSHHost);
  ini.WriteInteger(section, "SSHPort", SSHPort);
  ini.WriteString(section, "SSHUserName", SSHUserName);
  ini.WriteBool(section, "SSHSavePassword", SSHSavePassword);
  ini.WriteBool(section, "SSHPasswordEncrypted", true);
  ini.WriteString(section, "SSHPassword", SSHPassword.empty() ? std::string() : EncryptPassword(SSHPassword));
}

// SSHPasswordEncrypted is left out because it describes the stored form, not the setting itself.
bool TSSHConnectionOption::Equals(const TSSHConnectionOption& other) const {
  return SSHHost == other.SSHHost && SSHPort == other.SSHPort && SSHUserName == other.SSHUserName &&
         SSHSavePassword == other.SSHSavePassword && SSHPassword == other.SSHPassword;
}

}  // namespace qm
