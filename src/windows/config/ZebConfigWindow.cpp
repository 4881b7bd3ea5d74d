// ZebConfigWindow.cpp — the frame configuration window: frame list, pages, counts and resources.
#include "windows/config/ZebConfigWindow.h"

#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "windows/config/LoadBalanceDialog.h"
#include "windows/config/ZebChromosome.h"
#include "windows/config/ZebDelaysDialog.h"
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebCardTypes.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebFrameListItem.h"
#include "windows/frame/ZebLoadPanel.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace msgkit {

namespace {

// The extensions take the last list line; each index below it is a frame, captioned with index +
// 1.
constexpr int32_t kExtensionsItem = kNumFrameListItems - 1;
constexpr int32_t kWaitEllipsisSymbol = 11;

// The list whose width leaves room beside its texts.
class ZebFrameListWidget : public QListWidget {
 public:
  explicit ZebFrameListWidget(QWidget* parent) : QListWidget(parent) {}
  [[nodiscard]] QSize sizeHint() const override {
    QSize size = minimumSizeHint();
    size.setWidth(size.width() + 40);
    return size;
  }
};

QFrame* MakeSunkenPanel(QWidget* parent) {
  auto* panel = new QFrame(parent);
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);
  panel->setLineWidth(1);
  panel->setMidLineWidth(0);
  return panel;
}

}  // namespace

namespace {

constexpr int32_t kPageSizingCardType = 31;  // the controller card: the widest page content
// Longest run of combo box creation between two passes of the event loop.
constexpr uint64_t kComboSliceMicros = 50000;

// Builds a throwaway card just to read its size hint; the unique_ptr destroys it on return. A
// channel card has its row views switched on first, so that they count in the width. If no card
// can be made the base width is 0.
int MeasurePageBaseWidth() {
  const std::unique_ptr<ZebCard> card(CreateCardOfType(kPageSizingCardType, nullptr, nullptr, false));
  if (!card) return 0;
  if (auto* channels = dynamic_cast<ZebChannelCard*>(card.get())) channels->ShowRowChannelViews(true);
  return card->sizeHint().width() + 16;
}

}  // namespace

// Takes the wider of two measurements made in the constructor. With a base of 600 and a paged
// width of 700 the result is 700, since 600 + 50 is less.
void ZebConfigWindow::GetDefaultSize(QSize& out) const {
  out = QSize(std::max(pageBaseWidth_ + 50, pagedWidth_), 500);
}

// The order matters: the index sets exist before any page can ask for one, and the base width is
// measured before BuildCentralWidget uses it for the stack's minimum. The hooks come last, when
// the widgets they lead to are in place.
ZebConfigWindow::ZebConfigWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent) {
  for (int32_t kind = 0; kind < kNumIndexKinds; ++kind) {
    indexSets_[kind] = std::make_unique<ZebIndexSet>();
    indexSets_[kind]->SetKind(kind);
  }
  pageBaseWidth_ = MeasurePageBaseWidth();
  frameLabelTimer_ = new QTimer(this);
  frameLabelTimer_->setSingleShot(true);
  frameLabelTimer_->setInterval(100);
  connect(frameLabelTimer_, &QTimer::timeout, this, &ZebConfigWindow::UpdatePendingFrameLabels);
  BuildMenus();
  BuildCentralWidget();
  // The width the window needs once a page is shown beside the frame list: opening at less,
  // it widened itself when the first frame was ticked.
  pageStack_->show();
  // Drops the layout's cached sizes, so that the minimum read next includes the stack that was
  // just made visible.
  GetClientArea()->layout()->invalidate();
  pagedWidth_ = minimumSizeHint().width();
  pageStack_->hide();
  ZebIndexSet* dsps = indexSets_[kIndexKindDSPIDs].get();
  dsps->SetSortedByIndex(true);
  // One change of the valid DSP IDs both refreshes the load display and marks the configuration as
  // changed. The refresh is deferred, so a series of changes costs one pass.
  connect(dsps, &ZebIndexSet::ValidIndexSetChanged, this, [this] {
    UpdateDSPLoadEstimates();
    ContentsChanged();
  });
  SetConfigSubscribed(true);  // the cue server's copy arrives as a node update
  SetCommandHook(ZebConfigCommand::kSendConfig, [this] { (void)SendToFrames(); });
  SetCommandHook(ZebConfigCommand::kRetrieveConfig, [this] { RetrieveFromServer(); });
  SetCommandHook(ZebConfigCommand::kShowDelays, [this] { ShowDelaysDialog(); });
  SetCommandHook(ZebConfigCommand::kLoadBalance, [this] { ShowLoadBalanceDialog(); });
  SetReportDelaysHook([this](String& report) {
    // A temporary dialog, not shown, formats the table, so the report includes the delays whether
    // or not the user has opened the delays dialog.
    ZebDelaysDialog table(this, nullptr, Qt::Dialog);
    table.AppendDelaysTable(report);
  });
  SetCommandHook(ZebConfigCommand::kQueryHardware, [this] { QueryHardware(); });
  SetCommandHook(ZebConfigCommand::kAutoStart, [this] { ShowBCFF(); });
  SetCommandHook(ZebConfigCommand::kUploadFirmware, [this] { UploadFirmwareRequester(); });
  SetCommandHook(ZebConfigCommand::kUploadHTML, [this] { UploadHTMLRequester(); });
  SetCommandHook(ZebConfigCommand::kCommunicationsFailover, [this] { ForceCommunicationsFailover(); });
  SetCommandHook(ZebConfigCommand::kForceDaemonMigration, [this] { ForceDaemonMigration(); });
}

ZebConfigWindow::~ZebConfigWindow() {
  // The pages go first, while the list, the stack and the index sets still exist.
  activePage_ = nullptr;
  // Ends a balancer run before the rows it works on disappear. The delays dialog, which was given
  // this window, goes next, and the pages last.
  if (loadBalanceDialog_ != nullptr) loadBalanceDialog_->AbortRun();
  delaysDialog_.reset();
  items_.clear();
}

uint32_t ZebConfigWindow::GetWindowType() const { return MakeTypeCode("ovw>"); }

void ZebConfigWindow::BuildMenus() {
  auto* display = new QMenu(tr("&Display"), this);
  showResources_ = display->addAction(tr("Show Resource Usage"));
  showResources_->setCheckable(true);
  // Checked before the toggled connections are made: the handlers use panels that
  // BuildCentralWidget creates only later, so they must not run here.
  showResources_->setChecked(true);
  showGlobals_ = display->addAction(tr("Show Global Controls"));
  showGlobals_->setCheckable(true);
  showGlobals_->setChecked(true);
  connect(showResources_, &QAction::toggled, this, [this](bool shown) { resourcesPanel_->setVisible(shown); });
  connect(showGlobals_, &QAction::toggled, this, [this](bool shown) { globalsPanel_->setVisible(shown); });
  (void)InsertMenu(display->title(), display);
  BuildConfigurationMenu();
}

void ZebConfigWindow::BuildCentralWidget() {
  auto* outer = new QVBoxLayout(GetClientArea());
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  waitLabel_ = new QLabel(tr("Updating Display, Please Wait") + GetSymbolText(kWaitEllipsisSymbol, fontMetrics()),
                          GetClientArea());
  waitLabel_->setAlignment(Qt::AlignCenter);
  waitLabel_->hide();
  // The label and the main container share this layout, and ShowBusyDisplay shows one of them at a
  // time.
  outer->addWidget(waitLabel_, 100);
  mainContainer_ = new QWidget(GetClientArea());
  outer->addWidget(mainContainer_);
  auto* box = new QVBoxLayout(mainContainer_);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);

  QFrame* pagesPanel = MakeSunkenPanel(mainContainer_);
  auto* pagesBox = new QHBoxLayout(pagesPanel);
  pagesBox->setContentsMargins(0, 0, 0, 0);
  pagesBox->setSpacing(0);
  frameList_ = new ZebFrameListWidget(pagesPanel);
  frameList_->setSelectionMode(QAbstractItemView::SingleSelection);
  frameList_->setTextElideMode(Qt::ElideNone);
  frameList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  frameList_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
  for (int32_t index = 0; index < kNumFrameListItems; ++index) {
    auto* line = new QListWidgetItem(index == kExtensionsItem ? tr("Extensions") : tr("Frame %1").arg(index + 1));
    line->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    line->setCheckState(Qt::Unchecked);
    frameList_->addItem(line);  // owned by the list
    // The item gets a callback and not a page. MakePage needs pageStack_, which is created after
    // this loop, so the callback must not run while the items are being built.
    items_.push_back(std::make_unique<ZebFrameListItem>(index, [this](int32_t i) { return MakePage(i); }));
  }
  const int scrollBarWidth = frameList_->verticalScrollBar()->minimumSizeHint().width();
  // The width is fixed from the captions present now: the list's own hint with its 40 spare
  // pixels, plus the scroll bar and 2 more. The spare room is what longer page titles have to fit
  // into, as eliding and horizontal scrolling are off.
  frameList_->setFixedWidth(frameList_->sizeHint().width() + scrollBarWidth + 2);
  pageStack_ = new QStackedWidget(pagesPanel);
  pageStack_->setMinimumWidth(pageBaseWidth_ + 33);
  pageStack_->hide();
  pagesBox->addWidget(frameList_);
  pagesBox->addWidget(pageStack_, 10);
  pagesBox->addStretch();
  box->addWidget(pagesPanel, 1);

  resourcesPanel_ = MakeSunkenPanel(mainContainer_);
  auto* resourcesBox = new QVBoxLayout(resourcesPanel_);
  resourcesBox->setContentsMargins(0, 0, 0, 0);
  resourcesBox->setSpacing(0);
  loadPanel_ = new ZebLoadPanel(resourcesPanel_);
  resourcesBox->addWidget(loadPanel_);
  box->addWidget(resourcesPanel_);

  globalsPanel_ = MakeSunkenPanel(mainContainer_);
  auto* globalsBox = new QHBoxLayout(globalsPanel_);
  globalsBox->setContentsMargins(2, 2, 2, 2);
  struct Field {
    ZebGlobalCount which;
    const char* caption;
    const char* initial;
  };
  const Field fields[] = {{ZebGlobalCount::kPlayers, "# Cue List Players", "1"},
                          {ZebGlobalCount::kBuses, "# Buses", "32"},
                          {ZebGlobalCount::kAssigns, "# Assigns", "16"},
                          {ZebGlobalCount::kVGroups, "# VGroups", "32"}};
  globalsBox->addStretch();
  for (const Field& field : fields) {
    OrvLineEdit* edit =
        NewLabelledLineEdit(tr(field.caption), QStringLiteral("888"), globalsPanel_, globalsBox);
    // Set before the connections below, so the starting value runs neither UpdateGlobals nor
    // ContentsChanged.
    edit->setText(QString::fromLatin1(field.initial));
    connect(edit, &OrvLineEdit::TextUpdated, this, &ZebConfigWindow::UpdateGlobals);
    connect(edit, &QLineEdit::textChanged, this, &ZebConfigWindow::ContentsChanged);
    // Stored by enum value, so the order on screen can change without affecting
    // GetGlobalCountField.
    countFields_[static_cast<size_t>(field.which)] = edit;
    globalsBox->addStretch();
  }
  box->addWidget(globalsPanel_);

  // Connected after the list is filled, so adding the lines calls neither handler.
  connect(frameList_, &QListWidget::itemSelectionChanged, this, &ZebConfigWindow::FrameSelectionChanged);
  connect(frameList_, &QListWidget::itemChanged, this, &ZebConfigWindow::FrameCheckboxChanged);
  contentsChanged_ = false;  // the initial texts are no change
}

void ZebConfigWindow::ShowBusyDisplay(bool busy) {
  mainContainer_->setVisible(!busy);
  waitLabel_->setVisible(busy);
  // isVisible() is also false when the window itself is not on screen, as in a restore before the
  // first show; there is nothing to paint then.
  if (!busy || !waitLabel_->isVisible()) return;
  // The restore runs on this thread: paint the label now, or it never shows.
  GetClientArea()->layout()->activate();
  waitLabel_->repaint();
}

// Makes the page for a list line: the plugins page for the last index, a frame for the others.
// Only frames report card type changes, which later refresh their line's title.
std::unique_ptr<ZebConfigDisplay> ZebConfigWindow::MakePage(int32_t index) {
  std::unique_ptr<ZebConfigDisplay> page;
  if (index == kExtensionsItem) {
    page = std::make_unique<ZebSystemPlugins>(pageStack_, this, tr("System Extension"));
  } else {
    auto frame = std::make_unique<ZebFrame>(pageStack_, this, index, tr("Frame %1").arg(index + 1));
    connect(frame.get(), &ZebFrame::CardTypeChangedInFrame, this, &ZebConfigWindow::CardTypeChangedInFrame);
    page = std::move(frame);
  }
  // The page now has a Qt parent as well as the returned unique_ptr. Deleting it through the
  // pointer detaches it from the stack; the stack must not be destroyed first, or the pointer
  // would delete the page a second time. The destructor clears items_ for this reason.
  pageStack_->addWidget(page.get());
  return page;
}

int32_t ZebConfigWindow::SaveState(Message& out) const {
  if (OrvStandardWindow::SaveState(out) != 0) return -1;
  if (out.AppendBool("zebcw_sr", showResources_->isChecked()) != 0) return -1;
  return out.AppendBool("zebcw_sg", showGlobals_->isChecked());
}

int32_t ZebConfigWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  bool resources = true;
  // A state without the field shows the panel, and so does a failed read: the value is set again
  // in case the read touched it.
  if (state.ReadBool("zebcw_sr", resources) != 0) resources = true;
  bool globals = true;
  if (state.ReadBool("zebcw_sg", globals) != 0) globals = true;
  showResources_->setChecked(resources);
  // setChecked emits toggled only when the state changes, so the visibility is also set directly.
  resourcesPanel_->setVisible(resources);
  showGlobals_->setChecked(globals);
  globalsPanel_->setVisible(globals);
  return 0;
}

ZebIndexSet* ZebConfigWindow::GetIndexSet(int32_t kind) {
  return kind >= 0 && kind < kNumIndexKinds ? indexSets_[kind].get() : nullptr;
}

QString ZebConfigWindow::GetIndexKindName(int32_t kind) const {
  // Looked up by kind number, so the order here must follow the kIndexKind values.
  static const char* const kNames[kNumIndexKinds] = {"Input Channels", "Output Channels", "Aux Channels",
                                                     "DSP IDs",        "Ambra IDs",       "Reelix IDs"};
  return kind >= 0 && kind < kNumIndexKinds ? tr(kNames[kind]) : QStringLiteral("???");
}

// Adds up what each page puts on this DSP, because rows of several frames may execute on the same
// one. Loads of 3000 and 4500 from two pages give 7000 + 500 = 7500.
int32_t ZebConfigWindow::GetDSPLoad(int32_t dsp) const {
  int32_t load = 0;
  for (ZebConfigDisplay* page : GetPages()) load += page->GetDSPLoad(dsp);
  return load;
}

// Collects the existing pages in list order, skipping lines that have none. The execute-on letters
// depend on this order, for writing and reading alike.
QList<ZebConfigDisplay*> ZebConfigWindow::GetPages() const {
  QList<ZebConfigDisplay*> pages;
  for (const auto& item : items_) {
    if (ZebConfigDisplay* page = item->GetPage()) pages.append(page);
  }
  return pages;
}

ZebFrameListItem* ZebConfigWindow::GetFrameListItem(int32_t index) const {
  return index >= 0 && index < static_cast<int32_t>(items_.size()) ? items_[static_cast<size_t>(index)].get() : nullptr;
}

void ZebConfigWindow::MapDSPsToFrames(std::map<int32_t, int32_t>& dspToFrame) const {
  for (ZebConfigDisplay* page : GetPages()) page->MapDSPsToFrames(dspToFrame);
}

void ZebConfigWindow::CollectRowsByKind(QList<ZebChannelRow*>& inputs, QList<ZebChannelRow*>& outputs) const {
  for (ZebConfigDisplay* page : GetPages()) page->CollectRowsByKind(inputs, outputs);
}

void ZebConfigWindow::AppendExecuteOnCodes(String& genes) const {
  for (ZebConfigDisplay* page : GetPages()) page->AppendExecuteOnCode(genes);
}

void ZebConfigWindow::ApplyExecuteOnCodes(const String& genes, bool storeOnly) const {
  // The cursor runs on from page to page: if the first page uses 8 letters, the second starts at
  // index 8. The pages must therefore be the same, in the same order, as when AppendExecuteOnCodes
  // wrote the letters.
  uint32_t cursor = 0;
  for (ZebConfigDisplay* page : GetPages()) page->ApplyExecuteOnCode(genes, cursor, storeOnly);
}

bool ZebConfigWindow::IsOutputRowDSP(int32_t dsp) const {
  for (ZebConfigDisplay* page : GetPages()) {
    if (page->IsOutputRowDSP(dsp)) return true;
  }
  return false;
}

// True as soon as one page has a row assigned to a missing DSP; the remaining pages are not asked.
// With no pages the answer is false.
bool ZebConfigWindow::HasRowsOnMissingDSPs() const {
  for (ZebConfigDisplay* page : GetPages()) {
    if (page->IsExecuteOnMissing()) return true;
  }
  return false;
}

void ZebConfigWindow::CountHSBChannels(int32_t& primary, int32_t& other) const {
  // The pages add to both counts, so whatever the caller passed in is cleared first.
  primary = 0;
  other = 0;
  for (ZebConfigDisplay* page : GetPages()) page->CountChannels(primary, other);
}

float ZebConfigWindow::GetInterFrameRatio() const {
  std::map<int32_t, int32_t> dspToFrame;
  // The map has to cover all pages before any frame is counted, since a frame's rows may run on
  // DSPs of a page that comes later in the list.
  MapDSPsToFrames(dspToFrame);
  std::vector<int32_t> framesUsed;
  for (ZebConfigDisplay* page : GetPages()) {
    const int32_t frame = page->GetFrameIndex();
    // The extensions page is left out of the ratio, although it took part in the map. Three frames
    // using 1, 2 and 1 frames give (4 - 3) / (3 * 2), about 0.17.
    if (frame >= 0 && frame < kExtensionsItem) framesUsed.push_back(page->CountFramesUsed(dspToFrame));
  }
  return ComputeInterFrameRatio(framesUsed);
}

LoadBalanceDialog* ZebConfigWindow::GetLoadBalanceDialog() const { return loadBalanceDialog_.data(); }

void ZebConfigWindow::ShowLoadBalanceDialog() {
  // Made at the first request and used again while it exists; Start runs on each request.
  if (loadBalanceDialog_ == nullptr) loadBalanceDialog_ = new LoadBalanceDialog(this);
  loadBalanceDialog_->Start();
}

void ZebConfigWindow::ShowDelaysDialog() {
  if (delaysDialog_ == nullptr) delaysDialog_ = std::make_unique<ZebDelaysDialog>(this, nullptr, Qt::Dialog);
  // While the dialog is hidden, recalculation requests are dropped, so its table may be out of
  // date and is rebuilt before it is shown.
  delaysDialog_->RecalculateDisplay();
  delaysDialog_->show();
  delaysDialog_->raise();
  delaysDialog_->activateWindow();
}

void ZebConfigWindow::RequestDelaysRecalculation() {
  if (delaysDialog_ != nullptr && delaysDialog_->isVisible()) delaysDialog_->RequestRecalculateDisplay();
}

// Gathers bursts: the first call queues one refresh for the event loop, and further calls return
// until it has run. Ten row changes in one handler thus cost a single pass over the pages. The
// delays dialog is told each time, ahead of that check.
void ZebConfigWindow::UpdateDSPLoadEstimates() {
  RequestDelaysRecalculation();
  if (loadUpdatePending_) return;
  loadUpdatePending_ = true;
  QTimer::singleShot(0, this, &ZebConfigWindow::UpdateDSPLoadEstimatesAux);
}

void ZebConfigWindow::UpdateDSPLoadEstimatesAux() {
  // Cleared before the refresh, so a change that happens during it can queue another one.
  loadUpdatePending_ = false;
  loadPanel_->RefreshFromPages(*indexSets_[kIndexKindDSPIDs], GetPages());
}

void ZebConfigWindow::ContentsChanged() {
  RequestDelaysRecalculation();
  contentsChanged_ = true;
  setWindowModified(true);
}

void ZebConfigWindow::UnsetContentsChanged() {
  contentsChanged_ = false;
  // The title's mark may still stand for the project's unsaved changes: the status update
  // puts back whichever applies.
  ScheduleUpdateWindowStatus();
}

// Queues a value together with one timer shot. The shots take the values in the order requested:
// true followed by false ends with the contents unchanged. The delay lets events already caused by
// the caller run first.
void ZebConfigWindow::RequestDelayedContentsChangedSet(bool changed) {
  delayedSets_.push_back(changed);
  QTimer::singleShot(0, this, &ZebConfigWindow::DequeueContentsChanged);
}

void ZebConfigWindow::DequeueContentsChanged() {
  if (delayedSets_.empty()) return;
  const bool changed = delayedSets_.front();
  delayedSets_.pop_front();
  if (changed) {
    ContentsChanged();
  } else {
    UnsetContentsChanged();
  }
}

QLineEdit* ZebConfigWindow::GetGlobalCountField(ZebGlobalCount which) const {
  return countFields_[static_cast<size_t>(which)];
}

ZebGlobalCounts ZebConfigWindow::GetGlobalCounts() const {
  // Reads the fields as they stand, without ClampGlobalCount, so a half-typed number can come
  // through. SetGlobalCounts and SaveConfig do the clamping.
  auto read = [this](ZebGlobalCount which) { return ParseGlobalCount(GetGlobalCountField(which)->text()); };
  ZebGlobalCounts counts;
  counts.numVGroups = read(ZebGlobalCount::kVGroups);
  counts.numBuses = read(ZebGlobalCount::kBuses);
  counts.numPlayers = read(ZebGlobalCount::kPlayers);
  counts.numAssigns = read(ZebGlobalCount::kAssigns);
  return counts;
}

void ZebConfigWindow::SetGlobalCounts(const ZebGlobalCounts& counts) {
  auto write = [this](ZebGlobalCount which, int32_t value) {
    const QString text = QString::asprintf("%i", ClampGlobalCount(which, value));
    QLineEdit* field = GetGlobalCountField(which);
    // Writing an equal text is skipped, which leaves the cursor and the user's editing alone.
    if (field->text() != text) field->setText(text);
  };
  write(ZebGlobalCount::kVGroups, counts.numVGroups);
  write(ZebGlobalCount::kBuses, counts.numBuses);
  write(ZebGlobalCount::kPlayers, counts.numPlayers);
  write(ZebGlobalCount::kAssigns, counts.numAssigns);
}

// Reads the fields and writes the clamped values back, so an entry out of range is replaced in its
// field once the edit reports TextUpdated.
void ZebConfigWindow::UpdateGlobals() { SetGlobalCounts(GetGlobalCounts()); }

int32_t ZebConfigWindow::SaveConfig(Message& out, Message* sendSide) {
  std::vector<ZebFrameListItem*> items;
  // Borrowed pointers for the duration of the call; items_ keeps the ownership.
  for (const auto& item : items_) items.push_back(item.get());
  ZebGlobalCounts counts = GetGlobalCounts();
  // Clamped again for the saved copy, because the user may be in the middle of typing. The fields
  // themselves are not touched.
  counts.numVGroups = ClampGlobalCount(ZebGlobalCount::kVGroups, counts.numVGroups);
  counts.numBuses = ClampGlobalCount(ZebGlobalCount::kBuses, counts.numBuses);
  counts.numPlayers = ClampGlobalCount(ZebGlobalCount::kPlayers, counts.numPlayers);
  counts.numAssigns = ClampGlobalCount(ZebGlobalCount::kAssigns, counts.numAssigns);
  // The servers and later readers of a stored configuration get its report with it.
  String report;
  AppendReportText(report);
  return SaveConfigToMessage(out, sendSide, counts, QString::fromUtf8(report.Cstr()), items);
}

void ZebConfigWindow::RestoreConfig(const Message& config, bool restoreGlobals) {
  // A balancer run tries candidates on the rows about to go: it ends first, applying nothing.
  if (loadBalanceDialog_ != nullptr) loadBalanceDialog_->AbortRun();
  // The line selected before (the first when none was) is selected again afterwards, so
  // the restored configuration opens on a page.
  const QList<QListWidgetItem*> selected = frameList_->selectedItems();
  const int32_t reselect = selected.size() == 1 ? frameList_->row(selected[0]) : 0;
  // busy_ counts nested restores: the outermost one swaps in the wait label, and the display
  // returns when the count is back at 0. While it is above 0, the list handlers show no pages and
  // report no changes.
  if (busy_++ == 0) ShowBusyDisplay(true);
  // Set for the message restore alone, and only when the global counts are left as they are.
  // FrameCheckboxChanged passes it to SetTicked.
  restoreResolves_ = !restoreGlobals;
  std::vector<ZebFrameListItem*> items;
  for (const auto& item : items_) items.push_back(item.get());
  ZebGlobalCounts counts = GetGlobalCounts();
  RestoreConfigFromMessage(config, restoreGlobals, counts, items);
  // Without restoreGlobals the counts handed to the restore are dropped and the fields keep their
  // texts.
  if (restoreGlobals) SetGlobalCounts(counts);
  restoreResolves_ = false;
  // The restore works on the items, so the check marks and captions are brought into line
  // afterwards.
  SyncListWithItems();
  --busy_;
  if (busy_ == 0) {
    ShowBusyDisplay(false);
    // Selecting from an empty selection makes the line count as newly selected even if it was
    // selected before. The handler ignores the empty step in between, as it needs exactly one
    // selected line.
    frameList_->clearSelection();
    if (QListWidgetItem* line = frameList_->item(reselect)) {
      frameList_->setCurrentItem(line);
      line->setSelected(true);
      frameList_->scrollToItem(line);
    }
    FrameSelectionChanged();
    UpdateDSPLoadEstimates();
    ContentsChanged();
    // The pages' hidden choosers are made from the event loop, so that a restore of many
    // frames shows its window at once.
    ScheduleBackgroundComboBoxCreation();
  }
  // Forgets the changes made while restoring once the events they caused have run.
  RequestDelayedContentsChangedSet(false);
}

void ZebConfigWindow::SyncListWithItems() {
  // Without the blocker each setCheckState would come back through FrameCheckboxChanged as if the
  // user had clicked.
  const QSignalBlocker blocker(frameList_);
  for (int32_t index = 0; index < kNumFrameListItems; ++index) {
    frameList_->item(index)->setCheckState(items_[static_cast<size_t>(index)]->IsTicked() ? Qt::Checked
                                                                                          : Qt::Unchecked);
    // Comes after the check state, which decides whether the page's title or the plain caption is
    // used.
    UpdateItemText(index);
  }
}

void ZebConfigWindow::UpdateItemText(int32_t index) {
  QListWidgetItem* line = frameList_->item(index);
  ZebConfigDisplay* page = items_[static_cast<size_t>(index)]->GetPage();
  QString text;
  // An unticked line shows its plain caption even if its page still exists.
  if (page != nullptr && line->checkState() == Qt::Checked) {
    text = page->GetListTitle(true);
  } else {
    text = index == kExtensionsItem ? tr("Extensions") : tr("Frame %1").arg(index + 1);
  }
  if (line->text() != text) {
    // Changing the text also emits itemChanged, which would lead back into FrameCheckboxChanged.
    const QSignalBlocker blocker(frameList_);
    line->setText(text);
  }
}

void ZebConfigWindow::FrameCheckboxChanged(QListWidgetItem* line) {
  const int32_t index = frameList_->row(line);
  if (index < 0 || index >= kNumFrameListItems) return;
  ZebFrameListItem* item = items_[static_cast<size_t>(index)].get();
  const bool checked = line->checkState() == Qt::Checked;
  // itemChanged reports any change to a line, not just its check mark. Only a difference from the
  // item's own state means a tick to carry out.
  if (checked == item->IsTicked()) return;
  // The page is hidden and deactivated before SetTicked, which may do away with it, so activePage_
  // is not left pointing at it. Both sides can also be null, hence the inner check.
  if (!checked && item->GetPage() == activePage_) {
    pageStack_->hide();
    if (activePage_ != nullptr) activePage_->SetActive(false);
    activePage_ = nullptr;
  }
  item->SetTicked(checked, restoreResolves_);
  // Asked for after SetTicked, since ticking may be what makes the page. It is shown even if
  // another line is selected.
  if (checked && busy_ == 0) ShowPage(item->GetPage());
  if (busy_ == 0) {
    UpdateDSPLoadEstimates();
    ContentsChanged();
  }
  // Last, because the title comes from the page as it is after the tick.
  UpdateItemText(index);
}

void ZebConfigWindow::FrameSelectionChanged() {
  // Updated even while busy, ahead of the early returns, so the menu follows each selection
  // change.
  UpdateConfigurationMenu();
  if (busy_ != 0) return;
  const QList<QListWidgetItem*> selected = frameList_->selectedItems();
  if (selected.size() != 1) return;
  // A line without a page passes null, which hides the stack.
  ShowPage(items_[static_cast<size_t>(frameList_->row(selected[0]))]->GetPage());
}

// Deactivates the old page before activating the new one, and skips both when the page stays the
// same. The stack is shown in either case, as it may have been hidden meanwhile. Null leaves no
// page active.
void ZebConfigWindow::ShowPage(ZebConfigDisplay* page) {
  if (page != activePage_) {
    if (activePage_ != nullptr) activePage_->SetActive(false);
    activePage_ = page;
    if (page != nullptr) page->SetActive(true);
  }
  if (page != nullptr) {
    pageStack_->setCurrentWidget(page);
    pageStack_->show();
  } else {
    pageStack_->hide();
  }
}

void ZebConfigWindow::ScheduleBackgroundComboBoxCreation() {
  if (comboCreationPending_) return;
  comboCreationPending_ = true;
  QTimer::singleShot(0, this, &ZebConfigWindow::DoBackgroundComboBoxCreation);
}

void ZebConfigWindow::DoBackgroundComboBoxCreation() {
  comboCreationPending_ = false;
  const uint64_t startMicros = GetRunTime();
  // Searched afresh in each slice, because boxes may have been created or destroyed while the
  // event loop ran.
  const QList<OrvQuickComboBox*> boxes = findChildren<OrvQuickComboBox*>();
  for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
    // Boxes that exist already cost nothing; the time goes into the ones made here.
    if (!(*it)->EnsureComboBoxAllocated()) continue;
    // Tested after a box is made, so each slice makes progress even if one box takes longer than
    // the 50 ms. The next slice walks the list from its end again and passes over the boxes
    // already made.
    if (GetRunTime() - startMicros > kComboSliceMicros) {
      ScheduleBackgroundComboBoxCreation();
      return;
    }
  }
}

void ZebConfigWindow::CardTypeChangedInFrame(int32_t frame) {
  if (frame < 0) return;
  // Read before the bit is set, or the first change of a burst would look like a later one and the
  // timer would not start.
  const bool wasEmpty = pendingFrameLabels_ == 0;
  // One bit per frame, modulo 32: frame 5 sets bit 5, and so would frame 37. Sharing a bit costs
  // at most an extra check of a caption, since UpdateItemText writes only texts that differ.
  pendingFrameLabels_ |= 1u << (frame % 32);
  // The burst's first change starts the wait; later ones ride along instead of pushing it back.
  if (wasEmpty) frameLabelTimer_->start();
}

// Runs 100 ms after the first change of a burst and refreshes the lines whose bit is set. Clearing
// the mask at the end lets the next change start the timer again.
void ZebConfigWindow::UpdatePendingFrameLabels() {
  for (int32_t index = kNumFrameListItems - 1; index >= 0; --index) {
    if ((pendingFrameLabels_ & (1u << (index % 32))) != 0) UpdateItemText(index);
  }
  pendingFrameLabels_ = 0;
}

}  // namespace msgkit
