#pragma once

namespace zq {

// How the notification area reported a click on the icon.
enum class TrayClick { Single, Double, Context, Middle };

// What the program does about it.
enum class TrayAction { None, RestoreWindow, OpenMenu };

// A double-click restores the main window, the right button opens the tray
// menu, a single click does nothing. Trays that speak the StatusNotifierItem
// protocol never report a double-click (their activation is a single one):
// there the single activation restores the window, or nothing could.
TrayAction DecideTrayAction(TrayClick click, bool trayReportsDoubleClicks);

// What closing the main window does: hide it when the tray icon can bring it
// back, else minimise it, so the program never hides its only way back.
enum class CloseAction { Hide, Minimise };
CloseAction DecideCloseAction(bool trayAvailable);

}  // namespace zq
