// Turning stored cells into texts: the General text of a number and the cache
// of parsed number formats that GetAsFmtString uses. The sheet's GetAsString,
// GetAsFmtString and GetAsVariant (declared in UWorkbook.h) live in the .cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qm {

struct TLocaleProfile;
class TExcelMask;

// General text: 15 significant digits, no trailing zeros, the profile's decimal
// separator; fixed notation for magnitudes from 0.00001 with at most 15 integer
// digits (and for 0), scientific ("1.5E+20", "1E-06") otherwise.
std::string FormatGeneral(double value, const TLocaleProfile& profile);
void AppendGeneral(std::string& out, double value, const TLocaleProfile& profile);

class TWorkbook;

// Parsed number formats by number format id, and how each cell format renders
// a number, built on first use. Cleared when the workbook's formats change.
class TCellFormatter {
 public:
  TCellFormatter();
  ~TCellFormatter();
  void Clear();
  // The parsed mask of a format text, cached under the number format id.
  const TExcelMask& Mask(uint32_t numFmtId, const std::string& formatText);

  enum class TPlanKind : uint8_t {
    Unknown,    // not worked out yet
    General,    // no format text
    ShortDate,  // ids 14, 20 and 22 follow the locale profile
    LongTime,
    DateTime,
    Mask,       // the parsed format text
  };
  struct TPlan {
    TPlanKind Kind = TPlanKind::Unknown;
    const TExcelMask* Mask = nullptr;
  };
  // How numbers of cell format xf render (a format the table does not hold renders as id 0).
  const TPlan& PlanOf(const TWorkbook& wb, uint32_t xf);

 private:
  TPlan MakePlan(const TWorkbook& wb, uint32_t numFmtId);

  std::unordered_map<uint32_t, std::unique_ptr<TExcelMask>> FMasks;
  std::vector<TPlan> FPlans;  // by cell format
  TPlan FOutsidePlan;         // of cell formats beyond the table
};

}  // namespace qm
