// The "Create Table" dialog as widgets: schema, table name and field-type
// mode at the top, the "Columns" and "Indexes" grids (rows from 0) with their
// insert and delete buttons, the statement view in place of the grids, and
// OK / Cancel / the view switch. It knows nothing of the database: the
// controller (UCreateTableDlgAdapter) fills it, checks it and creates the
// table. "Sql Message" (TSqlMessageForm) shows the statements that ran.
#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTableWidget;
class QToolButton;

namespace qm::ui {

enum class TCreateTablePage { Columns, Indexes };

class TCreateTableDlg : public QDialog {
  Q_OBJECT

 public:
  // Columns of "grdColumns" and "grdIndexes", by position.
  enum EColumnsColumn { colFieldName, colDataType, colDefault, colNotNull, colPrimaryKey, colAutoInc };
  enum EIndexesColumn { colIndexName, colIndexColumns, colIndexType };

  struct TColumnRow {
    QString FieldName, DataType, Default;
    bool NotNull = false, PrimaryKey = false, AutoInc = false;
  };
  struct TIndexRow {
    QString IndexName, Columns;
    bool Unique = true;
  };

  static constexpr const char* AutoDetect = "Auto Detect";

  explicit TCreateTableDlg(QWidget* parent = nullptr);

  // View-only: the four insert and delete buttons are hidden.
  void SetViewOnly(bool viewOnly);
  bool ViewOnly() const { return FViewOnly; }
  // Which column features the table kind has; the "Indexes" page is shown only with indexes.
  void SetFeatures(bool autoInc, bool defaults, bool notNull, bool indexes);
  // The "Data Type" pick list (free text stays allowed).
  void SetTypeList(const QStringList& types);
  // "Field Type " items: "Auto Detect" followed by choices.
  void SetFieldTypeChoices(const QStringList& choices);
  void SelectAutoDetect();

  void SetSchemaVisible(bool visible);
  // The schema items with current selected (by exact entry; none when absent).
  void SetSchemas(const QStringList& schemas, const QString& current);
  void SelectSchema(const QString& schema);
  QString Schema() const;
  void SetTableName(const QString& name);
  QString TableName() const;

  // --- grids
  void ClearGrids();
  int ColumnRowCount() const;
  void AddColumnRow(const TColumnRow& row);
  TColumnRow ColumnRow(int row) const;
  int IndexRowCount() const;
  void AddIndexRow(const TIndexRow& row);
  TIndexRow IndexRow(int row) const;
  // The detected-type memory, keyed by the field names as shown.
  void ClearDetectedTypes() { FDetectedTypes.clear(); }
  void RememberDetectedType(const QString& fieldName, const QString& type);

  // Insert after the selected row (row 0 in an empty grid); delete the selected row.
  void InsertColumn();
  void DeleteColumn();
  void InsertIndex();
  void DeleteIndex();

  // --- pages, focus, selection
  void ShowPage(TCreateTablePage page);
  TCreateTablePage CurrentPage() const;
  // Shows the page, selects cell (column, row) of its grid, scrolls to it and focuses the grid.
  void SelectCell(TCreateTablePage page, int column, int row);
  void FocusTableName();
  void FocusColumnsGrid();

  // --- statement view
  void ShowSql(const QString& text);
  void ShowForm();
  bool SqlShown() const;
  QString SqlText() const;

  // While the controller's job runs: OK, the view switch and the grids are disabled; with
  // holdOpen the dialog does not close until the job ended.
  void SetBusy(bool busy, const QString& status = QString(), bool holdOpen = true);
  bool Busy() const { return FBusy; }

  QTableWidget* ColumnsGrid() const { return FColumns; }
  QTableWidget* IndexesGrid() const { return FIndexes; }

 signals:
  void okRequested();
  void viewSqlRequested();

 public slots:
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildHeader(QWidget* design);
  QWidget* BuildColumnsPage();
  QWidget* BuildIndexesPage();
  void FieldTypeModeChanged();
  void ColumnCellChanged(int row, int column);
  void InsertRow(QTableWidget* grid);
  void DeleteRow(QTableWidget* grid, const char* message);
  void SetColumnRow(int row, const TColumnRow& values);
  void SetIndexRow(int row, const TIndexRow& values);
  QTableWidget* Grid(TCreateTablePage page) const;

  bool FViewOnly = false;
  bool FBusy = false;
  bool FHoldOpen = false;
  bool FFilling = false;
  QHash<QString, QString> FDetectedTypes;

  QLabel* FSchemaLabel;
  QComboBox* FSchema;
  QLineEdit* FTableName;
  QComboBox* FFieldTypeMode;
  QTabWidget* FPages;
  QWidget* FIndexesPage;
  QTableWidget* FColumns;
  QTableWidget* FIndexes;
  QToolButton *FInsertColumn, *FDeleteColumn, *FInsertIndex, *FDeleteIndex;
  QStackedWidget* FPanels;
  QWidget* FDesign;
  QPlainTextEdit* FSql;
  QLabel* FStatus;
  QPushButton* FOk;
  QPushButton* FCancel;
  QToolButton* FChangeView;
};

// "Sql Message": a message above the statements that ran, and "Close".
class TSqlMessageForm : public QDialog {
  Q_OBJECT

 public:
  explicit TSqlMessageForm(QWidget* parent = nullptr);
  void SetMessage(const QString& text);
  void SetSql(const QString& text);
  QString Message() const;
  QString Sql() const;

 private:
  QLabel* FMessage;
  QPlainTextEdit* FSql;
};

}  // namespace qm::ui
