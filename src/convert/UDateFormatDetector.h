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

}  // namespace qm
