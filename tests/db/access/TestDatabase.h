// Access to the throwaway test database that scripts/testdb.sh runs, for the
// tests labelled `db`. The script's `env` command exports where it listens;
// without those variables a test is skipped on a developer machine and fails
// when CI=true, so that a missing server never passes for a green run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "db/access/UUniConnection.h"
#include "db/access/UUniQuery.h"

namespace qm::test {

struct TTestDbConfig {
  std::string Server;  // host:port:database, the direct connect string
  std::string User;
  std::string Password;
  std::string Schema;  // the login role's upper-case schema
};

inline std::string TestEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// The configuration from the environment, or an empty Server when it is not set.
inline TTestDbConfig TestDbConfig() {
  TTestDbConfig c;
  c.Server = TestEnv("QUILLMET_TEST_DB");
  c.User = TestEnv("QUILLMET_TEST_DB_USER");
  c.Password = TestEnv("QUILLMET_TEST_DB_PASSWORD");
  c.Schema = TestEnv("QUILLMET_TEST_DB_SCHEMA");
  if (c.Schema.empty()) c.Schema = c.User;
  return c;
}

inline bool RunningInCI() {
  std::string ci = TestEnv("CI");
  return ci == "true" || ci == "1";
}

// Sets up a connection to the test database (PostgreSQL back end) without connecting.
inline void ConfigureTestConnection(TUniConnection& connection, const TTestDbConfig& c) {
  connection.SetBackendName("PostgreSQL");
  connection.SetProviderName("Oracle");
  connection.SetServer(c.Server);
  connection.SetUsername(c.User);
  connection.SetPassword(c.Password);
  connection.SpecificOptions().SetValues("Direct", "True");
}

// A connected connection, or nullptr after GTEST_SKIP / a failure when the server is missing.
inline std::unique_ptr<TUniConnection> ConnectTestDb() {
  TTestDbConfig c = TestDbConfig();
  if (c.Server.empty()) return nullptr;
  auto connection = std::make_unique<TUniConnection>();
  ConfigureTestConnection(*connection, c);
  connection->Connect();
  return connection;
}

// Runs one statement on the connection.
inline void Exec(TUniConnection& connection, const std::string& sql) {
  TUniQuery q(&connection);
  q.SetSQL(sql);
  q.ExecSQL();
}

// The first column of the first row of a query, as text.
inline std::string Scalar(TUniConnection& connection, const std::string& sql) {
  TUniQuery q(&connection);
  q.SetSQL(sql);
  q.Open();
  return q.Eof() ? std::string("<no row>") : q.Fields(0).RawText();
}

// Every row of a query, each as its columns' raw texts joined by "|".
inline std::vector<std::string> QueryRows(TUniConnection& connection, const std::string& sql) {
  TUniQuery q(&connection);
  q.SetSQL(sql);
  q.Open();
  std::vector<std::string> rows;
  for (; !q.Eof(); q.Next()) {
    std::string row;
    for (int i = 0; i < q.FieldCount(); ++i) row += (i ? "|" : "") + q.Fields(i).RawText();
    rows.push_back(row);
  }
  return rows;
}

}  // namespace qm::test

// Opens `connection` (a std::unique_ptr<TUniConnection>) on the test database
// or ends the test: skipped locally, failed when CI=true.
#define QM_REQUIRE_TEST_DB(connection)                                                               \
  auto connection = ::qm::test::ConnectTestDb();                                                     \
  if (!connection) {                                                                                 \
    if (::qm::test::RunningInCI()) FAIL() << "QUILLMET_TEST_DB is not set: start scripts/testdb.sh"; \
    GTEST_SKIP() << "QUILLMET_TEST_DB is not set (eval \"$(scripts/testdb.sh env)\")";               \
  }
