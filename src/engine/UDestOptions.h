// The destination side of a session item: the destination field names in
// column order with a format, a NULLIF text and a flag per field, the writer
// (owned) and the per-item flags that an N To 1 run sets (all items share one
// writer; only the first starts it and only the last finishes it).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "convert/UDateFormatMatcher.h"
#include "convert/UNameValueList.h"
#include "dbwrite/UDataWriter.h"
#include "engine/UDataConvertModel.h"

namespace qm {

// One field as the field map or a session file adds it.
struct TDestItemInfo {
  std::string Name;
  std::string Format;
  std::string NullIf;
  bool Flag = false;
};

// The session file's field list (key DestFields): entries joined by "|", each
// name, database type, format and NULLIF text joined by "," (read also with
// "#" or "*" when the value holds no ","). A text holding "," or "|", or opening
// with a double quote, is written between double quotes with inner quotes
// doubled; other texts are written as they are, so older files read unchanged.
// Raises "DestFields: the entry ... has fewer than three parts ..." for an entry of
// fewer than three parts. The type part is not read back.
std::vector<TDestItemInfo> ParseDestFields(const std::string& value);
// Entries of (item, database type) in the same syntax.
std::string FormatDestFields(const std::vector<std::pair<TDestItemInfo, std::string>>& fields);

class TDestOptions : public TDataConvertModel {
 public:
  ~TDestOptions() override;

  bool Equals(const TDataConvertModel& other) const override;

  virtual void CreateObjects() = 0;
  virtual void FreeObjects() { FWriter.reset(); }
  virtual void CreateWriter() = 0;
  virtual bool NeedRefreshAfterNTo1First() const { return false; }
  virtual void RefreshAfterNTo1First(const TStringList& sourceColumnNames) = 0;
  virtual bool IsConvertible() const { return true; }
  virtual std::string DestDescription() const = 0;
  virtual std::string DestName() const = 0;
  virtual void AddAllFields() = 0;
  // Whether a field holds dates (the date format matcher of the table destination answers).
  virtual bool IsDateField(const std::string&) const { return false; }
  // The date format suggestions for the destination's fields; the base one is disabled
  // (no format list, no proposals).
  virtual const TDateFormatMatcher& DateFormatMatcher() const;

  // AfterLoad, then CreateWriter.
  void PrepareConvert();

  void ClearFields();
  // From the field map: a format is kept only for a named date field.
  void AddItemFromFieldMap(const TDestItemInfo& item);
  // From a session file: any non-empty format is kept.
  void AddItemFromFile(const TDestItemInfo& item);
  std::string FormatOf(int column) const;
  std::string NullIfOf(int column) const;
  bool FlagOf(int column) const;

  TDataWriter* DataWriter() const { return FWriter.get(); }

  TStringList DestFieldNames;
  TNameValueList Formats;
  TNameValueList NullIfs;
  TStringList FlaggedNames;
  bool MultiItem = false;
  bool FirstItem = false;
  bool LastItem = false;
  bool NeedRefresh = false;

 protected:
  void SetWriter(std::unique_ptr<TDataWriter> writer) { FWriter = std::move(writer); }

 private:
  void AddItem(const TDestItemInfo& item, bool keepAnyFormat);
  std::string NameAt(int column) const;

  std::unique_ptr<TDataWriter> FWriter;
};

}  // namespace qm
