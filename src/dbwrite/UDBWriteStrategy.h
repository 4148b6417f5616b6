// The write strategies of the database writer share this base: the statement
// query and SQL creator they work with (not owned), the batch size or commit
// interval, and the error bookkeeping of a replayed batch. Rows are counted
// from 0 (row indexes) and reported from 1 (row numbers); fields from 0.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/UFieldType.h"
#include "common/UTextUtils.h"
#include "dbwrite/UFieldValue.h"

namespace qm {

class TUniQuery;
class TSqlCreator;

// How a field's value is bound to a parameter.
enum class TBindClass { Integer, Float, Date, Lob, Boolean, Text };
TBindClass BindClassOf(TFieldType type);

class TDBWriteExecutor {
 public:
  static constexpr int MaxRecordedErrors = 50;

  virtual ~TDBWriteExecutor();

  virtual void Flush() {}
  virtual void Prepare() = 0;
  virtual void Finish() {}
  virtual void Write(int row) = 0;
  // Field i of row `row`: the text the source shows and the cell's stored value.
  virtual void SetValue(int row, int i, const std::string& text, const TCellValue& cell) = 0;
  // A value known only as text.
  void SetValue(int row, int i, const std::string& text) { SetValue(row, i, text, TCellValue()); }
  virtual void BeginRow() {}
  virtual void SetQuery(TUniQuery* query) { FQuery = query; }

  void SetSqlCreator(TSqlCreator* creator) { FSqlCreator = creator; }
  void SetFieldNames(const TStringList* names) { FFieldNames = names; }
  TUniQuery* Query() const { return FQuery; }

  // The batch size (array strategy) or the commit interval (row-at-a-time strategy).
  int Size() const { return FSize; }
  int LastRow() const { return FLastRow; }
  // The value lists of the rows that failed in the last replay, each after CR LF.
  const std::string& FailedRowsText() const { return FFailedRowsText; }
  const TStringList& ErrorList() const { return FErrorList; }
  // The statement that the recorded errors' rows ran (the same for every row of a batch).
  const std::string& ErrorStatement() const { return FErrorStatement; }
  int ReplayErrorCount() const { return FReplayErrorCount; }
  // Positions, from 0 within the last replayed batch, of the rows that failed.
  const std::vector<int>& FailedPositions() const { return FFailedPositions; }
  // The server's message for each of FailedPositions.
  const std::vector<std::string>& FailedMessages() const { return FFailedMessages; }
  int RecordedErrorCount() const { return FRecordedErrorCount; }

 protected:
  // "null", "(null)" or the field's null-if text (any case).
  bool IsNullForField(int i, const std::string& text) const;
  // Caches the null-if text of every field (call from Prepare).
  void LoadNullIfs();
  const std::string& FieldName(int i) const;
  // Records "At: " + row number + ", " + message, with the statement after it unless
  // the message is a value-too-long error; after 50 records only counts. The list goes
  // back to the loop, which relabels each reason with its row's place and logs it.
  void RecordError(int rowNumber, const std::string& message, const std::string& statement);

  int FLastRow = -1;
  std::string FFailedRowsText;
  TUniQuery* FQuery = nullptr;
  int FSize = 1;
  TStringList FErrorList;
  std::string FErrorStatement;
  int FReplayErrorCount = 0;
  std::vector<int> FFailedPositions;
  std::vector<std::string> FFailedMessages;
  int FRecordedErrorCount = 0;
  const TStringList* FFieldNames = nullptr;
  TSqlCreator* FSqlCreator = nullptr;
  std::vector<std::string> FNullIfs;  // upper-cased, empty when the field has none
  // Turns each cell into the value its field gets (prepared by the strategy's Prepare).
  TFieldValueConverter FConverter;
};

// Reads a boolean text: "true"/"false" (any case), or a number (0 is false); false when unreadable.
bool ReadBooleanText(const std::string& text);
// The trimmed number text reduced to its part between "(" and ")" when it holds "(".
std::string InnerNumberText(const std::string& trimmed);
// A number text in the locale's plain form (as "DB" normalisation gives it) read as a double.
double ReadLocaleFloat(const std::string& text);
// The same text in the "." form that a server converts to its number type digit for
// digit (a double keeps only about 16 digits); empty when it is no plain number.
std::string PlainNumberText(std::string_view localeText);
int64_t ReadIntegerText(const std::string& text);

}  // namespace qm
