// TAdoExcelObject: the fallback workbook access through the ACE OLE DB
// provider. The provider does not exist on this platform: the connection
// string, the sheet-list tidying and the empty-sheet rule are here, and opening
// ends with an error that says what could not be read and why.
#pragma once

#include "source/UExcelObject.h"

namespace qm {

class TAdoExcelObject : public TExcelObject {
 public:
  // "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + file + the extended
  // properties of the file's extension (lower case).
  static std::string ConnectionString(const std::string& fileName);
  // Whether a provider is installed (never on this platform).
  static bool ProviderAvailable() { return false; }

  void OpenFile() override;
  bool IsSheetEmpty(int i) override;
  void LoadSheetNames() override;
  void CleanSheetNames() override;
  int GetRowCount(int i) override;
  TStringList GetColumnNames(int i) override;
  void SelectSheet(int i) override;
  void ReopenSheet() override;
  TVariant GetValue(int row, int col) override;
  std::string GetText(int row, int col) override;
  std::string GetDisplayText(int row, int col) override;

  // The sheet list as the provider would give it (for CleanSheetNames and tests).
  void SetSheetNames(const TStringList& names) { FSheetNames = names; }

 private:
  [[noreturn]] void NotAvailable() const;
};

}  // namespace qm
