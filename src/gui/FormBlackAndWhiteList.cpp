/*
 * A dialog that shows the white and black defense lists side by side and edits them through the
 * list storage functions. The constructor builds two alike columns in one loop, index 0 for white
 * and 1 for black. Each column has a three-column tree and Add, Delete and Refresh buttons bound
 * to that list. Every edit goes to storage first, and Refresh then reloads the whole view from
 * ReadDefenseList, so the tree shows what was stored. Open runs the dialog modally and deletes it
 * afterwards.
 */
#include "gui/FormBlackAndWhiteList.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QTreeWidget>

#include "gui/WindowPlacement.h"
#include "ui/FileDialog.h"
#include "ui/MessageBox.h"
#include "ui/SkinButton.h"

namespace zq {

FormBlackAndWhiteList::FormBlackAndWhiteList(QWidget* parent)
    : SkinnedWindow("FormBlackAndWhiteList", parent) {
  const PixelRect panel = Layout().panel;
  label4_ = new QLabel(QStringLiteral("本地安全防护策略，通过使用黑名白名功能，自动放行或阻止某些软件运行。"),
                       this);
  label4_->setObjectName(QStringLiteral("Label4"));
  label4_->setGeometry(panel.x + 8, panel.y + 6, panel.width - 16, 20);

  const int gap = 12;
  // Two columns and one gap share the panel less an 8-unit margin on each side. A 400-wide panel
  // gives (400 - 16 - 12) / 2 = 186 per column.
  const int columnWidth = (panel.width - 16 - gap) / 2;
  const int listTop = panel.y + 52;
  const int buttonTop = panel.y + panel.height - kButtonHeight - 8;
  // The list ends 8 units above the buttons, which themselves sit 8 units above the panel's
  // bottom.
  const int listHeight = buttonTop - 8 - listTop;
  const char* titles[] = {"白名单", "黑名单"};
  const char* titleNames[] = {"Label8", "Label9"};
  const char* listNames[] = {"ListViewWhiteList", "ListViewBlackList"};
  const char* kinds[] = {"WhiteList", "BlackList"};
  for (int i = 0; i < 2; ++i) {
    const DefenseList list = i == 0 ? DefenseList::White : DefenseList::Black;
    const int x = panel.x + 8 + i * (columnWidth + gap);
    auto* title = new QLabel(QString::fromUtf8(titles[i]), this);
    title->setObjectName(QString::fromUtf8(titleNames[i]));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setGeometry(x, panel.y + 30, columnWidth, 20);

    auto* view = new QTreeWidget(this);
    view->setObjectName(QString::fromUtf8(listNames[i]));
    view->setColumnCount(3);
    view->setHeaderLabels({QStringLiteral("ID"), QStringLiteral("程序"), QStringLiteral("描述")});
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setGeometry(x, listTop, columnWidth, listHeight);
    view->setColumnWidth(0, 52);
    // The program column gets what the ID's 52 and about 80 for the description leave; the
    // description, as the last column, takes the rest of the row.
    view->setColumnWidth(1, columnWidth - 52 - 80);
    (i == 0 ? white_ : black_) = view;

    const char* captions[] = {"添加", "删除", "刷新"};
    const char* actions[] = {"Add", "Delete", "Refresh"};
    for (int b = 0; b < 3; ++b) {
      auto* button = new SkinButton(QString::fromUtf8(captions[b]), this);
      // This yields names such as CommandAddWhiteListFile and CommandDeleteBlackListFile. The next
      // line overwrites the refresh button's name with CommandRefreshWhiteList or
      // CommandRefreshBlackList.
      button->setObjectName(
          QStringLiteral("Command%1%2File").arg(QString::fromUtf8(actions[b]), QString::fromUtf8(kinds[i])));
      if (b == 2) button->setObjectName(QStringLiteral("CommandRefresh%1").arg(QString::fromUtf8(kinds[i])));
      button->setGeometry(x + b * (65 + 8), buttonTop, 65, kButtonHeight);
      buttons_[i][b] = button;
    }
    // `list` is captured by value, so each column's buttons keep acting on their own list after
    // the loop ends.
    connect(buttons_[i][0], &SkinButton::Click, this, [this, list] { Add(list); });
    connect(buttons_[i][1], &SkinButton::Click, this, [this, list] { Delete(list); });
    connect(buttons_[i][2], &SkinButton::Click, this, [this, list] { Refresh(list); });
  }

  commandClose_ = new SkinButton(QStringLiteral("关闭"), this);
  commandClose_->setObjectName(QStringLiteral("CommandClose"));
  commandClose_->setGeometry(width() - 16 - 65,
                             height() - kFooterHeight + (kFooterHeight - kButtonHeight) / 2 - 2, 65,
                             kButtonHeight);
  connect(commandClose_, &SkinButton::Click, this, [this] { RunCloseAction(); });
}

void FormBlackAndWhiteList::Open(QWidget* owner) {
  auto* dialog = new FormBlackAndWhiteList;
  dialog->Load();
  dialog->owner_ = owner;
  QPointer<FormBlackAndWhiteList> guard(dialog);
  dialog->ShowModal();
  // The guard is null if the dialog was deleted while it was up; otherwise it is deleted later,
  // once control returns to the event loop.
  if (guard) guard->deleteLater();
}

void FormBlackAndWhiteList::FormLoad() {
  Refresh(DefenseList::White);
  Refresh(DefenseList::Black);
}

void FormBlackAndWhiteList::showEvent(QShowEvent* event) {
  // Placed over the main window by the base class, whoever opened it.
  SkinnedWindow::showEvent(event);
}

void FormBlackAndWhiteList::Refresh(DefenseList list) {
  // Clearing and reloading rebuilds every row, so any selection is lost on each refresh.
  QTreeWidget* view = ListView(list);
  view->clear();
  for (const DefenseListEntry& entry : ReadDefenseList(list)) {
    auto* item = new QTreeWidgetItem(view);
    item->setText(0, QString::fromStdString(entry.key));
    item->setText(1, QString::fromStdString(entry.file));
    item->setText(2, QString::fromStdString(entry.description));
    item->setToolTip(1, item->text(1));
  }
}

void FormBlackAndWhiteList::Add(DefenseList list) {
  // A program here has no extension: every file is offered first, the
  // executables of Windows as a choice.
  const QString path =
      ChooseOpenFile(this, QString(), QStringLiteral("所有文件 (*);;可执行文件 (*.exe *.com *.scr *.dll)"));
  // A path with a line break cannot be stored, nor anything in a list file
  // that cannot be written: say so rather than seem to have added it.
  if (!path.isEmpty() && AddToDefenseList(list, path.toStdString()) == 0) {
    ShowMessage(this, QStringLiteral("无法添加到名单：") + path);
  }
  // The view is reloaded from storage even after a cancel or a failed add.
  Refresh(list);
}

void FormBlackAndWhiteList::Delete(DefenseList list) {
  QTreeWidget* view = ListView(list);
  if (view->topLevelItemCount() == 0) return;
  const QList<QTreeWidgetItem*> selected = view->selectedItems();
  if (selected.isEmpty()) return;
  // Only the first selected row counts, and SingleSelection keeps the selection to one. The delete
  // call gets only the key from column 0, not the list.
  const QString key = selected.front()->text(0);
  const QString text = QStringLiteral("确定要删除：") + selected.front()->text(1) + QStringLiteral("吗？");
  if (ShowMessage(this, text, MessageButtons::YesNo) == MessageAnswer::Yes)
    DeleteFromDefenseList(key.toStdString());
  // The view is reloaded whether or not the user agreed to the deletion.
  Refresh(list);
}

}  // namespace zq
