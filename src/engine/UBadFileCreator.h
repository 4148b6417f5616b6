// Copies the rows that a conversion rejects into a bad file beside the source
// (the reader's BadFileName): UTF-8 with BOM, values quoted and separated by
// commas, a header line of column names when the source has one. The file is
// created at the first rejected row, falls back to the documents folder when
// the source's folder is not writable, and is deleted at the end of the item
// when no row was rejected. Failures of the bad file never stop a run.
#pragma once

#include <memory>
#include <string>

#include "engine/UDataReader.h"
#include "engine/UFileWriter.h"

namespace qm {

class TBadFileCreator {
 public:
  TBadFileCreator();
  ~TBadFileCreator();

  // Takes the path, the header flag and the column names from the reader (not owned).
  void SetReader(TDataReader* reader);
  void StartCreate() { FHasBadRows = false; }
  // Appends the reader's current row.
  void WriteRow();
  // Appends a block of rows that a batching writer reported.
  void WriteText(const std::string& text);
  // Closes the file; deletes it when no row was written.
  void EndCreate();

  const std::string& Path() const { return FPath; }
  bool HasBadRows() const { return FHasBadRows; }

 private:
  void ConfigureWriter();
  void EnsureOpen();

  std::string FPath;
  bool FHasBadRows = false;
  bool FOpened = false;
  TDataReader* FReader = nullptr;
  std::unique_ptr<TTxtWriter> FWriter;
  int FColumnCount = 0;
  TStringList FColumnNames;
};

}  // namespace qm
