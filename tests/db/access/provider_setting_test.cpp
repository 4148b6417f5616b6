// The back end a connection uses: [Database] Provider of config.ini, the
// environment override, and refusal of an unknown name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "TestTempDir.h"
#include "common/UMyIniFile.h"
#include "db/access/UUniConnection.h"

namespace qm {
namespace {

// Drives one settings singleton through config.ini, the environment variable and a connection's
// own name, and checks which of them decides the provider at each stage. The steps build on one
// another: a load changes the shared settings and the variable keeps its value until the next
// call. Both are process-wide, so the test saves them first and puts them back at the end.
TEST(ProviderSetting, IniThenEnvironmentOverride) {
  test::TTempDir dir;
  const char* saved = std::getenv(TDatabaseSettings::EnvironmentOverride);
  // Copied before the variable changes, since setenv and unsetenv may invalidate the text getenv
  // points to; later the pointer is only tested for null.
  std::string savedValue = saved ? saved : "";
  TDatabaseSettings& settings = TDatabaseSettings::Instance();
  TDatabaseSettings before = settings;

  std::string ini = dir.Path() + "/config.ini";
  std::ofstream(ini) << "[Database]\nProvider=postgresql\n";
  settings.Load(TIniFile(ini));
  ::unsetenv(TDatabaseSettings::EnvironmentOverride);
  EXPECT_EQ(TDatabaseSettings::EffectiveProvider(), "PostgreSQL");

  // Without a [Database] section the load falls back to the default instead of keeping the
  // postgresql value read before.
  std::ofstream(ini) << "[Other]\nX=1\n";
  settings.Load(TIniFile(ini));
  EXPECT_EQ(TDatabaseSettings::EffectiveProvider(), "Oracle");  // the default

  ::setenv(TDatabaseSettings::EnvironmentOverride, "PostgreSQL", 1);
  EXPECT_EQ(TDatabaseSettings::EffectiveProvider(), "PostgreSQL");
  TUniConnection c;
  EXPECT_EQ(c.BackendName(), "PostgreSQL");
  c.SetBackendName("oracle");
  EXPECT_EQ(c.BackendName(), "Oracle");  // a connection's own choice wins
  EXPECT_EQ(c.ProviderName(), "Oracle");

  ::setenv(TDatabaseSettings::EnvironmentOverride, "Sybase", 1);
  EXPECT_THROW(TDatabaseSettings::EffectiveProvider(), Exception);
  EXPECT_THROW(c.SetBackendName("Sybase"), Exception);

  if (saved)
    ::setenv(TDatabaseSettings::EnvironmentOverride, savedValue.c_str(), 1);
  else
    ::unsetenv(TDatabaseSettings::EnvironmentOverride);
  settings = before;
}

}  // namespace
}  // namespace qm
