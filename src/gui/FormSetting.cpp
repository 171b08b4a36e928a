/*
 * Builds the settings dialog as four page widgets stacked on the same panel rectangle, only one
 * visible at a time, with the tab images switching between them through ShowPage. FormLoad fills
 * the controls from LoadSettingsForm on the first load only, and ShowValues and Values convert
 * between the controls and a SettingsForm. Confirm hands Values to ConfirmSettingsForm together
 * with the indicator callback stored here, then hides the dialog and shows the result message.
 * Closing the window only hides it. Open either runs the test hook without a modal loop or centres
 * the dialog and shows it modally.
 */
#include "gui/FormSetting.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include "gui/WindowPlacement.h"
#include "ui/FormRegistry.h"
#include "ui/ImageArray.h"
#include "ui/MessageBox.h"
#include "ui/SkinButton.h"

namespace zq {
namespace {

// Index i is both the Page value and the pages_ slot, so this order must match the enum and the
// page names in the constructor.
const char* const kTabs[] = {"ImageGeneral", "ImageScan", "ImageShield", "ImageUpdate"};

// A function-local static, so the callback outlives every dialog. It stays empty until
// SetShowSettingIndicators runs, and Confirm passes it on empty or not.
std::function<void()>& ShowIndicators() {
  static std::function<void()> show;
  return show;
}

// Children of the returned box are placed relative to the box, not the page.
QGroupBox* Frame(const char* title, QWidget* page, int x, int y, int w, int h) {
  auto* box = new QGroupBox(QString::fromUtf8(title), page);
  box->setGeometry(x, y, w, h);
  return box;
}

// Every check box is 20 pixels high. The default width of 420 fits the long single-line captions.
QCheckBox* Check(const char* name, const char* caption, QWidget* parent, int x, int y, int w = 420) {
  auto* box = new QCheckBox(QString::fromUtf8(caption), parent);
  box->setObjectName(QString::fromUtf8(name));
  box->setGeometry(x, y, w, 20);
  // A box read as 2 shows greyed until the user clicks it.
  QObject::connect(box, &QCheckBox::clicked, box, [box] {
    // Qt has already moved the partial state to Checked. Turning tristate off means later clicks
    // toggle only between 0 and 1, so the user can never bring value 2 back.
    if (box->isTristate()) {
      box->setTristate(false);
      box->setCheckState(Qt::Checked);
    }
  });
  return box;
}

QLabel* Note(const char* text, QWidget* parent, int x, int y, int w = 420) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setGeometry(x, y, w, 18);
  return label;
}

// The option buttons of one frame: a click ticks one and clears the others,
// while the file may leave all of them clear.
void Group(std::initializer_list<QRadioButton*> buttons) {
  // Auto-exclusive buttons refuse setChecked(false) on the checked one, so ShowValues could not
  // clear them. That is why exclusivity is rebuilt here by hand.
  const std::vector<QRadioButton*> all(buttons);
  for (QRadioButton* button : all) {
    button->setAutoExclusive(false);
    QObject::connect(button, &QRadioButton::clicked, button, [all, button] {
      // Clicking the ticked button unticks it first, because it is not exclusive. This loop ticks
      // it again, so a click never leaves the group empty.
      for (QRadioButton* other : all) other->setChecked(other == button);
    });
  }
}

// The default width of 110 leaves a 10-pixel gap, since the buttons in a frame sit 120 pixels
// apart.
QRadioButton* Option(const char* name, const char* caption, QWidget* parent, int x, int y, int w = 110) {
  auto* button = new QRadioButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromUtf8(name));
  button->setGeometry(x, y, w, 20);
  return button;
}

// Entries appear in the given order. The box is a fixed 56 by 22 pixels.
QComboBox* Combo(const char* name, const std::vector<std::string>& entries, QWidget* parent, int x, int y) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QString::fromUtf8(name));
  // Only the listed intervals: the readers know no others.
  combo->setEditable(false);
  for (const std::string& entry : entries) combo->addItem(QString::fromStdString(entry));
  combo->setGeometry(x, y, 56, 22);
  return combo;
}

// Maps the three check states onto the file's numbers: checked is 1, partial is 2, unchecked is 0.
int CheckValue(const QCheckBox* box) {
  switch (box->checkState()) {
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
    default:
      return 0;
  }
}

void ShowCheck(QCheckBox* box, int value) {
  // Only a stored 2 makes the box tristate, so a box shown as 0 or 1 cannot be clicked into the
  // partial state. Any value other than 1 or 2 shows as unchecked and reads back as 0.
  box->setTristate(value == 2);
  box->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

}  // namespace

std::function<void(FormSetting&)>& FormSetting::ShowHook() {
  static std::function<void(FormSetting&)> hook;
  return hook;
}

void FormSetting::SetShowSettingIndicators(std::function<void()> show) {
  ShowIndicators() = std::move(show);
}

FormSetting::FormSetting(QWidget* parent) : SkinnedWindow("FormSetting", parent) {
  const PixelRect panel = Layout().panel;
  for (int i = 0; i < 4; ++i) {
    pages_[i] = new QWidget(this);
    pages_[i]->setObjectName(QString::fromUtf8(i == 0   ? "PictureGeneral"
                                               : i == 1 ? "PictureScan"
                                               : i == 2 ? "PictureShield"
                                                        : "PictureUpdate"));
    pages_[i]->setGeometry(panel.x, panel.y, panel.width, panel.height);
  }
  // Frames start at x 12, so this width leaves the same 12-pixel margin on the right.
  const int w = panel.width - 24;

  QWidget* general = pages_[0];
  checkVaroZevav_ = Check("CheckVaroZevav", "自我保护", general, 24, 20);
  checkAutoRun_ = Check("CheckAutoRun", "开机自启动", general, 24, 50);
  checkAutoTray_ = Check("CheckAutoTray", "自动最小化", general, 24, 80);
  checkEnableRightClickMenu_ = Check("CheckEnableRightClickMenu", "关联右键菜单", general, 24, 110);

  QWidget* scan = pages_[1];
  QGroupBox* common = Frame("一般设置", scan, 12, 6, w, 52);
  checkLowCPU_ = Check("CheckLowCPU", "降低扫描时程序优先级，以减少CPU占用", common, 14, 22);
  QGroupBox* targets = Frame("扫描目标", scan, 12, 66, w, 52);
  optionScanAllFiles_ = Option("OptionScanAllFiles", "所有文件", targets, 14, 22);
  optionScanPeFiles_ = Option("OptionScanPeFiles", "可执行文件", targets, 134, 22);
  QGroupBox* actions = Frame("扫描到病毒的处理方式", scan, 12, 126, w, 52);
  optionClear_ = Option("OptionClear", "自动清除", actions, 14, 22);
  optionAlert_ = Option("OptionAlert", "询问", actions, 134, 22);
  optionIgnore_ = Option("OptionIgnore", "忽略", actions, 254, 22);
  optionQuarantine_ = Option("OptionQuarantine", "隔离", actions, 374, 22);
  Group({optionScanAllFiles_, optionScanPeFiles_});
  Group({optionClear_, optionAlert_, optionIgnore_, optionQuarantine_});

  QWidget* shield = pages_[2];
  QGroupBox* level = Frame("防护级别", shield, 12, 6, w, 82);
  optionNormalLevel_ = Option("OptionNormalLevel", "正常", level, 14, 22, 70);
  Note("自动拦截病毒，保护系统不被病毒入侵。", level, 90, 23);
  optionHighLevel_ = Option("OptionHighLevel", "严格", level, 14, 50, 70);
  Note("自动拦截病毒，未知软件运行时发出提示。", level, 90, 51);
  Group({optionNormalLevel_, optionHighLevel_});
  QGroupBox* cloud = Frame("云安全", shield, 12, 94, w, 52);
  checkCloudSecurity_ = Check("CheckCloudSecurty", "启用云安全", cloud, 14, 22, 100);
  Note("查询并分享在线云安全病毒库。", cloud, 120, 23);
  QGroupBox* alert = Frame("自动防护提醒", shield, 12, 152, w, 82);
  checkEnableAlert_ =
      Check("CheckEnableAlert", "自动放行云安全合法文件或白名单文件时发出提醒。", alert, 14, 22);
  // The box has no caption. The combo and the note beside it complete its sentence.
  checkAutoCloseAlert_ = Check("CheckAutoCloseAlert", "", alert, 14, 52, 20);
  comboAutoCloseAlertInterval_ = Combo("ComboAutoCloseAlertInterval", AlertIntervalChoices(), alert, 38, 50);
  Note("秒后自动关闭提醒消息框。", alert, 100, 53, 300);

  QWidget* update = pages_[3];
  QGroupBox* automatic = Frame("自动升级", update, 12, 6, w, 82);
  checkAutoUpdate_ = Check("CheckAutoUpdate", "自动升级", automatic, 14, 22);
  Note("频率：", automatic, 14, 53, 40);
  comboAutoUpdateInterval_ = Combo("ComboAutoUpdateInterval", UpdateIntervalChoices(), automatic, 56, 50);
  Note("小时自动更新一次。", automatic, 118, 53, 300);

  // Centres the button vertically in the footer and then moves it up 2 pixels. For example, a
  // 400-high window with a 40-pixel footer and 24-pixel buttons gives 360 + 8 - 2 = 366.
  const int buttonY = height() - kFooterHeight + (kFooterHeight - kButtonHeight) / 2 - 2;
  commandOK_ = new SkinButton(QStringLiteral("确定"), this);
  commandOK_->setObjectName(QStringLiteral("CommandOK"));
  // OK spans width-174 to width-109, and Cancel spans width-97 to width-32: two 65-wide buttons
  // with a 12-pixel gap and 32 pixels of right margin.
  commandOK_->setGeometry(width() - 2 * (65 + 12) - 20, buttonY, 65, kButtonHeight);
  commandCancel_ = new SkinButton(QStringLiteral("取消"), this);
  commandCancel_->setObjectName(QStringLiteral("CommandCancel"));
  commandCancel_->setGeometry(width() - (65 + 12) - 20, buttonY, 65, kButtonHeight);
  connect(commandOK_, &SkinButton::Click, this, &FormSetting::Confirm);
  connect(commandCancel_, &SkinButton::Click, this, &FormSetting::Cancel);

  for (int i = 0; i < 4; ++i) {
    // A skin without this image leaves the tab unconnected, but ShowPage still switches pages when
    // called from code. The click's index argument is ignored.
    if (ImageArray* tab = Images(QString::fromUtf8(kTabs[i]))) {
      connect(tab, &ImageArray::Click, this, [this, i](int) { ShowPage(static_cast<Page>(i)); });
    }
  }
  ShowPage(Page::General);
}

QWidget* FormSetting::PageWidget(Page page) const {
  return pages_[static_cast<int>(page)];
}

void FormSetting::ShowPage(Page page) {
  // The tab of the chosen page shows image frame 0 and the other tabs show frame 1.
  page_ = page;
  for (int i = 0; i < 4; ++i) {
    const bool chosen = i == static_cast<int>(page);
    pages_[i]->setVisible(chosen);
    if (ImageArray* tab = Images(QString::fromUtf8(kTabs[i]))) tab->ShowOnly(chosen ? 0 : 1);
  }
}

void FormSetting::FormLoad() {
  // Loaded once per run: a later skin change loads the window again, but
  // what the user changed and did not confirm stays in the controls.
  if (filled_) return;
  filled_ = true;
  // The first load opens on the Scan page. Later openings keep whichever page was last shown.
  ShowPage(Page::Scan);
  ShowValues(LoadSettingsForm());
}

// Radio buttons yield booleans and check boxes yield 0, 1 or 2. Each combo gives its current text,
// which is empty when nothing is selected.
SettingsForm FormSetting::Values() const {
  SettingsForm form;
  form.VaroZevav = CheckValue(checkVaroZevav_);
  form.AutoRun = CheckValue(checkAutoRun_);
  form.AutoTray = CheckValue(checkAutoTray_);
  form.RightClickMenu = CheckValue(checkEnableRightClickMenu_);
  form.CheckLowCPU = CheckValue(checkLowCPU_);
  form.ScanAllFiles = optionScanAllFiles_->isChecked();
  form.ScanPeFiles = optionScanPeFiles_->isChecked();
  form.ClearVirus = optionClear_->isChecked();
  form.AlertVirus = optionAlert_->isChecked();
  form.IgnoreVirus = optionIgnore_->isChecked();
  form.QuarantineVirus = optionQuarantine_->isChecked();
  form.NormalLevel = optionNormalLevel_->isChecked();
  form.HighLevel = optionHighLevel_->isChecked();
  form.CloudSecurity = CheckValue(checkCloudSecurity_);
  form.EnableAlertMessage = CheckValue(checkEnableAlert_);
  form.AutoCloseAlertMessage = CheckValue(checkAutoCloseAlert_);
  form.AutoCloseAlertMessageInterval = comboAutoCloseAlertInterval_->currentText().toStdString();
  form.AutoUpdate = CheckValue(checkAutoUpdate_);
  form.AutoUpdateInterval = comboAutoUpdateInterval_->currentText().toStdString();
  return form;
}

void FormSetting::ShowValues(const SettingsForm& form) {
  ShowCheck(checkVaroZevav_, form.VaroZevav);
  ShowCheck(checkAutoRun_, form.AutoRun);
  ShowCheck(checkAutoTray_, form.AutoTray);
  ShowCheck(checkEnableRightClickMenu_, form.RightClickMenu);
  ShowCheck(checkLowCPU_, form.CheckLowCPU);
  optionScanAllFiles_->setChecked(form.ScanAllFiles);
  optionScanPeFiles_->setChecked(form.ScanPeFiles);
  optionClear_->setChecked(form.ClearVirus);
  optionAlert_->setChecked(form.AlertVirus);
  optionIgnore_->setChecked(form.IgnoreVirus);
  optionQuarantine_->setChecked(form.QuarantineVirus);
  optionNormalLevel_->setChecked(form.NormalLevel);
  optionHighLevel_->setChecked(form.HighLevel);
  ShowCheck(checkCloudSecurity_, form.CloudSecurity);
  ShowCheck(checkEnableAlert_, form.EnableAlertMessage);
  ShowCheck(checkAutoCloseAlert_, form.AutoCloseAlertMessage);
  // findText returns -1 for an interval that is not in the list. That leaves the combo with no
  // selection, and Values then reads an empty string.
  comboAutoCloseAlertInterval_->setCurrentIndex(
      comboAutoCloseAlertInterval_->findText(QString::fromStdString(form.AutoCloseAlertMessageInterval)));
  ShowCheck(checkAutoUpdate_, form.AutoUpdate);
  comboAutoUpdateInterval_->setCurrentIndex(
      comboAutoUpdateInterval_->findText(QString::fromStdString(form.AutoUpdateInterval)));
}

void FormSetting::Confirm() {
  // The values are read before hide, so they are the ones the user saw.
  const SettingsConfirmResult result =
      ConfirmSettingsForm(Values(), SettingsEffects::System(ShowIndicators()));
  hide();
  // The message is parented to the dialog's parent because the dialog itself is already hidden.
  ShowMessage(parentWidget(), QString::fromStdString(result.Message()));
}

void FormSetting::Cancel() {
  // Edits that were not confirmed stay in the controls, because FormLoad does not refill them.
  hide();
}

void FormSetting::closeEvent(QCloseEvent* event) {
  // The dialog lives as long as the program; closing only hides it.
  event->ignore();
  Cancel();
}

void FormSetting::OpenLoaded(QWidget* owner) {
  // Does nothing when LoadForm yields no window or a window of another type.
  if (auto* dialog = dynamic_cast<FormSetting*>(LoadForm("FormSetting"))) dialog->Open(owner);
}

void FormSetting::Open(QWidget* owner) {
  // The hook path skips centring and the modal loop. Whatever the hook leaves visible is closed
  // the way 取消 closes it.
  if (auto& hook = ShowHook()) {
    show();
    hook(*this);
    if (isVisible()) Cancel();
    return;
  }
  CentreWindow(this, owner ? owner : parentWidget());
  ShowModal();
}

}  // namespace zq
