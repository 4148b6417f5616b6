/*
 * Turns logon properties and settings into connect information, opens a back-end session with it
 * and forwards transaction calls to that session. Each connection owns at most one session and
 * raises a generation number whenever it gains or drops one. Settings come from a shared holder
 * filled once from the ini file, and values set on a connection win over them. Blocking calls are
 * wrapped in guards that register a cancel; an interrupt request sets a flag and wakes a watcher
 * thread, which runs those cancels if calls are still in flight after a grace period.
 */
#include "db/access/UUniConnection.h"

#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "common/UFolders.h"
#include "common/UMyIniFile.h"
#include "common/USettings.h"
#include "db/access/OracleUniProvider.h"
#include "db/access/PostgreSQLUniProvider.h"
#include "db/access/UDbSession.h"

namespace qm {

// --- TSpecificOptions --------------------------------------------------------

std::string TSpecificOptions::Values(const std::string& name) const {
  for (const auto& [n, v] : FItems)
    if (SameText(n, name)) return v;
  // A name set to an empty value gives the same result as a missing one; Contains tells them
  // apart.
  return "";
}

void TSpecificOptions::SetValues(const std::string& name, const std::string& value) {
  for (auto& item : FItems)
    if (SameText(item.first, name)) {
      // Only the value changes, so the first spelling of the name stays: setting "direct" after
      // "Direct" still lists "Direct=...".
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
      // Erasing invalidates the loop's iterator, so the return has to follow. One removal is
      // enough because SetValues never adds a second entry for a name.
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
  // Also reads KeepAlive, which is in minutes. Text that is no number or lies outside 0 to 86400
  // leaves the member as it was: "90000" keeps the default, whereas the same text as a connection
  // option raises in OptionNumber.
  auto seconds = [&](const char* key, int fallback) {
    auto v = TryStrToInt64(Trim(ini.ReadString("Database", key, "")));
    return v && *v >= 0 && *v <= 86400 ? static_cast<int>(*v) : fallback;
  };
  ConnectTimeout = seconds("ConnectTimeout", ConnectTimeout);
  CallTimeout = seconds("CallTimeout", CallTimeout);
  KeepAlive = seconds("KeepAlive", KeepAlive);
  // Recorded apart from the value, because a written 5 and the default 5 would otherwise look the
  // same to ResolveConnectInfo.
  KeepAliveGiven = !Trim(ini.ReadString("Database", "KeepAlive", "")).empty();
  DateLanguage = Trim(ini.ReadString("Database", "DateLanguage", DateLanguage));
  if (DateLanguage.empty()) DateLanguage = "AMERICAN";
}

void TDatabaseSettings::Save(TIniFile& ini) const {
  ini.WriteString("Database", "Provider", Provider);
  ini.WriteString("Database", "ConnectTimeout", IntToStr(ConnectTimeout));
  ini.WriteString("Database", "CallTimeout", IntToStr(CallTimeout));
  ini.WriteString("Database", "KeepAlive", IntToStr(KeepAlive));
  ini.WriteString("Database", "DateLanguage", DateLanguage);
}

std::string TDatabaseSettings::SessionDateLanguage() const {
  const std::string chosen = Trim(TOracleSettings::Instance().NLS_DATE_LANGUAGE);
  return chosen.empty() ? DateLanguage : chosen;
}

TDatabaseSettings& TDatabaseSettings::Instance() {
  // Initialised once, even when several threads arrive together, so later edits of the ini file
  // are not picked up. Callers share this one mutable object.
  static TDatabaseSettings settings = [] {
    TDatabaseSettings s;
    std::string path = ConfigIniPath();
    if (FileExists(path)) s.Load(TIniFile(path));
    return s;
  }();
  return settings;
}

namespace {
// Gives each accepted spelling one canonical form, so Connect can compare with ==; "postgres"
// becomes "PostgreSQL".
std::string CanonicalBackend(const std::string& name) {
  if (SameText(name, "Oracle")) return "Oracle";
  if (SameText(name, "PostgreSQL") || SameText(name, "Postgres")) return "PostgreSQL";
  throw Exception("Unknown database provider: \"" + name + "\" (use Oracle or PostgreSQL)");
}
}  // namespace

std::string TDatabaseSettings::EffectiveProvider() {
  const char* env = std::getenv(EnvironmentOverride);
  // Returns before Instance() is touched, so a provider name in config.ini that would raise does
  // no harm while the override is set.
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
  // The connection's own choice comes first, then the environment, then config.ini. The last two
  // are looked up at each call, not stored.
  return FBackendName.empty() ? TDatabaseSettings::EffectiveProvider() : FBackendName;
}

void TUniConnection::SetBackendName(const std::string& name) {
  FBackendName = name.empty() ? std::string() : CanonicalBackend(name);
}

std::string TUniConnection::RowIdColumn() {
  return Session().RowIdColumn();
}

std::string TUniConnection::ServerVersion() const {
  return FSession ? FSession->ServerVersion() : "";
}

void TUniConnection::Connect() {
  if (Connected()) return;
  std::string backend = BackendName();
  std::unique_ptr<TUniProvider> provider;
  if (backend == "PostgreSQL")
    provider = std::make_unique<TPostgreSQLUniProvider>();
  else
    provider = std::make_unique<TOracleUniProvider>();
  std::unique_ptr<TDbSession> session = provider->CreateSession();
  // Connects through a local pointer. If this raises, FSession and FGeneration keep their former
  // values and the half-made session is destroyed.
  session->Connect(ResolveConnectInfo(*this));
  FSession = std::move(session);
  ++FGeneration;
}

void TUniConnection::Disconnect() {
  if (!FSession) return;
  // The session is taken out of the member first, so even if its Disconnect raises, this object
  // counts as disconnected and earlier statements are stale.
  std::unique_ptr<TDbSession> session = std::move(FSession);
  ++FGeneration;
  session->Disconnect();
}

bool TUniConnection::Connected() const {
  return FSession && FSession->Connected();
}

TDbSession& TUniConnection::Session() {
  if (!FSession || !FSession->Connected()) throw Exception("Not connected");
  return *FSession;
}

void TUniConnection::StartTransaction() {
  Session().StartTransaction();
}
void TUniConnection::Commit() {
  Session().Commit();
}
void TUniConnection::Rollback() {
  Session().Rollback();
}
namespace {
// Number of live guards, with or without a cancel. Requests are ignored while it is 0.
std::atomic<int> GDbCallsInFlight{0};
std::atomic<bool> GDbCallInterrupt{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "a signal handler sets these");

// The watcher of blocking calls: woken by RequestDbCallInterrupt through a semaphore
// (sem_post may be called from a signal handler), it waits the grace and then runs the
// cancel of the call still in flight. It lives as long as the process.
sem_t GWatcherWake;
std::atomic<bool> GWatcherReady{false};
std::once_flag GWatcherOnce;
// Held while cancels run as well as while the list changes. A guard's destructor therefore waits
// for a running cancel, and FCancel cannot vanish beneath it.
std::mutex GCancelMutex;
// The cancels of the guarded calls in flight, oldest first; several threads may each
// have calls in flight (a folder loaded over several connections), and on each thread
// only its innermost call is cancelled.
std::vector<std::pair<std::thread::id, std::function<void()>*>> GCancels;

// Walks from newest to oldest and takes the first entry of each thread. With A1, B1, A2 registered
// in that order by threads A and B, it runs A2 and B1 and skips A1. The caller holds GCancelMutex,
// so a cancel must not create or destroy a guard, which would lock it again.
void RunInnermostCancels() {
  std::vector<std::thread::id> done;
  for (auto it = GCancels.rbegin(); it != GCancels.rend(); ++it) {
    if (std::find(done.begin(), done.end(), it->first) != done.end()) continue;
    // Marked even when the cancel has already run, so a repeated request does not move on to the
    // thread's outer call.
    done.push_back(it->first);
    std::function<void()>& cancel = *it->second;
    if (cancel) {
      cancel();
      cancel = nullptr;  // once
    }
  }
}

void StartWatcher() {
  // Without a semaphore GWatcherReady stays false; requests then still set the flag that
  // Interrupted() reports, but no cancel is run.
  if (sem_init(&GWatcherWake, 0, 0) != 0) return;
  std::thread([] {
    for (;;) {
      // A signal can end the wait early with an error; the loop simply waits again.
      if (sem_wait(&GWatcherWake) != 0) continue;
      // Sleeps without the lock, so calls can finish and new guards can register during the grace.
      std::this_thread::sleep_for(std::chrono::milliseconds(TDbCallGuard::GraceMs));
      std::lock_guard<std::mutex> lock(GCancelMutex);
      // Checked again after the grace: if all calls ended meanwhile, the last guard has cleared
      // the flag and nothing is cancelled.
      if (GDbCallInterrupt.load()) RunInnermostCancels();
    }
  }).detach();
  // Set last, so that sem_post is never reached before the semaphore has been initialised.
  GWatcherReady.store(true);
}
}  // namespace

// Counts the call without registering a cancel: the watcher has nothing to run for it, and the
// code inside has to ask Interrupted() itself.
TDbCallGuard::TDbCallGuard() noexcept {
  GDbCallsInFlight.fetch_add(1);
}
TDbCallGuard::TDbCallGuard(std::function<void()> cancel) : FCancel(std::move(cancel)) {
  std::call_once(GWatcherOnce, StartWatcher);
  {
    std::lock_guard<std::mutex> lock(GCancelMutex);
    // The list keeps the address of the member, so the guard must stay at one place in memory
    // until its destructor removes the entry.
    GCancels.emplace_back(std::this_thread::get_id(), &FCancel);
  }
  GDbCallsInFlight.fetch_add(1);
}
TDbCallGuard::~TDbCallGuard() {
  // fetch_sub returns the count before the subtraction, so 1 means the last guard is leaving.
  // Clearing the flag then keeps an old request from stopping the next call.
  if (GDbCallsInFlight.fetch_sub(1) == 1) GDbCallInterrupt.store(false);
  std::lock_guard<std::mutex> lock(GCancelMutex);
  for (auto it = GCancels.begin(); it != GCancels.end(); ++it)
    if (it->second == &FCancel) {
      GCancels.erase(it);
      break;
    }
}
bool TDbCallGuard::Interrupted() noexcept {
  return GDbCallInterrupt.load();
}
void RequestDbCallInterrupt() noexcept {
  if (GDbCallsInFlight.load() == 0) return;
  // The flag is set before the wake-up because the watcher tests it. Only lock-free atomics and
  // sem_post are used here, as a signal handler requires; a mutex would not be allowed.
  GDbCallInterrupt.store(true);
  if (GWatcherReady.load()) sem_post(&GWatcherWake);
}

void TUniConnection::BreakExecution() {
  if (FSession) FSession->Cancel();
}

bool TUniConnection::InTransaction() const {
  return FSession && FSession->Connected() && FSession->InTransaction();
}

TConnectMode TUniConnection::ConnectMode() const {
  std::string mode = FSpecificOptions.Values("ConnectMode");
  if (SameText(mode, "cmSysDBA")) return TConnectMode::cmSysDBA;
  if (SameText(mode, "cmSysOper")) return TConnectMode::cmSysOper;
  return TConnectMode::cmNormal;
}

// --- connect information -----------------------------------------------------------

namespace {

// A whole number of seconds or minutes from a specific option, else the fallback.
int OptionNumber(const TUniConnection& connection, const char* name, int fallback) {
  const std::string text = Trim(connection.SpecificOptions().Values(name));
  // Blank means not set, while "0" is a real value and overrides a nonzero setting.
  if (text.empty()) return fallback;
  auto v = TryStrToInt64(text);
  if (!v || *v < 0 || *v > 86400)
    throw Exception(std::string("Invalid ") + name + " option: \"" + text + "\"");
  return static_cast<int>(*v);
}

// Connect strings that only the client understands: Easy Connect Plus with several hosts
// ("h1,h2:1521/svc"), a protocol ("tcps://"), parameters ("?connect_timeout=5"), a server
// type or instance ("/svc:dedicated", "/svc/inst") or an IPv6 address ("[::1]"). They go to the client
// untouched.
bool IsClientOnlyForm(const std::string& server) {
  return server.find_first_of(",?[] \t") != std::string::npos || server.find("//") != std::string::npos;
}

// "host:port/service" or "host/service" (the easy-connect form): host, port (0 when
// absent) and service. False for any other text.
bool SplitServiceForm(const std::string& server, std::string& host, int& port, std::string& service) {
  if (IsClientOnlyForm(server)) return false;
  const size_t slash = server.find('/');
  // Refuses "/svc", which has no host, and "host/svc/inst", whose second slash names an instance.
  if (slash == std::string::npos || slash == 0 || server.find('/', slash + 1) != std::string::npos)
    return false;
  const std::string hostPort = server.substr(0, slash);
  service = Trim(server.substr(slash + 1));
  if (service.empty() || service.find(':') != std::string::npos) return false;
  const size_t colon = hostPort.find(':');
  if (colon == std::string::npos) {
    host = Trim(hostPort);
    port = 0;
    return !host.empty();
  }
  // A second colon before the slash, as in "a:1:b/svc", fits neither direct form.
  if (hostPort.find(':', colon + 1) != std::string::npos) return false;
  host = Trim(hostPort.substr(0, colon));
  auto p = TryStrToInt64(Trim(hostPort.substr(colon + 1)));
  if (host.empty() || !p || *p <= 0 || *p > 65535) return false;
  port = static_cast<int>(*p);
  return true;
}

}  // namespace

bool IsDirectServerText(const std::string& server) {
  std::string host, service;
  int port = 0;
  const std::string text = Trim(server);
  // Three parts mean at least two colons. These tests have to agree with the first two branches of
  // ResolveConnectInfo, which decide how the same text is really used.
  return (SplitString(text, ':').size() >= 3 && text.find('/') == std::string::npos &&
          !IsClientOnlyForm(text)) ||
         SplitServiceForm(text, host, port, service);
}

TDbConnectInfo ResolveConnectInfo(const TUniConnection& connection) {
  TDbConnectInfo info;
  info.Username = connection.Username();
  info.Password = connection.Password();
  info.Mode = connection.ConnectMode();
  const TDatabaseSettings& settings = TDatabaseSettings::Instance();
  info.ConnectTimeout = OptionNumber(connection, "ConnectTimeout", settings.ConnectTimeout);
  info.CallTimeout = OptionNumber(connection, "CallTimeout", settings.CallTimeout);
  info.KeepAlive = OptionNumber(connection, "KeepAlive", settings.KeepAlive);
  info.KeepAliveExplicit =
      settings.KeepAliveGiven || !Trim(connection.SpecificOptions().Values("KeepAlive")).empty();
  const std::string language = Trim(connection.SpecificOptions().Values("DateLanguage"));
  info.DateLanguage = language.empty() ? settings.SessionDateLanguage() : language;
  std::string server = Trim(connection.Server());
  TStringList parts = SplitString(server, ':');
  std::string host, service;
  int port = 0;
  // The forms are tried from the most to the least specific. A server text that carries its own
  // service or SID wins over the Direct option and the Database property.
  if (SplitServiceForm(server, host, port, service)) {
    // host:port/service: a pluggable database registers a service name, not a SID
    info.Direct = true;
    info.ByServiceName = true;
    info.Host = host;
    // "db1/sales" has no port of its own, so the connection's Port fills in.
    info.Port = port > 0 ? port : connection.Port();
    info.Sid = service;
  } else if (parts.size() >= 3 && server.find('/') == std::string::npos && !IsClientOnlyForm(server)) {
    // host:port:sid; whatever follows the second colon is the SID
    size_t first = server.find(':');
    // For "db1:1521:orcl" the colons are at 3 and 8, so the port is the 4 characters from 4 on and
    // the SID starts at 9.
    size_t second = server.find(':', first + 1);
    info.Direct = true;
    info.Host = Trim(server.substr(0, first));
    info.Port = StrToIntDef(Trim(server.substr(first + 1, second - first - 1)), 0);
    info.Sid = Trim(server.substr(second + 1));
  } else if (SameText(connection.SpecificOptions().Values("Direct"), "True") || connection.Port() > 0) {
    info.Direct = true;
    // A port written in the server text wins: "db1:1600" uses 1600 whatever Port says. Port
    // applies only when the text does not split into two parts.
    info.Host = parts.size() == 2 ? Trim(parts[0]) : server;
    info.Port = parts.size() == 2 ? StrToIntDef(Trim(parts[1]), 0) : connection.Port();
    info.Sid = Trim(connection.Database());
    // A database given as "/service" names a service.
    if (!info.Sid.empty() && info.Sid[0] == '/') {
      info.ByServiceName = true;
      info.Sid = Trim(info.Sid.substr(1));
    }
  } else {
    // What is left goes to the back end as one name, including the client-only forms when neither
    // Direct nor Port is set. Database stands in when Server is empty.
    info.ServiceName = server.empty() ? Trim(connection.Database()) : server;
  }
  return info;
}

}  // namespace qm
