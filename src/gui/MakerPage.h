#pragma once

#include <QUrl>
#include <functional>

namespace zq {

// The maker's pages on its web site ([Server] WebSite of Settings.ini).
enum class MakerPage {
  Home,   // "/"
  Forum,  // "/bbs/"
};

// The page's address: the web site's base address (read anew each time,
// trailing "/" dropped) and the page's path. An empty URL when the base is
// not a plain http or https address with a host: the settings file is not
// allowed to make the program open local files or other schemes.
QUrl MakerPageUrl(MakerPage page);

// Opens the page in the user's browser. An address that cannot be opened
// gives no message; false then.
bool OpenMakerPage(MakerPage page);

// Opens an http or https address in the user's browser; anything else is
// refused (false).
bool OpenInBrowser(const QUrl& url);

// What opens an address in the browser; QDesktopServices::openUrl unless a
// test puts its own here. An empty function restores the real one. Returns
// the previous opener, so a scope can put it back.
using UrlOpener = std::function<bool(const QUrl& url)>;
UrlOpener SetUrlOpener(UrlOpener opener);

}  // namespace zq
