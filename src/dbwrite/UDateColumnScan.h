// The date fields of a table load whose format is detected ("auto detect", empty,
// "detect per record"), read over their whole source columns before the first row:
// which hold typed date cells, which date texts, and the one day-and-month order
// their texts are read in. TDateColumnScan owns what it found per column; reader
// columns count from 0 in the order of the table structure's mapped fields.
#pragma once

#include <string>
#include <vector>

#include "convert/UDateFormatDetector.h"

namespace qm {

class TDataReader;
class TTableStruct;

class TDateColumnScan {
 public:
  // Reads every row of the reader (rewind it afterwards) for the fields of `table` whose
  // date format is detected; logs the order the locale decided once per column and gives
  // "detect per record" fields their order. Raises when the texts of one column prove
  // both orders, naming one row of each.
  void Scan(TTableStruct& table, TDataReader& reader);
  // After the formats were detected from the sample rows: a column of typed date cells
  // only gets a layout that holds their whole value (to the second for DATE, the
  // millisecond for TIMESTAMP); typed cells among date texts make the field read each
  // text on its own ("detect per record") so that neither loses; a detected layout
  // is extended to the longer layout of the same start that the column's fullest text
  // has (2024-03-05 among 1999-10-31 13:45:00 keeps the time of the latter); and a
  // detected day-and-month layout is put in the column's order.
  void ApplyToDetected(TTableStruct& table) const;

 private:
  struct TColumn {
    std::string Field;
    bool Detected = false;  // "auto detect" or empty (not "detect per record")
    bool Typed = false, Text = false;
    TDateOrder Order = TDateOrder::Undecided;
    // The first text with the most numbers: a detected layout must hold its parts too.
    std::string Longest;
    int LongestParts = 0;
    // Whether a text of the column has a known layout; else the first text and its place,
    // for the message that refuses the column.
    bool AnyDetectable = false;
    std::string Undetectable, UndetectablePlace;
  };
  std::vector<TColumn> FColumns;
};

}  // namespace qm
