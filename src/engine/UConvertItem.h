// One conversion item as the loop sees it: the option objects of the current
// item (set by the session, not owned), the reader and writer prepared from
// them, and the bad file creator (owned). One item object serves every item
// of a run; in an N To 1 run the writer of the first item is kept for all.
#pragma once

#include <memory>
#include <string>

#include "dbwrite/UDataWriter.h"
#include "engine/UBadFileCreator.h"
#include "engine/UFilterDataReader.h"
#include "source/UDataReader.h"

namespace qm {

class TConvertTypeOptions;
class TSourceOptions;
class TDestOptions;
class TConvertRowsSelectOptions;
class TConvertMiscOptions;

class TConvertItem {
 public:
  TConvertItem();
  ~TConvertItem();

  TConvertTypeOptions* ConvertTypeOptions = nullptr;
  TSourceOptions* SourceOptions = nullptr;
  TDestOptions* DestOptions = nullptr;
  TConvertRowsSelectOptions* RowsSelectOptions = nullptr;
  TConvertMiscOptions* MiscOptions = nullptr;
  bool MultiItem = false;

  // Prepares source and destination, narrows the rows (a check's CheckRows
  // after the rows selection) and hands the source's structure and sample to the writer.
  void Prepare();
  // Whether the run is a check (MiscOptions' CheckOnly).
  bool CheckOnly() const;
  // Gives the opened reader to the bad file creator and checks that the
  // writer has a field for every read column.
  void DoAfterDataReaderOpen();

  TDataReader* Reader() const { return FReader; }
  TDataWriter* Writer() const { return FWriter; }
  TBadFileCreator& BadFileCreator() { return *FBadFileCreator; }

  // Whether this item starts the shared writer: always outside N To 1, the
  // first item of N To 1, and any later item while the shared writer has not
  // been started (the first items failed before they got that far).
  bool StartsWriter() const;
  bool FinishesWriter() const;
  // The shared writer's state across the items of one run (the executor clears it).
  bool WriterPrepared = false;
  bool WriterStarted = false;
  bool WriterFinished = false;

 private:
  bool IsSharedDestination() const;

  TDataReader* FReader = nullptr;
  TDataWriter* FWriter = nullptr;
  std::unique_ptr<TPartRowDataReader> FPartRowReader;
  std::unique_ptr<TPartRowDataReader> FCheckRowReader;
  std::unique_ptr<TBadFileCreator> FBadFileCreator;
};

}  // namespace qm
