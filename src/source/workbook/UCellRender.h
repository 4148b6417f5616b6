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
// The General text written into buf (TExcelMask::ShortTextMax bytes) for whole
// numbers and decimals of at most 15 significant digits; -1 for the numbers only
// AppendGeneral writes (it takes this form first, so both give one text).
int FastGeneral(double value, const TLocaleProfile& profile, char* buf);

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
    const TExcelMask* Mask = nullptr;  // the format text's, or the locale's date or time format
  };
  // How numbers of cell format xf render (a format the table does not hold renders as id 0).
  const TPlan& PlanOf(const TWorkbook& wb, uint32_t xf);
  // The plan of cell format xf when it is worked out already for a table of
  // count cell formats (the lookup every cell makes), else null.
  const TPlan* CachedPlan(uint32_t xf, uint32_t count) const {
    return xf < FPlans.size() && FPlans.size() == count && FPlans[xf].Kind != TPlanKind::Unknown ? &FPlans[xf]
                                                                                                 : nullptr;
  }

  // Compiles the profile's short date and long time formats, the plans of ids 14,
  // 20 and 22, when another profile than the last is installed.
  void UseProfile(const TLocaleProfile& profile) {
    if (&profile != FLocaleProfile) CompileLocale(profile);
  }
  const TExcelMask& LocaleTime() const { return FLocaleTime; }

  // The short form of a number of cell format xf (TExcelMask::WriteShort, the
  // General text's FastGeneral) into buf of TExcelMask::ShortTextMax bytes; -1
  // when AppendCellNumber must render it.
  int WriteShort(const TWorkbook& wb, uint32_t xf, double value, char* buf);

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
