// The number texts of a statement's fields: the number layout of each field
// is classified from the first value it converts and kept, so that every
// later value of the field is read by the same layout (a column of decimal
// commas stays one). The field names only name the fields in the debug log.
#pragma once

#include <string>
#include <vector>

#include "common/UTextUtils.h"
#include "convert/UNumberFormatParser.h"

namespace qm {

class TFieldNumberParser {
 public:
  // fieldNames: the statement's field names, owned by the caller and read at each
  // first classification.
  explicit TFieldNumberParser(const TStringList& fieldNames) : FFieldNames(fieldNames) {}

  // Forgets every layout: the next value of each of the fieldCount fields classifies it.
  void Reset(size_t fieldCount);

  // The number text of field i in plain form: mode "DB" for a bound value, "SQL" for a
  // checked literal. The field's number format is found from its first value. Raises for
  // a text that is not a number.
  std::string ParseNumber(int i, const std::string& text, const std::string& mode);

 private:
  const TStringList& FFieldNames;
  TNumberFormatParser FNumberParser;
  std::vector<TNumberFormat> FNumberFormats;
};

}  // namespace qm
