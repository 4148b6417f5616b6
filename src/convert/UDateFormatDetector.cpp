/*
 * Names the date layout of a text by trying a table of regular expressions in a fixed order, and
 * settles whether dates such as 03/04/2024 read day first or month first. The rows are expanded
 * and compiled once into a shared table that is only read afterwards; a match writes into a block
 * owned by its thread. Detect returns the name of the first layout that matches, and the order
 * functions work on that name and on the two leading numbers of the text. TDateOrderVote gathers
 * samples through Add before Decide picks an order, which ReadInOrder can then apply to a single
 * text.
 */
#include "convert/UDateFormatDetector.h"

#include <pcre2.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <unordered_map>

#include "common/UException.h"
#include "common/ULocaleProfile.h"
#include "common/UTextUtils.h"

namespace qm {

namespace {

// Placeholders in the table below ("{DAY_REG}") stand for these sub-patterns.
const std::vector<TDatePartToken> kTokens = {
    {"YEAR_4_REG", R"((\d{4}))"},
    {"YEAR_2_REG", R"((\d{2}))"},
    {"MONTH_D_REG", R"((1[0-2]|0?[0-9]))"},
    {"MONTH_D_2_REG", R"((1[0-2]|0[0-9]))"},
    {"MONTH_W_REG", R"(([^\d\s\-\\]*))"},
    {"DAY_REG", R"(([1|2][0-9]|3[0-1]|0?[0-9]))"},
    {"DAY_2_REG", R"(([1|2][0-9]|3[0-1]|0[0-9]))"},
    {"HOUR_REG", R"((2[0-4]|1[0-9]|0?[0-9]))"},
    {"MINUTE_REG", R"(([0-5]?[0-9]))"},
    {"SECOND_REG", R"((0?[0-9]|[1-5][0-9]))"},
    {"F3_REG", R"((\d{3}))"},
    {"F6_REG", R"((\d{6}))"},
    {"F7_REG", R"((\d{7}))"},
    {"F9_REG", R"((\d{9}))"},
};

// The detection table in matching order: format name, pattern with placeholders.
// Entry 26 keeps its unescaped "." (any character) and the classes "[1|2]" and
// "[+|-]" keep their literal "|".
const char* const kTable[][2] = {
    {"dd/mon/yyyy:hh24:mi:ss TZR",
     R"(^{DAY_REG}/{MONTH_W_REG}/{YEAR_4_REG}:{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s+[+|-]?{HOUR_REG}:?{MINUTE_REG}?$)"},
    {"mon dd yyyy hh:miAM",
     R"(^{MONTH_W_REG}\s+{DAY_REG}\s+{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}([^\d\s]*)$)"},
    {"mm/dd/yyyy", R"(^{MONTH_D_REG}/{DAY_REG}/{YEAR_4_REG}$)"},
    {"yyyy.mm.dd", R"(^{YEAR_4_REG}\.{MONTH_D_REG}\.{DAY_REG}$)"},
    {"dd/mm/yyyy", R"(^{DAY_REG}/{MONTH_D_REG}/{YEAR_4_REG}$)"},
    {"dd.mm.yyyy", R"(^{DAY_REG}\.{MONTH_D_REG}\.{YEAR_4_REG}$)"},
    {"dd-mm-yyyy", R"(^{DAY_REG}-{MONTH_D_REG}-{YEAR_4_REG}$)"},
    {"dd mon yyyy", R"(^{DAY_REG}\s+{MONTH_W_REG}\s+{YEAR_4_REG}$)"},
    {"mon dd, yyyy", R"(^{MONTH_W_REG}\s+{DAY_REG},\s+{YEAR_4_REG}$)"},
    {"hh24:mi:ss", R"(^{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)"},
    {"mon dd yyyy hh:mi:ss:fffAM",
     R"(^{MONTH_W_REG}\s+{DAY_REG}\s+{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}:{F3_REG}([^\d\s]*)$)"},
    {"mm-dd-yyyy", R"(^{MONTH_D_REG}-{DAY_REG}-{YEAR_4_REG}$)"},
    {"yyyy/mm/dd", R"(^{YEAR_4_REG}/{MONTH_D_REG}/{DAY_REG}$)"},
    {"yyyymmdd", R"(^(19|20){YEAR_2_REG}{MONTH_D_2_REG}{DAY_2_REG}$)"},
    {"yyyymmddhh24miss", R"(^{YEAR_4_REG}{MONTH_D_2_REG}{DAY_2_REG}{HOUR_REG}{MINUTE_REG}{SECOND_REG}$)"},
    {"dd mon yyyy hh24:mi:ss:fff",
     R"(^{DAY_REG}\s+{MONTH_W_REG}\s+{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}:{F3_REG}$)"},
    {"hh24:mi:ss:fff", R"(^{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}:{F3_REG}$)"},
    {"hh24:mi:ss AM", R"(^{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s+([^\d\s]*)$)"},
    {"yyyy-mm-dd hh24:mi:ss",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)"},
    {"yyyy-mm-dd hh24:mi", R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}$)"},
    {"yyyymmdd hh24:mi:ss",
     R"(^{YEAR_4_REG}{MONTH_D_2_REG}{DAY_2_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)"},
    {"yyyy-mm-dd hh24:mi:ss.f",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.(\d)$)"},
    {"yyyy-mm-dd hh24:mi:ss.ff",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{YEAR_2_REG}$)"},
    {"yyyy-mm-dd hh24:mi:ss.fff",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F3_REG}$)"},
    {"yyyy-mm-ddThh24:mi:ss.fff",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}T{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F3_REG}$)"},
    {"yyyy.mm.dd hh24:mi:ss.fff",
     R"(^{YEAR_4_REG}.{MONTH_D_REG}.{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F3_REG}$)"},
    {"yyyy mm dd hh24:mi:ss",
     R"(^{YEAR_4_REG}\s+{MONTH_D_REG}\s+{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)"},
    {"mm/dd/yy", R"(^{MONTH_D_REG}/{DAY_REG}/{YEAR_2_REG}$)"},
    {"yy.mm.dd", R"(^{YEAR_2_REG}\.{MONTH_D_REG}\.{DAY_REG}$)"},
    {"dd/mm/yy", R"(^{DAY_REG}/{MONTH_D_REG}/{YEAR_2_REG}$)"},
    {"dd.mm.yy", R"(^{DAY_REG}\.{MONTH_D_REG}\.{YEAR_2_REG}$)"},
    {"dd-mm-yy", R"(^{DAY_REG}-{MONTH_D_REG}-{YEAR_2_REG}$)"},
    {"dd mon yy", R"(^{DAY_REG}\s+{MONTH_W_REG}\s+{YEAR_2_REG}$)"},
    {"mon dd, yy", R"(^{MONTH_W_REG}\s+{DAY_REG},\s+{YEAR_2_REG}$)"},
    {"mm-dd-yy", R"(^{MONTH_D_REG}-{DAY_REG}-{YEAR_2_REG}$)"},
    {"yy/mm/dd", R"(^{YEAR_2_REG}/{MONTH_D_REG}/{DAY_REG}$)"},
    {"yymmdd", R"(^{YEAR_2_REG}{MONTH_D_2_REG}{DAY_2_REG}$)"},
    {"yyyymm", R"(^{YEAR_4_REG}{MONTH_D_2_REG}$)"},
    {"yyyy-mm", R"(^{YEAR_4_REG}-{MONTH_D_2_REG}$)"},
    {"mm/dd/yy hh:mi:ss AM",
     R"(^{MONTH_D_REG}/{DAY_REG}/{YEAR_2_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s+([^\d\s]*)$)"},
    {"yyyy-mm-dd", R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}$)"},
    {"dd/mm/yyyy hh24:mi:ss",
     R"(^{DAY_REG}/{MONTH_D_REG}/{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)"},
    {"mm.dd.yyyy hh24.mi.ss",
     R"(^{MONTH_D_REG}\.{DAY_REG}\.{YEAR_4_REG}\s+{HOUR_REG}\.{MINUTE_REG}\.{SECOND_REG}$)"},
    {"yyyy/mm/dd hh24:mi", R"(^{YEAR_4_REG}/{MONTH_D_REG}/{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}$)"},
    {"dd/mm/yyyy hh24:mi", R"(^{DAY_REG}/{MONTH_D_REG}/{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}$)"},
    {"dd-mon-yy", R"(^{DAY_REG}-{MONTH_W_REG}-{YEAR_2_REG}$)"},
    {"yyyy/mm/dd AM hh:mi:ss",
     R"(^{YEAR_4_REG}/{MONTH_D_REG}/{DAY_REG}\s+([^\d\s]*)\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)"},
    {"yyyy-mm-dd AM hh:mi:ss",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+([^\d\s]*)\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)"},
    {"yyyy-mm-dd-hh24.mi.ss.ffffff",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}-{HOUR_REG}\.{MINUTE_REG}\.{SECOND_REG}\.{F6_REG}$)"},
    {"yyyy-mm-dd hh24:mi:ss.ffffff",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F6_REG}$)"},
    {"yyyy-mm-dd hh24:mi:ss.fffffff",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F7_REG}$)"},
    {"yyyy-mm-dd hh24:mi:ss.fffffffff",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F9_REG}$)"},
    {"yyyy-mm-dd hh24:mi:ss.fffffff TZR",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F7_REG}\s+[+|-]?{HOUR_REG}:?{MINUTE_REG}?$)"},
    {"yyyy-mm-dd hh24:mi:ss.ffffffTZR",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F6_REG}[+|-]?{HOUR_REG}:?{MINUTE_REG}?$)"},
    {"dy, dd mon yyyy", R"(^\w{3},\s+{DAY_REG}\s+{MONTH_W_REG}\s+{YEAR_4_REG}$)"},
    {"dy, dd mon yyyy hh24:mi:ss TZR",
     R"(^\w{3},\s+{DAY_REG}\s+{MONTH_W_REG}\s+{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s+[+|-]?{HOUR_REG}:?{MINUTE_REG}?$)"},
    {"dy mon dd yyyy hh24:mi:ss GMTTZR",
     R"(^\w{3}\s+{MONTH_W_REG}\s+{DAY_REG}\s+{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s+(GMT)[+|-]?{HOUR_REG}:?{MINUTE_REG}?$)"},
    {"dy mon dd hh24:mi:ss TZR yyyy",
     R"(^\w{3}\s+{MONTH_W_REG}\s+{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s+[+|-]?{HOUR_REG}:?{MINUTE_REG}?\s+{YEAR_4_REG}$)"},
    {"ISODate", R"(^ISODATE)"},
    {"yyyy-mm-dd hh24:mi:ssTZR",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}[+|-]?{HOUR_REG}:?{MINUTE_REG}?$)"},
    {"yyyy-mm-dd hh24:mi:ssZ",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}Z$)"},
    {"yyyy-mm-ddThh24:mi:ssZ",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}T{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}Z$)"},
    {"yyyy-mm-ddThh24:mi:ss.fffZ",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}T{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F3_REG}Z$)"},
    {"yyyy-mm-ddThh24:mi:ss.ffffffZ",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}T{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F6_REG}Z$)"},
    {"yyyy-mm-ddThh24:mi:ss.ffffff",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}T{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F6_REG}$)"},
    {"yyyy-mm-ddThh24:mi:ss",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}T{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)"},
    {"yyyy-mm-ddThh24:mi:ssTZR",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}T{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}[+|-]?{HOUR_REG}:?{MINUTE_REG}?$)"},
    {"yyyy-mm-ddThh24:mi:ss.fffTZR",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}T{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\.{F3_REG}[+|-]?{HOUR_REG}:?{MINUTE_REG}?$)"},
    {"dd.mm.yyyy.", R"(^{DAY_REG}\.{MONTH_D_REG}\.{YEAR_4_REG}\.$)"},
    {"dd.mm.yyyy. hh24:mi:ss",
     R"(^{DAY_REG}\.{MONTH_D_REG}\.{YEAR_4_REG}\.\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)"},
    {"dd.mm.yyyy hh24:mi:ss",
     R"(^{DAY_REG}\.{MONTH_D_REG}\.{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)"},
    {"yyyy/mm/dd hh24:mi:ss",
     R"(^{YEAR_4_REG}/{MONTH_D_REG}/{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)"},
    {"mm/dd/yy hh24:mi:ss",
     R"(^{MONTH_D_REG}/{DAY_REG}/{YEAR_2_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)"},
    {"dd-mm-yy hh24:mi", R"(^{DAY_REG}-{MONTH_D_REG}-{YEAR_2_REG}\s+{HOUR_REG}:{MINUTE_REG}$)"},
    {"mm/dd/yyyy hh:mi:ss AM",
     R"(^{MONTH_D_REG}/{DAY_REG}/{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s+([^\d\s]*)$)"},
    {"dd/mm/yyyy hh:mi:ss AM",
     R"(^{DAY_REG}/{MONTH_D_REG}/{YEAR_4_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s+([^\d\s]*)$)"},
    {"mm/dd/yy hh:mi AM", R"(^{MONTH_D_REG}/{DAY_REG}/{YEAR_2_REG}\s+{HOUR_REG}:{MINUTE_REG}\s+([^\d\s]*)$)"},
    {"dd/mm/yyyy hh24.mi", R"(^{DAY_REG}/{MONTH_D_REG}/{YEAR_4_REG}\s+{HOUR_REG}\.{MINUTE_REG}$)"},
    {"yyyy_mm_dd_hh24:mi:ss",
     R"(^{YEAR_4_REG}_{MONTH_D_REG}_{DAY_REG}_{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)"},
    {"yyyy_mm_dd hh24:mi:ss",
     R"(^{YEAR_4_REG}_{MONTH_D_REG}_{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)"},
    {"yyyy_mm_dd hh24_mi_ss",
     R"(^{YEAR_4_REG}_{MONTH_D_REG}_{DAY_REG}\s+{HOUR_REG}_{MINUTE_REG}_{SECOND_REG}$)"},
    {"yyyy:mm:dd", R"(^{YEAR_4_REG}:{MONTH_D_REG}:{DAY_REG}$)"},
    {"yyyy:mm:dd hh24:mi:ss",
     R"(^{YEAR_4_REG}:{MONTH_D_REG}:{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}$)"},
    {"yyyy:mm:dd hh24:mi:ssTZR",
     R"(^{YEAR_4_REG}:{MONTH_D_REG}:{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}[+|-]?{HOUR_REG}:?{MINUTE_REG}?$)"},
    {"yyyy-mm-dd hh24:mi:ss UTC",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s+(UTC)$)"},
    // Year-first dates with a twelve-hour clock; only AM or PM after the time, so that no
    // other word is taken for a meridian indicator.
    {"yyyy-mm-dd hh:mi AM",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}\s*([AaPp][Mm])$)"},
    {"yyyy-mm-dd hh:mi:ss AM",
     R"(^{YEAR_4_REG}-{MONTH_D_REG}-{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s*([AaPp][Mm])$)"},
    {"yyyy/mm/dd hh:mi AM",
     R"(^{YEAR_4_REG}/{MONTH_D_REG}/{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}\s*([AaPp][Mm])$)"},
    {"yyyy/mm/dd hh:mi:ss AM",
     R"(^{YEAR_4_REG}/{MONTH_D_REG}/{DAY_REG}\s+{HOUR_REG}:{MINUTE_REG}:{SECOND_REG}\s*([AaPp][Mm])$)"},
    {"Excel Time", R"(^0\.(\d*)$)"},
    {"Excel Date", R"(^(\d{1,5})$)"},
    {"Excel DateTime", R"(^(\d{1,5})\.(\d*)$)"},
};

// Pattern runs made by the current thread, failed ones included. Nothing here resets it, so a
// measurement takes the difference of two readings.
thread_local uint64_t tMatchCount = 0;

// Turns a table row into a plain regular expression: "^{YEAR_4_REG}-{MONTH_D_2_REG}$" becomes
// "^(\d{4})-(1[0-2]|0[0-9])$". Inserted sub-patterns are not scanned again, so the braces of
// "\d{4}" stay as they are. Each token brings exactly one capturing group, which fixes the group
// numbers seen by MatchGroups.
std::string ExpandPattern(std::string_view p) {
  std::string out;
  size_t i = 0;
  while (i < p.size()) {
    if (p[i] == '{') {
      size_t end = p.find('}', i);
      if (end != std::string_view::npos) {
        std::string_view name = p.substr(i + 1, end - i - 1);
        bool found = false;
        for (const auto& t : kTokens) {
          if (name == t.Name) {
            out += t.Pattern;
            found = true;
            break;
          }
        }
        if (found) {
          i = end + 1;
          continue;
        }
      }
    }
    // Reached for ordinary characters and also for a brace that opens no known token. This keeps
    // quantifiers such as "{3}" in "\w{3}" and "{1,5}" intact; it also means that a placeholder
    // must be spelt exactly as in kTokens, since an unknown name is copied without an error.
    out += p[i++];
  }
  return out;
}

// Blocks obtained from PCRE2 must go back through its own free functions, hence the deleters for
// the unique_ptr holders.
struct TCodeDeleter {
  void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct TMatchDataDeleter {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};

// The compiled table, built once per process on first use.
class TCompiledTable {
 public:
  // Compiles the rows in table order, so that index i means the same row in each container. One
  // pattern that fails to compile throws and no table comes into being; the message names the
  // layout concerned.
  TCompiledTable() {
    for (const auto& row : kTable) {
      FEntries.push_back({ExpandPattern(row[1]), row[0]});
      // The reference points into FEntries and holds only until the next push_back, that is, for
      // this round of the loop.
      const std::string& pattern = FEntries.back().Pattern;
      int err = 0;
      PCRE2_SIZE offset = 0;
      // PCRE2_UTF makes "." and classes such as [^\d\s] take whole characters, so a month name
      // with accents is not cut inside a sequence. Without PCRE2_UCP, \d, \s and \w stay ASCII. No
      // caseless option is set: literals such as T, Z, GMT and ISODATE match capitals only, which
      // PrepareText provides for.
      pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                       PCRE2_UTF, &err, &offset, nullptr);
      if (!code) {
        PCRE2_UCHAR msg[256];
        pcre2_get_error_message(err, msg, sizeof msg);
        throw Exception("Date pattern of \"" + std::string(row[0]) +
                        "\" does not compile: " + reinterpret_cast<const char*>(msg));
      }
      // JIT is an optimisation only: the interpreter runs the same pattern when it is unavailable.
      FJit.push_back(pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0);
      // From here the vector owns the compiled code and frees it with the table.
      FCodes.emplace_back(code);
      // The entry was pushed above, so its index is the size less one. emplace leaves an existing
      // key alone: if a name stood in the table twice, the earlier row would keep it.
      FIndex.emplace(row[0], FEntries.size() - 1);
    }
  }

  const std::vector<TDateFormatEntry>& Entries() const { return FEntries; }
  size_t Count() const { return FCodes.size(); }

  // The name must match exactly, including case. The temporary string is needed because the map is
  // keyed by std::string and has no lookup by view.
  std::optional<size_t> IndexOf(std::string_view name) const {
    auto it = FIndex.find(std::string(name));
    if (it == FIndex.end()) return std::nullopt;
    return it->second;
  }

  // Searches pattern i in text; the match data receives the groups. Returns 1 + the number of
  // the highest group that was set, 0 or less when the pattern does not match.
  // The text must be valid UTF-8 (the caller checks it once for all patterns).
  int Match(size_t i, std::string_view text, pcre2_match_data* md) const {
    // Counted before the run, so a pattern that does not match counts as well.
    ++tMatchCount;
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    // The direct JIT call does no checking of its own, and the interpreter call below is told to
    // skip the UTF check. Both therefore rest on the caller having validated the text. The length
    // is passed explicitly, so the view needs no terminating zero.
    if (FJit[i]) return pcre2_jit_match(FCodes[i].get(), subject, text.size(), 0, 0, md, nullptr);
    return pcre2_match(FCodes[i].get(), subject, text.size(), 0, PCRE2_NO_UTF_CHECK, md, nullptr);
  }

 private:
  // FEntries, FCodes and FJit run in parallel: element i of each belongs to row i of kTable, and
  // FIndex leads from a layout name back to i. They must be filled together and in the same order.
  std::vector<TDateFormatEntry> FEntries;
  std::vector<std::unique_ptr<pcre2_code, TCodeDeleter>> FCodes;
  std::vector<bool> FJit;
  std::unordered_map<std::string, size_t> FIndex;
};

// The language makes the first call build the table exactly once even when threads race for it. If
// the constructor throws, the static stays unbuilt and the next call tries again.
const TCompiledTable& Table() {
  static const TCompiledTable table;
  return table;
}

// One match block per thread, big enough for every pattern of the table.
pcre2_match_data* ThreadMatchData() {
  // Room for 32 offset pairs: the whole match and 31 groups. The fullest layouts, such as
  // "yyyy-mm-dd hh24:mi:ss.fffffff TZR", capture nine. Were a pattern to outgrow the block, PCRE2
  // would return 0, which the callers take for no match. Each match on the thread overwrites the
  // block, so groups must be copied out before the next one.
  thread_local std::unique_ptr<pcre2_match_data, TMatchDataDeleter> md(pcre2_match_data_create(32, nullptr));
  return md.get();
}

// Removes one pair of enclosing quotes; doubled quotes inside become single.
std::string Dequote(std::string s, char quote) {
  // Both ends must carry the quote. The length test keeps a lone quote character from counting as
  // its own partner.
  if (s.size() < 2 || s.front() != quote || s.back() != quote) return s;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 1; i + 1 < s.size(); ++i) {
    out += s[i];
    // Skips the second of two quotes: "a""b" with its outer quotes gives a"b. The bound i + 2
    // keeps the closing quote of the text from being taken as the second half of a pair.
    if (s[i] == quote && i + 2 < s.size() && s[i + 1] == quote) ++i;
  }
  return out;
}

}  // namespace

const std::vector<TDatePartToken>& DatePartTokens() {
  return kTokens;
}

// Covers the calling thread only; matches made on other threads do not show here.
uint64_t TDateFormatDetector::MatchCount() {
  return tMatchCount;
}

// Builds the shared table now, so that a pattern error surfaces when a detector is made and the
// first Detect does not bear the cost of compiling.
TDateFormatDetector::TDateFormatDetector() {
  Table();
}

// Brings a text into the form the patterns expect: trimmed, upper case, without enclosing quotes.
// Trimming comes first, so blanks inside the quotes remain, and the anchored date patterns then
// reject a leading one.
std::string TDateFormatDetector::PrepareText(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) < 33) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) < 33) --e;
  // The patterns are case-sensitive with capital literals: "2024-01-05t10:20:30z" is recognised
  // only because it becomes "2024-01-05T10:20:30Z" here.
  std::string s = UpperCase(text.substr(b, e - b));
  // Double quotes go before single ones, one pair each. '2024-01-05' inside double quotes loses
  // both pairs; with the nesting reversed only the outer single quotes go, as the first call finds
  // no double quote at the ends.
  s = Dequote(std::move(s), '"');
  return Dequote(std::move(s), '\'');
}

// The first match wins, so the row order of kTable decides between layouts that fit the same text.
// 03/04/2024 fits both slash layouts and gives mm/dd/yyyy, which stands first; 25/04/2024 fails
// there, as 25 is no month, and gives dd/mm/yyyy. With dashes the day-first row stands first. Only
// the shape is tested: 31/02/2024 still gives dd/mm/yyyy. Moving a row can change the result for
// existing data.
std::string TDateFormatDetector::Detect(std::string_view text) const {
  const std::string prepared = PrepareText(text);
  // Text that is not UTF-8 has no date layout (and must not reach the matcher unchecked).
  if (!IsValidUtf8(prepared)) return CannotDetectText;
  const TCompiledTable& table = Table();
  pcre2_match_data* md = ThreadMatchData();
  for (size_t i = 0; i < table.Count(); ++i) {
    // PCRE2 reports no match and errors as negative numbers, so both simply lead on to the next
    // pattern.
    if (table.Match(i, prepared, md) > 0) return table.Entries()[i].Name;
  }
  return CannotDetectText;
}

// Tests one layout regardless of its place in the table: 03/04/2024 matches dd/mm/yyyy here
// although Detect answers mm/dd/yyyy. A name that is not in the table gives false.
bool TDateFormatDetector::Matches(std::string_view formatName, std::string_view text) const {
  auto index = Table().IndexOf(formatName);
  if (!index) return false;
  const std::string prepared = PrepareText(text);
  return IsValidUtf8(prepared) && Table().Match(*index, prepared, ThreadMatchData()) > 0;
}

// Listed in detection order; a position in this list is the index that IndexOf returns and
// MatchGroups takes.
const std::vector<TDateFormatEntry>& TDateFormatDetector::Entries() const {
  return Table().Entries();
}

std::optional<size_t> TDateFormatDetector::IndexOf(std::string_view formatName) const {
  return Table().IndexOf(formatName);
}

// Takes the text as it stands, without the trimming, upper-casing and dequoting of Detect; pass
// the result of PrepareText to get the same matches. Element 0 is the whole match and element g is
// group g: "2024-01-05" under yyyy-mm-dd gives "2024-01-05", "2024", "01", "05".
std::optional<std::vector<std::string>> TDateFormatDetector::MatchGroups(size_t index,
                                                                         std::string_view text) const {
  const TCompiledTable& table = Table();
  if (index >= table.Count() || !IsValidUtf8(text)) return std::nullopt;
  pcre2_match_data* md = ThreadMatchData();
  const int rc = table.Match(index, text, md);
  if (rc <= 0) return std::nullopt;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
  std::vector<std::string> out;
  // rc counts up to the last group that was set, so optional groups left out at the end are
  // absent. "2024-01-05T10:20:30+02" under yyyy-mm-ddThh24:mi:ssTZR gives eight strings, not nine,
  // because the offset has no minutes. Check the size before reading the last groups.
  for (int g = 0; g < rc; ++g) {
    // An unset group before a set one becomes an empty string, so later groups keep their numbers.
    // This occurs in "dy mon dd hh24:mi:ss TZR yyyy", where the optional offset minutes stand
    // before the year.
    if (ov[2 * g] == PCRE2_UNSET)
      out.emplace_back();
    else
      out.emplace_back(text.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
  }
  return out;
}

// ------------------------------------------------------------ day and month order

namespace {

// The two leading numbers of a day-and-month text and where they are.
struct TLeadingPair {
  // Offsets count from the start of the trimmed text. "3/14/2024" gives First 3, Second 14,
  // FirstEnd 1, SecondBegin 2 and SecondEnd 4; the separators stand at FirstEnd and SecondEnd.
  int First = 0, Second = 0;
  size_t FirstEnd = 0, SecondBegin = 0, SecondEnd = 0;
};

// Accepts one or two digits, a slash or dash, one or two digits and the same separator again; what
// follows is left to the detector. "25.04.2024" is refused for its dots and "2024-01-05" for its
// long first number.
std::optional<TLeadingPair> LeadingPair(std::string_view t) {
  // Stops after three digits: enough to tell that a number is too long for a day or month.
  auto digits = [&](size_t from) {
    size_t i = from;
    while (i < t.size() && i - from < 3 && t[i] >= '0' && t[i] <= '9') ++i;
    return i;
  };
  TLeadingPair p;
  p.FirstEnd = digits(0);
  // The last test also guards the read of the separator just below, as a text of digits alone ends
  // at FirstEnd.
  if (p.FirstEnd == 0 || p.FirstEnd > 2 || p.FirstEnd >= t.size()) return std::nullopt;
  const char sep = t[p.FirstEnd];
  if (sep != '/' && sep != '-') return std::nullopt;
  p.SecondBegin = p.FirstEnd + 1;
  p.SecondEnd = digits(p.SecondBegin);
  const size_t len = p.SecondEnd - p.SecondBegin;
  if (len == 0 || len > 2 || p.SecondEnd >= t.size() || t[p.SecondEnd] != sep) return std::nullopt;
  // At most two digits each, so the values lie in 0 to 99 and cannot overflow.
  for (size_t i = 0; i < p.FirstEnd; ++i) p.First = p.First * 10 + (t[i] - '0');
  for (size_t i = p.SecondBegin; i < p.SecondEnd; ++i) p.Second = p.Second * 10 + (t[i] - '0');
  return p;
}

// The text as it is read for its order: trimmed of blanks and control characters.
std::string_view Trimmed(std::string_view text) {
  // Uses the same bound as PrepareText but keeps case and quotes, so that a rewritten or quoted
  // example shows the original spelling. The result is a view into the argument and must not
  // outlive it.
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) < 33) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) < 33) --e;
  return text.substr(b, e - b);
}

}  // namespace

// An empty or blank format counts as automatic, as does "auto detect" in any case and with blanks
// around it.
bool IsAutoDetectFormat(std::string_view format) {
  const std::string t = Trim(format);
  return t.empty() || SameText(t, "auto detect");
}

const char* DateOrderText(TDateOrder order) {
  switch (order) {
    case TDateOrder::DayFirst:
      return "day first";
    case TDateOrder::MonthFirst:
      return "month first";
    case TDateOrder::Undecided:
      break;
  }
  return "";
}

// Looks only at the first five characters: two letters, a slash or dash, two letters. "dd/mm/yyyy
// hh24:mi" is day first, while "dd-mon-yy" and "dd.mm.yyyy" are undecided, since a month name or
// dots do not give the ambiguity handled here.
TDateOrder LayoutDateOrder(std::string_view formatName) {
  if (formatName.size() < 5) return TDateOrder::Undecided;
  const std::string head = LowerCase(formatName.substr(0, 5));
  if (head[2] != '/' && head[2] != '-') return TDateOrder::Undecided;
  if (head.compare(0, 2, "dd") == 0 && head.compare(3, 2, "mm") == 0) return TDateOrder::DayFirst;
  if (head.compare(0, 2, "mm") == 0 && head.compare(3, 2, "dd") == 0) return TDateOrder::MonthFirst;
  return TDateOrder::Undecided;
}

// Compares where the first d and the first m stand. "dd.MM.yyyy" is day first; "M/d/yyyy" and
// "yyyy-MM-dd" are month first, and so is a format without a d. The answer is never Undecided, so
// Decide can rely on it as a last resort.
TDateOrder LocaleDateOrder(const TLocaleProfile& profile) {
  const std::string f = LowerCase(profile.ShortDateFormat);
  const size_t d = f.find('d'), m = f.find('m');
  return d != std::string::npos && (m == std::string::npos || d < m) ? TDateOrder::DayFirst
                                                                     : TDateOrder::MonthFirst;
}

// Changes only the leading pair: "mm/dd/yyyy hh:mi:ss AM" becomes "dd/mm/yyyy hh:mi:ss AM". The
// new name is not looked up and need not exist in the table, as with "mm/dd/yy hh24:mi:ss".
std::string WithDateOrder(const std::string& format, TDateOrder order) {
  const TDateOrder current = LayoutDateOrder(format);
  if (current == TDateOrder::Undecided || order == TDateOrder::Undecided || current == order) return format;
  std::string out = format;
  // Exchanges characters 0 and 1 with 3 and 4 and leaves the separator at 2. A decided layout has
  // at least five characters, so the ranges are within the string.
  std::swap_ranges(out.begin(), out.begin() + 2, out.begin() + 3);
  return out;
}

// Rewrites an ambiguous date so that the layout the detector picks yields the wanted order.
// 03/04/2024 is detected as mm/dd/yyyy; asked for day first, it becomes 04/03/2024, which that
// layout reads as 3 April. An empty result means that there is nothing to swap and the text stands
// as it is.
std::optional<std::string> ReadInOrder(std::string_view text, TDateOrder order,
                                       const TDateFormatDetector& detector) {
  const std::string_view t = Trimmed(text);
  const std::optional<TLeadingPair> p = LeadingPair(t);
  // A number above 12 cannot be a month, so such a date has one reading at most and must not be
  // swapped.
  if (!p || p->First > 12 || p->Second > 12 || order == TDateOrder::Undecided) return std::nullopt;
  const TDateOrder read = LayoutDateOrder(detector.Detect(t));
  if (read == TDateOrder::Undecided || read == order) return std::nullopt;
  std::string out;
  out.reserve(t.size());
  // Second number, first separator, first number, then the rest, which begins with the second
  // separator. The digits are moved as written: 3/04/2024 becomes 04/3/2024.
  out.append(t.substr(p->SecondBegin, p->SecondEnd - p->SecondBegin));
  out.append(t.substr(p->FirstEnd, 1));
  out.append(t.substr(0, p->FirstEnd));
  out.append(t.substr(p->SecondEnd));
  return out;
}

// Files one sample and returns the order it proves: 14/03/2024 day first, 03/14/2024 month first.
// 03/04/2024 is kept as ambiguous and returns Undecided, the same answer as for a text that is no
// such date.
TDateOrder TDateOrderVote::Add(std::string_view text, int row, const TDateFormatDetector& detector) {
  const std::string_view t = Trimmed(text);
  const std::optional<TLeadingPair> p = LeadingPair(t);
  // Most texts of most columns are no such dates: the pattern table runs only for those that may be.
  if (!p || (p->First > 12 && p->Second > 12)) return TDateOrder::Undecided;
  // The leading pair alone is not enough: 99/04/24 passes the checks above but is detected as
  // yy/mm/dd, which says nothing about day and month order.
  if (LayoutDateOrder(detector.Detect(t)) == TDateOrder::Undecided) return TDateOrder::Undecided;
  // Both numbers above 12 were ruled out earlier, so at most one of the two tests holds.
  TExample* example = p->First > 12 ? &FDayFirst : p->Second > 12 ? &FMonthFirst : &FAmbiguous;
  // Keeps the first example of each kind with its row for the messages of Decide. An empty Text
  // marks a kind not seen yet; t cannot be empty here, since it has a leading pair.
  if (example->Text.empty()) *example = {row, std::string(t)};
  return p->First > 12    ? TDateOrder::DayFirst
         : p->Second > 12 ? TDateOrder::MonthFirst
                          : TDateOrder::Undecided;
}

// Undecided asks for the ambiguous example. The string is empty when no sample of that kind was
// added.
const std::string& TDateOrderVote::Example(TDateOrder order) const {
  return order == TDateOrder::DayFirst     ? FDayFirst.Text
         : order == TDateOrder::MonthFirst ? FMonthFirst.Text
                                           : FAmbiguous.Text;
}

// Reports day first when samples of both kinds exist; the contradiction itself is raised only by
// Decide, which tests for it before calling this.
TDateOrder TDateOrderVote::Proven() const {
  if (!FDayFirst.Text.empty()) return TDateOrder::DayFirst;
  if (!FMonthFirst.Text.empty()) return TDateOrder::MonthFirst;
  return TDateOrder::Undecided;
}

// To be called after the samples were added. Contradicting samples throw, then a proven order
// wins, then no evidence gives Undecided, and only ambiguous samples fall back on localeOrder.
// localeLine may be null and is written in that last case alone, so a caller can tell from it that
// the locale decided.
TDateOrder TDateOrderVote::Decide(TDateOrder localeOrder, const std::string& column,
                                  std::string* localeLine) const {
  std::string place = column;
  // toupper is defined only for values of unsigned char and EOF, hence the cast before a possibly
  // negative char is passed.
  if (!place.empty()) place[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(place[0])));
  if (!FDayFirst.Text.empty() && !FMonthFirst.Text.empty()) {
    throw Exception(place + ": the dates read in both orders: row " + IntToStr(FDayFirst.Row) + " (" +
                    FDayFirst.Text + ") can only be read day first, row " + IntToStr(FMonthFirst.Row) + " (" +
                    FMonthFirst.Text +
                    ") only month first; give the field a date format (such as dd/mm/yyyy) or correct "
                    "the sheet");
  }
  // One unambiguous sample settles the whole column: 14/03/2024 makes 03/04/2024 in the same
  // column read as 3 April, whatever the locale says.
  if (const TDateOrder proven = Proven(); proven != TDateOrder::Undecided) return proven;
  if (!HasAmbiguous()) return TDateOrder::Undecided;
  if (localeLine) {
    *localeLine = place + ": dates such as " + FAmbiguous.Text + " read " + DateOrderText(localeOrder) +
                  " (the samples do not decide; the locale's order)";
  }
  return localeOrder;
}

}  // namespace qm
