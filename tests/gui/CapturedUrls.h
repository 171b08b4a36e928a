#pragma once

#include <QString>
#include <QUrl>
#include <utility>
#include <vector>

#include "gui/MakerPage.h"

namespace zq::test {

// Records the addresses instead of starting a browser, while it lives.
class CapturedUrls {
 public:
  CapturedUrls() {
    previous_ = SetUrlOpener([this](const QUrl& url) {
      urls.push_back(url.toString());
      return true;
    });
  }
  ~CapturedUrls() { SetUrlOpener(std::move(previous_)); }
  CapturedUrls(const CapturedUrls&) = delete;
  CapturedUrls& operator=(const CapturedUrls&) = delete;
  std::vector<QString> urls;

 private:
  UrlOpener previous_;
};

}  // namespace zq::test
