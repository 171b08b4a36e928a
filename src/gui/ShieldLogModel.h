#pragma once

#include <QAbstractTableModel>
#include <QPixmap>
#include <deque>
#include <unordered_map>

#include "defense/ShieldLog.h"

namespace zq {

// The rows of the shield page's list ListViewShieldLog: ID, 时间, 程序, 事件,
// 备注, each row with its program's small icon (the built-in one when the
// file has none). Icons are kept by row number, so removing rows never gives
// a row another program's icon.
class ShieldLogModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit ShieldLogModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Follows the log after `row` was added to it: appends the row (taking its
  // icon now, while the file is there) and drops the rows the log dropped.
  void RowAdded(const ShieldLog& log, const ShieldLogRow& row);
  // Shows the log as it is now (after rows were removed or the log emptied);
  // rows still in it keep the icon they had.
  void Reload(const ShieldLog& log);

  const ShieldLogRow& Row(int row) const { return rows_[static_cast<size_t>(row)]; }
  // The icon shown in a row.
  QPixmap RowIcon(int row) const;

 private:
  std::deque<ShieldLogRow> rows_;
  std::unordered_map<int64_t, QPixmap> icons_;
};

}  // namespace zq
