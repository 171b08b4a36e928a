/*
 * Registers each window class under its name with a factory that builds a fresh instance with
 * default arguments. The registry can then create any of these windows by name when it does not
 * exist yet. FormUpdate::Instance and other lookups by name depend on these names matching the
 * strings they pass.
 */
#include "gui/GuiWindows.h"

#include "gui/FormAbout.h"
#include "gui/FormAlertMessage.h"
#include "gui/FormAlertVirus.h"
#include "gui/FormBlackAndWhiteList.h"
#include "gui/FormQuarantine.h"
#include "gui/FormRightClickScanResult.h"
#include "gui/FormScan.h"
#include "gui/FormScanFinish.h"
#include "gui/FormSelectFolders.h"
#include "gui/FormSetting.h"
#include "gui/FormSkin.h"
#include "gui/FormSoftware.h"
#include "gui/FormUpdate.h"
#include "gui/FormVevezoRezezad.h"
#include "ui/FormRegistry.h"

namespace zq {

void RegisterGuiWindows() {
  RegisterForm("FormScan", [] { return new FormScan; });
  RegisterForm("FormAlertVirus", [] { return new FormAlertVirus; });
  RegisterForm("FormScanFinish", [] { return new FormScanFinish; });
  RegisterForm("FormSkin", [] { return new FormSkin; });
  RegisterForm("FormRightClickScanResult", [] { return new FormRightClickScanResult; });
  RegisterForm("FormSelectFolders", [] { return new FormSelectFolders; });
  RegisterForm("FormAbout", [] { return new FormAbout; });
  RegisterForm("FormSoftware", [] { return new FormSoftware; });
  // FormUpdate::Instance loads through this entry and casts the result to FormUpdate, so the name
  // and the class must stay paired.
  RegisterForm("FormUpdate", [] { return new FormUpdate; });
  RegisterForm("FormSetting", [] { return new FormSetting; });
  RegisterForm("FormQuarantine", [] { return new FormQuarantine; });
  // FormVevezoRezezad::Open builds its prompts directly; this entry serves creation by name.
  RegisterForm("FormVevezoRezezad", [] { return new FormVevezoRezezad; });
  RegisterForm("FormAlertMessage", [] { return new FormAlertMessage; });
  RegisterForm("FormBlackAndWhiteList", [] { return new FormBlackAndWhiteList; });
}

}  // namespace zq
