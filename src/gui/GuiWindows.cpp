#include "gui/GuiWindows.h"

#include "gui/FormAbout.h"
#include "gui/FormQuarantine.h"
#include "gui/FormRightClickScanResult.h"
#include "gui/FormSelectFolders.h"
#include "gui/FormSetting.h"
#include "gui/FormSkin.h"
#include "gui/FormSoftware.h"
#include "ui/FormRegistry.h"

namespace zq {

void RegisterGuiWindows() {
  RegisterForm("FormSkin", [] { return new FormSkin; });
  RegisterForm("FormRightClickScanResult", [] { return new FormRightClickScanResult; });
  RegisterForm("FormSelectFolders", [] { return new FormSelectFolders; });
  RegisterForm("FormAbout", [] { return new FormAbout; });
  RegisterForm("FormSoftware", [] { return new FormSoftware; });
  RegisterForm("FormSetting", [] { return new FormSetting; });
  RegisterForm("FormQuarantine", [] { return new FormQuarantine; });
}

}  // namespace zq
