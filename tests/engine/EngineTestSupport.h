// Test doubles that do real work for the engine and session tests: a reader
// over a small comma-separated text file (or rows in memory), a writer that
// stores rows in a memory table and fails on chosen values, the source and
// destination option classes over them ("Mem" and "MemTable"), and a set
// choice over a list of files. RegisterMemTypes() registers them.
#pragma once

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/UFolders.h"
#include "common/UMyIniFile.h"
#include "dbwrite/UDataWriter.h"
#include "engine/UDestOptions.h"
#include "session/UConvertSessionObjectFactory.h"
#include "session/UFileSourceOptions.h"
#include "session/USourceSetOptions.h"
#include "source/UDataReader.h"

namespace qm::test {

// ------------------------------------------------------------------ reader

// Rows from memory or from a text file: one row per line, values separated by
// ","; with a header the first line holds the column names.
class TMemReader : public TDataReader {
 public:
  TMemReader() = default;
  TMemReader(TStringList names, std::vector<TStringList> rows)
      : FNames(std::move(names)), FRows(std::move(rows)) {}
  std::string FileName;
  // Rows count from 1, so the default -1 matches no row that a normal read stands on and the
  // failure stays off. The same holds for FailNextRow.
  int FailReadRow = -1;  // FilteredValue raises on this row
  int FailNextRow = -1;  // Next raises when leaving this row
  // Imitates a source that can't tell its length: RowCount reports -1, and HasNext makes the step
  // onto the first row itself.
  bool ForwardOnly = false;
  int OpenCount = 0;
  int CloseCount = 0;

  // Loads only when a file name is set, so rows given by the constructor or SetRows survive an
  // Open. Position 0 stands before the first row; a reader that isn't forward-only needs
  // GotoIndex(1) before HasNext can be true.
  void Open() override {
    ++OpenCount;
    if (!FileName.empty()) LoadFile();
    SetRecNo(0);
  }
  void Close() override { ++CloseCount; }
  void GotoIndex(int row) override {
    // Only the upper end is checked, and 0 is accepted as "before the first row". With
    // ForwardOnly, RowCount is -1, so even GotoIndex(0) raises.
    if (row > RowCount()) throw Exception("Index out range. Index: " + IntToStr(row));
    SetRecNo(row);
  }
  bool HasNext() override {
    // This query can move the reader: the first call after Open goes from 0 to 1. Further calls
    // leave the position alone, because it is no longer 0.
    if (ForwardOnly && RecNo() == 0) SetRecNo(1);
    // Leaving the last row puts the position one past the end, so with 3 rows it becomes 4 and the
    // loop stops.
    return RecNo() >= 1 && RecNo() <= static_cast<int>(FRows.size());
  }
  void Next() override {
    int row = RecNo();
    // The position changes before the failure is raised, so a caller that catches it is already on
    // the following row.
    SetRecNo(row + 1);
    if (row == FailNextRow) throw Exception("cannot advance");
  }
  std::string ColumnName(int i) const override {
    return i >= 0 && i < static_cast<int>(FNames.size()) ? FNames[static_cast<size_t>(i)] : "";
  }
  // Rows count from 1 and columns from 0. A position outside the rows, or a row shorter than the
  // header, gives an empty text instead of raising.
  std::string Value(int i) const override {
    int r = RecNo();
    if (r < 1 || r > static_cast<int>(FRows.size())) return "";
    const TStringList& row = FRows[static_cast<size_t>(r - 1)];
    return i >= 0 && i < static_cast<int>(row.size()) ? row[static_cast<size_t>(i)] : "";
  }
  std::string FilteredValue(int i) const override {
    // Only the filtered read fails; Value still returns the texts of the same row, so a caller can
    // still get at the row it could not read.
    if (RecNo() == FailReadRow) throw Exception("cannot read");
    return Value(i);
  }
  int RowCount() const override { return ForwardOnly ? -1 : static_cast<int>(FRows.size()); }
  int ColumnCount() const override { return static_cast<int>(FNames.size()); }
  bool IsForwardOnly() const override { return ForwardOnly; }
  std::string SourceDescription() const override { return "From File: " + FileName; }
  // Swaps the extension by kind: "data.xlsx" gives "data_bad.csv", while "data.csv" gives
  // "data_bad.txt". The folder stays in front, because only the extension is cut off.
  std::string BadFileName() const override {
    std::string ext = ExtractFileExt(FileName);
    std::string base = FileName.substr(0, FileName.size() - ext.size());
    return base + "_bad" + (ext == ".txt" || ext == ".xls" || ext == ".xlsx" ? ".csv" : ".txt");
  }
  // Leaves the position where it was; call Open or GotoIndex afterwards. If FileName is set, the
  // next Open replaces these rows with the file's.
  void SetRows(TStringList names, std::vector<TStringList> rows) {
    FNames = std::move(names);
    FRows = std::move(rows);
  }

 private:
  void LoadFile() {
    if (!FileExists(FileName)) throw Exception("Can not find file: " + FileName);
    std::ifstream in(FileName, std::ios::binary);
    std::stringstream ss;
    // For an empty file this sets the fail bit of ss, but ss.str() still returns an empty text, so
    // the result is no rows and no error.
    ss << in.rdbuf();
    // A file marked as held open by another program fails the way Windows reports it.
    if (ss.str().rfind("LOCKED", 0) == 0) throw Exception("I/O error 32");
    // Without clearing, a second Open would append the file's rows again. Empty names also tell
    // the loop below that the header has not been read yet.
    FNames.clear();
    FRows.clear();
    for (const std::string& line : SplitLines(ss.str())) {
      if (line.empty()) continue;
      // The first line that isn't empty becomes the names; the lines after it are rows, since
      // FNames is then filled.
      if (FNames.empty() && HasHeader()) {
        FNames = SplitString(line, ',');
        continue;
      }
      FRows.push_back(SplitString(line, ','));
    }
    // Without a header the first row sets the column count: "1,x" gives "Column1" and "Column2".
    // Further values in a longer later row can be read through Value but are not counted by
    // ColumnCount.
    if (!HasHeader() && !FRows.empty())
      for (size_t i = 0; i < FRows[0].size(); ++i)
        FNames.push_back("Column" + IntToStr(static_cast<int64_t>(i) + 1));
  }

  TStringList FNames;
  std::vector<TStringList> FRows;
};

// ------------------------------------------------------------------ writer

// What the memory writers of a test received.
struct TMemTable {
  std::vector<TStringList> Rows;
  // Counts calls over all writers, so a test can tell one shared writer from one writer per item.
  int BeforeWork = 0;
  int AfterWork = 0;
  int Flushes = 0;
  bool FailAfterWork = false;
  // One table serves the whole process, because the engine creates the writers itself and a test
  // has no other handle on them. Rows therefore stay from test to test until Reset.
  static TMemTable& Instance() {
    static TMemTable table;
    return table;
  }
  // Assigning a fresh table also switches FailAfterWork off, so set that flag after the reset.
  static void Reset() { Instance() = TMemTable(); }
};

// Stores rows in TMemTable. A value "BAD" fails SetValue; a row holding
// "WFAIL" fails Write (or, with a batch size, fails its whole batch).
class TMemWriter : public TDataWriter {
 public:
  TMemWriter(TStringList fields, int batchSize) : FFields(std::move(fields)), FBatchSize(batchSize) {}
  TStringList DestFieldNames() const override { return FFields; }
  void BeforeWork() override { ++TMemTable::Instance().BeforeWork; }
  void AfterWork() override {
    // Raises before counting, so a failed commit leaves the AfterWork count unchanged.
    if (TMemTable::Instance().FailAfterWork) throw Exception("commit failed");
    ++TMemTable::Instance().AfterWork;
  }
  // Refills the row with empty texts, so a field that gets no value can't keep the one from the
  // previous record. It also gives FRow the size that SetValue needs.
  void BeginRecord() override { FRow.assign(FFields.size(), ""); }
  void SetValue(int i, const std::string& text) override {
    if (text == "BAD") throw Exception("invalid number: " + text);
    FRow.at(static_cast<size_t>(i)) = text;
  }
  void Write() override {
    // Without a batch size each row succeeds or fails on its own, and a failing row is not stored.
    if (FBatchSize <= 0) {
      for (const auto& v : FRow)
        if (v == "WFAIL") throw Exception("ORA-01400: cannot insert NULL");
      TMemTable::Instance().Rows.push_back(FRow);
      return;
    }
    FBatch.push_back(FRow);
    // With a batch size of 3, the first two calls only collect rows; the third sends all three, so
    // a failure shows up on the last row's Write and not on that of the row that caused it.
    if (static_cast<int>(FBatch.size()) >= FBatchSize) ExecuteBatch();
  }
  bool IsBatch() const override { return FBatchSize > 0; }
  std::string FailedRowsText() const override { return FFailedText; }
  std::string BatchErrorText() const override { return "Batch Error: " + IntToStr(FFailedCount) + " rows"; }
  // This count and the two texts describe the last failed batch, so read them right after a "batch
  // failed" exception.
  int BatchErrorCount() const override { return FFailedCount; }
  void Flush() override {
    ++TMemTable::Instance().Flushes;
    // Sends the last, partly filled batch. With nothing pending only the call is counted.
    if (!FBatch.empty()) ExecuteBatch();
  }
  std::string Description() const override { return "To Memory"; }
  int PendingRows() const override { return static_cast<int>(FBatch.size()); }
  std::vector<int> FailedBatchPositions() const override { return FFailedPositions; }

 private:
  void ExecuteBatch() {
    std::vector<TStringList> batch;
    // The swap empties FBatch before anything can raise. A failed batch is thus not sent again by
    // the next Flush, and PendingRows is back at 0.
    batch.swap(FBatch);
    FFailedPositions.clear();
    for (const auto& row : batch)
      for (const auto& v : row)
        if (v == "WFAIL") {
          // One "WFAIL" rejects the whole batch: for 3 rows the count is 3 and the positions are
          // 0, 1 and 2, whichever row held it.
          FFailedCount = static_cast<int>(batch.size());
          for (int k = 0; k < FFailedCount; ++k) FFailedPositions.push_back(k);
          TStringList lines;
          for (const auto& r : batch) lines.push_back(JoinStrings(r, ","));
          FFailedText = JoinStrings(lines, CRLF);
          throw Exception("batch failed");
        }
    // Reached only when no value failed, so a batch is stored completely or not at all.
    for (auto& row : batch) TMemTable::Instance().Rows.push_back(row);
  }

  TStringList FFields;
  int FBatchSize;
  TStringList FRow;
  std::vector<TStringList> FBatch;
  int FFailedCount = 0;
  std::string FFailedText;
  std::vector<int> FFailedPositions;
};

// ------------------------------------------------------------------ options

class TMemSourceOptions : public TFileSourceOptions {
 public:
  bool Header = true;
  void CreateReader() override { SetReader(std::make_unique<TMemReader>()); }
  // Only hands the file name and the header flag to the reader; the file is read when the reader's
  // own Open runs. The cast relies on the reader being the TMemReader that CreateReader sets.
  void OpenReader() override {
    auto& reader = static_cast<TMemReader&>(EnsureReader());
    reader.FileName = DataFile();
    reader.SetHasHeader(Header);
  }
  bool HasHeader() const override { return Header; }
  TMemReader& MemReader() { return static_cast<TMemReader&>(EnsureReader()); }
};

class TMemTableDestOptions : public TDestOptions {
 public:
  std::string Table;
  // Zero writes row by row. The value is neither saved nor loaded nor compared in Equals, so a
  // test that wants batches must set it on the object.
  int BatchSize = 0;

  void SaveToIni(const std::string& fileName, const std::string& section) override {
    TIniFile ini(fileName);
    ini.WriteString(section, "DestTable", Table);
    std::vector<std::pair<TDestItemInfo, std::string>> fields;
    // The names lead the loop, and format and null text are fetched by the same index. The type is
    // a fixed word, as the memory table has no column types.
    for (size_t i = 0; i < DestFieldNames.size(); ++i)
      fields.push_back(
          {{DestFieldNames[i], FormatOf(static_cast<int>(i)), NullIfOf(static_cast<int>(i)), false},
           "VARCHAR2"});
    ini.WriteString(section, "DestFields", FormatDestFields(fields));
  }
  void LoadFromIni(const std::string& fileName, const std::string& section) override {
    TMyIniFile ini(fileName);
    // The key "Table" is used only if "DestTable" is missing. The field list below goes further
    // and falls back to "Fields" for an empty "DestFields" too.
    Table = ini.ReadString(section, "DestTable", ini.ReadString(section, "Table", ""));
    std::string fields = ini.ReadString(section, "DestFields", "");
    if (fields.empty()) fields = ini.ReadString(section, "Fields", "");
    // Must come before the loop, or loading twice would list the fields twice.
    ClearFields();
    for (const auto& item : ParseDestFields(fields)) AddItemFromFile(item);
  }
  bool Equals(const TDataConvertModel& other) const override {
    // The cast gives null for options of another class, which makes the result false before any
    // member is read.
    auto* o = dynamic_cast<const TMemTableDestOptions*>(&other);
    return o && o->Table == Table && TDestOptions::Equals(other);
  }
  void CreateObjects() override {}
  // The writer gets its own copy of the field names and the batch size; changes made to the
  // options later don't reach a writer that already exists.
  void CreateWriter() override { SetWriter(std::make_unique<TMemWriter>(DestFieldNames, BatchSize)); }
  void RefreshAfterNTo1First(const TStringList&) override {}
  std::string DestDescription() const override { return Table.empty() ? "" : "Table: " + Table; }
  std::string DestName() const override { return " " + Table + " "; }
  void AddAllFields() override {}
};

// Items are the files listed in key "MemFiles" ("|"-separated).
class TMemFileListOptions : public TSourceSetChoiceOptions {
 public:
  TStringList Files;
  // Records the list handed to AfterConvertAll so that tests can check it; no file on disk is
  // touched. It is a result and not a setting, so Equals leaves it out.
  TStringList Moved;
  void SaveToIni(const std::string& fileName, const std::string& section) override {
    TIniFile(fileName).WriteString(section, "MemFiles", JoinStrings(Files, "|"));
  }
  void LoadFromIni(const std::string& fileName, const std::string& section) override {
    Files = SplitString(TMyIniFile(fileName).ReadString(section, "MemFiles", ""), '|');
  }
  bool Equals(const TDataConvertModel& other) const override {
    auto* o = dynamic_cast<const TMemFileListOptions*>(&other);
    return o && o->Files == Files;
  }
  int ItemCount() const override { return static_cast<int>(Files.size()); }
  void ConfigItem(TSourceOptions& source, int index) override {
    // A bad index raises std::out_of_range here, whereas ItemPath answers it with an empty text.
    source.SetSourceFile(Files.at(static_cast<size_t>(index)));
  }
  std::string ItemDescription(int) const override { return "Mem files"; }
  void AfterConvertAll(const TStringList& succeeded) override { Moved = succeeded; }
  std::string FirstItemPath() const override { return Files.empty() ? "" : Files[0]; }
  std::string ItemPath(int i) const override {
    return i >= 0 && i < static_cast<int>(Files.size()) ? Files[static_cast<size_t>(i)] : std::string();
  }
};

// A factory with "Mem" sources and "MemTable" destinations (conversion types
// "MemToMemTable" for ".mlf" files and "MemSetToMemTable" for ".mln").
class TMemSessionObjectFactory : public TConvertSessionObjectFactory {
 public:
  // Called in this constructor because virtual calls made while the base class is being
  // constructed would not reach the overrides below.
  TMemSessionObjectFactory() { Initialize(); }
  void RegisterExtensions() override {
    RegisterExtension(".mlf", "MemToMemTable");
    RegisterExtension(".mln", "MemSetToMemTable");
  }
  void RegisterSessionFileSettings() override {
    RegisterSessionFileSetting("MemToMemTable", {"MemSessionList", "Mem (*.mlf)|*.mlf", "mlf", "Load"});
    RegisterSessionFileSetting("MemSetToMemTable",
                               {"MemNTo1SessionList", "Mem (*.mln)|*.mln", "mln", "Load"});
  }
  void RegisterForms() override {}
  void RegisterClasses() override {
    // These entries only name the option classes, as text without the leading "T". The classes
    // themselves are registered by RegisterMemTypes, which TRunFixture calls before it creates a
    // session.
    RegisterSourceType("Mem", "SourceOptions", "MemSourceOptions");
    RegisterSourceType("Mem", "SourceSetChoiceOptions", "MemFileListOptions");
    RegisterDestType("MemTable", "DestOptions", "MemTableDestOptions");
  }
};

inline void RegisterMemTypes() {
  RegisterClass<TMemSourceOptions>();
  RegisterClass<TMemFileListOptions>();
  RegisterClass<TMemTableDestOptions>();
}

// Writes a text file (bytes as given).
inline void WriteFile(const std::string& path, const std::string& bytes) {
  // Binary mode keeps "\r\n" as given, and an existing file is replaced. The stream closes on
  // return, so a reader opened afterwards sees all the bytes.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace qm::test
