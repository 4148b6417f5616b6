#include "db/access/UUniConnection.h"

#include <cstdlib>

#include "common/UFolders.h"
#include "common/UMyIniFile.h"
#include "db/access/OracleUniProvider.h"
#include "db/access/PostgreSQLUniProvider.h"
#include "db/access/UDbSession.h"

namespace qm {

// --- TSpecificOptions --------------------------------------------------------

std::string TSpecificOptions::Values(const std::string& name) const {
  for (const auto& [n, v] : FItems)
    if (SameText(n, name)) return v;
  return "";
}

void TSpecificOptions::SetValues(const std::string& name, const std::string& value) {
  for (auto& item : FItems)
    if (SameText(item.first, name)) {
      item.second = value;
      return;
    }
  FItems.emplace_back(name, value);
}

bool TSpecificOptions::Contains(const std::string& name) const {
  for (const auto& item : FItems)
    if (SameText(item.first, name)) return true;
  return false;
}

void TSpecificOptions::Remove(const std::string& name) {
  for (auto it = FItems.begin(); it != FItems.end(); ++it)
    if (SameText(it->first, name)) {
      FItems.erase(it);
      return;
    }
}

TStringList TSpecificOptions::Text() const {
  TStringList lines;
  for (const auto& [n, v] : FItems) lines.push_back(n + "=" + v);
  return lines;
}

// --- TDatabaseSettings ---------------------------------------------------------

void TDatabaseSettings::Load(const TIniFile& ini) {
  Provider = Trim(ini.ReadString("Database", "Provider", DefaultProvider));
  if (Provider.empty()) Provider = DefaultProvider;
}

void TDatabaseSettings::Save(TIniFile& ini) const { ini.WriteString("Database", "Provider", Provider); }

TDatabaseSettings& TDatabaseSettings::Instance() {
  static TDatabaseSettings settings = [] {
    TDatabaseSettings s;
    std::string path = ConfigIniPath();
    if (FileExists(path)) s.Load(TIniFile(path));
    return s;
  }();
  return settings;
}

namespace {
std::string CanonicalBackend(const std::string& name) {
  if (SameText(name, "Oracle")) return "Oracle";
  if (SameText(name, "PostgreSQL") || SameText(name, "Postgres")) return "PostgreSQL";
  throw Exception("Unknown database provider: \"" + name + "\" (use Oracle or PostgreSQL)");
}
}  // namespace

std::string TDatabaseSettings::EffectiveProvider() {
  const char* env = std::getenv(EnvironmentOverride);
  if (env && *env) return CanonicalBackend(Trim(env));
  return CanonicalBackend(Instance().Provider);
}

// --- TUniConnection -------------------------------------------------------------

TUniConnection::TUniConnection() = default;

TUniConnection::~TUniConnection() {
  try {
    Disconnect();
  } catch (...) {
    // a failing close must not escape a destructor
  }
}

std::string TUniConnection::BackendName() const {
  return FBackendName.empty() ? TDatabaseSettings::EffectiveProvider() : FBackendName;
}

void TUniConnection::SetBackendName(const std::string& name) {
  FBackendName = name.empty() ? std::string() : CanonicalBackend(name);
}

std::string TUniConnection::ServerVersion() const { return FSession ? FSession->ServerVersion() : ""; }

void TUniConnection::Connect() {
  if (Connected()) return;
  std::string backend = BackendName();
  std::unique_ptr<TUniProvider> provider;
  if (backend == "PostgreSQL")
    provider = std::make_unique<TPostgreSQLUniProvider>();
  else
    provider = std::make_unique<TOracleUniProvider>();
  std::unique_ptr<TDbSession> session = provider->CreateSession();
  session->Connect(ResolveConnectInfo(*this));
  FSession = std::move(session);
  ++FGeneration;
}

void TUniConnection::Disconnect() {
  if (!FSession) return;
  std::unique_ptr<TDbSession> session = std::move(FSession);
  ++FGeneration;
  session->Disconnect();
}

bool TUniConnection::Connected() const { return FSession && FSession->Connected(); }

TDbSession& TUniConnection::Session() {
  if (!FSession || !FSession->Connected()) throw Exception("Not connected");
  return *FSession;
}

void TUniConnection::StartTransaction() { Session().StartTransaction(); }
void TUniConnection::Commit() { Session().Commit(); }
void TUniConnection::Rollback() { Session().Rollback(); }
bool TUniConnection::InTransaction() const { return FSession && FSession->Connected() && FSession->InTransaction(); }

TConnectMode TUniConnection::ConnectMode() const {
  std::string mode = FSpecificOptions.Values("ConnectMode");
  if (SameText(mode, "cmSysDBA")) return TConnectMode::cmSysDBA;
  if (SameText(mode, "cmSysOper")) return TConnectMode::cmSysOper;
  return TConnectMode::cmNormal;
}

// --- connect information -----------------------------------------------------------

TDbConnectInfo ResolveConnectInfo(const TUniConnection& connection) {
  TDbConnectInfo info;
  info.Username = connection.Username();
  info.Password = connection.Password();
  info.Mode = connection.ConnectMode();
  std::string server = Trim(connection.Server());
  TStringList parts = SplitString(server, ':');
  if (parts.size() >= 3) {
    // host:port:sid; whatever follows the second colon is the SID
    size_t first = server.find(':');
    size_t second = server.find(':', first + 1);
    info.Direct = true;
    info.Host = Trim(server.substr(0, first));
    info.Port = StrToIntDef(Trim(server.substr(first + 1, second - first - 1)), 0);
    info.Sid = Trim(server.substr(second + 1));
  } else if (SameText(connection.SpecificOptions().Values("Direct"), "True") || connection.Port() > 0) {
    info.Direct = true;
    info.Host = parts.size() == 2 ? Trim(parts[0]) : server;
    info.Port = parts.size() == 2 ? StrToIntDef(Trim(parts[1]), 0) : connection.Port();
    info.Sid = Trim(connection.Database());
  } else {
    info.ServiceName = server.empty() ? Trim(connection.Database()) : server;
  }
  return info;
}

}  // namespace qm
