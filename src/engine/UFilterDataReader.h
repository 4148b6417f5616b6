// Reader wrappers that narrow an inner reader (owned by the caller) to a
// subset of its columns or a window of its rows.
#pragma once

#include <memory>
#include <string>

#include "source/UDataReader.h"

namespace qm {

// Forwards everything to the inner reader; never forward-only itself.
class TFilterDataReader : public TDataReader {
 public:
  explicit TFilterDataReader(TDataReader* inner) : FInner(inner) {}
  TDataReader* Inner() const { return FInner; }

  int RecNo() const override { return FInner->RecNo(); }
  int SourceRow() const override { return FInner->SourceRow(); }
  std::string SourceSheet() const override { return FInner->SourceSheet(); }
  int SourceColumn(int i) const override { return FInner->SourceColumn(i); }
  bool HasHeader() const override { return FInner->HasHeader(); }
  std::string Description() const override { return FInner->Description(); }
  void Open() override { FInner->Open(); }
  void Close() override { FInner->Close(); }
  void GotoIndex(int row) override { FInner->GotoIndex(row); }
  bool HasNext() override { return FInner->HasNext(); }
  void Next() override { FInner->Next(); }
  std::string ColumnName(int i) const override { return FInner->ColumnName(i); }
  std::string Value(int i) const override { return FInner->Value(i); }
  std::string FilteredValue(int i) const override { return FInner->FilteredValue(i); }
  TCellValue TypedValue(int i) const override { return FInner->TypedValue(i); }
  int RowCount() const override { return FInner->RowCount(); }
  int ColumnCount() const override { return FInner->ColumnCount(); }
  bool IsForwardOnly() const override { return false; }
  std::string SourceDescription() const override { return FInner->SourceDescription(); }
  std::string BadFileName() const override { return FInner->BadFileName(); }

 private:
  TDataReader* FInner;
};

// Column i reads the inner column whose number stands in map entry i; an
// entry of -1 (or one that is not a number) yields an empty text.
class TPartColumnDataReader : public TFilterDataReader {
 public:
  TPartColumnDataReader(TDataReader* inner, TStringList columnMap);
  int ColumnCount() const override { return static_cast<int>(FMap.size()); }
  int SourceColumn(int i) const override;
  std::string ColumnName(int i) const override;
  std::string Value(int i) const override;
  std::string FilteredValue(int i) const override;
  // Kind Empty for a column the map leaves out.
  TCellValue TypedValue(int i) const override;

 private:
  int InnerColumn(int i) const;
  std::vector<int> FMap;
};

// A window of rows: row 1 is the inner row firstRow; at most rowLimit rows.
// Rows outside the window are never offered, also before GotoIndex(1).
class TPartRowDataReader : public TFilterDataReader {
 public:
  static constexpr int NoLimit = 0x7fffffff;
  TPartRowDataReader(TDataReader* inner, int firstRow, int rowLimit)
      : TFilterDataReader(inner), FFirstRow(firstRow), FRowLimit(rowLimit) {}
  int RowCount() const override;
  void GotoIndex(int row) override;
  int RecNo() const override;
  bool HasNext() override { return RecNo() >= 1 && RecNo() <= RowCount() && Inner()->HasNext(); }

 private:
  int FFirstRow;
  int FRowLimit;
};

// Owns one column-narrowing reader; asking for a new one frees the previous one.
class TPartColumnDataReaderAdapter {
 public:
  TDataReader* GetReader(TDataReader* inner, const TStringList& columnMap);

 private:
  std::unique_ptr<TPartColumnDataReader> FReader;
};

}  // namespace qm
