// The database connection of the data-access component: logon properties,
// name=value specific options ("Direct", "ConnectMode", "UseUnicode",
// "CharLength"), connect/disconnect and one explicit transaction. The
// connection owns the session of the back end (Oracle over OCI, or an
// Oracle-compatible PostgreSQL over libpq) chosen by the provider setting.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/UClassRegistry.h"
#include "common/UException.h"
#include "common/UTextUtils.h"

namespace qm {

class TDbSession;
class TIniFile;

// Ordered name=value texts; names compare without regard to case.
class TSpecificOptions {
 public:
  // The value of a name, empty when it is not set.
  std::string Values(const std::string& name) const;
  // Sets (or replaces, keeping its place) the value of a name.
  void SetValues(const std::string& name, const std::string& value);
  bool Contains(const std::string& name) const;
  void Remove(const std::string& name);
  void Clear() { FItems.clear(); }
  // "name=value" lines in the order the names were first set.
  TStringList Text() const;
  int Count() const { return static_cast<int>(FItems.size()); }

 private:
  std::vector<std::pair<std::string, std::string>> FItems;
};

// [Database] Provider of config.ini: the back end that serves connections,
// "Oracle" (default) or "PostgreSQL". The environment variable
// QUILLMET_DB_PROVIDER, when set and not empty, overrides it.
// ConnectTimeout (seconds to reach the server and log on, default 15), CallTimeout
// (seconds one round trip may take, default 0 = no limit) and KeepAlive (minutes
// between probes of an idle connection, default 5) apply to every connection that
// does not set them in its specific options; DateLanguage (default AMERICAN) is the
// Oracle session's NLS_DATE_LANGUAGE, the language of month and day names in dates.
struct TDatabaseSettings {
  static constexpr const char* DefaultProvider = "Oracle";
  static constexpr const char* EnvironmentOverride = "QUILLMET_DB_PROVIDER";
  std::string Provider = DefaultProvider;
  int ConnectTimeout = 15;
  int CallTimeout = 0;
  int KeepAlive = 5;
  bool KeepAliveGiven = false;  // config.ini names KeepAlive (not only the default)
  std::string DateLanguage = "AMERICAN";
  void Load(const TIniFile& ini);
  void Save(TIniFile& ini) const;
  // The holder; loaded from config.ini of the per-user folder on first use when that file exists.
  // The date language of sessions and scripts: the Options dialog's NLS_DATE_LANGUAGE
  // ([Oracle] in config.ini) when it is set, otherwise DateLanguage.
  std::string SessionDateLanguage() const;
  static TDatabaseSettings& Instance();
  // The provider in force: the environment override, else the setting. Raises for an unknown name.
  static std::string EffectiveProvider();
};

// True for the server texts that connect directly: "host:port:sid" and
// "host[:port]/service" (the easy-connect form, by service name).
bool IsDirectServerText(const std::string& server);

// Connect modes of the "ConnectMode" option.
enum class TConnectMode { cmNormal, cmSysDBA, cmSysOper };

class TUniConnection : public TObject {
 public:
  TUniConnection();
  ~TUniConnection() override;
  TUniConnection(const TUniConnection&) = delete;
  TUniConnection& operator=(const TUniConnection&) = delete;

  // --- properties ---------------------------------------------------------
  // The logical kind of database ("Oracle"): the dialect callers speak. The
  // back end that carries it is chosen by BackendName.
  const std::string& ProviderName() const { return FProviderName; }
  void SetProviderName(const std::string& name) { FProviderName = name; }
  // "Oracle" (OCI) or "PostgreSQL" (libpq); empty means the provider setting.
  std::string BackendName() const;
  void SetBackendName(const std::string& name);
  bool LoginPrompt() const { return FLoginPrompt; }  // never prompts: kept for callers that set it
  void SetLoginPrompt(bool value) { FLoginPrompt = value; }
  const std::string& Username() const { return FUsername; }
  void SetUsername(const std::string& value) { FUsername = value; }
  const std::string& Password() const { return FPassword; }
  void SetPassword(const std::string& value) { FPassword = value; }
  // A net service name (client connect), "host:port:sid" or "host:port/service" (direct connect).
  const std::string& Server() const { return FServer; }
  void SetServer(const std::string& value) { FServer = value; }
  // Port and Database complete a Server that is a bare host (direct connect, e.g. through a tunnel).
  int Port() const { return FPort; }
  void SetPort(int value) { FPort = value; }
  const std::string& Database() const { return FDatabase; }
  void SetDatabase(const std::string& value) { FDatabase = value; }
  TSpecificOptions& SpecificOptions() { return FSpecificOptions; }
  const TSpecificOptions& SpecificOptions() const { return FSpecificOptions; }
  // The server's version text; empty while disconnected.
  std::string ServerVersion() const;

  // --- state --------------------------------------------------------------
  // Raises the server's (or the client library's) message on failure.
  void Connect();
  void Disconnect();
  bool Connected() const;
  // Outside a transaction every statement is committed on its own.
  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const;
  // Stops the statement that runs on this connection, from any thread (the desktop's
  // Stop): the running call fails with "ORA-01013". Does nothing when disconnected.
  // Must not race with Connect or Disconnect.
  void BreakExecution();

  // The session's row-id column ("ROWID"); raises when not connected.
  std::string RowIdColumn();

  // The connect mode of the "ConnectMode" option ("cmSysDBA", "cmSysOper", anything else normal).
  TConnectMode ConnectMode() const;

  // The back end's live session (for the component's own classes); raises when not connected.
  TDbSession& Session();
  // Grows at every Connect and Disconnect: statements made on an earlier session are stale.
  uint64_t Generation() const { return FGeneration; }

 private:
  std::string FProviderName = "Oracle";
  std::string FBackendName;
  bool FLoginPrompt = false;
  std::string FUsername, FPassword, FServer, FDatabase;
  int FPort = 0;
  TSpecificOptions FSpecificOptions;
  std::unique_ptr<TDbSession> FSession;
  uint64_t FGeneration = 0;
};

}  // namespace qm
