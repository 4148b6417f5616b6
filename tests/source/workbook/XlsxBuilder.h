// Test helpers: a tiny ZIP writer (stored or deflated entries) and a builder of
// minimal SpreadsheetML packages.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "xls_writer.h"

namespace qm {
class TXLSWorksheet;
}

namespace qm::test {

class TZipWriter {
 public:
  void Add(const std::string& name, const std::string& data, bool deflate = false);
  // The archive bytes.
  std::string Finish() const;

 private:
  struct TEntry {
    std::string Name, Stored;
    uint32_t Crc = 0;
    uint64_t Size = 0;
    uint16_t Method = 0;
  };
  std::vector<TEntry> FEntries;
};

struct TSheetSpec {
  std::string Name;
  std::string SheetData;  // the content of <sheetData>
  std::string State;      // "", "hidden", "veryHidden"
  bool Chart = false;
};

struct TXlsxSpec {
  std::vector<TSheetSpec> Sheets;
  std::vector<std::string> SharedStrings;  // each the inner XML of one <si>
  std::string SharedStringsPart;           // when set, the whole shared strings part instead
  std::vector<std::pair<int, std::string>> NumFmts;
  std::vector<int> CellXfs{0};  // numFmtId of each cell format
  bool Date1904 = false;
  bool Deflate = false;
};

// The package bytes of a workbook.
std::string BuildXlsx(const TXlsxSpec& spec);
// A package of one sheet "Sheet1" with the given <sheetData> content.
std::string BuildXlsx(const std::string& sheetData);

// The whole-grid check GridIs(sheet, rows, fmt) is shared with the BIFF tests (xls_writer.h).

}  // namespace qm::test
