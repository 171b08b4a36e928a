// The about box, the web page window and the links to the maker's pages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <cstdlib>

#include "CapturedUrls.h"
#include "gui/FormAbout.h"
#include "gui/FormSoftware.h"
#include "gui/MakerPage.h"
#include "support/TempDir.h"
#include "support/qt/UiTestSupport.h"
#include "ui/FormRegistry.h"
#include "ui/ImageArray.h"
#include "ui/SkinButton.h"
#include "ui/Skins.h"

namespace zq {
namespace {

using test::CapturedUrls;

// Base fixture for the tests in this file. Each test gets a temporary program folder and a solid
// blue default skin made current. The test reads the URLs the program asked to open from `opened`.
class WithProgramFolder : public ::testing::Test {
 protected:
  // The skin is written and selected here, before any form is built, so a form that loads its skin
  // finds one.
  WithProgramFolder() {
    test::WriteSolidSkin(kDefaultSkinName, Qt::blue);
    SetCurrentSkinName(kDefaultSkinName);
  }
  // Writes a Settings.ini whose only content is the [Server] WebSite line, with CRLF line ends
  // like the program's own INI files.
  void SetWebSite(const std::string& address) {
    program.Write("Settings.ini", "[Server]\r\nWebSite=" + address + "\r\n");
  }

  test::TempProgramFolder program;
  CapturedUrls opened;
};

// One row of the address table: the WebSite value to write, and the home and forum URLs expected
// back for it.
struct UrlCase {
  const char* webSite;  // nullptr: no key
  const char* home;     // "" : refused
  const char* forum;
};

// Lets gtest name a failing case by its WebSite value rather than printing the raw bytes of the
// struct.
void PrintTo(const UrlCase& c, std::ostream* os) {
  *os << (c.webSite ? c.webSite : "(no WebSite key)");
}

class MakerPages : public WithProgramFolder, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(MakerPages, OpenTheSitesHomePageAndForum) {
  const UrlCase& c = GetParam();
  if (c.webSite) {
    SetWebSite(c.webSite);
  } else {
    // With no WebSite key, the settings file still exists but holds an unrelated section. This
    // case therefore covers a missing key, not a missing file, and the table expects the local
    // port-8080 address.
    program.Write("Settings.ini", "[Normal]\r\nSkin=x\r\n");
  }
  // An empty expected home marks a refused address. Both pages must then return false and open
  // nothing.
  const bool valid = *c.home != '\0';
  EXPECT_EQ(OpenMakerPage(MakerPage::Home), valid);
  EXPECT_EQ(OpenMakerPage(MakerPage::Forum), valid);
  // Home is opened before the forum, so the captured list must hold the two URLs in that order.
  if (valid) {
    EXPECT_EQ(opened.urls, (std::vector<QString>{QString::fromUtf8(c.home), QString::fromUtf8(c.forum)}));
  } else {
    // gtest builds the streamed message only when the expectation fails, that is when the list is
    // non-empty. So front() is never taken on an empty list.
    EXPECT_TRUE(opened.urls.empty()) << opened.urls.front().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, MakerPages,
    ::testing::Values(
        UrlCase{"http://www.example.test", "http://www.example.test/", "http://www.example.test/bbs/"},
        UrlCase{"https://example.test:8443/", "https://example.test:8443/", "https://example.test:8443/bbs/"},
        UrlCase{"  http://127.0.0.1:9000//  ", "http://127.0.0.1:9000/", "http://127.0.0.1:9000/bbs/"},
        UrlCase{nullptr, "http://127.0.0.1:8080/", "http://127.0.0.1:8080/bbs/"},
        // The settings file must not make the program open local files or run anything.
        UrlCase{"file:///etc", "", ""}, UrlCase{"javascript:alert(1)", "", ""},
        UrlCase{"ftp://example.test", "", ""}, UrlCase{"http://", "", ""}),
    [](const ::testing::TestParamInfo<UrlCase>& info) { return "Case" + std::to_string(info.index); });

// Builds, loads and shows a FormAbout against a known WebSite. The box is held by QPointer so
// tests that close it can see that it was deleted.
class AboutBox : public WithProgramFolder {
 protected:
  AboutBox() {
    SetWebSite("http://home.example.test");
    box = new FormAbout;
    box->Load();
    box->show();
  }
  // When the box has already deleted itself, data() is null and the delete does nothing.
  ~AboutBox() override { delete box.data(); }

  // The link's look is read from the label's WindowText palette colour and its font's underline
  // flag.
  QColor LinkColour() const { return box->LabelHomePage()->palette().color(QPalette::WindowText); }
  bool LinkUnderlined() const { return box->LabelHomePage()->font().underline(); }

  QPointer<FormAbout> box;
};

TEST_F(AboutBox, NamesTheProductAndLinksTheHomePage) {
  EXPECT_EQ(box->Label1()->text(), QStringLiteral("澄岳杀毒软件"));
  // The label shows the WebSite value with a trailing slash added.
  EXPECT_EQ(box->LabelHomePage()->text(), QStringLiteral("http://home.example.test/"));
  EXPECT_EQ(box->CommandOK()->Caption(), QStringLiteral("确定"));
  EXPECT_EQ(box->CommandOK()->XpType(), 1);
  EXPECT_EQ(LinkColour(), FormAbout::kLinkColour);
  EXPECT_FALSE(LinkUnderlined());
  // No close image on this box.
  EXPECT_TRUE(box->CloseImages() == nullptr || !box->CloseImages()->isVisible());
}

// Version.ini is written after the fixture has already shown the box. Only the hide and show make
// the new values appear, which proves the versions are re-read at each showing rather than once at
// Load.
TEST_F(AboutBox, ShowsTheInstalledVersionsReadAtEachShowing) {
  program.Write("Version.ini", "[Version]\r\nSoftwareVersion=1.2.3\r\nSignatureVersion=2026.12.01\r\n");
  box->hide();
  box->show();
  const QString line = box->LabelVersion()->text();
  EXPECT_TRUE(line.contains(QStringLiteral("软件版本：1.2.3"))) << line.toStdString();
  EXPECT_TRUE(line.contains(QStringLiteral("病毒库版本：2026.12.01"))) << line.toStdString();
  EXPECT_TRUE(box->LabelVersion()->isVisibleTo(box));
}

TEST_F(AboutBox, TheLinkTurnsRedUnderThePointerAndBlueOverTheBackground) {
  test::MoveOver(box->LabelHomePage(), QPoint(3, 3));
  EXPECT_EQ(LinkColour(), FormAbout::kLinkHoverColour);
  EXPECT_TRUE(LinkUnderlined());
  test::MoveOver(box, QPoint(4, box->height() / 2));
  EXPECT_EQ(LinkColour(), FormAbout::kLinkColour);
  EXPECT_FALSE(LinkUnderlined());
  // Leaving the link straight off the box ends its hover look too.
  test::MoveOver(box->LabelHomePage(), QPoint(3, 3));
  ASSERT_EQ(LinkColour(), FormAbout::kLinkHoverColour);
  // The Leave event goes straight to the box with no move over the background first. This is the
  // path where the pointer exits the window directly from the link.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(box, &leave);
  EXPECT_EQ(LinkColour(), FormAbout::kLinkColour);
  EXPECT_FALSE(LinkUnderlined());
}

TEST_F(AboutBox, ClickingTheLinkOpensTheHomePageAndKeepsTheBox) {
  QTest::mouseClick(box->LabelHomePage(), Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(opened.urls, std::vector<QString>{QStringLiteral("http://home.example.test/")});
  EXPECT_TRUE(box->isVisible());
}

// OK hides the box at once, but deletion is deferred. Delivering the posted DeferredDelete events
// is what turns the QPointer null.
TEST_F(AboutBox, OkClosesAndUnloadsIt) {
  QTest::mouseClick(box->CommandOK(), Qt::LeftButton);
  EXPECT_FALSE(box->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(box.isNull());
}

class WebPageWindow : public WithProgramFolder {
 protected:
  // Creates, loads and shows a FormSoftware with no owner. The QPointer return lets a test see
  // when the window deletes itself.
  QPointer<FormSoftware> Open() {
    auto* window = new FormSoftware;
    window->Load();
    window->show();
    return window;
  }
  // A second temporary folder outside the program folder, used to check that pages there are not
  // shown.
  test::TempDir outside;
};

TEST_F(WebPageWindow, ShowsTheProgramFoldersPageAndReadsItAnewAtEachOpening) {
  program.Write("software.html",
                "<html><body><h1>第一版</h1><a href=\"https://tool.example.test/\">x</a></body></html>");
  QPointer<FormSoftware> first = Open();
  EXPECT_TRUE(first->PageLoaded());
  EXPECT_TRUE(first->WebBrowserSoftware()->toPlainText().contains(QStringLiteral("第一版")));
  // Web links go to the browser, not into the view.
  emit first->WebBrowserSoftware()->anchorClicked(QUrl(QStringLiteral("https://tool.example.test/")));
  EXPECT_EQ(opened.urls, std::vector<QString>{QStringLiteral("https://tool.example.test/")});
  // Pages beside it show in the view; files elsewhere do not.
  outside.Write("secret.html", "<p>外面</p>");
  emit first->WebBrowserSoftware()->anchorClicked(
      QUrl::fromLocalFile(QString::fromStdString(outside.Path("secret.html"))));
  // The view must keep its earlier content, so the outside page's text never appears.
  EXPECT_FALSE(first->WebBrowserSoftware()->toPlainText().contains(QStringLiteral("外面")));
  program.Write("more.html", "<p>更多</p>");
  // A relative link is resolved against the program folder, where more.html was just written.
  emit first->WebBrowserSoftware()->anchorClicked(QUrl(QStringLiteral("more.html")));
  EXPECT_TRUE(first->WebBrowserSoftware()->toPlainText().contains(QStringLiteral("更多")));

  ImageArray* close = first->CloseImages();
  ASSERT_NE(close, nullptr);
  // 9240 / 15 is 616, so the close image is expected at x 616 on the window's top edge.
  EXPECT_EQ(close->pos(), QPoint(9240 / 15, 0));
  test::Press(close, QPoint(5, 5));
  test::Release(close, QPoint(5, 5));
  // The press and release on the close image delete the window through a deferred delete, which is
  // delivered here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());

  // The page is rewritten only after the first window is gone. The second window must show the new
  // text, so the page is not kept between openings.
  program.Write("software.html", "<html><body><h1>第二版</h1></body></html>");
  QPointer<FormSoftware> second = Open();
  EXPECT_TRUE(second->WebBrowserSoftware()->toPlainText().contains(QStringLiteral("第二版")));
  // This window was never closed by the test, so it is deleted here.
  delete second.data();
}

// No software.html is written, so the window must show an error page naming the file and open no
// URL.
TEST_F(WebPageWindow, AMissingPageShowsAnErrorPage) {
  QPointer<FormSoftware> window = Open();
  EXPECT_FALSE(window->PageLoaded());
  const QString text = window->WebBrowserSoftware()->toPlainText();
  EXPECT_TRUE(text.contains(QStringLiteral("无法显示此页")));
  EXPECT_TRUE(text.contains(QStringLiteral("software.html")));
  EXPECT_TRUE(opened.urls.empty());
  delete window.data();
}

// Opens a window modally over an owner; `leave` is run on the shown window
// from the event loop, and a safety timer hides it should that fail.
template <typename Form>
void OpenModallyAndLeave(const char* name, QWidget* owner, const std::function<void(Form*)>& leave,
                         bool& modal, QPoint& centre) {
  // A zero-delay timer fires inside the modal loop that Form::Open runs, so the callback finds the
  // shown window. Only windows that are both visible and modal are acted on.
  QTimer::singleShot(0, [&] {
    for (SkinnedWindow* window : LiveForms(name)) {
      if (!window->isVisible() || !window->isModal()) continue;
      modal = true;
      centre = window->geometry().center();
      leave(static_cast<Form*>(window));
    }
  });
  // If `leave` fails to close the window, this timer hides every modal top-level after 3 seconds.
  // That ends the modal loop, so the test fails instead of hanging.
  QTimer::singleShot(3000, [] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (widget->isModal()) widget->hide();
    }
  });
  // The checks after this call rely on Open returning only once the modal window has been left, by
  // which time `modal` and `centre` are set.
  Form::Open(owner);
}

TEST_F(AboutBox, OpenShowsItModallyOverTheMainWindowUntilOk) {
  // Over the main window, wherever it stands.
  test::FakeForm owner("FormScan");
  owner.move(100, 100);
  owner.show();
  bool modal = false;
  QPoint centre;
  OpenModallyAndLeave<FormAbout>(
      "FormAbout", &owner, [](FormAbout* shown) { QTest::mouseClick(shown->CommandOK(), Qt::LeftButton); },
      modal, centre);
  EXPECT_TRUE(modal);
  // A Manhattan distance of at most 4 pixels between the centres allows for rounding when
  // centring.
  EXPECT_LE((centre - owner.geometry().center()).manhattanLength(), 4);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Only the fixture's box is left.
  EXPECT_EQ(LiveForms("FormAbout").size(), 1u);
}

TEST_F(WebPageWindow, OpenShowsItModallyOverTheMainWindowUntilTheCloseImage) {
  program.Write("software.html", "<p>页</p>");
  // Over the main window, wherever it stands.
  test::FakeForm owner("FormScan");
  owner.move(50, 60);
  owner.show();
  bool modal = false;
  QPoint centre;
  OpenModallyAndLeave<FormSoftware>(
      "FormSoftware", &owner,
      [](FormSoftware* shown) {
        EXPECT_TRUE(shown->PageLoaded());
        test::Press(shown->CloseImages(), QPoint(5, 5));
        test::Release(shown->CloseImages(), QPoint(5, 5));
      },
      modal, centre);
  EXPECT_TRUE(modal);
  EXPECT_LE((centre - owner.geometry().center()).manhattanLength(), 4);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // No FormSoftware may remain once its close image has been used and deferred deletes are
  // delivered.
  EXPECT_TRUE(LiveForms("FormSoftware").empty());
}

TEST(ShippedSoftwarePage, IsUtf8AndSelfContained) {
  const char* source = std::getenv("ZQ_SOURCE_DIR");
  // ZQ_SOURCE_DIR must point at the source tree. The test fails rather than skips when it is
  // unset.
  ASSERT_NE(source, nullptr);
  QFile file(QString::fromLocal8Bit(source) + QStringLiteral("/data/software.html"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  const QString text = QString::fromUtf8(bytes);
  // Invalid UTF-8 decodes to replacement characters that do not encode back to the same bytes, so
  // the round trip detects it.
  EXPECT_EQ(text.toUtf8(), bytes) << "not valid UTF-8";
  // Either the quoted or the unquoted form of the charset declaration is accepted.
  EXPECT_TRUE(text.contains(QStringLiteral("charset=\"utf-8\"")) ||
              text.contains(QStringLiteral("charset=utf-8")));
  // Nothing is fetched from anywhere: no scripts, no outside resources.
  const QRegularExpression outside(QStringLiteral("<script|src\\s*=|url\\(|@import|https?:"),
                                   QRegularExpression::CaseInsensitiveOption);
  // The message shows the first matching text, so a failure names the offending construct.
  EXPECT_FALSE(outside.match(text).hasMatch()) << outside.match(text).captured().toStdString();
}

}  // namespace
}  // namespace zq
