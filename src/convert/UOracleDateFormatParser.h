// The Oracle form of the date format parser: format names become Oracle
// format masks, a column format and field type become the SQL expression
// that turns a bound text parameter ("ParamName") into a DATE, TIMESTAMP or
// TIMESTAMP WITH TIME ZONE value, and values get Oracle's fix-ups.
#pragma once

#include "convert/UDateFormatParser.h"

namespace qm {

class TOracleDateFormatParser : public TDateFormatParser {
 public:
  TOracleDateFormatParser();

  std::string TranslateFormat(const std::string& formatName) const override;
  std::string GetDBExpression(const std::string& columnFormat, TFieldType fieldType) const override;

  // The mask of values normalised under "detect per record".
  static constexpr const char* PerRecordMask = "YYYY-MM-DD HH24:MI:SS.FF3";

 protected:
  void InitSpecialFormats() override;
  std::string FixSpecialValue(const std::string& value, const std::string& formatInUse) const override;
  std::string FixValue(const std::string& value, const std::string& formatInUse,
                       const std::string& columnFormat) override;

 private:
  std::string SysdateText(const std::string& columnFormat) const;
};

}  // namespace qm
