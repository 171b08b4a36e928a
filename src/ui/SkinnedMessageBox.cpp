/*
 * Builds a modal message dialog sized to its text. The constructor measures the text, fixes the
 * window size, then places the label, one or two buttons and a three-state close image. It
 * composes the background once, with the icon painted into it, so painting only blits that pixmap.
 * Every way out (a button, the close image, Esc) goes through Finish, which stores the answer and
 * hides the box; hiding ends the loop that Ask waits in.
 */
#include "ui/SkinnedMessageBox.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>

#include "ui/ImageArray.h"
#include "ui/SkinButton.h"
#include "ui/Skins.h"
#include "ui/UiFont.h"
#include "ui/WindowLayout.h"

namespace zq {
namespace {

constexpr int kMargin = 8;  // body edge to panel
// The panel starts 6 px below the title strip; the fallback frame and the layout both measure from
// here.
constexpr int kPanelTop = kTitleStripHeight + 6;
constexpr int kPadding = 16;  // panel edge to its contents
constexpr int kIconSize = 32;
constexpr int kIconGap = 14;
// Text width is clamped to this range; longer lines wrap inside the label.
constexpr int kMinTextWidth = 180;
constexpr int kMaxTextWidth = 440;
constexpr int kButtonWidth = 65;
constexpr int kButtonGap = 12;

// Ok, and any value not named in the switch, gets the confirm caption.
QString Caption(MessageAnswer answer) {
  switch (answer) {
    case MessageAnswer::Yes:
      return QStringLiteral("是");
    case MessageAnswer::No:
      return QStringLiteral("否");
    case MessageAnswer::Ok:
      break;
  }
  return QStringLiteral("确定");
}

// Long paths have no spaces; let them wrap after each separator.
QString Wrappable(const QString& text) {
  // Inserts a zero-width space after each '/', so "/a/b" gets a break chance after each slash
  // while looking the same; word wrap can then split a path that has no spaces.
  QString out = text;
  out.replace(QLatin1Char('/'), QStringLiteral("/\u200b"));
  return out;
}

void PaintIcon(QPainter& p, const QRect& r, MessageIcon icon) {
  // State is saved and restored so the antialiasing, pen, brush and font set here do not leak into
  // the caller's painter.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QColor fill;
  QString mark;
  switch (icon) {
    case MessageIcon::Warning:
      fill = QColor(232, 160, 30);
      mark = QStringLiteral("!");
      break;
    case MessageIcon::Critical:
      fill = QColor(214, 64, 52);
      mark = QStringLiteral("×");
      break;
    case MessageIcon::Question:
      fill = QColor(46, 122, 214);
      mark = QStringLiteral("?");
      break;
    // Information and Default both land here: blue circle with "i".
    default:
      fill = QColor(46, 122, 214);
      mark = QStringLiteral("i");
      break;
  }
  p.setPen(QPen(fill.darker(120), 1));
  p.setBrush(fill);
  if (icon == MessageIcon::Warning) {
    QPainterPath triangle;
    // The apex sits on the centre line, half a pixel right, and one pixel below the top so the
    // outline is not clipped.
    triangle.moveTo(r.center().x() + 0.5, r.top() + 1);
    triangle.lineTo(r.right(), r.bottom());
    triangle.lineTo(r.left(), r.bottom());
    triangle.closeSubpath();
    p.drawPath(triangle);
  } else {
    p.drawEllipse(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
  }
  QFont font = ProgramFont();
  font.setPixelSize(icon == MessageIcon::Warning ? 18 : 22);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  // The warning mark is pushed 8 px down into the wide lower part of the triangle; the circle's
  // mark is centred in the whole square.
  p.drawText(icon == MessageIcon::Warning ? r.adjusted(0, 8, 0, 0) : r, Qt::AlignCenter, mark);
  p.restore();
}

// A frame of the skin's colours when its pictures are missing.
void PaintPlainFrame(QPainter& p, QSize size) {
  // Fallback look: pale body, gradient title strip with the title text, a white panel from the
  // margin down to just above the footer, and an outer border.
  const int w = size.width();
  const int h = size.height();
  p.fillRect(0, 0, w, h, QColor(236, 240, 246));
  QLinearGradient title(0, 0, 0, kTitleStripHeight);
  title.setColorAt(0, QColor(64, 138, 222));
  title.setColorAt(1, QColor(30, 96, 184));
  p.fillRect(0, 0, w, kTitleStripHeight, title);
  p.setPen(Qt::white);
  QFont font = ProgramFont();
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(12, 0, w - 60, kTitleStripHeight), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("澄岳杀毒软件"));
  p.setPen(QColor(150, 176, 210));
  p.setBrush(Qt::white);
  // The -1 keeps the 1 px pen of the rectangle inside the width and height it outlines.
  p.drawRect(kMargin, kPanelTop, w - 2 * kMargin - 1, h - kPanelTop - kFooterHeight - 1);
  p.setBrush(Qt::NoBrush);
  p.setPen(QColor(30, 96, 184));
  p.drawRect(0, 0, w - 1, h - 1);
}

}  // namespace

// Returns a pixmap of exactly `size`, either the skin's pictures stretched to fit or the plain
// frame.
QPixmap SkinnedMessageBox::ComposeBackground(QSize size) {
  const int w = size.width();
  const int h = size.height();
  QPixmap out(size);
  QPainter p(&out);
  // The title strip of the main window carries the icon and the product name
  // alone; the summary dialog has the body, panel and button row of a dialog.
  const QPixmap main = LoadSkinPicture("Scan.bmp");
  const QPixmap dialog = LoadSkinPicture("ScanResult.bmp");
  const int strip = kTitleStripHeight;
  const int top = kPanelTop + 4;  // below the panel's rounded top corners
  const int bottom = kFooterHeight + 6;
  const int side = 2 * kMargin;
  // Any missing picture, or a picture or target too small for every slice to be at least 1 px
  // wide, falls back to the plain frame, so the nine-slice below never draws an empty or negative
  // rectangle.
  if (main.isNull() || dialog.isNull() || main.height() < strip || dialog.width() < 2 * side + 2 ||
      dialog.height() < top + bottom + 2 || w < 2 * side + 2 || h < top + bottom + 2) {
    PaintPlainFrame(p, size);
    return out;
  }
  // Nine pieces of the dialog below its title strip: corners kept, edges and
  // middle stretched.
  const int dw = dialog.width();
  const int dh = dialog.height();
  // Column bounds: for w = 300, dstX is {0, 16, 284, 300}; only the middle column (268 px)
  // stretches.
  const int srcX[4] = {0, side, dw - side, dw};
  const int dstX[4] = {0, side, w - side, w};
  // Rows start at the strip height, so the dialog picture's own title strip is never drawn; the
  // main picture fills that band instead.
  const int srcY[4] = {strip, top, dh - bottom, dh};
  const int dstY[4] = {strip, top, h - bottom, h};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      p.drawPixmap(QRect(dstX[col], dstY[row], dstX[col + 1] - dstX[col], dstY[row + 1] - dstY[row]), dialog,
                   QRect(srcX[col], srcY[row], srcX[col + 1] - srcX[col], srcY[row + 1] - srcY[row]));
    }
  }
  // The title strip: its left part as it is, then its right edge.
  const int keep = std::min(w - 1, main.width() - 1);
  p.drawPixmap(QRect(0, 0, keep, strip), main, QRect(0, 0, keep, strip));
  if (w - 1 > keep) {
    p.drawPixmap(QRect(keep, 0, w - 1 - keep, strip), main, QRect(main.width() - 2, 0, 1, strip));
  }
  p.drawPixmap(QRect(w - 1, 0, 1, strip), main, QRect(main.width() - 1, 0, 1, strip));
  return out;
}

// The icon defaults to Question for Yes/No and to Information otherwise. The answer starts as the
// safe one (No or Ok), so Ask returns that if the box is hidden without a choice.
SkinnedMessageBox::SkinnedMessageBox(QWidget* parent, const QString& text, MessageButtons buttons,
                                     MessageIcon icon)
    : SkinnedWindow("MessageBox", parent),
      buttons_(buttons),
      icon_(icon != MessageIcon::Default       ? icon
            : buttons == MessageButtons::YesNo ? MessageIcon::Question
                                               : MessageIcon::Information),
      answer_(buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok) {
  setWindowTitle(QStringLiteral("澄岳杀毒软件"));
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("LabelMessage"));
  // Plain text keeps markup-like characters in paths from being interpreted.
  text_->setTextFormat(Qt::PlainText);  // paths may hold anything
  text_->setWordWrap(true);
  text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text_->setText(Wrappable(text));

  // Width is measured on the original text, line by line, with the label's own font; the
  // zero-width spaces add no width.
  const QFontMetrics metrics(text_->font());
  int natural = 0;
  for (const QString& line : text.split(QLatin1Char('\n')))
    natural = std::max(natural, metrics.horizontalAdvance(line));
  // Example: a 100 px line gives 104, raised to 180; a 600 px line is cut to 440 and wraps.
  const int textWidth = std::clamp(natural + 4, kMinTextWidth, kMaxTextWidth);
  // The label's wrapped height at that width, but never less than one line.
  const int textHeight = std::max(text_->heightForWidth(textWidth), metrics.height());
  const int contentHeight = std::max(textHeight, kIconSize);
  // The fixed parts add up to 94 px, so a 180 px text gives a 274 px wide box.
  const int width = 2 * kMargin + 2 * kPadding + kIconSize + kIconGap + textWidth;
  const int height = kPanelTop + 2 * kPadding + contentHeight + kFooterHeight;
  setFixedSize(width, height);
  const int textX = kMargin + kPadding + kIconSize + kIconGap;
  const int contentY = kPanelTop + kPadding;
  // When the icon is taller than the text, the text is centred vertically beside it.
  text_->setGeometry(textX, contentY + (contentHeight - textHeight) / 2, textWidth, textHeight);

  std::vector<MessageAnswer> answers;
  if (buttons == MessageButtons::YesNo) {
    answers = {MessageAnswer::Yes, MessageAnswer::No};
  } else {
    answers = {MessageAnswer::Ok};
  }
  // Buttons are centred in the footer band, then raised 2 px.
  const int buttonY = height - kFooterHeight + (kFooterHeight - kButtonHeight) / 2 - 2;
  // The button row is right-aligned to end 12 px inside the margin. Example: width 274 with one
  // button gives x = 189, ending at 254.
  int x = width - kMargin - 12 - static_cast<int>(answers.size()) * (kButtonWidth + kButtonGap) + kButtonGap;
  for (MessageAnswer answer : answers) {
    auto* button = new SkinButton(Caption(answer), this);
    button->setObjectName(answer == MessageAnswer::Yes  ? QStringLiteral("CommandYes")
                          : answer == MessageAnswer::No ? QStringLiteral("CommandNo")
                                                        : QStringLiteral("CommandOK"));
    button->setGeometry(x, buttonY, kButtonWidth, kButtonHeight);
    // Each button's click ends the box with its own answer.
    connect(button, &SkinButton::Click, this, [this, answer] { Finish(answer); });
    buttonList_.emplace_back(answer, button);
    x += kButtonWidth + kButtonGap;
  }
  // The first button (Yes, or OK) becomes the default and gets the focus, so Enter presses it.
  SetDefaultButton(buttonList_.front().second);
  buttonList_.front().second->setFocus();

  // The close image of every dialog.
  auto* close = new ImageArray(QStringLiteral("ImageExit"), 3, this);
  for (int i = 0; i < 3; ++i) {
    close->SetPicture(i, LoadSkinPicture("Exit" + std::to_string(i) + ".bmp"));
  }
  close->setGeometry(width - kExitImageSize.width, 0, kExitImageSize.width, kExitImageSize.height);
  close->ShowOnly(0);
  // A release over the close image always counts and answers as the safe button does.
  WireThreeStateImage(close, ReleaseRule::Always, [this] { CustomCloseAction(); });

  // Composed only after setFixedSize, so the background matches the final size. The painter writes
  // the icon into it and is released when the constructor returns.
  background_ = ComposeBackground(size());
  QPainter painter(&background_);
  PaintIcon(painter,
            QRect(kMargin + kPadding, contentY + (contentHeight - kIconSize) / 2, kIconSize, kIconSize),
            icon_);
}

// Linear search; returns nullptr for an answer this box does not offer, such as Yes on an OK box.
SkinButton* SkinnedMessageBox::Button(MessageAnswer answer) const {
  for (const auto& [a, button] : buttonList_) {
    if (a == answer) return button;
  }
  return nullptr;
}

// ShowModal returns once the box is hidden or destroyed; answer_ then holds what Finish stored, or
// the initial safe answer.
MessageAnswer SkinnedMessageBox::Ask() {
  ShowModal();
  return answer_;
}

// Replaces the base painting: the composed pixmap already covers every pixel.
void SkinnedMessageBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, background_);
}

void SkinnedMessageBox::CustomCloseAction() {
  // Closing answers as the safe button does: OK, or No.
  Finish(buttons_ == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok);
}

// Hiding, not closing, keeps the object alive so the answer can be read after ShowModal returns;
// the non-spontaneous hide emits Hidden, which ends that loop.
void SkinnedMessageBox::Finish(MessageAnswer answer) {
  answer_ = answer;
  hide();
}

}  // namespace zq
