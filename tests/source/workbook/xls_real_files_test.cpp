// The BIFF reader on real .xls files written by other programs (the shared
// workbook corpus), compared cell by cell with the dumps an independent reader
// made of them: texts exactly, numbers and date serials as numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestTempDir.h"
#include "common/UException.h"
#include "common/UTextUtils.h"
#include "source/workbook/UWorkbook.h"
#include "xls_writer.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// One sheet of a dump. Rows may have gaps, since each carries its own number; within a row the
// position in the vector is the column, counted from 0.
struct TExpectedSheet {
  std::string Name;
  std::vector<std::pair<int, std::vector<std::pair<char, std::string>>>> Rows;  // row from 1, (code, text)
};

// Undoes the escapes in one pass, so an escaped backslash followed by t gives a backslash and a t,
// not a tab. Other escaped characters stand for themselves, and a lone backslash at the end is
// kept.
std::string Unescape(const std::string& t) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\\' && i + 1 < t.size()) {
      const char n = t[++i];
      out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
    } else {
      out += t[i];
    }
  }
  return out;
}

// Reads a tab-separated dump. Lines starting with # name a sheet or set format; the others are
// rows: number, a string with one code per column, then the texts. The fields 3, "n-b", 5, empty,
// TRUE mean A3 = 5, B3 empty and C3 = TRUE. Missing trailing texts count as empty.
std::vector<TExpectedSheet> ReadExpected(const fs::path& path, std::string& format) {
  std::ifstream in(path);
  std::vector<TExpectedSheet> sheets;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const TStringList parts = SplitString(line, '\t');
    if (line[0] == '#') {
      if (parts[0] == "#sheet") sheets.push_back({parts.size() > 2 ? Unescape(parts[2]) : "", {}});
      if (parts[0] == "#format" && parts.size() > 1) format = parts[1];
      continue;
    }
    std::vector<std::pair<char, std::string>> cells;
    for (size_t i = 0; i < parts[1].size(); ++i)
      cells.push_back({parts[1][i], i + 2 < parts.size() ? Unescape(parts[i + 2]) : ""});
    // Needs a #sheet line before the first row and a number in the first field.
    sheets.back().Rows.push_back({int(*TryStrToInt64(parts[0])), cells});
  }
  return sheets;
}

// The tolerance is relative for large numbers and absolute below 1. At 1e-9 a serial near 43861
// may differ by about 0.00004 days, some 4 seconds. Text that is not a number fails.
bool SameNumber(const std::string& got, const std::string& expected, double tolerance) {
  const auto a = TryStrToFloatDot(got), b = TryStrToFloatDot(expected);
  if (!a || !b) return false;
  return *a == *b || std::fabs(*a - *b) <= tolerance * std::max({1.0, std::fabs(*a), std::fabs(*b)});
}

// First difference between a sheet and its expected rows, or "".
std::string Compare(const TXLSWorksheet& sheet, const TExpectedSheet& expected) {
  // Marks the sheet's rows that the dump mentions; a negative last row gives an empty list.
  std::vector<bool> seen(size_t(std::max(0, sheet.LastRow() + 1)), false);
  for (const auto& [row, cells] : expected.Rows) {
    if (row - 1 < int(seen.size())) seen[row - 1] = true;
    // Runs over the wider of the two rows, so a cell beyond the dump's columns gets code '-' and
    // must be empty.
    for (int c = 0; c < std::max<int>(int(cells.size()), sheet.LastCol() + 1); ++c) {
      const std::string got = sheet.GetAsString(c, row - 1);
      const char code = c < int(cells.size()) ? cells[c].first : '-';
      const std::string want = c < int(cells.size()) ? cells[c].second : "";
      bool ok;
      switch (code) {
        case 'n':
        case 'i':
          ok = SameNumber(got, want, 1e-13);
          break;
        case 'D':
          ok = SameNumber(got, want, 1e-9);
          break;
        case 'b':
          ok = UpperCase(got) == UpperCase(want);
          break;
        case '-':
          ok = got.empty();
          break;
        case 'S':
          ok = true;
          break;  // very long texts are given as a hash
        default:
          ok = got == want;
          break;
      }
      if (!ok) return CellAddressText(c, row - 1) + ": expected \"" + want + "\", got \"" + got + "\"";
    }
  }
  // Rows absent from the dump must be empty too, otherwise surplus rows would go unnoticed.
  for (size_t r = 0; r < seen.size(); ++r)
    if (!seen[r])
      for (int c = 0; c <= sheet.LastCol(); ++c)
        if (!sheet.GetAsString(c, int(r)).empty())
          return CellAddressText(c, int(r)) + ": expected an empty row, got \"" +
                 sheet.GetAsString(c, int(r)) + "\"";
  return "";
}

TEST(XlsRealFiles, MatchTheIndependentDumps) {
  const fs::path corpus = fs::path(QUILLMET_SHARED_DIR) / "workbooks";
  if (!fs::exists(corpus / "files")) GTEST_SKIP() << "no workbook corpus at " << corpus;
  int files = 0;
  for (const auto& entry : fs::directory_iterator(corpus / "files")) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".xls") continue;
    const fs::path expectedPath = corpus / "expected" / (name + ".tsv");
    if (!fs::exists(expectedPath)) continue;
    SCOPED_TRACE(name);
    ++files;
    TWorkbook wb;
    try {
      LoadXls(wb, ReadFileBytes(entry.path().string()));
    } catch (const Exception& e) {
      ADD_FAILURE() << e.Message();
      continue;
    }
    std::string format;
    const auto expected = ReadExpected(expectedPath, format);
    // Ends the test on a different count, since the loop below indexes both lists together.
    ASSERT_EQ(wb.SheetCount(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(expected[i].Name);
      // BIFF2-4 files carry no sheet names; the reference names them its own way.
      if (!StartsText("raw-BIFF", format)) {
        EXPECT_EQ(wb.Sheet(int(i)).Name(), expected[i].Name);
      }
      EXPECT_EQ(Compare(wb.Sheet(int(i)), expected[i]), "");
    }
  }
  // Files without a dump are skipped, so without this check a corpus with no matching pairs would
  // pass having compared nothing.
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace qm::test
