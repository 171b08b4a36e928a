/*
 * Builds and drives the main scanning window. It has three switchable pages (security state, scan
 * results, shield log), an idle strip with the last-scan line and the scan buttons, and a panel
 * shown only during a run with the counts, progress and current file. Scan buttons, file drops and
 * Stop go to runner_, which reports back through the ScanRunView methods near the end. Those
 * methods store texts and mark the panel dirty, and a single-shot timer repaints the labels at
 * most every 33 ms. Labels are found again by object name, so the names given in the Build methods
 * must match those used by the show and refresh methods.
 */
#include "gui/FormScan.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <algorithm>

#include "gui/FormAlertVirus.h"
#include "gui/FormScanFinish.h"
#include "gui/FormSelectFolders.h"
#include "gui/MakerPage.h"
#include "gui/ReportListModel.h"
#include "shell/StateLines.h"
#include "ui/FormRegistry.h"
#include "ui/ImageArray.h"
#include "ui/MessageBox.h"
#include "ui/SkinButton.h"
#include "ui/SkinProgressBar.h"

namespace zq {
namespace {

// How often at most the scan-state labels are repainted during a run.
constexpr int kPanelRefreshMs = 33;
// Delay before the version labels are read. OnTimerUpdateRefresh stops the timer after one read,
// so each start gives a single read.
constexpr int kVersionRefreshMs = 300;

// An unknown control name gives an empty rectangle at 0,0, so the widget is placed with no size
// instead of failing.
PixelRect Placement(const char* control) {
  const ControlPlacement* place = FindPlacement("FormScan", control);
  return place ? place->rect : PixelRect{0, 0, 0, 0};
}

// The two looks of an indicator line: off (index 0) and on (index 1).
QPixmap IndicatorPicture(bool on) {
  // Transparent 16 by 16 picture, so only the circle shows. A check mark is drawn for on and a
  // dash for off.
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(on ? QColor(46, 160, 67) : QColor(150, 156, 164));
  p.drawEllipse(QRectF(1, 1, 14, 14));
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  if (on) {
    p.drawPolyline(QPolygonF({QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5.5)}));
  } else {
    p.drawLine(QPointF(5, 8), QPointF(11, 8));
  }
  return picture;
}

QTreeView* MakeReportView(QWidget* page, ReportListModel* model, const std::vector<int>& widthsTwips,
                          const QStringList& samples, const char* name) {
  auto* view = new QTreeView(page);
  view->setObjectName(QString::fromUtf8(name));
  view->setModel(model);
  // A flat list: equal row heights let a hundred thousand rows scroll
  // without measuring each.
  view->setRootIsDecorated(false);
  view->setItemsExpandable(false);
  view->setUniformRowHeights(true);
  view->setAllColumnsShowFocus(true);
  view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view->setTextElideMode(Qt::ElideMiddle);
  view->header()->setStretchLastSection(false);
  // The view fills its page with a 4-pixel margin; column widths below are measured from this
  // size.
  view->setGeometry(4, 4, page->width() - 8, page->height() - 8);
  // The columns keep their designed proportions and fit the page, room left
  // for the scroll bar; the user may widen them.
  int total = 0;
  for (int twips : widthsTwips) total += twips;
  // The width the columns may share: the view width minus both frame borders and the vertical
  // scroll bar's width.
  const int room =
      view->width() - 2 * view->frameWidth() - view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  std::vector<int> widths;
  // Each share is twips * room / total in integer division, at least 40 pixels. With room 600 the
  // result columns {1058, 8114, 3528, 2540} (total 15240) get 41, 319, 138 and 100.
  for (int twips : widthsTwips) widths.push_back(std::max(40, twips * room / total));
  // A column too narrow for what it typically holds takes the room from the
  // widest one (the path).
  const auto widest = std::max_element(widths.begin(), widths.end()) - widths.begin();
  // The widest column is found once, before any change, so every shortfall is taken from that
  // column. An empty sample, or a column with no sample, keeps its computed width. A sample
  // needing 112 pixels (text width plus 14) in a 100-pixel column makes that column 112 and takes
  // 12 from the widest, 319 down to 307.
  for (size_t i = 0; i < widths.size() && i < static_cast<size_t>(samples.size()); ++i) {
    const int need = view->fontMetrics().horizontalAdvance(samples[static_cast<qsizetype>(i)]) + 14;
    if (samples[static_cast<qsizetype>(i)].isEmpty() || widths[i] >= need) continue;
    widths[static_cast<size_t>(widest)] -= need - widths[i];
    widths[i] = need;
  }
  for (size_t i = 0; i < widths.size(); ++i) view->setColumnWidth(static_cast<int>(i), widths[i]);
  return view;
}

}  // namespace

FormScan::FormScan(ScanRunServices services, QWidget* parent)
    : SkinnedWindow("FormScan", parent), runner_(*this, run_, folders_, tree_, std::move(services)) {
  // The names array and pages_ are both indexed by the Page value, and SelectPage casts the index
  // back to Page. This relies on SecurityState, ScanResult and Shield being 0, 1 and 2 in that
  // order.
  for (Page page : {Page::SecurityState, Page::ScanResult, Page::Shield}) {
    static const char* names[] = {"PictureSecurityState", "PictureScanResult", "PictureShield"};
    const char* name = names[static_cast<int>(page)];
    auto* panel = new QWidget(this);
    panel->setObjectName(QString::fromUtf8(name));
    const PixelRect r = Placement(name);
    panel->setGeometry(r.x, r.y, r.width, r.height);
    pages_[static_cast<size_t>(page)] = panel;
  }
  // The order matters. BuildShieldPage calls ShowActiveDefense, which needs the label made by
  // BuildSecurityStatePage. WireScanButtons loops over scanButtons_, which BuildBottomStrip fills.
  BuildSecurityStatePage();
  BuildScanResultPage();
  BuildShieldPage();
  BuildBottomStrip();
  BuildScanStatePanel();
  WireTitleStrip();
  WireTabsAndLinks();
  WireScanButtons();

  // The timer is started by the first change only and not restarted by later ones, so a burst of
  // reports within 33 ms gives one repaint.
  panelRefresh_.setSingleShot(true);
  panelRefresh_.setInterval(kPanelRefreshMs);
  connect(&panelRefresh_, &QTimer::timeout, this, &FormScan::RefreshPanelLabels);

  // A run reports from its own threads: the window takes what it reported
  // at the pace the labels are drawn, and at once when the run asks (a
  // question, its end).
  runPump_.setInterval(kPanelRefreshMs);
  connect(&runPump_, &QTimer::timeout, this, [this] { runner_.Pump(); });
  // The wake may come from any thread. The queued invocation makes Pump run later on this window's
  // thread, through its event loop.
  runner_.SetWake([this] {
    QMetaObject::invokeMethod(
        this, [this] { runner_.Pump(); }, Qt::QueuedConnection);
  });

  // On from the start, so the versions show shortly after the window opens.
  timerUpdateRefresh_.setInterval(kVersionRefreshMs);
  connect(&timerUpdateRefresh_, &QTimer::timeout, this, &FormScan::OnTimerUpdateRefresh);
  timerUpdateRefresh_.start();

  // Initial look: the security page, the idle strip instead of the scan panel, and every hover
  // image on its first picture.
  SelectPage(Page::SecurityState);
  ShowScanState(false);
  ResetHover();
}

// A run still going is stopped and its threads waited for before anything
// they report to is gone.
FormScan::~FormScan() {
  runner_.Close();
}

// A positive width gives a fixed box 18 pixels high. Zero or less sizes the label to its text,
// which the last-scan line needs because LayOutLastScanLine places its labels by their widths.
// Plain text makes markup characters show literally.
QLabel* FormScan::AddLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int width) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setTextFormat(Qt::PlainText);
  if (width > 0) {
    label->setGeometry(x, y, width, 18);
  } else {
    label->move(x, y);
    label->adjustSize();
  }
  return label;
}

// The search covers all descendants by object name and returns null for an unknown name. Several
// callers use the result directly, so a label must exist under every name they pass.
QLabel* FormScan::Label(const char* name) const {
  return findChild<QLabel*>(QString::fromUtf8(name));
}

void FormScan::BuildSecurityStatePage() {
  QWidget* page = PagePanel(Page::SecurityState);
  // Two columns of four lines; the action line has no indicator.
  static const char* designTexts[][2] = {
      {"LabelAutoUpdateState", "自动升级"},    {"LabelCloud", "云安全"},
      {"LabelShieldLevel", "防护级别"},        {"LabelAutorun", "开机自启动："},
      {"LabelAutoMin", "自动最小化："},        {"LabelShieldSelf", "自我保护："},
      {"LabelRightClickMenu", "关联右键菜单"}, {"LabelActionWhenDetectVirus", "检测到病毒处理方式"}};
  static const char* indicators[] = {"ImageAutoUpdate",     "ImageCloud",   "ImageShieldLevel",
                                     "ImageAutoRun",        "ImageAutoMin", "ImageShieldSelf",
                                     "ImageRightClickMenu", nullptr};
  const QPixmap off = IndicatorPicture(false);
  const QPixmap on = IndicatorPicture(true);
  for (int i = 0; i < 8; ++i) {
    const int x = i < 4 ? 40 : 330;
    const int y = 28 + (i % 4) * 34;
    if (indicators[i]) {
      auto* image = new ImageArray(QString::fromUtf8(indicators[i]), 2, page);
      image->SetPicture(0, off);
      image->SetPicture(1, on);
      image->move(x, y + 1);
      // Every indicator starts as off. ShowSettingIndicators switches each one by its line's
      // state.
      image->ShowOnly(0);
    }
    AddLabel(page, designTexts[i][0], QString::fromUtf8(designTexts[i][1]), x + 24, y, 250);
  }
  // Active defense has its own line: it is a state, not a setting.
  auto* defense = new ImageArray(QStringLiteral("ImageActiveDefense"), 2, page);
  defense->SetPicture(0, off);
  defense->SetPicture(1, on);
  // Placed below both four-line columns, whose last row sits at y 130.
  defense->move(40, 151);
  defense->ShowOnly(0);
  AddLabel(page, "LabelActiveDefense", QString(), 64, 150, page->width() - 100);
  auto* rule = new QFrame(page);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  rule->setGeometry(30, 172, page->width() - 60, 2);
  AddLabel(page, "Label6", QStringLiteral("软件版本："), 64, 192);
  AddLabel(page, "LabelSoftwareVersion", QString(), 134, 192, 150);
  AddLabel(page, "Label5", QStringLiteral("病毒库版本："), 354, 192);
  AddLabel(page, "LabelSignatureVersion", QString(), 436, 192, 150);
}

void FormScan::BuildScanResultPage() {
  QWidget* page = PagePanel(Page::ScanResult);
  resultModel_ = new ReportListModel(
      {QStringLiteral("ID"), QStringLiteral("文件"), QStringLiteral("病毒名称"), QStringLiteral("处理结果")},
      /*checkable=*/true, this);
  // The sample "隔离失败" widens the outcome column enough to show that text unclipped.
  resultView_ =
      MakeReportView(page, resultModel_, {1058, 8114, 3528, 2540},
                     {QString(), QString(), QString(), QStringLiteral("隔离失败")}, "ListViewScanResult");
}

void FormScan::BuildShieldPage() {
  QWidget* page = PagePanel(Page::Shield);
  // Only the headings until the program hands over its log.
  auto* headings = new ReportListModel({QStringLiteral("ID"), QStringLiteral("时间"), QStringLiteral("程序"),
                                        QStringLiteral("事件"), QStringLiteral("备注")},
                                       /*checkable=*/false, this);
  // The date sample sizes the time column and "阻止" sizes the event column. With four samples for
  // five columns, 备注 keeps its proportional width.
  shieldView_ =
      MakeReportView(page, headings, {1058, 2646, 7055, 1764, 2646},
                     {QString(), QStringLiteral("2026/12/31 23:59:59"), QString(), QStringLiteral("阻止")},
                     "ListViewShieldLog");
  // Said above the log while no start is watched: an empty log then means
  // nothing, not a quiet machine.
  QLabel* note = AddLabel(page, "LabelShieldNote", QString(), 4, 4, page->width() - 8);
  note->setStyleSheet(QStringLiteral("QLabel { background: #fff4c4; color: #7a4b00; padding-left: 4px; }"));
  note->setFixedHeight(20);
  note->hide();
  // The header's tagline: painted over the skin, so it can follow the state.
  auto* tagline = new QLabel(this);
  tagline->setObjectName(QStringLiteral("LabelTagline"));
  tagline->setTextFormat(Qt::PlainText);
  tagline->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  tagline->setGeometry(404, 40, 220, 22);
  tagline->setStyleSheet(
      QStringLiteral("QLabel { color: rgba(255, 255, 255, 225); background: transparent; }"));
  tagline->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Starts in the kOff state, which also sets the note and the tagline. This needs shieldView_,
  // set just above.
  ShowActiveDefense(ActiveDefenseState(GuardLink::kOff));
}

void FormScan::ShowActiveDefense(const ActiveDefenseTexts& texts) {
  if (QLabel* line = Label("LabelActiveDefense")) line->setText(QString::fromStdString(texts.line.text));
  if (auto* image = findChild<ImageArray*>(QStringLiteral("ImageActiveDefense")))
    image->ShowOnly(texts.line.on ? 1 : 0);
  if (QLabel* tagline = Label("LabelTagline")) tagline->setText(QString::fromStdString(texts.tagline));
  QLabel* note = Label("LabelShieldNote");
  if (!note || !shieldView_) return;
  // An empty note means the start is watched. The note is then hidden and the log starts at y 4;
  // otherwise the log starts at 26 (4 + the note's fixed 20 + 2) and is shortened by the same
  // amount.
  const bool watched = texts.shieldNote.empty();
  note->setText(QString::fromStdString(texts.shieldNote));
  note->setToolTip(note->text());
  note->setVisible(!watched);
  QWidget* page = PagePanel(Page::Shield);
  const int top = watched ? 4 : 4 + note->height() + 2;
  shieldView_->setGeometry(4, top, page->width() - 8, page->height() - 4 - top);
}

void FormScan::SetShieldLogModel(QAbstractItemModel* model) {
  // The same columns: the view keeps their designed widths.
  shieldView_->setModel(model);
}

void FormScan::BuildBottomStrip() {
  const PixelRect r = Placement("PictureScanBottoms");
  scanBottoms_ = new QWidget(this);
  scanBottoms_->setObjectName(QStringLiteral("PictureScanBottoms"));
  scanBottoms_->setGeometry(r.x, r.y, r.width, r.height);
  // Each label is first placed at x 0 and sized to its text; LayOutLastScanLine sets the real x
  // positions.
  AddLabel(scanBottoms_, "LabelLastScanUsedTimeTitle", QStringLiteral("上次扫描用时："), 0, 5);
  AddLabel(scanBottoms_, "LabelLastScanUsedTime", QString(), 0, 5);
  AddLabel(scanBottoms_, "LabelLastScanFilesTitle", QStringLiteral("扫描文件数："), 0, 5);
  AddLabel(scanBottoms_, "LabelLastScanFiles", QString(), 0, 5);
  AddLabel(scanBottoms_, "LabelLastDetectedSpywaresTitle", QStringLiteral("检测到病毒数："), 0, 5);
  AddLabel(scanBottoms_, "LabelLastDetectedSpywares", QString(), 0, 5);
  LayOutLastScanLine();
  // The scan buttons belong to the idle strip: they go when it goes.
  for (const char* name : {"ImageMemoryScan", "ImageFullDiskScan", "ImageCustomerScan"}) {
    ImageArray* button = Image(name);
    if (!button) continue;
    const PixelRect b = Placement(name);
    // Setting a new parent hides a widget, hence the show below. The designed window coordinates
    // become strip coordinates by subtracting the strip's origin.
    button->setParent(scanBottoms_);
    button->setGeometry(b.x - r.x, b.y - r.y, b.width, b.height);
    button->show();
    // Only the buttons that exist are kept, so the hover, enable and wiring loops work on whatever
    // was found.
    scanButtons_.push_back(button);
  }
}

void FormScan::BuildScanStatePanel() {
  const PixelRect r = Placement("PictureScanState");
  scanState_ = new QWidget(this);
  scanState_->setObjectName(QStringLiteral("PictureScanState"));
  scanState_->setGeometry(r.x, r.y, r.width, r.height);
  // Three rows: the figures; the progress with Stop at its end; the file
  // being examined, across the whole panel.
  constexpr int kFigures = 10, kProgress = 37, kNow = 64;
  // Rows at y 10, 37 and 64: the figures, then the progress bar with Stop, then the current file.
  AddLabel(scanState_, "Label1", QStringLiteral("文件数量："), 20, kFigures);
  AddLabel(scanState_, "LabelScannedFileCount", QStringLiteral("0"), 86, kFigures, 110);
  AddLabel(scanState_, "Label4", QStringLiteral("病毒数量："), 210, kFigures);
  AddLabel(scanState_, "LabelTrojanFileCount", QStringLiteral("0"), 276, kFigures, 90);
  AddLabel(scanState_, "Label3", QStringLiteral("耗时："), 380, kFigures);
  AddLabel(scanState_, "LabelTimeUsed", QString(), 420, kFigures, 100);
  AddLabel(scanState_, "LabelProgress", QStringLiteral("进度："), 20, kProgress);
  commandStop_ = new SkinButton(QStringLiteral("停止"), scanState_);
  commandStop_->setObjectName(QStringLiteral("CommandStop"));
  // Stop sits 20 pixels from the panel's right edge, centred on y 46 of the progress row. The bar
  // runs from x 86 to 16 pixels left of Stop.
  commandStop_->setGeometry(r.width - 20 - 73, kProgress + 9 - kButtonHeight / 2, 73, kButtonHeight);
  connect(commandStop_, &SkinButton::Click, this, &FormScan::StopScan);
  progressBar_ = new SkinProgressBar(scanState_);
  progressBar_->setObjectName(QStringLiteral("ProgressBarScan"));
  progressBar_->setGeometry(86, kProgress + 1, commandStop_->x() - 16 - 86, 16);
  // The bar stands where the scan buttons stood, in their colour.
  progressBar_->SetColourSource([this] {
    // The picture is looked up when the bar calls this, not while the panel is built. With no such
    // image an empty pixmap is returned.
    const ImageArray* full = Image("ImageFullDiskScan");
    return full ? full->Picture(0) : QPixmap();
  });
  AddLabel(scanState_, "Label2", QStringLiteral("正在扫描："), 20, kNow);
  QLabel* now =
      AddLabel(scanState_, "LabelNowScanning", QStringLiteral("扫描未开始"), 86, kNow, r.width - 20 - 86);
  now->setTextFormat(Qt::PlainText);
}

void FormScan::WireTitleStrip() {
  WireThreeStateImage(Image("ImageSkin"), ReleaseRule::Always, [this] { OpenIfRegistered("FormSkin"); });
  WireThreeStateImage(Image("ImageMin"), ReleaseRule::OnlyWhilePressed, [this] { showMinimized(); });

  // Left of the skin image, in the strip's own colours.
  menuButton_ = new QToolButton(this);
  menuButton_->setObjectName(QStringLiteral("CommandTrayMenu"));
  menuButton_->setText(QStringLiteral("菜单 ▾"));
  menuButton_->setToolTip(QStringLiteral("隔离区、黑白名单、关于、退出等"));
  menuButton_->setAutoRaise(true);
  menuButton_->setCursor(Qt::PointingHandCursor);
  menuButton_->setStyleSheet(
      QStringLiteral("QToolButton { color: white; background: transparent; border: 1px solid transparent; "
                     "border-radius: 3px;"
                     " padding: 0 6px; }"
                     "QToolButton:hover, QToolButton:focus { background: rgba(255, 255, 255, 40);"
                     " border-color: rgba(255, 255, 255, 90); }"
                     "QToolButton:pressed { background: rgba(0, 0, 0, 40); }"));
  const PixelRect skin = Placement("ImageSkin");
  // Placed 64 pixels left of the skin image; it is 60 wide, which leaves a 4-pixel gap. It stays
  // hidden until ShowTrayMenuButton receives a menu.
  menuButton_->setGeometry(skin.x - 64, 3, 60, kSkinImageSize.height - 2);
  menuButton_->hide();
  connect(menuButton_, &QToolButton::clicked, this, [this] {
    // The menu opens under the button's bottom-left corner. Without a menu a click does nothing.
    if (trayMenu_) trayMenu_->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())));
  });
}

void FormScan::ShowTrayMenuButton(QMenu* menu) {
  trayMenu_ = menu;
  // Passing a null menu hides the button again.
  menuButton_->setVisible(menu != nullptr);
}

void FormScan::WireTabsAndLinks() {
  const std::pair<const char*, Page> tabs[] = {{"ImageSecurityState", Page::SecurityState},
                                               {"ImageScanResult", Page::ScanResult},
                                               {"ImageShield", Page::Shield}};
  for (const auto& [name, page] : tabs) {
    if (ImageArray* tab = Image(name)) {
      // The init-capture copies the page, because structured bindings cannot be captured directly
      // before C++20.
      connect(tab, &ImageArray::Click, this, [this, page = page] { SelectPage(page); });
    }
  }
  // Looks like a tab, opens a window; the selected tab stays selected.
  if (ImageArray* software = Image("ImageSoftware")) {
    connect(software, &ImageArray::Click, this, [this] { OpenIfRegistered("FormSoftware"); });
  }
  if (ImageArray* setting = Image("ImageSetting")) {
    connect(setting, &ImageArray::Click, this, [this] { OpenIfRegistered("FormSetting"); });
  }
  if (ImageArray* update = Image("ImageUpdate")) {
    connect(update, &ImageArray::Click, this, [this] { OpenIfRegistered("FormUpdate"); });
  }
  if (ImageArray* home = Image("ImageHomePage")) {
    connect(home, &ImageArray::Click, this, [] { OpenMakerPage(MakerPage::Home); });
  }
  if (ImageArray* help = Image("ImageHelp")) {
    connect(help, &ImageArray::Click, this, [] { OpenMakerPage(MakerPage::Forum); });
  }
  for (const char* name : {"ImageSoftware", "ImageSetting", "ImageUpdate", "ImageHomePage", "ImageHelp"}) {
    if (ImageArray* link = Image(name)) link->setCursor(Qt::PointingHandCursor);
  }
}

void FormScan::WireScanButtons() {
  ImageArray* memory = Image("ImageMemoryScan");
  ImageArray* full = Image("ImageFullDiskScan");
  ImageArray* custom = Image("ImageCustomerScan");
  for (ImageArray* button : scanButtons_) {
    connect(button, &ImageArray::MouseMove, this, [this, button](int) { HoverScanButton(button); });
  }
  if (memory) connect(memory, &ImageArray::Click, this, [this] { StartMemoryScan(); });
  if (full) connect(full, &ImageArray::Click, this, [this] { StartFullDiskScan(); });
  if (custom) {
    connect(custom, &ImageArray::Click, this, [this] { StartCustomScan(); });
    custom->setAcceptDrops(true);
    custom->installEventFilter(this);
  }
}

void FormScan::OpenIfRegistered(const char* window) {
  // Windows of later issues open once they exist.
  if (!IsFormRegistered(window)) return;
  // A null result from LoadForm shows nothing.
  if (SkinnedWindow* form = LoadForm(window)) form->ShowModal();
}

void FormScan::SelectPage(Page page) {
  page_ = page;
  const std::pair<const char*, Page> tabs[] = {{"ImageSecurityState", Page::SecurityState},
                                               {"ImageScanResult", Page::ScanResult},
                                               {"ImageShield", Page::Shield}};
  for (const auto& [name, tabPage] : tabs) {
    // A tab for the shown page displays picture 0 and every other tab picture 1. ImageSoftware
    // only looks like a tab, so it always shows 1.
    if (ImageArray* tab = Image(name)) tab->ShowOnly(tabPage == page ? 0 : 1);
  }
  if (ImageArray* software = Image("ImageSoftware")) software->ShowOnly(1);
  for (size_t i = 0; i < pages_.size(); ++i) pages_[i]->setVisible(static_cast<Page>(i) == page);
}

void FormScan::HoverScanButton(ImageArray* button) {
  // Only the hovered scan button shows picture 1; the others go back to 0.
  for (ImageArray* each : scanButtons_) each->ShowOnly(each == button ? 1 : 0);
}

void FormScan::ResetHover() {
  for (const char* name : {"ImageMin", "ImageExit", "ImageSkin"}) {
    if (ImageArray* images = Image(name)) images->ShowOnly(0);
  }
  for (ImageArray* each : scanButtons_) each->ShowOnly(0);
}

void FormScan::BackgroundMouseMove() {
  SkinnedWindow::BackgroundMouseMove();
  // Moving over the background clears every hover look on the title images and scan buttons.
  ResetHover();
}

void FormScan::ShowSettingIndicators() {
  for (const IndicatorLine& line : SettingIndicatorLines()) {
    // An empty text keeps the label's current text. An empty indicator name, as for the action
    // line, leaves images alone.
    if (QLabel* label = Label(line.label); label && !line.text.empty()) {
      label->setText(QString::fromStdString(line.text));
    }
    if (line.indicator[0] != '\0') {
      if (auto* image = findChild<ImageArray*>(QString::fromUtf8(line.indicator)))
        image->ShowOnly(line.on ? 1 : 0);
    }
  }
}

void FormScan::RefreshVersionsLater() {
  // Restarting the timer moves the read to 300 ms after the last call.
  timerUpdateRefresh_.start();
}

void FormScan::OnTimerUpdateRefresh() {
  const InstalledVersions versions = ReadInstalledVersions();
  // The version labels come from BuildSecurityStatePage and are used unchecked. The timer is
  // stopped at the end, so the timer and direct calls both give one read.
  Label("LabelSoftwareVersion")->setText(QString::fromStdString(versions.software));
  QString signature = QString::fromStdString(versions.signature);
  if (signaturesIncomplete_) signature += QStringLiteral("（不完整）");
  Label("LabelSignatureVersion")->setText(signature);
  timerUpdateRefresh_.stop();
}

void FormScan::ShowSignaturesIncomplete(bool incomplete) {
  signaturesIncomplete_ = incomplete;
  // Redraws at once with the new flag instead of waiting for the timer.
  OnTimerUpdateRefresh();
}

void FormScan::SetScanButtonsEnabled(bool enabled) {
  for (ImageArray* button : scanButtons_) button->setEnabled(enabled);
}

bool FormScan::StartMemoryScan() {
  // The Start methods pass the request to runner_ and return its answer. Drops reach StartDropScan
  // through eventFilter.
  return runner_.MemoryScan();
}
bool FormScan::StartFullDiskScan() {
  return runner_.FullDiskScan();
}
bool FormScan::StartCustomScan() {
  return runner_.CustomScan();
}
bool FormScan::StartDropScan(const std::vector<std::string>& paths) {
  return runner_.DropScan(paths);
}
void FormScan::StopScan() {
  runner_.Stop();
}

bool FormScan::eventFilter(QObject* watched, QEvent* event) {
  ImageArray* custom = Image("ImageCustomerScan");
  // Only the custom-scan image's events are handled here; anything else goes to the base class.
  if (watched != custom) return SkinnedWindow::eventFilter(watched, event);
  auto localPaths = [](const QMimeData* data) {
    std::vector<std::string> paths;
    if (!data || !data->hasUrls()) return paths;
    // File managers send file URLs; anything not on this machine is no path.
    for (const QUrl& url : data->urls()) {
      // Only local files with a non-empty path count, so a drop made only of remote URLs carries
      // no paths and is refused.
      if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths.push_back(url.toLocalFile().toStdString());
    }
    return paths;
  };
  // Drags are accepted only while no run is going and the data holds at least one local path.
  // Returning true in both cases keeps the image itself from handling them.
  if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
    auto* drag = static_cast<QDropEvent*>(event);
    if (!runner_.Running() && !localPaths(drag->mimeData()).empty()) {
      drag->acceptProposedAction();
    } else {
      drag->ignore();
    }
    return true;
  }
  if (event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    std::vector<std::string> paths = localPaths(drop->mimeData());
    // Both conditions are checked again at the drop, so a run started after the last drag move
    // turns the drop away.
    if (paths.empty() || runner_.Running()) {
      drop->ignore();
      return true;
    }
    drop->acceptProposedAction();
    // The run starts once the drop has been answered: the file manager
    // waits for that answer, not for the scan.
    QTimer::singleShot(0, this, [this, paths = std::move(paths)] { StartDropScan(paths); });
    return true;
  }
  return SkinnedWindow::eventFilter(watched, event);
}

// --- ScanRunView -----------------------------------------------------------

void FormScan::PanelTextsChanged() {
  // Marks the panel dirty, so the pending repaint comes at most 33 ms after the first change of a
  // burst.
  panelDirty_ = true;
  if (!panelRefresh_.isActive()) panelRefresh_.start();
}

void FormScan::ShowScannedCount(const std::string& text) {
  panelTexts_.scannedCount = text;
  PanelTextsChanged();
}
void FormScan::ShowVirusCount(const std::string& text) {
  panelTexts_.virusCount = text;
  PanelTextsChanged();
}
void FormScan::ShowTimeUsed(const std::string& text) {
  panelTexts_.timeUsed = text;
  PanelTextsChanged();
}
void FormScan::ShowCurrentFile(const std::string& text) {
  currentFile_ = text;
  PanelTextsChanged();
}
void FormScan::ShowProgress(int permille) {
  // Any negative value becomes -1, meaning the total is unknown, and values above 1000 are cut:
  // 1250 is stored as 1000.
  progress_ = permille < 0 ? -1 : std::min(permille, 1000);
  PanelTextsChanged();
}

void FormScan::ApplyProgress() {
  if (progress_ < 0) {
    // -1 sets the range 0..0. Otherwise the range is 0..1000, so 437 shows 437 of 1000.
    progressBar_->setRange(0, 0);
  } else {
    progressBar_->setRange(0, 1000);
    progressBar_->setValue(progress_);
  }
}

void FormScan::RefreshPanelLabels() {
  // Stopping first lets a direct call (before a question, a summary or at the end of a run) cancel
  // the pending tick. The dirty flag skips repaints when nothing changed.
  panelRefresh_.stop();
  if (!panelDirty_) return;
  panelDirty_ = false;
  Label("LabelScannedFileCount")->setText(QString::fromStdString(panelTexts_.scannedCount));
  Label("LabelTrojanFileCount")->setText(QString::fromStdString(panelTexts_.virusCount));
  Label("LabelTimeUsed")->setText(QString::fromStdString(panelTexts_.timeUsed));
  QLabel* now = Label("LabelNowScanning");
  const QString file = QString::fromStdString(currentFile_);
  // Middle elision keeps both the start of the path and the file name visible; the full path goes
  // into the tooltip.
  now->setText(now->fontMetrics().elidedText(file, Qt::ElideMiddle, now->width()));
  now->setToolTip(file);
  ApplyProgress();
}

int FormScan::ResultRowCount() const {
  return resultModel_->TotalRows();
}

void FormScan::AddResultRow(const std::string& id, const std::string& path, const std::string& name,
                            const std::string& outcome) {
  resultModel_->Append({{QString::fromStdString(id), QString::fromStdString(path),
                         QString::fromStdString(name), QString::fromStdString(outcome)},
                        false,
                        -1});
}

AlertChoice FormScan::AskAlert(const std::string& path, const std::string& name) {
  // What the user sees behind the question is up to date.
  return AskAlertVirus(this, path, name, [this] {
    // The flush and repaint are handed to AskAlertVirus, which decides when they run.
    resultModel_->Flush();
    RefreshPanelLabels();
  });
}

void FormScan::AskAlertLater(const std::string& path, const std::string& name,
                             std::function<void(AlertChoice)> answer) {
  // alert_ keeps the question window so WithdrawAlert can close it before it is answered.
  alert_ = AskAlertVirusLater(this, path, name, std::move(answer), [this] {
    resultModel_->Flush();
    RefreshPanelLabels();
  });
}

void FormScan::WithdrawAlert() {
  if (alert_) alert_->close();
}

void FormScan::EnableExitItem(bool enabled) {
  // The state is kept in the window and also passed to the hook, if one is set.
  exitItemEnabled_ = enabled;
  if (exitItemHook_) exitItemHook_(enabled);
}

void FormScan::ShowScanState(bool scanning) {
  if (scanning) {
    // A new run starts from nothing, not from where the last one stopped.
    progress_ = 0;
    // The bar shows 0 at once, and the pump starts taking the run's reports every 33 ms.
    ApplyProgress();
    runPump_.start();
  } else {
    runPump_.stop();
    // After the pump stops, one last repaint shows the final figures.
    RefreshPanelLabels();
  }
  scanBottoms_->setVisible(!scanning);
  scanState_->setVisible(scanning);
}

void FormScan::ClearResultRows() {
  resultModel_->Clear();
}

void FormScan::TickAllResultRows() {
  resultModel_->CheckAll();
}

void FormScan::ShowLastScanHistory(const LastScanHistory& history) {
  // Before any scan only "尚未扫描" shows; the other five labels are hidden, and the relayout below
  // closes the gaps they leave.
  Label("LabelLastScanUsedTime")
      ->setText(history.scanned ? QString::fromStdString(history.timeUsed) : QStringLiteral("尚未扫描"));
  Label("LabelLastScanFiles")->setText(QString::fromStdString(history.files));
  Label("LabelLastDetectedSpywares")->setText(QString::fromStdString(history.viruses));
  // Before the first run there is nothing to count: the line says so alone.
  for (const char* name : {"LabelLastScanUsedTimeTitle", "LabelLastScanFilesTitle", "LabelLastScanFiles",
                           "LabelLastDetectedSpywaresTitle", "LabelLastDetectedSpywares"}) {
    Label(name)->setVisible(history.scanned);
  }
  LayOutLastScanLine();
}

void FormScan::LayOutLastScanLine() {
  // One line, left to right: title, value, gap, title, value, ...
  const char* order[] = {"LabelLastScanUsedTimeTitle",     "LabelLastScanUsedTime",
                         "LabelLastScanFilesTitle",        "LabelLastScanFiles",
                         "LabelLastDetectedSpywaresTitle", "LabelLastDetectedSpywares"};
  // The line starts at 120 twips. A title is followed by 20 twips and a value by 200, and hidden
  // labels are skipped and take no room. Each label is resized to its text first.
  int x = TwipsToPixels(120);
  for (int i = 0; i < 6; ++i) {
    QLabel* label = Label(order[i]);
    if (label->isHidden()) continue;
    label->adjustSize();
    label->move(x, label->y());
    x += label->width() + (i % 2 == 0 ? TwipsToPixels(20) : TwipsToPixels(200));
  }
}

void FormScan::ShowScanSummary(const std::string& title, const std::string& message) {
  // The model and the labels are brought up to date first, so the window behind the summary shows
  // the final results.
  resultModel_->Flush();
  RefreshPanelLabels();
  ShowScanFinish(this, title, message);
}

void FormScan::ShowInformation(const std::string& text) {
  ShowMessage(this, QString::fromStdString(text));
}

bool FormScan::SelectFolders(FolderTree& tree) {
  // A set folderDialog_ replaces the dialog. Without a dialog instance the result is false, and no
  // folders are chosen.
  if (folderDialog_) return folderDialog_(tree);
  FormSelectFolders* dialog = FormSelectFolders::Instance();
  return dialog && dialog->Choose(tree);
}

}  // namespace zq
