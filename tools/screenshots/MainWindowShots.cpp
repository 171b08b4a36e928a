/*
 * Takes screenshots of the main scan window and the dialogs it raises, working on a copy of the
 * program's data in a temporary folder. RenderMainWindowShots copies the data files, writes a
 * small corpus plus a sample made by running zqsig, and points the program folder at the copy. It
 * then loads signatures and shows the form on each page. It fills the shield log and runs a drop
 * scan whose alert and summary are caught by hooks. Finally it sets a fake progress state. The
 * program folder is restored after the form is destroyed.
 */
#include "MainWindowShots.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "defense/ShieldLog.h"
#include "defense/StartDecision.h"
#include "engine/SignatureDb.h"
#include "gui/DefenseWindows.h"
#include "gui/FormAlertVirus.h"
#include "gui/FormScan.h"
#include "gui/FormScanFinish.h"
#include "gui/ReportListModel.h"
#include "gui/ShieldLogModel.h"
#include "platform/ProgramFolder.h"
#include "shell/StateLines.h"
#include "support/PeBuilder.h"
#include "ui/SkinButton.h"

namespace {

namespace fs = std::filesystem;

// The data files of the program folder, without its programs.
bool CopyProgramData(const fs::path& from, const fs::path& to) {
  // One error_code is shared by every call, so the first failure stops the copy with a message. If
  // from cannot be opened, the loop body never runs and the final return reports it.
  std::error_code error;
  fs::create_directories(to, error);
  for (const auto& entry : fs::recursive_directory_iterator(from, error)) {
    const fs::path target = to / fs::relative(entry.path(), from);
    if (entry.is_directory()) {
      fs::create_directories(target, error);
    } else if (entry.is_regular_file() &&
               (entry.status().permissions() & fs::perms::owner_exec) == fs::perms::none) {
      fs::copy_file(entry.path(), target, fs::copy_options::overwrite_existing, error);
    }
    if (error) {
      std::fprintf(stderr, "zq-screenshots: cannot copy %s: %s\n", entry.path().c_str(),
                   error.message().c_str());
      return false;
    }
  }
  return !error;
}

// A program with an icon of its own: a blue square with a white arrow.
std::string InstallerWithIcon() {
  // Draws the icon at 16 and 32 pixels, encodes each as PNG, and hands them to PeBuilder with
  // width, height and 32-bit depth. The returned string is the whole executable's bytes, which the
  // caller writes to disk.
  std::vector<zq::test::PeBuilder::IconImage> images;
  for (const int pixels : {16, 32}) {
    QImage image(pixels, pixels, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(30, 110, 200));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(0.5, 0.5, pixels - 1, pixels - 1), pixels / 6.0, pixels / 6.0);
    p.setPen(QPen(Qt::white, pixels / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // c is the center and r is 28% of the side. At 32 pixels the shaft runs from y 7.04 to 24.96,
    // and the head's arms start 0.7r = 6.27 either side at y 18.69.
    const double c = pixels / 2.0, r = pixels * 0.28;
    p.drawLine(QPointF(c, c - r), QPointF(c, c + r));
    p.drawPolyline(
        QPolygonF({QPointF(c - r * 0.7, c + r * 0.3), QPointF(c, c + r), QPointF(c + r * 0.7, c + r * 0.3)}));
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    images.push_back({static_cast<uint8_t>(pixels), static_cast<uint8_t>(pixels), 32, png.toStdString()});
  }
  return zq::test::PeBuilder().AddSection(".text", "installer").AddIconResources(images).Build();
}

// Waits ms milliseconds while handling events in slices of at most 10 ms, so timers and queued
// signals fire during the wait.
void Settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

std::vector<std::pair<QString, QImage>> RenderMainWindowShots(const QString& programDir, const QString& tag) {
  std::vector<std::pair<QString, QImage>> shots;
  // The temporary folder and everything made in it are removed when temp goes out of scope at
  // return.
  QTemporaryDir temp;
  if (!temp.isValid()) return shots;
  const fs::path home = fs::path(temp.path().toStdString()) / "ZQ";
  const fs::path corpus = fs::path(temp.path().toStdString()) / "下载";
  if (!CopyProgramData(programDir.toStdString(), home)) return shots;
  fs::create_directories(corpus / "工具");
  // Forty small files, 文档0.txt to 文档39.txt, give the scan something to count.
  for (int i = 0; i < 40; ++i) std::ofstream(corpus / ("文档" + std::to_string(i) + ".txt")) << "hello " << i;
  const QString zqsig = QDir(programDir).filePath(QStringLiteral("zqsig"));
  // zqsig is run from the real program folder and waited for; it writes the test sample setup.exe
  // under 工具.
  QProcess::execute(
      zqsig, {QStringLiteral("sample"), QString::fromStdString((corpus / "工具" / "setup.exe").string())});

  // The program folder is global state; it is switched to the copy before signatures load, and
  // restored only after the form's block has closed.
  const std::string previous = zq::ProgramFolder();
  zq::SetProgramFolder(home.string());
  zq::LoadSignatures();
  {
    zq::FormScan form;
    form.Load();
    form.ShowLastScanHistory(zq::ReadLastScanHistory());
    form.ShowSettingIndicators();
    form.SelectPage(zq::FormScan::Page::SecurityState);
    form.show();
    Settle(400);  // the versions come with the first tick of TimerUpdateRefresh
    shots.emplace_back(QStringLiteral("FormScan-") + tag + QStringLiteral("-1-security"),
                       form.grab().toImage());

    // The shield page as the program fills it: the log's rows, each with
    // the icon of the file it names (one program with an icon of its own).
    zq::ShieldLog log;
    // windows supplies the log model the form shows; each log.Add result is passed to
    // ShieldLogRowAdded so the model picks up the new row.
    zq::DefenseWindows windows(log, {});
    form.SetShieldLogModel(windows.LogModel());
    const fs::path installer = corpus / "工具" / "安装程序.exe";
    std::ofstream(installer, std::ios::binary) << InstallerWithIcon();
    const fs::path script = corpus / "备份.sh";
    std::ofstream(script) << "#!/bin/sh\nexit 0\n";
    // Four rows: the sample blocked, the installer with an icon allowed, a system program allowed
    // by the white list, and the script blocked by the black list.
    const struct {
      const char* time;
      std::string program;
      const char* event;
      std::string remark;
    } rows[] = {
        {"2026/12/12 09:30:12", (corpus / "工具" / "setup.exe").string(), zq::kEventBlocked,
         "ZQ-Test-Sample"},
        {"2026/12/12 09:31:40", installer.string(), zq::kEventAllowed, zq::kRemarkNormalLevel},
        {"2026/12/12 09:41:05", "/usr/bin/env", zq::kEventAllowed, zq::kRemarkWhiteList},
        {"2026/12/12 09:52:47", script.string(), zq::kEventBlocked, zq::kRemarkBlackList},
    };
    for (const auto& row : rows) {
      windows.ShieldLogRowAdded(log.Add(row.time, row.program, row.event, row.remark, row.program));
    }
    form.SelectPage(zq::FormScan::Page::Shield);
    shots.emplace_back(QStringLiteral("FormScan-") + tag + QStringLiteral("-3-shield"),
                       form.grab().toImage());

    // A drop scan of the folder; the alert and the scanning window are taken
    // when the sample is found, the summary when the run ends.
    form.Runner().Context().readSettings = [] {
      zq::ScanSettings s;
      s.ScanAllFiles = true;
      s.AlertVirus = true;
      return s;
    };
    // The hooks capture shots, form and tag by reference and are cleared after the wait; clicking
    // ignore and close lets the run continue with no user.
    zq::AlertVirusHook::SetOnShown([&](zq::FormAlertVirus* alert) {
      shots.emplace_back(QStringLiteral("FormScan-") + tag + QStringLiteral("-4-scanning"),
                         form.grab().toImage());
      shots.emplace_back(QStringLiteral("FormAlertVirus-") + tag + QStringLiteral("-question"),
                         alert->grab().toImage());
      emit alert->CommandIgnore()->Click();
    });
    zq::ScanFinishHook::SetOnShown([&](zq::FormScanFinish* summary) {
      shots.emplace_back(QStringLiteral("FormScanFinish-") + tag + QStringLiteral("-summary"),
                         summary->grab().toImage());
      emit summary->CommandClose()->Click();
    });
    form.StartDropScan({corpus.string()});
    // The run goes on on threads of its own; the shots come as it reaches them.
    QElapsedTimer running;
    running.start();
    while (form.Runner().Running() && running.elapsed() < 30000) Settle(10);
    zq::AlertVirusHook::SetOnShown(nullptr);
    zq::ScanFinishHook::SetOnShown(nullptr);
    Settle(100);
    shots.emplace_back(QStringLiteral("FormScan-") + tag + QStringLiteral("-2-result"),
                       form.grab().toImage());

    // A walk of whole drives part of the way through: the bar shows its share.
    form.ShowScanState(true);
    form.ShowScannedCount("18234");
    form.ShowVirusCount("1");
    form.ShowTimeUsed("0:02:41");
    form.ShowCurrentFile((corpus / "工具" / "setup.exe").string());
    form.ShowProgress(420);
    form.RefreshPanelLabels();
    shots.emplace_back(QStringLiteral("FormScan-") + tag + QStringLiteral("-5-progress"),
                       form.grab().toImage());
    // Runs that cannot be estimated show a busy bar.
    form.ShowProgress(-1);
    form.RefreshPanelLabels();
    // Lets pending events run for 300 ms before the grab.
    Settle(300);
    shots.emplace_back(QStringLiteral("FormScan-") + tag + QStringLiteral("-6-busy"), form.grab().toImage());
    // The scanning state is turned off again before the form is destroyed.
    form.ShowScanState(false);
  }
  zq::SetProgramFolder(previous);
  return shots;
}
