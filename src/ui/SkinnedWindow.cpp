/*
 * Base of frameless windows drawn from the current skin. The constructor takes the window's layout
 * (or a default), creates the image arrays listed for it in the skin table and wires its close
 * image. Load re-reads every picture, then runs the form's own load. ShowModal spins a local event
 * loop until hideEvent emits Hidden or the window is destroyed. The event handlers reset hover
 * looks, map Enter and Esc to buttons and the close action, set the tab order and centre dialogs
 * on show, and drag the window by its background. The live-form registry holds each window from
 * construction to destruction.
 */
#include "ui/SkinnedWindow.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cstring>

#include "ui/FormRegistry.h"
#include "ui/ImageArray.h"
#include "ui/SkinButton.h"
#include "ui/SkinTable.h"
#include "ui/Skins.h"
#include "ui/UiFont.h"

namespace zq {
namespace {

WindowLayout LayoutOf(const char* windowName) {
  // Windows missing from the layout table get the default layout built below.
  if (const WindowLayout* layout = FindWindowLayout(windowName)) return *layout;
  return WindowLayout{windowName, "", 320, 240, -1, true, CloseAction::Close, PixelRect{8, 36, 304, 196},
                      false};
}

// The main window, and the windows whose place is their own: the notice and
// the prompt sit in the screen's corner, a result window in its middle.
bool PlacesItself(const std::string& name) {
  // Windows named here keep their own position; every other window is centred at each showing.
  for (const char* own : {"FormScan", "FormAlertMessage", "FormVevezoRezezad", "FormRightClickScanResult"}) {
    if (name == own) return true;
  }
  return false;
}

SkinButton* ButtonCaptioned(const QWidget* window, const QString& caption) {
  // Only enabled buttons of this top-level window that are visible within it; the first match in
  // findChildren order wins.
  for (SkinButton* button : window->findChildren<SkinButton*>()) {
    if (button->window() == window && button->Caption() == caption && button->isVisibleTo(window) &&
        button->Enabled())
      return button;
  }
  return nullptr;
}

// Tab goes through the controls as they are read: by rows, top to bottom,
// left to right within a row.
void SetTabOrderByPlace(QWidget* window) {
  // Stops are the tab-focusable widgets of this window only; widgets with a focus proxy are left
  // to their proxy.
  std::vector<QWidget*> stops;
  for (QWidget* child : window->findChildren<QWidget*>()) {
    if (child->window() == window && (child->focusPolicy() & Qt::TabFocus) && !child->focusProxy())
      stops.push_back(child);
  }
  const auto place = [window](const QWidget* w) { return w->mapTo(window, QPoint(0, 0)); };
  // stable_sort keeps findChildren order for controls that compare equal.
  std::stable_sort(stops.begin(), stops.end(), [&](const QWidget* a, const QWidget* b) {
    const QPoint pa = place(a);
    const QPoint pb = place(b);
    // Controls whose tops are a few pixels apart stand in one row.
    if (std::abs(pa.y() - pb.y()) > 6) return pa.y() < pb.y();
    return pa.x() < pb.x();
  });
  // Chains each stop to the next, so Tab walks the sorted list.
  for (size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

}  // namespace

// Frameless top-level window. Image arrays are keyed by control name and sized from their
// placement when one is found, otherwise left unplaced.
SkinnedWindow::SkinnedWindow(const char* windowName, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      name_(windowName),
      layout_(LayoutOf(windowName)) {
  setObjectName(QString::fromUtf8(windowName));
  setWindowTitle(QString::fromUtf8(layout_.title));
  setFixedSize(layout_.width, layout_.height);
  setFont(ProgramFont());
  setMouseTracking(true);
  if (const SkinWindowEntry* entry = FindSkinWindow(name_)) {
    for (const SkinImageArray& array : entry->arrays) {
      const QString control = QString::fromUtf8(array.control);
      auto* images = new ImageArray(control, static_cast<int>(array.files.size()), this);
      images_[control] = images;
      if (const ControlPlacement* place = FindPlacement(name_, array.control)) {
        images->setGeometry(place->rect.x, place->rect.y, place->rect.width, place->rect.height);
      }
    }
  }
  if (ImageArray* close = CloseImages()) {
    // A negative close position means the window has no close image, so it is hidden.
    if (layout_.closeLeftTwips >= 0) {
      close->setGeometry(TwipsToPixels(layout_.closeLeftTwips), 0, kExitImageSize.width,
                         kExitImageSize.height);
      // HideOnPressed makes a release act only while the pressed look is shown; every other action
      // acts on any release over the image.
      const ReleaseRule rule = layout_.closeAction == CloseAction::HideOnPressed
                                   ? ReleaseRule::OnlyWhilePressed
                                   : ReleaseRule::Always;
      WireThreeStateImage(close, rule, [this] { RunCloseAction(); });
    } else {
      close->hide();
    }
  }
  // Registered here and removed in the destructor, so LiveForms sees only existing windows.
  FormRegistryDetail::AddLive(this);
}

SkinnedWindow::~SkinnedWindow() {
  FormRegistryDetail::RemoveLive(this);
}

void SkinnedWindow::Load() {
  // Re-skinning comes first so the close image has its pictures before the normal look is shown
  // and before FormLoad runs.
  ReSkinMe();
  if (ImageArray* close = CloseImages(); close && layout_.closeLeftTwips >= 0) {
    close->move(TwipsToPixels(layout_.closeLeftTwips), 0);
    close->ShowOnly(0);
  }
  FormLoad();
}

bool SkinnedWindow::ReSkinMe() {
  const SkinWindowEntry* entry = FindSkinWindow(name_);
  // No skin entry: nothing changes and the result is false.
  if (!entry) return false;
  bool complete = true;
  const QPixmap background = LoadSkinPicture(entry->background);
  if (background.isNull()) {
    complete = false;
  } else {
    background_ = background;
  }
  for (const SkinImageArray& array : entry->arrays) {
    // An array not created in the constructor gives nullptr; its pictures are still loaded but not
    // set.
    ImageArray* images = Images(QString::fromUtf8(array.control));
    for (size_t i = 0; i < array.files.size(); ++i) {
      const QPixmap picture = LoadSkinPicture(array.files[i]);
      if (picture.isNull()) {
        complete = false;
        continue;
      }
      // A file that fails to load keeps the array's previous picture at that index.
      if (images) images->SetPicture(static_cast<int>(i), picture);
    }
  }
  update();
  return complete;
}

ImageArray* SkinnedWindow::Images(const QString& control) const {
  const auto it = images_.find(control);
  return it == images_.end() ? nullptr : it->second;
}

void SkinnedWindow::ShowModal() {
  // Guards against the window being deleted while the loop runs, for example by a Close action
  // with delete-on-close.
  QPointer<SkinnedWindow> self(this);
  setWindowModality(Qt::ApplicationModal);
  show();
  raise();
  activateWindow();
  QEventLoop loop;
  connect(this, &SkinnedWindow::Hidden, &loop, &QEventLoop::quit);
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  // A window already hidden during show would never emit Hidden, so the loop is entered only while
  // it is visible.
  if (isVisible()) loop.exec();
  // Modality is reset only if the window still exists.
  if (self) setWindowModality(Qt::NonModal);
}

void SkinnedWindow::RunCloseAction() {
  switch (layout_.closeAction) {
    case CloseAction::None:
      break;
    case CloseAction::Hide:
    case CloseAction::HideOnPressed:
      hide();
      break;
    case CloseAction::Close:
      // Delete-on-close makes closing destroy the window, which also ends a ShowModal loop through
      // destroyed.
      setAttribute(Qt::WA_DeleteOnClose);
      close();
      break;
    case CloseAction::Custom:
      CustomCloseAction();
      break;
  }
}

void SkinnedWindow::WireThreeStateImage(ImageArray* images, ReleaseRule rule, std::function<void()> action) {
  if (!images) return;
  // Kept in threeState_ so a move over the background can reset every such image to its normal
  // look.
  threeState_.push_back(images);
  connect(images, &ImageArray::MouseMove, this, [images](int) {
    // While a button is held the pressed look stays.
    if (QGuiApplication::mouseButtons() == Qt::NoButton) images->ShowOnly(1);
  });
  connect(images, &ImageArray::MouseDown, this, [this, images](int, Qt::MouseButton) {
    // The flag is shared by all three-state images of the window. It is cleared at each press, so
    // the release and the click of one gesture run the action only once.
    gestureActed_ = false;
    images->ShowOnly(2);
  });
  auto act = [this, action] {
    if (gestureActed_) return;
    gestureActed_ = true;
    action();
  };
  connect(images, &ImageArray::MouseUp, this, [images, rule, act](int index, Qt::MouseButton, bool over) {
    // With OnlyWhilePressed, only a release reporting index 2 counts. After any release the image
    // shows hover if the pointer is over it, else normal.
    if (over && (rule == ReleaseRule::Always || index == 2)) act();
    images->ShowOnly(over ? 1 : 0);
  });
  connect(images, &ImageArray::Click, this, [act](int) { act(); });
}

void SkinnedWindow::SetDefaultButton(SkinButton* button) {
  // The previous default loses its flag. defaultButton_ is a QPointer, so a deleted default reads
  // as null.
  if (defaultButton_) defaultButton_->SetDefault(false);
  defaultButton_ = button;
  if (button) button->SetDefault(true);
}

SkinButton* SkinnedWindow::DefaultButton() const {
  if (defaultButton_)
    return defaultButton_->isVisibleTo(this) && defaultButton_->Enabled() ? defaultButton_.data() : nullptr;
  if (SkinButton* ok = ButtonCaptioned(this, QStringLiteral("确定"))) return ok;
  return ButtonCaptioned(this, QStringLiteral("关闭"));
}

void SkinnedWindow::CentreOverMainWindow() {
  QRect area;
  // If several main windows qualify, the last one visible and not minimised wins.
  for (SkinnedWindow* main : LiveForms("FormScan")) {
    if (main != this && main->isVisible() && !main->isMinimized()) area = main->geometry();
  }
  if (!area.isValid()) {
    // No main window to centre over: use the screen under the pointer, then the primary screen;
    // with neither, the window stays where it is.
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) area = screen->availableGeometry();
  }
  if (!area.isValid()) return;
  // The frame a window manager adds is outside geometry(): centre the
  // windows themselves, so a dialog sits exactly in the middle.
  const QPoint frameOffset = geometry().topLeft() - frameGeometry().topLeft();
  const QPoint topLeft(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
  move(topLeft - frameOffset);
}

void SkinnedWindow::EscapeAction() {
  // Esc acts only when the window has a placed close image whose action does something.
  if (layout_.closeLeftTwips >= 0 && layout_.closeAction != CloseAction::None) RunCloseAction();
}

bool SkinnedWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Leave:
    case QEvent::WindowBlocked:
    case QEvent::WindowDeactivate:
      // Gone from the window, or a dialog came over it: nothing is hovered.
      EndHover();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void SkinnedWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      // Esc and Enter are consumed here and never reach QWidget.
      EscapeAction();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // The focused button, else the window's default one.
      auto* focused = qobject_cast<SkinButton*>(focusWidget());
      // A focused but disabled button does not block the default one.
      SkinButton* button = focused && focused->Enabled() ? focused : DefaultButton();
      if (button) button->PressByKey();
      return;
    }
    default:
      QWidget::keyPressEvent(event);
  }
}

void SkinnedWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous shows, such as restoring from minimised, neither reset the tab order nor move the
  // window.
  if (event->spontaneous()) return;
  // Tab order is computed once, at the first real showing, when the children are in place.
  if (!tabOrderSet_) {
    tabOrderSet_ = true;
    SetTabOrderByPlace(this);
  }
  // Centring happens at every non-spontaneous show, not only the first.
  if (!PlacesItself(name_)) CentreOverMainWindow();
}

void SkinnedWindow::BackgroundMouseMove() {
  for (ImageArray* images : threeState_) images->ShowOnly(0);
}

void SkinnedWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The base colour shows where the background picture is missing or smaller than the window.
  painter.fillRect(rect(), QColor(236, 240, 246));
  if (!background_.isNull()) painter.drawPixmap(0, 0, background_);
}

void SkinnedWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !layout_.draggable) return;
  // The window manager's move is preferred; when it starts, this widget does not track the drag
  // itself.
  if (QWindow* handle = windowHandle(); handle && handle->startSystemMove()) return;
  // No system move (offscreen, some window managers): follow the pointer ourselves.
  dragging_ = true;
  // The pointer's offset from the window corner, so the window follows the pointer without
  // jumping.
  dragOffset_ = event->globalPosition().toPoint() - pos();
}

void SkinnedWindow::mouseMoveEvent(QMouseEvent* event) {
  if (dragging_) {
    move(event->globalPosition().toPoint() - dragOffset_);
    return;
  }
  // Only moves with no button held reset hover looks, so a pressed image keeps its look.
  if (event->buttons() == Qt::NoButton) BackgroundMouseMove();
}

void SkinnedWindow::mouseReleaseEvent(QMouseEvent*) {
  dragging_ = false;
}

// Spontaneous hides, such as minimising, do not emit Hidden, so a ShowModal loop keeps running.
void SkinnedWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Minimising is not closing.
  if (!event->spontaneous()) emit Hidden();
}

}  // namespace zq
