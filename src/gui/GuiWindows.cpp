#include "gui/GuiWindows.h"

#include "gui/FormAbout.h"
#include "gui/FormAlertMessage.h"
#include "gui/FormBlackAndWhiteList.h"
#include "gui/FormRightClickScanResult.h"
#include "gui/FormSelectFolders.h"
#include "gui/FormSkin.h"
#include "gui/FormSoftware.h"
#include "gui/FormVevezoRezezad.h"
#include "ui/FormRegistry.h"

namespace zq {

void RegisterGuiWindows() {
  RegisterForm("FormSkin", [] { return new FormSkin; });
  RegisterForm("FormRightClickScanResult", [] { return new FormRightClickScanResult; });
  RegisterForm("FormSelectFolders", [] { return new FormSelectFolders; });
  RegisterForm("FormAbout", [] { return new FormAbout; });
  RegisterForm("FormSoftware", [] { return new FormSoftware; });
  RegisterForm("FormVevezoRezezad", [] { return new FormVevezoRezezad; });
  RegisterForm("FormAlertMessage", [] { return new FormAlertMessage; });
  RegisterForm("FormBlackAndWhiteList", [] { return new FormBlackAndWhiteList; });
}

}  // namespace zq
