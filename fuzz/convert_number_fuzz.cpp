// Number texts from workbooks: every layout and target must either give a
// checked literal or raise; the SQL form must always be a numeric literal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/UException.h"
#include "convert/UNumberFormatParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const qm::TNumberFormatParser dot("."), comma(",");
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const qm::TNumberFormatParser* parser : {&dot, &comma}) {
    for (int f = 0; f <= static_cast<int>(qm::TNumberFormat::nfNormal); ++f) {
      const auto format = static_cast<qm::TNumberFormat>(f);
      try {
        if (!qm::IsNumericLiteral(parser->Convert(text, format, "SQL"))) std::abort();
      } catch (const qm::Exception&) {
      }
      try {
        parser->Convert(text, format, "DB");
      } catch (const qm::Exception&) {
      }
    }
  }
  qm::ParamName(text);
  return 0;
}
