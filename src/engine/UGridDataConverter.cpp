#include "engine/UGridDataConverter.h"

#include "common/ULog.h"
#include "common/USettings.h"
#include "engine/UBadFileCreator.h"
#include "engine/UConvertItem.h"
#include "session/UConvertMiscOptions.h"

namespace qm {

namespace {
void Debug(const std::string& text) { TLog::Global().Debug(text); }
}  // namespace

// ------------------------------------------------------------------ phases

void TGridDataConverter::Init() {
  FReader = nullptr;
  FWriter = nullptr;
  FBadFileCreator = nullptr;
  FFinishFailed = false;
  Debug("TGridDataConverter.Init ConvertItem.Prepare");
  FItem->Prepare();

  Debug("TGridDataConverter.Init DataReader");
  FReader = FItem->Reader();
  Debug("TGridDataConverter.Init DataWriter");
  FWriter = FItem->Writer();
  Debug("TGridDataConverter.Init BadFileCreator");
  if (!FReader) throw Exception("TGridDataConverter.Init: the item has no reader");
  if (!FWriter) throw Exception("TGridDataConverter.Init: the item has no writer");
  ErrorsToAllow = FItem->MiscOptions ? FItem->MiscOptions->ErrorsToAllow : 0;
  Status().SourceDesc = FReader->SourceDescription();
  Status().DestDesc = FWriter->Description();

  FRecordLevelDebug = true;
  Debug("TGridDataConverter.SetupNeedDebugOnRecordLevel: -1");

  Debug("TGridDataConverter.Init DataReader.Open");
  FReader->Open();
  Debug("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen");
  FItem->DoAfterDataReaderOpen();
  FBadFileCreator = &FItem->BadFileCreator();
  Debug("TGridDataConverter.Init BadFileCreator.StartCreate");
  FBadFileCreator->StartCreate();
  FColumnCount = FReader->ColumnCount();
}

bool TGridDataConverter::SkipEmpty() {
  return FReader->RowCount() == 0 && TDBExportSettings::Instance().NotCreateEmptyExportFile;
}

void TGridDataConverter::CalcTotalRows() {
  Status().TotalRows = FReader->RowCount();
  Debug("CalcTotalRows: " + IntToStr(Status().TotalRows));
}

void TGridDataConverter::StartConvert() {
  TIterativeConverter::StartConvert();
  try {
    if (FItem->StartsWriter()) {
      Debug("TGridDataConverter.StartConvert DataWriter.BeforeWork");
      FItem->WriterStarted = false;
      FItem->WriterFinished = false;
      FWriter->BeforeWork();
      FItem->WriterStarted = true;
    }
    Debug("TGridDataConverter.StartConvert DataReader.GotoIndex");
    if (!FReader->IsForwardOnly() && FReader->RowCount() > 0) FReader->GotoIndex(1);
    Debug("TGridDataConverter.StartConvert Done");
  } catch (const std::exception& e) {
    std::string message = e.what();
    RecordMessage(message);
    throw Exception(message);
  }
}

void TGridDataConverter::AfterLoop() {
  if (!FWriter->IsBatch()) return;
  try {
    FWriter->Flush();
  } catch (const std::exception& e) {
    WriteError(e.what());
  }
  UpdateProgress(1);
}

void TGridDataConverter::EndConvert() {
  try {
    if (FItem->FinishesWriter()) {
      Debug("TGridDataConverter.EndConvert DataWriter.AfterWork");
      FItem->WriterFinished = true;
      FWriter->AfterWork();
    }
    Debug("TGridDataConverter.EndConvert Done");
  } catch (const std::exception& e) {
    FFinishFailed = true;
    RecordMessage(e.what());
    return;
  }
  if (FBadFileCreator->HasBadRows()) RecordMessage("Please see the Bad File: " + FBadFileCreator->Path() + ".");
  TIterativeConverter::EndConvert();
}

void TGridDataConverter::Finalize() {
  if (FBadFileCreator) FBadFileCreator->EndCreate();
  if (FReader) FReader->Close();
}

// ------------------------------------------------------------------ rows

bool TGridDataConverter::HasNext() { return FReader->HasNext(); }

int TGridDataConverter::RecNo() const { return FReader ? FReader->RecNo() : 0; }

bool TGridDataConverter::IsForwardOnly() const { return FReader->IsForwardOnly(); }

void TGridDataConverter::Next() {
  try {
    FReader->Next();
  } catch (const std::exception& e) {
    ReadError(e.what());
  }
}

void TGridDataConverter::ConvertOneRecord() {
  FWriter->BeginRecord();
  for (int i = 0; i < FColumnCount; ++i) {
    std::string value;
    TCellValue cell;
    try {
      value = FReader->FilteredValue(i);
      cell = FReader->TypedValue(i);
    } catch (const std::exception& e) {
      Debug("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" + IntToStr(i) + ")");
      ReadError(e.what());
      return;
    }
    try {
      FWriter->SetValue(i, value, cell);
    } catch (const std::exception& e) {
      Debug("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" + IntToStr(i) + ")");
      SetValueError(i, value, e.what());
      return;
    }
  }
  try {
    FWriter->Write();
  } catch (const std::exception& e) {
    if (Status().ErrorRows < 20)
      Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write " + FReader->PositionText() + ": " + e.what());
    else if (Status().ErrorRows == 20)
      Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20");
    WriteError(e.what());
  }
}

// ------------------------------------------------------------------ errors

void TGridDataConverter::RecordMessage(const std::string& message) {
  Status().ErrorText = "On record index " + IntToStr(RecNo()) + ", " + message;
  Status().FireError();
  TLog::Global().Error(message);
}

void TGridDataConverter::RowError(const std::string& text, const std::string& message, int64_t count) {
  Status().ErrorRows += count;
  Status().ErrorText = text + CRLF + message;
  Status().FireError();
  LogRowError(message);
}

void TGridDataConverter::ReadError(const std::string& message) {
  RowError("Read Data Error, at: " + FReader->PositionText(), message, 1);
}

void TGridDataConverter::SetValueError(int column, const std::string& value, const std::string& message) {
  std::string text = "Set Value Error, at " + FReader->PositionText() + ", Col: " + IntToStr(column) + " [" +
                     FReader->ColumnName(column) + "]" + ", Value: " + value;
  FBadFileCreator->WriteRow();
  RowError(text, message, 1);
}

void TGridDataConverter::WriteError(const std::string& message) {
  if (FWriter->IsBatch()) {
    int64_t count = FWriter->BatchErrorCount();
    std::string text = FWriter->BatchErrorText();
    FBadFileCreator->WriteText(FWriter->FailedRowsText());
    RowError(text, message, count);
    return;
  }
  std::string text = "Write Data Error, at: " + FReader->PositionText() + CRLF;
  for (int i = 0; i < FColumnCount; ++i) {
    std::string value;
    try {
      value = Trim(FReader->Value(i));
    } catch (const std::exception&) {
      value.clear();
    }
    text += "Col: " + IntToStr(i) + "  Value: " + value + "  Length: " +
            IntToStr(static_cast<int64_t>(CodePointCount(value))) + CRLF;
  }
  FBadFileCreator->WriteRow();
  RowError(text, message, 1);
}

}  // namespace qm
