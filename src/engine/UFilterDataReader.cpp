/*
 * Narrows a reader by translating column and row numbers before passing each call on. Column calls
 * go through InnerColumn, where -1 stands for no column; row calls shift by FFirstRow, in opposite
 * directions for GotoIndex and RecNo.
 */
#include "engine/UFilterDataReader.h"

#include <algorithm>

namespace qm {

// ------------------------------------------------------------ part columns

TPartColumnDataReader::TPartColumnDataReader(TDataReader* inner, TStringList columnMap)
    : TFilterDataReader(inner) {
  FMap.reserve(columnMap.size());
  for (const auto& entry : columnMap) {
    auto v = TryStrToInt64(entry);
    // A bad entry is kept as -1 and not dropped, so later columns keep their positions.
    FMap.push_back(v && *v >= 0 && *v <= INT32_MAX ? static_cast<int>(*v) : -1);
  }
}

int TPartColumnDataReader::InnerColumn(int i) const {
  if (i < 0 || i >= static_cast<int>(FMap.size())) return -1;
  return FMap[static_cast<size_t>(i)];
}

int TPartColumnDataReader::SourceColumn(int i) const {
  int c = InnerColumn(i);
  return c < 0 ? -1 : Inner()->SourceColumn(c);
}

std::string TPartColumnDataReader::ColumnName(int i) const {
  int c = InnerColumn(i);
  return c < 0 ? "" : Inner()->ColumnName(c);
}

std::string TPartColumnDataReader::Value(int i) const {
  int c = InnerColumn(i);
  return c < 0 ? "" : Inner()->Value(c);
}

std::string TPartColumnDataReader::FilteredValue(int i) const {
  int c = InnerColumn(i);
  return c < 0 ? "" : Inner()->FilteredValue(c);
}

TCellValue TPartColumnDataReader::TypedValue(int i) const {
  int c = InnerColumn(i);
  if (c >= 0) return Inner()->TypedValue(c);
  // A fresh cell has kind Text, so Empty is set explicitly.
  TCellValue empty;
  empty.Kind = TCellKind::Empty;
  return empty;
}

// --------------------------------------------------------------- part rows

int TPartRowDataReader::RowCount() const {
  // With 10 inner rows and first row 4 this gives 7; a limit of 5 cuts it to 5, and a start past
  // the end gives 0.
  int rows = Inner()->RowCount() - FFirstRow + 1;
  return std::clamp(rows, 0, std::max(FRowLimit, 0));
}

void TPartRowDataReader::GotoIndex(int row) {
  Inner()->GotoIndex(row + FFirstRow - 1);
}

int TPartRowDataReader::RecNo() const {
  return Inner()->RecNo() - FFirstRow + 1;
}

// ----------------------------------------------------------------- adapter

TDataReader* TPartColumnDataReaderAdapter::GetReader(TDataReader* inner, const TStringList& columnMap) {
  // Frees the previous reader, so pointers handed out earlier are no longer valid.
  FReader.reset();
  FReader = std::make_unique<TPartColumnDataReader>(inner, columnMap);
  return FReader.get();
}

}  // namespace qm
