/*
 * Carries the create-table dialog from setup to the created table. Setup takes the creator, the
 * catalog and a proposed name, and FillColumns or LoadTableInfo turns field descriptions into grid
 * rows. OK runs CheckInput over the grids, then BuildTableInfo copies them into a TTableInfo that
 * the creator turns into statements, while the SQL view builds from the same copy without creating
 * anything. Schema reading and table creation run as worker jobs that share a result object with
 * their completion callbacks. Those callbacks first test FAlive, because the adapter may be gone
 * when they arrive. The creator has to be set before rows are filled.
 */
#include "ui/main/UCreateTableDlgAdapter.h"

#include <algorithm>

#include "common/UException.h"
#include "common/ULog.h"
#include "db/UUniSqlExecutor.h"
#include "dbwrite/UTableCreator.h"
#include "ui/common/UGuiErrors.h"
#include "ui/common/UQtText.h"
#include "ui/common/UUserPrompts.h"
#include "ui/common/UWorker.h"

namespace qm::ui {

namespace {

// Accepts the "-1" that BuildTableInfo writes as well as "1" and "true" in either case. Anything
// else, including an empty value, counts as off.
bool IsFlagSet(const std::string& v) {
  std::string t = Trim(v);
  return t == "-1" || t == "1" || SameText(t, "true");
}

// Splits at the first '=', so "a=b=c" gives "a" and "b=c". A line without '=' is all name with an
// empty second part, which FillColumns replaces with the creator's default type.
std::pair<std::string, std::string> SplitPair(const std::string& line) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) return {line, ""};
  return {line.substr(0, eq), line.substr(eq + 1)};
}

// Forwards statements to the creator's runner and counts those that ran, so
// that a failure can be placed: none ran -> CREATE TABLE failed; k ran -> the
// k-th further statement (an index) failed after the table was created.
class TCountingRunner : public TSqlExecutor {
 public:
  // Borrows inner without owning it, so inner must outlive this object.
  explicit TCountingRunner(TSqlExecutor* inner) : FInner(inner) {}
  bool Run(const std::string& text) override {
    bool ok = FInner->Run(text);
    // Counted after the inner call returns, so a statement that throws is not counted. CreateTable
    // relies on this to find the statement that failed.
    ++Ran;
    return ok;
  }
  size_t Ran = 0;

 private:
  TSqlExecutor* FInner;
};

// The name in "create [unique ]index <name> on ...", as the creator built it.
std::string IndexNameOf(const std::string& statement) {
  // The search runs on a lowered copy and the cut is made in the original, so the name keeps its
  // case: create unique index "IX_a" on t (a) gives IX_a. A statement without "index " comes back
  // whole.
  const std::string lower = LowerCase(statement);
  size_t at = lower.find("index ");
  if (at == std::string::npos) return statement;
  at += 6;
  size_t end = lower.find(" on ", at);
  std::string name = Trim(statement.substr(at, end == std::string::npos ? std::string::npos : end - at));
  // Created names are quoted identifiers; the message names the index as the user typed it.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
  return name;
}

// The creator's statements as the SQL view shows them: CREATE TABLE, then one line per further statement.
std::string StatementText(const TTableCreator& creator) {
  // Reads what the creator's last Build or Create left behind, so one of them must have run first.
  std::string text = ReplaceAll(creator.CreateText(), "\r\n", "\n");
  for (const std::string& index : creator.IndexTexts()) text += "\n" + index;
  return text;
}

// When an earlier row holds the same name (compared exactly: ID and id differ), the message naming
// both rows (from 1); otherwise empty.
std::string DuplicateMessage(const char* what, const TStringList& earlier, const std::string& name, int row) {
  // The position in earlier serves as the row number, so the caller must add exactly one name for
  // each row already passed. With earlier holding id and name, a third row (row = 2) named id
  // reports row 1 and row 3.
  auto at = std::find(earlier.begin(), earlier.end(), name);
  if (at == earlier.end()) return "";
  return std::string("Duplicate ") + what + " name \"" + name + "\" at row " +
         IntToStr(static_cast<int64_t>(at - earlier.begin() + 1)) + " and row " + IntToStr(row + 1);
}

// Filled by the creation job and read by its OnDone callback. Created can be true together with a
// FailedIndex: the table is there but an index is missing.
struct TCreateResult {
  bool Created = false;
  std::string Statements;
  std::string FailedIndex;  // set when the table was created and an index failed
  std::string ServerText;
};

}  // namespace

// Shortens by code points, not bytes, so a multi-byte character is not cut in half. With maxLength
// 12 and suffixWidth 4, "customer" becomes "customer_001" and "customer_001" becomes
// "customer_002". A suffix counts on only when it lies beyond the kept head: with maxLength 30,
// "id_001" fits whole and becomes "id_001_001".
std::string MakeUniqueName(const std::string& name, size_t maxLength, size_t suffixWidth) {
  const size_t keep = maxLength > suffixWidth ? maxLength - suffixWidth : 0;
  std::string head = CodePointLeft(name, keep);
  int64_t n = 1;
  if (CodePointCount(name) > keep) {
    std::string rest = name.substr(head.size());
    if (rest.size() > 1 && rest[0] == '_') {
      std::string digits = rest.substr(1);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Digits too large for 64 bits give no value here, and the number stays 1.
        if (auto v = TryStrToInt64(digits)) n = *v + 1;
      }
    }
  }
  std::string number = IntToStr(n);
  if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
  return head + "_" + number;
}

// The message form is a child of the dialog and is deleted with it. FAlive holds the only strong
// reference; jobs keep weak ones and so can tell when the adapter is gone.
TCreateTableDlgAdapter::TCreateTableDlgAdapter(QWidget* parent)
    : FDialog(new TCreateTableDlg(parent)),
      FMessageForm(new TSqlMessageForm(FDialog)),
      FParent(parent),
      FAlive(std::make_shared<bool>(true)) {
  // The dialog is also the context object of both connections, so the lambdas holding this are
  // disconnected once the dialog is destroyed.
  QObject::connect(FDialog, &TCreateTableDlg::okRequested, FDialog, Guarded([this] { Ok(); }));
  QObject::connect(FDialog, &TCreateTableDlg::viewSqlRequested, FDialog, Guarded([this] { ShowSql(); }));
}

TCreateTableDlgAdapter::~TCreateTableDlgAdapter() {
  // Expires the jobs' weak references before anything is torn down, so a late callback returns
  // without touching the adapter.
  FAlive.reset();
  // The QPointer is null if the Qt parent has already deleted the dialog, and deleting null does
  // nothing.
  delete FDialog.data();
}

TWorker& TCreateTableDlgAdapter::Worker() {
  // The first answer is cached, so later calls stay on the same worker even if the window
  // hierarchy changes.
  if (FWorker) return *FWorker;
  for (QObject* o = FParent; o; o = o->parent()) {
    // Looks only at direct children of each ancestor, starting with the parent itself, so the
    // nearest window's worker wins over one further up.
    if (auto* w = o->findChild<TWorker*>(QString(), Qt::FindDirectChildrenOnly)) {
      FWorker = w;
      return *FWorker;
    }
  }
  FOwnWorker = std::make_unique<TWorker>();
  FWorker = FOwnWorker.get();
  return *FWorker;
}

// --- setting up ---------------------------------------------------------------------

void TCreateTableDlgAdapter::Setup(TDBDictionary* dictionary, TTableCreator* creator,
                                   const std::string& tableName) {
  // The creator goes first: a null one throws before anything is shown, and SetTableName needs it
  // to clean the proposed name.
  SetTableCreator(creator);
  SetCatalog(dictionary);
  SetTableName(tableName);
}

void TCreateTableDlgAdapter::SetFieldList(const TStringList& fields) {
  FillColumns(fields);
}

void TCreateTableDlgAdapter::SetViewOnly(bool viewOnly) {
  FDialog->SetViewOnly(viewOnly);
}

void TCreateTableDlgAdapter::SetTableCreator(TTableCreator* creator) {
  if (!creator) throw Exception("Cannot create a table: no table creator was given.");
  FCreator = creator;
  FDialog->SetTypeList(Q(creator->TypeList()));
  FDialog->SetFeatures(creator->SupportsAutoInc(), creator->SupportsDefault(), creator->SupportsNotNull(),
                       creator->SupportsIndex());
  FDialog->SetFieldTypeChoices(Q(creator->FieldTypeChoices()));
}

void TCreateTableDlgAdapter::SetCatalog(TDBDictionary* dictionary) {
  FDictionary = dictionary;
  // A missing catalog is allowed and just hides the schema controls, as a database without a
  // server does.
  const bool shown = dictionary && dictionary->IsServerDatabase();
  FDialog->SetSchemaVisible(shown);
  if (!shown) return;
  // Until the list arrives the schema the catalog names is the one offered.
  const std::string current = dictionary->CurrentSchema;
  FDialog->SetSchemas(current.empty() ? QStringList() : QStringList{Q(current)}, Q(current));
  LoadSchemas();
}

void TCreateTableDlgAdapter::LoadSchemas() {
  if (!FDictionary) return;
  struct TSchemas {
    TStringList Names;
    std::string Current;
  };
  auto result = std::make_shared<TSchemas>();
  TDBDictionary* dictionary = FDictionary;
  // Read here, before the job starts, so that the job works on its own copy of the name.
  const std::string wanted = dictionary->CurrentSchema;
  std::weak_ptr<bool> alive = FAlive;
  // Another job on the connection: the catalog's schema stays the only one offered.
  if (Worker().Busy()) return;
  TJob job;
  job.Title = "Reading schemas ...";
  job.Run = [dictionary, result, wanted](TJobContext&) {
    result->Names = dictionary->GetSchemas();
    // The database is asked for its current schema only when the catalog names none.
    result->Current = wanted.empty() ? dictionary->GetCurrentSchema() : wanted;
  };
  job.OnDone = [this, alive, result] {
    if (alive.expired()) return;
    // A table description loaded meanwhile names the schema to show.
    FDialog->SetSchemas(Q(result->Names), Q(FShownSchema.empty() ? result->Current : FShownSchema));
  };
  job.OnFinally = [this, alive] {
    if (!alive.expired()) FDialog->SetBusy(false);
  };
  Worker().Start(std::move(job));
  // The false for holdOpen lets the user close the dialog while the schemas are still being read.
  FDialog->SetBusy(true, "Reading schemas ...", false);
}

void TCreateTableDlgAdapter::SetTableName(const std::string& name) {
  // Without a creator the name is shown as given.
  FDialog->SetTableName(Q(FCreator ? FCreator->CleanTableName(name) : name));
}

std::string TCreateTableDlgAdapter::UniqueFieldName(const std::string& name, TStringList& used) const {
  // Cleaning comes before the comparison, since two different raw names can clean to the same one.
  // The caller passes the same used list for every row of a grid. Names are compared exactly, so
  // "ID" and "id" both stay.
  std::string unique = FCreator->CleanFieldName(name);
  // Each round renames the previous result, not the original. Three fields cleaned to "id" with a
  // limit of 30 become "id", "id_001" and "id_001_001".
  while (std::find(used.begin(), used.end(), unique) != used.end())
    unique = MakeUniqueName(unique, FCreator->MaxFieldNameLength(), 4);
  used.push_back(unique);
  return unique;
}

void TCreateTableDlgAdapter::FillColumns(const TStringList& fields) {
  // The grids are cleared before the empty check, so an empty list leaves an empty dialog and not
  // the former rows.
  FDialog->ClearGrids();
  FDialog->ClearDetectedTypes();
  if (fields.empty()) return;
  TStringList used;
  for (const std::string& line : fields) {
    auto [rawName, rawType] = SplitPair(line);
    TCreateTableDlg::TColumnRow row;
    row.FieldName = Q(UniqueFieldName(rawName, used));
    row.DataType = Q(rawType.empty() ? FCreator->DefaultType() : rawType);
    // Remembered under the unique name shown in the grid, because the raw name may differ from it
    // after cleaning or numbering.
    FDialog->RememberDetectedType(row.FieldName, row.DataType);
    FDialog->AddColumnRow(row);
  }
  FDialog->SelectAutoDetect();
  FDialog->ShowPage(TCreateTablePage::Columns);
}

void TCreateTableDlgAdapter::LoadTableInfo(const TTableInfo& info) {
  // Kept for a schema list that is still loading: its OnDone selects this schema instead of the
  // current one.
  FShownSchema = info.Schema;
  FDialog->SelectSchema(Q(info.Schema));
  SetTableName(info.TableName);
  FDialog->ClearGrids();
  FDialog->ClearDetectedTypes();
  // Without fields the indexes are not loaded either, and both grids stay empty.
  if (info.FieldNames.empty()) return;
  TStringList used;
  for (const std::string& field : info.FieldNames) {
    TCreateTableDlg::TColumnRow row;
    row.FieldName = Q(UniqueFieldName(field, used));
    // Attributes are looked up by the raw field name from info, while the row shows the cleaned,
    // unique one.
    std::string type = info.FieldTypes.Values(field);
    row.DataType = Q(type.empty() ? FCreator->DefaultType() : type);
    FDialog->RememberDetectedType(row.FieldName, row.DataType);
    row.Default = Q(info.Defaults.Values(field));
    row.NotNull = IsFlagSet(info.NotNulls.Values(field));
    row.PrimaryKey = IsFlagSet(info.PrimaryKeys.Values(field));
    row.AutoInc = IsFlagSet(info.AutoIncs.Values(field));
    FDialog->AddColumnRow(row);
  }
  FDialog->SelectAutoDetect();
  for (const std::string& line : info.Indexes.Text()) {
    auto [index, columns] = SplitPair(line);
    // The kind is set explicitly: whatever is not "UNIQUE" in either case, including an empty
    // kind, loads as a non-unique index.
    FDialog->AddIndexRow(
        {Q(index), Q(FCreator->NormalizeName(columns)), SameText(Trim(info.Kinds.Values(index)), "UNIQUE")});
  }
  FDialog->ShowPage(TCreateTablePage::Columns);
}

// --- checks -------------------------------------------------------------------------

bool TCreateTableDlgAdapter::Fail(const std::string& message) {
  // The result is false in every case, so a check can report and leave in a single return.
  Prompts().Info(message);
  return false;
}

// Stops at the first problem, going through the table name, then the columns row by row, then the
// indexes. Names and types are trimmed before testing, just as BuildTableInfo trims them, so what
// passes here is what gets built.
bool TCreateTableDlgAdapter::CheckInput() {
  if (!FCreator) throw Exception("Cannot create a table: no table creator was given.");
  TCreateTableDlg& d = *FDialog;
  using P = TCreateTablePage;
  const std::string table = Trim(S(d.TableName()));
  if (table.empty()) {
    d.FocusTableName();
    return Fail("Please input Table Name");
  }
  if (std::string m = FCreator->CheckTableName(table); !m.empty()) {
    d.FocusTableName();
    return Fail(m);
  }
  if (d.ColumnRowCount() == 0) {
    d.FocusColumnsGrid();
    return Fail("No Field, Please add");
  }
  const TStringList& lobTypes = FCreator->LobTypes();
  TStringList names;
  for (int i = 0; i < d.ColumnRowCount(); ++i) {
    const auto row = d.ColumnRow(i);
    const std::string name = Trim(S(row.FieldName));
    const std::string type = Trim(S(row.DataType));
    const std::string rowText = IntToStr(i + 1);
    if (name.empty()) {
      d.SelectCell(P::Columns, TCreateTableDlg::colFieldName, i);
      return Fail("Please input Field Name, Row: " + rowText);
    }
    if (std::string m = FCreator->CheckFieldName(name); !m.empty()) {
      d.SelectCell(P::Columns, TCreateTableDlg::colFieldName, i);
      return Fail(m + " Row: " + rowText);
    }
    // A type of blanks would silently become the default type: it counts as none.
    if (type.empty()) {
      d.SelectCell(P::Columns, TCreateTableDlg::colDataType, i);
      return Fail("Please select Data Type, Row: " + rowText);
    }
    // The whole type text is compared with the creator's list, ignoring case.
    if (row.PrimaryKey && std::any_of(lobTypes.begin(), lobTypes.end(),
                                      [&](const std::string& lob) { return SameText(lob, type); })) {
      d.ShowPage(P::Columns);
      // The cell is selected after the message here, so the result of Fail is not returned
      // directly.
      Fail("can not set primary key to data type " + type);
      d.SelectCell(P::Columns, TCreateTableDlg::colPrimaryKey, i);
      return false;
    }
    if (std::string m = DuplicateMessage("column", names, name, i); !m.empty()) {
      d.SelectCell(P::Columns, TCreateTableDlg::colFieldName, i);
      return Fail(m);
    }
    // Added only once the row has passed every check, which keeps list positions equal to row
    // numbers for DuplicateMessage.
    names.push_back(name);
  }
  TStringList indexes;
  for (int i = 0; i < d.IndexRowCount(); ++i) {
    const auto row = d.IndexRow(i);
    const std::string name = Trim(S(row.IndexName));
    const std::string rowText = IntToStr(i + 1);
    if (name.empty()) {
      d.SelectCell(P::Indexes, TCreateTableDlg::colIndexName, i);
      return Fail("Please input Index Name, Row: " + rowText);
    }
    if (std::string m = FCreator->CheckIndexName(name); !m.empty()) {
      d.SelectCell(P::Indexes, TCreateTableDlg::colIndexName, i);
      return Fail(m + " Row: " + rowText);
    }
    if (Trim(S(row.Columns)).empty()) {
      d.SelectCell(P::Indexes, TCreateTableDlg::colIndexColumns, i);
      return Fail("Please input Columns, Row: " + rowText);
    }
    if (std::string m = DuplicateMessage("index", indexes, name, i); !m.empty()) {
      d.SelectCell(P::Indexes, TCreateTableDlg::colIndexName, i);
      return Fail(m);
    }
    indexes.push_back(name);
  }
  return true;
}

TTableInfo TCreateTableDlgAdapter::BuildTableInfo() const {
  // Copies the grids without checking them. Column and index attributes are stored by name, so
  // names need to be unique, which CheckInput establishes on the OK path.
  TTableInfo info;
  const TCreateTableDlg& d = *FDialog;
  info.Schema = S(d.Schema());
  info.TableName = Trim(S(d.TableName()));
  // IsFlagSet reads these values back when such a description is loaded.
  auto flag = [](bool b) { return b ? "-1" : "0"; };
  for (int i = 0; i < d.ColumnRowCount(); ++i) {
    const auto row = d.ColumnRow(i);
    const std::string name = Trim(S(row.FieldName));
    info.FieldNames.push_back(name);
    info.FieldTypes.SetValues(name, Trim(S(row.DataType)));
    info.NotNulls.SetValues(name, flag(row.NotNull));
    info.PrimaryKeys.SetValues(name, flag(row.PrimaryKey));
    info.AutoIncs.SetValues(name, flag(row.AutoInc));
    info.Defaults.SetValues(name, Trim(S(row.Default)));
  }
  for (int i = 0; i < d.IndexRowCount(); ++i) {
    const auto row = d.IndexRow(i);
    const std::string name = Trim(S(row.IndexName));
    info.Indexes.SetValues(name, Trim(S(row.Columns)));
    info.Kinds.SetValues(name, row.Unique ? "UNIQUE" : "NON_UNIQUE");
  }
  return info;
}

// --- statements ---------------------------------------------------------------------

void TCreateTableDlgAdapter::ShowSql() {
  if (!FCreator) throw Exception("Cannot build the statements: no table creator was given.");
  TTableInfo info = BuildTableInfo();
  // Constraint and index names are the creator's: the view shows what OK would run.
  FCreator->Build(info);
  // Comes after Build, which leaves the statement texts in the creator.
  FDialog->ShowSql(Q(StatementText(*FCreator)));
}

void TCreateTableDlgAdapter::Ok() {
  if (FDialog->ViewOnly()) {
    FDialog->accept();
    return;
  }
  // Reset before the checks, so a rejected input cannot leave an earlier success standing.
  FCreated = false;
  if (!CheckInput()) return;
  CreateTable();
}

void TCreateTableDlgAdapter::CreateTable() {
  // The widgets are read here, before the job starts. The job and OnDone then share this copy, so
  // the names reported are the names that were created.
  auto info = std::make_shared<TTableInfo>(BuildTableInfo());
  auto result = std::make_shared<TCreateResult>();
  TTableCreator* creator = FCreator;
  std::weak_ptr<bool> alive = FAlive;
  TJob job;
  job.Title = "Creating table " + info->TableName + " ...";
  job.Run = [creator, info, result](TJobContext&) {
    TSqlExecutor* runner = creator->ScriptRunner();
    // Without a script runner nothing can be counted, so an exception leaves the job as it is and
    // no failed index is recorded.
    if (!runner) {
      result->Created = creator->Create(*info);  // raises the creator's own message
      return;
    }
    TCountingRunner counting(runner);
    struct TRestore {
      TTableCreator* Creator;
      TSqlExecutor* Runner;
      // Puts the original runner back on every way out, exceptions included. Being declared after
      // counting, restore is destroyed first, so the creator does not keep a pointer to a dead
      // local.
      ~TRestore() { Creator->SetScriptRunner(Runner); }
    } restore{creator, runner};
    creator->SetScriptRunner(&counting);
    try {
      result->Created = creator->Create(*info);
    } catch (const std::exception& e) {
      const TStringList& indexTexts = creator->IndexTexts();
      // CREATE TABLE is the first statement counted, so Ran - 1 indexes succeeded. With three
      // indexes and Ran = 2, the table and the first index went through and indexTexts[1] failed.
      // Ran = 0 means the table itself failed, and Ran = 4 means all statements ran and the error
      // came from elsewhere; both are passed on.
      if (counting.Ran == 0 || counting.Ran > indexTexts.size()) throw;
      // The table exists: the caller must learn of it even though an index is missing.
      result->Created = true;
      result->FailedIndex = IndexNameOf(indexTexts[counting.Ran - 1]);
      result->ServerText = e.what();
    }
    result->Statements = StatementText(*creator);
  };
  job.OnDone = [this, alive, info, result] {
    if (alive.expired()) return;
    // Reached when Create returned false without raising.
    if (!result->Created) {
      Prompts().Error("Table " + info->TableName + " was not created.");
      return;
    }
    // Set for a failed index too, since the table exists and ShowModal has to report it.
    FCreated = true;
    FCreatedTableName = info->TableName;
    FCreatedSchemaName = info->Schema;
    if (!result->FailedIndex.empty()) {
      std::string message = "Table " + info->TableName + " created; index " + result->FailedIndex +
                            " failed: " + result->ServerText;
      TLog::Global().Error(message);
      Prompts().Error(message);
    } else {
      FMessageForm->SetMessage("Table created.");
      FMessageForm->SetSql(Q(result->Statements));
      FMessageForm->exec();
    }
    // Closes even when an index failed, because pressing OK again would try to create a table that
    // already exists.
    FDialog->accept();
  };
  job.OnFinally = [this, alive] {
    if (!alive.expired()) FDialog->SetBusy(false);
  };
  // Taken before the move below, which leaves job.Title unspecified.
  const QString status = Q(job.Title);
  Worker().Start(std::move(job));
  FDialog->SetBusy(true, status);
}

bool TCreateTableDlgAdapter::ShowModal() {
  FCreated = false;
  FCreatedTableName.clear();
  FDialog->exec();
  // The dialog's own result code is ignored: cancelling and closing a view-only dialog both give
  // false, and only a created table gives true.
  return FCreated;
}

}  // namespace qm::ui
