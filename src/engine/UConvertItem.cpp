/*
 * Turns the current item's option objects into a reader and a writer ready for the conversion.
 * Prepare gets the source's reader, makes or reuses the writer, wraps the reader in up to two row
 * windows and then shows the writer the source's structure, date columns and sample.
 * DoAfterDataReaderOpen relies on the reader and writer set there, so it comes after Prepare. The
 * WriterPrepared and WriterStarted flags outlive an item, which lets a later item of a shared
 * destination take over when earlier ones failed.
 */
#include "engine/UConvertItem.h"

#include <algorithm>
#include <cstdio>

#include "common/ULog.h"
#include "db/UTableStruct.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UDestOptions.h"
#include "engine/USourceOptions.h"

namespace qm {

namespace {
void Debug(const std::string& text) {
  TLog::Global().Debug(text);
}
}  // namespace

TConvertItem::TConvertItem() : FBadFileCreator(std::make_unique<TBadFileCreator>()) {}
TConvertItem::~TConvertItem() = default;

bool TConvertItem::IsSharedDestination() const {
  return DestOptions && DestOptions->MultiItem;
}

bool TConvertItem::CheckOnly() const {
  // Without MiscOptions the run counts as a load.
  return MiscOptions && MiscOptions->CheckOnly;
}

bool TConvertItem::StartsWriter() const {
  return !IsSharedDestination() || DestOptions->FirstItem || !WriterStarted;
}

bool TConvertItem::FinishesWriter() const {
  return !IsSharedDestination() || DestOptions->LastItem;
}

void TConvertItem::Prepare() {
  Debug("Preparing the source");
  SourceOptions->PrepareConvert();

  Debug("Opening the source's reader");
  // FReader may still point to one of these windows from the previous item, so it must not be used
  // until it is assigned below.
  FPartRowReader.reset();
  FCheckRowReader.reset();
  FReader = SourceOptions->DataReader();

  // The shared writer of an N To 1 run is prepared by its first item, and by a
  // later item when the earlier ones failed before preparing it.
  if (!IsSharedDestination() || DestOptions->FirstItem || !WriterPrepared) {
    Debug("Preparing the destination");
    // Cleared before the calls that can raise: after a failure WriterPrepared stays false, and the
    // next item of a shared run enters this branch again.
    WriterPrepared = false;
    WriterStarted = false;
    WriterFinished = false;
    DestOptions->PrepareConvert();
    Debug("Making the destination's writer");
    FWriter = DestOptions->DataWriter();
    WriterPrepared = FWriter != nullptr;
  } else if (DestOptions->NeedRefreshAfterNTo1First()) {
    // A later item does not repeat PrepareConvert; only the column mapping is redone, from this
    // source's own column names.
    Debug("Mapping this workbook's columns to the shared table");
    SourceOptions->SelectAllColumns();
    DestOptions->RefreshAfterNTo1First(SourceOptions->SourceColumnNames);
    FWriter = DestOptions->DataWriter();
  } else {
    FWriter = DestOptions->DataWriter();
  }
  if (!FWriter) throw Exception("The destination gave no writer for the table");
  // Set for every item, a reused writer included.
  FWriter->SetCheckOnly(CheckOnly());

  // SkipRows applies in every mode; LoadRows only with "part", where 0 means
  // every row after the skipped ones.
  Debug("Applying the rows selection (SkipRows, LoadRows)");
  if (RowsSelectOptions && (RowsSelectOptions->IsPart() || RowsSelectOptions->SkipRows > 0)) {
    int n = FReader->RowCount();
    int skip = std::max(RowsSelectOptions->SkipRows, 0);
    // A count of 0 or less passes unchecked. With 5 rows, skipping 5 raises (5 < 6), while
    // skipping 4 leaves row 5.
    if (n > 0 && n < skip + 1)
      throw Exception("Error: Skip rows (" + IntToStr(skip) + ") >= Total rows (" + IntToStr(n) + ")");
    const int limit = RowsSelectOptions->IsPart() && RowsSelectOptions->LoadRows > 0
                          ? RowsSelectOptions->LoadRows
                          : TPartRowDataReader::NoLimit;
    // The window starts at a row numbered from 1: SkipRows 2 and LoadRows 10 give rows 3 to 12.
    FPartRowReader = std::make_unique<TPartRowDataReader>(FReader, skip + 1, limit);
    FReader = FPartRowReader.get();
  }
  if (CheckOnly() && MiscOptions->CheckRows > 0) {
    Debug("A check of the first " + IntToStr(MiscOptions->CheckRows) + " rows");
    // Wraps whatever FReader is by now, so the limit counts from the first row left by the
    // selection: SkipRows 2 and CheckRows 5 check source rows 3 to 7. The inner window must live
    // as long as this one.
    FCheckRowReader = std::make_unique<TPartRowDataReader>(FReader, 1, MiscOptions->CheckRows);
    FReader = FCheckRowReader.get();
  }

  if (FWriter->NeedInitBySourceTableStruct() && SourceOptions->TableStruct()) {
    Debug("Giving the writer the source's column types");
    FWriter->InitBySourceTableStruct(*SourceOptions->TableStruct());
  }
  // Before the sample: the writer sees the session's own date formats, not yet the detected ones.
  if (!FReader->IsForwardOnly()) {
    // A forward-only reader is left out, since it cannot return to its first row after such a
    // pass.
    Debug("Reading the date columns for their day and month order");
    FWriter->ReadSourceColumns(*FReader);
  }
  if (FWriter->NeedReadSourceSample()) {
    Debug("Detecting date layouts from the sample rows");
    // The sample goes through the column selection, so that field i of the
    // writer is sampled from the column that feeds it.
    FWriter->ReadSourceSample(SourceOptions->SelectedSampleRows());
  }

  // The test spares building four descriptions when debug logging is off.
  if (TLog::Global().IsEnabled(TLogLevel::Debug)) {
    Debug(SourceOptions->Description());
    Debug(DestOptions->Description());
    Debug(FReader->Description());
    Debug(FWriter->WriterDescription());
  }
}

void TConvertItem::DoAfterDataReaderOpen() {
  FBadFileCreator->SetCheckOnly(CheckOnly());
  // FReader is the outermost window here, so the bad file creator counts rows as the users of
  // Reader() do.
  FBadFileCreator->SetReader(FReader);
  int readColumns = FReader->ColumnCount();
  int writeColumns = FWriter->WriteColumnCount();
  // Only a shortage of fields is refused: 5 read columns with 4 mapped fields raise, 4 with 5
  // pass.
  if (writeColumns < readColumns) {
    throw Exception("The session loads " + IntToStr(readColumns) + " columns but maps only " +
                    IntToStr(writeColumns) + " fields of the table (the sheet has " +
                    IntToStr(SourceOptions->OriginColumnCount()) + " columns, " +
                    IntToStr(SourceOptions->SelectedColumnCount()) +
                    " selected); map a field to every selected column (DestFields)");
  }
}

}  // namespace qm
