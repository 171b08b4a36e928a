// zq-screenshots PROGRAMDIR OUTDIR
#include <QApplication>
#include <QDir>
#include <QImage>
#include <cstdio>

#include "ButtonGallery.h"
#include "DefenseShots.h"
#include "DialogShots.h"
#include "FolderDialogShot.h"
#include "MainWindowShots.h"
#include "SettingQuarantineShots.h"
#include "SkinPreview.h"
#include "UpdateWindowShot.h"
#include "gui/GuiWindows.h"
#include "platform/ProgramFolder.h"
#include "ui/FormRegistry.h"
#include "ui/MessageBox.h"
#include "ui/QtTranslations.h"
#include "ui/SkinTable.h"
#include "ui/SkinnedWindow.h"
#include "ui/Skins.h"

namespace {

// Writes the image as OUTDIR/name.png and prints the path to stdout on success or an error to
// stderr on failure. It returns false on failure so main can fold the result into its overall
// status.
bool Save(const QImage& image, const QString& outDir, const QString& name) {
  const QString path = QDir(outDir).filePath(name + QStringLiteral(".png"));
  if (!image.save(path)) {
    std::fprintf(stderr, "zq-screenshots: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // The application object comes before the argument check, since QApplication removes its own
  // options from argc and argv and the count then covers only the tool's arguments.
  QApplication app(argc, argv);
  zq::InstallQtTranslations();
  if (argc != 3) {
    std::fprintf(stderr, "usage: zq-screenshots PROGRAMDIR OUTDIR\n");
    // Exit codes: 2 for wrong usage, 1 when any image failed or a skin was incomplete, 0 when
    // everything was saved.
    return 2;
  }
  zq::SetProgramFolder(argv[1]);
  const QString outDir = QString::fromLocal8Bit(argv[2]);
  // If the folder cannot be made, each later Save reports its own failure.
  QDir().mkpath(outDir);
  zq::MessageBoxHook::SetStandingAnswer(zq::MessageAnswer::Ok);
  zq::RegisterGuiWindows();

  FillFolderDialogWithSmallTree();
  FillDefenseWindows();
  bool ok = Save(RenderButtonGallery(), outDir, QStringLiteral("buttons"));
  for (const char* skin : {"经典蓝", "翡翠绿"}) {
    const QString tag = QString::fromUtf8(skin);
    // An incomplete skin is reported and skipped, which clears ok, but the other skin is still
    // rendered.
    if (!zq::CheckSkin(skin).Ok()) {
      std::fprintf(stderr, "zq-screenshots: skin %s is not complete\n", skin);
      ok = false;
      continue;
    }
    zq::SetCurrentSkinName(skin);
    // Every registered window, as it looks in this skin.
    for (const zq::SkinWindowEntry& entry : zq::SkinTable()) {
      // Table entries with no registered form, or whose form does not load, are skipped without
      // counting as a failure.
      if (!zq::IsFormRegistered(entry.window)) continue;
      zq::SkinnedWindow* form = zq::LoadForm(entry.window);
      if (!form) continue;
      form->ReSkinMe();
      // Using &= rather than && still calls Save for every image after a failure. Names come out
      // as the window name plus the tag, for example "FormScan-" followed by the skin name.
      ok &= Save(form->grab().toImage(), outDir, QString::fromUtf8(entry.window) + QStringLiteral("-") + tag);
    }
    for (const auto& [name, image] : RenderMainWindowShots(QString::fromLocal8Bit(argv[1]), tag))
      ok &= Save(image, outDir, name);
    for (const auto& [state, image] : RenderUpdateWindowStates())
      ok &= Save(image, outDir,
                 QStringLiteral("FormUpdate-") + tag + QStringLiteral("-") + QString::fromUtf8(state));
    for (const auto& [name, image] : RenderSettingQuarantineShots())
      ok &= Save(image, outDir, name + "-" + tag);
    ok &=
        Save(RenderMainWindowPreview(skin), outDir, QStringLiteral("skin-") + tag + QStringLiteral("-main"));
    ok &=
        Save(RenderSettingPreview(skin), outDir, QStringLiteral("skin-") + tag + QStringLiteral("-setting"));
    ok &= Save(RenderDialogSheet(skin), outDir, QStringLiteral("skin-") + tag + QStringLiteral("-dialogs"));
    ok &= Save(RenderImageStates(skin), outDir, QStringLiteral("skin-") + tag + QStringLiteral("-states"));
    for (const auto& [name, image] : RenderMessageBoxShots()) ok &= Save(image, outDir, name + "-" + tag);
    ok &= Save(RenderSettingFromMainWindow(), outDir, QStringLiteral("FormSetting-from-main-") + tag);
    ok &= Save(RenderMainWindowWithoutTray(), outDir, QStringLiteral("FormScan-no-tray-") + tag);
  }
  // The file-dialog shots are rendered once, after the loop. The current skin is then the last one
  // that passed its check, if any did.
  for (const auto& [name, image] : RenderFileDialogShots(QString::fromLocal8Bit(argv[1])))
    ok &= Save(image, outDir, name);
  return ok ? 0 : 1;
}
