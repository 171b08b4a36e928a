#pragma once

#include <QImage>
#include <QString>
#include <utility>
#include <vector>

// The main window on each page, during a drop scan (with the virus alert it
// raised) and after it, and the summary dialog, in the current skin. The
// run works on a copy of the program folder in a temporary folder, over a
// few files and a test sample made by zqsig.
std::vector<std::pair<QString, QImage>> RenderMainWindowShots(const QString& programDir, const QString& tag);
