// Test helper: minimal binary workbooks (.xlsb), written record by record into
// a ZIP package with the parts and relationships a real one has.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::test {

// One record: type and size as 7-bit groups, then the body.
std::string Brt(uint32_t id, const std::string& body = {});
// XLWideString of a UTF-8 text.
std::string WideStr(std::string_view utf8);
// The Cell that starts a cell record: column and style (the short forms take only the style).
std::string CellHead(uint32_t col, uint32_t xf);

struct TXlsbSheet {
  std::string Name;
  uint32_t State = 0;   // 0 visible, 1 hidden, 2 very hidden
  std::string Records;  // the records between BrtBeginSheetData and BrtEndSheetData
  bool Chart = false;
};

struct TXlsbSpec {
  std::vector<TXlsbSheet> Sheets;
  std::vector<std::string> SharedStrings;  // plain texts
  std::vector<std::pair<uint16_t, std::string>> NumFmts;
  std::vector<uint16_t> CellXfs{0};  // number format id of each cell format
  bool Date1904 = false;
};

std::string BuildXlsb(const TXlsbSpec& spec);

}  // namespace qm::test
