/*
 * Builds the texts by which messages name a place in the source; the address, position and cell
 * variants all go through SourcePlace, so they share one wording.
 */
#include "source/UDataReader.h"

namespace qm {

namespace {
// The letters of column col (from 0): "A", "Z", "AA".
std::string Letters(int col) {
  std::string letters;
  // There is no zero letter, hence c - 1 in both steps: column 27 starts as c = 28 and gives "B",
  // then c = 1 puts "A" in front.
  for (int c = col + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), char('A' + (c - 1) % 26));
  return letters;
}
}  // namespace

std::string CellAddress(const TCellValue& cell) {
  if (cell.Col < 0 || cell.Row < 0) return "";
  // Only the row is shifted: SourcePlace takes columns from 0.
  return SourcePlace("", cell.Row + 1, cell.Col, "");
}

std::string SourcePlace(const std::string& sheet, int row, int col, const std::string& columnName) {
  TStringList parts;
  if (!sheet.empty()) parts.push_back("sheet \"" + sheet + "\"");
  if (row >= 1) parts.push_back("row " + IntToStr(row));
  if (col >= 0 || !columnName.empty()) {
    std::string column = "column";
    if (col >= 0) column += " " + Letters(col);
    if (!columnName.empty()) column += " \"" + columnName + "\"";
    parts.push_back(column);
  }
  return JoinStrings(parts, ", ");
}

std::string TDataReader::PositionText() const {
  return SourcePlace(SourceSheet(), SourceRow(), -1, "");
}

std::string TDataReader::CellPlace(int i) const {
  // A column without a source (-1) is named by its header name alone.
  return SourcePlace(SourceSheet(), SourceRow(), SourceColumn(i), ColumnName(i));
}

std::string TDataReader::Description() const {
  return "Reader: " + SourceDescription();
}

}  // namespace qm
