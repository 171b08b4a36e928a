#include "gui/FormRightClickScanResult.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QTreeView>
#include <QWindow>
#include <cstdlib>

#include "platform/Sound.h"
#include "platform/Yield.h"
#include "storage/Profile.h"
#include "ui/SkinButton.h"

namespace zq {
namespace {

// How often a shown result window asks whether its native window still exists.
constexpr int kGoneWatchMs = 250;

bool X11WindowGone(const QWidget& window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !window.windowHandle() || !window.testAttribute(Qt::WA_WState_Created)) return false;
  xcb_connection_t* connection = x11->connection();
  const auto id = static_cast<xcb_window_t>(window.windowHandle()->winId());
  xcb_generic_error_t* error = nullptr;
  xcb_get_window_attributes_reply_t* reply =
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), &error);
  const bool gone = !reply && error && error->error_code == XCB_WINDOW;
  std::free(reply);
  std::free(error);
  return gone;
}

}  // namespace

int RightClickRowModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RightClickRowModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 3;
}

QVariant RightClickRowModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
  return Text(index.row(), index.column());
}

QVariant RightClickRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[] = {"ID", "文件", "扫描结果"};
  return section >= 0 && section < 3 ? QString::fromUtf8(kTitles[section]) : QVariant();
}

void RightClickRowModel::Append(const std::string& id, const std::string& path, const std::string& verdict) {
  const int row = static_cast<int>(rows_.size());
  beginInsertRows({}, row, row);
  rows_.push_back(
      {QString::fromStdString(id), QString::fromStdString(path), QString::fromStdString(verdict)});
  endInsertRows();
}

void RightClickRowModel::Clear() {
  beginResetModel();
  rows_.clear();
  endResetModel();
}

QString RightClickRowModel::Text(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return {};
  const Row& r = rows_[static_cast<size_t>(row)];
  return column == 0 ? r.id : column == 1 ? r.path : column == 2 ? r.verdict : QString();
}

FormRightClickScanResult::GoneCheck& FormRightClickScanResult::NativeWindowGoneCheck() {
  static GoneCheck check;
  return check;
}

std::function<void(FormRightClickScanResult&)>& FormRightClickScanResult::ShowHook() {
  static std::function<void(FormRightClickScanResult&)> hook;
  return hook;
}

FormRightClickScanResult::FormRightClickScanResult(QWidget* parent)
    : SkinnedWindow("FormRightClickScanResult", parent) {
  const PixelRect panel = Layout().panel;
  model_ = new RightClickRowModel(this);
  list_ = new QTreeView(this);
  list_->setObjectName(QStringLiteral("ListViewScanResult"));
  list_->setModel(model_);
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);  // many rows stay cheap to lay out
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setGeometry(panel.x + 6, panel.y + 6, panel.width - 12, panel.height - 12);
  list_->header()->setStretchLastSection(false);
  list_->setColumnWidth(0, 48);
  list_->setColumnWidth(2, 150);
  list_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  commandUnload_ = new SkinButton(QStringLiteral("确定"), this);
  commandUnload_->setObjectName(QStringLiteral("CommandUnload"));
  commandUnload_->setGeometry(width() - 8 - 8 - 65,
                              height() - kFooterHeight + (kFooterHeight - kButtonHeight) / 2 - 2, 65,
                              kButtonHeight);
  connect(commandUnload_, &SkinButton::Click, this, [this] { RunCloseAction(); });
  bringToTop_.setSingleShot(true);
  bringToTop_.setInterval(10);
  connect(&bringToTop_, &QTimer::timeout, this, &FormRightClickScanResult::BringToTop);
  // The window's request is done however the window goes: a window the
  // window system destroyed must not hold the hand-off batch for good.
  goneWatch_.setInterval(kGoneWatchMs);
  connect(&goneWatch_, &QTimer::timeout, this, &FormRightClickScanResult::CloseIfNativeWindowGone);
  connect(this, &SkinnedWindow::Hidden, &goneWatch_, &QTimer::stop);
}

int FormRightClickScanResult::RightClickRowCount() const {
  return model_->rowCount();
}

void FormRightClickScanResult::AddRightClickRow(const std::string& id, const std::string& path,
                                                const std::string& verdict) {
  model_->Append(id, path, verdict);
}

void FormRightClickScanResult::FormLoad() {
  model_->Clear();
}

void FormRightClickScanResult::OpenRightClickResult() {
  // Each request starts with a newly loaded, empty window in the middle of
  // the screen.
  Load();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  }
}

void FormRightClickScanResult::ShowRightClickResult() {
  if (auto& hook = ShowHook()) {
    hook(*this);
    RunCloseAction();
    return;
  }
  // On top when it appears, so the result is seen; the bring-to-top tick
  // makes it an ordinary window again.
  if (!isVisible()) setWindowFlag(Qt::WindowStaysOnTopHint, true);
  QPointer<FormRightClickScanResult> self(this);
  ShowModal();
  // However the showing ended, the button or the window system closing or
  // destroying the window, the window is unloaded as the button does: the
  // next request loads a new one (a window whose native window was destroyed
  // would not show again).
  if (self && !testAttribute(Qt::WA_DeleteOnClose)) RunCloseAction();
}

void FormRightClickScanResult::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  bringToTop_.start();
  goneWatch_.start();
}

void FormRightClickScanResult::CloseIfNativeWindowGone() {
  if (!isVisible()) {
    goneWatch_.stop();
    return;
  }
  const GoneCheck& check = NativeWindowGoneCheck();
  if (check ? check(*this) : X11WindowGone(*this)) {
    goneWatch_.stop();
    RunCloseAction();
  }
}

void FormRightClickScanResult::BringToTop() {
  raise();
  activateWindow();
  Yield();
  PlaySoundFile(GetAppFilePath("notify.wav"));
  // Through the native window: the widget's own flag change would hide and
  // show it again, which ends the modal wait.
  if (QWindow* window = windowHandle()) window->setFlag(Qt::WindowStaysOnTopHint, false);
}

int RightClickResultWindows::RightClickRowCount() const {
  return current_ ? current_->RightClickRowCount() : 0;
}

void RightClickResultWindows::AddRightClickRow(const std::string& id, const std::string& path,
                                               const std::string& verdict) {
  if (current_) current_->AddRightClickRow(id, path, verdict);
}

void RightClickResultWindows::OpenRightClickResult() {
  // A closed window is on its way out (deleted on close): never reuse it.
  if (!current_ || current_->testAttribute(Qt::WA_DeleteOnClose)) current_ = new FormRightClickScanResult;
  current_->OpenRightClickResult();
}

void RightClickResultWindows::ShowRightClickResult() {
  if (current_) current_->ShowRightClickResult();
}

}  // namespace zq
