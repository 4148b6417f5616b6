// Copies the rows that a conversion rejects into a bad file beside the source
// (the reader's BadFileName): UTF-8 with BOM, the source values of the source
// columns quoted and separated by commas, a header line of column names when
// the source has one. Before any row is loaded, StartCreate checks that the file
// can be written there, or else in the documents folder, and raises naming both
// paths when neither can be written; a row that cannot be written raises too,
// so that no rejected row is lost. The file is created at the first rejected
// row (an earlier bad file of that name becomes name + ".bak"). At the end of
// an item without rejected rows no bad file is left: an earlier run's bad file
// is kept as name + ".bak". A check's creator writes beside it under the
// CheckFileName, with the row's reason as a last column ("Reason").
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dbwrite/UFileWriter.h"
#include "source/UDataReader.h"

namespace qm {

class TBadFileCreator {
 public:
  TBadFileCreator();
  ~TBadFileCreator();

  // Whether the rows are a check's (set before SetReader).
  void SetCheckOnly(bool value) { FCheckOnly = value; }
  // Takes the path, the header flag and the column names from the reader (not owned).
  void SetReader(TDataReader* reader);
  // Forgets earlier rows and chooses the path (next to the source, else the
  // documents folder); raises when the bad file cannot be written anywhere.
  void StartCreate();
  // Appends the reader's current row (a check's file also gets the reason);
  // raises when it cannot be written.
  void WriteRow(const std::string& reason = std::string());
  // Appends a block of text lines; raises when it cannot be written.
  void WriteText(const std::string& text);
  // Puts the rows written so far on disk (before a commit, so that the rows a
  // committed part rejected are in the file whatever happens next); raises when
  // that fails. Nothing to do before the first rejected row.
  void Sync();
  // Closes the file; without rejected rows removes it, keeping an earlier run's file as ".bak".
  void EndCreate();

  const std::string& Path() const { return FPath; }
  bool HasBadRows() const { return FHasBadRows; }
  // Rows written into the bad file by the current item.
  int64_t RowCount() const { return FRowCount; }

 private:
  void ConfigureWriter();
  void EnsureOpen();

  std::string FPath;
  bool FHasBadRows = false;
  bool FOpened = false;
  bool FExistedBefore = false;  // a bad file of an earlier run was there when the item started
  bool FCheckOnly = false;
  int64_t FRowCount = 0;
  TDataReader* FReader = nullptr;
  std::unique_ptr<TTxtWriter> FWriter;
  int FColumnCount = 0;
  TStringList FColumnNames;
};

}  // namespace qm
