/*
 * Pure decisions: turn a tray click into an action, and turn the tray's availability into what
 * closing the main window does.
 */
#include "shell/TrayState.h"

namespace zq {

TrayAction DecideTrayAction(TrayClick click, bool trayReportsDoubleClicks) {
  switch (click) {
    case TrayClick::Double:
      return TrayAction::RestoreWindow;
    case TrayClick::Single:
      // Where the tray never reports double-clicks, the single activation is the only way to
      // restore the window.
      return trayReportsDoubleClicks ? TrayAction::None : TrayAction::RestoreWindow;
    case TrayClick::Context:
      return TrayAction::OpenMenu;
    case TrayClick::Middle:
      return TrayAction::None;
  }
  return TrayAction::None;
}

CloseAction DecideCloseAction(bool trayAvailable) {
  return trayAvailable ? CloseAction::Hide : CloseAction::Minimise;
}

}  // namespace zq
