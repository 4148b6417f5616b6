// Turning stored cells into texts: the General text of a number, the cache of
// parsed number formats that GetAsFmtString uses, and the shortcuts compiled
// per cell format for the common formats and values. The sheet's GetAsString,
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

// Room the fast renderers below need in their output buffer.
inline constexpr size_t FastTextMax = 128;

// The General text of whole numbers and of decimals of at most 15 significant
// digits written straight into buf; returns its length, or -1 for the numbers
// it leaves to AppendGeneral (which gives the same text for those it takes).
int FastGeneral(double value, const TLocaleProfile& profile, char* buf);

class TWorkbook;

// A number of cell format xf as displayed under the installed profile, the
// general way (every format and value); RenderFast is the shortcut in front of it.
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

  // A number of cell format xf written into buf (FastTextMax bytes) for the
  // common cases: General, plain fixed formats ("0", "#,##0.00", "0.00%") of
  // values that are exact at their decimals, and dates of whole days. Returns
  // the length, or -1 when AppendCellNumber must render it (it gives the same
  // text for every value this takes). Plans follow the installed profile.
  int RenderFast(const TWorkbook& wb, uint32_t xf, double value, char* buf);

  struct TFastPlan;  // a cell format compiled for RenderFast

 private:
  TPlan MakePlan(const TWorkbook& wb, uint32_t numFmtId);
  const TFastPlan* BuildFastPlan(const TWorkbook& wb, uint32_t xf, const TLocaleProfile& profile);
  void ResetFast(const TWorkbook& wb, const TLocaleProfile* profile);

  std::unordered_map<uint32_t, std::unique_ptr<TExcelMask>> FMasks;
  std::vector<TPlan> FPlans;  // by cell format
  TPlan FOutsidePlan;         // of cell formats beyond the table
  // Fast plans by cell format (null until first used) for the profile they were built under.
  std::vector<const TFastPlan*> FFast;
  std::vector<std::unique_ptr<TFastPlan>> FFastPlans;  // owns them
  const TFastPlan* FFastGeneral = nullptr;             // shared by the General cell formats
  const TFastPlan* FFastOutside = nullptr;             // of cell formats beyond the table
  // The profile the shortcut plans were built for, compared by address: an installed
  // profile is never freed (InstallLocaleProfile keeps the ones it replaces), so a
  // new profile always has a new address.
  const TLocaleProfile* FFastProfile = nullptr;
};

}  // namespace qm
