/*
 * A virus alert dialog plus two ways to ask through it, both of which consult a process-wide test
 * hook first. HookAnswer records every question and returns a queued answer, else the standing
 * one; when it gives an answer, no window is made. AskAlertVirus shows a stack dialog modally and
 * returns its Choice. AskAlertVirusLater shows a heap dialog that deletes itself on close and
 * delivers the answer through a callback that runs at most once. The buttons set choice_ and close
 * the dialog; choice_ otherwise stays Ignore.
 */
#include "gui/FormAlertVirus.h"

#include <QLabel>
#include <QTimer>
#include <deque>
#include <memory>
#include <utility>

#include "gui/WindowPlacement.h"
#include "ui/SkinButton.h"

namespace zq {
namespace {

struct HookState {
  // Queued answers; each is used by one question, in order, before the standing answer is
  // consulted.
  std::deque<AlertChoice> next;
  // Answers every question once the queue is empty, until it is set back to nullopt.
  std::optional<AlertChoice> standing;
  std::function<void(FormAlertVirus*)> onShown;
  // The (path, name) of every question in order, whether the hook or a person answered it.
  std::vector<std::pair<std::string, std::string>> asked;
};

HookState& Hook() {
  // Function-local static: one hook state shared by both ask functions and the AlertVirusHook
  // setters for the rest of the process.
  static HookState state;
  return state;
}

}  // namespace

FormAlertVirus::FormAlertVirus(QWidget* parent) : SkinnedWindow("FormAlertVirus", parent) {
  const PixelRect panel = Layout().panel;
  auto* title = new QLabel(QStringLiteral("发现病毒"), this);
  title->setObjectName(QStringLiteral("Label1"));
  QFont big = font();
  big.setBold(true);
  big.setPixelSize(16);
  title->setFont(big);
  title->setStyleSheet(QStringLiteral("color: #c0201a;"));
  title->setGeometry(panel.x + 16, panel.y + 12, panel.width - 32, 24);

  auto addCaption = [this, panel](const char* name, const QString& text, int y) {
    auto* label = new QLabel(text, this);
    label->setObjectName(QString::fromUtf8(name));
    label->setGeometry(panel.x + 16, y, 44, 20);
    return label;
  };
  addCaption("Label2", QStringLiteral("名称："), panel.y + 48);
  addCaption("Label3", QStringLiteral("路径："), panel.y + 74);
  labelVirusName_ = new QLabel(this);
  labelVirusName_->setObjectName(QStringLiteral("LabelVirusName"));
  labelVirusName_->setGeometry(panel.x + 60, panel.y + 48, panel.width - 76, 20);
  labelFile_ = new QLabel(this);
  labelFile_->setObjectName(QStringLiteral("LabelFile"));
  labelFile_->setWordWrap(true);
  labelFile_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  labelFile_->setGeometry(panel.x + 60, panel.y + 76, panel.width - 76, panel.height - 80);
  // A file name is shown as it is, never read as markup.
  labelFile_->setTextFormat(Qt::PlainText);
  labelVirusName_->setTextFormat(Qt::PlainText);

  const int buttonY = height() - kFooterHeight + (kFooterHeight - kButtonHeight) / 2 - 2;
  auto addButton = [this, buttonY](const char* name, const QString& caption, int right, AlertChoice choice) {
    auto* button = new SkinButton(caption, this);
    button->setObjectName(QString::fromUtf8(name));
    button->setGeometry(right - 65, buttonY, 65, kButtonHeight);
    connect(button, &SkinButton::Click, this, [this, choice] { Answer(choice); });
    return button;
  };
  const int right = width() - 16;
  commandQuarantine_ = addButton("CommandQuarantine", QStringLiteral("隔离"), right, AlertChoice::Quarantine);
  commandIgnore_ = addButton("CommandIgnore", QStringLiteral("忽略"), right - 75, AlertChoice::Ignore);
  commandClear_ = addButton("CommandClear", QStringLiteral("清除"), right - 150, AlertChoice::Clear);
}

void FormAlertVirus::SetDetection(const QString& path, const QString& name) {
  labelFile_->setText(path);
  labelVirusName_->setText(name);
  // Resets choice_, so a dialog that is closed without pressing a button reports Ignore.
  choice_ = AlertChoice::Ignore;
}

void FormAlertVirus::Answer(AlertChoice choice) {
  choice_ = choice;
  close();
}

namespace {

// The hook's answer, when it has one for this question.
std::optional<AlertChoice> HookAnswer(const std::string& path, const std::string& name) {
  HookState& hook = Hook();
  // The question is recorded before any answer is chosen, so Asked also lists the questions a
  // person saw.
  hook.asked.emplace_back(path, name);
  if (!hook.next.empty()) {
    const AlertChoice answer = hook.next.front();
    hook.next.pop_front();
    return answer;
  }
  return hook.standing;
}

}  // namespace

FormAlertVirus* AskAlertVirusLater(QWidget* parent, const std::string& path, const std::string& name,
                                   std::function<void(AlertChoice)> answer,
                                   const std::function<void()>& beforeShowing) {
  // A hook answer reaches the callback synchronously, inside this call and before it returns null,
  // so callers must allow `answer` to run here.
  if (const auto hooked = HookAnswer(path, name)) {
    answer(*hooked);
    return nullptr;
  }
  if (beforeShowing) beforeShowing();
  if (parent) {
    parent->raise();
    parent->activateWindow();
  }
  auto* dialog = new FormAlertVirus;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->Load();
  dialog->SetDetection(QString::fromStdString(path), QString::fromStdString(name));
  CentreWindow(dialog, parent);
  // Answered once, however the dialog goes: a button, the close image, or
  // the program taking it away.
  auto once = std::make_shared<std::function<void(AlertChoice)>>(std::move(answer));
  const auto give = [once](AlertChoice choice) {
    if (auto call = std::exchange(*once, nullptr)) call(choice);
  };
  // On Hidden the answer is the dialog's Choice, which is Ignore unless a button set it. Closing
  // the dialog afterwards lets WA_DeleteOnClose delete it.
  QObject::connect(dialog, &SkinnedWindow::Hidden, dialog, [dialog, give] {
    give(dialog->Choice());
    dialog->close();
  });
  // This has no context object, so it still runs when the dialog is destroyed without Hidden
  // having fired, and answers Ignore. After Hidden it finds the callable already taken.
  QObject::connect(dialog, &QObject::destroyed, [give] { give(AlertChoice::Ignore); });
  if (const auto& onShown = Hook().onShown) {
    // A zero-time timer with the dialog as its context runs once control is back in the event loop
    // after show, and not at all if the dialog is gone first.
    QTimer::singleShot(0, dialog, [dialog, onShown] { onShown(dialog); });
  }
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  return dialog;
}

AlertChoice AskAlertVirus(QWidget* parent, const std::string& path, const std::string& name,
                          const std::function<void()>& beforeShowing) {
  if (const auto hooked = HookAnswer(path, name)) return *hooked;
  HookState& hook = Hook();
  // Only a question a person will see needs the window behind it current
  // and in front: a scan answered by the hook pays for neither.
  if (beforeShowing) beforeShowing();
  if (parent) {
    parent->raise();
    parent->activateWindow();
  }
  // A dialog of its own for every question, gone once answered.
  FormAlertVirus dialog;
  dialog.Load();
  dialog.SetDetection(QString::fromStdString(path), QString::fromStdString(name));
  CentreWindow(&dialog, parent);
  // The timer below captures the dialog by reference, but the dialog is its context, so it cannot
  // fire after the dialog is destroyed at the end of this function.
  if (hook.onShown) {
    // Once the dialog is up and waiting.
    QTimer::singleShot(0, &dialog, [&dialog, onShown = hook.onShown] { onShown(&dialog); });
  }
  dialog.ShowModal();
  return dialog.Choice();
}

namespace AlertVirusHook {
void SetNextAnswer(AlertChoice answer) {
  Hook().next.push_back(answer);
}
void SetStandingAnswer(std::optional<AlertChoice> answer) {
  Hook().standing = answer;
}
void SetOnShown(std::function<void(FormAlertVirus*)> onShown) {
  Hook().onShown = std::move(onShown);
}
const std::vector<std::pair<std::string, std::string>>& Asked() {
  return Hook().asked;
}
// Reset clears the queue and the record but leaves the standing answer and onShown as they are;
// those change only through their own setters.
void Reset() {
  Hook().next.clear();
  Hook().asked.clear();
}
}  // namespace AlertVirusHook

}  // namespace zq
