// The rows of a query window's result for its grid: the columns and the rows
// fetched so far (row numbers from 1 in the indicator column), more asked for
// as the view scrolls (fetchRequested; the controller fetches on the worker
// and appends), the grid's selection mode with its colouring, and the text
// that "Copy" puts on the clipboard. Rows and columns count from 0.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <vector>

#include "ui/main/USqlRunner.h"

namespace qm::ui {

// What the grid has selected: nothing, a column (its title clicked), the
// current row (the indicator clicked), one cell, or everything (the corner).
enum class TGridSelectMode { None = 0, Column = 1, Row = 2, Cell = 3, All = 4 };

struct TGridSelection {
  TGridSelectMode Mode = TGridSelectMode::None;
  int Column = -1;
  int Row = -1;
};

class TSqlResultModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TSqlResultModel(QObject* parent = nullptr);

  // A new result: its columns, no rows; more to come until SetAtEnd.
  // editable: each row comes with its row id as a last extra cell, and cells take edits.
  void Reset(std::vector<TSqlColumn> columns, bool editable = false);
  void Clear();
  void AppendRows(std::vector<TSqlRow> rows);
  // No more rows will come (the last fetch found the end, failed or was stopped).
  void SetAtEnd(bool atEnd);
  bool AtEnd() const { return FAtEnd; }
  // While a fetch runs, the view asks for no other.
  void SetFetching(bool fetching) { FFetching = fetching; }

  const std::vector<TSqlColumn>& Columns() const { return FColumns; }
  bool Editable() const { return FEditable; }
  // The cached edits (not yet posted), in the order they were made.
  std::vector<TSqlEdit> Edits() const;
  int EditCount() const { return static_cast<int>(FEdits.size()); }
  // The posted edits become the cells' values (rows whose id the write
  // changed take their new id); CancelEdits drops them.
  void CommitEdits(const std::vector<std::pair<std::string, std::string>>& movedRowIds = {});
  void CancelEdits();
  const TSqlCell& Cell(int row, int column) const;

  const TGridSelection& Selection() const { return FSelection; }
  void SetSelection(TGridSelection selection);
  // The clipboard text of the selection (rows fetched so far): a column's
  // title and values each ending in CR LF; the row's values joined by TAB;
  // the cell's value; or the titles and then every row, joined by TAB, each
  // line ending in CR LF. Empty when there is no row or no selection.
  QString CopySelection() const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 signals:
  void fetchRequested();
  // The number of cached edits changed.
  void editsChanged(int count);

 private:
  QString RowText(int row) const;

  std::vector<TSqlColumn> FColumns;
  struct TEdit {
    int Row, Column;
    TSqlCell Value;
  };
  const TEdit* FindEdit(int row, int column) const;
  void RepaintAll();

  std::vector<TSqlRow> FRows;
  std::vector<std::string> FRowIds;
  std::vector<TEdit> FEdits;
  bool FEditable = false;
  bool FAtEnd = true;
  bool FFetching = false;
  TGridSelection FSelection;
};

}  // namespace qm::ui
