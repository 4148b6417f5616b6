/*
 * Renders a fetched field as text, choosing a neutral date or time form by field type and the
 * field's own display text otherwise. For timestamps with an offset, the date parts come from the
 * decoded value and the offset from the end of the raw text.
 */
#include "db/UDBValueText.h"

#include "common/UDateTimeUtils.h"
#include "convert/UNumberFormatParser.h"
#include "db/UDBLogon.h"
#include "db/access/UUniQuery.h"

namespace qm {

namespace {

// The " +hh:mm" / " -hh:mm" at the end of a neutral timestamp-with-offset text.
bool TrailingOffset(const std::string& raw, int& hours, int& minutes) {
  // The suffix is exactly seven characters from the last blank. "2024-01-05 10:20:30 -05:30" gives
  // hours -5 and minutes 30, while a text without an offset fails the length test. The outputs are
  // written only on success.
  size_t blank = raw.rfind(' ');
  if (blank == std::string::npos || blank + 7 != raw.size()) return false;
  char sign = raw[blank + 1];
  if ((sign != '+' && sign != '-') || raw[blank + 4] != ':') return false;
  auto h = TryStrToInt64(raw.substr(blank + 2, 2));
  auto m = TryStrToInt64(raw.substr(blank + 5, 2));
  if (!h || !m) return false;
  hours = static_cast<int>(sign == '-' ? -*h : *h);
  minutes = static_cast<int>(*m);
  return true;
}

}  // namespace

std::string FieldValueText(const TUniField& field) {
  if (field.IsNull()) return "";
  switch (field.DataType()) {
    case TFieldType::ftDate:
      return DateText(field.AsDateTime());
    case TFieldType::ftTime:
      return TimeText(field.AsDateTime());
    case TFieldType::ftDateTime:
      return DateTimeText(field.AsDateTime());
    case TFieldType::ftTimeStamp:
    case TFieldType::ftTimeStampOffset: {
      TDateParts p = DecodeDateTime(field.AsDateTime());
      int hours = 0, minutes = 0;
      // When no offset can be read from the raw text, the value falls through to the plain
      // timestamp form.
      if (field.DataType() == TFieldType::ftTimeStampOffset &&
          TrailingOffset(field.RawText(), hours, minutes)) {
        return TimestampOffsetText(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MilliSecond, hours,
                                   minutes);
      }
      return TimestampText(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.MilliSecond);
    }
    default:
      return field.AsString();
  }
}

std::string ConnectionText(const TDBLogon& logon) {
  return logon.ConnectionName();
}

}  // namespace qm
