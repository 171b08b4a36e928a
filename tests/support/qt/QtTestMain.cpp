// One main for the window tests: a QApplication on the offscreen platform,
// and message boxes answered instead of shown.
#include <gtest/gtest.h>

#include <QApplication>

#include "ui/MessageBox.h"
#include "ui/QtTranslations.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Qt's own texts in the program's language, as ZQ has them.
  zq::InstallQtTranslations();
  zq::MessageBoxHook::SetStandingAnswer(zq::MessageAnswer::Ok);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
