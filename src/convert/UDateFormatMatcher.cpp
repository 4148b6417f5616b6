/*
 * Suggests a date format for a destination field from the sample values of its source column.
 * Match applies the gates and then calls the virtual DetectFormat, which gets its parser from the
 * virtual GetParser, so derived matchers replace the gates, the parser or the detection. An empty
 * string stands for no suggestion.
 */
#include "convert/UDateFormatMatcher.h"

namespace qm {

TDateFormatMatcher::TDateFormatMatcher(std::unique_ptr<TDateFormatParser> parser)
    : FParser(std::move(parser)) {}

TDateFormatMatcher::~TDateFormatMatcher() = default;

TDateFormatParser* TDateFormatMatcher::GetParser() const {
  return FParser.get();
}

std::string TDateFormatMatcher::DetectFormat(const TSampleRows& rows, size_t column) const {
  TDateFormatParser* parser = GetParser();
  return parser ? parser->DetectColumnDBFormat(rows, column) : std::string();
}

std::string TDateFormatMatcher::Match(const std::string& fieldName, size_t column,
                                      const TSampleRows& rows) const {
  if (!IsEnabled() || !IsDateField(fieldName) || !GetParser()) return std::string();
  return DetectFormat(rows, column);
}

TStringList TDateFormatMatcher::GetFormatList() const {
  TDateFormatParser* parser = GetParser();
  return parser ? parser->FormatList() : TStringList();
}

TTableDateFormatMatcher::TTableDateFormatMatcher(const TDateFieldSource* table) : FTable(table) {}

TDateFormatParser* TTableDateFormatMatcher::GetParser() const {
  return FTable ? FTable->DateParser() : nullptr;
}

bool TTableDateFormatMatcher::IsDateField(const std::string& fieldName) const {
  return FTable && FTable->IsDateField(fieldName);
}

TFileDateFormatMatcher::TFileDateFormatMatcher(TDateFormatParser* parser) : FFileParser(parser) {}

std::string TFileDateFormatMatcher::DetectFormat(const TSampleRows& rows, size_t column) const {
  if (!FFileParser) return std::string();
  const std::string format = FFileParser->DetectColumnFormat(rows, column);
  const std::string upper = UpperCase(format);
  // Undetected columns come back as "CANNOT DETECT" when there is no usable text, and as the
  // detector's "Cannot Detect" when the last sample has no known layout; upper case catches both.
  // These, the Excel names and "yyyymm" give no suggestion.
  if (upper == ColumnCannotDetectText || upper.find("EXCEL") != std::string::npos || format == "yyyymm") {
    return std::string();
  }
  return FFileParser->TranslateFormat(format);
}

}  // namespace qm
