// Turning stored cells into texts: the General text of a number and the cache
// of parsed number formats that GetAsFmtString uses. The sheet's GetAsString,
// GetAsFmtString and GetAsVariant (declared in UWorkbook.h) live in the .cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace qm {

struct TLocaleProfile;
class TExcelMask;

// General text: 15 significant digits, no trailing zeros, the profile's decimal
// separator; fixed notation for magnitudes from 0.00001 with at most 15 integer
// digits (and for 0), scientific ("1.5E+20", "1E-06") otherwise.
std::string FormatGeneral(double value, const TLocaleProfile& profile);
void AppendGeneral(std::string& out, double value, const TLocaleProfile& profile);

// Parsed number formats by number format id, built on first use. Cleared when
// the workbook's formats change.
class TCellFormatter {
 public:
  TCellFormatter();
  ~TCellFormatter();
  void Clear();
  // The parsed mask of a format text, cached under the number format id.
  const TExcelMask& Mask(uint32_t numFmtId, const std::string& formatText);

 private:
  std::unordered_map<uint32_t, std::unique_ptr<TExcelMask>> FMasks;
};

}  // namespace qm
