#pragma once

// Opens the start prompt, a notice with its countdown and the list dialog
// with rows, so the window shots show what a user sees.
void FillDefenseWindows();
