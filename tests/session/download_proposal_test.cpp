// The file a URL download is proposed to go to: the parsed path's last
// segment, its own workbook extension kept, ".xls" otherwise.
#include <gtest/gtest.h>

#include <string>

#include "session/UFileDownloader.h"

namespace qm {
namespace {

// Passes addresses to ProposedDownloadFile with the folder "/d" and compares the proposed path.
// Query and fragment go first, so a slash inside them cannot be taken for a path separator.
// Escapes are decoded before the last segment is taken, so "a%2Fb.xlsx" yields "b.xlsx" and the
// result stays inside the folder.
TEST(ProposedDownloadFile, NameFromTheParsedPath) {
  struct Case {
    const char* name;
    const char* url;
    const char* expected;
  };
  // A kept extension is put in lower case: "b.XLSB" becomes "b.xlsb". Where no usable name
  // remains, as with an empty path or "..", the name falls back to "a.xls".
  const Case cases[] = {
      {"workbook extension kept", "https://example.org/data/book.xlsx", "/d/book.xlsx"},
      {"binary workbook kept", "http://example.org/b.XLSB", "/d/b.xlsb"},
      {"query cut before the path is split", "https://example.org/get?f=a/b.xlsx", "/d/get.xls"},
      {"query after a workbook", "https://example.org/r/sales.xlsm?token=1/2", "/d/sales.xlsm"},
      {"fragment cut", "https://example.org/q.xls#sheet/2", "/d/q.xls"},
      {"not a workbook extension", "https://example.org/export.csv", "/d/export.xls"},
      {"no extension", "https://example.org/report", "/d/report.xls"},
      {"escapes decoded", "https://example.org/May%20sales.xlsx", "/d/May sales.xlsx"},
      {"an escaped slash never reaches the folder", "https://example.org/a%2Fb.xlsx", "/d/b.xlsx"},
      {"escaped dot segments", "https://example.org/%2e%2e%2F%2e%2e%2Fevil.xlsx", "/d/evil.xlsx"},
      {"an escaped dot-dot alone", "https://example.org/x/%2e%2e", "/d/a.xls"},
      {"empty path", "https://example.org", "/d/a.xls"},
      {"folder only", "https://example.org/files/", "/d/a.xls"},
      {"dots only", "https://example.org/files/..", "/d/a.xls"},
      {"no scheme: cut by hand", "example.org/x/y.xlsx?z=1/2", "/d/y.xlsx"},
      {"empty text", "", "/d/a.xls"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProposedDownloadFile(c.url, "/d"), c.expected);
  }
}

}  // namespace
}  // namespace qm
