#pragma once

#include <QString>
#include <optional>
#include <vector>

class QFileDialog;
class QWidget;

namespace zq {

// The open-file dialog of the program; "" when the user cancels. Goes through
// a test hook like the message boxes, so no test waits on a modal dialog.
// `filter` lists name filters separated by ";;", the first one chosen.
QString ChooseOpenFile(QWidget* parent, const QString& title, const QString& filter);

// The dialog ChooseOpenFile shows, not yet shown: Qt's own dialog rather than
// the desktop's, so it speaks the program's language everywhere. The caller
// owns it.
QFileDialog* MakeOpenFileDialog(QWidget* parent, const QString& title, const QString& filter);

namespace FileDialogHook {
// Queued names are returned in turn (an empty name is a cancel) instead of
// showing the dialog.
void SetNextFileName(const QString& name);
// The filters of every dialog asked for, in order.
const std::vector<QString>& AskedFilters();
void Reset();
}  // namespace FileDialogHook

}  // namespace zq
