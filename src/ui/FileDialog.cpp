/*
 * Shows the program's own (non-native) open-file dialog with Chinese column texts, behind a test
 * hook. ChooseOpenFile records each filter asked for. It returns the next queued name if the hook
 * holds one; otherwise it builds the dialog with MakeOpenFileDialog, runs it modally and deletes
 * it. ChineseFileColumns is a proxy over the dialog's file-system model that rewrites the size,
 * folder type and date columns. The name queue and filter list are function-local statics shared
 * with FileDialogHook, and Reset clears both.
 */
#include "ui/FileDialog.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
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

// The dialog's list writes sizes, folder types and dates in the desktop's
// language; the program writes them in its own.
class ChineseFileColumns : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    // Only the display role of columns 1 to 3 over a QFileSystemModel is rewritten. The name
    // column, other roles and other sources pass through unchanged.
    if (role != Qt::DisplayRole || !files || index.column() == 0)
      return QIdentityProxyModel::data(index, role);
    const QFileInfo info = files->fileInfo(mapToSource(index));
    switch (index.column()) {
      case 1:
        // Folders get an empty size cell.
        return info.isDir() ? QString() : SizeText(info.size());
      case 2:
        // Files keep the source model's type text.
        if (info.isDir()) return QStringLiteral("文件夹");
        break;
      case 3:
        // A fixed Chinese locale is used whatever the desktop's locale, with a 24-hour clock and
        // no seconds.
        return QLocale(QLocale::Chinese, QLocale::China)
            .toString(info.lastModified(), QStringLiteral("yyyy/MM/dd HH:mm"));
      default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
  }

 private:
  static QString SizeText(qint64 bytes) {
    // For example, 500 bytes gives "500 字节".
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" 字节");
    const char* units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = -1;
    // The unit index is capped at 3, so anything past 1024 TB stays in TB. For example, 1536 gives
    // 1.5 and unit 0, so "1.5 KB"; 20480 gives "20 KB".
    while (value >= 1024 && unit < 3) {
      value /= 1024;
      ++unit;
    }
    return QString::number(value, 'f', value < 10 ? 1 : 0) + QLatin1Char(' ') +
           QString::fromLatin1(units[unit]);
  }
};

}  // namespace

QFileDialog* MakeOpenFileDialog(QWidget* parent, const QString& title, const QString& filter) {
  auto* dialog = new QFileDialog(parent, title.isEmpty() ? QStringLiteral("打开") : title, QString(), filter);
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  // The proxy is parented to the dialog, so it is deleted along with it.
  dialog->setProxyModel(new ChineseFileColumns(dialog));
  return dialog;
}

QString ChooseOpenFile(QWidget* parent, const QString& title, const QString& filter) {
  // The filter is recorded even when a queued name answers, so tests see every request.
  Filters().push_back(filter);
  if (!NextNames().empty()) {
    const QString name = NextNames().front();
    NextNames().pop_front();
    return name;
  }
  // QPointer becomes null if the dialog is destroyed while exec runs its event loop, which the
  // check after exec relies on.
  QPointer<QFileDialog> dialog = MakeOpenFileDialog(parent, title, filter);
  QString chosen;
  if (dialog->exec() == QDialog::Accepted && dialog && !dialog->selectedFiles().isEmpty()) {
    chosen = dialog->selectedFiles().front();
  }
  // If the dialog is already gone, data() is null and deleting it does nothing.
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
