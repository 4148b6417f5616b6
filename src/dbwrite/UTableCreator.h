// Creation of a new table from a table definition (TTableInfo) filled by the
// create-table dialog: cleaning and checking of table, field and index names,
// the column types offered, the CREATE TABLE and CREATE INDEX texts and their
// run through the destination's script runner (not owned). TTableCreator
// answers for a kind that knows nothing special; UOracleTableCreator for Oracle.
#pragma once

#include <memory>
#include <string>

#include "common/UClassRegistry.h"
#include "common/UTextUtils.h"
#include "db/UDBDictionary.h"

namespace qm {

class TDBHelper;
class TSqlExecutor;

// One field while the statement is built.
struct TFieldInfo {
  std::string Name;
  std::string FieldType;
  bool NotNull = false;
  bool PrimaryKey = false;
  bool AutoInc = false;
  std::string Default;  // trimmed
};

class TTableCreator : public TObject {
 public:
  TTableCreator();
  ~TTableCreator() override;
  TTableCreator(const TTableCreator&) = delete;
  TTableCreator& operator=(const TTableCreator&) = delete;

  // --- names
  std::string CleanTableName(const std::string& name) const;
  // A field name for a column header that can be typed unquoted: letters (upper-cased, other
  // scripts too), digits and "_", beginning with a letter, within the kind's length and
  // 128 bytes, never a reserved word; any other character becomes "_".
  std::string CleanFieldName(const std::string& name) const;
  // CleanFieldName of every header, then made unique as Build makes them ("_2", "_3", ...).
  TStringList CleanFieldNames(const TStringList& names) const;
  // Empty when the name is acceptable, otherwise the reason.
  std::string CheckTableName(const std::string& name) const;
  std::string CheckFieldName(const std::string& name) const;
  std::string CheckIndexName(const std::string& name) const;

  // --- statements
  // Makes the create text and the index texts of a definition. NOT NULL is recomputed on the
  // definition itself (primary-key columns and columns of single-column unique indexes).
  // Raises for a column type that is not a plain type text.
  void Build(TTableInfo& info);
  // Build, then run the create text and, when it ran, each index text in order; the result
  // is the create text's success. A failing statement raises its server message.
  bool Create(TTableInfo& info);
  const std::string& CreateText() const { return FCreateText; }
  const TStringList& IndexTexts() const { return FIndexTexts; }

  // --- what the dialog offers
  const TStringList& TypeList();
  const TStringList& LobTypes();
  // The type of a field whose type is empty: the setting DefaultFieldType when it is not empty.
  std::string DefaultType() const;
  // The default type and the text LOB type, both lower-cased.
  TStringList FieldTypeChoices();

  virtual void SetScriptRunner(TSqlExecutor* runner) { FScriptRunner = runner; }
  TSqlExecutor* ScriptRunner() const { return FScriptRunner; }
  TDBHelper& Helper();

  // --- the kind's answers
  virtual void BeforeCreate(TTableInfo&) {}
  virtual void AfterCreate(TTableInfo&) {}
  virtual std::unique_ptr<TDBHelper> CreateHelper() const;
  virtual std::string QualifiedTableName(const std::string& schema, const std::string& table);
  virtual std::string ColumnTypeText(const std::string& type) const { return type; }
  virtual std::string DefaultClause(const std::string& type, const std::string& defaultText) const;
  virtual std::string AutoIncSuffix() const { return ""; }
  virtual std::string TableSuffix() const { return ""; }
  virtual bool IndexNamesAreGlobal() const { return true; }
  virtual void FillTypeList(TStringList& list) const {}
  virtual void FillLobTypes(TStringList& list) const {}
  virtual size_t MaxTableNameLength() const { return 255; }
  // Also the limit of index and constraint names.
  virtual size_t MaxFieldNameLength() const { return 255; }
  virtual std::string NormalizeName(const std::string& name) const { return name; }
  virtual std::string BaseDefaultType() const { return "varchar(255)"; }
  virtual bool SupportsAutoInc() const { return false; }
  virtual bool SupportsDefault() const { return true; }
  virtual bool SupportsNotNull() const { return true; }
  virtual bool SupportsIndex() const { return true; }

 protected:
  // The default text between single quotes, with the helper's escaping.
  std::string QuotedDefault(const std::string& defaultText) const;

 private:
  std::string CleanCommon(std::string name, bool dottedPaths, size_t maxLength) const;
  std::string CheckName(const std::string& what, const std::string& name, size_t maxLength) const;
  void RecomputeNotNull(TTableInfo& info) const;
  TStringList UniqueFieldNames(const TStringList& names) const;
  void BuildIndexTexts(const TTableInfo& info, const std::string& qualified);
  const TDBHelper& HelperRef() const;

  std::string FCreateText;
  TStringList FIndexTexts;
  TStringList FUniqueFieldNames;
  TStringList FTypeList;
  TStringList FLobTypes;
  TFieldInfo FCurrentField;
  TSqlExecutor* FScriptRunner = nullptr;
  mutable std::unique_ptr<TDBHelper> FHelper;
  TStringList FObjectNames;  // constraint and index names of the table being built
};

// The longest name of a schema object (constraint, index) the server takes, in bytes.
inline constexpr size_t MaxObjectNameBytes = 128;

// A constraint or index name as a quoted identifier ("\"PK_ORDERS\""), for every table the
// program creates: from base, ASCII letters in upper case (as the unquoted names were
// read), blanks and the bytes a quoted identifier cannot hold (double quote, control
// characters) left out, cut to MaxObjectNameBytes between UTF-8 sequences, and made
// different from the names in used ("_2", "_3"... replacing its end); the result is added
// to used.
std::string SchemaObjectName(const std::string& base, TStringList& used);

// "dotted.path" simplified: "Orders.Order" -> "Order", "Item-Code.CodeValue" -> "Item.CodeValue".
std::string SimplifyDottedPath(const std::string& name);

// Whether a column type text is a plain type ("number(10,2)", "timestamp with time zone"):
// letters, digits, "_", blanks, and at most one pair of parentheses holding digits, blanks,
// commas and the words char/byte. Anything else could change the statement.
bool IsPlainColumnType(const std::string& type);

}  // namespace qm
