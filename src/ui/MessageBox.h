#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace zq {

enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };
// What the box's picture says. By default an OK box informs and a Yes/No box
// asks.
enum class MessageIcon { Default, Information, Question, Warning, Critical };

// Every message box of the program goes through here, so that a test can
// answer it instead of a modal dialog blocking the run. The box is one of the
// program's skinned dialogs, titled 澄岳杀毒软件: "确定", or "是" and "否".
// Enter presses the default button ("确定" or "是"); Esc and the close image
// answer OK, or No in a Yes/No box.
MessageAnswer ShowMessage(QWidget* parent, const QString& text, MessageButtons buttons = MessageButtons::Ok,
                          MessageIcon icon = MessageIcon::Default);

// The test hook: queued answers are used (and the box not shown) first; then
// the standing answer, if any. Every text asked is recorded.
namespace MessageBoxHook {
void SetNextAnswer(MessageAnswer answer);
void SetStandingAnswer(std::optional<MessageAnswer> answer);
// Without an answer set, the real box is shown and this is called once it is
// up, so a test can act on the box itself (keys, buttons, its place).
void SetOnShown(std::function<void(QWidget* box)> onShown);
const std::vector<QString>& AskedTexts();
void Reset();
}  // namespace MessageBoxHook

}  // namespace zq
