#include "ui/main/USqlResultModel.h"

#include <QBrush>
#include <QColor>

#include "ui/common/UQtText.h"

namespace qm::ui {

namespace {
const QString CrLf = QStringLiteral("\r\n");
const QString Tab = QStringLiteral("\t");
const TSqlCell NullCell;
}  // namespace

TSqlResultModel::TSqlResultModel(QObject* parent) : QAbstractTableModel(parent) {}

void TSqlResultModel::Reset(std::vector<TSqlColumn> columns) {
  beginResetModel();
  FColumns = std::move(columns);
  FRows.clear();
  FAtEnd = false;
  FFetching = false;
  FSelection = {};
  endResetModel();
}

void TSqlResultModel::Clear() {
  Reset({});
  FAtEnd = true;
}

void TSqlResultModel::AppendRows(std::vector<TSqlRow> rows) {
  if (rows.empty()) return;
  int first = static_cast<int>(FRows.size());
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
  for (TSqlRow& r : rows) {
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
  return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TSqlResultModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TSqlResultModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TSqlCell& cell = Cell(index.row(), index.column());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return cell.Null ? QVariant() : QVariant(Q(cell.Text));
    case Qt::TextAlignmentRole:
      if (FColumns[static_cast<size_t>(index.column())].Numeric)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
      return {};
    case Qt::BackgroundRole: {
      bool marked = FSelection.Mode == TGridSelectMode::All ||
                    (FSelection.Mode == TGridSelectMode::Column && FSelection.Column == index.column());
      if (marked) return QBrush(QColor(0x33, 0x66, 0xcc));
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
  return !parent.isValid() && !FAtEnd && !FFetching;
}

void TSqlResultModel::fetchMore(const QModelIndex& parent) {
  if (canFetchMore(parent)) emit fetchRequested();
}

}  // namespace qm::ui
