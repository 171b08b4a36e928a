#include "gui/FormAbout.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QShowEvent>

#include "gui/MakerPage.h"
#include "gui/WindowPlacement.h"
#include "shell/StateLines.h"
#include "ui/FormRegistry.h"
#include "ui/SkinButton.h"

namespace zq {

FormAbout::FormAbout(QWidget* parent) : SkinnedWindow("FormAbout", parent) {
  const PixelRect panel = Layout().panel;
  label1_ = new QLabel(QStringLiteral("澄岳杀毒软件"), this);
  label1_->setObjectName(QStringLiteral("Label1"));
  QFont title = font();
  title.setPixelSize(18);
  title.setBold(true);
  label1_->setFont(title);
  label1_->setAlignment(Qt::AlignCenter);
  label1_->setGeometry(panel.x, panel.y + panel.height / 2 - 46, panel.width, 30);

  labelVersion_ = new QLabel(this);
  labelVersion_->setObjectName(QStringLiteral("LabelVersion"));
  labelVersion_->setAlignment(Qt::AlignCenter);
  labelVersion_->setGeometry(panel.x, panel.y + panel.height / 2 - 12, panel.width, 18);

  labelHomePage_ = new QLabel(this);
  labelHomePage_->setObjectName(QStringLiteral("LabelHomePage"));
  labelHomePage_->setCursor(Qt::PointingHandCursor);
  labelHomePage_->setMouseTracking(true);
  labelHomePage_->installEventFilter(this);
  // The label is only as wide as its text, so the pointer is over the link
  // exactly when it is over the address.
  labelHomePage_->move(panel.x, panel.y + panel.height / 2 + 14);

  commandOK_ = new SkinButton(QStringLiteral("确定"), this);
  commandOK_->setObjectName(QStringLiteral("CommandOK"));
  commandOK_->SetXpType(1);
  commandOK_->setGeometry((width() - 65) / 2,
                          height() - kFooterHeight + (kFooterHeight - kButtonHeight) / 2 - 2, 65,
                          kButtonHeight);
  connect(commandOK_, &SkinButton::Click, this, [this] {
    setAttribute(Qt::WA_DeleteOnClose);
    close();
  });
}

void FormAbout::EscapeAction() {
  commandOK_->PressByKey();
}

void FormAbout::Open(QWidget* owner) {
  auto* box = new FormAbout;
  box->Load();
  box->owner_ = owner;
  QPointer<FormAbout> guard(box);
  box->ShowModal();
  // Closed some other way than OK: it goes all the same.
  if (guard) guard->deleteLater();
}

void FormAbout::FormLoad() {
  ShowAddress();
  ShowVersions();
  ShowLinkHot(false);
}

void FormAbout::showEvent(QShowEvent* event) {
  // Placed over the main window by the base class, whoever opened it.
  SkinnedWindow::showEvent(event);
  // Read again when the box shows, so a changed setting or an update shows too.
  ShowAddress();
  ShowVersions();
}

void FormAbout::ShowVersions() {
  const InstalledVersions versions = ReadInstalledVersions();
  const auto shown = [](const std::string& version) {
    return version.empty() ? QStringLiteral("未知") : QString::fromStdString(version);
  };
  labelVersion_->setText(QStringLiteral("软件版本：") + shown(versions.software) +
                         QStringLiteral("　　病毒库版本：") + shown(versions.signature));
}

void FormAbout::ShowAddress() {
  labelHomePage_->setText(MakerPageUrl(MakerPage::Home).toString());
  labelHomePage_->adjustSize();
  const PixelRect panel = Layout().panel;
  labelHomePage_->move(panel.x + (panel.width - labelHomePage_->width()) / 2, labelHomePage_->y());
}

void FormAbout::ShowLinkHot(bool hot) {
  QPalette palette = labelHomePage_->palette();
  palette.setColor(QPalette::WindowText, hot ? kLinkHoverColour : kLinkColour);
  labelHomePage_->setPalette(palette);
  QFont font = labelHomePage_->font();
  font.setUnderline(hot);
  labelHomePage_->setFont(font);
}

void FormAbout::BackgroundMouseMove() {
  SkinnedWindow::BackgroundMouseMove();
  ShowLinkHot(false);
}

bool FormAbout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == labelHomePage_) {
    switch (event->type()) {
      case QEvent::Enter:
        ShowLinkHot(true);
        break;
      case QEvent::MouseMove:
        ShowLinkHot(true);
        // Not on to the box, whose background would turn the link blue again.
        return true;
      case QEvent::MouseButtonPress:
        return true;
      case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            labelHomePage_->rect().contains(mouse->position().toPoint())) {
          // The box stays open; a page that cannot be opened says nothing.
          OpenMakerPage(MakerPage::Home);
        }
        return true;
      }
      default:
        break;
    }
  }
  return SkinnedWindow::eventFilter(watched, event);
}

}  // namespace zq
