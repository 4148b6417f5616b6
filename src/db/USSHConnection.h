// The SSH tunnel: an SSH session (password authentication, server key checked
// against the known-hosts file of the per-user folder) and a listener on
// 127.0.0.1 whose connections are forwarded to a destination host and port
// through the SSH server. The tunnel owns the session, the listener and the
// forwarding thread.
//
// Threads: opening and closing run on the caller's (main) thread. While the
// tunnel is open, one forwarding thread owns the SSH session and carries the
// traffic: the database client blocks inside its own calls on the main thread
// while it waits for the server, and only a second thread can move its bytes
// meanwhile. Nothing else touches the session until Close has joined it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/UClassRegistry.h"

namespace qm {

class TSSHConnectionOption;

// A listening TCP socket bound to 127.0.0.1.
struct TLocalListener {
  int Fd = -1;
  int Port = 0;
};

// Binds the first free port of startPort .. startPort + tries - 1 on 127.0.0.1
// and listens on it; raises "Can not use SSH tunneling: bing listen port error."
// when every one is taken.
TLocalListener OpenLocalListener(int startPort, int tries);

// "SHA256:" + the unpadded base64 SHA-256 of a server key blob (the form ssh-keygen -l shows).
std::string SSHKeyFingerprint(const std::string& keyBlob);
// Length in bits of a server key blob (RSA and DSA modulus, curve size), 0 when unknown.
int SSHKeyBits(const std::string& keyBlob);

class TSSHConnection : public TObject {
 public:
  static constexpr int DefaultLocalPort = 4217;
  static constexpr int LocalPortTries = 20;
  static constexpr int TimeoutSeconds = 15;

  // Asked when the server's key is unknown or differs from the stored one;
  // true accepts (and stores) the key. Without a prompt such a server is refused.
  using THostKeyPrompt = std::function<bool(const std::string& message)>;

  TSSHConnection();
  ~TSSHConnection() override;
  TSSHConnection(const TSSHConnection&) = delete;
  TSSHConnection& operator=(const TSSHConnection&) = delete;

  std::string Host;
  int Port = 22;
  std::string UserName;
  std::string Password;  // never logged or shown
  std::string AuthenticationKind = "Password";
  // The local end; the next open starts its probe here.
  int LocalPort = DefaultLocalPort;
  // Where the SSH server connects for each forwarded connection; an empty host means the SSH host itself.
  std::string DestHost;
  int DestPort = 0;

  void OptionsToTunnel(const TSSHConnectionOption& options);
  void TunnelToOptions(TSSHConnectionOption& options) const;

  // The known-hosts file (OpenSSH format); by default "known_hosts" in the per-user folder.
  std::string KnownHostsFile() const;
  void SetKnownHostsFile(const std::string& path) { FKnownHostsFile = path; }
  void SetHostKeyPrompt(THostKeyPrompt prompt) { FPrompt = std::move(prompt); }
  // The prompt of tunnels that have none of their own (the desktop interface installs it).
  static void SetDefaultHostKeyPrompt(THostKeyPrompt prompt);

  // Closes an earlier session, connects and authenticates, chooses the local
  // port, checks that the destination can be reached and starts forwarding.
  void Open();
  // Stops forwarding and closes the SSH session; safe to call when closed.
  void Close();
  // Open and forwarding.
  bool Connected() const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
  std::string FKnownHostsFile;
  THostKeyPrompt FPrompt;
};

}  // namespace qm
