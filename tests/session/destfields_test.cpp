// The field list of a table destination in a session file: texts holding the
// list's own separators round-trip, plain texts are stored as before, and the
// lists of older files read as they always did.
#include <gtest/gtest.h>

#include "common/UException.h"
#include "engine/UDestOptions.h"

namespace qm {
namespace {

// Formats destination fields into the stored list, parses stored lists back and compares the items
// as one bracketed text. Describe covers name, format and null-if but neither the item's boolean
// nor the column type, so a difference in those goes unnoticed here. The tests cover writing and
// reading back, reading lists with other separators or stray quotes, and refusing entries that are
// too short.
std::string Describe(const std::vector<TDestItemInfo>& items) {
  std::string out;
  for (const auto& i : items) out += "[" + i.Name + "][" + i.Format + "][" + i.NullIf + "]";
  return out;
}

// Extra commas are harmless in a format, because the parser takes name and type from the front,
// null-if from the end and whatever lies between as the format. Quotes are therefore needed for a
// bar, for a comma in a name or null-if, and for a piece that opens with a quote; quotes inside
// are doubled.
TEST(DestFields, TextsRoundTripAndOnlyThoseThatNeedItAreQuoted) {
  struct Case {
    const char* name;
    TDestItemInfo item;
    const char* type;
    const char* stored;
  } cases[] = {
      {"plain texts", {"ID", "", "-1", false}, "NUMBER", "ID,NUMBER,,-1"},
      {"format with a comma, stored as before",
       {"D", "MON DD, YYYY", "N/A", false},
       "DATE",
       "D,DATE,MON DD, YYYY,N/A"},
      {"format and null-if with commas",
       {"D", "MON DD, YYYY", "a,b", false},
       "DATE",
       "D,DATE,MON DD, YYYY,\"a,b\""},
      {"format piece opening with a quote",
       {"D", "yyyy,\"T\"", "", false},
       "DATE",
       "D,DATE,\"yyyy,\"\"T\"\"\","},
      {"format with a bar", {"D", "a|b", "", false}, "DATE", "D,DATE,\"a|b\","},
      {"null-if with both separators",
       {"NAME", "", "n/a, none|x", false},
       "VARCHAR2",
       "NAME,VARCHAR2,,\"n/a, none|x\""},
      {"null-if opening with a quote",
       {"NAME", "", "\"x\"", false},
       "VARCHAR2",
       "NAME,VARCHAR2,,\"\"\"x\"\"\""},
      {"quote inside a plain text", {"NAME", "", "O\"Brien", false}, "VARCHAR2", "NAME,VARCHAR2,,O\"Brien"},
      {"name with a comma", {"Last, First", "", "", false}, "VARCHAR2", "\"Last, First\",VARCHAR2,,"},
      {"null-if of separators only", {"N", "", ",|,", false}, "NUMBER", "N,NUMBER,,\",|,\""},
  };
  std::vector<std::pair<TDestItemInfo, std::string>> all;
  std::vector<TDestItemInfo> items;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatDestFields({{c.item, c.type}}), c.stored);
    EXPECT_EQ(Describe(ParseDestFields(c.stored)), Describe({c.item}));
    all.emplace_back(c.item, c.type);
    items.push_back(c.item);
  }
  // The whole list at once: every entry comes back in its place.
  EXPECT_EQ(Describe(ParseDestFields(FormatDestFields(all))), Describe(items));
}

// With just three parts the last is the null-if, not the format: "ID,NUMBER,x" gives an empty
// format and "x". A quote that is never closed, or is closed before the part ends, counts as plain
// text.
TEST(DestFields, ListsOfOlderFilesReadAsBefore) {
  struct Case {
    const char* name;
    const char* stored;
    const char* expected;  // Describe() of the items
  } cases[] = {
      {"unquoted format spanning parts", "D,DATE,MON DD, YYYY,-|ID,NUMBER,,", "[D][MON DD, YYYY][-][ID][][]"},
      {"three parts", "ID,NUMBER,x", "[ID][][x]"},
      {"hash separator", "ID#NUMBER#dd/mm/yyyy#-", "[ID][dd/mm/yyyy][-]"},
      {"star separator", "ID*NUMBER**none", "[ID][][none]"},
      {"empty entries skipped", "|ID,NUMBER,,||NAME,VARCHAR2,,|", "[ID][][][NAME][][]"},
      {"quote left open", "NAME,VARCHAR2,,\"x", "[NAME][][\"x]"},
      {"quote closed inside the text", "NAME,VARCHAR2,,\"x\"y|ID,NUMBER,,", "[NAME][][\"x\"y][ID][][]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Describe(ParseDestFields(c.stored)), c.expected);
  }
}

TEST(DestFields, EntryOfFewerThanThreePartsIsRefused) {
  // In the last text the comma inside quotes does not separate, so it has two parts and not three.
  for (const char* stored : {"ID,NUMBER", "ID,NUMBER,,|NAME", "\"a,b\",c"}) {
    SCOPED_TRACE(stored);
    try {
      ParseDestFields(stored);
      ADD_FAILURE() << "accepted";
    } catch (const Exception& e) {
      // The message quotes the entry that lacks parts.
      EXPECT_NE(std::string(e.what()).find("has fewer than three parts (name,type,format,nullif)"),
                std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace qm
