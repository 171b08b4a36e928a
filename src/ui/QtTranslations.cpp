/*
 * Installs Qt's Chinese texts at most once per process: the static pointer makes later calls
 * return true at once. A failed load still sets the default locale, but deletes the translator and
 * records nothing, so a later call tries again.
 */
#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace zq {

bool InstallQtTranslations() {
  static QTranslator* installed = nullptr;
  if (installed) return true;
  const QLocale chinese(QLocale::Chinese, QLocale::China);
  QLocale::setDefault(chinese);
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  installed = translator;
  return true;
}

}  // namespace zq
