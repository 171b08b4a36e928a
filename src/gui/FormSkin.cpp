/*
 * Lists the folders under the program's Skin/ folder in an editable combo box and applies the
 * chosen name to every window. FormLoad clears and refills the list on each load and then shows
 * the current skin's name in the edit field. OnOk checks the trimmed name, sets it as current,
 * re-skins all forms, saves it to the settings, and finally runs the close action.
 */
#include "gui/FormSkin.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include "platform/Yield.h"
#include "storage/Profile.h"
#include "storage/Settings.h"
#include "ui/FormRegistry.h"
#include "ui/MessageBox.h"
#include "ui/SkinButton.h"
#include "ui/Skins.h"

namespace zq {

FormSkin::FormSkin(QWidget* parent) : SkinnedWindow("FormSkin", parent) {
  const PixelRect panel = Layout().panel;
  label_ = new QLabel(QStringLiteral("皮肤列表："), this);
  label_->setGeometry(panel.x + 16, panel.y + 34, 70, 22);
  comboSkin_ = new QComboBox(this);
  comboSkin_->setObjectName(QStringLiteral("ComboSkin"));
  // Typed names are allowed; OK checks them like listed ones.
  comboSkin_->setEditable(true);
  comboSkin_->setInsertPolicy(QComboBox::NoInsert);
  comboSkin_->setGeometry(panel.x + 86, panel.y + 34, panel.width - 86 - 20, 22);
  commandOK_ = new SkinButton(QStringLiteral("确定"), this);
  commandOK_->setObjectName(QStringLiteral("CommandOK"));
  commandOK_->setGeometry(width() - 8 - 8 - 65,
                          height() - kFooterHeight + (kFooterHeight - kButtonHeight) / 2 - 2, 65,
                          kButtonHeight);
  connect(commandOK_, &SkinButton::Click, this, &FormSkin::OnOk);
}

void FormSkin::FormLoad() {
  // The list is cleared first because FormLoad may run again, for example after a skin change, and
  // would otherwise add duplicates.
  comboSkin_->clear();
  InitSkins(QString::fromStdString(GetAppFilePath("Skin/")), QStringLiteral("*.*"));
  // This is set after filling, so the field shows the current name even when that name is not
  // among the listed folders.
  comboSkin_->setEditText(QString::fromStdString(CurrentSkinName()));
}

void FormSkin::InitSkins(const QString& folder, const QString& pattern) {
  QString base = folder.trimmed();
  if (!base.endsWith(QLatin1Char('/'))) base += QLatin1Char('/');
  QDir dir(base);
  // "*.*" matches every name on Windows, dotted or not.
  const QString filter = pattern == QStringLiteral("*.*") ? QStringLiteral("*") : pattern;
  // Entries come sorted by name. Hidden and system folders are included, but dotted names are
  // skipped below.
  const QStringList entries = dir.entryList(
      QStringList{filter}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& entry : entries) {
    Yield();
    if (entry.startsWith(QLatin1Char('.'))) continue;
    const QFileInfo info(dir.filePath(entry));
    // Real folders only: a link is not a skin of ours.
    if (!info.isDir() || info.isSymLink()) continue;
    const QString name = entry.trimmed();
    if (!name.isEmpty()) comboSkin_->addItem(name);
  }
}

void FormSkin::OnOk() {
  const std::string name = comboSkin_->currentText().trimmed().toStdString();
  const SkinCheck check = CheckSkin(name);
  if (!check.Ok()) {
    // An incomplete skin would leave windows half painted: refuse it.
    ShowMessage(this, QString::fromStdString(SkinRefusalText(name, check)));
    return;
  }
  // The skin is applied before it is saved. If the write fails, the new skin holds only for this
  // run, the user is told, and the window still closes.
  SetCurrentSkinName(name);
  ReSkinAllForms();
  Yield();
  if (!WriteSetting(SettingKey::Skin, name)) {
    ShowMessage(this, QStringLiteral("皮肤已更换，但无法保存到设置文件。"));
  }
  RunCloseAction();
}

}  // namespace zq
