// The table destination of a session item: schema and table, load type and
// update key, database table or SQL file (path and encoding), and the mapped
// fields with their date formats and NULLIF texts. Owns the schema and table
// option parts, the destination structure and the chosen writer; the
// destination's object factory is not owned. Fields count from 0 in mapping order.
#pragma once

#include <memory>
#include <string>

#include "dbwrite/UDBTableStruct.h"
#include "engine/UDestOptions.h"

namespace qm {

class TDBObjectFactory;

// The factory of the destination database that options made by name bind to
// (the application sets it once the destination logon object exists; not owned).
void SetDestDBObjectFactory(TDBObjectFactory* factory);
TDBObjectFactory* DestDBObjectFactory();

class TDestSchemaOptions : public TDataConvertModel {
 public:
  void SaveToIni(const std::string& fileName, const std::string& section) override;
  // DestSchema, falling back on the older key "Schema".
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;

  std::string DestSchema;
};

class TDestTableOptions : public TDataConvertModel {
 public:
  static constexpr const char* SaveToDatabaseTable = "Database Table";
  static constexpr const char* SaveToSqlFileName = "SQL File";

  void SaveToIni(const std::string& fileName, const std::string& section) override;
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;

  // "Append" 0, "Replace" 1, "Update" 2, "Upsert" 3 (any case); -1 for anything else.
  static int LoadTypeNumber(const std::string& loadType);
  bool IsKeyedLoad() const;
  bool SavesToSqlFile() const { return SameText(Trim(SaveTo), SaveToSqlFileName); }

  std::string Schema;
  std::string DestTable;
  std::string LoadType = "Append";
  std::string UpdateKey;
  std::string SaveTo = SaveToDatabaseTable;
  std::string SaveToSqlFile;
  std::string SqlToSqlEncoding;
  // How Replace empties the table: "delete" (empty, the default) inside the item's
  // transaction, or "truncate": faster on a very large table and without its undo, but
  // it commits at once and cannot be undone (see TUniDBWriter).
  std::string ReplaceBy;
};

class TTableDestOptions : public TDestOptions {
 public:
  // Bound to the destination factory set with SetDestDBObjectFactory.
  TTableDestOptions();
  // DestSchema starts as the current schema of the factory's connection when it is open.
  explicit TTableDestOptions(TDBObjectFactory* factory);
  ~TTableDestOptions() override;

  void SaveToIni(const std::string& fileName, const std::string& section) override;
  // Raises "DestFields: the entry ... has fewer than three parts ..." for a field of fewer than three parts.
  void LoadFromIni(const std::string& fileName, const std::string& section) override;
  bool Equals(const TDataConvertModel& other) const override;
  // The structure read from the table, then the session's mapping laid over it.
  void AfterLoad() override;
  std::string Description() const override;

  void CreateObjects() override {}
  // The SQL-file writer for "SQL File", otherwise the database writer; both get the structure.
  // Refuses, before any row is written: "SQL File" without a path, Update or Upsert without
  // a key or with a key that is no mapped field.
  void CreateWriter() override;
  bool NeedRefreshAfterNTo1First() const override { return false; }
  void RefreshAfterNTo1First(const TStringList&) override {}
  bool IsConvertible() const override { return true; }
  std::string DestDescription() const override;
  std::string DestName() const override { return Trim(TableOptions.DestTable); }
  // Every column of the table, date format "auto detect", no NULLIF text.
  void AddAllFields() override;
  bool IsDateField(const std::string& name) const override;
  // Proposes formats for the structure's date fields from the source's sample rows.
  const TDateFormatMatcher& DateFormatMatcher() const override { return *FMatcher; }

  TDBObjectFactory* Factory() const { return FFactory; }
  TDBTableStruct& TableStruct() { return *FStruct; }

  TDestSchemaOptions SchemaOptions;
  TDestTableOptions TableOptions;

 private:
  void CheckUpdateKey() const;

  TDBObjectFactory* FFactory = nullptr;
  std::unique_ptr<TDBTableStruct> FStruct;
  std::unique_ptr<TTableDateFormatMatcher> FMatcher;
};

// Registers the table destination's classes made by name: the options, the SQL-file
// writer and the table creators.
void RegisterTableDestClasses();

}  // namespace qm
