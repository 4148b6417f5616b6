// The array write strategy on the test double of the Oracle client library:
// a batch whose server refuses some rows goes out in one array execution in
// batch error mode, and exactly the refused rows are rejected with the server's
// message, while every other row is applied once.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "convert/UConvertClasses.h"
#include "db/UDBObjectFactory.h"
#include "db/UTableStruct.h"
#include "db/access/UUniQuery.h"
#include "dbwrite/UBatchOperateExecutor.h"

namespace qm {
namespace {

const std::string FakeLibrary = std::string(QUILLMET_BINARY_DIR) + "/fake_oci/libqmfakeclntsh.so";

class BatchOnOci : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QUILLMET_OCI_LIBRARY", FakeLibrary.c_str(), 1);
    // The fixture opens the library itself to reach the counters and the log. A library that is
    // already loaded is not loaded a second time, so these calls see the same state as client code
    // that loads the path named in the environment variable.
    FLibrary = dlopen(FakeLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(FLibrary, nullptr) << dlerror();
    reinterpret_cast<void (*)()>(dlsym(FLibrary, "fakeoci_reset"))();
    RegisterConvertClasses();
    RegisterDbClasses();
  }
  void TearDown() override {
    ::unsetenv("QUILLMET_OCI_LIBRARY");
    // TearDown also runs when SetUp stopped at its assertion, and then there is no handle to
    // close.
    if (FLibrary) dlclose(FLibrary);
  }
  std::string Log() { return reinterpret_cast<const char* (*)()>(dlsym(FLibrary, "fakeoci_log"))(); }
  int Committed() { return reinterpret_cast<int (*)()>(dlsym(FLibrary, "fakeoci_committed"))(); }
  void* FLibrary = nullptr;
};

TEST_F(BatchOnOci, ThousandRowsWithThreeBadOnesRejectExactlyThoseInOneExecution) {
  TUniConnection connection;
  connection.SetBackendName("Oracle");
  connection.SetServer("ORCL");
  connection.SetUsername("scott");
  connection.SetPassword("tiger");
  connection.Connect();

  TTableStruct table;
  table.SetKindName("Oracle");
  table.SetSchema("SCOTT");
  table.SetTable("T");
  table.SetMappedFields({"ID", "NAME"});
  table.SetFieldType("ID", TFieldType::ftInteger);
  table.SetFieldType("NAME", TFieldType::ftString);
  TSqlCreator creator;
  creator.SetTableStruct(&table);
  TUniQuery query(&connection);
  TBatchOperateExecutor executor;
  executor.SetSqlCreator(&creator);
  executor.SetFieldNames(&table.MappedFields());
  executor.SetQuery(&query);
  executor.Prepare();
  ASSERT_EQ(executor.Size(), 1000);

  // The double refuses a NAME of "FAIL" (too long for its column).
  const int bad[] = {3, 500, 998};
  std::string failure;
  // Rows count from 0 here, while the ID and the reported positions count from 1: row 3 carries ID
  // 4 and shows up as 4 in the messages.
  for (int row = 0; row < 1000; ++row) {
    executor.BeginRow();
    const bool refused = row == bad[0] || row == bad[1] || row == bad[2];
    executor.SetValue(row, 0, IntToStr(row + 1));
    executor.SetValue(row, 1, refused ? "FAIL" : "ok");
    // One exception carries all three positions, so the loop keeps its text and goes on instead of
    // ending the test.
    try {
      executor.Write(row);
    } catch (const Exception& e) {
      failure = e.what();
    }
  }
  // Flush stands outside the try, so an exception raised here would fail the test.
  executor.Flush();
  EXPECT_EQ(failure, "Write error at index:  4 501 999");
  EXPECT_EQ(executor.ReplayErrorCount(), 3);
  EXPECT_EQ(executor.FailedRowsText(), "\r\n4,'FAIL'\r\n501,'FAIL'\r\n999,'FAIL'");
  ASSERT_EQ(executor.ErrorList().size(), 3u);
  const std::string message =
      "ORA-12899: value too large for column \"SCOTT\".\"T\".\"NAME\" (actual: 4, maximum: 3)";
  EXPECT_EQ(executor.ErrorList()[0], "At: 4, " + message);
  EXPECT_EQ(executor.ErrorStatement(),
            "insert into \"SCOTT\".\"T\" (\"ID\",\"NAME\") \r\n  values (:P1,:P2) ");
  // 1000 rows less the 3 refused ones.
  EXPECT_EQ(Committed(), 997);
  const std::string log = Log();
  size_t arrays = 0;
  // The 26 characters compared include the blank after 1000, so a longer count such as 10000 does
  // not match.
  for (size_t pos = log.find("OCIStmtExecute iters="); pos != std::string::npos;
       pos = log.find("OCIStmtExecute iters=", pos + 1))
    if (log.compare(pos, 26, "OCIStmtExecute iters=1000 ") == 0) ++arrays;
  EXPECT_EQ(arrays, 1u) << log;
  // The first and the last hit are equal when the text occurs once or not at all. The blank after
  // the 1 keeps iters=1000 from counting as a hit.
  EXPECT_EQ(log.find("OCIStmtExecute iters=1 "), log.rfind("OCIStmtExecute iters=1 "))
      << "one row executed alone";
}

}  // namespace
}  // namespace qm
