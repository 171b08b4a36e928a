#include "gui/FormVevezoRezezad.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QWindow>

#include "gui/FileIcons.h"
#include "gui/MakerPage.h"
#include "gui/WindowPlacement.h"
#include "platform/Sound.h"
#include "storage/Profile.h"
#include "ui/SkinButton.h"

namespace zq {
namespace {

QLabel* TextLabel(const char* name, const QString& text, QWidget* parent, const QRect& rect) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setGeometry(rect);
  label->setTextFormat(Qt::PlainText);  // paths and command lines are shown, never interpreted
  return label;
}

}  // namespace

FormVevezoRezezad::FormVevezoRezezad(QWidget* parent) : SkinnedWindow("FormVevezoRezezad", parent) {
  const PixelRect panel = Layout().panel;
  const int x = panel.x + 8, w = panel.width - 16;
  imageFileIconShow_ = new QLabel(this);
  imageFileIconShow_->setObjectName(QStringLiteral("ImageFileIconShow"));
  imageFileIconShow_->setGeometry(x, panel.y + 6, kLargeIconPixels, kLargeIconPixels);
  label1_ = TextLabel("Label1", QStringLiteral("是否允许启动?"), this,
                      QRect(x + kLargeIconPixels + 8, panel.y + 12, w - kLargeIconPixels - 8, 20));
  QFont bold = label1_->font();
  bold.setBold(true);
  label1_->setFont(bold);
  imageFileIcon_ = new QLabel(this);
  imageFileIcon_->setObjectName(QStringLiteral("ImageFileIcon"));
  imageFileIcon_->setGeometry(x, panel.y + 46, kSmallIconPixels, kSmallIconPixels);
  imageDefault16x16Icon_ = new QLabel(this);
  imageDefault16x16Icon_->setObjectName(QStringLiteral("ImageDefault16x16Icon"));
  imageDefault16x16Icon_->setPixmap(DefaultSmallProgramIcon());
  imageDefault16x16Icon_->hide();
  labelFile_ = TextLabel("LabelFile", QStringLiteral("File"), this, QRect(x + 22, panel.y + 46, w - 22, 18));
  labelSignature_ =
      TextLabel("LabelSignature", QStringLiteral("Signature"), this, QRect(x, panel.y + 68, w, 18));
  labelCommand_ = TextLabel("LabelCommand", QStringLiteral("Command"), this, QRect(x, panel.y + 90, w, 18));
  checkRemember_ = new QCheckBox(QStringLiteral("记住本操作"), this);
  checkRemember_->setObjectName(QStringLiteral("CheckRemember"));
  checkRemember_->setGeometry(x, panel.y + 120, 100, 20);
  labelHowTo_ = TextLabel("LabelHowToDoAction", QStringLiteral("应该运行还是禁止?"), this,
                          QRect(x + 104, panel.y + 122, w - 104, 18));
  labelHowTo_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QPalette link = labelHowTo_->palette();
  link.setColor(QPalette::WindowText, QColor(0, 0, 255));
  labelHowTo_->setPalette(link);
  labelHowTo_->setCursor(Qt::PointingHandCursor);
  labelHowTo_->installEventFilter(this);

  const int buttonY = height() - kFooterHeight + (kFooterHeight - kButtonHeight) / 2 - 2;
  commandRun_ = new SkinButton(QStringLiteral("运行"), this);
  commandRun_->setObjectName(QStringLiteral("CommandRun"));
  commandRun_->setGeometry(width() - 16 - 2 * 65 - 8, buttonY, 65, kButtonHeight);
  commandBlock_ = new SkinButton(QStringLiteral("禁止"), this);
  commandBlock_->setObjectName(QStringLiteral("CommandBlock"));
  commandBlock_->setGeometry(width() - 16 - 65, buttonY, 65, kButtonHeight);
  connect(commandRun_, &SkinButton::Click, this, [this] { Answer(true); });
  connect(commandBlock_, &SkinButton::Click, this, [this] { Answer(false); });

  bringToTop_.setSingleShot(true);
  bringToTop_.setInterval(10);
  connect(&bringToTop_, &QTimer::timeout, this, &FormVevezoRezezad::BringToTop);
}

FormVevezoRezezad* FormVevezoRezezad::Open(const StartPrompt& prompt) {
  auto* form = new FormVevezoRezezad;
  form->setAttribute(Qt::WA_DeleteOnClose);
  form->Load();
  form->Fill(prompt);
  PlaceInLowerRightCorner(form);
  // Modal without a loop of its own: the newest prompt takes the input even
  // while another dialog (or an earlier prompt) waits modally, so a start is
  // never left to the guard's limit because its prompt could not be clicked.
  form->setWindowModality(Qt::ApplicationModal);
  // On top from the start and for as long as it waits: a question with a
  // deadline must not sink behind other windows. Set before the window is
  // mapped, because changing the flag of a shown window on X11 drops the
  // pointer events queued meanwhile: a click on 运行 or 禁止 just then was lost.
  form->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  form->show();
  form->raise();
  form->activateWindow();
  return form;
}

void FormVevezoRezezad::Fill(const StartPrompt& prompt) {
  requestId_ = prompt.requestId;
  labelFile_->setText(QString::fromStdString(prompt.path));
  labelFile_->setToolTip(labelFile_->text());
  labelSignature_->setText(QString::fromStdString(prompt.fingerprint));
  labelCommand_->setText(QString::fromStdString(prompt.commandLine));
  labelCommand_->setToolTip(labelCommand_->text());
  const QPixmap small = FileIconPicture(prompt.iconKey, kSmallIconPixels);
  imageFileIcon_->setPixmap(small.isNull() ? imageDefault16x16Icon_->pixmap() : small);
  imageFileIconShow_->setPixmap(FileIconPicture(prompt.iconKey, kLargeIconPixels));
}

void FormVevezoRezezad::Answer(bool run) {
  // Once only: a second click, even one already queued, does nothing.
  if (answered_) return;
  answered_ = true;
  commandRun_->SetEnabled(false);
  commandBlock_->SetEnabled(false);
  emit Answered(requestId_, run, checkRemember_->isChecked());
  close();
}

void FormVevezoRezezad::Withdraw() {
  answered_ = true;
  close();
}

void FormVevezoRezezad::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  // Once: not again when the desktop shows it anew (a workspace switch).
  if (!event->spontaneous()) bringToTop_.start();
}

void FormVevezoRezezad::closeEvent(QCloseEvent* event) {
  // Only 运行 and 禁止 end a prompt; the program itself may still unload it
  // (the guard then lets the start go at its decision limit).
  if (event->spontaneous() && !answered_) {
    event->ignore();
    return;
  }
  SkinnedWindow::closeEvent(event);
}

void FormVevezoRezezad::BringToTop() {
  // The prompt stays on top already (see Open): bring it forward and take the
  // input, without touching its window flags.
  raise();
  activateWindow();
  PlaySoundFile(GetAppFilePath("alert.wav"));
}

bool FormVevezoRezezad::eventFilter(QObject* watched, QEvent* event) {
  if (watched == labelHowTo_ && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The prompt stays open; a page that cannot be opened says nothing.
    if (mouse->button() == Qt::LeftButton && labelHowTo_->rect().contains(mouse->position().toPoint())) {
      OpenMakerPage(MakerPage::Home);
    }
    return true;
  }
  return SkinnedWindow::eventFilter(watched, event);
}

}  // namespace zq
