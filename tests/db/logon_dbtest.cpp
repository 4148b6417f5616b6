// The logon against the test database (scripts/testdb.sh): command-line
// logon, EnsureConnected's probe and reconnect, and the logon's error words
// around the server's message. In CI a missing database fails the tests.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TestTempDir.h"
#include "common/UException.h"
#include "db/UDBLogon.h"
#include "db/UDBLogonOption.h"
#include "db/access/UUniConnection.h"
#include "db/access/UUniQuery.h"

namespace qm {
namespace {

class LogonDb : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"QUILLMET_TEST_DB", "QUILLMET_TEST_DB_USER", "QUILLMET_TEST_DB_PASSWORD"}) {
      const char* v = std::getenv(name);
      if (!v || !*v) {
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") FAIL() << name << " is not set: start scripts/testdb.sh";
        GTEST_SKIP() << name << " is not set (scripts/testdb.sh start; eval \"$(scripts/testdb.sh env)\")";
      }
    }
    RegisterLogonClasses();
    TDBLogon::SetMessageHook([this](const std::string& m) { FMessages.push_back(m); });
  }
  void TearDown() override { TDBLogon::SetMessageHook(nullptr); }

  static TStringList Params(const std::string& password) {
    return {"oracle_username=" + std::string(std::getenv("QUILLMET_TEST_DB_USER")),
            "oracle_password=" + password, "oracle_database=" + std::string(std::getenv("QUILLMET_TEST_DB"))};
  }

  test::TTempDir FDir;
  TStringList FMessages;
};

TEST_F(LogonDb, FromParamsThenEnsureConnectedReconnects) {
  TDBLogon logon("Oracle");
  ASSERT_TRUE(logon.LogonFromParams(Params(std::getenv("QUILLMET_TEST_DB_PASSWORD"))));
  EXPECT_EQ(logon.ConnectionName(),
            std::string(std::getenv("QUILLMET_TEST_DB_USER")) + "@" + std::getenv("QUILLMET_TEST_DB"));
  EXPECT_EQ(logon.Connection().SpecificOptions().Values("Direct"), "True");
  EXPECT_TRUE(logon.EnsureConnected());

  // The connection went away behind the logon's back: the probe fails and it connects again.
  logon.Connection().Disconnect();
  EXPECT_TRUE(logon.EnsureConnected());
  EXPECT_TRUE(logon.Connected());
  TUniQuery q(&logon.Connection());
  q.SetSQL("select 41 + 1 from dual");
  q.Open();
  EXPECT_EQ(q.Fields(0).AsInteger(), 42);
  EXPECT_TRUE(FMessages.empty());
}

TEST_F(LogonDb, FailuresCarryTheServerMessage) {
  TDBLogon logon("Oracle");
  const std::string wrong = "wrong-password-123";
  try {
    logon.LogonFromParams(Params(wrong));
    ADD_FAILURE() << "a wrong password connected";
  } catch (const Exception& e) {
    // The logon's words, directly followed by the server's message; never the password.
    const std::string words = "Can not log on to database \"" + std::string(std::getenv("QUILLMET_TEST_DB")) +
                              "\" with the command-line logon. ";
    EXPECT_EQ(e.Message().rfind(words, 0), 0u) << e.Message();
    EXPECT_GT(e.Message().size(), words.size());
    EXPECT_EQ(e.Message().find(wrong), std::string::npos);
  }
  EXPECT_FALSE(logon.Connected());

  // EnsureConnected never raises: the failed reconnect is shown once.
  EXPECT_FALSE(logon.EnsureConnected());
  ASSERT_EQ(FMessages.size(), 1u);
  EXPECT_EQ(FMessages[0].find(wrong), std::string::npos);
}

}  // namespace
}  // namespace qm
