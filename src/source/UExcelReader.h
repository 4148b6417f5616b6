// TExcelReader: the data reader over one sheet of a workbook, or over all its
// sheets one after the other (sheet name "ALL"). It reads through a workbook
// access object (TExcelObject) and hands each cell on as displayed text, and
// its stored value (number, boolean, error) for typed destination fields.
// Records count from 1 (the header row, when there is one, is not a record);
// rows within a sheet count from 1 with the header row.
// TAdaptiveExcelReader owns a native and a fallback access object and uses the
// native one first; the fallback is tried only where its provider exists.
#pragma once

#include <memory>
#include <string>

#include "source/UFileReader.h"

namespace qm {

class TExcelObject;
class TNativeExcelObject;
class TAdoExcelObject;

class TExcelReader : public TFileReader {
 public:
  static constexpr const char* AllSheets = "ALL";

  // The reader does not own `excel` (TAdaptiveExcelReader passes its own objects).
  explicit TExcelReader(TExcelObject* excel = nullptr) : FExcel(excel) {}

  virtual void OpenWorkbook(const std::string& fileName);

  const std::string& SheetName() const { return FSheetName; }
  void SetSheetName(const std::string& name) { FSheetName = name; }
  // Opens the workbook and answers whether its sheet list holds the name (case ignored).
  bool HasSheet(const std::string& name);
  // Opens the workbook and takes the first listed sheet's name as the sheet name.
  void UseFirstSheet();
  TExcelObject* ExcelObject() const { return FExcel; }
  int SheetIndex() const { return FSheetIndex; }
  bool IsAllSheets() const { return FAllSheets; }

  void Open() override;
  void Close() override;
  // Raises "Index out range. Index: " + n + ", Total: " + RowCount when n > RowCount.
  void GotoIndex(int n) override;
  bool HasNext() override;
  void Next() override;
  int RowCount() const override { return FRecordCount; }
  // The row of the current record as its sheet numbers it; the sheet is named
  // only in a read over every sheet.
  int SourceRow() const override { return RowInSheet(); }
  std::string SourceSheet() const override;
  std::string SourceDescription() const override;
  bool LogsFileText() const override { return false; }
  bool CountsLines() const override { return false; }
  std::string CellValue(int i) const override;
  TCellValue CellTypedValue(int i) const override;

  // Row of the current record within the current sheet (from 1, header counted).
  int RowInSheet() const;

 protected:
  TExcelObject* FExcel;

 private:
  void SelectSheetByName();
  void SelectSheet(int i);
  void ComputeCounts();
  int HeaderOffset() const;
  int RunningPosition() const { return FCurrentRecord + HeaderOffset(); }
  void SheetSwitchCheck();

  std::string FSheetName;
  int FSheetIndex = -1;
  bool FAllSheets = false;
  int FFirstColumnCount = 0;
  int FRecordCount = 0;
  int FTotalRowCount = 0;
  int FCurrentRecord = 0;
  int FSheetStart = 1;        // running position at which the current sheet began
  int FSheetFirstRecord = 1;  // record number of the current sheet's first record
};

class TAdaptiveExcelReader : public TExcelReader {
 public:
  TAdaptiveExcelReader();
  ~TAdaptiveExcelReader() override;

  // Opens with the native object; on failure, where the fallback's provider exists, logs
  // why and opens with the fallback object. Elsewhere the native object's error stands.
  void OpenWorkbook(const std::string& fileName) override;

  TNativeExcelObject& NativeObject() { return *FNative; }
  TAdoExcelObject& AdoObject() { return *FAdo; }

 private:
  std::unique_ptr<TAdoExcelObject> FAdo;
  std::unique_ptr<TNativeExcelObject> FNative;
};

// Registers the reader classes of this folder with the class registry.
void RegisterExcelReaderClasses();

}  // namespace qm
