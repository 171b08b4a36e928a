#pragma once

#include <QImage>
#include <QString>
#include <utility>
#include <vector>

// Every kind of message box in the current skin, named MessageBox-<kind>.
std::vector<std::pair<QString, QImage>> RenderMessageBoxShots();

// The open-file dialog of the list dialog, listing `folder`, named
// FileDialog-<state>.
std::vector<std::pair<QString, QImage>> RenderFileDialogShots(const QString& folder);

// The settings dialog as the main window's 设置 link opens it: the screen
// around the main window with the dialog over it.
QImage RenderSettingFromMainWindow();

// The main window where no tray is: the title strip's menu button, its menu open.
QImage RenderMainWindowWithoutTray();
