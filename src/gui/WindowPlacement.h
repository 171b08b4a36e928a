#pragma once

class QWidget;

namespace zq {

// Puts a dialog in the middle of its owner, or of the screen without one.
void CentreWindow(QWidget* window, const QWidget* owner);

}  // namespace zq
