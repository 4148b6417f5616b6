/*
 * Settles how date columns without a fixed format are read, using whole columns rather than a
 * sample. Scan picks the columns, walks the reader once and collects per column the kinds of
 * cells, the day-and-month votes and the fullest text; ApplyToDetected later turns those findings
 * into formats in the table structure. Between the two calls the formats must have been detected
 * from the sample rows, because ApplyToDetected refines what it finds there.
 */
#include "dbwrite/UDateColumnScan.h"

#include <cctype>

#include "common/UException.h"
#include "common/ULocaleProfile.h"
#include "common/ULog.h"
#include "convert/UDateFormatParser.h"
#include "db/UTableStruct.h"
#include "source/UDataReader.h"

namespace qm {

namespace {

// Layouts that hold every part of a date cell's stored value, by the field's type.
constexpr const char* WholeDateMask = "YYYY-MM-DD HH24:MI:SS";
constexpr const char* WholeTimestampMask = "YYYY-MM-DD HH24:MI:SS.FF3";

// An unknown field type counts as keeping no fractions, so such a field gets the layout to the
// second.
bool KeepsFractions(std::optional<TFieldType> t) {
  return t && (*t == TFieldType::ftTimeStamp || *t == TFieldType::ftOraTimeStamp ||
               *t == TFieldType::ftTimeStampOffset);
}

// How many runs of digits a text has (2024-03-05 has 3, 1999-10-31 13:45:00 has 6).
int NumberRuns(std::string_view text) {
  int runs = 0;
  bool inRun = false;
  for (char ch : text) {
    const bool digit = ch >= '0' && ch <= '9';
    if (digit && !inRun) ++runs;
    inRun = digit;
  }
  return runs;
}

// Without field types the sole sign of a date field is an entry in DateFormats.
bool TakesDates(const TTableStruct& table, const std::string& field) {
  return table.HasFieldTypes() ? table.IsDateField(field) : table.DateFormats().Contains(field);
}

}  // namespace

void TDateColumnScan::Scan(TTableStruct& table, TDataReader& reader) {
  FColumns.clear();
  struct TPending {
    int Column;
    TDateOrderVote Vote;
  };
  // Runs parallel to FColumns: index c means the same column in both, while Column holds its
  // position in the reader.
  std::vector<TPending> votes;
  const TStringList& fields = table.MappedFields();
  for (size_t i = 0; i < fields.size() && static_cast<int>(i) < reader.ColumnCount(); ++i) {
    if (!TakesDates(table, fields[i])) continue;
    const std::string format = table.DateFormats().Find(fields[i]).value_or("");
    const bool perRecord = SameText(Trim(format), DetectPerRecordText);
    // Any other format text is taken as fixed, and the column is not scanned.
    if (!perRecord && !IsAutoDetectFormat(format)) continue;
    TColumn column;
    column.Field = fields[i];
    column.Detected = !perRecord;
    FColumns.push_back(std::move(column));
    votes.push_back({static_cast<int>(i), {}});
  }
  if (FColumns.empty()) return;

  const TDateFormatDetector detector;
  if (reader.RowCount() > 0) reader.GotoIndex(1);
  while (reader.HasNext()) {
    for (size_t c = 0; c < FColumns.size(); ++c) {
      const int i = votes[c].Column;
      const TCellValue cell = reader.TypedValue(i);
      // A typed date has no day-and-month order to vote on. A plain number such as 20240305 goes
      // on and is judged by its text.
      if (cell.Kind == TCellKind::Number && cell.DateFormatted) {
        FColumns[c].Typed = true;
        continue;
      }
      if (cell.Kind == TCellKind::Empty) continue;
      const std::string text = reader.Value(i);
      if (Trim(text).empty()) continue;
      TColumn& column = FColumns[c];
      column.Text = true;
      votes[c].Vote.Add(text, reader.SourceRow(), detector);
      // The null marker and sysdate are no layouts to detect.
      if (column.Detected && !column.AnyDetectable && !SameText(Trim(text), "N/A") &&
          !SameText(Trim(text), "sysdate")) {
        // Detection stops at the column's first text with a known layout, which saves work on long
        // columns; until then the first failure is kept for the message.
        if (detector.Detect(text) != CannotDetectText) {
          column.AnyDetectable = true;
        } else if (column.Undetectable.empty()) {
          column.Undetectable = Trim(text);
          column.UndetectablePlace = SourcePlace("", -1, reader.SourceColumn(i), reader.ColumnName(i));
          // It starts the message.
          if (!column.UndetectablePlace.empty())
            column.UndetectablePlace[0] =
                static_cast<char>(std::toupper(static_cast<unsigned char>(column.UndetectablePlace[0])));
        }
      }
      // The strict comparison keeps the first of equally full texts: 2024-03-05 sets 3, 1999-10-31
      // 13:45:00 replaces it with 6, and another text of 6 runs changes nothing.
      if (const int runs = NumberRuns(text); column.Detected && runs > column.LongestParts) {
        column.LongestParts = runs;
        column.Longest = Trim(text);
      }
    }
    reader.Next();
  }

  const TDateOrder localeOrder = LocaleDateOrder(LocaleProfile());
  for (size_t c = 0; c < FColumns.size(); ++c) {
    const int i = votes[c].Column;
    std::string localeLine;
    FColumns[c].Order = votes[c].Vote.Decide(
        localeOrder, SourcePlace("", -1, reader.SourceColumn(i), reader.ColumnName(i)), &localeLine);
    if (!localeLine.empty()) {
      // The run's log (command line) and the program's log both say it.
      TLog::GetLogger(TLog::CmdLineName).Info(localeLine);
      TLog::Global().Info(localeLine);
    }
    // Detected columns wait for ApplyToDetected, since their order goes into the format text
    // itself.
    if (!FColumns[c].Detected) table.SetDateOrder(FColumns[c].Field, FColumns[c].Order);
  }
}

void TDateColumnScan::ApplyToDetected(TTableStruct& table) const {
  for (const TColumn& c : FColumns) {
    if (!c.Detected) continue;
    if (c.Typed && !c.Text) {
      table.DateFormats().SetValue(
          c.Field, KeepsFractions(table.FieldType(c.Field)) ? WholeTimestampMask : WholeDateMask);
    } else if (c.Typed) {
      // Mixed columns take this branch before the refusal below, so an undetectable text in them
      // does not stop the load here.
      table.DateFormats().SetValue(c.Field, DetectPerRecordText);
      table.SetDateOrder(c.Field, c.Order);
    } else if (!c.AnyDetectable && !c.Undetectable.empty()) {
      // Loading under a guessed layout would refuse every row with a message about one of its
      // parts; the column is refused once, before any row, saying what to do instead.
      throw Exception(c.UndetectablePlace +
                      ": the date layout could not be detected (no value matches a known layout, such as \"" +
                      c.Undetectable + "\"); give the field \"" + c.Field +
                      "\" the date format of its values in the session (for example YYYY-MM-DD HH:MI AM)");
    } else {
      std::string format = WithDateOrder(table.DateFormats().Value(c.Field), c.Order);
      if (TDateFormatParser* parser = table.DateParser(); parser && !c.Longest.empty()) {
        // Both layouts are put in the same order first, or the prefix test could fail on day and
        // month alone. YYYY-MM-DD (10 characters) starts YYYY-MM-DD HH24:MI:SS (21), so the longer
        // one wins; a layout with another start is ignored.
        const std::string fullest = WithDateOrder(parser->DetectDBFormat(c.Longest), c.Order);
        if (fullest.size() > format.size() && SameText(fullest.substr(0, format.size()), format))
          format = fullest;
      }
      table.DateFormats().SetValue(c.Field, format);
    }
  }
}

}  // namespace qm
