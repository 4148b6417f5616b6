// The orders example in a test's folder, for the desktop tests that need a
// session that loads: DEMO_ORDERS made afresh in the test database, a copy of
// orders.xlsx, and orders.xlf pointed at that copy.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestTempDir.h"
#include "db/UUniSqlExecutor.h"
#include "db/access/TestDatabase.h"

namespace qm::ui::test {

inline const std::string& ExamplesDir() {
  static const std::string dir = std::string(QUILLMET_TEST_DATA_DIR) + "/../../examples";
  return dir;
}

// The session file's path; empty (with a test failure) when the table could not be made.
inline std::string PrepareOrdersExample(TUniConnection& connection, const qm::test::TTempDir& dir) {
  qm::test::Exec(connection, "drop table if exists \"DEMO_ORDERS\"");
  TUniSqlExecutor runner(&connection);
  if (!runner.Run(qm::test::ReadFileBytes(ExamplesDir() + "/orders.sql"))) {
    ADD_FAILURE() << "orders.sql did not run";
    return "";
  }
  const std::string book = dir.File("orders.xlsx");
  std::filesystem::copy_file(ExamplesDir() + "/orders.xlsx", book);
  std::string text = qm::test::ReadFileBytes(ExamplesDir() + "/orders.xlf");
  const std::string marker = "@EXAMPLES@/orders.xlsx";
  text.replace(text.find(marker), marker.size(), book);
  return dir.Write("orders.xlf", text);
}

}  // namespace qm::ui::test
