/*
 * Mirrors a ShieldLog in five fixed columns, keeping its own copy of the rows in a deque and a
 * small icon for each row id. RowAdded handles the usual case of one appended row, with or without
 * the oldest dropped, by one removal and one insertion. Anything else falls back to Reload, which
 * resets the model and rebuilds the icon map from the log.
 */
#include "gui/ShieldLogModel.h"

#include "gui/FileIcons.h"

namespace zq {

ShieldLogModel::ShieldLogModel(QObject* parent) : QAbstractTableModel(parent) {}

int ShieldLogModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ShieldLogModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 5;
}

QVariant ShieldLogModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ShieldLogRow& r = Row(index.row());
  if (role == Qt::DecorationRole) return index.column() == 0 ? QVariant(RowIcon(index.row())) : QVariant();
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  switch (index.column()) {
    case 0:
      return QString::number(r.id);
    case 1:
      return QString::fromStdString(r.time);
    case 2:
      return QString::fromStdString(r.program);
    case 3:
      return QString::fromStdString(r.event);
    case 4:
      return QString::fromStdString(r.remark);
    default:
      return {};
  }
}

QVariant ShieldLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[] = {"ID", "时间", "程序", "事件", "备注"};
  return section >= 0 && section < 5 ? QString::fromUtf8(kTitles[section]) : QVariant();
}

void ShieldLogModel::RowAdded(const ShieldLog& log, const ShieldLogRow& row) {
  // The icon is stored by row id before the append check, so a Reload below finds it and does not
  // look it up again.
  icons_[row.id] = FileIconPicture(row.iconKey, kSmallIconPixels);
  const auto& now = log.Rows();
  // The usual case: the log grew by this row, perhaps dropping its oldest.
  const bool appended = !now.empty() && now.back().id == row.id &&
                        (now.size() == rows_.size() + 1 ||
                         (now.size() == rows_.size() && !rows_.empty() && now.front().id == rows_[1].id));
  if (!appended) {
    Reload(log);
    return;
  }
  if (now.size() == rows_.size()) {
    beginRemoveRows({}, 0, 0);
    // The dropped row's icon goes with it, so the map holds only ids still shown.
    icons_.erase(rows_.front().id);
    rows_.pop_front();
    endRemoveRows();
  }
  const int at = static_cast<int>(rows_.size());
  beginInsertRows({}, at, at);
  rows_.push_back(row);
  endInsertRows();
}

void ShieldLogModel::Reload(const ShieldLog& log) {
  beginResetModel();
  // Ids still present keep their pixmap and new ones are looked up now. Ids no longer in the log
  // are left out of the rebuilt map.
  std::unordered_map<int64_t, QPixmap> kept;
  for (const ShieldLogRow& r : log.Rows()) {
    auto it = icons_.find(r.id);
    kept[r.id] = it != icons_.end() ? it->second : FileIconPicture(r.iconKey, kSmallIconPixels);
  }
  icons_ = std::move(kept);
  rows_.assign(log.Rows().begin(), log.Rows().end());
  endResetModel();
}

QPixmap ShieldLogModel::RowIcon(int row) const {
  if (row < 0 || row >= rowCount()) return {};
  const auto it = icons_.find(Row(row).id);
  // A missing or empty pixmap falls back to the built-in program icon.
  if (it == icons_.end() || it->second.isNull()) return DefaultSmallProgramIcon();
  return it->second;
}

}  // namespace zq
