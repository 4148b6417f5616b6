// Logon settings of one database kind and their persistence: saved
// connections in the key/value store (one subkey per connection under
// RegistryKey), logon sections of session files, command-line parameters and
// the parameter text of batch files. TDBLogonOption owns the SSH settings
// and copies its values to and from a connection and its tunnel.
#pragma once

#include <memory>
#include <string>

#include "common/UClassRegistry.h"
#include "common/UTextUtils.h"
#include "db/USSHConnectionOption.h"

namespace qm {

class TIniFile;
class TKeyValueStore;
class TUniConnection;
class TSSHConnection;

class TLogonOption : public TObject {
 public:
  // Plain text while in memory; never logged or shown.
  std::string Password;
  bool SavePassword = false;
  bool PasswordEncrypted = false;

  // The message of the last failed CheckLogonValues.
  const std::string& CheckMessage() const { return FCheckMessage; }

  // "Software\Vornhale\" + kind + "List".
  virtual std::string RegistryKey() const = 0;
  // False with CheckMessage set when a required value is missing.
  virtual bool CheckLogonValues() = 0;
  // The saved connection of that name (the subkey of RegistryKey). A store that
  // cannot be read leaves the values as they are.
  void LoadFromRegistry(const std::string& entryName);
  // A store that cannot be written is skipped (a warning is logged).
  void SaveToRegistry(const std::string& entryName) const;
  virtual void LoadFromStore(const TKeyValueStore& store, const std::string& key);
  virtual void SaveToStore(TKeyValueStore& store, const std::string& key) const;
  // The logon section of a session file. Write errors propagate.
  void LoadFromIni(const std::string& fileName, const std::string& section);
  void SaveToIni(const std::string& fileName, const std::string& section) const;
  virtual void LoadFromIni(const TIniFile& ini, const std::string& section);
  virtual void SaveToIni(TIniFile& ini, const std::string& section) const;
  // The kind of database ("Oracle").
  virtual std::string KindName() const = 0;
  // name=value command-line parameters.
  virtual void LoadFromParams(const TStringList& params) = 0;
  // The parameters for a batch file, each as a blank, name, "=" and the quoted value.
  virtual std::string BatchParams() const = 0;
  virtual std::string Description() const = 0;

  // Names of the saved connections, "\" restored, without "LastTime".
  TStringList SavedConnectionNames() const;
  // The "Last" + role + "Server" value of RegistryKey (empty when missing).
  std::string LastServer(const std::string& role = "") const;
  void SetLastServer(const std::string& role, const std::string& name) const;

 protected:
  std::string FCheckMessage;
};

class TDBLogonOption : public TLogonOption {
 public:
  TDBLogonOption();
  ~TDBLogonOption() override;

  // A boolean as text, passed unchanged to the connection option "UseUnicode".
  std::string UseUnicode = "False";
  bool UseSSH = false;
  TSSHConnectionOption& SSHOptions() { return *FSSHOptions; }
  const TSSHConnectionOption& SSHOptions() const { return *FSSHOptions; }

  std::string RegistryKey() const override;
  void LoadFromStore(const TKeyValueStore& store, const std::string& key) override;
  void SaveToStore(TKeyValueStore& store, const std::string& key) const override;
  using TLogonOption::LoadFromIni;
  using TLogonOption::SaveToIni;
  void LoadFromIni(const TIniFile& ini, const std::string& section) override;
  void SaveToIni(TIniFile& ini, const std::string& section) const override;
  std::string KindName() const override { return DBTypeName(); }
  // "DBType: %s, UseSSH: %s, UseUnicode: %s".
  std::string Description() const override;

  virtual void GetFromConnection(const TUniConnection& connection) = 0;
  virtual void SetToConnection(TUniConnection& connection) const = 0;
  virtual std::string DBTypeName() const = 0;
  // GetFromConnection, UseSSH from the tunnel's open state and the SSH settings from the tunnel.
  virtual void ReadFromConnection(const TUniConnection& connection, const TSSHConnection& tunnel);
  // SetToConnection and the SSH settings into the tunnel.
  virtual void ConfigureConnection(TUniConnection& connection, TSSHConnection& tunnel) const;
  // Hooks of kinds that need them: given the connection when the logon object
  // is made, and called after each logon.
  virtual void ConnectionCreated(TUniConnection&) {}
  virtual void AfterLogon(TUniConnection&) {}
  // User, server, port and database of a configured connection ("scott@db1:1521:ORCL").
  virtual std::string ConnectionName(const TUniConnection& connection) const;

 private:
  std::unique_ptr<TSSHConnectionOption> FSSHOptions;
};

// --- helpers shared by the logon units ---------------------------------------

// The value of the first "name=value" entry whose name matches (without
// regard to case), trimmed; empty when there is none.
std::string ParamValue(const TStringList& params, const std::string& name);
// True for "True"/"False" texts (any case) and integers other than 0.
bool LogonTextToBool(const std::string& text);
// Username + "@", Server + ":", Port + ":" (above 0) and Database, each only when
// present, with one trailing ":" removed.
std::string ConnectionNameOf(const std::string& username, const std::string& server, int port,
                             const std::string& database);
// A saved-connection subkey name: "\" written "//"; and back ("//" and "_$slash$_").
std::string EncodeEntryName(const std::string& connectionName);
std::string DecodeEntryName(const std::string& subkeyName);

}  // namespace qm
