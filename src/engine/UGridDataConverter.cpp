#include "engine/UGridDataConverter.h"

#include <algorithm>
#include <functional>

#include "common/UException.h"
#include "common/ULog.h"
#include "common/USettings.h"
#include "convert/UNumberFormatParser.h"
#include "engine/UBadFileCreator.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"

namespace qm {

namespace {
void Debug(const std::string& text) {
  TLog::Global().Debug(text);
}

// The index, among the field names, of the field that a server message names: the
// last double-quoted identifier of the server's text (from its ORA- code on, so that
// the statement's column list before it does not count) that is one of them
// ("S"."T"."NAME" names NAME); -1 when it names none.
int FieldNamedIn(const std::string& message, const TStringList& fields) {
  const size_t server = message.find("ORA-");
  if (server == std::string::npos) return -1;
  int found = -1;
  for (size_t open = message.find('"', server); open != std::string::npos;) {
    const size_t close = message.find('"', open + 1);
    if (close == std::string::npos) break;
    const std::string name = message.substr(open + 1, close - open - 1);
    for (size_t j = 0; j < fields.size(); ++j)
      if (fields[j] == name) found = static_cast<int>(j);
    open = message.find('"', close + 1);
  }
  return found;
}

// The writer lists the reasons of a refused batch one per rejected row, in the order
// of its failed positions, each starting "At: " + the row's number in the writer's own
// count. That number means nothing to the user: the reasons are labelled with the
// rows' places in the source instead (places[j] for the j-th reason), and with the
// column whose field the reason names (column(reason), empty when none).
std::string LabelBatchReasons(const std::string& detail, const std::vector<std::string>& places,
                              const std::function<std::string(const std::string&)>& column) {
  TStringList lines = SplitLines(detail);
  size_t next = 0;
  for (std::string& line : lines) {
    if (line.rfind("At: ", 0) != 0) continue;
    size_t digits = 4;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
    if (digits == 4 || line.compare(digits, 2, ", ") != 0) continue;
    const std::string place = next < places.size() ? places[next] : std::string("a row of the batch");
    ++next;
    const std::string reason = line.substr(digits + 2);
    line = place + column(reason) + ": " + reason;
  }
  return JoinStrings(lines, CRLF);
}
}  // namespace

// ------------------------------------------------------------------ phases

struct TGridDataConverter::TRowCells {
  std::vector<std::string> Texts;  // as the source shows them
  std::vector<TCellValue> Cells;   // as it stores them
};

TGridDataConverter::TGridDataConverter() : FRow(std::make_unique<TRowCells>()) {}
TGridDataConverter::~TGridDataConverter() = default;

void TGridDataConverter::Init() {
  FReader = nullptr;
  FWriter = nullptr;
  FBadFileCreator = nullptr;
  FFinishFailed = false;
  FInTransaction = false;
  FFlushing = false;
  FItemRows = 0;
  FCommittedAccepted = 0;
  FCommittedStarted = 0;
  FBatchRecNos.clear();
  FEmptySkipped = 0;
  FErrorCellsAsText = 0;
  FErrorCellPlaces.clear();
  FCommittedErrorCells = 0;
  FCommittedErrorCellPlaces.clear();
  FPendingErrorCells.clear();
  FAccount = TItemAccount();
  Debug("Preparing the item: source and destination");
  FItem->Prepare();

  Debug("Preparing the item: taking its reader and writer");
  FReader = FItem->Reader();
  FWriter = FItem->Writer();
  if (!FReader) throw Exception("The item has no source to read from");
  if (!FWriter) throw Exception("The item has no destination to write to");
  ErrorsToAllow = FItem->MiscOptions ? FItem->MiscOptions->ErrorsToAllow : 0;
  Status().SourceDesc = FReader->SourceDescription();
  Status().DestDesc = FWriter->Description();

  FRecordLevelDebug = true;

  Debug("Opening the source");
  FReader->Open();
  Debug("Checking the source columns against the destination fields");
  FItem->DoAfterDataReaderOpen();
  FBadFileCreator = &FItem->BadFileCreator();
  Debug("Checking that the bad file can be written");
  FBadFileCreator->StartCreate();
  FColumnCount = FReader->ColumnCount();
}

bool TGridDataConverter::SkipEmpty() {
  return FReader->RowCount() == 0 && TDBExportSettings::Instance().NotCreateEmptyExportFile;
}

void TGridDataConverter::CalcTotalRows() {
  Status().TotalRows = FReader->RowCount();
  Debug("Rows to load: " + IntToStr(Status().TotalRows));
}

void TGridDataConverter::StartConvert() {
  TIterativeConverter::StartConvert();
  FItemRows = Status().TotalRows;
  // Set before the writer is started, so OnFailure also closes the account of an item that fails
  // here.
  FAccount.Counted = true;
  try {
    // Items can share one writer; only an item for which StartsWriter holds runs BeforeWork, and
    // WriterStarted turns true only once that has returned.
    if (FItem->StartsWriter()) {
      Debug("Starting the destination (Replace empties the table here)");
      FItem->WriterStarted = false;
      FItem->WriterFinished = false;
      FWriter->BeforeWork();
      FItem->WriterStarted = true;
    }
    // Every item runs in its own transaction of the (possibly shared) writer.
    Debug("Starting the item's transaction");
    // Noted before BeginItem, so a failure inside it is still rolled back by OnFailure.
    FInTransaction = FWriter->IsTransactional();
    FWriter->BeginItem();
    Debug("Going to the first row");
    if (!FReader->IsForwardOnly() && FReader->RowCount() > 0) FReader->GotoIndex(1);
    Debug("Loading the rows");
  } catch (const EConnectionLost& e) {
    // Must be caught ahead of the general handler, which would turn it into a plain Exception.
    ConnectionLost(e);
  } catch (const std::exception& e) {
    std::string message = e.what();
    RecordMessage(message);
    throw Exception(message);
  }
}

void TGridDataConverter::AfterLoop() {
  if (!FWriter->IsBatch()) return;
  FFlushing = true;
  try {
    FWriter->Flush();
    CountErrorCells();
  } catch (const EConnectionLost& e) {
    FFlushing = false;
    ConnectionLost(e);
  } catch (const std::exception& e) {
    WriteError(e.what());
  }
  FFlushing = false;
  FBatchRecNos.clear();
  UpdateProgress(1);
}

void TGridDataConverter::AfterRecord() {
  if (FWriter->IsBatch()) {
    // Remember where the buffered rows came from, to copy the rejected ones to the bad file.
    const int pending = FWriter->PendingRows();
    if (pending == 0)
      FBatchRecNos.clear();
    else if (pending == static_cast<int>(FBatchRecNos.size()) + 1)
      FBatchRecNos.push_back(FReader->RecNo());
  }
  bool committed = false;
  try {
    // The rows this part rejected reach the disk before its rows are committed,
    // so that the commit line below is true of the bad file whatever follows.
    if (FWriter->CommitDue()) FBadFileCreator->Sync();
    committed = FWriter->CommitIfDue();
  } catch (const EConnectionLost& e) {
    ConnectionLost(e);
  }
  if (!committed) return;
  // No batch is half built at a commit, so every written row's error cells are counted.
  FCommittedErrorCells = FErrorCellsAsText;
  FCommittedErrorCellPlaces = FErrorCellPlaces;
  LogCommit();
}

// The line goes to the log (each line is written through at once) before anything else
// is sent: a run killed after the commit still names it, so that a re-run with its
// SkipRows loads no row twice. The writer begins the next transaction with the next row.
void TGridDataConverter::LogCommit() {
  FCommittedAccepted = RowsAccepted() - FWriter->UnmatchedRows();
  FCommittedStarted = RowsStarted();
  const int skip = FItem->RowsSelectOptions ? std::max(FItem->RowsSelectOptions->SkipRows, 0) : 0;
  Status().StatusMessage =
      "Committed " + IntToStr(FCommittedAccepted) + " rows of this item (" + IntToStr(Status().ErrorRows) +
      " rejected); a re-run with SkipRows=" + IntToStr(skip + FCommittedStarted) + " goes on after them";
  TLog::Global().Info(Status().StatusMessage);
  Status().FireMessage();  // the session's log file gets the line here, synchronously
}

int64_t TGridDataConverter::RowsAccepted() {
  const int64_t accepted = RowsStarted() - Status().ErrorRows - FEmptySkipped;
  return accepted < 0 ? 0 : accepted;
}

void TGridDataConverter::CloseAccount(bool committed) {
  TItemAccount& a = FAccount;
  const int64_t started = RowsStarted();
  a.Unmatched = FWriter ? std::min(FWriter->UnmatchedRows(), RowsAccepted()) : 0;
  const int64_t accepted = RowsAccepted() - a.Unmatched;
  a.Read = FItemRows >= 0 ? std::max(FItemRows, started) : started;
  a.InBadFile = FBadFileCreator ? FBadFileCreator->RowCount() : 0;
  a.Transactional = FWriter && FWriter->IsTransactional();
  a.Committed = committed;
  a.Checked = FWriter && FWriter->CheckOnly();
  a.Written = !a.Transactional || committed ? accepted : FCommittedAccepted;
  a.RolledBack = accepted - a.Written;
  a.NotReached = a.Read - started;
  a.EmptySkipped = FEmptySkipped;
  // Error cells of rows that were undone with the item did not go in.
  const bool allKept = !a.Transactional || committed;
  a.ErrorCellsAsText = allKept ? FErrorCellsAsText : FCommittedErrorCells;
  a.ErrorCellPlaces = allKept ? FErrorCellPlaces : FCommittedErrorCellPlaces;
  a.Inserted = committed && FWriter && FWriter->InsertedRows() >= 0
                   ? std::min(FWriter->InsertedRows(), a.Written)
                   : -1;
  const int skip = FItem && FItem->RowsSelectOptions ? std::max(FItem->RowsSelectOptions->SkipRows, 0) : 0;
  a.SkipForRerun = a.Transactional && !committed && FCommittedAccepted > 0 ? skip + FCommittedStarted : -1;
}

void TGridDataConverter::EndTransaction() {
  if (!FInTransaction) {
    CloseAccount(false);
    return;
  }
  // An item is committed only when it ran to its last row and kept at least one
  // row (or rejected none): a stopped item, one past its error limit, or one whose
  // every row was rejected leaves the table as it was (Replace's old rows included).
  std::string reason;
  if (Stopped())
    reason = "the item was stopped";
  else if (ErrorLimitExceeded())
    reason = "Maximum error count (" + IntToStr(ErrorsToAllow) + ") exceeded";
  else if (!ReachedEnd())
    reason = "the item did not reach its last row";
  else if (RowsAccepted() == 0 && Status().ErrorRows > 0)
    reason = "every row of the item was rejected";
  else if (RowsStarted() == FEmptySkipped && FWriter->DeletesOldRows())
    reason =
        "the item read no rows, so the table's rows are kept: Replace deletes them only together with "
        "new rows";
  if (reason.empty()) {
    try {
      Debug(FWriter->CheckOnly() ? "Ending the check: the item's rows are rolled back"
                                 : "Committing the item");
      FBadFileCreator->Sync();
      FWriter->CommitItem();
    } catch (const EConnectionLost& e) {
      ConnectionLost(e);
    }
    // With periodic commits the log names the last commit too, before the writer's
    // finish or the next item sends anything: the re-run of a run killed after it
    // then knows that this item is in.
    if (TLoadSettings::Instance().CommitEvery > 0 && RowsStarted() > FCommittedStarted) LogCommit();
    FInTransaction = false;
    CloseAccount(true);
    return;
  }
  Debug("Rolling the item back (" + reason + ")");
  FWriter->RollbackItem();
  FInTransaction = false;
  CloseAccount(false);
  FAccount.RollbackReason = reason;
}

void TGridDataConverter::OnFailure() noexcept {
  if (FInTransaction && FWriter) {
    FWriter->RollbackItem();
    FInTransaction = false;
  }
  // A committed account stays as it is, and an item that failed before StartConvert has none to
  // close.
  if (FAccount.Counted && !FAccount.Committed) CloseAccount(false);
}

// Always raises, so callers need no return after it. The account is closed before the message is
// built, because the message quotes its Written and SkipForRerun.
void TGridDataConverter::ConnectionLost(const std::exception& e) {
  if (FWriter) FWriter->RollbackItem();
  FInTransaction = false;
  CloseAccount(false);
  std::string message = "Database connection lost after " + IntToStr(RowsStarted()) + " rows; ";
  if (FAccount.Written > 0)
    message += IntToStr(FAccount.Written) + " rows of this item were committed (a re-run with SkipRows=" +
               IntToStr(FAccount.SkipForRerun) + " goes on after them)";
  else
    message += "nothing of this item was committed";
  throw EConnectionLost(message + CRLF + e.what());
}

std::vector<std::string> TGridDataConverter::WriteBatchRejects(bool includeCurrent) {
  std::vector<int> rows = FBatchRecNos;
  if (includeCurrent) rows.push_back(FReader->RecNo());
  FBatchRecNos.clear();
  std::vector<std::string> places;
  const std::vector<int> positions = FWriter->FailedBatchPositions();
  const std::vector<std::string> reasons = FWriter->FailedBatchMessages();
  CountErrorCells(positions);
  if (positions.empty()) return places;
  if (FReader->IsForwardOnly())
    throw Exception("The rows rejected in a batch cannot be read again from this source for the bad file.");
  const int current = FReader->RecNo();
  for (size_t j = 0; j < positions.size(); ++j) {
    const int k = positions[j];
    if (k < 0 || k >= static_cast<int>(rows.size())) continue;
    FReader->GotoIndex(rows[static_cast<size_t>(k)]);
    places.push_back(FReader->PositionText());
    FBadFileCreator->WriteRow(j < reasons.size() ? reasons[j] : std::string());
  }
  if (current >= 1 && current <= FReader->RowCount()) FReader->GotoIndex(current);
  return places;
}

void TGridDataConverter::EndConvert() {
  // Commit or rollback comes before AfterWork finishes the writer; a failed commit leaves
  // EndConvert by its exception.
  EndTransaction();
  try {
    if (FItem->FinishesWriter()) {
      Debug("Finishing the destination");
      // Set before the call, so a failing AfterWork still counts as run.
      FItem->WriterFinished = true;
      FWriter->AfterWork();
    }
    Debug("The item is finished");
  } catch (const std::exception& e) {
    FFinishFailed = true;
    RecordMessage(e.what());
    return;
  }
  if (FBadFileCreator->HasBadRows())
    RecordMessage("Please see the Bad File: " + FBadFileCreator->Path() + ".");
  // The end line's record count is what the item left in the destination.
  Status().SucceededRows = FAccount.Written;
  TIterativeConverter::EndConvert();
}

void TGridDataConverter::Finalize() {
  if (FBadFileCreator) FBadFileCreator->EndCreate();
  if (FReader) FReader->Close();
}

// ------------------------------------------------------------------ rows

bool TGridDataConverter::HasNext() {
  return FReader->HasNext();
}

int TGridDataConverter::RecNo() const {
  return FReader ? FReader->RecNo() : 0;
}

bool TGridDataConverter::IsForwardOnly() const {
  return FReader->IsForwardOnly();
}

void TGridDataConverter::Next() {
  try {
    FReader->Next();
  } catch (const std::exception& e) {
    ReadError(e.what());
  }
}

bool TGridDataConverter::ReadRow() {
  FRow->Texts.resize(static_cast<size_t>(FColumnCount));
  FRow->Cells.resize(static_cast<size_t>(FColumnCount));
  for (int i = 0; i < FColumnCount; ++i) {
    try {
      FRow->Texts[static_cast<size_t>(i)] = FReader->FilteredValue(i);
      FRow->Cells[static_cast<size_t>(i)] = FReader->TypedValue(i);
    } catch (const std::exception& e) {
      Debug("Cannot read " + FReader->CellPlace(i));
      ReadError(e.what());
      return false;
    }
  }
  return true;
}

bool TGridDataConverter::RowIsEmpty() const {
  bool anySourceCell = false;
  for (int i = 0; i < FColumnCount; ++i) {
    // A column the loader adds (the file name) is not the row's data.
    if (FReader->SourceColumn(i) < 0) continue;
    anySourceCell = true;
    const TCellValue& cell = FRow->Cells[static_cast<size_t>(i)];
    const bool empty = FRow->Texts[static_cast<size_t>(i)].empty() &&
                       (cell.Kind == TCellKind::Empty || cell.Kind == TCellKind::Text);
    if (!empty) return false;
  }
  return anySourceCell;
}

bool TGridDataConverter::ApplyCellRules(int i) {
  const TConvertMiscOptions* misc = FItem->MiscOptions;
  std::string& text = FRow->Texts[static_cast<size_t>(i)];
  TCellValue& cell = FRow->Cells[static_cast<size_t>(i)];
  if (cell.Kind == TCellKind::Number && !cell.DateFormatted) {
    // A number goes in as the spreadsheet shows and compares it (0.1+0.2 is 0.3), not
    // with the binary noise of its stored double, unless the session keeps that.
    const int digits = misc ? misc->NumberDigits : TConvertMiscOptions::DisplayNumberDigits;
    cell.Number = RoundToSignificantDigits(cell.Number, digits);
    return true;
  }
  if (cell.Kind != TCellKind::Error || !misc) return true;
  switch (misc->ErrorCells) {
    case TErrorCellPolicy::Text:
      return true;
    case TErrorCellPolicy::Null:
      text.clear();
      cell.Kind = TCellKind::Empty;
      return true;
    case TErrorCellPolicy::Reject:
      break;
  }
  SetValueError(i, text,
                "The value '" + text + "' at " + CellAddress(cell) +
                    " is refused: the cell holds the error " + text + " (ErrorCells=reject)");
  return false;
}

void TGridDataConverter::NoteErrorCells() {
  // Only the text policy lets an error cell through; number, date and boolean
  // fields refuse it, so a written row's error cells went into text fields.
  TStringList& places = FPendingErrorCells.emplace_back();
  for (int i = 0; i < FColumnCount; ++i)
    if (FRow->Cells[static_cast<size_t>(i)].Kind == TCellKind::Error)
      places.push_back(FReader->CellPlace(i) + " (" + FRow->Texts[static_cast<size_t>(i)] + ")");
}

void TGridDataConverter::CountErrorCells(const std::vector<int>& refused) {
  for (size_t k = 0; k < FPendingErrorCells.size(); ++k) {
    if (std::find(refused.begin(), refused.end(), static_cast<int>(k)) != refused.end()) continue;
    for (const std::string& place : FPendingErrorCells[k])
      if (++FErrorCellsAsText <= 5) FErrorCellPlaces.push_back(place);
  }
  FPendingErrorCells.clear();
}

void TGridDataConverter::ConvertOneRecord() {
  if (!ReadRow()) return;
  if (RowIsEmpty() && !(FItem->MiscOptions && FItem->MiscOptions->KeepEmptyRows)) {
    ++FEmptySkipped;
    return;
  }
  try {
    FWriter->BeginRecord();
  } catch (const EConnectionLost& e) {
    ConnectionLost(e);
  }
  for (int i = 0; i < FColumnCount; ++i) {
    if (!ApplyCellRules(i)) return;
    const std::string& value = FRow->Texts[static_cast<size_t>(i)];
    try {
      FWriter->SetValue(i, value, FRow->Cells[static_cast<size_t>(i)]);
    } catch (const std::exception& e) {
      Debug("Cannot convert " + FReader->CellPlace(i));
      SetValueError(i, value, e.what());
      return;
    }
  }
  // The row's error cells count once the row is written: at once row by row, for a
  // batch when the server has answered for it (a refused row's cells did not go in).
  NoteErrorCells();
  try {
    FWriter->Write();
  } catch (const EConnectionLost& e) {
    ConnectionLost(e);
  } catch (const std::exception& e) {
    if (Status().ErrorRows < 20)
      Debug("Cannot write " + FReader->PositionText() + ": " + e.what());
    else if (Status().ErrorRows == 20)
      Debug("More than 20 rows could not be written; no more of them are traced");
    if (!FWriter->IsBatch()) FPendingErrorCells.clear();
    WriteError(e.what());
    return;
  }
  if (FWriter->PendingRows() == 0) CountErrorCells();
}

// ------------------------------------------------------------------ errors

void TGridDataConverter::RecordMessage(const std::string& message) {
  // Messages of the item's start and end (not of one row): they name no row.
  Status().ErrorText = message;
  Status().FireError();
  TLog::Global().Error(message);
}

void TGridDataConverter::RowError(const std::string& text, const std::string& message, int64_t count) {
  Status().ErrorRows += count;
  Status().ErrorText = text + CRLF + message;
  Status().FireError();
  LogRowError(text + (EndsText(CRLF, text) ? "" : ": ") + message);
}

void TGridDataConverter::ReadError(const std::string& message) {
  // The row's readable cells go to the bad file, so that every rejected row is there.
  if (StepName() == "ConvertOneRecord") FBadFileCreator->WriteRow(message);
  RowError("Read Data Error, at " + FReader->PositionText(), message, 1);
}

void TGridDataConverter::SetValueError(int column, const std::string& value, const std::string& message) {
  std::string text = "Set Value Error, at " + FReader->CellPlace(column) + ", value: " + value;
  FBadFileCreator->WriteRow(message);
  RowError(text, message, 1);
}

std::string TGridDataConverter::ColumnNamedIn(const std::string& message) const {
  const int j = FieldNamedIn(message, FWriter->DestFieldNames());
  if (j < 0 || j >= FColumnCount) return "";
  return ", " + SourcePlace("", -1, FReader->SourceColumn(j), FReader->ColumnName(j));
}

void TGridDataConverter::WriteError(const std::string& message) {
  if (FWriter->IsBatch()) {
    int64_t count = FWriter->BatchErrorCount();
    std::string detail = FWriter->BatchErrorText();
    const std::vector<std::string> places = WriteBatchRejects(!FFlushing);
    // The rows by their place in the source; the writer's text gives the server's reasons.
    std::string text = "Write Data Error, refused by the database: ";
    text += places.empty() ? std::string("the rows of a batch") : JoinStrings(places, "; ");
    // Past its first 50 reasons the writer lists no more of them; its failure text then
    // holds only its own row count, which means nothing to the user.
    std::string reasons = LabelBatchReasons(
        detail, places, [this](const std::string& reason) { return ColumnNamedIn(reason); });
    if (detail.empty())
      reasons = message.rfind("Write error at index:", 0) == 0
                    ? "(the database's reasons are listed for the first 50 refused rows only)"
                    : message;
    RowError(text, reasons, count);
    return;
  }
  std::string text = "Write Data Error, at " + FReader->PositionText() + ColumnNamedIn(message) + CRLF;
  for (int i = 0; i < FColumnCount; ++i) {
    std::string value;
    try {
      value = Trim(FReader->Value(i));
    } catch (const std::exception&) {
      value.clear();
    }
    text += SourcePlace("", -1, FReader->SourceColumn(i), FReader->ColumnName(i)) + "  Value: " + value +
            "  Length: " + IntToStr(static_cast<int64_t>(CodePointCount(value))) + CRLF;
  }
  FBadFileCreator->WriteRow(message);
  RowError(text, message, 1);
}

}  // namespace qm
