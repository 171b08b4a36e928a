/*
 * Carries out the shield-log menu commands on a ShieldLog: clearing every row, removing the row
 * with the selected id, and finding that row's program path.
 */
#include "defense/ShieldLogCommands.h"

namespace zq {

void ClearAllShieldLogRows(ShieldLog& log) {
  log.Clear();
}

bool ClearSelectedShieldLogRow(ShieldLog& log, std::optional<int64_t> selectedId) {
  // Remove is never called when no row is selected.
  return selectedId && log.Remove(*selectedId);
}

std::optional<std::string> SelectedShieldLogPath(const ShieldLog& log, std::optional<int64_t> selectedId) {
  if (!selectedId) return std::nullopt;
  for (const ShieldLogRow& row : log.Rows()) {
    if (row.id == *selectedId) return row.program;
  }
  return std::nullopt;
}

}  // namespace zq
