// Downloads against a local HTTP and HTTPS server that the test starts
// (python3 on 127.0.0.1, certificates made with the openssl tool): success,
// redirect, chunked bodies, 404 and refused certificates leave the target
// untouched, stop, and the target must be a workbook path; a session load
// downloads on the command line only, and a workbook fetched under an .xls
// name is read by its content.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "TestTempDir.h"
#include "common/UEngineHooks.h"
#include "common/UFolders.h"
#include "engine/UOutputer.h"
#include "session/UExcelSourceOptions.h"
#include "session/UFileDownloader.h"
#include "session/UFileSourceOptions.h"
#include "source/UExcelReader.h"
#include "source/workbook/XlsxBuilder.h"

namespace qm {
namespace {

const char* const ServerScript = R"PY(
import http.server, ssl, sys, os
port_file, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]
BODY = b'PK\x03\x04' + b'x' * 5000
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *a): pass
    def do_GET(self):
        if self.path == '/book.xlsx':
            self.send_response(200); self.send_header('Content-Length', str(len(BODY))); self.end_headers()
            self.wfile.write(BODY)
        elif self.path == '/chunked.xlsx':
            self.send_response(200); self.send_header('Transfer-Encoding', 'chunked'); self.end_headers()
            for i in range(0, len(BODY), 1000):
                c = BODY[i:i + 1000]
                self.wfile.write(b'%x\r\n' % len(c) + c + b'\r\n')
            self.wfile.write(b'0\r\n\r\n')
        elif self.path.startswith('/files/'):
            # a file of the test's folder, by name
            data = open(os.path.join(os.path.dirname(port_file), os.path.basename(self.path)), 'rb').read()
            self.send_response(200); self.send_header('Content-Length', str(len(data))); self.end_headers()
            self.wfile.write(data)
        elif self.path == '/redirect':
            self.send_response(302); self.send_header('Location', '/book.xlsx')
            self.send_header('Content-Length', '0'); self.end_headers()
        else:
            self.send_response(404); self.send_header('Content-Length', '9'); self.end_headers()
            self.wfile.write(b'not found')
srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
if cert != '-':
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
with open(port_file + '.tmp', 'w') as f: f.write(str(srv.server_address[1]))
os.rename(port_file + '.tmp', port_file)
srv.serve_forever()
)PY";

// Length of BODY in the script, 4 leading bytes plus 5000 times 'x'. Both must change together.
const size_t BodySize = 5004;

// A server process on a free port of 127.0.0.1; stopped with the object.
class TTestServer {
 public:
  // Starts the script in a child process and blocks until its port is known. The port file is
  // named after the server, so servers sharing one folder need different names.
  TTestServer(const test::TTempDir& dir, const std::string& name, const std::string& cert,
              const std::string& key) {
    std::string script = dir.Write("server.py", ServerScript);
    std::string portFile = dir.File(name + ".port");
    FPid = fork();
    if (FPid == 0) {
      // On success this replaces the child's program and does not return.
      execlp("python3", "python3", script.c_str(), portFile.c_str(), cert.c_str(), key.c_str(),
             static_cast<char*>(nullptr));
      // Reached when python3 could not be started. _exit leaves without running the exit handlers
      // and static destructors copied from the test process, which belong to the parent.
      _exit(127);
    }
    // Waits at most about 5 seconds (100 times 50 ms) and goes on as soon as the file is there.
    for (int i = 0; i < 100 && !FileExists(portFile); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Port = test::ReadFileBytes(portFile);
  }
  ~TTestServer() {
    // After a failed fork FPid is -1, and kill(-1, ...) would signal every process the user may
    // signal, so the check must stay.
    if (FPid > 0) {
      kill(FPid, SIGTERM);
      // Collects the ended child, which would otherwise remain as a zombie while the tests run.
      waitpid(FPid, nullptr, 0);
    }
  }
  // Decimal text just as the script wrote it, with no line end, so it can be put straight into a
  // URL.
  std::string Port;

 private:
  pid_t FPid = -1;
};

// Keeps what a download reports so that a test can check it afterwards. Progress and Finish both
// add to Positions, while Message holds just the last text.
class TRecordingMonitor : public TProgressMonitor {
 public:
  std::vector<int64_t> Totals, Positions;
  std::string Message;
  // Runs inside Progress, that is, in the middle of a running Download; the stop test uses this
  // moment to call Stop.
  std::function<void()> OnProgress;
  void SetTotal(int64_t n) override { Totals.push_back(n); }
  void Progress(int64_t n) override {
    Positions.push_back(n);
    // Calling an empty std::function throws, and most tests set none.
    if (OnProgress) OnProgress();
  }
  void Finish(int64_t n) override { Positions.push_back(n); }
  void Reset() override {}
  void SetNotify(const std::string&) override {}
  void SetMessage(const std::string& text) override { Message = text; }
};

// Dir is declared before the servers, so it is destroyed after them: the folder outlives the
// processes that read from it.
struct THttpFixture {
  test::TTempDir Dir;
  std::string CA, OtherCA;
  std::unique_ptr<TTestServer> Http, Https, Untrusted;

  // A separate void function because a failing ASSERT returns from the function it stands in,
  // which a constructor does not allow. The failure ends this call alone; the constructor goes on
  // to its next command.
  static void Run(const std::string& cmd) {
    ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0) << cmd;
  }

  THttpFixture() {
    std::string d = Dir.Path() + "/";
    // The URLs name the host by address, so the certificates must carry that address as an IP
    // entry.
    Dir.Write("ext.cnf", "subjectAltName=IP:127.0.0.1\n");
    // Two independent self-signed authorities. The option -nodes leaves the keys without a
    // passphrase, so nothing prompts during the run.
    for (const std::string& ca : {std::string("ca"), std::string("other")})
      Run("openssl req -x509 -newkey rsa:2048 -nodes -keyout " + d + ca + ".key -out " + d + ca +
          ".pem -days 2 -subj /CN=" + ca);
    // Each authority signs one server certificate. The order matters: signing needs the request
    // made just before and the authority's key and certificate from the first loop.
    for (const std::string& ca : {std::string("ca"), std::string("other")}) {
      Run("openssl req -newkey rsa:2048 -nodes -keyout " + d + ca + "-srv.key -out " + d + ca +
          "-srv.csr -subj /CN=127.0.0.1");
      Run("openssl x509 -req -in " + d + ca + "-srv.csr -CA " + d + ca + ".pem -CAkey " + d + ca +
          ".key -CAcreateserial -out " + d + ca + "-srv.pem -days 2 -extfile " + d + "ext.cnf");
    }
    CA = d + "ca.pem";
    Http = std::make_unique<TTestServer>(Dir, "http", "-", "-");
    Https = std::make_unique<TTestServer>(Dir, "https", d + "ca-srv.pem", d + "ca-srv.key");
    // This certificate names the right address too, so a refusal can come only from its signer,
    // which is not the one in CA.
    Untrusted = std::make_unique<TTestServer>(Dir, "untrusted", d + "other-srv.pem", d + "other-srv.key");
  }
  // The scheme is chosen apart from the server, which lets a test speak plain HTTP to the HTTPS
  // port. The path must begin with a slash.
  std::string Url(const TTestServer& s, const std::string& scheme, const std::string& path) const {
    return scheme + "://127.0.0.1:" + s.Port + path;
  }
};

// One set of certificates and servers for all tests of this file.
THttpFixture& Shared() {
  // Built on the first call and destroyed at program exit, which stops the servers. The tests
  // share its folder, so a file name used twice is overwritten.
  static THttpFixture fixture;
  return fixture;
}

TEST(FileDownloader, LocalServers) {
  THttpFixture& f = Shared();
  // Ends the test at once when the server did not come up, instead of failing case by case.
  ASSERT_FALSE(f.Http->Port.empty());
  struct Case {
    const char* name;
    std::string url;
    bool ok;
    int64_t total;  // the monitor's total, 0 when not checked
  };
  // A total of 0 skips that check. The chunked answer carries no Content-Length, and the expected
  // first total is then 100 instead of 5004.
  const Case cases[] = {
      {"http", f.Url(*f.Http, "http", "/book.xlsx"), true, static_cast<int64_t>(BodySize)},
      {"redirect", f.Url(*f.Http, "http", "/redirect"), true, 0},
      {"chunked has no known total", f.Url(*f.Http, "http", "/chunked.xlsx"), true, 100},
      {"https with the trusted CA", f.Url(*f.Https, "https", "/book.xlsx"), true,
       static_cast<int64_t>(BodySize)},
      {"404", f.Url(*f.Http, "http", "/missing.xlsx"), false, 0},
      {"certificate of another CA", f.Url(*f.Untrusted, "https", "/book.xlsx"), false, 0},
      {"http to an https server", f.Url(*f.Https, "http", "/book.xlsx"), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case, since a successful case replaces the content.
    std::string target = f.Dir.Write("target.xlsx", "old");
    TFileDownloader d;
    d.SetCAInfo(f.CA);
    TRecordingMonitor monitor;
    bool ok = true;
    try {
      d.Download(c.url, target, &monitor);
    } catch (const Exception& e) {
      ok = false;
      EXPECT_EQ(monitor.Message, "Download Failed.");
    }
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      // The chunked body arrives as five chunks of 1000 bytes and one of 4, and must add up to the
      // same 5004.
      EXPECT_EQ(test::ReadFileBytes(target).size(), BodySize);
      EXPECT_EQ(monitor.Message, "Download Complete.");
      if (c.total) {
        // at() throws when no total was reported, so a missing SetTotal fails the test.
        EXPECT_EQ(monitor.Totals.at(0), c.total);
      }
    } else {
      EXPECT_EQ(test::ReadFileBytes(target), "old");
    }
  }
}

TEST(FileDownloader, StopAndTargetRules) {
  THttpFixture& f = Shared();
  std::string target = f.Dir.Write("stop.xlsx", "old");
  TFileDownloader d;
  TRecordingMonitor monitor;
  // Asks for the stop at the first progress report, while Download is still on the stack.
  monitor.OnProgress = [&] { d.Stop(); };
  try {
    d.Download(f.Url(*f.Http, "http", "/chunked.xlsx"), target, &monitor);
    FAIL() << "no exception";
  } catch (const EAbort& e) {
    EXPECT_EQ(e.Message(), "Download Stopped.");
  }
  EXPECT_EQ(monitor.Message, "Download Stopped.");
  EXPECT_EQ(test::ReadFileBytes(target), "old");

  // A dot file, a session file and an empty name. The URL is a good one, so the refusal comes from
  // the target alone.
  for (const std::string& bad : {f.Dir.File(".profile"), f.Dir.File("session.xlf"), std::string("")}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(TFileDownloader().Download(f.Url(*f.Http, "http", "/book.xlsx"), bad, nullptr), Exception);
    // The empty name has no file to look for, hence the first condition.
    EXPECT_FALSE(!bad.empty() && FileExists(bad));
  }
  // Here the target name is acceptable and the file: scheme is what gets refused.
  EXPECT_THROW(TFileDownloader().Download("file:///etc/passwd", f.Dir.File("p.xlsx"), nullptr), Exception);
}

// The tests only load settings through it, so it creates no reader.
class TPlainFileSource : public TFileSourceOptions {
 public:
  void CreateReader() override {}
};

TEST(FileSourceOptions, CommandLineLoadDownloadsAgain) {
  THttpFixture& f = Shared();
  std::string target = f.Dir.Write("book.xlsx", "local copy");
  std::string ini = f.Dir.Write("s.xlf", "[Load]\r\nSourceFile=" + target + "\r\nSourceUrl=" +
                                             f.Url(*f.Http, "http", "/book.xlsx") + "\r\n");
  TPlainFileSource source;
  source.LoadFromIni(ini, "Load");
  // The 10 bytes of "local copy" have given way to the served 5004, so an existing file does not
  // prevent the download.
  EXPECT_EQ(test::ReadFileBytes(target).size(), BodySize);
  EXPECT_EQ(source.SourceDescription(), f.Url(*f.Http, "http", "/book.xlsx"));

  std::string bad = f.Dir.Write("bad.xlf", "[Load]\r\nSourceFile=" + target + "\r\nSourceUrl=" +
                                               f.Url(*f.Http, "http", "/gone.xlsx") + "\r\n");
  try {
    source.LoadFromIni(bad, "Load");
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // rfind with position 0 matches at the very start or not at all, which makes it a prefix
    // check.
    EXPECT_EQ(e.Message().rfind("Download exception: ", 0), 0u) << e.Message();
  }
}

TEST(ExcelSourceOptions, AnXlsNameHoldingAPackageIsReadByItsContent) {
  THttpFixture& f = Shared();
  RegisterExcelReaderClasses();
  test::TXlsxSpec spec;
  spec.Sheets.push_back({"Data",
                         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c></row>"
                         "<row r=\"2\"><c r=\"A2\"><v>7</v></c></row>",
                         "", false});
  // Goes into the fixture's folder because the /files/ route serves from the folder of the port
  // file.
  const std::string served = f.Dir.Write("served.xlsx", test::BuildXlsx(spec));
  const std::string target = f.Dir.File("from-url.xls");
  const std::string ini = f.Dir.Write("url.xlf", "[Load]\r\nSourceFile=" + target + "\r\nSourceUrl=" +
                                                     f.Url(*f.Http, "http", "/files/served.xlsx") +
                                                     "\r\nSheet=Data\r\nHeader=-1\r\n");
  TExcelSourceOptions source;
  source.LoadFromIni(ini, "Load");
  // Proves that the package arrived unchanged under the .xls name before the reader is tried on
  // it.
  ASSERT_EQ(test::ReadFileBytes(target), test::ReadFileBytes(served));
  source.OpenReader();
  TAdaptiveExcelReader& reader = source.ExcelReader();
  reader.Open();
  // Records count from 1 and the header takes sheet row 1, so this is sheet row 2 with the value
  // 7.
  reader.GotoIndex(1);
  ASSERT_TRUE(reader.HasNext());
  EXPECT_EQ(reader.Value(0), "7");
  reader.Close();
}

TEST(FileSourceOptions, DesktopLoadNeverDownloads) {
  THttpFixture& f = Shared();
  // Makes the engine believe that it runs with a user interface; the command line tests depend on
  // this being unset again at the end.
  SetEngineGUIModeQuery([] { return true; });
  struct Case {
    const char* name;
    bool localCopy;
  };
  const Case cases[] = {{"a local copy is kept", true}, {"a missing copy stays missing", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = f.Dir.File(std::string("desk-") + (c.localCopy ? "kept" : "none") + ".xlsx");
    // Write takes a name inside the folder, so the path is cut off again.
    if (c.localCopy) f.Dir.Write(ExtractFileName(target), "local copy");
    const std::string ini = f.Dir.Write("desk.xlf", "[Load]\r\nSourceFile=" + target + "\r\nSourceUrl=" +
                                                        f.Url(*f.Http, "http", "/book.xlsx") + "\r\n");
    TPlainFileSource source;
    source.LoadFromIni(ini, "Load");
    // The address is still read from the session, although nothing is fetched.
    EXPECT_EQ(source.GetParam("url"), f.Url(*f.Http, "http", "/book.xlsx"));
    EXPECT_EQ(FileExists(target), c.localCopy);
    if (c.localCopy) {
      EXPECT_EQ(test::ReadFileBytes(target), "local copy");
    }
  }
  SetEngineGUIModeQuery(nullptr);
}

}  // namespace
}  // namespace qm
