// The SSH tunnel settings held inside a logon option, and their persistence
// in a saved connection of the key/value store and in a session file's logon
// section. The password is plain text in memory and enciphered when stored.
#pragma once

#include <string>

#include "common/UClassRegistry.h"

namespace qm {

class TIniFile;
class TKeyValueStore;

class TSSHConnectionOption : public TObject {
 public:
  static constexpr int DefaultSSHPort = 22;

  std::string SSHHost;
  int SSHPort = DefaultSSHPort;
  std::string SSHUserName;
  bool SSHSavePassword = false;
  bool SSHPasswordEncrypted = false;
  std::string SSHPassword;

  // Values of the saved connection under key; a missing value reads as empty or false.
  void LoadFromStore(const TKeyValueStore& store, const std::string& key);
  // The password is kept only with SSHSavePassword.
  void SaveToStore(TKeyValueStore& store, const std::string& key) const;
  // SSHPort reads 22 when missing.
  void LoadFromIni(const TIniFile& ini, const std::string& section);
  // The enciphered password is written whenever it is not empty.
  void SaveToIni(TIniFile& ini, const std::string& section) const;

  bool Equals(const TSSHConnectionOption& other) const;
};

// Boolean values of the store: an integer other than 0 (or a text reading so) is true.
bool StoreReadBool(const TKeyValueStore& store, const std::string& key, const std::string& name);
std::string StoreReadText(const TKeyValueStore& store, const std::string& key, const std::string& name);

}  // namespace qm
