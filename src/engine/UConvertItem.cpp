#include "engine/UConvertItem.h"

#include <algorithm>
#include <cstdio>

#include "common/ULog.h"
#include "dbwrite/UTableStruct.h"
#include "session/UConvertRowsSelectOptions.h"
#include "session/UConvertTypeOptions.h"
#include "session/UDestOptions.h"
#include "session/USourceOptions.h"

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

bool TConvertItem::StartsWriter() const {
  return !IsSharedDestination() || DestOptions->FirstItem || !WriterStarted;
}

bool TConvertItem::FinishesWriter() const {
  return !IsSharedDestination() || DestOptions->LastItem;
}

void TConvertItem::Prepare() {
  Debug("SourceOptions.PrepareConvert");
  TLog::GetLogger(TLog::CmdLineName).Debug("SourceOptions.PrepareConvert");
  SourceOptions->PrepareConvert();

  Debug("SourceOptions.DataReader");
  FPartRowReader.reset();
  FReader = SourceOptions->DataReader();

  // The shared writer of an N To 1 run is prepared by its first item, and by a
  // later item when the earlier ones failed before preparing it.
  if (!IsSharedDestination() || DestOptions->FirstItem || !WriterPrepared) {
    Debug("DestOptions.PrepareConvert");
    WriterPrepared = false;
    WriterStarted = false;
    WriterFinished = false;
    DestOptions->PrepareConvert();
    Debug("DestOptions.DataWriter");
    FWriter = DestOptions->DataWriter();
    WriterPrepared = FWriter != nullptr;
  } else if (DestOptions->NeedRefreshAfterNTo1First()) {
    Debug("SourceOptions.SelectAllColumns");
    SourceOptions->SelectAllColumns();
    Debug("DestOptions.RefreshAfterNTo1First");
    DestOptions->RefreshAfterNTo1First(SourceOptions->SourceColumnNames);
    Debug("DestOptions.DataWriter");
    FWriter = DestOptions->DataWriter();
  } else {
    FWriter = DestOptions->DataWriter();
  }
  if (!FWriter) throw Exception("DestOptions.DataWriter: the destination gave no writer");

  // SkipRows applies in every mode; LoadRows only with "part", where 0 means
  // every row after the skipped ones.
  Debug("ConfigDataReaderWithConvertRowsSelectOptions");
  if (RowsSelectOptions && (RowsSelectOptions->IsPart() || RowsSelectOptions->SkipRows > 0)) {
    int n = FReader->RowCount();
    int skip = std::max(RowsSelectOptions->SkipRows, 0);
    if (n > 0 && n < skip + 1)
      throw Exception("Error: Skip rows (" + IntToStr(skip) + ") >= Total rows (" + IntToStr(n) + ")");
    const int limit = RowsSelectOptions->IsPart() && RowsSelectOptions->LoadRows > 0
                          ? RowsSelectOptions->LoadRows
                          : TPartRowDataReader::NoLimit;
    FPartRowReader = std::make_unique<TPartRowDataReader>(FReader, skip + 1, limit);
    FReader = FPartRowReader.get();
  }

  if (FWriter->NeedInitBySourceTableStruct() && SourceOptions->TableStruct()) {
    Debug("FDataWriter.InitBySourceTableStruct");
    FWriter->InitBySourceTableStruct(*SourceOptions->TableStruct());
  }
  if (FWriter->NeedReadSourceSample()) {
    Debug("FDataWriter.ReadSourceSample");
    // The sample goes through the column selection, so that field i of the
    // writer is sampled from the column that feeds it.
    FWriter->ReadSourceSample(SourceOptions->SelectedSampleRows());
  }

  if (TLog::Global().IsEnabled(TLogLevel::Debug)) {
    Debug(SourceOptions->Description());
    Debug(DestOptions->Description());
    Debug(FReader->Description());
    Debug(FWriter->WriterDescription());
  }
}

void TConvertItem::DoAfterDataReaderOpen() {
  FBadFileCreator->SetReader(FReader);
  int readColumns = FReader->ColumnCount();
  int writeColumns = FWriter->WriteColumnCount();
  if (writeColumns < readColumns) {
    throw Exception(
        "ReadColumnCount: " + IntToStr(readColumns) + " > WriteColumnCount: " + IntToStr(writeColumns) +
        ", SourceOptions.SelectedColumnCount: " + IntToStr(SourceOptions->SelectedColumnCount()) +
        ", SourceOptions.OriginColumnCount: " + IntToStr(SourceOptions->OriginColumnCount()) + ". ");
  }
}

}  // namespace qm
