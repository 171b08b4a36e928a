/*
 * Creates the three defense windows with new and fills them with fixed example content. The start
 * prompt is filled for the program's own zqscan file and its hash. The alert notice gets a
 * blocked-file message and a countdown of 5. The list dialog gets two white-list and two
 * black-list rows.
 */
#include "DefenseShots.h"

#include <QLabel>
#include <QTreeWidget>

#include "engine/Fingerprint.h"
#include "gui/FormAlertMessage.h"
#include "gui/FormBlackAndWhiteList.h"
#include "gui/FormVevezoRezezad.h"
#include "platform/ProgramFolder.h"

void FillDefenseWindows() {
  // The program's own executable stands in for a program being started.
  const std::string program = zq::ProgramFolder() + "/zqscan";
  auto* prompt = new zq::FormVevezoRezezad;
  prompt->Load();
  prompt->Fill({1, program, zq::HashFile(program), "zqscan ~/下载", program});

  auto* notice = new zq::FormAlertMessage;
  notice->Load();
  notice->LabelInfo()->setText(QStringLiteral("黑名单文件，/home/user/下载/setup.exe，已阻止。"));
  notice->LabelAutoCloseAlertInterval()->setText(QStringLiteral("5"));

  auto* lists = new zq::FormBlackAndWhiteList;
  lists->Load();
  const struct {
    zq::DefenseList list;
    const char* key;
    const char* file;
    const char* description;
  } rows[] = {
      {zq::DefenseList::White, "00001", "/usr/bin/gimp", ""},
      {zq::DefenseList::White, "00003", "/opt/tools/backup.sh", "可信程序"},
      {zq::DefenseList::Black, "00002", "/home/user/下载/setup.exe", ""},
      {zq::DefenseList::Black, "00004", "/tmp/.cache/miner", "Trojan.Miner"},
  };
  for (const auto& row : rows) {
    // Each item is created with its list's view as parent, so that tree owns it; column 0 holds
    // the key, 1 the file and 2 the description.
    auto* item = new QTreeWidgetItem(lists->ListView(row.list));
    item->setText(0, QString::fromUtf8(row.key));
    item->setText(1, QString::fromUtf8(row.file));
    item->setText(2, QString::fromUtf8(row.description));
  }
}
