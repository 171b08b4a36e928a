#include "gui/FormSoftware.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QShowEvent>
#include <QTextBrowser>

#include "gui/MakerPage.h"
#include "gui/WindowPlacement.h"
#include "platform/ProgramFolder.h"
#include "storage/Profile.h"

namespace zq {
namespace {

constexpr const char* kPageFile = "software.html";

}  // namespace

FormSoftware::FormSoftware(QWidget* parent) : SkinnedWindow("FormSoftware", parent) {
  const PixelRect panel = Layout().panel;
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("WebBrowserSoftware"));
  browser_->setGeometry(panel.x + 2, panel.y + 2, panel.width - 4, panel.height - 4);
  // Links are ours to route: pages of the program folder show here, web
  // addresses go to the user's browser, anything else is ignored.
  browser_->setOpenLinks(false);
  browser_->setOpenExternalLinks(false);
  connect(browser_, &QTextBrowser::anchorClicked, this, &FormSoftware::OnAnchorClicked);
}

void FormSoftware::Open(QWidget* owner) {
  auto* window = new FormSoftware;
  window->Load();
  window->owner_ = owner;
  QPointer<FormSoftware> guard(window);
  window->ShowModal();
  if (guard) guard->deleteLater();
}

void FormSoftware::showEvent(QShowEvent* event) {
  // Placed over the main window by the base class, whoever opened it.
  SkinnedWindow::showEvent(event);
}

void FormSoftware::FormLoad() {
  Navigate();
}

void FormSoftware::Navigate() {
  const QString path = QString::fromStdString(GetAppFilePath(kPageFile));
  const QFileInfo info(path);
  pageLoaded_ = info.isFile() && info.isReadable();
  if (pageLoaded_) {
    browser_->setSource(QUrl::fromLocalFile(info.absoluteFilePath()), QTextDocument::HtmlResource);
    return;
  }
  // The view's own error page.
  browser_->setHtml(QStringLiteral("<h3>无法显示此页</h3><p>找不到文件：%1</p>").arg(path.toHtmlEscaped()));
}

void FormSoftware::OnAnchorClicked(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == QStringLiteral("http") || scheme == QStringLiteral("https")) {
    OpenInBrowser(url);
    return;
  }
  // Other pages of the program folder show here; files elsewhere do not.
  const QUrl target = browser_->source().resolved(url);
  if (!target.isLocalFile()) return;
  const QString folder = QDir(QString::fromStdString(ProgramFolder())).canonicalPath();
  const QString file = QFileInfo(target.toLocalFile()).canonicalFilePath();
  if (!folder.isEmpty() && file.startsWith(folder + QLatin1Char('/'))) browser_->setSource(target);
}

}  // namespace zq
