/*
 * Forwards connections made to a local loopback port through an SSH session to a destination host
 * and port. Open does the setup on the caller's thread: connect, check the server key, log on,
 * listen, try one channel; it then starts a thread running TImpl::Run. From that moment until the
 * thread is joined, the session belongs to that thread, because a libssh2 session must not be used
 * by two threads at once. Meanwhile the caller's side deals with it through Stop, the wake pipe,
 * Alive and the queued warnings. Close stops the thread before it ends the session.
 */
#include "db/USSHConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libssh2.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "common/UException.h"
#include "common/UFolders.h"
#include "common/ULog.h"
#include "common/UTextUtils.h"
#include "db/USSHConnectionOption.h"

namespace qm {

namespace {

constexpr size_t ForwardBufferSize = 32 * 1024;
// Upper limit of one idle wait, and so also how soon Run gets back to keepalives and to channel
// frees that would have blocked.
constexpr int IdlePollMs = 100;
constexpr int CloseTimeoutMs = 2000;
constexpr int KeepAliveSeconds = 30;

// Guards DefaultPrompt, which takes no lock itself: hold this mutex while reading or replacing the
// prompt. Being function-local, both objects exist before their first use, even during static
// initialisation.
std::mutex& PromptMutex() {
  static std::mutex m;
  return m;
}
TSSHConnection::THostKeyPrompt& DefaultPrompt() {
  static TSSHConnection::THostKeyPrompt prompt;
  return prompt;
}

void InitLibssh2() {
  // libssh2_init is not thread-safe, so the first of several tunnels opening at once has to do it
  // alone.
  static std::once_flag once;
  std::call_once(once, [] { libssh2_init(0); });
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  // The reset to -1 makes a second call harmless. Run and Shutdown both close the listener and
  // depend on this.
  fd = -1;
}

void SetNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

std::string SessionError(LIBSSH2_SESSION* session) {
  char* msg = nullptr;
  int len = 0;
  // The message stays owned by the session (last argument 0), so it is copied at once; the session
  // must still exist when this is called.
  libssh2_session_last_error(session, &msg, &len, 0);
  return msg && len > 0 ? std::string(msg, static_cast<size_t>(len)) : std::string("unknown error");
}

// libssh2 writes with send(); MSG_NOSIGNAL keeps a server that went away from
// killing the process with SIGPIPE.
LIBSSH2_SEND_FUNC(SendNoSignal) {
  (void)abstract;
  ssize_t n = ::send(socket, buffer, length, flags | MSG_NOSIGNAL);
  // libssh2 expects its callbacks to return the negated errno, which is how it recognises -EAGAIN
  // as "try again later".
  return n < 0 ? -errno : n;
}
LIBSSH2_RECV_FUNC(RecvSocket) {
  (void)abstract;
  ssize_t n = ::recv(socket, buffer, length, flags);
  return n < 0 ? -errno : n;
}

// Connects a TCP socket to host:port within the timeout; raises with the reason.
int ConnectTcp(const std::string& host, int port, int timeoutMs) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  std::string where = host + ":" + IntToStr(port);
  int rc = ::getaddrinfo(host.c_str(), IntToStr(port).c_str(), &hints, &found);
  if (rc != 0) throw Exception("Can not find the SSH server " + where + ": " + gai_strerror(rc));
  std::string reason = "no address";
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    // A blocking connect would wait as long as the system likes; non-blocking mode lets poll apply
    // the timeout.
    SetNonBlocking(fd);
    int c = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (c != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      // The socket turns writable after a failed connect too, so SO_ERROR has to tell the outcome.
      // It is put into errno because the failure branch below takes its reason from there.
      if (::poll(&p, 1, timeoutMs) == 1) {
        int err = 0;
        socklen_t len = sizeof(err);
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        c = err == 0 ? 0 : -1;
        errno = err;
      } else {
        errno = ETIMEDOUT;
      }
    }
    if (c != 0) {
      reason = std::strerror(errno);
      CloseFd(fd);
      continue;
    }
    // Non-blocking mode was needed only for the timed connect and is taken off again.
    int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Sends small packets at once; database traffic is largely short requests and replies, which
    // would otherwise be held back to be combined.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  }
  ::freeaddrinfo(found);
  if (fd < 0) throw Exception("Can not connect to the SSH server " + where + ": " + reason);
  return fd;
}

// Reads a big-endian length-prefixed field of an SSH key blob.
bool ReadBlobField(const std::string& blob, size_t& pos, std::string& out) {
  if (pos + 4 > blob.size()) return false;
  uint32_t len = (static_cast<uint32_t>(static_cast<unsigned char>(blob[pos])) << 24) |
                 (static_cast<uint32_t>(static_cast<unsigned char>(blob[pos + 1])) << 16) |
                 (static_cast<uint32_t>(static_cast<unsigned char>(blob[pos + 2])) << 8) |
                 static_cast<uint32_t>(static_cast<unsigned char>(blob[pos + 3]));
  pos += 4;
  // Compared with the bytes left rather than as pos + len, which could overflow for a huge length
  // where size_t has 32 bits.
  if (len > blob.size() - pos) return false;
  out = blob.substr(pos, len);
  pos += len;
  return true;
}

// Leading zero bytes do not count, since SSH puts one before a number whose top bit is set. A
// 2048-bit modulus therefore has 257 bytes: (257 - 1 - 1) * 8 = 2040, plus 8 bits of the top byte,
// gives 2048.
int MpintBits(const std::string& mpint) {
  size_t i = 0;
  while (i < mpint.size() && mpint[i] == '\0') ++i;
  if (i == mpint.size()) return 0;
  int bits = static_cast<int>((mpint.size() - i - 1) * 8);
  for (auto top = static_cast<unsigned char>(mpint[i]); top; top >>= 1) ++bits;
  return bits;
}

// The session and the known-hosts functions use different constants for the same key types, so the
// value can not be passed straight through.
int KnownHostKeyType(int hostKeyType) {
  switch (hostKeyType) {
    case LIBSSH2_HOSTKEY_TYPE_RSA:
      return LIBSSH2_KNOWNHOST_KEY_SSHRSA;
    case LIBSSH2_HOSTKEY_TYPE_DSS:
      return LIBSSH2_KNOWNHOST_KEY_SSHDSS;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256:
      return LIBSSH2_KNOWNHOST_KEY_ECDSA_256;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384:
      return LIBSSH2_KNOWNHOST_KEY_ECDSA_384;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521:
      return LIBSSH2_KNOWNHOST_KEY_ECDSA_521;
    case LIBSSH2_HOSTKEY_TYPE_ED25519:
      return LIBSSH2_KNOWNHOST_KEY_ED25519;
    default:
      return LIBSSH2_KNOWNHOST_KEY_UNKNOWN;
  }
}

}  // namespace

// --- listener and key texts -----------------------------------------------------

TLocalListener OpenLocalListener(int startPort, int tries) {
  for (int i = 0; i < tries; ++i) {
    int port = startPort + i;
    if (port <= 0 || port > 65535) break;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) break;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Only 127.0.0.1: nobody else on the network may use the tunnel.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && ::listen(fd, 16) == 0) {
      // Accept calls accept4 until nothing is waiting; on a blocking socket that last call would
      // stop the whole tunnel.
      SetNonBlocking(fd);
      return {fd, port};
    }
    ::close(fd);
  }
  throw Exception("Can not use SSH tunneling: bing listen port error.");
}

std::string SSHKeyFingerprint(const std::string& keyBlob) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(keyBlob.data(), keyBlob.size(), digest, &len, EVP_sha256(), nullptr);
  // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a NUL:
  // 32 digest bytes need 44 + 1. After the "=" is removed, 43 characters remain, the form OpenSSH
  // prints.
  std::string b64(4 * ((len + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b64.data()), digest, static_cast<int>(len));
  b64.resize(static_cast<size_t>(n));
  while (!b64.empty() && b64.back() == '=') b64.pop_back();
  return "SHA256:" + b64;
}

int SSHKeyBits(const std::string& keyBlob) {
  size_t pos = 0;
  std::string type, a, b;
  if (!ReadBlobField(keyBlob, pos, type)) return 0;
  // An RSA blob holds the exponent before the modulus, so the second number is measured; a DSS
  // blob starts with its prime. The other types have a size fixed by their name. 0 stands for an
  // unknown type or a damaged blob.
  if (type == "ssh-rsa")
    return ReadBlobField(keyBlob, pos, a) && ReadBlobField(keyBlob, pos, b) ? MpintBits(b) : 0;
  if (type == "ssh-dss") return ReadBlobField(keyBlob, pos, a) ? MpintBits(a) : 0;
  if (type == "ssh-ed25519") return 256;
  if (type == "ecdsa-sha2-nistp256") return 256;
  if (type == "ecdsa-sha2-nistp384") return 384;
  if (type == "ecdsa-sha2-nistp521") return 521;
  return 0;
}

// --- the forwarding machinery -------------------------------------------------------

struct TSSHConnection::TImpl {
  // One forwarded connection: a local client socket and its SSH channel.
  struct TForward {
    int ClientFd = -1;
    LIBSSH2_CHANNEL* Channel = nullptr;
    std::string ToChannel;  // read from the client, not yet written to the channel
    // A buffer counts as empty once Done reaches its size, and only then is it refilled. So at
    // most one piece per direction is held, and a slow receiver slows the sender instead of
    // filling memory.
    size_t ToChannelDone = 0;
    std::string ToClient;  // read from the channel, not yet sent to the client
    size_t ToClientDone = 0;
    // The two directions end separately: a client may stop sending and still wait for its answer.
    // Finished only marks the entry; Run removes it after its loop over Forwards.
    bool ClientEof = false;
    bool EofSent = false;
    bool ChannelEof = false;
    bool Finished = false;
  };

  int Sock = -1;
  LIBSSH2_SESSION* Session = nullptr;
  TLocalListener Listener;
  // A pipe that ends the poll in Run early: Run watches Wake[0] and Shutdown writes to Wake[1].
  int Wake[2] = {-1, -1};
  std::thread Pump;
  std::atomic<bool> Stop{false};
  // Set by Open before the thread starts and cleared by Run on leaving, so Connected notices a
  // lost server without a call to Close.
  std::atomic<bool> Alive{false};
  std::string DestHost;
  int DestPort = 0;
  std::list<TForward> Forwards;
  std::list<LIBSSH2_CHANNEL*> Closing;  // channels whose free has not completed
  // Shared by all forwards and both directions; Service copies what it read into the forward's own
  // string before the buffer is used again.
  std::vector<char> Buffer = std::vector<char>(ForwardBufferSize);
  // The loggers belong to the main thread: the forwarding thread leaves its
  // warnings here, and the main thread logs them when it next asks the tunnel.
  std::mutex WarningLock;
  TStringList Warnings;

  void Warn(const std::string& text) {
    std::lock_guard<std::mutex> lock(WarningLock);
    // The cap keeps the list small when nobody asks the tunnel for a long time; further warnings
    // are dropped until the next flush.
    if (Warnings.size() < 100) Warnings.push_back(text);
  }

  void FlushWarnings() {
    TStringList pending;
    {
      std::lock_guard<std::mutex> lock(WarningLock);
      // Swapping keeps the lock short, so the forwarding thread never waits for the logger.
      pending.swap(Warnings);
    }
    for (const auto& w : pending) TLog::Global().Warn(w);
  }

  // Also cleans up when Open raises halfway: the socket, session and listener made so far are
  // released here.
  ~TImpl() { Shutdown(); }

  // The thread must be joined before the session is touched, since both would use it otherwise.
  // Each handle is reset after its release, so a second call does nothing. When Open failed before
  // starting the thread, the first block is skipped.
  void Shutdown() {
    if (Pump.joinable()) {
      // Stop is set before the wake byte is written; the other way round, the loop could wake, see
      // no stop and go back to waiting.
      Stop = true;
      char c = 1;
      [[maybe_unused]] ssize_t n = ::write(Wake[1], &c, 1);
      Pump.join();
    }
    Alive = false;
    if (Session) {
      // Blocking mode lets the disconnect message go out, and the timeout keeps a dead server from
      // holding up the close. Sock is closed only afterwards because the message still needs it.
      libssh2_session_set_blocking(Session, 1);
      libssh2_session_set_timeout(Session, CloseTimeoutMs);
      libssh2_session_disconnect(Session, "Tunnel closed");
      libssh2_session_free(Session);
      Session = nullptr;
    }
    CloseFd(Sock);
    CloseFd(Listener.Fd);
    CloseFd(Wake[0]);
    CloseFd(Wake[1]);
  }

  // --- the forwarding thread --------------------------------------------------

  void Run() {
    // All connections share this thread, so a call waiting for one channel would stall the others.
    libssh2_session_set_blocking(Session, 0);
    // No reply wanted: an idle tunnel then receives nothing it would have to read.
    libssh2_keepalive_config(Session, 0, KeepAliveSeconds);
    bool progress = true;
    while (!Stop) {
      std::vector<pollfd> fds;
      // The order is fixed: 0 is the wake pipe, 1 the listener and 2 the SSH socket, and the code
      // below uses these indexes. Clients follow, and the list is rebuilt each round because
      // Forwards changes.
      fds.push_back({Wake[0], POLLIN, 0});
      fds.push_back({Listener.Fd, POLLIN, 0});
      // The SSH socket is watched for input only while some channel can take
      // it; otherwise unread input would wake the loop over and over.
      bool wantInput = !Closing.empty();
      for (const auto& f : Forwards) {
        if (f.ToClientDone >= f.ToClient.size()) wantInput = true;
      }
      // The far side's hang-up is watched even while input is not wanted, so a closed connection
      // is still noticed.
      short sshEvents = POLLRDHUP;
      if (wantInput) sshEvents |= POLLIN;
      // libssh2 still has output it could not send, so the loop should also wake when the socket
      // takes data again.
      if (libssh2_session_block_directions(Session) & LIBSSH2_SESSION_BLOCK_OUTBOUND) sshEvents |= POLLOUT;
      fds.push_back({Sock, sshEvents, 0});
      for (auto& f : Forwards) {
        short ev = 0;
        // A client is read again only after its last piece went into the channel, and watched for
        // writing only while something waits for it.
        if (!f.ClientEof && f.ToChannelDone >= f.ToChannel.size()) ev |= POLLIN;
        if (f.ToClientDone < f.ToClient.size()) ev |= POLLOUT;
        fds.push_back({f.ClientFd, ev, 0});
      }
      // After any progress libssh2 may hold data it already read, so look again at once.
      int ready = ::poll(fds.data(), fds.size(), progress ? 0 : IdlePollMs);
      if (ready < 0 && errno != EINTR) break;
      if (Stop) break;
      if (fds[2].revents & (POLLERR | POLLHUP | POLLNVAL | POLLRDHUP)) {
        Warn("SSH tunnel: the SSH server closed the connection.");
        break;
      }
      progress = false;
      if (fds[1].revents & POLLIN) progress |= Accept();
      // Every forward is served, whatever its client's events say, because data for all channels
      // arrives on the one SSH socket.
      for (auto& f : Forwards) progress |= Service(f);
      Forwards.remove_if([this](TForward& f) {
        if (!f.Finished) return false;
        CloseFd(f.ClientFd);
        // The channel outlives its forward here: freeing it exchanges messages with the server and
        // may take several rounds.
        if (f.Channel) Closing.push_back(f.Channel);
        return true;
      });
      // Channels end without waiting: a free that would block is tried again later.
      Closing.remove_if([](LIBSSH2_CHANNEL* c) { return libssh2_channel_free(c) != LIBSSH2_ERROR_EAGAIN; });
      int next = 0;
      // Sends only when a keepalive is due. The wait until the next one is not needed, as
      // IdlePollMs already brings the loop back often enough.
      int rc = libssh2_keepalive_send(Session, &next);
      if (rc != 0 && rc != LIBSSH2_ERROR_EAGAIN) {
        Warn("SSH tunnel: " + SessionError(Session));
        break;
      }
    }
    // Cleared before the cleanup, which may take a while, so that Connected reports the loss at
    // once.
    Alive = false;
    // Leaving: the forwarded connections end, and nobody can connect any more.
    CloseFd(Listener.Fd);
    // No further round will repeat a free that would block, so the last ones wait, within the
    // timeout. The session itself is left to Shutdown, after the join.
    libssh2_session_set_blocking(Session, 1);
    libssh2_session_set_timeout(Session, CloseTimeoutMs);
    for (auto& f : Forwards) {
      CloseFd(f.ClientFd);
      if (f.Channel) libssh2_channel_free(f.Channel);
    }
    Forwards.clear();
    for (auto* c : Closing) libssh2_channel_free(c);
    Closing.clear();
  }

  // Takes all waiting clients but opens no channels; Service does that, since opening one can need
  // several rounds.
  bool Accept() {
    bool any = false;
    for (;;) {
      int fd = ::accept4(Listener.Fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) break;
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
      TForward f;
      f.ClientFd = fd;
      Forwards.push_back(std::move(f));
      any = true;
    }
    return any;
  }

  // Moves what can be moved between a client and its channel without waiting;
  // true when anything moved.
  bool Service(TForward& f) {
    bool progress = false;
    if (!f.Channel) {
      f.Channel =
          libssh2_channel_direct_tcpip_ex(Session, DestHost.c_str(), DestPort, "127.0.0.1", Listener.Port);
      if (!f.Channel) {
        // EAGAIN means the open is still under way, and the next round calls again. Any other
        // error ends this one client connection while the tunnel goes on.
        if (libssh2_session_last_errno(Session) != LIBSSH2_ERROR_EAGAIN) {
          Warn("SSH tunnel: can not forward to " + DestHost + ":" + IntToStr(DestPort) + ": " +
               SessionError(Session));
          f.Finished = true;
        }
        return false;
      }
      progress = true;
    }

    // client -> channel
    if (!f.ClientEof && f.ToChannelDone >= f.ToChannel.size()) {
      ssize_t n = ::recv(f.ClientFd, Buffer.data(), Buffer.size(), 0);
      if (n > 0) {
        f.ToChannel.assign(Buffer.data(), static_cast<size_t>(n));
        f.ToChannelDone = 0;
        progress = true;
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        // Only the reading side is over; what was read is still written, and the answer is still
        // delivered.
        f.ClientEof = true;
        progress = true;
      }
    }
    while (f.ToChannelDone < f.ToChannel.size()) {
      // After EAGAIN libssh2 wants the same data offered again, which holds because ToChannel is
      // not changed until all of it is written.
      ssize_t w = libssh2_channel_write(f.Channel, f.ToChannel.data() + f.ToChannelDone,
                                        f.ToChannel.size() - f.ToChannelDone);
      if (w == LIBSSH2_ERROR_EAGAIN) break;
      if (w < 0) {
        f.Finished = true;
        return true;
      }
      f.ToChannelDone += static_cast<size_t>(w);
      progress = true;
    }
    // End-of-file goes out only after the last byte is written, as nothing may follow it on the
    // channel. Reading from the channel continues.
    if (f.ClientEof && !f.EofSent && f.ToChannelDone >= f.ToChannel.size()) {
      int rc = libssh2_channel_send_eof(f.Channel);
      if (rc == 0) {
        f.EofSent = true;
        progress = true;
      } else if (rc != LIBSSH2_ERROR_EAGAIN) {
        f.Finished = true;
        return true;
      }
    }

    // channel -> client
    if (f.ToClientDone >= f.ToClient.size() && !f.ChannelEof) {
      ssize_t r = libssh2_channel_read(f.Channel, Buffer.data(), Buffer.size());
      if (r > 0) {
        f.ToClient.assign(Buffer.data(), static_cast<size_t>(r));
        f.ToClientDone = 0;
        progress = true;
      } else if (r == 0 || (r < 0 && r != LIBSSH2_ERROR_EAGAIN)) {
        // Zero bytes alone do not prove the end, so libssh2 is asked. A read error also counts as
        // the end, which lets data already received reach the client before the forward finishes.
        if (r < 0 || libssh2_channel_eof(f.Channel)) {
          f.ChannelEof = true;
          progress = true;
        }
      }
    }
    while (f.ToClientDone < f.ToClient.size()) {
      ssize_t s = ::send(f.ClientFd, f.ToClient.data() + f.ToClientDone, f.ToClient.size() - f.ToClientDone,
                         MSG_NOSIGNAL);
      if (s < 0) {
        // The client's socket is full for now; the rest stays in ToClient, and Run waits for
        // POLLOUT.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) break;
        f.Finished = true;
        return true;
      }
      f.ToClientDone += static_cast<size_t>(s);
      progress = true;
    }
    // The far end is done and everything it sent has been delivered.
    if (f.ChannelEof && f.ToClientDone >= f.ToClient.size()) f.Finished = true;
    return progress;
  }
};

// --- TSSHConnection ------------------------------------------------------------------

TSSHConnection::TSSHConnection() = default;

TSSHConnection::~TSSHConnection() {
  Close();
}

void TSSHConnection::SetDefaultHostKeyPrompt(THostKeyPrompt prompt) {
  // The default is used by connections without a prompt of their own; Open copies it, so a change
  // affects later opens only.
  std::lock_guard<std::mutex> lock(PromptMutex());
  DefaultPrompt() = std::move(prompt);
}

void TSSHConnection::OptionsToTunnel(const TSSHConnectionOption& options) {
  Host = options.SSHHost;
  Port = options.SSHPort;
  UserName = options.SSHUserName;
  Password = options.SSHPassword;
}

void TSSHConnection::TunnelToOptions(TSSHConnectionOption& options) const {
  options.SSHHost = Host;
  options.SSHPort = Port;
  options.SSHUserName = UserName;
  options.SSHPassword = Password;
}

std::string TSSHConnection::KnownHostsFile() const {
  return FKnownHostsFile.empty() ? GetUserFolder() + "known_hosts" : FKnownHostsFile;
}

bool TSSHConnection::Connected() const {
  if (!FImpl) return false;
  // Logging happens here because this runs on the caller's thread; asking regularly is what brings
  // the tunnel's warnings into the log.
  FImpl->FlushWarnings();
  return FImpl->Alive;
}

void TSSHConnection::Close() {
  if (FImpl) {
    FImpl->Shutdown();
    // After Shutdown the thread has ended, so its last warnings are in the list too. They must be
    // taken before the object goes.
    FImpl->FlushWarnings();
    FImpl.reset();
  }
}

namespace {

// Checks the server's key against the known-hosts file; an unknown or changed
// key goes to the prompt, and an accepted one is stored. Raises when refused.
void VerifyHostKey(LIBSSH2_SESSION* session, const std::string& host, int port, const std::string& file,
                   const TSSHConnection::THostKeyPrompt& prompt) {
  size_t keyLen = 0;
  int keyType = 0;
  const char* key = libssh2_session_hostkey(session, &keyLen, &keyType);
  if (!key) throw Exception("The SSH server " + host + " sent no key: " + SessionError(session));
  std::string blob(key, keyLen);

  LIBSSH2_KNOWNHOSTS* known = libssh2_knownhost_init(session);
  if (!known) throw Exception("Can not check the SSH server's key: " + SessionError(session));
  struct TFree {
    // Releases the list on each way out, including the exceptions below.
    LIBSSH2_KNOWNHOSTS* p;
    ~TFree() { libssh2_knownhost_free(p); }
  } freeKnown{known};
  // Without a file the list stays empty, so the key counts as unknown and goes to the prompt.
  if (FileExists(file)) libssh2_knownhost_readfile(known, file.c_str(), LIBSSH2_KNOWNHOST_FILE_OPENSSH);

  const int typeMask =
      LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW | KnownHostKeyType(keyType);
  libssh2_knownhost* entry = nullptr;
  int check = libssh2_knownhost_checkp(known, host.c_str(), port, key, keyLen, typeMask, &entry);
  if (check == LIBSSH2_KNOWNHOST_CHECK_MATCH) return;

  // The known-hosts form of a name: "db1" for port 22, "[db1]:2222" for another port. The new
  // entry is stored under this text, so a later check with the same port finds it.
  std::string where = port == 22 ? host : "[" + host + "]:" + IntToStr(port);
  std::string message;
  if (check == LIBSSH2_KNOWNHOST_CHECK_MISMATCH) {
    message = "WARNING: the key of server " + where + " differs from the key stored for it in " + file +
              ". Somebody may be intercepting the connection.\r\n";
  }
  message +=
      "The authenticity of server can not be verified.\r\nFingerprint for the key received from server: " +
      SSHKeyFingerprint(blob) + ".\r\n" + "Key length: " + IntToStr(SSHKeyBits(blob)) + " bits.\r\n" +
      "Are you sure you want to continue connecting?";
  // With nobody to ask, an unknown key is refused rather than accepted.
  if (!prompt) {
    throw Exception(
        "The authenticity of SSH server " + where + " can not be verified (key " + SSHKeyFingerprint(blob) +
        " is " + (check == LIBSSH2_KNOWNHOST_CHECK_MISMATCH ? "not the one stored" : "not stored") + " in " +
        file + "). Connect once from the desktop interface and accept the key, or add it to that file.");
  }
  if (!prompt(message)) throw Exception("The SSH server's key was not accepted.");

  // The old entry has to go, or the next check would find the stored key differing again. The file
  // is then written anew from the whole list. A failure to store is only logged: the user accepted
  // the key, so this connection continues.
  if (check == LIBSSH2_KNOWNHOST_CHECK_MISMATCH && entry) libssh2_knownhost_del(known, entry);
  if (libssh2_knownhost_addc(known, where.c_str(), nullptr, key, keyLen, nullptr, 0, typeMask, nullptr) !=
          0 ||
      libssh2_knownhost_writefile(known, file.c_str(), LIBSSH2_KNOWNHOST_FILE_OPENSSH) != 0) {
    TLog::Global().Warn("The SSH server's key could not be stored in " + file + ": " + SessionError(session));
  }
}

}  // namespace

void TSSHConnection::Open() {
  // One object holds one tunnel; closing the old one first also gives its local port back for the
  // search below.
  Close();
  InitLibssh2();
  if (Host.empty()) throw Exception("Please enter the SSH host.");
  if (!SameText(AuthenticationKind, "Password")) {
    throw Exception("SSH authentication \"" + AuthenticationKind + "\" is not supported.");
  }
  // Kept local until all steps succeed. An exception on the way destroys it and leaves FImpl
  // empty, so Connected stays false.
  auto impl = std::make_unique<TImpl>();
  const int timeoutMs = TimeoutSeconds * 1000;

  // 1. The SSH session: connect, handshake, server key, password.
  impl->Sock = ConnectTcp(Host, Port, timeoutMs);
  impl->Session = libssh2_session_init();
  if (!impl->Session) throw Exception("Can not create an SSH session.");
  // Both callbacks must be in place before the handshake, the first exchange on this socket.
  libssh2_session_callback_set(impl->Session, LIBSSH2_CALLBACK_SEND, reinterpret_cast<void*>(&SendNoSignal));
  libssh2_session_callback_set(impl->Session, LIBSSH2_CALLBACK_RECV, reinterpret_cast<void*>(&RecvSocket));
  libssh2_session_set_blocking(impl->Session, 1);
  libssh2_session_set_timeout(impl->Session, timeoutMs);
  if (libssh2_session_handshake(impl->Session, impl->Sock) != 0) {
    throw Exception("SSH handshake with " + Host + ":" + IntToStr(Port) +
                    " failed: " + SessionError(impl->Session));
  }
  THostKeyPrompt prompt = FPrompt;
  if (!prompt) {
    // The lock is released before the prompt runs, so a user thinking about the answer does not
    // block other connections.
    std::lock_guard<std::mutex> lock(PromptMutex());
    prompt = DefaultPrompt();
  }
  // Must come before the logon: a refused key raises here, and the password is never sent to that
  // server.
  VerifyHostKey(impl->Session, Host, Port, KnownHostsFile(), prompt);
  if (libssh2_userauth_password(impl->Session, UserName.c_str(), Password.c_str()) != 0) {
    throw Exception("SSH authentication of user \"" + UserName + "\" failed: " + SessionError(impl->Session));
  }

  // 2. The local end, kept for the next open.
  impl->Listener = OpenLocalListener(LocalPort, LocalPortTries);
  // The port really obtained may be higher than the one asked for: with 5000 and 5001 taken it
  // becomes 5002, and the next open starts its search there.
  LocalPort = impl->Listener.Port;

  // 3. The forwarding: one channel tried now, so that an unreachable
  // destination is reported here rather than as a broken database connection.
  impl->DestHost = DestHost.empty() ? Host : DestHost;
  impl->DestPort = DestPort;
  LIBSSH2_CHANNEL* probe = libssh2_channel_direct_tcpip_ex(impl->Session, impl->DestHost.c_str(),
                                                           impl->DestPort, "127.0.0.1", LocalPort);
  if (!probe) {
    throw Exception("The SSH server can not forward to " + impl->DestHost + ":" + IntToStr(impl->DestPort) +
                    ": " + SessionError(impl->Session));
  }
  libssh2_channel_free(probe);

  // Non-blocking, so the write in Shutdown can not hang.
  if (::pipe2(impl->Wake, O_CLOEXEC | O_NONBLOCK) != 0) throw Exception("Can not start the SSH tunnel.");
  // Set before the thread starts; set afterwards, it could overwrite the false of a thread that
  // has already ended.
  impl->Alive = true;
  // The plain pointer stays valid: moving the unique_ptr does not move the object, and its
  // destructor joins the thread before the members go.
  TImpl* raw = impl.get();
  impl->Pump = std::thread([raw] { raw->Run(); });
  FImpl = std::move(impl);
  TLog::Global().Info("SSH tunnel open: 127.0.0.1:" + IntToStr(LocalPort) + " -> " + FImpl->DestHost + ":" +
                      IntToStr(FImpl->DestPort) + " through " + Host + ":" + IntToStr(Port));
}

}  // namespace qm
