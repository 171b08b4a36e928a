/*
 * Helpers shared by the window tests: colour text for pixel checks, solid skin bitmaps written to
 * the skin folder, synthetic mouse events delivered straight to a widget, a FakeForm that records
 * the skin setting it sees at each load, and a sweep that deletes every live window of the skin
 * table. Press, Release and MoveOver all go through SendMouse. FakeForm::Loads is one process-wide
 * list, and nothing here empties it, so tests clear it themselves.
 */
#include "support/qt/UiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>

#include "storage/Profile.h"
#include "ui/FormRegistry.h"
#include "ui/SkinButton.h"
#include "ui/SkinTable.h"
#include "ui/Skins.h"

namespace zq::test {

// Splits the packed colour into its components so both overloads print the same form; Rgb(1,2,3)
// gives "RGB(1,2,3)".
std::string RgbText(Colour colour) {
  return RgbText(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

std::string RgbText(int red, int green, int blue) {
  return "RGB(" + std::to_string(red) + "," + std::to_string(green) + "," + std::to_string(blue) + ")";
}

std::string PixelText(const SkinButton& button, int x, int y) {
  return RgbText(button.Surface().Pixel(x, y));
}

// Every name from SkinFileNames gets the same 12x10 image, so any skin part read later shows only
// the given colour. mkpath creates missing parent folders first. Save results are not checked.
void WriteSolidSkin(const std::string& name, const QColor& colour) {
  const QString folder = QString::fromStdString(SkinFolder() + name);
  QDir().mkpath(folder);
  QImage image(12, 10, QImage::Format_RGB32);
  image.fill(colour);
  for (const std::string& file : SkinFileNames()) {
    image.save(QDir(folder).filePath(QString::fromStdString(file)), "BMP");
  }
}

void SendMouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
  const QPointF local(pos);
  // Window and screen positions both derive from the one local point. sendEvent delivers
  // synchronously, so the widget has reacted by the time the call returns.
  QMouseEvent event(type, local, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

void MoveOver(QWidget* widget, QPoint pos, Qt::MouseButtons buttons) {
  SendMouse(widget, QEvent::MouseMove, pos, Qt::NoButton, buttons);
}

void Press(QWidget* widget, QPoint pos, Qt::MouseButton button) {
  // A press reports its own button as held, while the release below reports none held.
  SendMouse(widget, QEvent::MouseButtonPress, pos, button, button);
}

void Release(QWidget* widget, QPoint pos, Qt::MouseButton button) {
  SendMouse(widget, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

std::vector<std::string>& FakeForm::Loads() {
  // A function-local static that lives across tests and is shared by every FakeForm.
  static std::vector<std::string> loads;
  return loads;
}

void FakeForm::FormLoad() {
  // What the settings file says while the window is being loaded.
  Loads().push_back(WindowName() + ":" + ReadIniValue(GetAppFilePath("Settings.ini"), "Normal", "Skin"));
}

void DeleteAllForms() {
  for (const SkinWindowEntry& entry : SkinTable()) {
    for (SkinnedWindow* form : LiveForms(entry.window)) delete form;
  }
  // Runs deleteLater requests still pending, so those objects are gone before the next test
  // starts.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace zq::test
