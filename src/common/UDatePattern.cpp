/*
 * Turns a date pattern into a flat token list in one pass from left to right. The length of a run
 * of equal letters selects the code, while quoted text and unknown characters become literals.
 * Codes that stand for a profile format send that format through the same scanner into the same
 * list, so the caller sees no nesting. Whether hours count to 12 is settled for each pattern text
 * before it is scanned; whether m is month or minute depends on what came before it.
 */
#include "common/UDatePattern.h"

#include "common/ULocaleProfile.h"
#include "common/UTextUtils.h"

namespace qm {

namespace {

// Changes ASCII letters only, so the bytes of a multi-byte character pass through untouched.
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// An AM/PM code at the start of rest: its length and the texts before and from noon.
size_t AmPmCode(std::string_view rest, TDateToken& tok) {
  if (StartsText("AMPM", rest)) {
    tok.Code = TDateCode::AmPmLocale;
    return 4;
  }
  if (StartsText("AM/PM", rest)) {
    tok.Code = TDateCode::AmPm;
    // The texts are cut from the pattern itself, which keeps their case: "Am/PM" shows Am or PM.
    tok.Text = std::string(rest.substr(0, 2));
    tok.Text2 = std::string(rest.substr(3, 2));
    return 5;
  }
  if (StartsText("A/P", rest)) {
    tok.Code = TDateCode::AmPm;
    tok.Text = std::string(1, rest[0]);
    tok.Text2 = std::string(1, rest[2]);
    return 3;
  }
  return 0;
}

// Whether the pattern holds an AM/PM code outside quotes (hours then count to 12).
bool HasAmPm(std::string_view pattern) {
  // An unclosed quote hides the rest of the pattern here, just as Run treats it as literal.
  char quote = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      continue;
    }
    TDateToken probe;
    if (AmPmCode(pattern.substr(i), probe)) return true;
  }
  return false;
}

class TTokenizer {
 public:
  TTokenizer(const TLocaleProfile& profile, std::vector<TDateToken>& out) : FProfile(profile), FOut(out) {}

  void Run(std::string_view p, int depth) {
    // Needed ahead of the scan because the AM/PM code may follow the hour. A nested format is
    // judged by its own text, so an AM/PM code outside it does not affect its hours.
    const bool twelveHour = HasAmPm(p);
    // Separators and literals leave this set, so the mm of hh:mm is minutes; in "hh:nn mm" the n
    // clears it and mm is the month.
    bool lastWasHour = false;
    size_t i = 0;
    while (i < p.size()) {
      const char c = p[i];
      const char u = Upper(c);
      size_t run = 1;
      while (i + run < p.size() && Upper(p[i + run]) == u) ++run;
      switch (u) {
        case '\'':
        case '"': {
          size_t end = p.find(c, i + 1);
          // Without a closing quote everything to the end is literal, and i then lands past the
          // end and stops the loop.
          if (end == std::string_view::npos) end = p.size();
          Literal(p.substr(i + 1, end - i - 1));
          i = end + 1;
          continue;
        }
        case 'D':
          lastWasHour = false;
          if (run >= 5)
            Nested(run == 5 ? FProfile.ShortDateFormat : FProfile.LongDateFormat, depth);
          else
            Add(run == 1   ? TDateCode::Day
                : run == 2 ? TDateCode::Day2
                : run == 3 ? TDateCode::DayShort
                           : TDateCode::DayLong);
          i += run;
          continue;
        case 'M':
          // Three or more letters are a month name even right after an hour.
          if (lastWasHour && run <= 2)
            Add(run == 1 ? TDateCode::Minute : TDateCode::Minute2);
          else
            Add(run == 1   ? TDateCode::Month
                : run == 2 ? TDateCode::Month2
                : run == 3 ? TDateCode::MonthShort
                           : TDateCode::MonthLong);
          lastWasHour = false;
          i += run;
          continue;
        case 'Y':
          lastWasHour = false;
          Add(run <= 2 ? TDateCode::Year2 : TDateCode::Year4);
          i += run;
          continue;
        case 'H':
          Add(TDateCode::Hour, run == 1 ? 1 : 2).TwelveHour = twelveHour;
          lastWasHour = true;
          i += run;
          continue;
        case 'N':
          Add(run == 1 ? TDateCode::Minute : TDateCode::Minute2);
          lastWasHour = false;
          i += run;
          continue;
        case 'S':
          Add(run == 1 ? TDateCode::Second : TDateCode::Second2);
          lastWasHour = false;
          i += run;
          continue;
        case 'Z':
          Add(TDateCode::Millis, run < 3 ? 1 : 3);
          i += run;
          continue;
        case 'T':
          Nested(run == 1 ? FProfile.ShortTimeFormat : FProfile.LongTimeFormat, depth);
          i += run;
          continue;
        case 'C': {
          Nested(FProfile.ShortDateFormat, depth);
          // An index is kept instead of a reference, because the tokens added next may move the
          // vector's storage. The space cannot merge into the date part, as the TimeIfSet token
          // stands between them. With a long time of hh:nn:ss the count is the space, three values
          // and two separators, so N becomes 6.
          const size_t mark = FOut.size();
          Add(TDateCode::TimeIfSet);
          Literal(" ");
          Nested(FProfile.LongTimeFormat, depth);
          FOut[mark].N = static_cast<int>(FOut.size() - mark - 1);
          i += 1;
          continue;
        }
        case 'A': {
          TDateToken tok;
          if (const size_t n = AmPmCode(p.substr(i), tok)) {
            FOut.push_back(std::move(tok));
            i += n;
          } else {
            Literal(p.substr(i, 1));
            i += 1;
          }
          continue;
        }
        case '/':
          Add(TDateCode::DateSep);
          i += 1;
          continue;
        case ':':
          Add(TDateCode::TimeSep);
          i += 1;
          continue;
        default: {
          size_t next = i;
          NextCodePoint(p, next);
          // Advancing at least one byte keeps the loop from standing still.
          if (next <= i) next = i + 1;
          Literal(p.substr(i, next - i));
          i = next;
          continue;
        }
      }
    }
  }

 private:
  // The returned reference holds only until the next token is added.
  TDateToken& Add(TDateCode code, int n = 0) {
    FOut.emplace_back();
    FOut.back().Code = code;
    FOut.back().N = n;
    return FOut.back();
  }
  void Literal(std::string_view text) {
    if (!FOut.empty() && FOut.back().Code == TDateCode::Literal) {
      FOut.back().Text.append(text);
      return;
    }
    Add(TDateCode::Literal).Text = std::string(text);
  }
  // A profile format inside a pattern; a format that names itself stops two levels down.
  void Nested(const std::string& pattern, int depth) {
    // Set before the depth test, so a code cut off by the limit still marks the tokens as
    // dependent on the profile.
    UsesProfile = true;
    if (depth < 2) Run(pattern, depth + 1);
  }

 public:
  bool UsesProfile = false;

 private:
  const TLocaleProfile& FProfile;
  std::vector<TDateToken>& FOut;
};

}  // namespace

std::vector<TDateToken> TokenizeDatePattern(std::string_view pattern, const TLocaleProfile& profile,
                                            bool* usesProfile) {
  std::vector<TDateToken> out;
  TTokenizer tokenizer(profile, out);
  tokenizer.Run(pattern, 0);
  if (usesProfile) *usesProfile = tokenizer.UsesProfile;
  return out;
}

}  // namespace qm
