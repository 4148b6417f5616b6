// Inputs that once crashed the compound-file or BIFF reader under the fuzzer,
// kept in tests/data/xls: each must now end in a clear qm::Exception.
#include <gtest/gtest.h>

#include "TestTempDir.h"
#include "common/UException.h"
#include "source/workbook/UWorkbook.h"
#include "xls_writer.h"

namespace qm::test {
namespace {

TEST(XlsFuzzFixtures, EndInAClearError) {
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"cfb_directory_cut_short.xls",
       "The compound file is damaged: the directory runs past the end of the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TWorkbook wb;
    try {
      LoadXls(wb, ReadFileBytes(std::string(QUILLMET_TEST_DATA_DIR) + "/xls/" + c.name));
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
    }
  }
}

}  // namespace
}  // namespace qm::test
