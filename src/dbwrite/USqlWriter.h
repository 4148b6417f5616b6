// The SQL file destination: writes, instead of loading the table, one
// statement per row (insert, update or MERGE for the load type, values as
// literals, each ended by ";" CR LF) into a text file in the encoding the
// destination names (UTF-8 when it names none). The file runs unchanged in
// SQL*Plus and SQLcl: a header switches substitution off and blank lines on,
// line breaks inside texts are written as CHR(13)/CHR(10), no line is longer
// than MaxLineBytes, and COMMIT ends it. Each item of the load is a unit of the
// file as a transaction is of a table: an item that fails (stopped, past its error
// limit, every row rejected) is cut off the file whole, so running the script never
// applies part of it, and Replace's delete belongs to the first item that is kept.
// Owns its SQL creator; the structure is not owned. Rows are rendered into a buffer
// that reaches the file in large chunks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/USqlCreator.h"
#include "dbwrite/UDateColumnScan.h"
#include "dbwrite/UFieldValue.h"
#include "dbwrite/UFileWriter.h"

namespace qm {

class TTableStruct;

class TSqlWriter : public TFlatFileWriter {
 public:
  // Bytes gathered before they go to the file.
  static constexpr size_t ChunkSize = 1 << 16;
  // The longest line written: below SQL*Plus's limit of 2,499 characters per line.
  static constexpr size_t MaxLineBytes = 2400;
  // The lines that open a script in the given encoding: a comment naming the NLS_LANG the
  // file needs, substitution off, blank lines on, each SQL*Plus command ended by ";" (so
  // that a client without SQL*Plus commands refuses it alone), and for an Oracle
  // destination the session's numeric characters, for texts read as numbers.
  static std::string ScriptHeader(const std::string& encoding, bool oracleSession);
  // Whether SQL*Plus and SQLcl can run a file in the encoding (UTF-8 without a byte-order mark).
  static bool IsSqlPlusEncoding(const std::string& encoding);

  // A statement's text laid out for SQL*Plus: CR and LF inside quoted texts become
  // '||CHR(13)||' and '||CHR(10)||', and a line longer than maxLine is broken after a
  // comma or before a quoted text, a quoted text longer than a line being cut into
  // '...'||<line break>'...' pieces (between UTF-8 sequences, never inside a doubled quote).
  static std::string LayoutForSqlPlus(const std::string& statement, size_t maxLine = MaxLineBytes);

  TSqlWriter();
  ~TSqlWriter() override;

  // The SQL creator's structure; the field list becomes the structure's mapped fields.
  void SetTableStruct(TTableStruct* tableStruct);
  TTableStruct* TableStruct() const { return FTableStruct; }
  TSqlCreator& SqlCreator() { return *FSqlCreator; }
  void SetFilePath(const std::string& path) { SetFileName(path); }

  TStringList DestFieldNames() const override;
  // Creates the file and writes the header; prepares the row statement. AfterWork ends
  // the file with COMMIT.
  void BeforeWork() override;
  void AfterWork() override;
  // The item's statements begin at the file's current end; under Replace, until an item
  // was kept, they begin with the delete statement. RollbackItem cuts them off again.
  bool IsTransactional() const override { return true; }
  void BeginItem() override;
  void CommitItem() override;
  void RollbackItem() noexcept override;
  // Every field starts as null, so a field that receives no value never leaves a marker.
  void BeginRecord() override;
  // Raises for a value that cannot be a literal of its field (a number that is not one).
  void SetValue(int i, const std::string& text) override;
  void SetValue(int i, const std::string& text, const TCellValue& cell) override;
  void Write() override;
  bool IsBatch() const override { return false; }
  bool NeedInitBySourceTableStruct() const override { return true; }
  void InitBySourceTableStruct(const TTableStruct& source) override;
  bool NeedReadSourceSample() const override { return true; }
  // Date formats and numeric fields from the sample; a date format the mapping names
  // (other than "auto detect") is kept. What the whole date columns showed
  // (ReadSourceColumns) then applies, as in a table load.
  void ReadSourceSample(const TSampleRows& rows) override;
  // The day-and-month order of the detected date columns and their typed cells, read
  // over every row as a table load reads them. Raises when texts of one column prove both orders.
  void ReadSourceColumns(TDataReader& reader) override;

 private:
  void FlushBuffer();

  std::unique_ptr<TSqlCreator> FSqlCreator;
  TTableStruct* FTableStruct = nullptr;
  TSqlStatementTemplate FRowTemplate;
  std::vector<TFieldLiteral> FLiterals;
  TFieldValueConverter FConverter;
  std::string FBuffer;
  std::string FRow;               // the current row before its layout
  TDateColumnScan FDateScan;      // what the date columns of the item showed
  std::streamoff FItemStart = 0;  // the file's size when the current item began
  bool FDeletePending = false;    // Replace: no item kept yet, each item deletes first
};

}  // namespace qm
