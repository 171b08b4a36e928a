/*
 * Table model that gathers appended rows in pending_ and moves them into rows_ in one insertion,
 * either when a single-shot timer fires or when Flush is called. Views only ever see rows_:
 * rowCount, data, setData and SetCell ignore waiting rows, while TotalRows and RowAt cover both
 * lists. Clear drops both lists and stops the timer, and CheckAll flushes first so that waiting
 * rows are checked too.
 */
#include "gui/ReportListModel.h"

namespace zq {
namespace {

// About thirty flushes a second: smooth to watch, cheap to feed.
constexpr int kFlushIntervalMs = 33;

}  // namespace

ReportListModel::ReportListModel(QStringList headers, bool checkable, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)), checkable_(checkable) {
  // Single-shot and started only when idle: the first Append after a flush schedules one flush 33
  // ms later, and every append made in between joins that flush.
  flushTimer_.setSingleShot(true);
  flushTimer_.setInterval(kFlushIntervalMs);
  connect(&flushTimer_, &QTimer::timeout, this, &ReportListModel::Flush);
}

void ReportListModel::Append(Row row) {
  while (row.cells.size() < headers_.size()) row.cells << QString();
  pending_.push_back(std::move(row));
  if (!flushTimer_.isActive()) flushTimer_.start();
}

const ReportListModel::Row& ReportListModel::RowAt(int index) const {
  const auto i = static_cast<size_t>(index);
  // An index at or past rows_.size() continues into pending_: with 10 rows shown and 3 waiting,
  // index 11 is pending_[1]. An index beyond the total makes at() throw.
  return i < rows_.size() ? rows_.at(i) : pending_.at(i - rows_.size());
}

void ReportListModel::Flush() {
  // Stopping the timer lets an explicit flush cancel the scheduled one, which would otherwise fire
  // later and find nothing to do.
  flushTimer_.stop();
  if (pending_.empty()) return;
  const int first = static_cast<int>(rows_.size());
  // The range is inclusive: 10 rows shown and 5 waiting announce rows 10 to 14. The begin and end
  // calls must bracket the move into rows_ so the view sees the count change in one step.
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(pending_.size()) - 1);
  rows_.insert(rows_.end(), std::make_move_iterator(pending_.begin()),
               std::make_move_iterator(pending_.end()));
  pending_.clear();
  endInsertRows();
}

void ReportListModel::Clear() {
  flushTimer_.stop();
  beginResetModel();
  rows_.clear();
  pending_.clear();
  endResetModel();
}

void ReportListModel::CheckAll() {
  Flush();
  if (rows_.empty()) return;
  for (Row& row : rows_) row.checked = true;
  // Only column 0 carries the check box, so only that column of every row is reported as changed.
  emit dataChanged(index(0, 0), index(static_cast<int>(rows_.size()) - 1, 0), {Qt::CheckStateRole});
}

int ReportListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReportListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant ReportListModel::data(const QModelIndex& index, int role) const {
  // Rows still waiting in pending_ are not yet in the view and give nothing here.
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const Row& row = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      // QStringList::value gives an empty string for a column past the row's cells.
      return row.cells.value(index.column());
    case Qt::CheckStateRole:
      if (checkable_ && index.column() == 0) return row.checked ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::DecorationRole:
      // An icon index of -1, or one beyond the icons given to SetIcons, shows no icon.
      if (index.column() == 0 && row.icon >= 0 && row.icon < static_cast<int>(icons_.size())) {
        return icons_[static_cast<size_t>(row.icon)];
      }
      return {};
    default:
      return {};
  }
}

void ReportListModel::SetCell(int row, int column, const QString& text) {
  // Only rows already flushed can be changed. A column past the current cells first grows the row
  // with empty strings.
  if (row < 0 || row >= static_cast<int>(rows_.size()) || column < 0) return;
  QStringList& cells = rows_[static_cast<size_t>(row)].cells;
  while (cells.size() <= column) cells.append(QString());
  cells[column] = text;
  const QModelIndex cell = index(row, column);
  emit dataChanged(cell, cell, {Qt::DisplayRole});
}

bool ReportListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!checkable_ || role != Qt::CheckStateRole || !index.isValid() || index.column() != 0 ||
      index.row() >= static_cast<int>(rows_.size())) {
    return false;
  }
  // Any value other than Qt::Checked, including PartiallyChecked, clears the mark.
  rows_[static_cast<size_t>(index.row())].checked = value.toInt() == Qt::Checked;
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

Qt::ItemFlags ReportListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  if (checkable_ && index.column() == 0) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

QVariant ReportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return headers_.value(section);
  return {};
}

}  // namespace zq
