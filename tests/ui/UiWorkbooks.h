// Workbooks the desktop tests write for themselves: a small .xlsx of named
// sheets, each a grid of texts (a text that parses as a number is written as
// a number cell), packed in a ZIP of stored entries.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qm::ui::test {

using TGrid = std::vector<std::vector<std::string>>;
using TSheets = std::vector<std::pair<std::string, TGrid>>;

void WriteXlsx(const std::string& path, const TSheets& sheets);

}  // namespace qm::ui::test
