/*
 * A self-drawn push button. Every property setter stores into the property record and calls
 * DrawButton, which paints the button's own canvas and schedules an update that paintEvent copies
 * to the screen. Qt mouse and key events are turned into the numeric codes of the On* handlers,
 * which set the visual state (2 while pressed, 0 after release) and emit the matching signals.
 * Click comes from a left release inside the button, a release of key code 32, the access key or
 * PressByKey. After a move, a 10 ms hover timer polls the pointer and clears the hover look once
 * the pointer leaves or a modal dialog covers the window.
 */
#include "ui/SkinButton.h"

#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>

#include "ui/InputCodes.h"
#include "ui/UiFont.h"
#include "ui/WindowLayout.h"

namespace zq {
namespace {

// One source shared by every button; while it is empty, HoverTick reads the real cursor.
std::function<QPoint()>& PointerSource() {
  static std::function<QPoint()> source;
  return source;
}

}  // namespace

// Types 3 and 4 lose eight small rectangles: a 2x1 strip at each corner plus the single pixel next
// to it, three pixels per corner. For example, W=57, H=25 removes (0,0), (1,0) and (0,1) at the
// top left. Every other type keeps the full rectangle.
QRegion MakeButtonRegion(int buttonType, int W, int H) {
  QRegion region(0, 0, W, H);
  if (buttonType != 3 && buttonType != 4) return region;
  const QRect cuts[] = {QRect(0, 0, 2, 1),         QRect(0, H - 1, 2, 1),    QRect(W - 2, 0, 2, 1),
                        QRect(W - 2, H - 1, 2, 1), QRect(0, 1, 1, 1),        QRect(0, H - 2, 1, 1),
                        QRect(W - 1, 1, 1, 1),     QRect(W - 1, H - 2, 1, 1)};
  for (const QRect& cut : cuts) region -= cut;
  return region;
}

void SkinButton::SetPointerSource(std::function<QPoint()> source) {
  PointerSource() = std::move(source);
}

// Strong focus lets both Tab and a click focus the button. Mouse tracking delivers moves with no
// button held, and those moves start the hover timer. Painting is opaque because paintEvent covers
// the widget with a canvas of its own size.
SkinButton::SkinButton(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  canvas_.SetFont(ProgramFont());
  hoverTimer_.setInterval(10);
  connect(&hoverTimer_, &QTimer::timeout, this, &SkinButton::HoverTick);
  // Creation: the last button is the left one, the pressed caption sits two
  // pixels in, and the colours follow the scheme.
  lastButton_ = 1;
  paint_.pressedTextRect.left = 2;
  paint_.pressedTextRect.top = 2;
  ApplyScheme();
}

// Runs the plain constructor first, then sets the caption and XpType; ApplyAccessKey grabs Alt
// plus the caption's access key.
SkinButton::SkinButton(const QString& caption, QWidget* parent) : SkinButton(parent) {
  p_.caption = caption;
  p_.xpType = 3;
  ApplyAccessKey();
  resize(57, kButtonHeight);
}

// Starts over from default properties. The font comes from the parent when there is one, else the
// program font; the button is then drawn forced at state 0.
void SkinButton::InitNew(const QString& instanceName) {
  p_ = ButtonProperties{};
  p_.caption = instanceName;
  canvas_.SetFont(parentWidget() ? parentWidget()->font() : ProgramFont());
  ApplyScheme();
  ApplyAccessKey();
  paint_.visualState = 0;
  DrawButton(0, true);
}

// Keeps only the low 24 bits, so 0x12ABCDEF is stored as 0xABCDEF.
void SkinButton::SetColour(Colour& field, Colour colour) {
  field = colour & 0xFFFFFF;
  DrawButton(paint_.visualState, true);
}

void SkinButton::SetBackColor(Colour colour) {
  // Back and fore colours feed the derived colours, so the scheme is applied again before
  // painting, unlike the plain colour setters.
  p_.backColor = colour & 0xFFFFFF;
  ApplyScheme();
  DrawButton(paint_.visualState, true);
}

void SkinButton::SetForeColor(Colour colour) {
  p_.foreColor = colour & 0xFFFFFF;
  ApplyScheme();
  DrawButton(paint_.visualState, true);
}

PropertyError SkinButton::SetPercent(int percent) {
  // A rejected value is not kept: the next repaint must not divide by it.
  if (percent < 0 || percent > 100) return PropertyError::InvalidValue;
  p_.percent = percent;
  DrawButton(paint_.visualState, true);
  return PropertyError::None;
}

void SkinButton::SetEnabled(bool enabled) {
  // Stored before QWidget::setEnabled, so the EnabledChange event finds both flags equal and
  // changeEvent does not repaint a second time; HandleResize redraws with the new flag.
  p_.enabled = enabled;
  QWidget::setEnabled(enabled);
  HandleResize();
}

void SkinButton::SetFont(const QFont& font) {
  canvas_.SetFont(font);
  DrawButton(paint_.visualState, true);
}

quintptr SkinButton::WindowHandle() const {
  return static_cast<quintptr>(internalWinId());
}

// Always refused; the handle read from stored data lives only in storedHandle_.
PropertyError SkinButton::SetWindowHandle(qint32) {
  return PropertyError::ReadOnlyAtRunTime;
}

void SkinButton::SetButtonType(int type) {
  p_.buttonType = type;
  ApplyScheme();
  // The preset runs after the scheme, so the scheme does not overwrite what it sets. HandleResize
  // then recuts the mask, which depends on the type.
  if (type == 4) ApplyButtonType4Preset(p_);
  HandleResize();
}

void SkinButton::SetCaption(const QString& caption) {
  p_.caption = caption;
  ApplyAccessKey();
  DrawButton(paint_.visualState, true);
}

void SkinButton::SetColorScheme(int scheme) {
  p_.colorScheme = scheme;
  ApplyScheme();
  DrawButton(paint_.visualState, true);
}

void SkinButton::SetXpType(int type) {
  p_.xpType = type;
  DrawButton(paint_.visualState, true);
}

void SkinButton::SetShowFocusRect(bool show) {
  p_.showFocusRect = show;
  DrawButton(paint_.visualState, true);
}

void SkinButton::SetDefault(bool isDefault) {
  paint_.isDefault = isDefault;
  DrawButton(paint_.visualState, true);
}

void SkinButton::ApplyScheme() {
  SetSchemeColors(p_, colours_);
}

// The old Alt shortcut is released first, so changing the caption never leaves the previous key
// active. A caption with no access key gives a null QChar, grabs nothing and leaves shortcutId_ at
// 0.
void SkinButton::ApplyAccessKey() {
  if (shortcutId_ != 0) {
    releaseShortcut(shortcutId_);
    shortcutId_ = 0;
  }
  accessKey_ = AccessKeyOf(p_.caption);
  if (!accessKey_.isNull()) {
    shortcutId_ = grabShortcut(QKeySequence(QStringLiteral("Alt+") + accessKey_.toUpper()));
  }
}

// Keeps the canvas, both text rectangles, the focus rectangle and the mask in step with the
// widget's size; for example, 57x25 gives a focus rectangle of 2,2 to 55,23.
void SkinButton::HandleResize() {
  const int W = width();
  const int H = height();
  canvas_.Resize(W, H);
  paint_.textRect.right = W;
  paint_.textRect.bottom = H;
  paint_.pressedTextRect.right = W;
  paint_.pressedTextRect.bottom = H;
  paint_.focusRect = EdgeRect{2, 2, W - 2, H - 2};
  setMask(MakeButtonRegion(p_.buttonType, W, H));
  DrawButton(paint_.visualState, true);
}

const ButtonCanvas& SkinButton::Surface() const {
  const_cast<SkinButton*>(this)->EnsureSized();
  return canvas_;
}

void SkinButton::EnsureSized() {
  if (canvas_.W() != width() || canvas_.H() != height()) HandleResize();
}

// Without force, nothing is painted when the caption and the state are unchanged. A zero-sized
// canvas also returns before visualState is stored. Each real paint counts one repaint and
// schedules a paintEvent.
void SkinButton::DrawButton(int state, bool force) {
  EnsureSized();
  if (!force && p_.caption == lastCaption_ && state == paint_.visualState) return;
  if (canvas_.H() == 0 || canvas_.W() == 0) return;
  paint_.visualState = state;
  lastCaption_ = p_.caption;
  PaintButton(canvas_, p_, colours_, paint_);
  ++repaintCount_;
  update();
}

// The edges are inclusive, so x equal to width() still counts as inside.
bool SkinButton::Inside(float x, float y) const {
  return x >= 0 && y >= 0 && x <= static_cast<float>(width()) && y <= static_cast<float>(height());
}

// After a left button the pressed look is dropped. repaint() paints at once, so the released look
// is on screen before Click's handlers run.
void SkinButton::OnClick() {
  if (!p_.enabled) return;
  if (lastButton_ == 1) paint_.visualState = 0;
  DrawButton(paint_.visualState, true);
  repaint();
  emit Click();
}

void SkinButton::OnMouseDown(short button, short shift, float x, float y) {
  if (!p_.enabled) return;
  lastButton_ = button;
  // Button 2 is remembered in lastButton_ but shows no pressed look.
  if (button != 2) paint_.visualState = 2;
  DrawButton(paint_.visualState, true);
  emit MouseDown(button, shift, x, y);
}

void SkinButton::OnMouseUp(short button, short shift, float x, float y) {
  if (!p_.enabled) return;
  if (button != 2) paint_.visualState = 0;
  DrawButton(paint_.visualState, true);
  emit MouseUp(button, shift, x, y);
}

void SkinButton::OnMouseMove(short button, short shift, float x, float y) {
  // Only moves with no button or with button 1 held are handled.
  if ((button != 0 && button != 1) || !p_.enabled) return;
  // Enabling a running timer leaves its tick where it was; restarting it on
  // every move would hold it off for as long as the pointer keeps moving.
  if (!hoverTimer_.isActive()) hoverTimer_.start();
  if (!Inside(x, y)) return;
  emit MouseMove(button, shift, x, y);
  // Dragging with button 1 keeps the pressed look, and the unforced draw skips when it is already
  // showing. A move with no button paints the hover look once, guarded by the hover flag.
  if (button == 1) {
    DrawButton(2, false);
  } else if (!paint_.hover) {
    paint_.hover = true;
    DrawButton(0, true);
  }
}

void SkinButton::PressByKey() {
  if (!p_.enabled) return;
  lastButton_ = 1;
  OnClick();
}

void SkinButton::HoverTick() {
  const QPoint global = PointerSource() ? PointerSource()() : QCursor::pos();
  const QPoint local = mapFromGlobal(global);
  // A dialog opened over the button hides it from the pointer as much as
  // the pointer's leaving does.
  const QWidget* modal = QApplication::activeModalWidget();
  const bool covered = modal && modal != window();
  // The right and bottom edges count as inside, as in Inside.
  if (covered || local.x() < 0 || local.y() < 0 || local.x() > width() || local.y() > height()) {
    hoverTimer_.stop();
    emit MouseOut();
    paint_.hover = false;
    DrawButton(0, true);
  }
}

bool SkinButton::event(QEvent* event) {
  if (event->type() == QEvent::Shortcut) {
    auto* shortcut = static_cast<QShortcutEvent*>(event);
    // An id of 0 means no shortcut is grabbed, so it never matches.
    if (shortcut->shortcutId() == shortcutId_ && shortcutId_ != 0) {
      OnClick();
      return true;
    }
  }
  return QWidget::event(event);
}

void SkinButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, canvas_.Image());
}

void SkinButton::resizeEvent(QResizeEvent*) {
  HandleResize();
}

void SkinButton::mousePressEvent(QMouseEvent* event) {
  // The press that opens a double click is followed by the double-click
  // event, which does the pressing.
  if (event->button() == Qt::LeftButton && (event->flags() & Qt::MouseEventCreatedDoubleClick)) return;
  // A fresh press clears the double-click marker, so this press's release may click.
  suppressClick_ = false;
  const QPointF pos = event->position();
  OnMouseDown(VbButton(event->button()), VbShift(event->modifiers()), static_cast<float>(pos.x()),
              static_cast<float>(pos.y()));
}

void SkinButton::mouseReleaseEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  const short button = VbButton(event->button());
  OnMouseUp(button, VbShift(event->modifiers()), static_cast<float>(pos.x()), static_cast<float>(pos.y()));
  // The second click of a double click raises no Click.
  const bool click = button == 1 && !suppressClick_ && rect().contains(pos.toPoint());
  // Cleared after each release, so only the release right after a double click is silenced.
  suppressClick_ = false;
  if (click) OnClick();
}

void SkinButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click with any other button is handled as a plain press.
  if (event->button() != Qt::LeftButton) {
    mousePressEvent(event);
    return;
  }
  // Shows the second press of a double click as pressed; MouseDown gets the fixed values button 1,
  // shift 1, position (1,1) rather than the event's.
  if (p_.enabled && lastButton_ == 1) OnMouseDown(1, 1, 1, 1);
  suppressClick_ = true;
}

void SkinButton::mouseMoveEvent(QMouseEvent* event) {
  const QPointF pos = event->position();
  OnMouseMove(VbButtons(event->buttons()), VbShift(event->modifiers()), static_cast<float>(pos.x()),
              static_cast<float>(pos.y()));
}

void SkinButton::keyPressEvent(QKeyEvent* event) {
  if (!p_.enabled) return;
  short keyCode = VbKeyCode(event->key());
  short shift = VbShift(event->modifiers());
  // KeyDown is emitted before Return, Enter and Escape are handed on, so listeners see those keys
  // as well.
  emit KeyDown(keyCode, shift);
  lastKey_ = keyCode;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      // The dialog's keys: its window presses this button or closes.
      event->ignore();
      return;
    default:
      break;
  }
  // Code 32 only presses; its click comes with the release in keyReleaseEvent. Codes 39 and 40
  // move focus to the next child, 37 and 38 to the previous one.
  if (keyCode == 32) {
    OnMouseDown(1, 1, 1, 1);
  } else if (keyCode == 39 || keyCode == 40) {
    focusNextChild();
  } else if (keyCode == 37 || keyCode == 38) {
    focusPreviousChild();
  }
  const QString text = event->text();
  // Only characters from code 32 up raise KeyPress, carrying the first UTF-16 unit of the text.
  if (!text.isEmpty() && text.at(0).unicode() >= 32) {
    short ascii = static_cast<short>(text.at(0).unicode());
    emit KeyPress(ascii);
  }
}

void SkinButton::keyReleaseEvent(QKeyEvent* event) {
  // Auto-repeated releases are skipped, so holding the key gives one click, on the real release.
  if (!p_.enabled || event->isAutoRepeat()) return;
  short keyCode = VbKeyCode(event->key());
  short shift = VbShift(event->modifiers());
  emit KeyUp(keyCode, shift);
  // A release of 32 after a press of 32 ends the press. lastButton_ is set to 1 so that OnClick
  // clears the pressed look.
  if (lastKey_ == 32 && keyCode == 32) {
    OnMouseUp(1, 1, 1, 1);
    lastButton_ = 1;
    OnClick();
  }
}

void SkinButton::focusInEvent(QFocusEvent*) {
  paint_.hasFocus = true;
  DrawButton(paint_.visualState, true);
}

void SkinButton::changeEvent(QEvent* event) {
  // Disabled through Qt (or with its window): paint the disabled look too.
  if (event->type() == QEvent::EnabledChange && isEnabled() != p_.enabled) {
    p_.enabled = isEnabled();
    HandleResize();
  }
  QWidget::changeEvent(event);
}

void SkinButton::hideEvent(QHideEvent* event) {
  // Hidden with its dialog: shown again, it must not look hovered.
  if (paint_.hover || hoverTimer_.isActive()) {
    hoverTimer_.stop();
    paint_.hover = false;
    // A pressed look (2) is dropped as well; any other state is kept.
    DrawButton(paint_.visualState == 2 ? 0 : paint_.visualState, true);
  }
  QWidget::hideEvent(event);
}

void SkinButton::focusOutEvent(QFocusEvent*) {
  paint_.hasFocus = false;
  DrawButton(paint_.visualState, true);
}

}  // namespace zq
