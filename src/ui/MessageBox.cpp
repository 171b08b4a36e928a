/*
 * Sends every message box through one process-wide hook state. Each call records its text, then
 * answers from the queued answers, then from the standing answer. Only when neither is set does it
 * build a skinned box and block on its Ask. The MessageBoxHook functions fill and read that same
 * state, so a test sets its answers before the code under test asks.
 */
#include "ui/MessageBox.h"

#include <QPointer>
#include <QTimer>
#include <deque>

#include "ui/SkinnedMessageBox.h"

namespace zq {
namespace {

struct HookState {
  std::deque<MessageAnswer> next;
  std::optional<MessageAnswer> standing;
  std::vector<QString> asked;
  std::function<void(QWidget*)> onShown;
};

HookState& Hook() {
  static HookState state;
  return state;
}

}  // namespace

MessageAnswer ShowMessage(QWidget* parent, const QString& text, MessageButtons buttons, MessageIcon icon) {
  HookState& hook = Hook();
  hook.asked.push_back(text);
  if (!hook.next.empty()) {
    const MessageAnswer answer = hook.next.front();
    hook.next.pop_front();
    return answer;
  }
  if (hook.standing) return *hook.standing;
  auto* box = new SkinnedMessageBox(parent, text, buttons, icon);
  // The QPointer turns null if the box is destroyed while Ask runs, so the delete below happens
  // only on a box that still exists.
  const QPointer<SkinnedMessageBox> guard(box);
  if (hook.onShown) {
    // The zero-delay shot runs once Ask's event loop is turning, after the box is up; being
    // parented to the box, it is dropped if the box goes first.
    QTimer::singleShot(0, box, [box, onShown = hook.onShown] { onShown(box); });
  }
  const MessageAnswer answer = box->Ask();
  if (guard) delete box;
  return answer;
}

namespace MessageBoxHook {
void SetNextAnswer(MessageAnswer answer) {
  Hook().next.push_back(answer);
}
void SetStandingAnswer(std::optional<MessageAnswer> answer) {
  Hook().standing = answer;
}
void SetOnShown(std::function<void(QWidget* box)> onShown) {
  Hook().onShown = std::move(onShown);
}
const std::vector<QString>& AskedTexts() {
  return Hook().asked;
}
void Reset() {
  Hook().next.clear();
  Hook().asked.clear();
  Hook().onShown = {};
}
}  // namespace MessageBoxHook

}  // namespace zq
