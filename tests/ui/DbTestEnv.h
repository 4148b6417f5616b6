// The test database's logon for the desktop tests (scripts/testdb.sh env):
// skipped when it is not set, failed in CI.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace qm::ui::test {

struct TTestDb {
  std::string Host, Port, Sid, User, Password;
  // "host:port:sid" of QUILLMET_TEST_DB.
  std::string Database() const { return Host + ":" + Port + ":" + Sid; }
};

// False (with the test skipped or failed) when the database is not named.
inline bool TestDb(TTestDb& db) {
  const char* names[] = {"QUILLMET_TEST_DB", "QUILLMET_TEST_DB_USER", "QUILLMET_TEST_DB_PASSWORD"};
  for (const char* name : names) {
    const char* v = std::getenv(name);
    if (!v || !*v) {
      const char* ci = std::getenv("CI");
      if (ci && std::string(ci) == "true") ADD_FAILURE() << name << " is not set: start scripts/testdb.sh";
      return false;
    }
  }
  std::string d = std::getenv("QUILLMET_TEST_DB");
  size_t a = d.find(':'), b = d.find(':', a + 1);
  if (a == std::string::npos || b == std::string::npos) {
    ADD_FAILURE() << "QUILLMET_TEST_DB is not host:port:sid: " << d;
    return false;
  }
  db = {d.substr(0, a), d.substr(a + 1, b - a - 1), d.substr(b + 1), std::getenv("QUILLMET_TEST_DB_USER"),
        std::getenv("QUILLMET_TEST_DB_PASSWORD")};
  return true;
}

}  // namespace qm::ui::test
