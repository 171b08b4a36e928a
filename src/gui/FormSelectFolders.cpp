#include "gui/FormSelectFolders.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTimer>
#include <QTreeWidget>
#include <deque>

#include "gui/FolderIcons.h"
#include "gui/WindowPlacement.h"
#include "ui/FormRegistry.h"
#include "ui/ImageArray.h"
#include "ui/SkinButton.h"

namespace zq {
namespace {

constexpr int kTickTimerMs = 300;

Qt::CheckState ShownState(TickState state) {
  switch (state) {
    case TickState::Ticked:
      return Qt::Checked;
    case TickState::Partly:
      return Qt::PartiallyChecked;
    case TickState::Unticked:
      break;
  }
  return Qt::Unchecked;
}

// The partly ticked box as an empty box with a bar across it, the usual sign
// for "some of what is below": the stock style fills it grey, which reads as
// disabled.
class TickBoxStyle : public QProxyStyle {
 public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element != PE_IndicatorItemViewItemCheck || !(option->state & State_NoChange)) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    QStyleOptionViewItem box;
    if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option)) box = *item;
    box.QStyleOption::operator=(*option);
    box.state = (option->state & ~State_NoChange) | State_Off;
    QProxyStyle::drawPrimitive(element, &box, painter, widget);
    const QRect r = option->rect;
    const int thickness = qMax(2, r.height() / 6);
    const QRect bar(r.x() + r.width() / 4, r.center().y() - thickness / 2 + 1,
                    r.width() - 2 * (r.width() / 4), thickness);
    painter->fillRect(bar, option->palette.color(QPalette::Text));
  }
};

// Folders in the locale's order, those whose name begins with "." after the
// others, as file managers list them.
bool ListedBefore(const QCollator& collator, const QString& a, const QString& b) {
  const bool aDot = a.startsWith(QLatin1Char('.'));
  const bool bDot = b.startsWith(QLatin1Char('.'));
  if (aDot != bDot) return bDot;
  return collator.compare(a, b) < 0;
}

struct HookState {
  std::deque<SelectFoldersHook::Answer> queued;
  std::optional<bool> standing;
  int asked = 0;
};

HookState& Hook() {
  static HookState state;
  return state;
}

// The answer for this opening, if a test set one.
std::optional<SelectFoldersHook::Answer> TakeHookAnswer() {
  HookState& hook = Hook();
  if (!hook.queued.empty()) {
    SelectFoldersHook::Answer answer = std::move(hook.queued.front());
    hook.queued.pop_front();
    return answer;
  }
  if (hook.standing) {
    const bool ok = *hook.standing;
    return SelectFoldersHook::Answer([ok](FormSelectFolders&) { return ok; });
  }
  return std::nullopt;
}

}  // namespace

namespace SelectFoldersHook {
void SetNextAnswer(Answer answer) {
  Hook().queued.push_back(std::move(answer));
}
void SetNextConfirmation(bool ok) {
  SetNextAnswer([ok](FormSelectFolders&) { return ok; });
}
void SetStandingAnswer(std::optional<bool> ok) {
  Hook().standing = ok;
}
int TimesAsked() {
  return Hook().asked;
}
void Reset() {
  Hook() = HookState{};
}
}  // namespace SelectFoldersHook

FormSelectFolders::FormSelectFolders(QWidget* parent) : SkinnedWindow("FormSelectFolders", parent) {
  const PixelRect panel = Layout().panel;
  // "folder2" before "folder10", as file managers list them.
  collator_.setNumericMode(true);
  treeView_ = new QTreeWidget(this);
  treeView_->setObjectName(QStringLiteral("TreeViewScanTarget"));
  auto* tickBoxes = new TickBoxStyle;
  tickBoxes->setParent(treeView_);
  treeView_->setStyle(tickBoxes);
  treeView_->setGeometry(panel.x + 2, panel.y + 2, panel.width - 4, panel.height - 4);
  treeView_->setHeaderHidden(true);
  treeView_->setColumnCount(1);
  treeView_->setIconSize(QSize(16, 16));
  treeView_->setUniformRowHeights(true);
  // Long folder names scroll sideways instead of being cut.
  treeView_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  treeView_->header()->setStretchLastSection(false);
  treeView_->viewport()->installEventFilter(this);
  connect(treeView_, &QTreeWidget::itemExpanded, this, &FormSelectFolders::OnItemExpanded);
  connect(treeView_, &QTreeWidget::itemChanged, this, &FormSelectFolders::OnItemChanged);
  connect(treeView_, &QTreeWidget::itemClicked, this, &FormSelectFolders::OnItemClicked);

  commandOK_ = new SkinButton(QStringLiteral("确定"), this);
  commandOK_->setObjectName(QStringLiteral("CommandOK"));
  commandOK_->setGeometry(width() - 8 - 8 - 65,
                          height() - kFooterHeight + (kFooterHeight - kButtonHeight) / 2 - 2, 65,
                          kButtonHeight);
  connect(commandOK_, &SkinButton::Click, this, [this] { hide(); });

  // Pressing the close image already takes the confirmation back, even if the
  // button is then released elsewhere and OK pressed.
  if (ImageArray* close = CloseImages()) {
    connect(close, &ImageArray::MouseDown, this, [this](int, Qt::MouseButton) { confirmed_ = false; });
  }

  // Runs every 300 ms until it finds the dialog shown, ticks everything once
  // and stops.
  tickTimer_ = new QTimer(this);
  tickTimer_->setObjectName(QStringLiteral("TimerSelectTreeviewCheck"));
  tickTimer_->setInterval(kTickTimerMs);
  connect(tickTimer_, &QTimer::timeout, this, &FormSelectFolders::OnTickTimer);
}

FormSelectFolders::~FormSelectFolders() {
  Detach();
}

FormSelectFolders* FormSelectFolders::Instance() {
  const std::vector<SkinnedWindow*> live = LiveForms("FormSelectFolders");
  if (!live.empty()) return static_cast<FormSelectFolders*>(live.front());
  if (IsFormRegistered("FormSelectFolders"))
    return static_cast<FormSelectFolders*>(LoadForm("FormSelectFolders"));
  auto* form = new FormSelectFolders;
  form->Load();
  return form;
}

bool FormSelectFolders::Choose(FolderTree& tree) {
  // Already open (a nested request while it shows): not a second confirmation.
  if (attached_) return false;
  Attach(tree);
  confirmed_ = true;
  if (!placed_) {
    // First showing: the middle of the screen; later the place the user left it.
    CentreWindow(this, QApplication::activeWindow());
    placed_ = true;
  }
  ++Hook().asked;
  if (std::optional<SelectFoldersHook::Answer> answer = TakeHookAnswer()) {
    show();
    raise();
    const bool ok = (*answer)(*this);
    if (isVisible()) {
      if (ok) {
        hide();  // what OK does
      } else {
        Cancel();
      }
    }
  } else {
    ShowModal();
  }
  Detach();
  return confirmed_;
}

void FormSelectFolders::Attach(FolderTree& tree) {
  const bool sameTree = tree_ == &tree;
  tree_ = &tree;
  attached_ = true;
  tree.SetListener(this);
  // The same tree as last time: mirror what was added meanwhile and the ticks.
  // Anything that does not match what the widget shows: start over.
  bool rebuild = !sameTree || items_.empty() || items_.size() > tree.NodeCount();
  if (!rebuild && !items_.empty()) {
    const FolderNodeId last = items_.size() - 1;
    rebuild = items_[last]->text(0) != QString::fromStdString(tree.Node(last).text);
  }
  ++mirroring_;
  if (rebuild) {
    treeView_->clear();
    items_.clear();
  }
  for (FolderNodeId node = items_.size(); node < tree.NodeCount(); ++node) AddItem(node);
  for (FolderNodeId node = 0; node < items_.size(); ++node) ShowTick(node);
  // The model expands the root when it loads.
  if (rebuild && !items_.empty()) items_[FolderTree::Root()]->setExpanded(true);
  --mirroring_;
  // A tree shown for the first time gets the one-shot tick.
  if (rebuild) tickTimer_->start();
}

void FormSelectFolders::Detach() {
  if (attached_ && tree_) tree_->SetListener(nullptr);
  attached_ = false;
}

QTreeWidgetItem* FormSelectFolders::ItemOf(FolderNodeId node) const {
  return node < items_.size() ? items_[node] : nullptr;
}

std::optional<FolderNodeId> FormSelectFolders::NodeOf(const QTreeWidgetItem* item) const {
  if (!item) return std::nullopt;
  bool ok = false;
  const qulonglong node = item->data(0, Qt::UserRole).toULongLong(&ok);
  if (!ok || node >= items_.size() || items_[node] != item) return std::nullopt;
  return static_cast<FolderNodeId>(node);
}

void FormSelectFolders::AddItem(FolderNodeId node) {
  const FolderNode& model = tree_->Node(node);
  if (node < items_.size() && items_[node]) return;
  QTreeWidgetItem* parent = node != FolderTree::Root() ? ItemOf(model.parent) : nullptr;
  const QString text = QString::fromStdString(model.text);
  auto* item = new QTreeWidgetItem;
  if (!parent) {
    treeView_->addTopLevelItem(item);
  } else if (model.kind != FolderNodeKind::Folder) {
    parent->addChild(item);  // drives keep the mount table's order
  } else {
    // Siblings are already in order: the first one to go after is found by halving.
    int low = 0;
    int high = parent->childCount();
    while (low < high) {
      const int middle = (low + high) / 2;
      if (ListedBefore(collator_, text, parent->child(middle)->text(0))) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    parent->insertChild(low, item);
  }
  item->setText(0, text);
  item->setIcon(0, FolderIconPicture(model.icon));
  if (model.kind != FolderNodeKind::Root) item->setToolTip(0, QString::fromStdString(model.key));
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(node));
  item->setCheckState(0, ShownState(tree_->StateOf(node)));
  if (items_.size() <= node) items_.resize(node + 1, nullptr);
  items_[node] = item;
}

void FormSelectFolders::ShowTick(FolderNodeId node) {
  QTreeWidgetItem* item = ItemOf(node);
  if (!item) return;
  const Qt::CheckState state = ShownState(tree_->StateOf(node));
  if (item->checkState(0) == state) return;
  ++mirroring_;
  item->setCheckState(0, state);
  --mirroring_;
}

void FormSelectFolders::ShowTickUpwards(FolderNodeId node) {
  for (FolderNodeId at = node;; at = tree_->Node(at).parent) {
    ShowTick(at);
    if (at == FolderTree::Root()) break;
  }
}

void FormSelectFolders::NodeAdded(const FolderTree&, FolderNodeId node) {
  ++mirroring_;
  AddItem(node);
  --mirroring_;
  // A new folder can turn its parent's box from ticked to partly ticked.
  if (node != FolderTree::Root()) ShowTickUpwards(tree_->Node(node).parent);
}

void FormSelectFolders::NodeTickChanged(const FolderTree&, FolderNodeId node) {
  ShowTickUpwards(node);
}

void FormSelectFolders::OnItemExpanded(QTreeWidgetItem* item) {
  if (mirroring_ || !attached_) return;
  if (const std::optional<FolderNodeId> node = NodeOf(item)) tree_->Expand(*node);
}

void FormSelectFolders::OnItemChanged(QTreeWidgetItem* item, int column) {
  if (mirroring_ || !attached_ || column != 0) return;
  const std::optional<FolderNodeId> node = NodeOf(item);
  if (!node) return;
  // A click on a partly ticked box shows it ticked: the whole folder is then
  // meant, so the tick is set (and spread) although the node had one.
  const bool ticked = item->checkState(0) == Qt::Checked;
  const TickState wanted = ticked ? TickState::Ticked : TickState::Unticked;
  if (tree_->StateOf(*node) != wanted) {
    ++mirroring_;
    treeView_->setCurrentItem(item);
    --mirroring_;
    tree_->SetTicked(*node, ticked);
  }
  // Whatever the model decided is what the box shows.
  ShowTick(*node);
}

void FormSelectFolders::OnItemClicked(QTreeWidgetItem* item, int) {
  if (!attached_) return;
  if (const std::optional<FolderNodeId> node = NodeOf(item)) {
    tree_->Select(*node);
    tree_->ApplyToSelected();
  }
}

bool FormSelectFolders::eventFilter(QObject* watched, QEvent* event) {
  // A click on the tree's empty area re-applies the selected node's tick.
  if (watched == treeView_->viewport() && event->type() == QEvent::MouseButtonRelease && attached_) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (!treeView_->itemAt(mouse->position().toPoint())) tree_->ApplyToSelected();
  }
  return SkinnedWindow::eventFilter(watched, event);
}

void FormSelectFolders::OnTickTimer() {
  if (!isVisible() || !attached_) return;
  tickTimer_->stop();
  tree_->TickAll();
}

void FormSelectFolders::Cancel() {
  confirmed_ = false;
  hide();
}

void FormSelectFolders::closeEvent(QCloseEvent* event) {
  // Closing by the window manager is the close image's cancel; the dialog
  // stays loaded with its tree.
  event->ignore();
  Cancel();
}

void FormSelectFolders::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    Cancel();
    return;
  }
  SkinnedWindow::keyPressEvent(event);
}

}  // namespace zq
