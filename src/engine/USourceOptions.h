// The source side of a session item: which columns are selected (numbers
// counted from 0 in memory, from 1 in the session file), the column names and
// up to 10 sample rows read from the source, the reader (owned) and the
// sampled structure. Concrete sources (Excel, files) fill the abstract parts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dbwrite/UDataWriter.h"
#include "engine/UDataConvertModel.h"
#include "engine/UFilterDataReader.h"
#include "source/UDataReader.h"

namespace qm {

class TTableStruct;

class TSourceOptions : public TDataConvertModel {
 public:
  static constexpr int SampleRowLimit = 10;

  TSourceOptions();
  ~TSourceOptions() override;

  // Columns, SelectedColumnNames and MapColumns.
  void SaveToIni(const std::string& fileName, const std::string& section) override;
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
  // Reads the column names and sample rows from the source.
  void AfterLoad() override { ReadStructure(); }

  virtual void CreateTableStruct();
  // The reader itself when every source column is selected in source order,
  // otherwise a column-narrowing reader over it.
  virtual TDataReader* DataReader();
  virtual void CreateReader() = 0;
  virtual void OpenReader() = 0;
  virtual void OpenSource() { OpenReader(); }
  virtual void BuildTableStruct();
  virtual TStringList SelectedNames() const;
  // Clears a selection that names a column beyond the source's last one.
  virtual void ValidateColumns();
  virtual bool HasHeader() const { return true; }
  virtual void BeforePrepare() {}
  // Position among the source's column names (case-insensitive), -1 when absent.
  virtual int IndexOfColumn(const std::string& name) const;
  virtual void RefreshTableStruct() { BuildTableStruct(); }
  virtual std::string SourceDescription() const = 0;
  virtual std::string ItemFileName(int index) const = 0;
  virtual void SetSourceFile(const std::string& path) = 0;
  virtual void SetParam(const std::string& key, const std::string& value) = 0;
  virtual std::string GetParam(const std::string& key) const = 0;
  // The sheet (or part) of the source that the columns come from; empty when the source has none.
  virtual std::string SheetName() const { return ""; }

  // Column names and sample rows from the source (opens and closes the reader).
  void ReadStructure();
  // Prepares the item: structure, column check, default selection, reader opened.
  void PrepareConvert();
  // Columns := 0 ... n-1, SelectedColumnNames := all source column names.
  void SelectAllColumns();
  // Refuses a selected column name that the source's header row lacks, naming
  // the column, the sheet, the file and the names the header has, and a name
  // that several headers carry when none is at the column's stored position
  // (listing those columns by letter).
  void CheckSelectedNames() const;
  // The sample rows narrowed to the selected columns in selection order (the
  // columns the writer receives); a selected column the source lacks is empty.
  TSampleRows SelectedSampleRows() const;

  // --- fields
  std::string SetType = "SetType1To1";
  std::string SourceName;
  std::string TableName;  // proposed destination table name
  bool MapColumns = false;
  TStringList Columns;  // selected source column numbers, from 0
  TStringList SelectedColumnNames;
  TStringList SourceColumnNames;
  TSampleRows SampleRows;
  // Per sample row and source column: the cell is a typed date (a number shown as a date).
  std::vector<std::vector<bool>> SampleDateCells;
  int SourceRowCount = 0;

  TDataReader* Reader() const { return FReader.get(); }
  // The sampled structure; null when none was built.
  TTableStruct* TableStruct() const { return FTableStruct.get(); }
  int SelectedColumnCount() const { return static_cast<int>(Columns.size()); }
  int OriginColumnCount() const { return static_cast<int>(SourceColumnNames.size()); }

 protected:
  void SetReader(std::unique_ptr<TDataReader> reader) { FReader = std::move(reader); }
  // Reader created on first use.
  TDataReader& EnsureReader();

 private:
  // Where the i-th selected column is in the source. A stored position counts
  // when the header there carries the stored name (case aside); otherwise the
  // one header carrying that name does; Index is -1 when none or several do.
  struct TColumnLookup {
    int Index = -1;
    int Stored = -1;           // the stored position when inside the source, else -1
    std::vector<int> Matches;  // headers carrying the name, when the stored position did not
  };
  TColumnLookup LookupColumn(size_t i) const;
  // How many columns are selected: positions, or names where a header row names them.
  size_t SelectionSize() const;
  bool AllColumnsSelectedInOrder() const;
  // The selected columns' positions in the source, in selection order (-1: missing or ambiguous).
  TStringList EffectiveColumns() const;

  std::unique_ptr<TDataReader> FReader;
  std::unique_ptr<TTableStruct> FTableStruct;
  TPartColumnDataReaderAdapter FPartColumnAdapter;
};

}  // namespace qm
