// Writers whose destination is one text file. TFileWriter holds the file name
// (date markers such as #yyyy# expanded when it is set) and the field lists;
// TFlatFileWriter creates the file (an existing one becomes name + ".bak"),
// writes the byte-order mark of its encoding and encodes every text. In a
// check (CheckOnly) the rows are converted as usual, but no file is created,
// renamed or written.
#pragma once

#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "common/UFieldType.h"
#include "dbwrite/UDataWriter.h"

namespace qm {

class TFileWriter : public TDataWriter {
 public:
  TStringList DestFieldNames() const override { return FDestFieldNames; }
  // "To File: " + the expanded file name.
  std::string Description() const override { return "To File: " + FExpandedFileName; }
  virtual void SetFieldListOwner(TObject* owner) { FFieldListOwner = owner; }
  // Table name, field names (when none are set) and field types from the source's structure.
  void InitBySourceTableStruct(const TTableStruct& tableStruct) override;

  void SetEncodingName(const std::string& name) { FEncodingName = name; }
  const std::string& EncodingName() const { return FEncodingName; }
  // Stores the name and its date expansion.
  void SetFileName(const std::string& name);
  const std::string& FileName() const { return FFileName; }
  const std::string& ExpandedFileName() const { return FExpandedFileName; }
  void SetFieldNames(const TStringList& names) { FDestFieldNames = names; }
  void SetSourceFieldNames(const TStringList& names) { FSourceFieldNames = names; }
  const TStringList& SourceFieldNames() const { return FSourceFieldNames; }
  // What InitBySourceTableStruct takes from a source structure: its name, its
  // column names (also as field names when none are set) and its field types.
  void InitByColumns(const std::string& tableName, const TStringList& columnNames,
                     const std::map<std::string, TFieldType>& fieldTypes);
  const std::string& TableName() const { return FTableName; }
  // The type of a source field, when the source structure gave one.
  const TFieldType* FieldTypeOf(const std::string& name) const;

 private:
  std::string FTableName;
  std::map<std::string, TFieldType> FFieldTypes;
  std::string FEncodingName;
  std::string FFileName;
  std::string FExpandedFileName;
  TStringList FDestFieldNames;
  TStringList FSourceFieldNames;
  TObject* FFieldListOwner = nullptr;
};

// The name with "#yyyy#", "#mm#", "#dd#", "#hh#", "#mi#", "#ss#" (any case)
// replaced by the parts of now; names without "#" stay as they are.
std::string ExpandFileNameDate(const std::string& name, double now);

class TFlatFileWriter : public TFileWriter {
 public:
  ~TFlatFileWriter() override;
  // Creates the file (see CreateFile).
  void BeforeWork() override { CreateFile(); }
  void AfterWork() override { CloseFile(); }

 protected:
  // Folder created with its parents; an existing file renamed to name + ".bak"
  // (replacing an older backup); the new file created and its BOM written.
  void CreateFile();
  void CloseFile();
  // Hands what was written to the system and waits until the file and its folder
  // entry are on disk; raises when that fails. Nothing happens when no file is open.
  void Sync();
  // Writes text (UTF-8) in the file's encoding.
  void WriteText(const std::string& text);
  bool IsOpen() const { return FStream.is_open() || FDiscarding; }
  // The bytes written so far, and cutting the file back to such a length (later text
  // goes on from there). TruncateFile raises when the file cannot be cut.
  std::streamoff FileSize();
  void TruncateFile(std::streamoff size);

 private:
  std::ofstream FStream;
  std::string FOpenName;       // the file the stream writes
  bool FFolderSynced = false;  // the folder entry of the open file reached the disk
  bool FDiscarding = false;    // a check's "file": open, and every text dropped
};

class TTxtWriter : public TFlatFileWriter {
 public:
  std::string Delimiter;
  std::string QuoteChar;
  bool QuoteAll = true;
  bool ReplaceLineBreaks = true;
  bool TrailingDelimiter = false;
  bool Header = false;

  // Creates the file and writes the header line when Header is set.
  void BeforeWork() override;
  void BeginRecord() override { FLine.clear(); }
  void SetValue(int i, const std::string& text) override;
  // The current line followed by CR LF.
  void Write() override;
  // Writes a block of text followed by CR LF as it is (rows a batching writer reported).
  void WriteLine(const std::string& text) { WriteText(text + CRLF); }
  using TFlatFileWriter::IsOpen;
  using TFlatFileWriter::Sync;

 private:
  std::string FLine;
};

}  // namespace qm
