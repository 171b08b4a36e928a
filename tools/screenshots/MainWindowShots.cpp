#include "MainWindowShots.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/SignatureDb.h"
#include "gui/FormAlertVirus.h"
#include "gui/FormScan.h"
#include "gui/FormScanFinish.h"
#include "gui/ReportListModel.h"
#include "platform/ProgramFolder.h"
#include "shell/StateLines.h"
#include "ui/SkinButton.h"

namespace {

namespace fs = std::filesystem;

// The data files of the program folder, without its programs.
bool CopyProgramData(const fs::path& from, const fs::path& to) {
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

void Settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

std::vector<std::pair<QString, QImage>> RenderMainWindowShots(const QString& programDir, const QString& tag) {
  std::vector<std::pair<QString, QImage>> shots;
  QTemporaryDir temp;
  if (!temp.isValid()) return shots;
  const fs::path home = fs::path(temp.path().toStdString()) / "ZQ";
  const fs::path corpus = fs::path(temp.path().toStdString()) / "下载";
  if (!CopyProgramData(programDir.toStdString(), home)) return shots;
  fs::create_directories(corpus / "工具");
  for (int i = 0; i < 40; ++i) std::ofstream(corpus / ("文档" + std::to_string(i) + ".txt")) << "hello " << i;
  const QString zqsig = QDir(programDir).filePath(QStringLiteral("zqsig"));
  QProcess::execute(
      zqsig, {QStringLiteral("sample"), QString::fromStdString((corpus / "工具" / "setup.exe").string())});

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

    form.AddShieldLogRow({QStringLiteral("1"), QStringLiteral("2026-12-12 09:30:12"),
                          QStringLiteral("/home/user/下载/工具/setup.exe"), QStringLiteral("阻止运行"),
                          QStringLiteral("本地病毒库")},
                         1);
    form.AddShieldLogRow(
        {QStringLiteral("2"), QStringLiteral("2026-12-12 09:41:05"), QStringLiteral("/usr/bin/firefox-esr"),
         QStringLiteral("允许运行"), QStringLiteral("白名单")},
        0);
    form.ShieldLogModel()->Flush();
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
    zq::AlertVirusHook::SetOnShown(nullptr);
    zq::ScanFinishHook::SetOnShown(nullptr);
    Settle(100);
    shots.emplace_back(QStringLiteral("FormScan-") + tag + QStringLiteral("-2-result"),
                       form.grab().toImage());
  }
  zq::SetProgramFolder(previous);
  return shots;
}
