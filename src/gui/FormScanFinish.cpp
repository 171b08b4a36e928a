/*
 * Builds the end-of-scan summary window: a caption, a bold centred title, a wrapped message and a
 * close button in the layout's panel. ShowScanFinish records every summary in one shared hook
 * record, then either returns at once when auto-close is on or shows a fresh dialog modally. The
 * ScanFinishHook functions let tests switch auto-close, get a callback once the dialog waits, and
 * read or clear the recorded summaries.
 */
#include "gui/FormScanFinish.h"

#include <QLabel>
#include <QTimer>

#include "gui/WindowPlacement.h"
#include "ui/SkinButton.h"

namespace zq {
namespace {

// One record shared by ShowScanFinish and the hook functions; `shown` grows with each call until
// Reset.
struct HookState {
  bool autoClose = false;
  std::function<void(FormScanFinish*)> onShown;
  std::vector<std::pair<std::string, std::string>> shown;
};

HookState& Hook() {
  static HookState state;
  return state;
}

}  // namespace

FormScanFinish::FormScanFinish(QWidget* parent) : SkinnedWindow("FormScanFinish", parent) {
  const PixelRect panel = Layout().panel;
  auto* caption = new QLabel(QStringLiteral("扫描结果"), this);
  caption->setObjectName(QStringLiteral("LabelScanResult"));
  caption->setGeometry(panel.x + 16, panel.y + 10, 120, 20);
  labelTitle_ = new QLabel(this);
  labelTitle_->setObjectName(QStringLiteral("LabelTitle"));
  QFont big = font();
  big.setBold(true);
  big.setPixelSize(16);
  labelTitle_->setFont(big);
  labelTitle_->setAlignment(Qt::AlignCenter);
  labelTitle_->setGeometry(panel.x + 8, panel.y + 36, panel.width - 16, 26);
  labelMessage_ = new QLabel(this);
  labelMessage_->setObjectName(QStringLiteral("LabelMessage"));
  labelMessage_->setAlignment(Qt::AlignCenter);
  labelMessage_->setWordWrap(true);
  labelMessage_->setGeometry(panel.x + 8, panel.y + 68, panel.width - 16, 40);
  commandClose_ = new SkinButton(QStringLiteral("关闭"), this);
  commandClose_->setObjectName(QStringLiteral("CommandClose"));
  // Right-aligned 16 px from the window edge, 65 px wide, centred in the footer and then raised 2
  // px.
  commandClose_->setGeometry(width() - 16 - 65,
                             height() - kFooterHeight + (kFooterHeight - kButtonHeight) / 2 - 2, 65,
                             kButtonHeight);
  connect(commandClose_, &SkinButton::Click, this, [this] { RunCloseAction(); });
}

void FormScanFinish::SetSummary(const QString& title, const QString& message) {
  labelTitle_->setText(title);
  labelMessage_->setText(message);
}

void ShowScanFinish(QWidget* parent, const std::string& title, const std::string& message) {
  HookState& hook = Hook();
  // Recorded before the auto-close check, so tests see summaries that are never shown.
  hook.shown.emplace_back(title, message);
  if (hook.autoClose) return;
  // Closing deletes it (the layout's close action), so it lives on the heap.
  auto* dialog = new FormScanFinish;
  dialog->Load();
  dialog->SetSummary(QString::fromStdString(title), QString::fromStdString(message));
  CentreWindow(dialog, parent);
  if (hook.onShown) {
    // The zero-delay timer fires only once ShowModal's loop runs, so the callback sees a shown,
    // waiting dialog; it holds its own copy of `onShown`.
    QTimer::singleShot(0, dialog, [dialog, onShown = hook.onShown] { onShown(dialog); });
  }
  dialog->ShowModal();
}

namespace ScanFinishHook {
void SetAutoClose(bool autoClose) {
  Hook().autoClose = autoClose;
}
void SetOnShown(std::function<void(FormScanFinish*)> onShown) {
  Hook().onShown = std::move(onShown);
}
const std::vector<std::pair<std::string, std::string>>& Shown() {
  return Hook().shown;
}
// Leaves autoClose and onShown as they are.
void Reset() {
  Hook().shown.clear();
}
}  // namespace ScanFinishHook

}  // namespace zq
