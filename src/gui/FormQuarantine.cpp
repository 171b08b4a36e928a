/*
 * Shows the quarantined files as rows of a tree list and lets the user restore or delete the
 * selected one. The constructor builds the list and four footer buttons and wires them to Restore,
 * Delete, Refresh and the close action. Load runs FormLoad, which fills the list from
 * ListQuarantine. Restore and Delete read the selected row's key and path through SelectedRecord,
 * ask the user, pass the key to the quarantine manager, show any message it returns, and then read
 * the list again. Open creates a new window on each call and frees it once it is closed.
 */
#include "gui/FormQuarantine.h"

#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTreeWidget>

#include "gui/WindowPlacement.h"
#include "scan/QuarantineManager.h"
#include "ui/MessageBox.h"
#include "ui/SkinButton.h"

namespace zq {

// A function-local static, so there is one hook per program and it starts empty; Open tests it on
// every call.
std::function<void(FormQuarantine&)>& FormQuarantine::ShowHook() {
  static std::function<void(FormQuarantine&)> hook;
  return hook;
}

FormQuarantine::FormQuarantine(QWidget* parent) : SkinnedWindow("FormQuarantine", parent) {
  const PixelRect panel = Layout().panel;
  label9_ = new QLabel(QStringLiteral("隔离文件"), this);
  label9_->setObjectName(QStringLiteral("Label9"));
  label9_->setGeometry(panel.x + 8, panel.y + 4, 200, 18);

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("ListViewQuarantine"));
  list_->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("程序"), QStringLiteral("描述")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setGeometry(panel.x + 6, panel.y + 24, panel.width - 12, panel.height - 30);
  list_->header()->setStretchLastSection(false);
  list_->setColumnWidth(0, 56);
  list_->setColumnWidth(2, 120);
  list_->header()->setSectionResizeMode(1, QHeaderView::Stretch);

  // Buttons sit vertically centred in the footer, two pixels higher. Slots 0 to 3 run left to
  // right at x = width - 16 - (4 - slot) * 75, so they are 10 pixels apart; slot 3 starts at width
  // - 91 and its 65-pixel button ends 26 pixels from the right edge.
  const int buttonY = height() - kFooterHeight + (kFooterHeight - kButtonHeight) / 2 - 2;
  const auto button = [&](const char* name, const char* caption, int slot) {
    auto* b = new SkinButton(QString::fromUtf8(caption), this);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(width() - 16 - (4 - slot) * 75, buttonY, 65, kButtonHeight);
    return b;
  };
  commandRestore_ = button("CommandRestore", "恢复", 0);
  commandDelete_ = button("CommandDelete", "删除", 1);
  commandRefresh_ = button("CommandRefresh", "刷新", 2);
  commandClose_ = button("CommandClose", "关闭", 3);
  connect(commandRestore_, &SkinButton::Click, this, &FormQuarantine::Restore);
  connect(commandDelete_, &SkinButton::Click, this, &FormQuarantine::Delete);
  connect(commandRefresh_, &SkinButton::Click, this, &FormQuarantine::Refresh);
  connect(commandClose_, &SkinButton::Click, this, [this] { RunCloseAction(); });
}

void FormQuarantine::Open(QWidget* owner) {
  auto* box = new FormQuarantine;
  // Closing the window, by the button or the hook, schedules its deletion.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->Load();
  // The guard becomes null once the window is really deleted, so the calls after the hook or the
  // modal wait skip a freed object.
  QPointer<FormQuarantine> guard(box);
  if (auto& hook = ShowHook()) {
    box->show();
    hook(*box);
    if (guard) guard->close();
    return;
  }
  CentreWindow(box, owner);
  box->ShowModal();
  // A window the modal wait left alive is queued for deletion here instead.
  if (guard) guard->deleteLater();
}

void FormQuarantine::FormLoad() {
  Refresh();
}

void FormQuarantine::Refresh() {
  // The rows are rebuilt on every call, so the selection is lost. Column 0 holds the entry key and
  // column 1 its source path; SelectedRecord reads both back from there.
  list_->clear();
  for (const QuarantineEntry& entry : ListQuarantine()) {
    auto* row = new QTreeWidgetItem(list_);
    row->setText(0, QString::fromStdString(entry.key));
    row->setText(1, QString::fromStdString(entry.source));
  }
}

bool FormQuarantine::SelectedRecord(QString* key, QString* path) const {
  if (list_->topLevelItemCount() == 0) return false;
  // A current item can remain set while no row is highlighted, so isSelected is checked as well.
  const QTreeWidgetItem* row = list_->currentItem();
  if (!row || !row->isSelected()) return false;
  *key = row->text(0);
  *path = row->text(1);
  return true;
}

void FormQuarantine::Restore() {
  QString key, path;
  if (!SelectedRecord(&key, &path)) return;
  if (ShowMessage(this, QStringLiteral("确定要恢复：") + path + QStringLiteral("吗？"),
                  MessageButtons::YesNo) == MessageAnswer::Yes) {
    // The record is found by its key. The path is only used for the question.
    const QuarantineActionResult result = RestoreQuarantined(key.toStdString());
    if (!result.message.empty()) ShowMessage(this, QString::fromStdString(result.message));
  }
  // The list is read again whether the user answered yes or no.
  Refresh();
}

void FormQuarantine::Delete() {
  QString key, path;
  if (!SelectedRecord(&key, &path)) return;
  if (ShowMessage(this, QStringLiteral("确定要删除：") + path + QStringLiteral("吗？"),
                  MessageButtons::YesNo) == MessageAnswer::Yes) {
    const QuarantineActionResult result = DeleteQuarantined(key.toStdString());
    if (!result.message.empty()) ShowMessage(this, QString::fromStdString(result.message));
  }
  Refresh();
}

}  // namespace zq
