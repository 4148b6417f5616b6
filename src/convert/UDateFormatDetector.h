// Date layout detection: an ordered table of regular expressions, each paired
// with a format name ("dd/mm/yyyy", "Excel Date", ...); the first pattern that
// matches a prepared text names its layout. The table is compiled once per
// process (PCRE2, UTF mode, JIT) and shared by every detector.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct TLocaleProfile;

// One entry of the detection table: the expanded pattern and its format name.
struct TDateFormatEntry {
  std::string Pattern;
  std::string Name;
};

// The date-part sub-patterns ("(\d{4})" = YEAR_4_REG, ...) in their fixed order.
struct TDatePartToken {
  const char* Name;
  const char* Pattern;
};
const std::vector<TDatePartToken>& DatePartTokens();

inline constexpr const char* CannotDetectText = "Cannot Detect";

class TDateFormatDetector {
 public:
  TDateFormatDetector();

  // The format name of the text's layout, or "Cannot Detect".
  std::string Detect(std::string_view text) const;
  // Whether the format's own pattern matches the text (prepared as Detect prepares it).
  // An unknown format name never matches.
  bool Matches(std::string_view formatName, std::string_view text) const;
  // The text as Detect sees it: trimmed of characters below 33, upper-cased,
  // one pair of enclosing double and then single quotes removed.
  static std::string PrepareText(std::string_view text);

  // Pattern matches run on this thread so far (to check which paths stay free of them).
  static uint64_t MatchCount();

  // The detection table in matching order (all 88 entries).
  const std::vector<TDateFormatEntry>& Entries() const;
  // Index of a format name in the table (exact name), or nullopt.
  std::optional<size_t> IndexOf(std::string_view formatName) const;
  // Captured groups of pattern `index` against `text` (not prepared); nullopt when it does not
  // match. Element 0 is the whole match, then one element per group (empty when unset).
  std::optional<std::vector<std::string>> MatchGroups(size_t index, std::string_view text) const;
};

// ------------------------------------------------------------ day and month order
//
// Texts such as 01/03/2024 read as 1 March day first and as 3 January month
// first. A column of such dates is read in one order, decided from all its
// values: a first number over 12 proves day first, a second number over 12
// month first; when no value proves an order, the locale's short date decides.
// Only dates whose first two numbers are separated by "/" or "-" take part:
// the detection table knows both orders for those separators.

enum class TDateOrder : uint8_t { Undecided, DayFirst, MonthFirst };

// Whether a field's date format asks for detection: "auto detect" (any case) or empty.
bool IsAutoDetectFormat(std::string_view format);

// "day first", "month first" (empty for Undecided).
const char* DateOrderText(TDateOrder order);
// The order a layout name reads its leading day and month numbers in ("dd/mm/yyyy" day
// first, "mm-dd-yy" month first); Undecided for layouts that do not begin so.
TDateOrder LayoutDateOrder(std::string_view formatName);
// The order of the day and the month in the locale's short date format (the first of
// its "d" and "m"); month first when it has neither.
TDateOrder LocaleDateOrder(const TLocaleProfile& profile);
// A database mask or layout name whose leading day and month are put in the given order
// ("MM/DD/YYYY" day first is "DD/MM/YYYY"); unchanged when it does not begin with both.
std::string WithDateOrder(const std::string& format, TDateOrder order);
// An ambiguous day-and-month text ("01/03/2024") rewritten so that detection reads it in
// `order` (its two numbers swapped when the table's layout for it reads the other order);
// nullopt when detection reads it so already, or it is no such text.
std::optional<std::string> ReadInOrder(std::string_view text, TDateOrder order,
                                       const TDateFormatDetector& detector);

// What the values of one column prove about their order. Add each text value with its
// sheet row; Decide then gives the column's order.
class TDateOrderVote {
 public:
  // The order the text proves: DayFirst or MonthFirst; Undecided when it reads in both
  // orders (then it counts as ambiguous) or is no day-and-month date.
  TDateOrder Add(std::string_view text, int row, const TDateFormatDetector& detector);
  // Whether some value read in both orders.
  bool HasAmbiguous() const { return !FAmbiguous.Text.empty(); }
  TDateOrder Proven() const;
  // The first text that proved the order (Undecided: the first ambiguous one); empty when none.
  const std::string& Example(TDateOrder order) const;
  // The column's order: the proven one, else the locale's when some value is ambiguous,
  // else Undecided. Raises when values prove both orders, naming one row of each; when
  // the locale decided, *localeLine says so once ("Column C "Date": dates such as
  // 01/03/2024 read day first (the samples do not decide; the locale's order)").
  // column: the column as messages name it ("column C \"Date\"").
  TDateOrder Decide(TDateOrder localeOrder, const std::string& column, std::string* localeLine) const;

 private:
  struct TExample {
    int Row = 0;
    std::string Text;
  };
  TExample FDayFirst, FMonthFirst, FAmbiguous;
};

}  // namespace qm
