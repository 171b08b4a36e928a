#include "ui/FileDialog.h"

#include <QFileDialog>
#include <QPointer>
#include <deque>

namespace zq {
namespace {

std::deque<QString>& NextNames() {
  static std::deque<QString> names;
  return names;
}

std::vector<QString>& Filters() {
  static std::vector<QString> filters;
  return filters;
}

}  // namespace

QFileDialog* MakeOpenFileDialog(QWidget* parent, const QString& title, const QString& filter) {
  auto* dialog = new QFileDialog(parent, title.isEmpty() ? QStringLiteral("打开") : title, QString(), filter);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  return dialog;
}

QString ChooseOpenFile(QWidget* parent, const QString& title, const QString& filter) {
  Filters().push_back(filter);
  if (!NextNames().empty()) {
    const QString name = NextNames().front();
    NextNames().pop_front();
    return name;
  }
  QPointer<QFileDialog> dialog = MakeOpenFileDialog(parent, title, filter);
  QString chosen;
  if (dialog->exec() == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty()) {
    chosen = dialog->selectedFiles().front();
  }
  delete dialog.data();
  return chosen;
}

namespace FileDialogHook {
void SetNextFileName(const QString& name) {
  NextNames().push_back(name);
}
const std::vector<QString>& AskedFilters() {
  return Filters();
}
void Reset() {
  NextNames().clear();
  Filters().clear();
}
}  // namespace FileDialogHook

}  // namespace zq
