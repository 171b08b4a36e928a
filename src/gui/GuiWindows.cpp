#include "gui/GuiWindows.h"

#include "gui/FormRightClickScanResult.h"
#include "gui/FormSkin.h"
#include "ui/FormRegistry.h"

namespace zq {

void RegisterGuiWindows() {
  RegisterForm("FormSkin", [] { return new FormSkin; });
  RegisterForm("FormRightClickScanResult", [] { return new FormRightClickScanResult; });
}

}  // namespace zq
