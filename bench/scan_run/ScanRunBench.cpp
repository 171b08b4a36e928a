// scan_run_bench [--home DIR] [--live-settings] PATH...
//
// Drops PATH... on the custom-scan button of the real main window (offscreen)
// and waits for the run's summary, as a user would. Prints what zqscan prints
// for the same paths: one "path: name FOUND" line per detection, then the
// counts and the wall time from the drop to the summary. Every file is
// examined and every alert is answered 忽略, as `zqscan --all-files` lists
// without acting; --live-settings reads them from the home's Settings.ini
// for every file instead, as the program does.
//
// Without paths it builds a small tree of its own (2,000 files, 20 of them
// infected) with signatures to match, so `./build.sh bench` has a run.
//
// scan_run_bench --rows N instead fills the scan-result list with N rows as a
// run adds them and times the fill, a scroll to the end and a repaint.
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QImage>
#include <QMimeData>
#include <QTreeView>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DemoTree.h"
#include "engine/SignatureDb.h"
#include "gui/EventLoopYield.h"
#include "gui/FormAlertVirus.h"
#include "gui/FormScan.h"
#include "gui/FormScanFinish.h"
#include "gui/ReportListModel.h"
#include "platform/AbsolutePath.h"
#include "platform/ProgramFolder.h"
#include "ui/ImageArray.h"

namespace {

// As zqscan escapes them, so both outputs compare line for line.
std::string PrintablePath(const std::string& path) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

int FillList(int rows) {
  zq::FormScan form;
  form.Load();
  form.SelectPage(zq::FormScan::Page::ScanResult);
  form.show();
  QCoreApplication::processEvents();
  auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= rows; ++i) {
    form.AddResultRow(std::to_string(i), "/home/user/下载/工具/file" + std::to_string(i) + ".exe",
                      "Trojan.Test", "未清除");
  }
  const double added = Since(start);
  while (form.ScanResultView()->model()->rowCount() < rows) QCoreApplication::processEvents();
  const double shown = Since(start);
  start = std::chrono::steady_clock::now();
  form.ScanResultView()->scrollToBottom();
  form.TickAllResultRows();
  const QImage image = form.grab().toImage();
  const double painted = Since(start);
  std::printf("Rows: %d\nAdded: %.1f ms\nIn the view: %.1f ms\nScrolled, ticked and painted: %.1f ms\n", rows,
              added, shown, painted);
  return image.isNull() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::string home;
  bool liveSettings = false;
  long rowCount = 0;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc) {
      home = argv[++i];
    } else if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
      rowCount = std::strtol(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--live-settings") == 0) {
      liveSettings = true;
    } else if (std::strncmp(argv[i], "--benchmark_", 12) == 0) {
      // `./build.sh bench` hands every benchmark the options of the others.
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "usage: scan_run_bench [--home DIR] [--live-settings] PATH...\n");
      return 2;
    } else {
      paths.push_back(zq::AbsolutePath(argv[i]));
    }
  }
  if (rowCount > 0) return FillList(static_cast<int>(rowCount));
  const auto demo = zq::bench::DemoTreeWhenNoPaths(paths, home);
  if (!home.empty()) zq::SetProgramFolder(zq::AbsolutePath(home));
  zq::LoadSignatures();

  zq::InstallEventLoopYield();
  zq::AlertVirusHook::SetStandingAnswer(zq::AlertChoice::Ignore);
  zq::ScanFinishHook::SetAutoClose(true);
  zq::FormScan form;
  form.Load();
  form.show();
  if (!liveSettings) {
    form.Runner().Context().readSettings = [] {
      zq::ScanSettings s;
      s.ScanAllFiles = true;
      s.AlertVirus = true;
      return s;
    };
  }
  QCoreApplication::processEvents();

  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
  data.setUrls(urls);
  const auto started = std::chrono::steady_clock::now();
  const std::clock_t cpuStarted = std::clock();
  // A drag enters the button first, as from a file manager; the drop goes
  // to the widget that accepted it.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.Image("ImageCustomerScan"), &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(form.Image("ImageCustomerScan"), &drop);
  if (!drop.isAccepted()) {
    std::fprintf(stderr, "scan_run_bench: the drop was refused\n");
    return 2;
  }
  while (zq::ScanFinishHook::Shown().empty()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const double cpuSeconds = static_cast<double>(std::clock() - cpuStarted) / CLOCKS_PER_SEC;

  const zq::ReportListModel* rows = form.ScanResultModel();
  for (int i = 0; i < rows->TotalRows(); ++i) {
    const auto& row = rows->RowAt(i);
    std::printf("%s: %s FOUND\n", PrintablePath(row.cells.value(1).toStdString()).c_str(),
                PrintablePath(row.cells.value(2).toStdString()).c_str());
  }
  std::printf("\nScanned files: %lld\nInfected files: %lld\nTime: %.3f s\n",
              static_cast<long long>(form.Run().ScannedCount), static_cast<long long>(form.Run().VirusCount),
              seconds);
  // Processor time of the run, steadier than the wall time on a busy machine.
  std::fprintf(stderr, "CPU time: %.3f s\n", cpuSeconds);
  return 0;
}
