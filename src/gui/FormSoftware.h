#pragma once

#include <QPointer>

#include "ui/SkinnedWindow.h"

class QTextBrowser;
class QUrl;

namespace zq {

// The web page window: software.html of the program folder in an HTML view.
// Created when opened and gone when closed, so each opening reads the page
// anew.
class FormSoftware : public SkinnedWindow {
  Q_OBJECT

 public:
  explicit FormSoftware(QWidget* parent = nullptr);

  // Opens the window modally over `owner` (or the screen); returns once it is closed.
  static void Open(QWidget* owner = nullptr);

  QTextBrowser* WebBrowserSoftware() const { return browser_; }
  // Whether the page was found and shown (false: the error page shows).
  bool PageLoaded() const { return pageLoaded_; }

 protected:
  void FormLoad() override;
  void showEvent(QShowEvent* event) override;

 private:
  void Navigate();
  void OnAnchorClicked(const QUrl& url);

  QTextBrowser* browser_;
  bool pageLoaded_ = false;
  QPointer<QWidget> owner_;  // the window it was opened from
};

}  // namespace zq
