#pragma once

#include <QImage>
#include <utility>
#include <vector>

// The update window in the current skin during a run (two files done, the
// third under way) and after an automatic run, as the user finds it.
std::vector<std::pair<const char*, QImage>> RenderUpdateWindowStates();
