// The logon of one database kind: owns the connection, the SSH tunnel, the
// logon option of the kind (made by name) and, in the desktop interface, the
// logon dialog. Logs on from a session file's logon section, from
// command-line parameters or through the dialog, and keeps the connection
// alive for long-lived windows.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/UClassRegistry.h"
#include "common/UTextUtils.h"

namespace qm {

class TUniConnection;
class TSSHConnection;
class TDBLogonOption;
class TDBLogon;

// The logon dialog as the logon sees it; the desktop interface supplies it.
class TLogonDialog {
 public:
  virtual ~TLogonDialog() = default;
  // Shows the dialog in logon mode; true when the connection is open afterwards.
  virtual bool ShowLogon(TDBLogon& logon) = 0;
};

class TDBLogon : public TObject {
 public:
  // Makes the dialog of a new logon object (none in command-line runs).
  using TDialogFactory = std::function<std::unique_ptr<TLogonDialog>(TDBLogon&)>;
  // Shows a message to the user (EnsureConnected's failed reconnect).
  using TMessageHook = std::function<void(const std::string& message)>;

  // Creates the connection, the tunnel, the dialog and the logon option of the
  // kind ("U" + kind + "DBLogonOption.T" + kind + "DBLogonOption", made by name).
  explicit TDBLogon(const std::string& kindName = "Oracle");
  ~TDBLogon() override;
  TDBLogon(const TDBLogon&) = delete;
  TDBLogon& operator=(const TDBLogon&) = delete;

  const std::string& KindName() const { return FKindName; }
  TUniConnection& Connection() { return *FConnection; }
  TSSHConnection& Tunnel() { return *FTunnel; }
  TDBLogonOption& LogonOption() { return *FLogonOption; }

  // Loads the section, configures the connection (and tunnel) and connects.
  // Raises "Can not log on to database "<server>" with the session file's logon. [At SSH connect:
  // ]<message>".
  bool LogonFromIni(const std::string& fileName, const std::string& section);
  // Loads the parameters, configures the connection and connects without a tunnel.
  // Raises "Can not log on to database "<server>" with the command-line logon. <message>".
  bool LogonFromParams(const TStringList& params);
  // Shows the dialog; false when there is none or the connection stays closed.
  bool LogonFromDialog();
  // Connects a configured connection: through the tunnel when the option's
  // UseSSH is set (the tunnel is opened first and the connection pointed at
  // its local end), directly otherwise.
  void DoConnect();
  // Closes the connection, then the tunnel.
  void Disconnect();
  bool Connected() const;
  // Probes the connection with "select sysdate from dual"; when that fails,
  // connects again and shows a failure's message. Never raises.
  bool EnsureConnected();
  // The connection's name for titles, logs and saved connections
  // ("scott@db1:1521:ORCL"). Through a tunnel it names the database host, not
  // the tunnel's local end, so that two tunnelled databases keep apart.
  std::string ConnectionName() const;

  static void SetDialogFactory(TDialogFactory factory);
  static void SetMessageHook(TMessageHook hook);

 private:
  void OpenTunnelFor(TUniConnection& connection);

  std::string FKindName;
  std::unique_ptr<TUniConnection> FConnection;
  std::unique_ptr<TSSHConnection> FTunnel;
  std::unique_ptr<TDBLogonOption> FLogonOption;
  std::unique_ptr<TLogonDialog> FDialog;
  std::string FTunnelledServer;  // the server text the tunnel replaced
  std::string FTunnelEndServer;  // the server text that points at the tunnel's local end
};

// Registers the logon classes made by name (the Oracle logon option).
void RegisterLogonClasses();

}  // namespace qm
