/*
 * Keeps a session's table destination: schema, table, load type and field list, plus the table
 * structure that the writer works from. LoadFromIni fills the plain options, AfterLoad then builds
 * FStruct from them, and CreateWriter checks the update key against that structure before it makes
 * a writer. The writer is either a SQL file writer or one chosen by the database kind, and both
 * are given the same FStruct. The schema is held in SchemaOptions and copied to TableOptions, so a
 * change to one must be carried to the other.
 */
#include "session/UTableDestOptions.h"

#include "common/UException.h"
#include "common/UMyIniFile.h"
#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
#include "dbwrite/USqlWriter.h"
#include "dbwrite/UUniDBWriter.h"
#include "session/UDestTableCreator.h"

namespace qm {

namespace {
// Borrowed, not owned. A default-constructed destination reads it once, so a factory set later
// does not reach destinations that already exist.
TDBObjectFactory* GDestFactory = nullptr;
// The position of a name is the number stored in session files (Update is 2), so reordering this
// list would change what existing files mean.
const char* const LoadTypeNames[] = {"Append", "Replace", "Update", "Upsert"};
}  // namespace

void SetDestDBObjectFactory(TDBObjectFactory* factory) {
  GDestFactory = factory;
}
TDBObjectFactory* DestDBObjectFactory() {
  return GDestFactory;
}

void RegisterTableDestClasses() {
  RegisterClass<TTableDestOptions>();
  RegisterClass<TSqlWriter>();
  RegisterTableCreatorClasses();
}

// ------------------------------------------------------------ schema options

void TDestSchemaOptions::SaveToIni(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "DestSchema", DestSchema);
}

void TDestSchemaOptions::LoadFromIni(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(fileName);
  DestSchema = ini.ReadString(section, "DestSchema", "");
  // Schema is an alternative key, read when DestSchema is missing or empty; saving writes
  // DestSchema.
  if (DestSchema.empty()) DestSchema = ini.ReadString(section, "Schema", "");
}

bool TDestSchemaOptions::Equals(const TDataConvertModel& other) const {
  auto* o = dynamic_cast<const TDestSchemaOptions*>(&other);
  return o && DestSchema == o->DestSchema;
}

// ------------------------------------------------------------ table options

int TDestTableOptions::LoadTypeNumber(const std::string& loadType) {
  // Case and outer spaces are ignored, so " upsert " gives 3; an empty or unknown name gives -1.
  for (int i = 0; i < 4; ++i)
    if (SameText(Trim(loadType), LoadTypeNames[i])) return i;
  return -1;
}

bool TDestTableOptions::IsKeyedLoad() const {
  int n = LoadTypeNumber(LoadType);
  return n == 2 || n == 3;
}

void TDestTableOptions::SaveToIni(const std::string& fileName, const std::string& section) {
  TIniFile ini(fileName);
  ini.WriteString(section, "DestTable", DestTable);
  // An unset load type is stored as Append: storing it as Replace would empty the table on the next run.
  if (Trim(LoadType).empty()) LoadType = "Append";
  // Taken after the default above is applied, so an empty load type gives 0. An unknown name gives
  // -1 and is also stored as 0.
  int number = LoadTypeNumber(LoadType);
  ini.WriteInteger(section, "LoadType", number < 0 ? 0 : number);
  // For Append and Replace the key is not written, and an UpdateKey already in the file stays as
  // it is.
  if (IsKeyedLoad()) ini.WriteString(section, "UpdateKey", UpdateKey);
  ini.WriteString(section, "SaveTo", SaveTo);
  ini.WriteString(section, "SaveToSqlFile", SaveToSqlFile);
  ini.WriteString(section, "SqlToSqlEncoding", SqlToSqlEncoding);
  // Written when set, or over an earlier value (a session file never loses a key).
  if (!Trim(ReplaceBy).empty() || ini.ValueExists(section, "ReplaceBy"))
    ini.WriteString(section, "ReplaceBy", Trim(ReplaceBy).empty() ? "delete" : Trim(ReplaceBy));
}

void TDestTableOptions::LoadFromIni(const std::string& fileName, const std::string& section) {
  TMyIniFile ini(fileName);
  DestTable = ini.ReadString(section, "DestTable", "");
  if (DestTable.empty()) DestTable = ini.ReadString(section, "Table", "");
  // A number 0..3 or a load type's name; a missing key is Append. The session
  // check refuses other values before this reads them; here they leave the load type as it was.
  const std::string loadType = Trim(ini.ReadString(section, "LoadType", "0"));
  // Digits are tried first, then names: "3" and "upsert" both end as Upsert, while "7" parses but
  // fails the range check below. Storing the name from the list also normalises its case, which
  // the exact comparison in Equals relies on.
  std::optional<int64_t> number = TryStrToInt64(loadType);
  // Covers a key that is present with an empty value; the "0" default above covers a missing key.
  if (loadType.empty()) number = 0;
  if (!number && LoadTypeNumber(loadType) >= 0) number = LoadTypeNumber(loadType);
  if (number && *number >= 0 && *number <= 3) LoadType = LoadTypeNames[*number];
  UpdateKey = ini.ReadString(section, "UpdateKey", "");
  SaveTo = ini.ReadString(section, "SaveTo", SaveToDatabaseTable);
  // A yes in SaveToSql overrides whatever SaveTo says.
  if (ini.ReadBool(section, "SaveToSql", false)) SaveTo = SaveToSqlFileName;
  SaveToSqlFile = ini.ReadString(section, "SaveToSqlFile", "");
  SqlToSqlEncoding = ini.ReadString(section, "SqlToSqlEncoding", "");
  ReplaceBy = Trim(ini.ReadString(section, "ReplaceBy", ""));
}

bool TDestTableOptions::Equals(const TDataConvertModel& other) const {
  auto* o = dynamic_cast<const TDestTableOptions*>(&other);
  // The schema is a copy of the schema options' value, compared there.
  return o && DestTable == o->DestTable && LoadType == o->LoadType && UpdateKey == o->UpdateKey &&
         SaveTo == o->SaveTo && SaveToSqlFile == o->SaveToSqlFile &&
         SqlToSqlEncoding == o->SqlToSqlEncoding && SameText(Trim(ReplaceBy), Trim(o->ReplaceBy));
}

// ------------------------------------------------------------ table destination

TTableDestOptions::TTableDestOptions() : TTableDestOptions(DestDBObjectFactory()) {}

// FMatcher keeps working on the structure it is handed here, so FStruct must be declared before
// FMatcher in the class: members are initialised in declaration order, not in the order of this
// list.
TTableDestOptions::TTableDestOptions(TDBObjectFactory* factory)
    : FFactory(factory),
      FStruct(std::make_unique<TDBTableStruct>()),
      FMatcher(std::make_unique<TTableDateFormatMatcher>(FStruct.get())) {
  if (FFactory) {
    TDBDictionary& dictionary = FFactory->Dictionary();
    // The current schema is asked for only over a connection that is already open; otherwise the
    // schema keeps its initial value until a session or the caller sets it.
    if (dictionary.Connection() && dictionary.Connection()->Connected())
      SchemaOptions.DestSchema = dictionary.GetCurrentSchema();
  }
  TableOptions.Schema = SchemaOptions.DestSchema;
  FStruct->SetFactory(FFactory);
}

TTableDestOptions::~TTableDestOptions() = default;

void TTableDestOptions::SaveToIni(const std::string& fileName, const std::string& section) {
  SchemaOptions.SaveToIni(fileName, section);
  TableOptions.SaveToIni(fileName, section);
  // Joins three sources by field name, in the order of DestFieldNames: the format, the null text
  // and the column type known to FStruct.
  std::vector<std::pair<TDestItemInfo, std::string>> fields;
  for (const auto& name : DestFieldNames) {
    TDestItemInfo item;
    item.Name = name;
    item.Format = Formats.Value(name);
    item.NullIf = NullIfs.Value(name);
    fields.emplace_back(item, FStruct->ColumnTypes().Value(name));
  }
  TIniFile ini(fileName);
  ini.WriteString(section, "DestFields", FormatDestFields(fields));
}

void TTableDestOptions::LoadFromIni(const std::string& fileName, const std::string& section) {
  SchemaOptions.LoadFromIni(fileName, section);
  TableOptions.LoadFromIni(fileName, section);
  // Must follow the schema's load, or the table options would keep the schema from before.
  TableOptions.Schema = SchemaOptions.DestSchema;
  TMyIniFile ini(fileName);
  std::string text = ini.ReadString(section, "DestFields", "");
  if (text.empty()) text = ini.ReadString(section, "Fields", "");
  // A session without a field list leaves the current fields untouched rather than clearing them.
  if (text.empty()) return;
  std::vector<TDestItemInfo> items = ParseDestFields(text);  // raises the parse error before anything changes
  ClearFields();
  for (const auto& item : items) AddItemFromFile(item);
}

bool TTableDestOptions::Equals(const TDataConvertModel& other) const {
  auto* o = dynamic_cast<const TTableDestOptions*>(&other);
  return o && SchemaOptions.Equals(o->SchemaOptions) && TableOptions.Equals(o->TableOptions) &&
         TDestOptions::Equals(other);
}

// Rebuilds FStruct from the loaded options, so it has to run after LoadFromIni. With no table name
// the structure stays empty. The table, load type and key are set before FillStruct, and the
// session's own field choices are applied after it so that they replace what filling produced.
void TTableDestOptions::AfterLoad() {
  FStruct->Clear();
  if (Trim(TableOptions.DestTable).empty()) return;
  FStruct->SetSchema(SchemaOptions.DestSchema);
  FStruct->SetTable(TableOptions.DestTable);
  FStruct->SetLoadType(TableOptions.LoadType);
  FStruct->SetReplaceByTruncate(SameText(TableOptions.ReplaceBy, "truncate"));
  FStruct->SetUpdateKey(TableOptions.UpdateKey);
  FStruct->FillStruct();
  if (!DestFieldNames.empty()) {
    FStruct->SetMappedFields(DestFieldNames);
    // Cleared first so that formats left by FillStruct do not survive for fields where the session
    // names none; the null texts below are treated the same way.
    FStruct->DateFormats().Clear();
    for (const auto& [name, format] : Formats) FStruct->DateFormats().SetValue(name, format);
    FStruct->NullIfs().Clear();
    for (const auto& [name, text] : NullIfs) FStruct->NullIfs().SetValue(name, text);
  }
}

// Append and Replace pass without a check. For Update and Upsert the key must be one of the mapped
// fields in FStruct, compared without case or outer spaces: key " id " matches the field ID. The
// mapping must therefore be in place before this is called.
void TTableDestOptions::CheckUpdateKey() const {
  if (!TableOptions.IsKeyedLoad()) return;
  const std::string key = Trim(TableOptions.UpdateKey);
  const std::string table = Trim(TableOptions.DestTable);
  if (key.empty())
    throw Exception("Load type " + TableOptions.LoadType + " of table " + table +
                    " needs an update key: choose the key field.");
  const TStringList& mapped = FStruct->MappedFields();
  for (const auto& name : mapped)
    if (SameText(Trim(name), key)) return;
  throw Exception("Update key " + key + " of table " + table +
                  " is not a mapped field: map it or choose another key.");
}

void TTableDestOptions::CreateWriter() {
  // Dropping the old writer first means that an exception below leaves the destination with no
  // writer instead of one built from earlier options.
  SetWriter(nullptr);
  // Runs before the branch, so a keyed load into a SQL file needs a mapped key too.
  CheckUpdateKey();
  if (TableOptions.SavesToSqlFile()) {
    // Writing into the table when a script was asked for would change data the user meant to keep.
    if (Trim(TableOptions.SaveToSqlFile).empty())
      throw Exception("The SQL file of table " + Trim(TableOptions.DestTable) +
                      " has no path: give the SQL file path or save to \"Database Table\".");
    auto writer = std::make_unique<TSqlWriter>();
    writer->SetFilePath(Trim(TableOptions.SaveToSqlFile));
    writer->SetEncodingName(TableOptions.SqlToSqlEncoding);
    // The writer gets a plain pointer while FStruct stays owned here, so the structure must live
    // as long as the writer uses it.
    writer->SetTableStruct(FStruct.get());
    SetWriter(std::move(writer));
    return;
  }
  if (!FFactory) throw Exception("The destination has no database to write to");
  // The kind's writer made by name ("UOracleWriter.TOracleWriter") on the destination connection.
  auto writer =
      TClassRegistry::CreateAs<TDBWriter>(DBRoleClassName(FFactory->KindName(), "Writer"), "TDataWriter");
  // The connection is the one the dictionary uses, so writing and dictionary lookups share it. A
  // writer of another class is left without this step.
  if (auto* uni = dynamic_cast<TUniDBWriter*>(writer.get()))
    uni->SetConnection(FFactory->Dictionary().Connection());
  writer->SetTableStruct(FStruct.get());
  SetWriter(std::move(writer));
}

std::string TTableDestOptions::Description() const {
  std::string text = TDestOptions::Description() + CRLF + "Dest Selected Field Type:" + CRLF +
                     JoinStrings(FStruct->FieldTypeNames(), CRLF) + CRLF + "Dest All Field DB Type:" + CRLF;
  TStringList columns;
  for (const auto& [name, type] : FStruct->ColumnTypes()) columns.push_back(name + "=" + type);
  return text + JoinStrings(columns, CRLF);
}

std::string TTableDestOptions::DestDescription() const {
  // A SQL file destination with no path yet falls through to the table text below.
  if (TableOptions.SavesToSqlFile() && !Trim(TableOptions.SaveToSqlFile).empty())
    return TableOptions.SaveToSqlFile;
  std::string connection = FFactory ? FFactory->Dictionary().ConnectionName() : "";
  std::string schema = Trim(SchemaOptions.DestSchema);
  // With connection ORCL, schema HR and table EMP this gives "DB: ORCL, Table: HR.EMP"; with an
  // empty schema the dot goes too.
  return "DB: " + connection + ", Table: " + (schema.empty() ? "" : schema + ".") +
         Trim(TableOptions.DestTable);
}

void TTableDestOptions::AddAllFields() {
  // The structure is filled here only when it holds no fields yet, for example when the table was
  // chosen after loading. Fields already present are reused, even if the table name has changed
  // since.
  if (FStruct->FieldNames().empty() && !Trim(TableOptions.DestTable).empty()) {
    FStruct->SetSchema(SchemaOptions.DestSchema);
    FStruct->SetTable(TableOptions.DestTable);
    FStruct->FillStruct();
  }
  // Replaces the current selection: each field of the table is added again with the "auto detect"
  // format and an empty null text.
  ClearFields();
  for (const auto& name : FStruct->FieldNames()) AddItemFromFile({name, "auto detect", "", false});
}

bool TTableDestOptions::IsDateField(const std::string& name) const {
  return FStruct->IsDateField(name);
}

}  // namespace qm
