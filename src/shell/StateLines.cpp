/*
 * Turns the guard link and live Settings.ini values into the texts and on/off flags that the main
 * window, header, tray and shield page show, and reads the installed version strings. SwitchLine
 * builds one IndicatorLine from a boolean. SettingIndicatorLines reads each setting through
 * Settings and picks one of two texts per line, then the action line. ActiveDefenseState maps a
 * GuardLink to its reason text. ReadInstalledVersions reads two keys of Version.ini in the program
 * folder through ReadIniValue.
 */
#include "shell/StateLines.h"

#include "storage/Profile.h"

namespace zq {
namespace {

IndicatorLine SwitchLine(const char* label, const char* indicator, bool on, const char* whenOn,
                         const char* whenOff) {
  // `on` picks the text and is also stored, so the indicator shows image 1 exactly when the "on"
  // text is shown.
  return {label, indicator, on ? whenOn : whenOff, on};
}

}  // namespace

ActiveDefenseTexts ActiveDefenseState(GuardLink link) {
  ActiveDefenseTexts t;
  // Only kConnected counts as on. Every other link state gets the "not on" tagline and tray tip,
  // plus a shield note.
  const bool on = link == GuardLink::kConnected;
  // The connected text is the starting value, so the kConnected case needs no assignment.
  const char* text = "主动防御：已开启";
  switch (link) {
    case GuardLink::kConnected:
      break;
    case GuardLink::kOff:
      text = "主动防御：未开启";
      break;
    case GuardLink::kNoGuard:
      text = "主动防御：未连接（守护服务 zq-guard 未运行）";
      break;
    case GuardLink::kRefused:
      text = "主动防御：未连接（守护服务拒绝登记：本用户已有程序登记，或本程序不是它认可的程序）";
      break;
    case GuardLink::kLost:
      text = "主动防御：未连接（与守护服务的连接已断开，正在重新连接）";
      break;
  }
  t.line = {"LabelActiveDefense", "ImageActiveDefense", text, on};
  t.tagline = on ? "云安全 · 主动防御 · 实时守护" : "病毒查杀 · 主动防御未开启";
  t.trayTip = on ? "澄岳杀毒软件 · 主动防御已开启" : "澄岳杀毒软件 · 主动防御未开启";
  // The note ends with the full reason line. For kNoGuard it ends with the text saying the
  // zq-guard service is not running. It stays "" while connected.
  if (!on) t.shieldNote = std::string("程序启动不受监视。") + text;
  return t;
}

std::vector<IndicatorLine> SettingIndicatorLines(const Settings& settings) {
  std::vector<IndicatorLine> lines;
  lines.push_back(SwitchLine("LabelAutoUpdateState", "ImageAutoUpdate",
                             settings.Switch(SettingKey::AutoUpdate), "自动升级：已启用",
                             "自动升级：已禁用"));
  lines.push_back(SwitchLine("LabelCloud", "ImageCloud", settings.Switch(SettingKey::CloudSecurity),
                             "云安全防护：已启用", "云安全防护：未启用"));
  // NormalLevel is a True/False choice, not a 1/0 switch, and HighLevel is not consulted. A
  // missing or malformed value reads as the shipped "True", so the line shows 正常 and its indicator
  // is on.
  lines.push_back(SwitchLine("LabelShieldLevel", "ImageShieldLevel", settings.Choice(SettingKey::NormalLevel),
                             "系统防护级别：正常", "系统防护级别：严格"));
  lines.push_back(SwitchLine("LabelAutorun", "ImageAutoRun", settings.Switch(SettingKey::AutoRun),
                             "开机自启动：已启用", "开机自启动：未启用"));
  lines.push_back(SwitchLine("LabelAutoMin", "ImageAutoMin", settings.Switch(SettingKey::AutoTray),
                             "开机最小化：已启用", "开机最小化：未启用"));
  lines.push_back(SwitchLine("LabelShieldSelf", "ImageShieldSelf", settings.Switch(SettingKey::VaroZevav),
                             "自我保护：已启用", "自我保护：未启用"));
  lines.push_back(SwitchLine("LabelRightClickMenu", "ImageRightClickMenu",
                             settings.Switch(SettingKey::RightClickMenu), "关联右键菜单：已启用",
                             "关联右键菜单：未启用"));

  // Each choice that is set overwrites the text before it: the last one wins.
  IndicatorLine action{"LabelActionWhenDetectVirus", "", "", false};
  // Order matters: with ClearVirus and QuarantineVirus both true, the quarantine text is shown.
  // With none true, the text stays "".
  const std::pair<SettingKey, const char*> kActions[] = {
      {SettingKey::ClearVirus, "检测到病毒处理方式：自动清除"},
      {SettingKey::AlertVirus, "检测到病毒处理方式：询问"},
      {SettingKey::IgnoreVirus, "检测到病毒处理方式：忽略"},
      {SettingKey::QuarantineVirus, "检测到病毒处理方式：隔离"},
  };
  for (const auto& [key, text] : kActions) {
    if (settings.Choice(key)) action.text = text;
  }
  lines.push_back(std::move(action));
  return lines;
}

InstalledVersions ReadInstalledVersions() {
  // Version.ini sits in the program folder. A missing file or key gives "" for that version.
  const std::string file = GetAppFilePath("Version.ini");
  return {ReadIniValue(file, "Version", "SoftwareVersion"),
          ReadIniValue(file, "Version", "SignatureVersion")};
}

}  // namespace zq
