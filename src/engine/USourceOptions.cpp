/*
 * Loads and saves an item's column selection, samples the source and matches the selection to the
 * header found there, which may have changed since the session was saved. PrepareConvert drives
 * the work: it samples the source, checks the selection, builds the structure from the sample and
 * opens the reader again. LookupColumn decides where each selected column is now, and the name
 * check, the sample narrowing and the reader's column map all rest on its answer. These need
 * SourceColumnNames, so ReadStructure has to run before them and before DataReader.
 */
#include "engine/USourceOptions.h"

#include <algorithm>

#include "db/UTableStruct.h"

namespace qm {

TSourceOptions::TSourceOptions() = default;
// Defined here because the header only declares TTableStruct, and deleting it through the
// unique_ptr needs the full type.
TSourceOptions::~TSourceOptions() = default;

// ------------------------------------------------------------- ini keys

void TSourceOptions::SaveToIni(const std::string& fileName, const std::string& section) {
  // Columns "0", "2" are written as "1|3". An entry that is not a number is written as it stands,
  // but LoadFromIni drops such entries.
  TStringList numbers;
  for (const auto& c : Columns) {
    auto v = TryStrToInt64(c);
    numbers.push_back(v ? IntToStr(*v + 1) : c);
  }
  TIniFile ini(fileName);
  ini.WriteString(section, "Columns", JoinStrings(numbers, "|"));
  ini.WriteString(section, "SelectedColumnNames", JoinStrings(SelectedColumnNames, "|"));
  ini.WriteBool(section, "MapColumns", MapColumns);
}

void TSourceOptions::LoadFromIni(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(fileName);
  Columns.clear();
  for (const auto& c : SplitBar(ini.ReadString(section, "Columns", ""))) {
    auto v = TryStrToInt64(c);
    if (v) Columns.push_back(IntToStr(*v - 1));
  }
  SelectedColumnNames = SplitBar(ini.ReadString(section, "SelectedColumnNames", ""));
  MapColumns = ini.ReadBool(section, "MapColumns", false);
}

bool TSourceOptions::Equals(const TDataConvertModel& other) const {
  auto* o = dynamic_cast<const TSourceOptions*>(&other);
  // Two items are equal when class and saved selection agree; names, rows and counts sampled from
  // the source do not take part.
  return o && o->ClassName() == ClassName() && Columns == o->Columns &&
         SelectedColumnNames == o->SelectedColumnNames && MapColumns == o->MapColumns;
}

// ------------------------------------------------------------- structure

TDataReader& TSourceOptions::EnsureReader() {
  if (!FReader) CreateReader();
  // CreateReader hands its reader over through SetReader; one that sets none ends here instead of
  // in a null dereference.
  if (!FReader) throw Exception("The session's source gave no reader for its workbook");
  return *FReader;
}

void TSourceOptions::CreateTableStruct() {
  FTableStruct = std::make_unique<TTableStruct>();
}

void TSourceOptions::BuildTableStruct() {
  if (!FTableStruct) CreateTableStruct();
  FTableStruct->Clear();
  // Stored names win over names derived from Columns. The sample rows passed below are narrowed in
  // the same selection order, so field i is typed from cell i.
  TStringList names = SelectedColumnNames.empty() ? SelectedNames() : SelectedColumnNames;
  FTableStruct->SetFieldNames(names);
  FTableStruct->SetMappedFields(names);
  FTableStruct->ReadSourceSampleForFieldTypes(SelectedSampleRows());
}

// Drops everything learned from the source before opening it, so a failure leaves no stale names
// or rows. Pointers obtained earlier from TableStruct() dangle after this call.
void TSourceOptions::ReadStructure() {
  SourceColumnNames.clear();
  SampleRows.clear();
  SampleDateCells.clear();
  FTableStruct.reset();
  SourceRowCount = 0;
  OpenSource();
  TDataReader& reader = EnsureReader();
  try {
    reader.OpenFirst(SampleRowLimit);
    SourceRowCount = reader.RowCount();
    for (int i = 0; i < reader.ColumnCount(); ++i) SourceColumnNames.push_back(reader.ColumnName(i));
    // At most 10 rows: a source of 3 rows gives 3, and a count of 0 or less gives none.
    int rows = std::min(SampleRowLimit, SourceRowCount);
    if (rows > 0 && !reader.IsForwardOnly()) reader.GotoIndex(1);
    for (int r = 0; r < rows && reader.HasNext(); ++r) {
      // Stepping at the top of the loop avoids moving past the last sample row; HasNext is asked
      // again because this step may have reached the end.
      if (r > 0) reader.Next();
      if (!reader.HasNext()) break;
      TStringList row;
      std::vector<bool> dates;
      for (int i = 0; i < reader.ColumnCount(); ++i) {
        row.push_back(reader.Value(i));
        const TCellValue cell = reader.TypedValue(i);
        dates.push_back(cell.Kind == TCellKind::Number && cell.DateFormatted);
      }
      SampleRows.push_back(std::move(row));
      // Pushed together with the row, so both lists share their row and column indexes.
      SampleDateCells.push_back(std::move(dates));
    }
  } catch (...) {
    reader.Close();
    throw;
  }
  reader.Close();
}

void TSourceOptions::PrepareConvert() {
  BeforePrepare();
  ReadStructure();
  ValidateColumns();
  CheckSelectedNames();
  // ValidateColumns may just have emptied Columns. Names that a header can resolve still count as
  // a selection then; without them, or without a header, every column is taken.
  if (Columns.empty() && (SelectedColumnNames.empty() || !HasHeader())) SelectAllColumns();
  BuildTableStruct();
  // ReadStructure closed the reader after sampling, so it is opened again for the conversion.
  OpenReader();
}

void TSourceOptions::SelectAllColumns() {
  Columns.clear();
  for (size_t i = 0; i < SourceColumnNames.size(); ++i) Columns.push_back(IntToStr(static_cast<int64_t>(i)));
  SelectedColumnNames = SourceColumnNames;
}

// ------------------------------------------------------------- columns

size_t TSourceOptions::SelectionSize() const {
  // With a header, 3 names and 2 positions make 3 selected columns, the third found by name alone.
  // Without a header only positions count.
  return HasHeader() && !SelectedColumnNames.empty() ? std::max(SelectedColumnNames.size(), Columns.size())
                                                     : Columns.size();
}

// Example: a column stored at 1 as "City" whose header now stands at 3 gets Stored 1, Matches {3}
// and Index 3. With "City" at both 3 and 5, Index stays -1 and Matches tells the caller why.
TSourceOptions::TColumnLookup TSourceOptions::LookupColumn(size_t i) const {
  TColumnLookup found;
  const int count = static_cast<int>(SourceColumnNames.size());
  const std::string name = i < SelectedColumnNames.size() ? SelectedColumnNames[i] : "";
  if (i < Columns.size()) {
    auto v = TryStrToInt64(Columns[i]);
    if (v && *v >= 0 && *v < count) found.Stored = static_cast<int>(*v);
  } else if (Columns.empty() && SelectedColumnNames.size() == SourceColumnNames.size()) {
    // Names alone that list the whole header: a name's place in the list is its position.
    found.Stored = static_cast<int>(i);
  }
  // Without a header row, or without a stored name, the position is all there is;
  // without a header the names are the reader's own and never override it.
  if (Trim(name).empty() || (!HasHeader() && i < Columns.size())) {
    found.Index = found.Stored;
    return found;
  }
  // The column is where the session left it when the header there still carries its name.
  if (found.Stored >= 0 && SameText(SourceColumnNames[static_cast<size_t>(found.Stored)], name)) {
    found.Index = found.Stored;
    return found;
  }
  // Otherwise the one header of that name (the sheet's columns moved); with
  // several such headers none of them can be told to be the one meant.
  for (int c = 0; c < count; ++c)
    if (SameText(SourceColumnNames[static_cast<size_t>(c)], name)) found.Matches.push_back(c);
  if (found.Matches.size() == 1) found.Index = found.Matches.front();
  return found;
}

TStringList TSourceOptions::EffectiveColumns() const {
  TStringList columns;
  for (size_t i = 0; i < SelectionSize(); ++i) columns.push_back(IntToStr(LookupColumn(i).Index));
  return columns;
}

TSampleRows TSourceOptions::SelectedSampleRows() const {
  TStringList columns = EffectiveColumns();
  // No selection means the rows keep all source columns. Otherwise columns "2", "0" turn the row
  // a, b, c into c, a.
  if (columns.empty()) return SampleRows;
  TSampleRows rows;
  for (const TStringList& row : SampleRows) {
    TStringList selected;
    for (const auto& c : columns) {
      auto v = TryStrToInt64(c);
      selected.push_back(v && *v >= 0 && *v < static_cast<int64_t>(row.size()) ? row[static_cast<size_t>(*v)]
                                                                               : "");
    }
    rows.push_back(std::move(selected));
  }
  return rows;
}

TStringList TSourceOptions::SelectedNames() const {
  TStringList names;
  for (const auto& c : Columns) {
    auto v = TryStrToInt64(c);
    if (v && *v >= 0 && *v < static_cast<int64_t>(SourceColumnNames.size()))
      names.push_back(SourceColumnNames[static_cast<size_t>(*v)]);
    else
      names.push_back("");
  }
  return names;
}

void TSourceOptions::ValidateColumns() {
  for (const auto& c : Columns) {
    auto v = TryStrToInt64(c);
    // One bad entry discards all positions: with 3 source columns, "3" clears the list. A negative
    // number such as the "-1" of an unresolved column passes.
    if (!v || *v >= static_cast<int64_t>(SourceColumnNames.size())) {
      Columns.clear();
      return;
    }
  }
}

void TSourceOptions::CheckSelectedNames() const {
  // Without a header row the names are the reader's own and columns go by position.
  if (!HasHeader()) return;
  auto place = [&] {
    std::string sheet = SheetName();
    std::string file = GetParam("datafile");
    if (file.empty()) file = SourceDescription();
    return sheet.empty() ? file : "sheet \"" + sheet + "\" of " + file;
  };
  for (size_t i = 0; i < SelectionSize(); ++i) {
    const std::string name = i < SelectedColumnNames.size() ? SelectedColumnNames[i] : "";
    // A column without a stored name goes by position alone, so there is nothing to check.
    if (Trim(name).empty()) continue;
    const TColumnLookup found = LookupColumn(i);
    if (found.Index >= 0) continue;
    // The header cells by their letters, as the workbook shows them.
    if (found.Matches.empty()) {
      TStringList quoted;
      for (size_t c = 0; c < SourceColumnNames.size(); ++c)
        quoted.push_back(SourcePlace("", -1, static_cast<int>(c), SourceColumnNames[c]));
      throw Exception("Column \"" + name + "\" not found in " + place() + "; the header row has: " +
                      (quoted.empty() ? std::string("no names") : JoinStrings(quoted, ", ")));
    }
    TStringList matching;
    for (int c : found.Matches)
      matching.push_back(SourcePlace("", -1, c, SourceColumnNames[static_cast<size_t>(c)]));
    std::string stored;
    if (i < Columns.size()) {
      auto v = TryStrToInt64(Columns[i]);
      // The upper bound keeps the cast to int in range. The stored column cannot be among the
      // matches, since LookupColumn would have accepted it.
      if (v && *v >= 0 && *v <= 0x7fffffff)
        stored =
            ", and the session's " + SourcePlace("", -1, static_cast<int>(*v), "") + " is not one of them";
    }
    throw Exception("Column \"" + name + "\" is ambiguous in " + place() + ": " +
                    JoinStrings(matching, ", ") + " carry that name" + stored +
                    "; choose the column again in the session or give the headers different names");
  }
}

// Answers the first of several equal headers, where LookupColumn refuses to choose.
int TSourceOptions::IndexOfColumn(const std::string& name) const {
  for (size_t i = 0; i < SourceColumnNames.size(); ++i)
    if (SameText(SourceColumnNames[i], name)) return static_cast<int>(i);
  return -1;
}

bool TSourceOptions::AllColumnsSelectedInOrder() const {
  // Every column, each at its own position: a reordered selection needs the column map.
  if (SelectionSize() != SourceColumnNames.size() || SourceColumnNames.empty()) return false;
  for (size_t i = 0; i < SelectionSize(); ++i)
    if (LookupColumn(i).Index != static_cast<int>(i)) return false;
  return true;
}

TDataReader* TSourceOptions::DataReader() {
  TDataReader& reader = EnsureReader();
  if (AllColumnsSelectedInOrder()) return &reader;
  // Replaces the stored positions with those found now, so later users of Columns, SaveToIni
  // included, see the current places. It also fills Columns when the selection was by names only.
  Columns = EffectiveColumns();
  // A selected column beyond the source's last one reads as empty text rather
  // than reaching past the reader's columns (a folder's files may differ).
  TStringList map;
  for (const auto& c : Columns) {
    auto v = TryStrToInt64(c);
    map.push_back(v && *v >= 0 && *v < static_cast<int64_t>(SourceColumnNames.size()) ? c : "-1");
  }
  // The adapter reads through the reader owned here, so the result must not outlive this object or
  // a replacement of its reader.
  return FPartColumnAdapter.GetReader(&reader, map);
}

}  // namespace qm
