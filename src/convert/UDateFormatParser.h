// Date format parsing: turns the detector's format names into database
// formats, detects the format of values and of sample columns, prepares date
// texts for binding (Normalise) and parses them into TDateTime values. The
// generic parser leaves names unchanged; a database kind derives its own form.
// Sample rows are lists of column texts; columns are counted from 0.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/UClassRegistry.h"
#include "common/UDateTimeUtils.h"
#include "common/UFieldType.h"
#include "common/UTextUtils.h"
#include "convert/UDateFormatDetector.h"
#include "convert/UNameValueList.h"

namespace qm {

struct TLocaleProfile;

// Sample rows: one list of column texts per row, in source column order.
using TSampleRows = std::vector<TStringList>;

inline constexpr const char* AutoDetectText = "Auto Detect";
inline constexpr const char* DetectPerRecordText = "detect per record";
inline constexpr const char* ColumnCannotDetectText = "CANNOT DETECT";

// Turns the user locale's AM/PM markers and short month names into English ones.
class TDateLocaleTranslator {
 public:
  // From the installed locale profile.
  TDateLocaleTranslator();
  explicit TDateLocaleTranslator(const TLocaleProfile& profile);

  // The text contains the local AM or PM marker (case-sensitive).
  bool HasLocalAmPm(std::string_view text) const;
  // The first local AM marker becomes "AM", the first local PM marker "PM".
  std::string TranslateAmPm(std::string text) const;
  // The text contains one of the local short month names (case-sensitive).
  bool HasLocalMonth(std::string_view text) const;
  // The first occurrence of each local month name becomes its English abbreviation.
  std::string TranslateMonths(std::string text) const;
  // 1..12 for a text that starts with an English month abbreviation after translation
  // (compared in lower case); 0 when it starts with none.
  int MonthNumber(std::string_view text) const;

  static const std::array<const char*, 12>& EnglishMonths();

 private:
  std::string FAm, FPm;
  std::array<std::string, 12> FLocalMonths;
};

class TDateFormatParser : public TObject {
 public:
  TDateFormatParser();
  ~TDateFormatParser() override;

  // Empties the AM/PM and month-name caches.
  void ClearCaches();
  // The format name of a value (after clearing the caches).
  std::string Detect(std::string_view value);
  // The database format of a value; the default format when nothing matches.
  virtual std::string DetectDBFormat(std::string_view value);
  // Format name of one sample column: "CANNOT DETECT" when there is no usable text.
  std::string DetectColumnFormat(const TSampleRows& rows, size_t column);
  // Database format of one sample column: the default format when nothing is detected.
  std::string DetectColumnDBFormat(const TSampleRows& rows, size_t column);
  // The database format of "yyyy-mm-dd hh24:mi:ss".
  std::string DefaultFormat() const;
  // "Auto Detect" followed by the database formats, in table order.
  const TStringList& FormatList() const { return FFormatList; }

  // The value prepared for binding under a column format (a database format, a format
  // name, "Auto Detect" or "detect per record"). Raises for an Excel serial that is no
  // number or lies outside the date range.
  std::string Normalise(const std::string& value, const std::string& columnFormat);
  // The database format of a format name.
  virtual std::string TranslateFormat(const std::string& formatName) const;
  // Database expression for a column format and the destination field type.
  virtual std::string GetDBExpression(const std::string& columnFormat, TFieldType fieldType) const;
  // What the layout of a column format can hold of a date and time: a date, a time of day,
  // seconds, fractions of a second, and whether its year has only two digits.
  struct TLayoutReach {
    bool Date = true, Time = true, Seconds = true, Fraction = true, TwoDigitYear = false;
  };
  virtual TLayoutReach LayoutReach(const std::string& columnFormat) const;
  // A date and time (the stored value of a date cell) written in the layout that the
  // column format's database expression reads, so that the server reads back exactly
  // these parts. The base writes yyyy-mm-dd hh:nn:ss.zzz.
  virtual std::string DateTimeValueText(const TDateParts& parts, const std::string& columnFormat) const;
  // Raises when a date text cannot stand for a year from 1000 to 9999 under the column
  // format (a four-digit year element read from fewer digits); the base checks nothing.
  virtual void CheckYearDigits(const std::string& value, const std::string& columnFormat) const {}
  // Raises, with the reason, when the database would refuse a normalised date text (what
  // Normalise returned) under the column format, or read a four-digit year from fewer
  // digits. namesInEnglish: the session reads month and day names in English; otherwise
  // texts with letters are left to the database. The base checks nothing.
  virtual void CheckDateText(const std::string& value, const std::string& columnFormat,
                             bool namesInEnglish) const {}
  // The date and time a value of the named format stands for; 1900-01-01 when it does not
  // match. Raises when a matched part is out of range.
  TDateTime Parse(const std::string& value, const std::string& formatName) const;

  const TDateLocaleTranslator& Translator() const { return *FTranslator; }
  const TDateFormatDetector& Detector() const { return FDetector; }
  bool IsSpecialFormat(std::string_view formatName) const;
  // The format name a database format stands for, when it is one of the table's.
  std::optional<std::string> FormatNameOf(std::string_view dbFormat) const {
    return FTranslations.Find(dbFormat);
  }

  // The client's offset from UTC, in minutes, at a local wall-clock time.
  static int LocalOffsetMinutes(const TDateParts& parts);

 protected:
  // Builds the tables with the overrides of the dynamic type; each constructor calls it.
  void Initialise();
  virtual void InitSpecialFormats() {}
  virtual std::string FixSpecialValue(const std::string& value, const std::string& formatInUse) const {
    return value;
  }
  virtual std::string FixValue(const std::string& value, const std::string& formatInUse,
                               const std::string& columnFormat) {
    return value;
  }
  void AddSpecialFormat(const std::string& name) { FSpecialFormats.insert(name); }

  // Caches of the format names known to need the AM/PM or the month-name translation.
  std::unordered_set<std::string> FAmPmCache;
  std::unordered_set<std::string> FMonthCache;
  std::string FDecimalSeparator;

  // The Excel serial text in the layout of its kind. Raises for a text that is no number
  // or a serial outside the date range.
  std::string ExcelSerialText(const std::string& value) const;
  std::optional<double> ExcelSerial(std::string_view value) const;

 private:
  std::string NormalisePerRecord(const std::string& value);
  // A value under "detect per record": yyyy-mm-dd hh:nn:ss.ffffff +hh:mm. `fraction` holds the
  // seconds' fraction digits as written (when empty, the milliseconds of `when`); no offset
  // means the client's own.
  static Exception UndetectedPerRecord(const std::string& value);
  static std::string PerRecordText(TDateTime when, const std::string& fraction,
                                   std::optional<int> offsetMinutes, const std::string& value = "");
  std::string ChooseColumnFormat(const TSampleRows& rows, size_t column, bool skipNA);
  // Parse; strict: an unknown month name or a non-matching value gives nullopt.
  std::optional<TDateTime> ParseParts(const std::string& value, const std::string& formatName,
                                      bool strict) const;

  TDateFormatDetector FDetector;
  std::unique_ptr<TDateLocaleTranslator> FTranslator;
  TNameValueList FTokens;                              // sub-pattern -> token name
  TNameValueList FPatterns;                            // format name -> pattern
  TNameValueList FTranslations;                        // database format -> format name
  std::vector<std::vector<std::string>> FGroupTokens;  // per table entry: token name of each group
  std::unordered_set<std::string> FSpecialFormats;
  TStringList FFormatList;

  // The value being processed.
  std::string FColumnFormat, FFormatInUseText, FValue;
  // What Normalise found out about the last column format it saw; a run normalises every
  // value of a column with the same format, so this keeps lookups off the per-value path.
  struct TResolvedFormat {
    std::string ColumnFormat, FormatInUse;
    bool PerRecord = false, Special = false, Excel = false;
  };
  const TResolvedFormat& Resolve(const std::string& columnFormat);
  TResolvedFormat FLast;
  bool FHasLast = false;
};

}  // namespace qm
