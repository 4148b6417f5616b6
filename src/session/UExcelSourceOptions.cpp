/*
 * Saves, loads and compares the workbook settings of a session and passes them to the Excel
 * reader. A sheet change goes through SetSheet, which also proposes the table name; loading does
 * this after the base class has read its own keys. OpenReader gets the reader from ExcelReader,
 * configures it, and may then replace the table name with the sheet name the reader reports.
 */
#include "session/UExcelSourceOptions.h"

#include "session/UFolderChoiceOptions.h"
#include "source/UExcelReader.h"

namespace qm {

std::string RemoveSheetApostrophes(const std::string& value) {
  if (value == "''") return "";
  // 'It''s' becomes It's. Doubled apostrophes are undone only in this enclosed case; 'Jan without
  // an end mark just loses its first character.
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
    return ReplaceAll(value.substr(1, value.size() - 2), "''", "'");
  if (!value.empty() && value.front() == '\'') return value.substr(1);
  if (!value.empty() && value.back() == '\'') return value.substr(0, value.size() - 1);
  return value;
}

void TExcelSourceOptions::SaveToIni(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::SaveToIni(fileName, section);
  TIniFile ini(fileName);
  // The INI writer protects a value in enclosing quotes itself (one more pair
  // that reading strips), so the sheet is written as it is.
  ini.WriteString(section, "Sheet", FSheet);
  ini.WriteString(section, "Header", BoolToNumText(Header));
}

void TExcelSourceOptions::LoadFromIni(const std::string& fileName, const std::string& section) {
  TFileSourceOptions::LoadFromIni(fileName, section);
  TMyIniFile ini(fileName);
  std::string sheet = ini.ReadString(section, "Sheet", "");
  SetSheet(sheet);
  SetSheet(RemoveSheetApostrophes(sheet));
  // A section without this key loads as having no header row.
  Header = ini.ReadBool(section, "Header", false);
}

bool TExcelSourceOptions::Equals(const TDataConvertModel& other) const {
  auto* o = dynamic_cast<const TExcelSourceOptions*>(&other);
  if (!o || FSheet != o->FSheet || Header != o->Header) return false;
  return TFileSourceOptions::Equals(other);
}

void TExcelSourceOptions::CreateReader() {
  SetReader(std::make_unique<TAdaptiveExcelReader>());
}

TAdaptiveExcelReader& TExcelSourceOptions::ExcelReader() {
  return *TClassRegistry::CheckedCast<TAdaptiveExcelReader>(&EnsureReader(), "TDataReader");
}

void TExcelSourceOptions::OpenReader() {
  TAdaptiveExcelReader& reader = ExcelReader();
  reader.SetFileNameAsColumn(FileNameAsColumn);
  reader.SetWithoutExtension(WithoutExt);
  reader.CheckFile(DataFile());
  reader.SetSheetName(FSheet);
  reader.SetHasHeader(HasHeader());
  // An empty sheet name (the first sheet) keeps the name proposed from the file.
  if (!SameText(reader.SheetName(), "ALL") && !reader.SheetName().empty()) TableName = reader.SheetName();
}

std::string TExcelSourceOptions::SourceDescription() const {
  if (!SourceUrl().empty()) return SourceUrl();
  return FSheet.empty() ? DataFile() : DataFile() + " sheet: " + FSheet;
}

void TExcelSourceOptions::SetSheet(const std::string& text) {
  FSheet = text;
  // Sheet1$ stays the sheet name but proposes the table Sheet1. ALL stands for no single sheet, so
  // the earlier table name is kept, while empty text clears it.
  if (!SameText(text, "ALL")) TableName = ReplaceAll(text, "$", "");
}

void RegisterSourceOptionClasses() {
  RegisterClass<TExcelSourceOptions>();
  RegisterClass<TFolderChoiceOptions>();
}

}  // namespace qm
