/*
 * Builds the maker's page addresses from the configured web site and opens http or https addresses
 * in the browser through a replaceable opener kept in a function-local static. MakerPageUrl and
 * OpenInBrowser both pass through IsWebAddress, so even a replacement opener only ever sees a web
 * address with a host.
 */
#include "gui/MakerPage.h"

#include <QDesktopServices>

#include "storage/Settings.h"

namespace zq {
namespace {

UrlOpener& Opener() {
  static UrlOpener opener;
  return opener;
}

bool IsWebAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) &&
         !url.host().isEmpty();
}

}  // namespace

QUrl MakerPageUrl(MakerPage page) {
  QString base = QString::fromStdString(ServerAddress(SettingKey::WebSite)).trimmed();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  // Every trailing slash was chopped above, so a base ending in two slashes still gets a single
  // slash before the page path. Strict parsing makes a malformed base invalid, and IsWebAddress
  // then turns it into an empty URL.
  const QUrl url(base + (page == MakerPage::Home ? QStringLiteral("/") : QStringLiteral("/bbs/")),
                 QUrl::StrictMode);
  return IsWebAddress(url) ? url : QUrl();
}

bool OpenMakerPage(MakerPage page) {
  return OpenInBrowser(MakerPageUrl(page));
}

bool OpenInBrowser(const QUrl& url) {
  if (!IsWebAddress(url)) return false;
  // A replacement opener takes over completely and its result is returned; the desktop service is
  // used only while none is set.
  if (const UrlOpener& opener = Opener()) return opener(url);
  return QDesktopServices::openUrl(url);
}

UrlOpener SetUrlOpener(UrlOpener opener) {
  UrlOpener previous = std::move(Opener());
  Opener() = std::move(opener);
  return previous;
}

}  // namespace zq
