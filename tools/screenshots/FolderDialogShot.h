#pragma once

// Gives the folder dialog a small tree of a temporary folder (drives of every
// kind, one folder opened, one unticked), so its shots show what a user sees.
void FillFolderDialogWithSmallTree();
