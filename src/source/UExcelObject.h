// TExcelObject: access to one workbook for the Excel reader, whatever back-end
// reads it. It owns the listed sheet names, each sheet's row count (the first
// row counted) and column names (the texts of row 1). Sheet indexes count from
// 0 in the list; GetValue/GetText/GetDisplayText take rows and columns from 1.
#pragma once

#include <map>
#include <string>
#include <variant>

#include "common/UClassRegistry.h"
#include "common/UTextUtils.h"
#include "source/UDataReader.h"

namespace qm {

class TExcelObject : public TObject {
 public:
  using TVariant = std::variant<int64_t, bool, double, std::string>;

  // Clears the lists, opens the file and fills names, row counts and column
  // names; sheets that count as empty are dropped from the list.
  void Open(const std::string& fileName);

  const std::string& FileName() const { return FFileName; }
  const TStringList& SheetNames() const { return FSheetNames; }
  // The sheets that were dropped from the list because they count as empty.
  const TStringList& EmptySheetNames() const { return FEmptySheetNames; }
  int SheetCount() const { return static_cast<int>(FSheetNames.size()); }
  int CurrentSheet() const { return FCurrentSheet; }
  // Row count and column names of listed sheet i (0 and none for an unknown index).
  int RowCountOf(int i) const;
  const TStringList& ColumnNamesOf(int i) const;
  // Of the current sheet.
  int RowCount() const { return RowCountOf(FCurrentSheet); }
  const TStringList& ColumnNames() const { return ColumnNamesOf(FCurrentSheet); }
  int TotalRows() const { return FTotalRows; }
  // True when a column name of the current sheet, in upper case, ends with "ID", "NAME" or "DATE".
  bool LooksLikeHeader() const;

  virtual void OpenFile() = 0;
  virtual bool IsSheetEmpty(int i) = 0;
  virtual void LoadSheetNames() = 0;
  virtual void CleanSheetNames() = 0;
  virtual int GetRowCount(int i) = 0;
  virtual TStringList GetColumnNames(int i) = 0;
  virtual void SelectSheet(int i) { FCurrentSheet = i; }
  virtual void ReopenSheet() {}
  virtual void CloseSheet() {}
  virtual TVariant GetValue(int row, int col) = 0;
  virtual std::string GetText(int row, int col) = 0;
  virtual std::string GetDisplayText(int row, int col) = 0;
  // The cell's stored value; back-ends that only see texts answer kind Text.
  virtual TCellValue GetCellValue(int row, int col) { return TCellValue(); }

 protected:
  std::string FFileName;
  int FCurrentSheet = 0;
  TStringList FSheetNames;
  TStringList FEmptySheetNames;
  std::map<std::string, int> FRowCounts;
  std::map<std::string, TStringList> FColumnNames;
  int FTotalRows = 0;
};

// A variant as text: booleans "TRUE"/"FALSE", numbers as General text, 0 for the empty integer.
std::string VariantToText(const TExcelObject::TVariant& v);

}  // namespace qm
