// The Excel source of a session: a workbook file (optionally downloaded from
// a URL first), its sheet (a name, empty for the first sheet, or "ALL") and
// whether row 1 holds the column names. Owns its reader, one adaptive Excel
// reader reused by every preview and conversion of the session.
#pragma once

#include <string>

#include "session/UFileSourceOptions.h"

namespace qm {

class TAdaptiveExcelReader;

class TExcelSourceOptions : public TFileSourceOptions {
 public:
  // The file source keys, then Sheet and Header ("-1" or "0").
  void SaveToIni(const std::string& fileName, const std::string& section) override;
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
  void CreateReader() override;
  // Checks the file, then hands the reader the sheet, the header flag and the
  // file-name-column switches.
  void OpenReader() override;
  bool HasHeader() const override { return Header; }
  // The URL when set; otherwise the file, with " sheet: " + sheet when a sheet is set.
  std::string SourceDescription() const override;

  // Sheet := text; unless "ALL", the proposed table name := text without "$".
  void SetSheet(const std::string& text);
  const std::string& Sheet() const { return FSheet; }
  std::string SheetName() const override { return FSheet; }
  TAdaptiveExcelReader& ExcelReader();

  bool Header = false;

 private:
  std::string FSheet;
};

// The sheet value of a session file after its apostrophes are removed:
// enclosing ones go (a doubled one inside stands for one), a lone one at
// either end goes, and two apostrophes alone give an empty sheet.
std::string RemoveSheetApostrophes(const std::string& value);

// Registers the source option classes of this folder (Excel source, folder choice).
void RegisterSourceOptionClasses();

}  // namespace qm
