#pragma once

#include <string>
#include <vector>

#include "defense/GuardClient.h"
#include "storage/Settings.h"

namespace zq {

// One of the main window's eight setting lines: the label and its two-image
// indicator (image 1 shown when `on`, image 0 otherwise).
struct IndicatorLine {
  const char* label;      // control name, "LabelCloud"
  const char* indicator;  // control name, "ImageCloud"; "" for the action line
  std::string text;       // "" on the action line: no choice set, the label keeps its text
  bool on = false;
};

// The eight lines in the main window's order: automatic update, cloud,
// protection level, autostart, start minimised, self-protection, context menu
// and, without indicator, the action on a virus (the last of ClearVirus,
// AlertVirus, IgnoreVirus, QuarantineVirus that is true).
std::vector<IndicatorLine> SettingIndicatorLines(const Settings& settings = Settings::Live());

// What the windows say about active defense. Nothing claims it while it is
// not on: the line and its reason, the header's tagline, the tray's tip, and
// the shield page's note ("" while starts are watched).
struct ActiveDefenseTexts {
  IndicatorLine line;  // "LabelActiveDefense" / "ImageActiveDefense"
  std::string tagline;
  std::string trayTip;
  std::string shieldNote;
};
ActiveDefenseTexts ActiveDefenseState(GuardLink link);

// The one notice of a connection lost while the program runs.
inline constexpr char kGuardLostNotice[] =
    "主动防御已中断：与守护服务的连接已断开，程序启动暂不受监视。正在重新连接……";

// The installed versions from Version.ini [Version], as read ("" when missing).
struct InstalledVersions {
  std::string software;   // SoftwareVersion, after "软件版本："
  std::string signature;  // SignatureVersion, after "病毒库版本："
};
InstalledVersions ReadInstalledVersions();

}  // namespace zq
