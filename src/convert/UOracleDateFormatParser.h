// The Oracle form of the date format parser: format names become Oracle
// format masks, a column format and field type become the SQL expression
// that turns a bound text parameter ("ParamName") into a DATE, TIMESTAMP or
// TIMESTAMP WITH TIME ZONE value, and values get Oracle's fix-ups.
#pragma once

#include <unordered_map>

#include "convert/UDateFormatParser.h"

namespace qm {

class TOracleDateFormatParser : public TDateFormatParser {
 public:
  TOracleDateFormatParser();

  std::string TranslateFormat(const std::string& formatName) const override;
  std::string GetDBExpression(const std::string& columnFormat, TFieldType fieldType) const override;
  TLayoutReach LayoutReach(const std::string& columnFormat) const override;
  // The parts rendered by the mask the column's expression reads (month and day names in
  // English, zone +00:00).
  std::string DateTimeValueText(const TDateParts& parts, const std::string& columnFormat) const override;
  // The Oracle mask that the expression of a column format reads its text with.
  std::string MaskOf(const std::string& columnFormat) const;
  // Raises when the column's mask reads a four-digit year and the text holds no run of four
  // digits: the server would read "24" as the year 0024.
  void CheckYearDigits(const std::string& value, const std::string& columnFormat) const override;
  // Reads the text by the column's mask under the server's string-to-date rules
  // (ReadByOracleMask) and raises when the server would refuse it, then checks the year digits.
  void CheckDateText(const std::string& value, const std::string& columnFormat,
                     bool namesInEnglish) const override;

  // The mask of values normalised under "detect per record".
  static constexpr const char* PerRecordMask = "YYYY-MM-DD HH24:MI:SS.FF6 TZH:TZM";

 protected:
  void InitSpecialFormats() override;
  std::string FixSpecialValue(const std::string& value, const std::string& formatInUse) const override;
  std::string FixValue(const std::string& value, const std::string& formatInUse,
                       const std::string& columnFormat) override;

 private:
  std::string SysdateText(const std::string& columnFormat) const;

  // The masks of the column formats whose date cells were written (a run writes every
  // value of a column with one format).
  mutable std::unordered_map<std::string, std::string> FMasks;
};

}  // namespace qm
