// Date texts from workbooks: detection, normalising under "detect per record"
// and under a fixed format, and parsing must neither crash nor hang.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/UException.h"
#include "convert/UOracleDateFormatParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qm::TOracleDateFormatParser parser;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string format = parser.Detect(text);
  try {
    parser.Normalise(text, "detect per record");
  } catch (const qm::Exception&) {
  }
  try {
    parser.Normalise(text, parser.TranslateFormat(format));
    parser.Parse(text, format);
  } catch (const qm::Exception&) {
  }
  parser.GetDBExpression(text, qm::TFieldType::ftDateTime);
  return 0;
}
