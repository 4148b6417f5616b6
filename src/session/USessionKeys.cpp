#include "session/USessionKeys.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "common/UException.h"
#include "common/ULog.h"
#include "common/UMyIniFile.h"
#include "engine/UDataConvertModel.h"

namespace qm {

namespace {

enum class TKeyKind { Text, YesNo, Count, Columns, LoadType, ReplaceBy, SaveTo, Encoding, RowsType };

struct TKeyRule {
  const char* Name;
  TKeyKind Kind;
};

// Every key an option class of a session reads from the session section,
// older names included.
constexpr TKeyRule Keys[] = {
    // The conversion type keys are checked by the session factory, which knows its types.
    {"ConvertType", TKeyKind::Text},
    {"SourceType", TKeyKind::Text},
    {"DestType", TKeyKind::Text},
    {"SourceStoreType", TKeyKind::Text},
    {"DataFolder", TKeyKind::Text},
    {"Recursive", TKeyKind::YesNo},
    {"Filter", TKeyKind::Text},
    {"Ext", TKeyKind::Text},
    {"MoveFiles", TKeyKind::YesNo},
    {"MoveToFolder", TKeyKind::Text},
    {"Columns", TKeyKind::Columns},
    {"SelectedColumnNames", TKeyKind::Text},
    {"MapColumns", TKeyKind::YesNo},
    {"SourceFile", TKeyKind::Text},
    {"DataFile", TKeyKind::Text},
    {"SourceUrl", TKeyKind::Text},
    {"Sheet", TKeyKind::Text},
    {"Header", TKeyKind::YesNo},
    {"DestSchema", TKeyKind::Text},
    {"Schema", TKeyKind::Text},
    {"DestTable", TKeyKind::Text},
    {"Table", TKeyKind::Text},
    {"LoadType", TKeyKind::LoadType},
    {"UpdateKey", TKeyKind::Text},
    {"SaveTo", TKeyKind::SaveTo},
    {"SaveToSql", TKeyKind::YesNo},
    {"SaveToSqlFile", TKeyKind::Text},
    {"SqlToSqlEncoding", TKeyKind::Encoding},
    {"ReplaceBy", TKeyKind::ReplaceBy},
    {"DestFields", TKeyKind::Text},
    {"Fields", TKeyKind::Text},
    {"LoadRowsType", TKeyKind::RowsType},
    {"LoadRows", TKeyKind::Count},
    {"SkipRows", TKeyKind::Count},
    {"ErrorsToAllow", TKeyKind::Count},
    {"LogFile", TKeyKind::Text},
    {"KeepEmptyRows", TKeyKind::YesNo},
    // Checked by the misc options, which know their values.
    {"NumberDigits", TKeyKind::Text},
    {"ErrorCells", TKeyKind::Text},
    {"CheckOnly", TKeyKind::YesNo},
    {"NLS_DATE_LANGUAGE", TKeyKind::Text},
};

// The position is the number a session may store, so the order must not change: 2 stands for
// "Update".
const char* const LoadTypeNames[] = {"Append", "Replace", "Update", "Upsert"};

bool OneOf(const std::string& value, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (SameText(value, n)) return true;
  return false;
}

// The valid values of a kind, for the message; empty when the value is valid.
std::string Invalid(TKeyKind kind, const std::string& raw) {
  const std::string v = Trim(raw);
  switch (kind) {
    case TKeyKind::Text:
      return "";
    case TKeyKind::YesNo:
      return TryStrToInt64(v) ? "" : "a whole number: 0 for no, 1 (or -1) for yes";
    case TKeyKind::Count: {
      std::optional<int64_t> n = TryStrToInt64(v);
      return n && *n >= 0 && *n <= 0x7fffffff ? "" : "a whole number from 0 to 2147483647";
    }
    case TKeyKind::Columns: {
      if (v.empty()) return "";
      for (const auto& part : SplitBar(v)) {
        std::optional<int64_t> n = TryStrToInt64(Trim(part));
        if (!n || *n < 1 || *n > 0x7fffffff)
          return "column numbers from 1, separated by \"|\" (such as 1|3|4)";
      }
      return "";
    }
    case TKeyKind::LoadType:
      return v.empty() || !LoadTypeOfSessionValue(v).empty()
                 ? ""
                 : "0 (Append), 1 (Replace), 2 (Update), 3 (Upsert), or one of those names";
    case TKeyKind::ReplaceBy:
      return v.empty() || OneOf(v, {"delete", "truncate"}) ? "" : "\"delete\" (the default) or \"truncate\"";
    case TKeyKind::SaveTo:
      return v.empty() || OneOf(v, {"Database Table", "SQL File"}) ? "" : "\"Database Table\", \"SQL File\"";
    case TKeyKind::Encoding:
      return v.empty() || OneOf(v, {"ANSI", "UTF-8", "UTF-8 + BOM", "Unicode", "Unicode Big Endian"})
                 ? ""
                 : "\"ANSI\", \"UTF-8\", \"UTF-8 + BOM\", \"Unicode\", \"Unicode Big Endian\" (or empty)";
    case TKeyKind::RowsType:
      return v.empty() || OneOf(v, {"All", "Part"}) ? "" : "\"All\", \"Part\" (or empty for all rows)";
  }
  return "";
}

// Edits between two key names, compared without regard to case: insertions,
// deletions, substitutions and swaps of two neighbouring letters count one
// each (a typing slip such as "LoadTpye" is one edit from "LoadType").
size_t KeyDistance(const std::string& a, const std::string& b) {
  const std::string x = UpperCase(a), y = UpperCase(b);
  std::vector<std::vector<size_t>> d(x.size() + 1, std::vector<size_t>(y.size() + 1));
  for (size_t i = 0; i <= x.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= y.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= x.size(); ++i)
    for (size_t j = 1; j <= y.size(); ++j) {
      const size_t cost = x[i - 1] == y[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[x.size()][y.size()];
}

// A key that is so close to a known key that it is taken for a typing slip of it.
constexpr size_t MaxSlipEdits = 2;

// The known key nearest to an unknown one when it is within a slip; nullptr otherwise.
const char* SlipOf(const std::string& key) {
  const char* best = nullptr;
  size_t bestDistance = MaxSlipEdits + 1;
  for (const TKeyRule& r : Keys) {
    const size_t d = KeyDistance(key, r.Name);
    if (d < bestDistance) {
      bestDistance = d;
      best = r.Name;
    }
  }
  return best;
}

}  // namespace

std::string LoadTypeOfSessionValue(const std::string& value) {
  const std::string v = Trim(value);
  // A value that parses as a number is settled by its range alone: "3" gives "Upsert" and "4"
  // gives an empty string. Anything else is compared with the names and comes back in the table's
  // spelling, so "append" gives "Append".
  if (std::optional<int64_t> n = TryStrToInt64(v)) return *n >= 0 && *n <= 3 ? LoadTypeNames[*n] : "";
  for (const char* name : LoadTypeNames)
    if (SameText(v, name)) return name;
  return "";
}

TStringList CheckSessionKeys(const std::string& path, const std::string& section) {
  TMyIniFile ini(path);
  TStringList unknown;
  for (const std::string& key : ini.ReadSection(section)) {
    const TKeyRule* rule = nullptr;
    for (const TKeyRule& r : Keys)
      if (SameText(key, r.Name)) rule = &r;
    if (!rule) {
      // A slip of a known key would silently run with that key's default
      // (LoadTyp=Replace appending instead of replacing), so it is refused.
      if (const char* known = SlipOf(key))
        throw Exception("Session file " + path + ": the key \"" + key + "\" in section [" + section +
                        "] is not a session key; did you mean " + known + "?");
      unknown.push_back(key);
      continue;
    }
    const std::string value = ini.ReadString(section, key, "");
    const std::string valid = Invalid(rule->Kind, value);
    if (!valid.empty())
      throw Exception("Session file " + path + ": " + rule->Name + "=" + value +
                      " is not valid; valid values: " + valid);
  }
  for (const std::string& key : unknown) {
    const std::string text = "Session file " + path + ": the key \"" + key + "\" in section [" + section +
                             "] is not a session key and is ignored";
    TLog::GetLogger(TLog::CmdLineName).Warn(text);
    TLog::Global().Warn(text);
  }
  return unknown;
}

}  // namespace qm
