#pragma once

#include <functional>

#include "shell/SettingsForm.h"
#include "ui/SkinnedWindow.h"

class QCheckBox;
class QComboBox;
class QRadioButton;

namespace zq {

class SkinButton;

// The settings dialog: four pages chosen with four tab images, 确定 writes
// every setting and applies the start-up entry and the file-manager actions,
// 取消 hides it. Loaded once per run: its controls are filled from
// Settings.ini at the first load only, so changes that were not confirmed
// are still there when it opens again.
class FormSetting : public SkinnedWindow {
  Q_OBJECT

 public:
  enum class Page { General, Scan, Shield, Update };

  explicit FormSetting(QWidget* parent = nullptr);

  // Opens the dialog modally (the main window's settings image, the tray
  // menu's 设置) over `owner`; returns once it is hidden.
  void Open(QWidget* owner = nullptr);

  // The program's one settings dialog (loaded at start-up, or now), opened.
  static void OpenLoaded(QWidget* owner = nullptr);

  // What 确定 calls once the settings are written: the composition root puts
  // the main window's ShowSettingIndicators here.
  static void SetShowSettingIndicators(std::function<void()> show);

  // Test hook: when set, Open shows the dialog, hands it over, then hides it
  // as 取消 would if the hook left it shown.
  static std::function<void(FormSetting&)>& ShowHook();

  void ShowPage(Page page);
  Page CurrentPage() const { return page_; }
  QWidget* PageWidget(Page page) const;

  // The controls' values now, and showing a set of values.
  SettingsForm Values() const;
  void ShowValues(const SettingsForm& form);

  void Confirm();
  void Cancel();

  SkinButton* CommandOK() const { return commandOK_; }
  SkinButton* CommandCancel() const { return commandCancel_; }

 protected:
  void FormLoad() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* pages_[4] = {};
  Page page_ = Page::General;
  bool filled_ = false;

  QCheckBox* checkVaroZevav_;
  QCheckBox* checkAutoRun_;
  QCheckBox* checkAutoTray_;
  QCheckBox* checkEnableRightClickMenu_;
  QCheckBox* checkLowCPU_;
  QRadioButton* optionScanAllFiles_;
  QRadioButton* optionScanPeFiles_;
  QRadioButton* optionClear_;
  QRadioButton* optionAlert_;
  QRadioButton* optionIgnore_;
  QRadioButton* optionQuarantine_;
  QRadioButton* optionNormalLevel_;
  QRadioButton* optionHighLevel_;
  QCheckBox* checkCloudSecurity_;
  QCheckBox* checkEnableAlert_;
  QCheckBox* checkAutoCloseAlert_;
  QComboBox* comboAutoCloseAlertInterval_;
  QCheckBox* checkAutoUpdate_;
  QComboBox* comboAutoUpdateInterval_;
  SkinButton* commandOK_;
  SkinButton* commandCancel_;
};

}  // namespace zq
