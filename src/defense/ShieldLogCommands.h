#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "defense/ShieldLog.h"

namespace zq {

// The shield-log menu's commands on the log the main window owns. The
// window shows the log again after each. No file is touched.

// 清除所有: every row goes; the next row is number 1.
void ClearAllShieldLogRows(ShieldLog& log);

// 清除选中: the highlighted row (by its number) goes; nothing when none is
// highlighted or it is gone already. True when a row was removed.
bool ClearSelectedShieldLogRow(ShieldLog& log, std::optional<int64_t> selectedId);

// 定位: the program path of the highlighted row; nullopt when there is none.
std::optional<std::string> SelectedShieldLogPath(const ShieldLog& log, std::optional<int64_t> selectedId);

}  // namespace zq
