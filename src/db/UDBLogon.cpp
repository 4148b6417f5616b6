/*
 * Opens, probes and closes the connection of one logon, with an SSH tunnel in front of it when the
 * option asks for one. Each logon fills the option, closes what was open, copies the option to
 * connection and tunnel, and then connects. With a tunnel, the connection's server text is
 * replaced by the tunnel's local end, and the replaced text is kept for names and for later
 * reconnects. The dialog factory and message hook are shared by all logon objects and guarded by
 * one mutex.
 */
#include "db/UDBLogon.h"

#include <algorithm>
#include <mutex>

#include "common/UException.h"
#include "common/ULog.h"
#include "db/UDBLogonOption.h"
#include "db/UOracleDBLogonOption.h"
#include "db/USSHConnection.h"
#include "db/access/UUniConnection.h"
#include "db/access/UUniQuery.h"

namespace qm {

namespace {

// Function-local statics are made on first use, so a hook can be set during static initialisation
// of another unit.
std::mutex& HookMutex() {
  static std::mutex m;
  return m;
}
TDBLogon::TDialogFactory& DialogFactory() {
  static TDBLogon::TDialogFactory factory;
  return factory;
}
TDBLogon::TMessageHook& MessageHook() {
  static TDBLogon::TMessageHook hook;
  return hook;
}

void ShowMessage(const std::string& message) {
  TDBLogon::TMessageHook hook;
  {
    // The hook is copied under the lock and called after it is released. A hook that sets a new
    // hook would otherwise wait for a mutex its own thread already holds.
    std::lock_guard<std::mutex> lock(HookMutex());
    hook = MessageHook();
  }
  if (hook)
    hook(message);
  else
    TLog::Global().Error(message);
}

}  // namespace

// Must run before the first TDBLogon is made, because the constructor asks the class registry for
// the option by name.
void RegisterLogonClasses() {
  RegisterClass<TOracleDBLogonOption>();
}

void TDBLogon::SetDialogFactory(TDialogFactory factory) {
  std::lock_guard<std::mutex> lock(HookMutex());
  DialogFactory() = std::move(factory);
}

void TDBLogon::SetMessageHook(TMessageHook hook) {
  std::lock_guard<std::mutex> lock(HookMutex());
  MessageHook() = std::move(hook);
}

TDBLogon::TDBLogon(const std::string& kindName)
    : FKindName(kindName),
      FConnection(std::make_unique<TUniConnection>()),
      FTunnel(std::make_unique<TSSHConnection>()) {
  FConnection->SetProviderName(kindName);
  FConnection->SetLoginPrompt(false);
  FLogonOption = TClassRegistry::CreateAs<TDBLogonOption>(QualifiedClassName(kindName + "DBLogonOption"));
  TDialogFactory factory;
  {
    std::lock_guard<std::mutex> lock(HookMutex());
    factory = DialogFactory();
  }
  // The factory receives this half-built object, so the connection, tunnel and option must exist
  // by now. An empty factory leaves no dialog, and LogonFromDialog then returns false.
  if (factory) FDialog = factory(*this);
  FLogonOption->ConnectionCreated(*FConnection);
}

TDBLogon::~TDBLogon() {
  try {
    // An exception leaving a destructor would end the program, hence the catch.
    Disconnect();
  } catch (const std::exception&) {
    // Nothing useful can be done with a failing disconnect while going away.
  }
}

// --- logons --------------------------------------------------------------------------

namespace {
// How logon failures name the database: the server text the user gave ("host:port:sid",
// "host:port/service" or a net service name), quoted; the connection's database
// property is empty for Oracle.
std::string DatabaseName(const TUniConnection& connection) {
  const std::string& name = connection.Database().empty() ? connection.Server() : connection.Database();
  return "\"" + name + "\"";
}
}  // namespace

bool TDBLogon::LogonFromIni(const std::string& fileName, const std::string& section) {
  // Loading comes before Disconnect, so a section that fails to load leaves the current connection
  // open.
  FLogonOption->LoadFromIni(fileName, section);
  Disconnect();
  FLogonOption->ConfigureConnection(*FConnection, *FTunnel);
  // Taken before the tunnel opens, because OpenTunnelFor rewrites the server text and a failure
  // message would then name the local end.
  const std::string database = DatabaseName(*FConnection);
  if (FLogonOption->UseSSH) {
    try {
      OpenTunnelFor(*FConnection);
    } catch (const std::exception& e) {
      throw Exception("Can not log on to database " + database +
                      " with the session file's logon. At SSH connect: " + e.what());
    }
  }
  try {
    FConnection->Connect();
  } catch (const std::exception& e) {
    // The tunnel was opened for this connect alone, so it does not outlive the failure.
    FTunnel->Close();
    throw Exception("Can not log on to database " + database + " with the session file's logon. " + e.what());
  }
  FLogonOption->AfterLogon(*FConnection);
  TLog::Global().Info("Logged on with the session file's logon: connected to " + ConnectionName());
  return Connected();
}

bool TDBLogon::LogonFromParams(const TStringList& params) {
  FLogonOption->LoadFromParams(params);
  // Command-line parameters never describe a tunnel.
  FLogonOption->UseSSH = false;
  Disconnect();
  FLogonOption->ConfigureConnection(*FConnection, *FTunnel);
  const std::string database = DatabaseName(*FConnection);
  try {
    FConnection->Connect();
  } catch (const std::exception& e) {
    throw Exception("Can not log on to database " + database + " with the command-line logon. " + e.what());
  }
  FLogonOption->AfterLogon(*FConnection);
  TLog::Global().Info("Logged on with the command-line logon: connected to " + ConnectionName());
  return Connected();
}

bool TDBLogon::LogonFromDialog() {
  if (!FDialog) return false;
  // The dialog's answer, not the connection's state: a connect the user
  // abandoned may still be running on another thread.
  return FDialog->ShowLogon(*this);
}

void TDBLogon::DoConnect() {
  if (FLogonOption->UseSSH)
    OpenTunnelFor(*FConnection);
  else
    FTunnel->Close();
  try {
    FConnection->Connect();
  } catch (...) {
    // The exception goes on unchanged after the tunnel is closed, so callers still see the
    // server's own message.
    FTunnel->Close();
    throw;
  }
  FLogonOption->AfterLogon(*FConnection);
}

// The connection's server text "host:port:sid" or "host:port/service" gives the
// tunnel its destination; the connection then goes to the tunnel's local end and
// keeps its SID or service name.
void TDBLogon::OpenTunnelFor(TUniConnection& connection) {
  // A connection still pointed at an earlier tunnel's local end goes where that tunnel went.
  std::string server = connection.Server();
  if (!FTunnelledServer.empty() && server == FTunnelEndServer) server = FTunnelledServer;
  if (!IsDirectServerText(server)) {
    throw Exception(
        "An SSH tunnel needs the protocol \"" + std::string(ProtocolTCP) +
        "\" with host, port and SID (or host, port and service name); a net service name is resolved "
        "by the Oracle client and can not go through the tunnel.");
  }
  // host, port and the rest: ":sid" or "/service"
  const size_t slash = server.find('/');
  // A slash marks a service name only when no colon follows it and at most one precedes it.
  // "db1:1521/sales" and "db1/sales" pass; two colons before the slash mean the host:port:sid
  // form.
  const bool byService = slash != std::string::npos && server.find(':', slash) == std::string::npos &&
                         std::count(server.begin(), server.begin() + static_cast<long>(slash), ':') <= 1;
  size_t first = server.find(':');
  if (byService && first > slash) first = std::string::npos;
  // For "db1:1521:ORCL" the host ends at 3 and the rest starts at 8, giving "db1", 1521 and
  // ":ORCL". For "db1/sales" there is no colon, so the host ends at the slash and port stays 0.
  const size_t hostEnd = first != std::string::npos ? first : slash;
  const size_t restBegin = byService ? slash : server.find(':', first + 1);
  std::string host = server.substr(0, hostEnd);
  int64_t port = 0;
  if (first != std::string::npos)
    port = TryStrToInt64(server.substr(first + 1, restBegin - first - 1)).value_or(0);
  std::string rest = server.substr(restBegin);  // ":SID" or "/service"
  // A port that is missing, not a number or out of range, such as 70000, gives way to the
  // connection's own port, and then to Oracle's usual 1521.
  int destPort = port > 0 && port <= 65535 ? static_cast<int>(port)
                 : connection.Port() > 0   ? connection.Port()
                                           : 1521;
  FTunnel->DestHost = host;
  FTunnel->DestPort = destPort;
  FTunnel->Open();
  // Both texts are set only after Open succeeded: a failed tunnel leaves the connection's server
  // text as it was, and LocalPort is read once the tunnel is up.
  FTunnelledServer = server;
  FTunnelEndServer = "127.0.0.1:" + IntToStr(FTunnel->LocalPort) + rest;
  connection.SetServer(FTunnelEndServer);
}

void TDBLogon::Disconnect() {
  FConnection->Disconnect();
  FTunnel->Close();
}

bool TDBLogon::Connected() const {
  return FConnection->Connected();
}

bool TDBLogon::EnsureConnected() {
  // A probe that answers ends the method here. Any failure, a closed connection included, falls
  // through to one reconnect attempt with the values the option still holds.
  try {
    TUniQuery query(FConnection.get());
    query.SetSQL("select sysdate from dual");
    query.Open();
    query.Close();
    return true;
  } catch (const std::exception& e) {
    TLog::Global().Warn("The database connection does not answer: " + std::string(e.what()));
  }
  try {
    Disconnect();
    FLogonOption->ConfigureConnection(*FConnection, *FTunnel);
    DoConnect();
  } catch (const std::exception& e) {
    // The failure is shown instead of raised, and the caller learns of it from the returned
    // connection state.
    ShowMessage(e.what());
  }
  return Connected();
}

std::string TDBLogon::ConnectionName() const {
  // The replaced server text counts only while the tunnel is up, since it stays stored after the
  // tunnel closes.
  if (FTunnel->Connected() && !FTunnelledServer.empty()) {
    return ConnectionNameOf(FConnection->Username(), FTunnelledServer, FConnection->Port(),
                            FConnection->Database());
  }
  return FLogonOption->ConnectionName(*FConnection);
}

}  // namespace qm
