/*
 * Holds a query's fetched rows for a grid view and lays unposted cell edits over them. Edits sit
 * in their own list, keyed by row and column: data shows an edit in place of the stored value,
 * while Cell reads the stored one until CommitEdits writes the edits in. Reset starts a result,
 * AppendRows adds blocks, and scrolling reaches fetchRequested through fetchMore, held back by the
 * at-end and fetching flags. In an editable result FRows and FRowIds run in parallel, so they must
 * grow together.
 */
#include "ui/main/USqlResultModel.h"

#include <QBrush>
#include <QColor>
#include <algorithm>

#include "ui/common/UQtText.h"

namespace qm::ui {

namespace {
const QString CrLf = QStringLiteral("\r\n");
const QString Tab = QStringLiteral("\t");
// Cell returns a reference, so an index out of range needs an object that outlives the call.
const TSqlCell NullCell;
}  // namespace

TSqlResultModel::TSqlResultModel(QObject* parent) : QAbstractTableModel(parent) {}

// Edits and row ids refer to rows by position, so they go in the same model reset as the rows. The
// editable flag must be set before AppendRows, which uses it to decide whether row ids are kept.
void TSqlResultModel::Reset(std::vector<TSqlColumn> columns, bool editable) {
  beginResetModel();
  FColumns = std::move(columns);
  FEditable = editable;
  FRows.clear();
  FRowIds.clear();
  FEdits.clear();
  FAtEnd = false;
  FFetching = false;
  FSelection = {};
  endResetModel();
  emit editsChanged(0);
}

void TSqlResultModel::Clear() {
  Reset({});
  // Reset leaves the flag false, meaning more rows may come; without this line the view would ask
  // for rows of a result that does not exist.
  FAtEnd = true;
}

void TSqlResultModel::AppendRows(std::vector<TSqlRow> rows) {
  // With no rows the range below would end before it starts, which beginInsertRows does not
  // accept.
  if (rows.empty()) return;
  int first = static_cast<int>(FRows.size());
  // The range is inclusive: with 500 rows held and 200 arriving, it announces 500 to 699.
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
  for (TSqlRow& r : rows) {
    if (FEditable) {
      // With 3 columns, a row of 4 cells carries its id in the last one. It is read before the
      // resize cuts it off, and a row without the extra cell still adds an empty id to keep
      // positions aligned.
      FRowIds.push_back(r.size() > FColumns.size() ? r.back().Text : std::string());
    }
    // This also pads a short row, so Cell can index every known column.
    r.resize(FColumns.size());
    FRows.push_back(std::move(r));
  }
  endInsertRows();
}

void TSqlResultModel::SetAtEnd(bool atEnd) {
  FAtEnd = atEnd;
}

const TSqlCell& TSqlResultModel::Cell(int row, int column) const {
  if (row < 0 || column < 0 || row >= static_cast<int>(FRows.size()) ||
      column >= static_cast<int>(FColumns.size()))
    return NullCell;
  return FRows[static_cast<size_t>(row)][static_cast<size_t>(column)];
}

const TSqlResultModel::TEdit* TSqlResultModel::FindEdit(int row, int column) const {
  for (const TEdit& e : FEdits)
    if (e.Row == row && e.Column == column) return &e;
  return nullptr;
}

std::vector<TSqlEdit> TSqlResultModel::Edits() const {
  std::vector<TSqlEdit> edits;
  // An edit stores positions only; the row id and column name that identify the cell to the server
  // are looked up here.
  for (const TEdit& e : FEdits)
    edits.push_back({FRowIds[static_cast<size_t>(e.Row)], FColumns[static_cast<size_t>(e.Column)].Name,
                     e.Value.Null, e.Value.Text});
  return edits;
}

void TSqlResultModel::CommitEdits(const std::vector<std::pair<std::string, std::string>>& movedRowIds) {
  // The values are copied before the list is cleared, since the list is their only source.
  for (const TEdit& e : FEdits) FRows[static_cast<size_t>(e.Row)][static_cast<size_t>(e.Column)] = e.Value;
  for (const auto& [from, to] : movedRowIds)
    for (std::string& id : FRowIds)
      if (id == from) {
        id = to;
        break;
      }
  FEdits.clear();
  RepaintAll();
  emit editsChanged(0);
}

void TSqlResultModel::CancelEdits() {
  FEdits.clear();
  RepaintAll();
  emit editsChanged(0);
}

void TSqlResultModel::RepaintAll() {
  // On an empty grid the last index would be row or column -1, which is not a valid cell.
  if (!FRows.empty() && !FColumns.empty())
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

Qt::ItemFlags TSqlResultModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  // Binary cells hold hex digits in place of their bytes, so typed text could not go back as it
  // stands.
  if (FEditable && index.isValid() && !FColumns[static_cast<size_t>(index.column())].Binary &&
      !FColumns[static_cast<size_t>(index.column())].Memo)
    f |= Qt::ItemIsEditable;
  return f;
}

bool TSqlResultModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
  // An empty text is NULL, as the server stores it.
  TSqlCell cell{value.toString().isEmpty(), S(value.toString())};
  const TSqlCell& old = Cell(index.row(), index.column());
  auto edit = std::find_if(FEdits.begin(), FEdits.end(), [&](const TEdit& e) {
    return e.Row == index.row() && e.Column == index.column();
  });
  // A second edit of the same cell replaces the first, so a cell has at most one entry and
  // FindEdit can stop at its first match.
  if (edit != FEdits.end()) {
    edit->Value = cell;
  } else {
    // Closing the cell editor without a change caches nothing; an empty text counts as unchanged
    // on a cell that is NULL with empty text.
    if (old.Null == cell.Null && old.Text == cell.Text) return false;
    FEdits.push_back({index.row(), index.column(), cell});
  }
  emit dataChanged(index, index);
  emit editsChanged(EditCount());
  return true;
}

void TSqlResultModel::SetSelection(TGridSelection selection) {
  FSelection = selection;
  if (!FRows.empty() && !FColumns.empty())
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

QString TSqlResultModel::RowText(int row) const {
  QStringList values;
  for (int c = 0; c < columnCount(); ++c) values << Q(Cell(row, c).Text);
  return values.join(Tab);
}

// Without rows the result is empty, titles included. A column ID with values 1 and 2 gives "ID",
// "1" and "2", each followed by CR LF.
QString TSqlResultModel::CopySelection() const {
  if (FRows.empty()) return {};
  const int rows = rowCount();
  QString text;
  switch (FSelection.Mode) {
    case TGridSelectMode::Column:
      if (FSelection.Column < 0 || FSelection.Column >= columnCount()) return {};
      text = Q(FColumns[static_cast<size_t>(FSelection.Column)].Name) + CrLf;
      for (int r = 0; r < rows; ++r) text += Q(Cell(r, FSelection.Column).Text) + CrLf;
      return text;
    case TGridSelectMode::Row:
      return RowText(FSelection.Row);
    case TGridSelectMode::Cell:
      return Q(Cell(FSelection.Row, FSelection.Column).Text);
    case TGridSelectMode::All: {
      QStringList titles;
      for (const TSqlColumn& c : FColumns) titles << Q(c.Name);
      text = titles.join(Tab) + CrLf;
      for (int r = 0; r < rows; ++r) text += RowText(r) + CrLf;
      return text;
    }
    case TGridSelectMode::None:
      break;
  }
  return {};
}

int TSqlResultModel::rowCount(const QModelIndex& parent) const {
  // Qt asks with a valid parent for the children of a cell; a table has none.
  return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TSqlResultModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TSqlResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TEdit* edit = FindEdit(index.row(), index.column());
  const TSqlCell& cell = edit ? edit->Value : Cell(index.row(), index.column());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // An invalid variant leaves a NULL cell blank.
      return cell.Null ? QVariant() : QVariant(Q(cell.Text));
    case Qt::TextAlignmentRole:
      if (FColumns[static_cast<size_t>(index.column())].Numeric)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
      return {};
    case Qt::BackgroundRole: {
      bool marked = FSelection.Mode == TGridSelectMode::All ||
                    (FSelection.Mode == TGridSelectMode::Column && FSelection.Column == index.column());
      // The selection colour is tested first, so it covers the edit colour while a column or the
      // whole grid is marked.
      if (marked) return QBrush(QColor(0x33, 0x66, 0xcc));
      if (edit) return QBrush(QColor(0xff, 0xf2, 0xb3));  // a cached edit, not posted yet
      return {};
    }
    case Qt::ForegroundRole: {
      bool marked = FSelection.Mode == TGridSelectMode::All ||
                    (FSelection.Mode == TGridSelectMode::Column && FSelection.Column == index.column());
      if (marked) return QBrush(Qt::white);
      return {};
    }
    default:
      return {};
  }
}

QVariant TSqlResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= columnCount()) return {};
  return Q(FColumns[static_cast<size_t>(section)].Name);
}

bool TSqlResultModel::canFetchMore(const QModelIndex& parent) const {
  // The fetching flag keeps a repaint or further scrolling from requesting a second block while
  // one is on its way.
  return !parent.isValid() && !FAtEnd && !FFetching;
}

void TSqlResultModel::fetchMore(const QModelIndex& parent) {
  // No rows are added during this call; they arrive later through AppendRows.
  if (canFetchMore(parent)) emit fetchRequested();
}

}  // namespace qm::ui
