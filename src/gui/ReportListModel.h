#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>
#include <QTimer>
#include <vector>

namespace zq {

// The rows of a report-style list: text columns, optionally a check box and
// an icon in the first column. Rows added during a scan are gathered and
// handed to the view in one insertion a few dozen times a second, so a run
// that adds thousands of rows never makes the view lay out or repaint once
// per row.
class ReportListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  struct Row {
    QStringList cells;
    bool checked = false;
    int icon = -1;  // index into the icons, -1 for none
  };

  ReportListModel(QStringList headers, bool checkable, QObject* parent = nullptr);

  // The small icons the first column may show, by index.
  void SetIcons(std::vector<QIcon> icons) { icons_ = std::move(icons); }

  // Appends a row; it reaches the view at the next flush.
  void Append(Row row);
  // Rows added so far, including those not yet handed to the view.
  int TotalRows() const { return static_cast<int>(rows_.size() + pending_.size()); }
  const Row& RowAt(int index) const;
  // Hands the waiting rows to the view now.
  void Flush();

  void Clear();
  void CheckAll();
  // Changes the text of one cell of a row already in the view.
  void SetCell(int row, int column, const QString& text);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QStringList headers_;
  bool checkable_;
  std::vector<QIcon> icons_;
  std::vector<Row> rows_;
  std::vector<Row> pending_;
  QTimer flushTimer_;
};

}  // namespace zq
