#pragma once

#include <QCollator>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "scan/FolderTree.h"
#include "ui/SkinnedWindow.h"

class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace zq {

class SkinButton;

// The folder dialog of the custom scan: the computer's drives and folders as
// a tree with a check box per node, mirroring a FolderTree. The dialog is
// created once and only hidden afterwards, so the tree widget (with what the
// user expanded) survives from one custom scan to the next; the ticks live in
// the FolderTree, which the caller keeps.
class FormSelectFolders : public SkinnedWindow, public FolderTreeListener {
  Q_OBJECT

 public:
  explicit FormSelectFolders(QWidget* parent = nullptr);
  ~FormSelectFolders() override;

  // Shows `tree` (loaded by the caller) modally and returns once the dialog
  // is hidden: true when it was left with OK, false when the close image was
  // pressed or the window was closed otherwise. The tree must stay alive
  // while the dialog shows it; between calls the dialog does not touch it.
  bool Choose(FolderTree& tree);

  // The window the custom scan uses: the existing one, or a new one created
  // hidden and loaded.
  static FormSelectFolders* Instance();

  // Whether the last (or current) opening counts as confirmed.
  bool Confirmed() const { return confirmed_; }

  QTreeWidget* TreeViewScanTarget() const { return treeView_; }
  SkinButton* CommandOK() const { return commandOK_; }
  QTimer* TimerSelectTreeviewCheck() const { return tickTimer_; }
  // The widget item that shows a node; nullptr when there is none.
  QTreeWidgetItem* ItemOf(FolderNodeId node) const;
  // The node an item shows; nullopt for an item of no node.
  std::optional<FolderNodeId> NodeOf(const QTreeWidgetItem* item) const;

  // FolderTreeListener
  void NodeAdded(const FolderTree& tree, FolderNodeId node) override;
  void NodeTickChanged(const FolderTree& tree, FolderNodeId node) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Attach(FolderTree& tree);
  void Detach();
  void Rebuild();
  void AddItem(FolderNodeId node);
  void ShowTick(FolderNodeId node);
  void ShowTickUpwards(FolderNodeId node);
  void Cancel();

  void OnItemExpanded(QTreeWidgetItem* item);
  void OnItemChanged(QTreeWidgetItem* item, int column);
  void OnItemClicked(QTreeWidgetItem* item, int column);
  void OnTickTimer();

  QTreeWidget* treeView_;
  SkinButton* commandOK_;
  QTimer* tickTimer_;
  FolderTree* tree_ = nullptr;  // while shown; the last tree shown otherwise (never used then)
  bool attached_ = false;
  bool confirmed_ = false;
  bool placed_ = false;
  int mirroring_ = 0;                    // >0 while the widget is changed from the model
  std::vector<QTreeWidgetItem*> items_;  // by node number
  QCollator collator_;                   // the locale's order of folder names
};

// The test hook: with an answer queued (or a standing answer set), Choose
// shows the dialog without a modal loop, lets the answer act on it, and then
// leaves it as the answer says, through the same paths as OK and the close
// image. Every opening is counted.
namespace SelectFoldersHook {
// Acts on the shown dialog (ticks, clicks, waits) and returns true for OK,
// false for the close image.
using Answer = std::function<bool(FormSelectFolders& dialog)>;
void SetNextAnswer(Answer answer);
void SetNextConfirmation(bool ok);
void SetStandingAnswer(std::optional<bool> ok);
int TimesAsked();
void Reset();
}  // namespace SelectFoldersHook

}  // namespace zq
