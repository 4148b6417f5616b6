// Date format suggestions for destination fields: when a source column is
// mapped to a field that takes dates, a matcher detects the format of the
// column's sample values. TDateFormatMatcher is the disabled base; the table
// matcher serves table destinations, the file matcher file destinations.
// Sample columns are counted from 0.
#pragma once

#include <memory>
#include <string>

#include "convert/UDateFormatParser.h"

namespace qm {

// What a table matcher needs of the destination table structure.
class TDateFieldSource {
 public:
  virtual ~TDateFieldSource() = default;
  // The field's type is in the date class.
  virtual bool IsDateField(const std::string& fieldName) const = 0;
  // The structure's date format parser (not owned by the caller).
  virtual TDateFormatParser* DateParser() const = 0;
};

class TDateFormatMatcher : public TObject {
 public:
  // parser: owned by the matcher; may be empty.
  explicit TDateFormatMatcher(std::unique_ptr<TDateFormatParser> parser = nullptr);
  ~TDateFormatMatcher() override;

  virtual TDateFormatParser* GetParser() const;
  virtual std::string DetectFormat(const TSampleRows& rows, size_t column) const;
  virtual bool IsEnabled() const { return false; }
  virtual bool IsDateField(const std::string& fieldName) const { return false; }

  // The suggested format for a field fed by a sample column; empty when matching is off,
  // the field takes no dates or there is no parser.
  std::string Match(const std::string& fieldName, size_t column, const TSampleRows& rows) const;
  // "Auto Detect" and the parser's database formats; empty without a parser.
  TStringList GetFormatList() const;

 private:
  std::unique_ptr<TDateFormatParser> FParser;
};

class TTableDateFormatMatcher : public TDateFormatMatcher {
 public:
  // table: the destination table structure (not owned).
  explicit TTableDateFormatMatcher(const TDateFieldSource* table);

  TDateFormatParser* GetParser() const override;
  bool IsEnabled() const override { return true; }
  bool IsDateField(const std::string& fieldName) const override;

 private:
  const TDateFieldSource* FTable;
};

class TFileDateFormatMatcher : public TDateFormatMatcher {
 public:
  // parser: the file destination options' parser (not owned).
  explicit TFileDateFormatMatcher(TDateFormatParser* parser);

  TDateFormatParser* GetParser() const override { return FFileParser; }
  std::string DetectFormat(const TSampleRows& rows, size_t column) const override;
  bool IsEnabled() const override { return true; }
  bool IsDateField(const std::string&) const override { return true; }

 private:
  TDateFormatParser* FFileParser;
};

}  // namespace qm
