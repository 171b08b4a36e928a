#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scan/ScanViews.h"
#include "ui/SkinnedWindow.h"

class QLabel;

namespace zq {

class SkinButton;

// The virus alert: the virus name and the file, and the three answers. The
// dialog only asks; what an answer does to the file is the scan's business.
// Its close image answers as 忽略 does.
class FormAlertVirus : public SkinnedWindow {
  Q_OBJECT

 public:
  explicit FormAlertVirus(QWidget* parent = nullptr);

  void SetDetection(const QString& path, const QString& name);
  // The answer given so far (忽略 until a button is pressed).
  AlertChoice Choice() const { return choice_; }

  QLabel* LabelFile() const { return labelFile_; }
  QLabel* LabelVirusName() const { return labelVirusName_; }
  SkinButton* CommandClear() const { return commandClear_; }
  SkinButton* CommandIgnore() const { return commandIgnore_; }
  SkinButton* CommandQuarantine() const { return commandQuarantine_; }

 protected:
  void CustomCloseAction() override { Answer(AlertChoice::Ignore); }

 private:
  void Answer(AlertChoice choice);

  AlertChoice choice_ = AlertChoice::Ignore;
  QLabel* labelFile_;
  QLabel* labelVirusName_;
  SkinButton* commandClear_;
  SkinButton* commandIgnore_;
  SkinButton* commandQuarantine_;
};

// Shows the alert modally over `parent` (brought to the front first) and
// returns the answer. The test hook below may answer instead; `beforeShowing`
// runs only when the dialog is really shown.
AlertChoice AskAlertVirus(QWidget* parent, const std::string& path, const std::string& name,
                          const std::function<void()>& beforeShowing = {});

// Asks without waiting: the alert is shown over `parent` (brought to the
// front first), not modal, so the program stays usable while the question
// waits, and `answer` is called once, when a button or the close image
// answers it or the dialog goes away. The test hook answers as above, at
// once; then no dialog is made and null is returned. Closing the returned
// dialog withdraws the question (it is answered 忽略).
FormAlertVirus* AskAlertVirusLater(QWidget* parent, const std::string& path, const std::string& name,
                                   std::function<void(AlertChoice)> answer,
                                   const std::function<void()>& beforeShowing = {});

// The test hook: queued answers are used first, then the standing answer;
// the dialog is then not shown. Every question is recorded (path, name).
// `onShown` is called with the dialog when it is really shown, before it
// waits (screenshots use it).
namespace AlertVirusHook {
void SetNextAnswer(AlertChoice answer);
void SetStandingAnswer(std::optional<AlertChoice> answer);
void SetOnShown(std::function<void(FormAlertVirus*)> onShown);
const std::vector<std::pair<std::string, std::string>>& Asked();
void Reset();
}  // namespace AlertVirusHook

}  // namespace zq
