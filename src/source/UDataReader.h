// The reader side of every conversion: a source of rows whose cells are
// texts. Columns are numbered from 0, rows from 1; RecNo is the current row,
// GotoIndex(1) goes to the first row and RowCount is the number of the last.
// Calling order: Open; ColumnCount/ColumnName; RowCount; GotoIndex(1) unless
// IsForwardOnly or no rows; then HasNext, FilteredValue(i), RecNo,
// PositionText, Next repeatedly; Value(i) for the bad file; Close (also after an error).
// Besides the text, a reader may hand on the stored value of a typed cell
// (TypedValue): a number, a boolean or an error reaches a typed field by that
// value, while a text field still gets the text the source shows.
#pragma once

#include <cstdint>
#include <string>

#include "common/UClassRegistry.h"
#include "common/UTextUtils.h"

namespace qm {

// What a source cell holds, besides the text the reader shows for it. Readers
// without typed cells leave the kind Text: the text then stands for the value.
enum class TCellKind : uint8_t { Empty, Text, Number, Boolean, Error };

struct TCellValue {
  TCellKind Kind = TCellKind::Text;
  double Number = 0;           // Number: the stored double (a serial for date cells)
  bool Boolean = false;        // Boolean: the stored value
  bool DateFormatted = false;  // Number: the cell's number format shows a date or a time
  bool Date1904 = false;       // the workbook counts serials from 1904-01-01 (else the 1900 system)
  int Col = -1, Row = -1;      // the cell's address in its sheet, from 0 (-1: unknown)
};

// "row 7, column B" for column 1, row 6 (from 0), as SourcePlace names it; empty
// when the address is unknown.
std::string CellAddress(const TCellValue& cell);

// How every message names a place in the source, so that the user finds it in the
// workbook: the row as the sheet numbers it (from 1, header and skipped rows counted)
// and the column by its letter and its header name:
//   SourcePlace("", 7, 2, "Price")  -> row 7, column C "Price"
//   SourcePlace("Jan", 7, -1, "")   -> sheet "Jan", row 7
// A sheet is named only when given (a read over every sheet); a row below 1, a column
// below 0 or an empty name is left out; column 27 is "AB".
std::string SourcePlace(const std::string& sheet, int row, int col, const std::string& columnName);

class TDataReader : public TObject {
 public:
  ~TDataReader() override = default;

  virtual int RecNo() const { return FRecNo; }
  // Where the current row stands in the source, for messages: the row as the source
  // numbers it (RecNo plus the header row by default), its sheet where that matters,
  // and the source column that column i reads (-1: none, such as an added column).
  virtual int SourceRow() const { return RecNo() + (HasHeader() ? 1 : 0); }
  virtual std::string SourceSheet() const { return ""; }
  virtual int SourceColumn(int i) const { return i; }
  // "row 7" (with the sheet when SourceSheet names one), and "row 7, column C \"Price\""
  // for column i of the current row: see SourcePlace.
  std::string PositionText() const;
  std::string CellPlace(int i) const;
  virtual bool HasHeader() const { return FHasHeader; }
  void SetHasHeader(bool value) { FHasHeader = value; }
  // "Reader: " + SourceDescription, for the debug log.
  virtual std::string Description() const;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void OpenDefault() { Open(); }
  virtual void OpenFirst(int rowLimit) { Open(); }
  virtual void GotoIndex(int row) = 0;
  virtual bool HasNext() = 0;
  virtual void Next() = 0;
  virtual std::string ColumnName(int i) const = 0;
  virtual std::string Value(int i) const = 0;
  virtual std::string FilteredValue(int i) const { return Value(i); }
  // The stored value of column i in the current row; the base knows none (kind Text).
  virtual TCellValue TypedValue(int i) const { return TCellValue(); }
  virtual int RowCount() const = 0;
  virtual int ColumnCount() const = 0;
  virtual bool IsForwardOnly() const { return false; }
  virtual std::string SourceDescription() const = 0;
  virtual std::string BadFileName() const = 0;

 protected:
  void SetRecNo(int row) { FRecNo = row; }

 private:
  bool FHasHeader = false;
  int FRecNo = 0;
};

}  // namespace qm
