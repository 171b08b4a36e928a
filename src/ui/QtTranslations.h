#pragma once

namespace zq {

// The program speaks Chinese, whatever the desktop's language: Qt's own
// texts (standard buttons, file dialogs, the menus of text fields) are loaded
// in Chinese and the default locale is made Chinese, so dates and numbers in
// those dialogs read the same way. False when Qt's translations are not
// installed; the program then runs with Qt's English texts.
bool InstallQtTranslations();

}  // namespace zq
