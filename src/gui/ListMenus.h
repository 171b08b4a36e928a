#pragma once

#include <QAbstractItemView>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>

#include "scan/ListCommands.h"

class QAbstractItemModel;
class QAction;
class QMenu;
class QWidget;

namespace zq {

class ShieldLog;

// ListViewScanResult as an item view over a model: column 0 holds the row's
// check box (Qt::CheckStateRole), column 1 the path, column 3 the outcome,
// which the commands set with Qt::EditRole; the view's current row is the
// highlighted one.
class ItemViewScanResultRows : public ScanResultRows {
 public:
  explicit ItemViewScanResultRows(QAbstractItemView* view) : view_(view) {}
  int RowCount() const override;
  std::string RowPath(int row) const override;
  std::string RowOutcome(int row) const override;
  bool RowTicked(int row) const override;
  void SetRowOutcome(int row, const std::string& outcome) override;
  std::optional<int> SelectedRow() const override;

 private:
  QAbstractItemModel* Model() const;
  QPointer<QAbstractItemView> view_;
};

// The pop-up menus of the main window's two lists, 扫描结果 (m_ScanResultMenu)
// and 防护记录 (m_ShieldLog), and their commands. A right-button release over
// a list that has rows pops its menu up; an empty list shows none.
class ListMenus : public QObject {
  Q_OBJECT

 public:
  explicit ListMenus(QWidget* owner);
  ~ListMenus() override;

  // The scan-result list: `rows` is how the commands see it (it must outlive
  // this object; null uses the view itself as ItemViewScanResultRows does).
  void AttachScanResultList(QAbstractItemView* view, ScanResultRows* rows = nullptr);

  // The shield log: the log the window owns, the number of the highlighted
  // row, and what shows the log again after a command changed it.
  void AttachShieldLog(QAbstractItemView* view, ShieldLog& log,
                       std::function<std::optional<int64_t>()> selectedId, std::function<void()> showLog);

  // What 定位 does with a path; RevealFile on the session bus unless a test
  // puts its own here.
  void SetReveal(std::function<void(const QString& path)> reveal);

  QMenu* ScanResultMenu() const { return scanResultMenu_; }
  QMenu* ShieldLogMenu() const { return shieldLogMenu_; }
  // An item by its name ("m_ClearAll", "m_ShieldLogLocation", …).
  QAction* Item(const char* name) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QMenu* scanResultMenu_;
  QMenu* shieldLogMenu_;
  QPointer<QAbstractItemView> scanResultView_;
  QPointer<QAbstractItemView> shieldLogView_;
  ScanResultRows* rows_ = nullptr;
  std::optional<ItemViewScanResultRows> ownRows_;
  ShieldLog* log_ = nullptr;
  std::function<std::optional<int64_t>()> selectedId_;
  std::function<void()> showLog_;
  std::function<void(const QString& path)> reveal_;
};

}  // namespace zq
