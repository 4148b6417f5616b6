// The SSH tunnel against the throwaway OpenSSH server of scripts/testsshd.sh:
// server key checks (refused without a prompt, accepted through it, then
// silent), forwarding to a local echo server, the listener on 127.0.0.1 only,
// and a wrong password. In CI a missing server fails the tests.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "TestTempDir.h"
#include "common/UException.h"
#include "common/UFolders.h"
#include "db/UDBLogon.h"
#include "db/UOracleDBLogonOption.h"
#include "db/USSHConnection.h"
#include "db/access/UUniConnection.h"
#include "db/access/UUniQuery.h"

namespace qm {
namespace {

// --- the server's settings ----------------------------------------------------------

std::map<std::string, std::string> ReadServerSettings() {
  std::map<std::string, std::string> vars;
  for (const char* name : {"QUILLMET_SSH_HOST", "QUILLMET_SSH_PORT", "QUILLMET_SSH_USER",
                           "QUILLMET_SSH_PASSWORD", "QUILLMET_SSH_HOST_KEY"}) {
    if (const char* v = std::getenv(name)) vars[name] = v;
  }
  if (vars.size() == 5) return vars;
  // Not exported: the file scripts/testsshd.sh leaves in its folder.
  const char* dir = std::getenv("QUILLMET_TESTSSHD_DIR");
  std::string file = (dir ? std::string(dir) : std::string(QUILLMET_BINARY_DIR) + "/testsshd") + "/env.sh";
  std::ifstream in(file);
  std::string line;
  vars.clear();
  while (std::getline(in, line)) {
    if (line.rfind("export ", 0) != 0) continue;
    size_t eq = line.find('=');
    if (eq != std::string::npos) vars[line.substr(7, eq - 7)] = line.substr(eq + 1);
  }
  return vars;
}

std::string ShellOutput(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

// --- a TCP echo server on the loopback -----------------------------------------------

class TEchoServer {
 public:
  TEchoServer() {
    FFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FFd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::listen(FFd, 8);
    socklen_t len = sizeof(a);
    ::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len);
    FPort = ntohs(a.sin_port);
    FThread = std::thread([this] {
      for (;;) {
        int c = ::accept(FFd, nullptr, nullptr);
        if (c < 0) return;
        std::thread([c] {
          char buf[8192];
          ssize_t n;
          while ((n = ::recv(c, buf, sizeof(buf), 0)) > 0) {
            if (::send(c, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
          }
          ::close(c);
        }).detach();
      }
    });
  }
  ~TEchoServer() {
    ::shutdown(FFd, SHUT_RDWR);
    ::close(FFd);
    FThread.join();
  }
  int Port() const { return FPort; }

 private:
  int FFd = -1;
  int FPort = 0;
  std::thread FThread;
};

// Connects to address:port; returns the socket or -1 with errno set.
int ConnectTo(const std::string& address, int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// Sends data through fd and reads the same number of bytes back.
std::string EchoThrough(int fd, const std::string& data) {
  std::thread writer([&] { ::send(fd, data.data(), data.size(), MSG_NOSIGNAL); });
  std::string back;
  char buf[8192];
  while (back.size() < data.size()) {
    ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) break;
    back.append(buf, static_cast<size_t>(n));
  }
  writer.join();
  return back;
}

class SshTunnel : public ::testing::Test {
 protected:
  void SetUp() override {
    FVars = ReadServerSettings();
    if (FVars.size() < 5 || FVars["QUILLMET_SSH_PORT"].empty()) {
      const char* ci = std::getenv("CI");
      if (ci && std::string(ci) == "true") {
        FAIL() << "the test SSH server is not running: start it with scripts/testsshd.sh start";
      }
      GTEST_SKIP() << "the test SSH server is not running (scripts/testsshd.sh start)";
    }
    TSSHConnection::SetDefaultHostKeyPrompt(nullptr);
  }

  void Configure(TSSHConnection& t, int destPort) {
    t.Host = FVars["QUILLMET_SSH_HOST"];
    t.Port = std::stoi(FVars["QUILLMET_SSH_PORT"]);
    t.UserName = FVars["QUILLMET_SSH_USER"];
    t.Password = FVars["QUILLMET_SSH_PASSWORD"];
    t.DestHost = "127.0.0.1";
    t.DestPort = destPort;
  }

  std::map<std::string, std::string> FVars;
  test::TTempDir FDir;  // the per-user folder, with its known-hosts file
  TEchoServer FEcho;
};

TEST_F(SshTunnel, UnknownServerKeyRefusedThenAcceptedThenSilent) {
  const std::string knownHosts = GetUserFolder() + "known_hosts";
  // The fingerprint as OpenSSH's own tool shows it: "256 SHA256:... comment (ED25519)".
  std::string keygen = ShellOutput("ssh-keygen -lf '" + FVars["QUILLMET_SSH_HOST_KEY"] + "'");
  std::string fingerprint = keygen.substr(keygen.find(' ') + 1);
  fingerprint = fingerprint.substr(0, fingerprint.find(' '));
  ASSERT_EQ(fingerprint.rfind("SHA256:", 0), 0u) << keygen;

  {
    // Command-line runs have no prompt: the unknown key is refused.
    TSSHConnection t;
    Configure(t, FEcho.Port());
    try {
      t.Open();
      ADD_FAILURE() << "an unknown server was accepted";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("can not be verified"), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(fingerprint), std::string::npos) << e.Message();
      EXPECT_EQ(e.Message().find(FVars["QUILLMET_SSH_PASSWORD"]), std::string::npos);
    }
    EXPECT_FALSE(t.Connected());
    EXPECT_FALSE(FileExists(knownHosts));
  }
  {
    // Cancel in the prompt refuses the server too.
    TSSHConnection t;
    Configure(t, FEcho.Port());
    t.SetHostKeyPrompt([](const std::string&) { return false; });
    try {
      t.Open();
      ADD_FAILURE() << "a refused key was accepted";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), "The SSH server's key was not accepted.");
    }
    EXPECT_FALSE(FileExists(knownHosts));
  }
  int prompts = 0;
  std::string message;
  {
    TSSHConnection t;
    Configure(t, FEcho.Port());
    t.SetHostKeyPrompt([&](const std::string& m) {
      ++prompts;
      message = m;
      return true;
    });
    t.Open();
    EXPECT_TRUE(t.Connected());
  }
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(
      message,
      "The authenticity of server can not be verified.\r\nFingerprint for the key received from server: " +
          fingerprint + ".\r\nKey length: 256 bits.\r\nAre you sure you want to continue connecting?");
  EXPECT_TRUE(FileExists(knownHosts));
  {
    // Known now: no prompt needed, even without one.
    TSSHConnection t;
    Configure(t, FEcho.Port());
    t.Open();
    EXPECT_TRUE(t.Connected());
  }
}

TEST_F(SshTunnel, ForwardsOnTheLoopbackOnly) {
  TSSHConnection t;
  Configure(t, FEcho.Port());
  t.SetHostKeyPrompt([](const std::string&) { return true; });
  t.Open();
  ASSERT_TRUE(t.Connected());
  const int port = t.LocalPort;

  // Two connections at once, each with more data than one forwarding buffer.
  std::string a(200000, '\0'), b(150000, '\0');
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<char>(i * 7 + 1);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<char>(i * 13 + 5);
  int fa = ConnectTo("127.0.0.1", port);
  int fb = ConnectTo("127.0.0.1", port);
  ASSERT_GE(fa, 0);
  ASSERT_GE(fb, 0);
  std::string backA, backB;
  std::thread ta([&] { backA = EchoThrough(fa, a); });
  std::thread tb([&] { backB = EchoThrough(fb, b); });
  ta.join();
  tb.join();
  EXPECT_TRUE(backA == a) << "first connection: " << backA.size() << " of " << a.size()
                          << " bytes back intact";
  EXPECT_TRUE(backB == b) << "second connection: " << backB.size() << " of " << b.size()
                          << " bytes back intact";
  ::close(fa);
  ::close(fb);

  // Another loopback address and every other local IPv4 address are refused.
  std::vector<std::string> others{"127.0.0.2"};
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) == 0) {
    for (ifaddrs* i = list; i; i = i->ifa_next) {
      if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
      char text[INET_ADDRSTRLEN];
      ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof(text));
      if (std::string(text) != "127.0.0.1") others.push_back(text);
    }
    ::freeifaddrs(list);
  }
  for (const auto& address : others) {
    SCOPED_TRACE(address);
    int fd = ConnectTo(address, port);
    EXPECT_LT(fd, 0);
    EXPECT_EQ(errno, ECONNREFUSED);
    if (fd >= 0) ::close(fd);
  }

  t.Close();
  EXPECT_FALSE(t.Connected());
  int after = ConnectTo("127.0.0.1", port);
  EXPECT_LT(after, 0);
  if (after >= 0) ::close(after);
  // The chosen port stays the start of the next probe.
  EXPECT_EQ(t.LocalPort, port);
}

TEST_F(SshTunnel, WrongPasswordAndUnreachableDestination) {
  TSSHConnection t;
  Configure(t, FEcho.Port());
  t.SetHostKeyPrompt([](const std::string&) { return true; });
  t.Password = "not-the-password";
  try {
    t.Open();
    ADD_FAILURE() << "a wrong password was accepted";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("SSH authentication of user \"" + t.UserName + "\" failed"), std::string::npos)
        << e.Message();
    EXPECT_EQ(e.Message().find("not-the-password"), std::string::npos);
  }
  EXPECT_FALSE(t.Connected());

  // Nothing listens at the destination: reported when the tunnel opens.
  Configure(t, 1);
  try {
    t.Open();
    ADD_FAILURE() << "an unreachable destination was accepted";
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("The SSH server can not forward to 127.0.0.1:1"), std::string::npos)
        << e.Message();
  }
  EXPECT_FALSE(t.Connected());
}

// A session file's logon section with a tunnel, as a batch run uses it: the
// test database is reached through the SSH server.
TEST_F(SshTunnel, LogonFromIniReachesTheTestDatabase) {
  const char* dbPort = std::getenv("QUILLMET_TEST_DB_PORT");
  if (!dbPort || !std::getenv("QUILLMET_TEST_DB_USER") || !std::getenv("QUILLMET_TEST_DB_NAME")) {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true")
      FAIL() << "the test database is not running: start scripts/testdb.sh";
    GTEST_SKIP() << "the test database is not running (scripts/testdb.sh start)";
  }
  RegisterLogonClasses();
  // The desktop interface's prompt, accepting the server once.
  int prompts = 0;
  TSSHConnection::SetDefaultHostKeyPrompt([&](const std::string&) { return ++prompts > 0; });

  TOracleDBLogonOption o;
  o.Username = std::getenv("QUILLMET_TEST_DB_USER");
  o.Password = std::getenv("QUILLMET_TEST_DB_PASSWORD");
  o.Protocol = ProtocolTCP;
  o.Server = "127.0.0.1";
  o.Port = dbPort;
  o.Database = std::getenv("QUILLMET_TEST_DB_NAME");  // a service name, the form's default
  o.UseSSH = true;
  o.SSHOptions().SSHHost = FVars["QUILLMET_SSH_HOST"];
  o.SSHOptions().SSHPort = std::stoi(FVars["QUILLMET_SSH_PORT"]);
  o.SSHOptions().SSHUserName = FVars["QUILLMET_SSH_USER"];
  o.SSHOptions().SSHPassword = FVars["QUILLMET_SSH_PASSWORD"];
  const std::string session = FDir.File("tunnel.xlf");
  o.SaveToIni(session, "TargetDB");

  TDBLogon logon("Oracle");
  ASSERT_TRUE(logon.LogonFromIni(session, "TargetDB"));
  TSSHConnection::SetDefaultHostKeyPrompt(nullptr);
  EXPECT_EQ(prompts, 1);
  ASSERT_TRUE(logon.Tunnel().Connected());
  EXPECT_EQ(logon.Connection().Server(),
            "127.0.0.1:" + std::to_string(logon.Tunnel().LocalPort) + "/" + o.Database);
  // Named after the database, not after the tunnel's local end.
  EXPECT_EQ(logon.ConnectionName(), o.Username + "@127.0.0.1:" + dbPort + "/" + o.Database);

  TUniQuery q(&logon.Connection());
  q.SetSQL("select 41 + 1 from dual");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 42);
  q.Close();
  EXPECT_TRUE(logon.EnsureConnected());

  logon.Disconnect();
  EXPECT_FALSE(logon.Connected());
  EXPECT_FALSE(logon.Tunnel().Connected());

  // Connecting again without new settings goes through a new tunnel to the same database.
  logon.DoConnect();
  EXPECT_TRUE(logon.Connected());
  EXPECT_TRUE(logon.Tunnel().Connected());
  EXPECT_EQ(logon.ConnectionName(), o.Username + "@127.0.0.1:" + dbPort + "/" + o.Database);
  logon.Disconnect();
}

}  // namespace
}  // namespace qm
