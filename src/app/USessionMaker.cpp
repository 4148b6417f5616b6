/*
 * Turns name=value parameters into a saved session file. MakeSessionFile refuses unknown names,
 * then one TSessionMaker does the run: it reads the parameters, samples the sheet, connects, reads
 * or creates the destination table, pairs columns with fields and writes the file last. The steps
 * pass their results on in member fields, so their order matters: the sample must exist before
 * CreateTable, and the table's fields before the mapping. Failures travel as exception types,
 * which MakeSessionFile turns into exit statuses.
 */
#include "app/USessionMaker.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/UCmdLineProcessor.h"
#include "common/UException.h"
#include "common/UFieldType.h"
#include "common/UFolders.h"
#include "common/ULocaleProfile.h"
#include "common/UMyIniFile.h"
#include "convert/UDateFormatDetector.h"
#include "convert/UDateFormatMatcher.h"
#include "db/UDBDictionary.h"
#include "db/UDBLogon.h"
#include "db/UDBLogonOption.h"
#include "db/UDBObjectFactory.h"
#include "db/UTableStruct.h"
#include "dbwrite/UFieldTypeColumnMap.h"
#include "dbwrite/UTableCreator.h"
#include "session/UExcelSourceOptions.h"
#include "session/UFolderChoiceOptions.h"
#include "source/UExcelReader.h"

namespace qm {

namespace fs = std::filesystem;

// ------------------------------------------------------------ the maker

namespace {

// MakeSessionFile refuses a name that is not in this list, so a new parameter must be added here
// as well as where it is read.
const TStringList KnownNames = {"workbook", "folder",          "filter",   "sheet",
                                "table",    "schema",          "load",     "key",
                                "header",   "create",          "out",      "replace",
                                "map",      "oracle_username", "username", "oracle_password",
                                "password", "oracle_database", "database", "oracle_mode",
                                "mode",     "oracle_unicode",  "unicode"};

// This type and the two after it choose the exit status: a wrong parameter, an unreadable source
// or table, and a failed logon. Anything else that is thrown counts as a failed write.
struct TParameterError : Exception {
  using Exception::Exception;
};
struct TSourceError : Exception {
  using Exception::Exception;
};
struct TLogonError : Exception {
  using Exception::Exception;
};

// Case does not matter, and an empty value means the default, so header= is the same as leaving it
// out. Any other word is refused rather than taken as no.
bool YesNo(const TStringList& params, const std::string& name, bool byDefault) {
  const std::string v = LowerCase(CmdParamValue(params, name));
  if (v.empty()) return byDefault;
  if (v == "yes") return true;
  if (v == "no") return false;
  throw TParameterError(name + "=" + v + ": the value must be yes or no");
}

// The load types by the words of the parameter and their numbers in the session file.
int LoadTypeNumber(const std::string& word) {
  // The position in this list is the number stored as LoadType: append 0, replace 1, update 2,
  // upsert 3. The order must stay, as ReadParameters and WriteSession test for 2 and 3.
  const TStringList words = {"append", "replace", "update", "upsert"};
  for (size_t i = 0; i < words.size(); ++i) {
    if (SameText(word, words[i])) return static_cast<int>(i);
  }
  throw TParameterError("load=" + word + ": the value must be append, replace, update or upsert");
}

// Every map=Column:FIELD parameter (each may hold several pairs separated by ",").
std::vector<std::pair<std::string, std::string>> Overrides(const TStringList& params) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& p : params) {
    const size_t eq = p.find('=');
    if (eq == std::string::npos || !SameText(p.substr(0, eq), "map")) continue;
    for (const std::string& pair : SplitString(p.substr(eq + 1), ',')) {
      // The last colon divides the pair, so a column name may hold colons: "Time: start:START_T"
      // gives the column "Time: start" and the field START_T. A comma always ends a pair, so a
      // column name with a comma can not be given here.
      const size_t colon = pair.rfind(':');
      if (colon == std::string::npos || Trim(pair.substr(0, colon)).empty() ||
          Trim(pair.substr(colon + 1)).empty()) {
        throw TParameterError("map=" + pair + ": write map=Column:FIELD");
      }
      out.emplace_back(Trim(pair.substr(0, colon)), Trim(pair.substr(colon + 1)));
    }
  }
  return out;
}

// The column type without its size, as the session's field list names it ("NUMBER", "VARCHAR2").
std::string TypeWord(const std::string& type) {
  // "NUMBER(10,2)" gives "NUMBER", and "TIMESTAMP(6) WITH TIME ZONE" gives "TIMESTAMP", as
  // everything from the first parenthesis on is dropped.
  const size_t paren = type.find('(');
  return UpperCase(Trim(paren == std::string::npos ? type : type.substr(0, paren)));
}

bool IsDateColumnType(const std::string& type) {
  const std::string word = TypeWord(type);
  // A prefix test for TIMESTAMP, because a type written without a size keeps its ending, as in
  // "TIMESTAMP WITH TIME ZONE".
  return word == "DATE" || word.rfind("TIMESTAMP", 0) == 0;
}

// What the later steps know of the workbook. Columns, Rows and DateCells share the same zero-based
// column index; a row may be shorter than Columns, so readers check the index first.
struct TSheetSample {
  std::string Workbook;
  std::string Sheet;
  TStringList Columns;
  TSampleRows Rows;
  std::vector<std::vector<bool>> DateCells;  // per sample row and column: a typed date cell
};

// Copies out what the later steps need, so the reader is closed when this returns. Any failure to
// open or read becomes a TSourceError, which gives the exit status for an unreadable source.
TSheetSample ReadSheet(const std::string& workbook, const std::string& sheet, bool header) {
  TSheetSample s;
  s.Workbook = workbook;
  TExcelSourceOptions source;
  source.SetSourceFile(workbook);
  source.Header = header;
  try {
    if (sheet.empty()) {
      // The session names its sheet: take the first one's name now.
      TAdaptiveExcelReader& reader = source.ExcelReader();
      reader.CheckFile(workbook);
      reader.UseFirstSheet();
      source.SetSheet(reader.SheetName());
    } else {
      source.SetSheet(sheet);
    }
    // Comes after the file, the header choice and the sheet are set, as it fills the column names
    // and samples copied below.
    source.ReadStructure();
  } catch (const std::exception& e) {
    throw TSourceError(e.what());
  }
  s.Sheet = source.Sheet();
  s.Columns = source.SourceColumnNames;
  s.Rows = source.SampleRows;
  s.DateCells = source.SampleDateCells;
  return s;
}

// The sheet value as the session file keeps it: a name enclosed in apostrophes gets one more pair.
std::string SheetKeyValue(const std::string& sheet) {
  // The size test keeps a name that is a single apostrophe from counting as enclosed. The name
  // 'Sales' with its apostrophes is stored as ''Sales''.
  if (sheet.size() >= 2 && sheet.front() == '\'' && sheet.back() == '\'') return "'" + sheet + "'";
  return sheet;
}

// The date format of a date field fed by a sample column, and why: the detected
// database format in the order the samples prove, or "auto detect" (decided at
// load time from every value of the column) when the samples do not decide.
struct TProposedFormat {
  std::string Format, Why;
};

// Goes from the surest evidence to the weakest: typed date cells, then whether the samples look
// like dates at all, then the matched format, then the day and month order. A fixed format is
// returned only when the samples leave no doubt about that order; each other way out leaves the
// choice to the load.
TProposedFormat ProposedDateFormat(TTableStruct& dest, const std::string& field, int column,
                                   const TSheetSample& sample) {
  const TSampleRows& rows = sample.Rows;
  const size_t c = static_cast<size_t>(column);
  // One typed cell in the sample is enough. The index is checked for each row, because rows can
  // differ in length.
  const bool typed = std::any_of(sample.DateCells.begin(), sample.DateCells.end(),
                                 [&](const std::vector<bool>& row) { return c < row.size() && row[c]; });
  if (typed) return {"auto detect", "the column holds date cells: they go in by their stored value"};
  if (rows.empty() || !dest.DateParser()) return {"auto detect", "no sample rows: the load detects it"};
  if (UpperCase(dest.DateParser()->DetectColumnFormat(rows, c)) == ColumnCannotDetectText)
    return {"auto detect", "no sample value has a date layout: the load detects it"};
  TTableDateFormatMatcher matcher(&dest);
  const std::string format = matcher.Match(field, c, rows);
  if (format.empty()) return {"auto detect", "the load detects it"};
  // Each sample value votes on the order. 13/02/2024 can only be day first, 02/13/2024 only month
  // first, and 03/04/2024 reads either way.
  TDateOrderVote vote;
  for (size_t r = 0; r < rows.size(); ++r)
    if (c < rows[r].size()) vote.Add(rows[r][c], static_cast<int>(r) + 2, dest.DateParser()->Detector());
  std::string example;
  // The loop does not stop at the first hit, so the example shown is the last sample value that is
  // not blank.
  for (const TStringList& row : rows)
    if (c < row.size() && !Trim(row[c]).empty()) example = Trim(row[c]);
  // The matched layout has no day or month order to settle, so it is kept as it is and the votes
  // are not needed.
  if (LayoutDateOrder(format) == TDateOrder::Undecided)
    return {format, "detected from the samples, such as " + example};
  try {
    // Called only to see whether it throws, which it does when the samples contradict each other;
    // its result is not used. The load would meet the same conflict, so the reason tells the user
    // to set a format.
    vote.Decide(TDateOrder::Undecided, "", nullptr);
  } catch (const std::exception&) {
    return {"auto detect", "the samples read in both orders (such as " + vote.Example(TDateOrder::DayFirst) +
                               " and " + vote.Example(TDateOrder::MonthFirst) +
                               "): the load refuses the column until the field has a date format"};
  }
  if (const TDateOrder proven = vote.Proven(); proven != TDateOrder::Undecided) {
    // The matched format may have the parts in the other order, so it is rewritten to the order
    // that the samples prove.
    return {WithDateOrder(format, proven),
            std::string("samples such as ") + vote.Example(proven) + " read " + DateOrderText(proven)};
  }
  return {"auto detect", "samples such as " + vote.Example(TDateOrder::Undecided) +
                             " read either way: the load decides from all the column's values, else the "
                             "locale's order (" +
                             DateOrderText(LocaleDateOrder(LocaleProfile())) + ")"};
}

// One object serves one run. It keeps references to the parameters and the output stream, so both
// must outlive it. FDatabase is made with the object but connects only in Connect.
class TSessionMaker {
 public:
  TSessionMaker(const TStringList& params, std::ostream& out) : P(params), Out(out) {}
  int Run();

 private:
  std::string Param(const char* name) const { return CmdParamValue(P, name); }
  void ReadParameters();
  void Connect();
  void ReadTable();
  void CreateTable();
  TColumnMapping CreatedMapping() const;
  void WriteSession(const TColumnMapping& mapping);
  void PrintMapping(const TColumnMapping& mapping) const;

  const TStringList& P;
  std::ostream& Out;
  TDBObjectFactory FDatabase{"Oracle"};

  // FTable and FSchema do not always stay as typed: CreateTable cleans the table name, ReadTable
  // fills in a missing schema, and Run may turn both into capitals.
  std::string FWorkbook, FFolder, FFilter, FSheet, FTable, FSchema, FKey, FOut;
  int FLoadType = 0;
  bool FHeader = true, FCreate = false, FReplace = false;
  std::vector<std::pair<std::string, std::string>> FOverrides;
  TSheetSample FSample;
  TStringList FFields;    // the table's columns, in column order
  TNameValueList FTypes;  // column = type text
};

void TSessionMaker::ReadParameters() {
  FWorkbook = Param("workbook");
  FFolder = Param("folder");
  FFilter = Param("filter");
  FSheet = Param("sheet");
  FTable = Param("table");
  FSchema = Param("schema");
  FKey = Param("key");
  FOut = Param("out");
  FHeader = YesNo(P, "header", true);
  FCreate = YesNo(P, "create", false);
  FReplace = YesNo(P, "replace", false);
  FOverrides = Overrides(P);
  if (std::string load = Param("load"); !load.empty()) FLoadType = LoadTypeNumber(load);

  // The two tests are equal when both names are missing and also when both are given, so this one
  // comparison demands exactly one of them.
  if (FWorkbook.empty() == FFolder.empty())
    throw TParameterError("give either workbook=FILE or folder=FOLDER");
  if (FTable.empty()) throw TParameterError("give the destination table: table=NAME");
  if (FOut.empty())
    throw TParameterError("give the session file to write: out=FILE.xlf (or .xln for a folder)");
  const std::string ext = ExtractFileExt(FOut);
  if (!FWorkbook.empty() && ext != ".xlf")
    throw TParameterError("out=" + FOut + ": a workbook's session is a .xlf file");
  if (!FFolder.empty() && ext != ".xln")
    throw TParameterError("out=" + FOut + ": a folder's session is a .xln file");
  // 2 is update and 3 is upsert, the load types that must find existing rows. Run checks later
  // that the key is among the mapped fields.
  if ((FLoadType == 2 || FLoadType == 3) && FKey.empty())
    throw TParameterError("load=update and load=upsert need the key field: key=FIELD");
  if (FFilter.empty()) FFilter = "*.xlsx";
  // Tested before the workbook is opened or the database is reached, so a refusal costs nothing.
  if (FileExists(FOut) && !FReplace) {
    throw TParameterError("the session file " + FOut + " exists; give replace=yes to write over it");
  }
}

// Can be called again with another name, so the old lists are emptied first. An empty FFields
// afterwards is how callers learn that the table was not found.
void TSessionMaker::ReadTable() {
  TDBDictionary& dictionary = FDatabase.Dictionary();
  // The logged-on user's schema is kept for lookups and messages. As FSchema is then no longer
  // empty, WriteSession looks at the parameter itself to see whether a schema was given.
  if (FSchema.empty()) FSchema = dictionary.GetCurrentSchema();
  FFields.clear();
  FTypes.Clear();
  const TNameValueStrings types = dictionary.GetDBFieldTypes(FSchema, FTable);
  for (const std::string& line : types.Text()) {
    const size_t eq = line.find('=');
    // "AMOUNT=NUMBER(10,2)" is cut at the first "=" into the field AMOUNT and its type. A line
    // without "=" is taken whole as the name, with an empty type.
    FFields.push_back(line.substr(0, eq));
    FTypes.SetValue(line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 1));
  }
}

// Cleans and checks the name, makes sure that no such table exists, derives column types from the
// sample rows, creates the table and reads it back. ReadSheet and Connect must have run before.
void TSessionMaker::CreateTable() {
  auto creator = TClassRegistry::CreateAs<TTableCreator>(
      DBRoleClassName(FDatabase.KindName(), "TableCreator"), "TTableCreator");
  creator->SetScriptRunner(&FDatabase.ScriptRunner());
  FTable = creator->CleanTableName(FTable);
  if (std::string problem = creator->CheckTableName(FTable); !problem.empty()) throw TParameterError(problem);
  ReadTable();
  if (!FFields.empty()) {
    throw TParameterError("the table " + FTable + " exists already: leave out create=yes to load into it");
  }

  // The cleaned names stay in the order of the sheet's columns, which CreatedMapping relies on
  // when it pairs them by position.
  const TStringList names = creator->CleanFieldNames(FSample.Columns);
  TTableStruct sampled;
  sampled.SetMappedFields(names);
  // Field types are worked out from the sample rows only, so values further down the sheet have no
  // say in the column types.
  sampled.ReadSourceSampleForFieldTypes(FSample.Rows);
  TFieldTypeColumnMap typeMap;

  TTableInfo info;
  info.Schema = FSchema;
  info.TableName = FTable;
  for (const std::string& name : names) {
    // A field for which the samples gave no type becomes a text column.
    std::string type =
        typeMap.ColumnType(FDatabase.KindName(), sampled.FieldType(name).value_or(TFieldType::ftString));
    info.FieldNames.push_back(name);
    info.FieldTypes.SetValues(name, type);
  }
  creator->Build(info);
  // Printed before the table is created, so the user sees the statement even when the database
  // refuses it.
  Out << "Creating the table:\n" << creator->CreateText() << "\n";
  try {
    if (!creator->Create(info)) throw TSourceError("the table " + FTable + " was not created");
  } catch (const TSourceError&) {
    // Passed on unchanged; the handler below would otherwise put its own "could not be created"
    // text in front of the message.
    throw;
  } catch (const std::exception& e) {
    throw TSourceError(std::string("the table could not be created: ") + e.what());
  }
  // Read back from the database, so the mapping and the session use the names and types that the
  // table really has.
  ReadTable();
  if (FFields.empty()) throw TSourceError("the table " + FTable + " was created but can not be found");
}

// The fields of a table made from the sheet are its columns, in order: column i
// feeds field i whatever the names became (repeated headers made unique included).
TColumnMapping TSessionMaker::CreatedMapping() const {
  TColumnMapping m;
  // Stops at the shorter of the two lists, so both indexes of each pair are valid.
  for (size_t i = 0; i < FSample.Columns.size() && i < FFields.size(); ++i)
    m.Pairs.push_back({static_cast<int>(i), static_cast<int>(i)});
  return m;
}

// Only reports; the mapping is not changed. Run also calls it when no pair was found, so the user
// sees the unmapped names before the error.
void TSessionMaker::PrintMapping(const TColumnMapping& m) const {
  Out << "Mapping" << (m.ByPosition ? " (by position: no column name matched a field)" : "") << ":\n";
  // Columns by their letter and header name, as the workbook shows them.
  for (const TColumnFieldPair& p : m.Pairs) {
    Out << "  " << SourcePlace("", -1, p.Column, FSample.Columns[p.Column]) << " -> " << FFields[p.Field]
        << " (" << FTypes.Value(FFields[p.Field]) << ")\n";
  }
  if (!m.UnmappedColumns.empty()) {
    TStringList unmapped;
    // Goes by index rather than by name, as the column's place in the sheet is part of what is
    // printed.
    for (int column : m.UnmappedColumnIndexes)
      unmapped.push_back(SourcePlace("", -1, column, FSample.Columns[static_cast<size_t>(column)]));
    Out << "Columns not mapped (not loaded): " << JoinStrings(unmapped, ", ") << "\n";
    Out << "  map one with map=Column:FIELD, or edit SelectedColumnNames, Columns and DestFields of the "
           "session\n";
  }
  if (!m.UnmappedFields.empty())
    Out << "Fields without a column: " << JoinStrings(m.UnmappedFields, ", ") << "\n";
}

// Builds parallel lists from the pairs, entry n of each belonging to the same pair, and joins them
// with "|". Everything that can be refused is refused before the temporary file is started.
void TSessionMaker::WriteSession(const TColumnMapping& m) {
  TTableStruct dest;
  dest.SetKindName(FDatabase.KindName());
  for (const std::string& f : FFields) {
    // Only date fields get a type here, because dest serves nothing but the date format proposals
    // below.
    if (IsDateColumnType(FTypes.Value(f))) dest.SetFieldType(f, TFieldType::ftDateTime);
  }
  TStringList columns, names, destFields;
  for (const TColumnFieldPair& p : m.Pairs) {
    const std::string& field = FFields[p.Field];
    const std::string type = FTypes.Value(field);
    // Mapping indexes start at 0 and the session's column numbers at 1, so the sheet's first
    // column is stored as "1".
    columns.push_back(IntToStr(p.Column + 1));
    names.push_back(FSample.Columns[p.Column]);
    std::string format;
    if (IsDateColumnType(type)) {
      const TProposedFormat proposed = ProposedDateFormat(dest, field, p.Column, FSample);
      format = proposed.Format;
      Out << "Date field " << field << ": " << format << " (" << proposed.Why << ")\n";
    }
    // A date field gives "ORDER_DATE,DATE,auto detect," and a number gives "AMOUNT,NUMBER,,":
    // name, type without size, date format and an empty last part. The commas stay even when a
    // part is empty.
    destFields.push_back(field + "," + TypeWord(type) + "," + format + ",");
  }
  // The names are joined with "|" below, so a name that holds one would be read back as two and
  // shift the columns after it.
  for (const std::string& n : names) {
    if (n.find('|') != std::string::npos)
      throw TSourceError("the column name " + n + " holds \"|\", which a session can not store");
  }

  // Written afresh, keys in the order the program saves them.
  const std::string temp = FOut + ".tmp";
  // The session is built under a temporary name in the same folder and then renamed, so a run that
  // stops halfway does not leave a partly written file under the session's name. A leftover from
  // such a run is removed first.
  std::error_code ec;
  fs::remove(temp, ec);
  {
    TIniFile ini(temp);
    const char* s = "Load";
    const bool folder = !FFolder.empty();
    ini.WriteString(s, "ConvertType", folder ? "ExcelSetToTable" : "ExcelToTable");
    ini.WriteString(s, "SourceType", folder ? "ExcelSet" : "Excel");
    ini.WriteString(s, "DestType", "Table");
    ini.WriteString(s, "SourceStoreType", "");
    if (folder) {
      // Made absolute, so the session does not depend on the folder from which it is later run.
      ini.WriteString(s, "DataFolder", fs::absolute(FFolder).lexically_normal().string());
      ini.WriteString(s, "Recursive", "0");
      ini.WriteString(s, "Filter", FFilter);
      ini.WriteString(s, "MoveFiles", "0");
      ini.WriteString(s, "MoveToFolder", "");
    }
    ini.WriteString(s, "Columns", JoinStrings(columns, "|"));
    ini.WriteString(s, "SelectedColumnNames", JoinStrings(names, "|"));
    ini.WriteString(s, "MapColumns", "1");
    // For a folder this is the first matching workbook, the one whose sheet and columns were
    // sampled.
    ini.WriteString(s, "SourceFile", fs::absolute(FSample.Workbook).lexically_normal().string());
    ini.WriteString(s, "SourceUrl", "");
    ini.WriteString(s, "Sheet", SheetKeyValue(FSample.Sheet));
    ini.WriteString(s, "Header", FHeader ? "-1" : "0");
    // The schema as it matched; none given stays none (the logged-on user's at run time).
    ini.WriteString(s, "DestSchema", Param("schema").empty() ? std::string() : FSchema);
    ini.WriteString(s, "DestTable", FTable);
    ini.WriteString(s, "LoadType", IntToStr(FLoadType));
    // Written only for update and upsert, in capitals: key=order_id is stored as ORDER_ID.
    if (FLoadType == 2 || FLoadType == 3) ini.WriteString(s, "UpdateKey", UpperCase(FKey));
    ini.WriteString(s, "SaveTo", "Database Table");
    ini.WriteString(s, "SaveToSqlFile", "");
    ini.WriteString(s, "SqlToSqlEncoding", "");
    ini.WriteString(s, "DestFields", JoinStrings(destFields, "|"));
    ini.WriteString(s, "LoadRowsType", "All");
    ini.WriteString(s, "LoadRows", "0");
    ini.WriteString(s, "SkipRows", "0");
    ini.WriteString(s, "ErrorsToAllow", "50");
    ini.WriteString(s, "LogFile", "");
  }
  // As a save over a session does: the old version stays in the .bak file.
  if (FileExists(FOut)) fs::copy_file(FOut, FOut + ".bak", fs::copy_options::overwrite_existing, ec);
  fs::rename(temp, FOut, ec);
  if (ec) {
    fs::remove(temp, ec);
    throw Exception("can not write the session file " + FOut + ": " + ec.message());
  }
}

void TSessionMaker::Connect() {
  TDBLogonOption& logon = FDatabase.Logon().LogonOption();
  logon.LoadFromParams(P);
  // Missing or bad logon values are found before connecting, so they count as a wrong parameter;
  // only a refused connection becomes a TLogonError.
  if (!logon.CheckLogonValues()) throw TParameterError(logon.CheckMessage());
  try {
    FDatabase.Logon().LogonFromParams(P);
  } catch (const std::exception& e) {
    throw TLogonError(e.what());
  }
}

int TSessionMaker::Run() {
  ReadParameters();
  // The sheet first: a missing workbook or sheet needs no database.
  if (!FFolder.empty()) {
    if (!DirectoryExists(FFolder)) throw TSourceError("the folder " + FFolder + " does not exist");
    TFolderScanner scanner;
    std::string folder = FFolder;
    // FFolder is not empty here, as ReadParameters demands a folder or a workbook, so back() is
    // valid.
    if (folder.back() != '/') folder += '/';
    scanner.Configure(folder, FFilter, false);
    scanner.Scan();
    if (scanner.FirstFile().empty())
      throw TSourceError("no workbook in " + FFolder + " matches " + FFilter +
                         " (give another mask with filter=)");
    // The first match stands for the whole folder: its sheet name and columns are the ones that
    // the session stores.
    FSample = ReadSheet(scanner.FirstFile(), FSheet, FHeader);
  } else {
    FSample = ReadSheet(FWorkbook, FSheet, FHeader);
  }
  if (FSample.Columns.empty()) throw TSourceError("the sheet " + FSample.Sheet + " has no columns");

  Connect();
  // A dictionary error from the database is turned into a TSourceError. The two handlers before it
  // let errors pass that already carry the right status.
  try {
    if (FCreate) {
      CreateTable();
    } else {
      // Oracle keeps unquoted names in capitals: the schema and the table as typed, else
      // both in capitals.
      ReadTable();
      // The second lookup is made only when capitals change something. With table=orders the first
      // lookup finds nothing, FTable becomes ORDERS, and that spelling goes into the session.
      if (FFields.empty() && (FTable != UpperCase(FTable) || FSchema != UpperCase(FSchema))) {
        FTable = UpperCase(FTable);
        FSchema = UpperCase(FSchema);
        ReadTable();
      }
      if (FFields.empty()) {
        throw TSourceError(
            "the table " + (FSchema.empty() ? "" : FSchema + ".") + FTable +
            " does not exist; create it first, or give create=yes to create it from the sheet");
      }
    }
  } catch (const TParameterError&) {
    throw;
  } catch (const TSourceError&) {
    throw;
  } catch (const std::exception& e) {
    throw TSourceError(e.what());
  }

  const TColumnMapping mapping =
      FCreate ? CreatedMapping() : MapColumnsToFields(FSample.Columns, FFields, FOverrides);
  // Tested before the pairs are used, so a bad map= value is reported as a wrong parameter and not
  // as a failed mapping. All problems are shown together, one to a line.
  if (!mapping.Problems.empty()) throw TParameterError(JoinStrings(mapping.Problems, "\n"));
  if (mapping.Pairs.empty()) {
    PrintMapping(mapping);
    throw TSourceError("no column could be mapped to a field of " + FTable +
                       "; map them with map=Column:FIELD");
  }
  if (!FKey.empty()) {
    bool keyMapped = false;
    // The key is compared without regard to case. A key is checked whenever one is given, even for
    // append and replace, which do not store it.
    for (const TColumnFieldPair& p : mapping.Pairs) keyMapped = keyMapped || SameText(FFields[p.Field], FKey);
    if (!keyMapped) throw TParameterError("key=" + FKey + ": the key field must be one of the mapped fields");
  }
  PrintMapping(mapping);
  WriteSession(mapping);
  Out << "Session file " << fs::absolute(FOut).lexically_normal().string() << " written.\n";
  return SessionMade;
}

}  // namespace

// The entry point: it answers help first, then checks the parameter names, then runs one
// TSessionMaker. No exception derived from std::exception leaves the run; each ends as a message
// on err and a status.
int MakeSessionFile(const TStringList& params, std::ostream& out, std::ostream& err) {
  if (std::any_of(params.begin(), params.end(),
                  [](const std::string& p) { return p == "--help" || p == "-h"; })) {
    out << "Usage: quillmet-session workbook=FILE [sheet=NAME] table=NAME [schema=S]\n"
           "                        [load=append|replace|update|upsert] [key=FIELD] [header=yes|no] "
           "[create=yes]\n"
           "                        [map=Column:FIELD ...] [replace=yes] out=SESSION.xlf LOGON\n"
           "       quillmet-session folder=DIR [filter=*.xlsx] ... out=SESSION.xln LOGON\n"
           "LOGON: oracle_username=USER oracle_password=PASS oracle_database=DB (as for quillmet).\n"
           "Exit status: 0 written; 1 a parameter is wrong; 2 logon failed; 3 workbook, sheet or table\n"
           "not readable, or the table not created; 4 the session file not written. See man "
           "quillmet-session.\n";
    return SessionMade;
  }
  // Unknown names are collected rather than refused one by one, so the user sees every misspelling
  // in one run.
  TStringList unknown;
  for (const std::string& p : params) {
    const size_t eq = p.find('=');
    const std::string name = eq == std::string::npos ? p : p.substr(0, eq);
    if (std::none_of(KnownNames.begin(), KnownNames.end(),
                     [&](const std::string& k) { return SameText(k, name); }))
      unknown.push_back(name);
  }
  if (!unknown.empty()) {
    for (const std::string& n : unknown) err << "quillmet-session: unknown parameter \"" << n << "\"\n";
    err << "quillmet-session: known parameters: " << JoinStrings(KnownNames, ", ") << "\n";
    return SessionBadParameters;
  }
  try {
    return TSessionMaker(params, out).Run();
  } catch (const TParameterError& e) {
    err << "quillmet-session: " << e.what() << "\n";
    return SessionBadParameters;
  } catch (const TSourceError& e) {
    err << "quillmet-session: " << e.what() << "\n";
    return SessionSourceFailed;
  } catch (const TLogonError& e) {
    err << "quillmet-session: " << e.what() << "\n";
    return SessionLogonFailed;
  } catch (const std::exception& e) {
    // What is left: writing the file.
    err << "quillmet-session: " << e.what() << "\n";
    return SessionWriteFailed;
  }
}

}  // namespace qm
