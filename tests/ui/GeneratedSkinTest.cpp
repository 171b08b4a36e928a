// The two skins the build paints into the program folder.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/FileContent.h"
#include "platform/ProgramFolder.h"
#include "ui/SkinTable.h"
#include "ui/Skins.h"
#include "ui/WindowLayout.h"

namespace zq {
namespace {

// The parameter is an index: ctest spells test names (and their listed
// parameters) in ASCII only.
const char* const kShippedSkins[] = {"经典蓝", "翡翠绿"};

// Parameterised fixture: each test runs once per entry of kShippedSkins, and the int parameter is
// the index into that array.
class ShippedSkin : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // A non-empty ZQ_PROGRAM_DIR takes precedence over the build-time ZQ_BUILT_PROGRAM_DIR, so the
    // same checks can run against another copy of the program folder.
    const char* programDir = std::getenv("ZQ_PROGRAM_DIR");
    SetProgramFolder(programDir && *programDir ? programDir : ZQ_BUILT_PROGRAM_DIR);
  }
  // Clearing the program folder after each test keeps the shipped skins from leaking into later
  // tests that set their own folder.
  void TearDown() override { SetProgramFolder(""); }
  static std::string Skin() { return kShippedSkins[GetParam()]; }
  QImage Load(const std::string& file) { return LoadSkinPicture(Skin(), file).toImage(); }
};

TEST_P(ShippedSkin, IsCompleteAndEveryFileIsA24BitBitmap) {
  EXPECT_TRUE(CheckSkin(Skin()).Ok()) << SkinRefusalText(Skin(), CheckSkin(Skin()));
  for (const std::string& file : SkinFileNames()) {
    const auto bytes = ReadWholeFile(SkinFilePath(Skin(), file));
    ASSERT_TRUE(bytes.has_value()) << file;
    // A Windows bitmap starts with a 14-byte file header and a 40-byte info header, 54 bytes in
    // all. The size check makes the reads of bytes 0 to 1 and byte 28 stay inside the data.
    ASSERT_GE(bytes->size(), 54u) << file;
    EXPECT_EQ(bytes->substr(0, 2), "BM") << file;
    EXPECT_EQ(static_cast<unsigned char>((*bytes)[28]), 24u) << file;  // bits per pixel
  }
}

// Backgrounds may be larger than their windows but never smaller. The four title and button images
// must match their named sizes exactly.
TEST_P(ShippedSkin, BackgroundsFitTheirWindows) {
  for (const SkinWindowEntry& entry : SkinTable()) {
    const WindowLayout* layout = FindWindowLayout(entry.window);
    const QImage background = Load(entry.background);
    EXPECT_GE(background.width(), layout->width) << entry.window;
    EXPECT_GE(background.height(), layout->height) << entry.window;
  }
  EXPECT_EQ(Load("Exit0.bmp").size(), QSize(kExitImageSize.width, kExitImageSize.height));
  EXPECT_EQ(Load("Min1.bmp").size(), QSize(kMinImageSize.width, kMinImageSize.height));
  EXPECT_EQ(Load("Skin2.bmp").size(), QSize(kSkinImageSize.width, kSkinImageSize.height));
  EXPECT_EQ(Load("QuickScan1.bmp").size(), QSize(kScanButtonSize.width, kScanButtonSize.height));
}

TEST_P(ShippedSkin, CloseImageBlendsIntoEveryTitleStrip) {
  const QImage close = Load("Exit0.bmp");
  for (const SkinWindowEntry& entry : SkinTable()) {
    const WindowLayout* layout = FindWindowLayout(entry.window);
    // A negative closeLeftTwips marks a window without a close image, so there is no strip to
    // compare against.
    if (layout->closeLeftTwips < 0) continue;
    const QImage background = Load(entry.background);
    // The layout tests use 15 twips per pixel. For example, a close image at 5520 twips starts at
    // column 368.
    const int left = TwipsToPixels(layout->closeLeftTwips);
    // The image's left column continues the strip it sits on.
    for (int y = 0; y < close.height(); ++y) {
      // Only column 0 of the image is compared, row by row from the top, because the close image
      // sits at y 0 of the window.
      ASSERT_EQ(close.pixel(0, y), background.pixel(left, y)) << entry.window << " row " << y;
    }
  }
}

// Tab and scan stems have two looks, 0 and 1. The title-strip stems have three, and each
// neighbouring pair must differ.
TEST_P(ShippedSkin, TwoLooksOfATabOrScanButtonDiffer) {
  for (const char* stem :
       {"SecurityState", "ScanResult", "Shield", "Software", "QuickScan", "FullScan", "CustomerScan",
        "GeneralSetting", "ScanSetting", "ShieldSetting", "UpdateSetting"}) {
    EXPECT_NE(Load(std::string(stem) + "0.bmp"), Load(std::string(stem) + "1.bmp")) << stem;
  }
  for (const char* stem : {"Exit", "Min", "Skin"}) {
    EXPECT_NE(Load(std::string(stem) + "0.bmp"), Load(std::string(stem) + "1.bmp")) << stem;
    EXPECT_NE(Load(std::string(stem) + "1.bmp"), Load(std::string(stem) + "2.bmp")) << stem;
  }
}

// The index parameters 0 and 1 get ASCII suite names, so listed test names never carry the skin
// folder names.
INSTANTIATE_TEST_SUITE_P(BothSkins, ShippedSkin, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 0 ? "ClassicBlue" : "JadeGreen");
                         });

}  // namespace
}  // namespace zq
