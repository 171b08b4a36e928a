#pragma once

#include <QImage>
#include <QString>
#include <utility>
#include <vector>

// The settings dialog on each of its pages, the quarantine manager with a few
// rows and the two list menus, as named images for the current skin.
std::vector<std::pair<QString, QImage>> RenderSettingQuarantineShots();
