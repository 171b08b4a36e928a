/*
 * Builds the pop-up menus of two lists, scan results and shield log, whose actions run the list
 * commands on whatever was attached. An event filter on each attached view's viewport pops the
 * matching menu on a right-button release. ItemViewScanResultRows adapts a view's model to
 * ScanResultRows for the commands. Until the Attach calls have run, each action returns without
 * acting.
 */
#include "gui/ListMenus.h"

#include <QAbstractItemView>
#include <QMenu>
#include <QMouseEvent>

#include "defense/ShieldLogCommands.h"
#include "gui/RevealFile.h"

namespace zq {
namespace {

constexpr int kPathColumn = 1;
constexpr int kOutcomeColumn = 3;

QAction* AddItem(QMenu* menu, const char* name, const char* caption) {
  QAction* action = menu->addAction(QString::fromUtf8(caption));
  // The object name is what Item() finds the action by.
  action->setObjectName(QString::fromUtf8(name));
  return action;
}

void AddRule(QMenu* menu, const char* name) {
  // Separators get names too and are found by the same child search.
  menu->addSeparator()->setObjectName(QString::fromUtf8(name));
}

}  // namespace

QAbstractItemModel* ItemViewScanResultRows::Model() const {
  // view_ is a QPointer: once the view is gone every accessor gives 0 rows, empty strings or
  // false, and SetRowOutcome does nothing.
  return view_ ? view_->model() : nullptr;
}

int ItemViewScanResultRows::RowCount() const {
  return Model() ? Model()->rowCount() : 0;
}

std::string ItemViewScanResultRows::RowPath(int row) const {
  // A row out of range gives an invalid index, whose data converts to an empty string.
  return Model() ? Model()->index(row, kPathColumn).data().toString().toStdString() : "";
}

std::string ItemViewScanResultRows::RowOutcome(int row) const {
  return Model() ? Model()->index(row, kOutcomeColumn).data().toString().toStdString() : "";
}

bool ItemViewScanResultRows::RowTicked(int row) const {
  // Only fully checked counts; a partially checked box reads as not ticked.
  return Model() && Model()->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

void ItemViewScanResultRows::SetRowOutcome(int row, const std::string& outcome) {
  if (Model())
    Model()->setData(Model()->index(row, kOutcomeColumn), QString::fromStdString(outcome), Qt::EditRole);
}

std::optional<int> ItemViewScanResultRows::SelectedRow() const {
  if (!view_) return std::nullopt;
  const QModelIndex current = view_->currentIndex();
  // A current row whose selection was cleared counts as no selection.
  if (!current.isValid() || !view_->selectionModel() ||
      !view_->selectionModel()->isRowSelected(current.row(), {}))
    return std::nullopt;
  return current.row();
}

ListMenus::ListMenus(QWidget* owner) : QObject(owner) {
  // Installs the default first, so reveal_ is never empty and the 定位 actions call it without a
  // check.
  SetReveal({});
  // Parented to the owner, which deletes the menus.
  scanResultMenu_ = new QMenu(QStringLiteral("扫描结果"), owner);
  scanResultMenu_->setObjectName(QStringLiteral("m_ScanResultMenu"));
  QAction* clearAll = AddItem(scanResultMenu_, "m_ClearAll", "清除所有");
  QAction* clearSelected = AddItem(scanResultMenu_, "m_ClearSelected", "清除选中");
  AddRule(scanResultMenu_, "m_S5");
  QAction* quarantineAll = AddItem(scanResultMenu_, "m_QuarantineAll", "隔离所有");
  QAction* quarantineSelected = AddItem(scanResultMenu_, "m_QuarantineSelected", "隔离选中");
  AddRule(scanResultMenu_, "m_S6");
  QAction* locate = AddItem(scanResultMenu_, "m_location", "定位");

  shieldLogMenu_ = new QMenu(QStringLiteral("防护记录"), owner);
  shieldLogMenu_->setObjectName(QStringLiteral("m_ShieldLog"));
  QAction* clearAllLog = AddItem(shieldLogMenu_, "m_ClearAllShieldLog", "清除所有");
  QAction* clearSelectedLog = AddItem(shieldLogMenu_, "m_ClearSelectedShieldLog", "清除选中");
  AddRule(shieldLogMenu_, "m_S8");
  QAction* locateLog = AddItem(shieldLogMenu_, "m_ShieldLogLocation", "定位");

  connect(clearAll, &QAction::triggered, this, [this] {
    if (rows_) ClearAllRows(*rows_);
  });
  connect(clearSelected, &QAction::triggered, this, [this] {
    if (rows_) ClearTickedRows(*rows_);
  });
  connect(quarantineAll, &QAction::triggered, this, [this] {
    if (rows_) QuarantineAllRows(*rows_);
  });
  connect(quarantineSelected, &QAction::triggered, this, [this] {
    if (rows_) QuarantineTickedRows(*rows_);
  });
  connect(locate, &QAction::triggered, this, [this] {
    if (!rows_) return;
    if (const auto path = SelectedRowPath(*rows_)) reveal_(QString::fromStdString(*path));
  });
  connect(clearAllLog, &QAction::triggered, this, [this] {
    if (!log_) return;
    ClearAllShieldLogRows(*log_);
    if (showLog_) showLog_();
  });
  connect(clearSelectedLog, &QAction::triggered, this, [this] {
    // The log is shown again only when the clear reports that a row went; both the log and the
    // selectedId_ callback must be attached.
    if (log_ && selectedId_ && ClearSelectedShieldLogRow(*log_, selectedId_()) && showLog_) showLog_();
  });
  connect(locateLog, &QAction::triggered, this, [this] {
    if (!log_ || !selectedId_) return;
    if (const auto path = SelectedShieldLogPath(*log_, selectedId_())) reveal_(QString::fromStdString(*path));
  });
}

ListMenus::~ListMenus() = default;

void ListMenus::SetReveal(std::function<void(const QString& path)> reveal) {
  if (reveal) {
    reveal_ = std::move(reveal);
  } else {
    reveal_ = [](const QString& path) { RevealFile(path); };
  }
}

QAction* ListMenus::Item(const char* name) const {
  // The scan-result menu is searched first, so a name present in both menus would return its
  // action.
  for (QMenu* menu : {scanResultMenu_, shieldLogMenu_}) {
    if (auto* action = menu->findChild<QAction*>(QString::fromUtf8(name))) return action;
  }
  return nullptr;
}

void ListMenus::AttachScanResultList(QAbstractItemView* view, ScanResultRows* rows) {
  scanResultView_ = view;
  if (rows) {
    rows_ = rows;
  } else {
    // With no rows given, an adapter over the view itself is built here and rows_ points into it;
    // emplace replaces any earlier one.
    ownRows_.emplace(view);
    rows_ = &*ownRows_;
  }
  // Mouse events reach an item view's viewport, not the view, so the filter sits there.
  view->viewport()->installEventFilter(this);
}

void ListMenus::AttachShieldLog(QAbstractItemView* view, ShieldLog& log,
                                std::function<std::optional<int64_t>()> selectedId,
                                std::function<void()> showLog) {
  shieldLogView_ = view;
  log_ = &log;
  selectedId_ = std::move(selectedId);
  showLog_ = std::move(showLog);
  view->viewport()->installEventFilter(this);
}

bool ListMenus::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    // Events are matched only against the currently attached views.
    for (auto [view, menu] : {std::pair{scanResultView_.data(), scanResultMenu_},
                              std::pair{shieldLogView_.data(), shieldLogMenu_}}) {
      if (view && watched == view->viewport() && view->model() && view->model()->rowCount() > 0) {
        menu->popup(at);
        // Consumed, so the view does not handle this release; over an empty list or one without a
        // model the event passes on unchanged.
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace zq
