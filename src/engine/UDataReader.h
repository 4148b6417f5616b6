// The reader side of every conversion: a source of rows whose cells are
// texts. Columns are numbered from 0, rows from 1; RecNo is the current row,
// GotoIndex(1) goes to the first row and RowCount is the number of the last.
// Calling order: Open; ColumnCount/ColumnName; RowCount; GotoIndex(1) unless
// IsForwardOnly or no rows; then HasNext, FilteredValue(i), RecNo,
// PositionText, Next repeatedly; Value(i) for the bad file; Close (also after an error).
#pragma once

#include <string>

#include "common/UClassRegistry.h"
#include "common/UTextUtils.h"

namespace qm {

class TDataReader : public TObject {
 public:
  ~TDataReader() override = default;

  virtual int RecNo() const { return FRecNo; }
  // " Row " + RecNo; readers may name more. Used in error texts.
  virtual std::string PositionText() const;
  virtual bool HasHeader() const { return FHasHeader; }
  void SetHasHeader(bool value) { FHasHeader = value; }
  // "DataReader class " + class name + CR LF + " Desc: " + SourceDescription.
  virtual std::string Description() const;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void OpenDefault() { Open(); }
  virtual void OpenFirst(int rowLimit) { Open(); }
  virtual void GotoIndex(int row) = 0;
  virtual bool HasNext() = 0;
  virtual void Next() = 0;
  virtual std::string ColumnName(int i) const = 0;
  virtual std::string Value(int i) const = 0;
  virtual std::string FilteredValue(int i) const { return Value(i); }
  virtual int RowCount() const = 0;
  virtual int ColumnCount() const = 0;
  virtual bool IsForwardOnly() const { return false; }
  virtual std::string SourceDescription() const = 0;
  virtual std::string BadFileName() const = 0;

 protected:
  void SetRecNo(int row) { FRecNo = row; }

 private:
  bool FHasHeader = false;
  int FRecNo = 0;
};

}  // namespace qm
