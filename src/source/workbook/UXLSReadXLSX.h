// TXLSReadXLSX: reads a SpreadsheetML package (.xlsx, .xlsm) from its ZIP
// container into the workbook model: relationships, styles (number formats and
// cell formats), shared strings, the workbook part (sheets, date system) and
// every worksheet. Worksheets and shared strings are read by the byte scanners
// of UXlsxScanner, the small parts by the general XML reader. Rows and columns of the
// file are 1-based and become 0-based in the model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class TWorkbook;
class TZipReader;
class TXLSCellMMU;

class TXLSReadXLSX {
 public:
  TXLSReadXLSX(const TZipReader& zip, TWorkbook& workbook) : FZip(zip), FWorkbook(workbook) {}
  // Reads the package; raises qm::Exception with the reader's messages on failure.
  void Read();
  // Warnings counted by the XML reader (content read past).
  int WarningCount() const { return FWarnings; }

  struct TRelationship {
    std::string Id, Type, Target;  // Target resolved to a part name
  };

 private:
  std::vector<TRelationship> ReadRelationships(const std::string& partName);
  template <class PartReader>
  void ReadParts(PartReader& reader, const std::string& workbookPart,
                 const std::vector<TRelationship>& bookRels);
  void ReadStyles(const std::string& partName);
  void ReadSharedStrings(const std::string& partName);
  void ReadWorkbookPart(const std::string& partName, std::vector<std::string>& sheetRelIds);
  void ReadWorksheet(const std::string& partName, TXLSCellMMU& cells);

  const TZipReader& FZip;
  TWorkbook& FWorkbook;
  int FWarnings = 0;
  uint64_t FCellCount = 0;
};

// Parses an "A1" reference ("$" signs allowed, upper-case letters only) into
// 0-based column and row; false when it does not parse or is out of range.
bool ParseCellRef(std::string_view ref, int& col, int& row);
// For a reference that ParseCellRef refused: why, when it is a well-formed reference
// past the last column (XFD) or row (1048576) of a sheet; empty otherwise.
std::string CellRefBeyondSheet(std::string_view ref);

}  // namespace qm
