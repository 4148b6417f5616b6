// Turning stored cells into texts. Every number format is compiled once into a
// TExcelMask, the plan its numbers render from; TCellFormatter keeps, per cell
// format, which plan that is (the General text, the locale's date and time
// formats of ids 14, 20 and 22, or the format text's own), so rendering a cell
// is a lookup and a walk of a compiled plan. The sheet's GetAsString,
// GetAsFmtString and GetAsVariant (declared in UWorkbook.h) live in the .cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "source/workbook/UExcelMask.h"

namespace qm {

struct TLocaleProfile;

// General text: 15 significant digits, no trailing zeros, the profile's decimal
// separator; fixed notation for magnitudes from 0.00001 with at most 15 integer
// digits (and for 0), scientific ("1.5E+20", "1E-06") otherwise.
std::string FormatGeneral(double value, const TLocaleProfile& profile);
void AppendGeneral(std::string& out, double value, const TLocaleProfile& profile);

class TWorkbook;

// A number of cell format xf as displayed under the installed profile.
void AppendCellNumber(std::string& out, const TWorkbook& wb, uint32_t xf, double value);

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
    Mask,  // the parsed format text
  };
  struct TPlan {
    TPlanKind Kind = TPlanKind::Unknown;
    const TExcelMask* Mask = nullptr;
  };
  // How numbers of cell format xf render (a format the table does not hold renders as id 0).
  const TPlan& PlanOf(const TWorkbook& wb, uint32_t xf);

  // The installed profile's short date and long time formats as plans, compiled
  // again when another profile is installed.
  const TExcelMask& LocaleDate(const TLocaleProfile& profile);
  const TExcelMask& LocaleTime(const TLocaleProfile& profile);

 private:
  TPlan MakePlan(const TWorkbook& wb, uint32_t numFmtId);
  void CompileLocale(const TLocaleProfile& profile);

  std::unordered_map<uint32_t, std::unique_ptr<TExcelMask>> FMasks;
  std::vector<TPlan> FPlans;  // by cell format
  TPlan FOutsidePlan;         // of cell formats beyond the table
  // The profile the locale plans were compiled for, compared by address: an
  // installed profile is never freed (InstallLocaleProfile keeps the ones it
  // replaces), so a new profile always has a new address.
  const TLocaleProfile* FLocaleProfile = nullptr;
  TExcelMask FLocaleDate, FLocaleTime;
};

}  // namespace qm
