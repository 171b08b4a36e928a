/*
 * Builds the update window and connects it to the update run and the automatic-update timer. The
 * two footer buttons call run_.Run() and run_.Stop(), and timerAutoUpdate_ calls
 * autoUpdate_.Tick() once a second while it runs. Both report back through the view overrides,
 * which write into the list, the message line and the two automatic-update labels.
 * UpdateHostHooks, one static instance shared through Host(), passes a finished run's requests to
 * hooks set elsewhere. A restart waits in the event loop until `busy` reports false.
 */
#include "gui/FormUpdate.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QTreeWidget>
#include <utility>

#include "engine/SignatureDb.h"
#include "gui/WindowPlacement.h"
#include "ui/FormRegistry.h"
#include "ui/MessageBox.h"
#include "ui/SkinButton.h"

namespace zq {
namespace {

// Period of timerAutoUpdate_; each timeout makes one autoUpdate_.Tick() call.
constexpr int kAutoUpdateTickMs = 1000;
constexpr int kButtonWidth = 81;  // four characters
// Height of every label line, also used to stack the message and automatic-update lines above the
// panel's bottom edge.
constexpr int kLineHeight = 18;

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

void UpdateHostHooks::RefreshVersions() {
  if (refreshVersions) refreshVersions();
}

void UpdateHostHooks::ReloadSignatures() {
  if (reloadSignatures) {
    reloadSignatures();
    return;
  }
  LoadSignatures();
}

void UpdateHostHooks::RequestRestart() {
  // waiting_ lets only one restart be pending: repeated requests while it waits return at once.
  // With no requestRestart hook nothing is scheduled and waiting_ stays false.
  if (!requestRestart || waiting_) return;
  waiting_ = true;
  QTimer::singleShot(0, qApp, [this] { RestartWhenIdle(); });
}

void UpdateHostHooks::RestartWhenIdle() {
  // Checked again every kBusyPollMs (200 ms) while busy() is true; an unset busy hook restarts at
  // the first check.
  if (busy && busy()) {
    // Said once, when the wait begins.
    static constexpr const char* kWaiting = "程序已更新，将在当前扫描结束后重新启动（可停止扫描）。";
    FormUpdate* form = FormUpdate::Instance();
    // ShowMessageLine stores the full text as the tooltip, so this skips rewriting the same line
    // on every poll; if another message replaced it meanwhile, the waiting text is shown again.
    if (form && form->LabelAutoUpdateMsg()->toolTip() != QString::fromUtf8(kWaiting)) {
      form->ShowMessageLine(kWaiting);
    }
    QTimer::singleShot(kBusyPollMs, qApp, [this] { RestartWhenIdle(); });
    return;
  }
  // Cleared before the hook runs, so a later RequestRestart can schedule a new wait.
  waiting_ = false;
  if (requestRestart) requestRestart();
}

// Function-local static: created on first call, one object for every window, handed to run_ in the
// constructor.
UpdateHostHooks& FormUpdate::Host() {
  static UpdateHostHooks host;
  return host;
}

std::function<void(const QString&)>& FormUpdate::NoticeHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

FormUpdate::FormUpdate(QWidget* parent, std::function<std::int64_t()> clock)
    : SkinnedWindow("FormUpdate", parent), run_(*this, Host()), autoUpdate_(run_, *this, std::move(clock)) {
  const PixelRect panel = Layout().panel;
  const int left = panel.x + 6;
  const int inner = panel.width - 12;
  // Below the list: the message line, then the automatic-update line.
  const int autoTop = panel.y + panel.height - 6 - kLineHeight;
  // Example: panel y 40, height 300 gives autoTop 316 and messageTop 294, so the list runs from y
  // 46 with height 242, ending 6 px above the message line.
  const int messageTop = autoTop - 4 - kLineHeight;

  list_ = new QTreeWidget(this);
  list_->setObjectName(QStringLiteral("ListViewUpdate"));
  list_->setColumnCount(3);
  list_->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("文件"), QStringLiteral("升级进度")});
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setGeometry(left, panel.y + 6, inner, messageTop - 6 - (panel.y + 6));
  list_->header()->setStretchLastSection(false);
  list_->setColumnWidth(0, 48);
  list_->setColumnWidth(2, 110);
  // ID and progress keep fixed widths; the file column takes whatever width is left.
  list_->header()->setSectionResizeMode(1, QHeaderView::Stretch);

  labelMessage_ = AddLabel("LabelAutoUpdateMsg", QString(), left, messageTop, inner);
  AddLabel("Label1", QStringLiteral("自动更新："), left, autoTop, 62);
  labelState_ = AddLabel("LabelAutoUpdateState", QString(), left + 62, autoTop, 80);
  AddLabel("Label2", QStringLiteral("更新倒计时："), left + 170, autoTop, 74);
  labelLeftTime_ = AddLabel("LabelUpdateLeftTime", QString(), left + 244, autoTop, 120);

  // Centres the button in the footer strip, then lifts it 2 px.
  const int buttonTop = height() - kFooterHeight + (kFooterHeight - kButtonHeight) / 2 - 2;
  commandStop_ = new SkinButton(QStringLiteral("停止更新"), this);
  commandStop_->setObjectName(QStringLiteral("CommandStop"));
  // Stop sits 16 px from the right edge; 检测更新 goes 8 px to its left.
  commandStop_->setGeometry(width() - 8 - 8 - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
  commandUpdate_ = new SkinButton(QStringLiteral("检测更新"), this);
  commandUpdate_->setObjectName(QStringLiteral("CommandUpdate"));
  commandUpdate_->setGeometry(commandStop_->x() - 8 - kButtonWidth, buttonTop, kButtonWidth, kButtonHeight);
  connect(commandUpdate_, &SkinButton::Click, this, [this] { run_.Run(); });
  connect(commandStop_, &SkinButton::Click, this, [this] { run_.Stop(); });

  timerAutoUpdate_.setObjectName(QStringLiteral("TimerAutoUpdate"));
  // Not started here: FormLoad decides whether the timer runs.
  timerAutoUpdate_.setInterval(kAutoUpdateTickMs);
  connect(&timerAutoUpdate_, &QTimer::timeout, this, [this] { autoUpdate_.Tick(); });
}

QLabel* FormUpdate::AddLabel(const char* name, const QString& text, int x, int y, int width) {
  auto* label = new QLabel(text, this);
  label->setObjectName(QString::fromUtf8(name));
  label->setGeometry(x, y, width, kLineHeight);
  return label;
}

// A live window comes first, then the registry (filled by RegisterGuiWindows), and only without a
// registry entry is one built and loaded directly.
FormUpdate* FormUpdate::Instance() {
  const std::vector<SkinnedWindow*> live = LiveForms("FormUpdate");
  if (!live.empty()) return static_cast<FormUpdate*>(live.front());
  if (IsFormRegistered("FormUpdate")) return static_cast<FormUpdate*>(LoadForm("FormUpdate"));
  auto* form = new FormUpdate;
  form->Load();
  return form;
}

void FormUpdate::Open(QWidget* owner) {
  // Kept as a QPointer: if the owner is destroyed before the first show, centring falls back to
  // the active window.
  owner_ = owner;
  if (run_.Running()) {
    // Opened from inside a run's yield (an automatic run in progress): a
    // modal wait here would hold the run until the window is hidden again.
    show();
    raise();
    activateWindow();
    return;
  }
  ShowModal();
}

void FormUpdate::FormLoad() {
  run_.Load();
  // The timer runs only while autoUpdate_.Load() reports true; loading again with a false result
  // stops a running timer.
  if (autoUpdate_.Load()) {
    timerAutoUpdate_.start();
  } else {
    timerAutoUpdate_.stop();
  }
}

void FormUpdate::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  // The middle of the owner at first; later where the user left it.
  if (!event->spontaneous() && !placed_) {
    CentreWindow(this, owner_ ? owner_.data() : QApplication::activeWindow());
    placed_ = true;
  }
}

bool FormUpdate::IsWindowVisible() const {
  return isVisible();
}

void FormUpdate::ClearRows() {
  // Row numbers used by SetRowProgress start again at 0.
  list_->clear();
}

void FormUpdate::AddRow(const std::string& id, const std::string& name) {
  // The progress column starts empty; the tooltip holds the full name for a narrow column.
  auto* item = new QTreeWidgetItem({Text(id), Text(name), QString()});
  item->setToolTip(1, Text(name));
  list_->addTopLevelItem(item);
}

void FormUpdate::SetRowProgress(int row, const std::string& progress) {
  // A row number out of range gives a null item and the call does nothing.
  if (QTreeWidgetItem* item = list_->topLevelItem(row)) {
    item->setText(2, Text(progress));
    // The row being worked on stays in sight in a long list.
    list_->scrollToItem(item);
  }
}

void FormUpdate::EnableButtons(bool update, bool stop) {
  commandUpdate_->SetEnabled(update);
  commandStop_->SetEnabled(stop);
}

void FormUpdate::ShowMessageBox(const std::string& text) {
  ShowMessage(this, Text(text));
}

void FormUpdate::ShowMessageLine(const std::string& text) {
  // One line: a message of several lines reads on, and what does not fit is
  // in the tooltip.
  const QString full = Text(text);
  QString line = full;
  // "\r\n" is replaced before '\n', otherwise a stray '\r' would remain; "a\r\nb\n" becomes "a b "
  // and, trimmed, "a b".
  line.replace(QStringLiteral("\r\n"), QStringLiteral(" ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
  labelMessage_->setText(
      labelMessage_->fontMetrics().elidedText(line.trimmed(), Qt::ElideRight, labelMessage_->width()));
  labelMessage_->setToolTip(full);
}

void FormUpdate::ShowNotice(const std::string& text) {
  // A set hook takes every notice and no box is shown.
  if (auto& hook = NoticeHook()) {
    hook(Text(text));
    return;
  }
  // Stands in for the notice window: it must not wait for the user, or the
  // new signatures would only be loaded once someone closes it.
  auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("提醒"), Text(text), QMessageBox::Ok);
  box->setObjectName(QStringLiteral("UpdateNotice"));
  // The box deletes itself when closed, so nothing else has to keep track of it.
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::NonModal);
  box->show();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Moved after show() so the box's own size is used; right() + 1 - width puts its right edge
    // flush with the available area's edge.
    box->move(area.right() + 1 - box->width(), area.bottom() + 1 - box->height());
  }
}

void FormUpdate::ShowAutoUpdateState(const std::string& text) {
  labelState_->setText(Text(text));
}

void FormUpdate::ShowTimeLeft(const std::string& text) {
  labelLeftTime_->setText(Text(text));
}

}  // namespace zq
