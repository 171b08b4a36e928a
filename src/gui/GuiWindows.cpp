#include "gui/GuiWindows.h"

#include "gui/FormAlertVirus.h"
#include "gui/FormRightClickScanResult.h"
#include "gui/FormScan.h"
#include "gui/FormScanFinish.h"
#include "gui/FormSkin.h"
#include "ui/FormRegistry.h"

namespace zq {

void RegisterGuiWindows() {
  RegisterForm("FormScan", [] { return new FormScan; });
  RegisterForm("FormAlertVirus", [] { return new FormAlertVirus; });
  RegisterForm("FormScanFinish", [] { return new FormScanFinish; });
  RegisterForm("FormSkin", [] { return new FormSkin; });
  RegisterForm("FormRightClickScanResult", [] { return new FormRightClickScanResult; });
}

}  // namespace zq
