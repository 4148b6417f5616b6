/*
 * Builds the texts that tell where a cell or row is and which reader is at work.
 */
#include "engine/UDataReader.h"

namespace qm {

std::string CellAddress(const TCellValue& cell) {
  if (cell.Col < 0 || cell.Row < 0) return "";
  std::string letters;
  // Letters have no zero digit, hence c - 1: Col 27 starts at 28, gives "B", then 1 gives "A", so
  // "AB".
  for (int c = cell.Col + 1; c > 0; c = (c - 1) / 26)
    letters.insert(letters.begin(), char('A' + (c - 1) % 26));
  return letters + IntToStr(cell.Row + 1);
}

std::string TDataReader::PositionText() const {
  return " Row " + IntToStr(RecNo());
}

std::string TDataReader::Description() const {
  return "DataReader class " + ClassName() + CRLF + " Desc: " + SourceDescription();
}

}  // namespace qm
