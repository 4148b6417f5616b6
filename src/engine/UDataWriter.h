// The writer side of every conversion: takes rows as texts column by column.
// Calling order: InitBySourceTableStruct / ReadSourceSample while the item is
// prepared; BeforeWork once; per row BeginRecord, SetValue(i) in column order,
// Write; Flush after the last row when IsBatch; AfterWork once. SetValue gets
// the text the source shows and, where the reader knows it, the cell's stored
// value; a writer without typed destinations uses the text. A writer
// reports failure by raising; with IsBatch an exception from Write or Flush
// means the whole buffered batch failed (see BatchErrorCount and friends).
#pragma once

#include <string>
#include <vector>

#include "common/UClassRegistry.h"
#include "common/UTextUtils.h"
#include "engine/UDataReader.h"

namespace qm {

class TTableStruct;

// Up to 10 sample rows of the source, each a list of texts.
using TSampleRows = std::vector<TStringList>;

class TDataWriter : public TObject {
 public:
  ~TDataWriter() override = default;

  // The destination field names in column order.
  virtual TStringList DestFieldNames() const = 0;
  virtual void BeforeWork() {}
  virtual void AfterWork() {}
  virtual void BeginRecord() {}
  virtual void SetValue(int i, const std::string& text) {}
  // Column i with the cell's stored value; the base writes the text.
  virtual void SetValue(int i, const std::string& text, const TCellValue& cell) { SetValue(i, text); }
  virtual void Write() {}
  virtual bool IsBatch() const { return false; }
  virtual std::string FailedRowsText() const { return ""; }
  virtual std::string BatchErrorText() const { return ""; }
  virtual int BatchErrorCount() const { return 0; }
  virtual void Flush() {}
  virtual std::string Description() const { return ""; }
  virtual bool NeedInitBySourceTableStruct() const { return true; }
  virtual void InitBySourceTableStruct(const TTableStruct& tableStruct) {}
  virtual bool NeedReadSourceSample() const { return false; }
  virtual void ReadSourceSample(const TSampleRows& rows) {}

  int WriteColumnCount() const { return static_cast<int>(DestFieldNames().size()); }
  // "DataWriter class " + class name + CR LF + " Desc: " + Description.
  std::string WriterDescription() const;
};

}  // namespace qm
