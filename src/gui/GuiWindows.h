#pragma once

namespace zq {

// Registers every window of the program with the form registry, so that
// LoadForm and ReSkinAllForms can create the ones that do not exist yet.
// The program calls it once at start, before the first window opens; a new
// window is added to the list in GuiWindows.cpp.
void RegisterGuiWindows();

}  // namespace zq
