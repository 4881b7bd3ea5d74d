// ReelixWindow.cpp — the Reelix window ('ovwK'): the playback units view, its Display menu and the virtual-drive save and browse queues.
#include "tapxd/ReelixWindow.h"

#include "msgkit/util/TypeCodes.h"
#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvInputDialog.h"
#include "qtsupport/OrvMessageBox.h"
#include "tapxd/ReelixView.h"
#include "tapxd/RedBracketsTextWidget.h"
#include "tapxd/VirtualDiskBrowser.h"
#include "tapxd/VirtualDiskFileDialogs.h"
#include "widgets/OrvPagerWidget.h"
#include "widgets/PageGroupView.h"
#include "windows/mixing/PeakHoldDuration.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace msgkit {

namespace {

// Shows the playback units and a page-group selector in one window and turns menu choices into
// settings on the units view. The constructor builds the menu, but the view is made later in
// InitializeWindow, so code that may run earlier tests view_ for null. The region mask lives in
// the view and the menu marks are worked out from it, while the exact bar height is held here and
// passed on rounded. Virtual drives from the mixer wait in a queue whose head is the drive being
// asked about. Browse lists pass through a second queue, emptied from a timer.
constexpr const char* kPageGroupKey = "rlw_pg";
constexpr const char* kTrackHeightKey = "rlw_tdh";
// Bit 13 is 0x2000, the one bit that kDefaultVisibleRegions (0xFFFFDFFF) leaves clear, so the
// selector starts hidden.
constexpr uint32_t kPageGroupBit = 13;
constexpr const char* kQuilDiskSuffix = ".quilDisk";

// `bit` is a bit number, not a mask. It becomes the action's data, and ToggleVisibleRegion and
// UpdateDisplayMenu do the shifting.
struct RegionItem {
  uint32_t bit;
  const char* text;
};
// The visible-regions items in menu order: the track display, then the meters.
constexpr RegionItem kDeckRegionItems[] = {
    {4, "Show Per-Track Display Mode"}, {14, "Show Track IDs"},
    {5, "Show Track Labels"},           {6, "Show Level Envelopes"},
    {7, "Show Level Envelope Handles"}, {1, "Show Deck Info"},
    {2, "Show Deck Graphics"},          {3, "Show File Search Path"},
    {8, "Enable Track Position Dragging"},
};
constexpr RegionItem kMeterRegionItems[] = {
    {0, "Show Meters"}, {9, "Show Meter Levels"}, {10, "Show Compression"}, {12, "Show Meter Labels"}, {11, "Show Peak Hold"},
};

// `format` is the value handed to SetSMPTEDisplayFormat. The marks compare this value and not the
// position in the menu, so the rows can be reordered freely.
struct TimeCodeItem {
  uint32_t format;
  const char* text;
};
// The time-code formats in submenu order; "30 fps " keeps its blank.
constexpr TimeCodeItem kTimeCodeItems[] = {
    {1, "24 fps"},      {2, "25 fps"},   {3, "29.97 fps"}, {4, "29.97 fps (drop frame)"},
    {5, "30 fps "},     {6, "30 fps (drop frame)"},        {0, "Samples"},
};

}  // namespace

ReelixWindow::ReelixWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent) {
  // The menu has to exist from here on, because UpdateDisplayMenu uses both menus and the two bar
  // actions without testing them for null.
  BuildDisplayMenu();
}

ReelixWindow::~ReelixWindow() {
  // The guarded pointers read null if a dialog has already been destroyed, and deleting null does
  // nothing.
  delete saveRequester_.data();
  delete browseDialog_.data();
}

uint32_t ReelixWindow::GetWindowType() const { return MakeTypeCode("ovwK"); }

OrvFileDialog* ReelixWindow::GetSaveRequester() const { return saveRequester_.data(); }

OrvFileDialog* ReelixWindow::GetBrowseRequester() const { return browseDialog_.data(); }

void ReelixWindow::BuildDisplayMenu() {
  displayMenu_ = new QMenu(tr("&Display"), this);
  const QString ellipsis = GetSymbolText(11, fontMetrics());
  shorterAction_ = AddMenuAction(displayMenu_, tr("Make Bars Shorter"), this, &ReelixWindow::ScaleSmaller,
                                 QKeySequence(tr("Ctrl+[", "ScaleTrack|Smaller")), -1);
  tallerAction_ = AddMenuAction(displayMenu_, tr("Make Bars Taller"), this, &ReelixWindow::ScaleLarger,
                                QKeySequence(tr("Ctrl+]")), -1);
  defaultAction_ = AddMenuAction(displayMenu_, tr("Reset to Default Bar Height"), this, &ReelixWindow::ScaleDefault,
                                 QKeySequence(tr("Ctrl+=", "ScaleTrack|Default")), -1);
  displayMenu_->addSeparator();
  browseAction_ = AddMenuAction(displayMenu_, tr("Browse Virtual Drive File") + ellipsis, this,
                                &ReelixWindow::ShowBrowseQuilDiskFileDialog,
                                QKeySequence(tr("Ctrl+L", "Reelix|ShowBrowseQuilDiskFileDialog")), -1);
  // All region items share one slot and are told apart by their data. They must sit directly in
  // displayMenu_, since GetRegionAction and UpdateDisplayMenu walk that menu's own actions and no
  // submenu.
  auto addRegion = [this](const RegionItem& item) {
    (void)AddMenuAction(displayMenu_, tr(item.text), this, &ReelixWindow::ToggleVisibleRegion, QKeySequence(),
                        int(item.bit), -1, true);
  };
  displayMenu_->addSeparator();
  for (const RegionItem& item : kDeckRegionItems) addRegion(item);
  displayMenu_->addSeparator();
  for (const RegionItem& item : kMeterRegionItems) addRegion(item);
  (void)AddMenuAction(displayMenu_, tr("Set Peak Hold Duration") + ellipsis, this,
                      qOverload<>(&ReelixWindow::ChangePeakHoldDuration), QKeySequence(), -1);
  displayMenu_->addSeparator();
  // The formats need a menu of their own: their data, 0 to 6, are also region bit numbers, and in
  // displayMenu_ they would be ticked from the region mask.
  timeCodeMenu_ = new QMenu(tr("Time Code Display Format"), displayMenu_);
  for (const TimeCodeItem& item : kTimeCodeItems) {
    (void)AddMenuAction(timeCodeMenu_, tr(item.text), this, &ReelixWindow::SMPTEDisplayFormatChangedAux, QKeySequence(),
                        int(item.format), -1, true);
  }
  displayMenu_->addMenu(timeCodeMenu_);
  displayMenu_->addSeparator();
  addRegion(RegionItem{kPageGroupBit, "Show Page Group Controls"});
  InsertMenu(displayMenu_->title(), displayMenu_);
  // There is no view yet, so the marks come from the default mask: bit 13 unticked, the other
  // regions ticked.
  UpdateDisplayMenu();
}

void ReelixWindow::InitializeWindow() {
  OrvStandardWindow::InitializeWindow();
  QWidget* client = GetClientArea();
  view_ = new ReelixView(&GetHostControlPointGateway(), &GetMixerGateway(), &GetAutomationGateway(), client);
  connect(view_, &OrvPageView::VisiblePagesChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  view_->InstallPagingKeyFilter(this);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(3, 3, 3, 3);
  layout->setSpacing(3);
  layout->addWidget(view_);
  // The menu reads the format back from the window, while the view takes it from the signal's
  // argument.
  connect(this, &OrvStandardWindow::SMPTEDisplayFormatChanged, this, &ReelixWindow::UpdateDisplayMenu);
  connect(this, &OrvStandardWindow::SMPTEDisplayFormatChanged, view_, &ReelixView::SetSMPTEDisplayFormat);

  // The group's primary value pages the decks and its secondary one the units; each
  // of the operator's paging moves goes back to the value of its own axis.
  pageGroupView_ = new PageGroupView(&GetMixerGateway(), nullptr, false, client);
  connect(pageGroupView_, &PageGroupView::PageGroupPrimaryValueChanged, view_, &ReelixView::SetPrimaryFirstVisibleIndex);
  connect(pageGroupView_, &PageGroupView::PageGroupSecondaryValueChanged, view_,
          &ReelixView::SetSecondaryFirstVisibleIndex);
  connect(view_, &ReelixView::UserChangedFirstDeckIndex, pageGroupView_,
          &PageGroupView::UserChangedFirstPrimaryVisibleIndex);
  connect(view_, &ReelixView::UserChangedFirstUnitIndex, pageGroupView_,
          &PageGroupView::UserChangedFirstSecondaryVisibleIndex);
  connect(pageGroupView_, &PageGroupView::PageGroupSettingsChanged, this,
          &OrvStandardWindow::RequestDelayedWindowStateUpload);
  layout->addWidget(pageGroupView_, 0);
  UpdatePageGroupVisibility();
  // The view starts with its own default format, so it is told the window's current one. This has
  // to follow the two connections to this signal above, or neither the view nor the menu would
  // hear it.
  Q_EMIT SMPTEDisplayFormatChanged(GetSMPTEDisplayFormat());
  // Without a configuration the view is one short line, and the window would open too
  // narrow for its menus (and its title): keep every menu in sight. A spacer, not a
  // minimum width, so that the units' own wider minimum still holds.
  layout->addItem(new QSpacerItem(menuBar()->sizeHint().width(), 0, QSizePolicy::Fixed, QSizePolicy::Minimum));
}

// Finds nothing in the time-code submenu: bit 5 gives "Show Track Labels", not "30 fps ". A bit
// without an item, such as 15, gives null.
QAction* ReelixWindow::GetRegionAction(uint32_t bit) const {
  for (QAction* action : displayMenu_->actions()) {
    if (action->isCheckable() && GetActionDataInt(action) == int(bit)) return action;
  }
  return nullptr;
}

void ReelixWindow::UpdatePageGroupVisibility() {
  // Both widgets are made in InitializeWindow; before that there is nothing to show or hide.
  if (pageGroupView_ == nullptr || view_ == nullptr) return;
  pageGroupView_->setVisible((view_->GetVisibleRegions() & (1u << kPageGroupBit)) != 0);
}

// Depends on sender(), so it has to be reached through an action's signal. Called directly it
// leaves the mask alone, but still refreshes the menu and requests the upload.
void ReelixWindow::ToggleVisibleRegion() {
  auto* action = qobject_cast<QAction*>(sender());
  if (action != nullptr && view_ != nullptr) {
    const int bit = GetActionDataInt(action);
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined, so such data
    // changes nothing.
    if (bit >= 0 && bit < 32) {
      const uint32_t mask = view_->GetVisibleRegions();
      // The action already carries its new mark when its signal arrives. From 0xFFFFDFFF, ticking
      // bit 13 gives 0xFFFFFFFF, and unticking bit 0 after that gives 0xFFFFFFFE.
      view_->SetVisibleRegions(action->isChecked() ? mask | (1u << bit) : mask & ~(1u << bit));
    }
  }
  UpdatePageGroupVisibility();
  // Sets the marks again from the view's mask, so the menu shows what the view holds rather than
  // what was clicked.
  UpdateDisplayMenu();
  RequestDelayedWindowStateUpload();
}

// Works out the whole menu from the current state and keeps nothing of its own, so it can be
// called at any time once BuildDisplayMenu has made the actions. At 600 % the taller item is
// disabled, at 25 % the shorter one.
void ReelixWindow::UpdateDisplayMenu() {
  shorterAction_->setEnabled(trackDisplayHeight_ > kMinTrackDisplayHeight);
  tallerAction_->setEnabled(trackDisplayHeight_ < kMaxTrackDisplayHeight);
  const uint32_t mask = view_ != nullptr ? view_->GetVisibleRegions() : ReelixView::kDefaultVisibleRegions;
  for (QAction* action : displayMenu_->actions()) {
    if (!action->isCheckable()) continue;
    const int data = GetActionDataInt(action);
    action->setChecked((mask & (1u << (uint32_t(data) & 31))) != 0);  // no data (-1) reads as bit 31
  }
  const uint32_t format = GetSMPTEDisplayFormat();
  // The formats in the submenu differ from one another, so at most one is ticked; a format that is
  // not listed leaves all of them clear.
  for (QAction* action : timeCodeMenu_->actions()) action->setChecked(GetActionDataInt(action) == int(format));
}

void ReelixWindow::SMPTEDisplayFormatChangedAux() {
  auto* action = qobject_cast<QAction*>(sender());
  const int format = action != nullptr ? GetActionDataInt(action) : -1;
  // Zero is a real choice ("Samples"); only a negative value means that there was no sender or no
  // data.
  if (format < 0) return;
  SetSMPTEDisplayFormat(uint32_t(format));
}

// Steps multiply, so 100 goes to 110 and then 121. The 18th step up gives about 556, and the 19th,
// about 612, is held at 600; one step down from there gives about 545, not 556. The upload is
// requested here and not in SetTrackDisplayHeight, so that RestoreState can set a height without
// asking for one.
void ReelixWindow::AdjustTrackDisplayHeight(int step) {
  if (step > 0) {
    SetTrackDisplayHeight(trackDisplayHeight_ * kTrackDisplayStep);
  } else if (step < 0) {
    SetTrackDisplayHeight(trackDisplayHeight_ / kTrackDisplayStep);
  } else {
    SetTrackDisplayHeight(100.0f);
  }
  RequestDelayedWindowStateUpload();
}

void ReelixWindow::SetTrackDisplayHeight(float percent) {
  // A saved height may be anything (NaN included): keep it inside the bars' range.
  if (!(percent >= kMinTrackDisplayHeight)) percent = kMinTrackDisplayHeight;
  if (percent > kMaxTrackDisplayHeight) percent = kMaxTrackDisplayHeight;
  // Compared after clamping: asking for 650 while at 600 ends here without touching the view.
  if (percent == trackDisplayHeight_) return;
  trackDisplayHeight_ = percent;
  // The view takes whole percents (133.1 becomes 133). The exact value stays here, so rounding
  // does not build up over repeated steps.
  if (view_ != nullptr) view_->SetTrackDisplayHeight(int32_t(std::lround(percent)));
  UpdateDisplayMenu();
}

void ReelixWindow::ShowSubcueInLibrary(int16_t subcueId) {
  // The qualifier picks the free function; the bare name would find this method instead.
  if (subcueId >= 0) msgkit::ShowSubcueInLibrary(*this, subcueId);
}

// The prompt shows whole milliseconds: the default of 1,200,000 microseconds appears as "1200ms".
// The answer arrives later through OptionChosen, with the window as the connection's context, so
// nothing is called once the window is gone.
void ReelixWindow::ChangePeakHoldDuration() {
  if (view_ == nullptr) return;
  auto* dialog = new OrvInputDialog(true, tr("Set Metering Peak Hold Indicator Duration"),
                                    tr("Please enter the new peak hold time in milliseconds."),
                                    QString::number(view_->GetPeakHoldDuration() / 1000) + QStringLiteral("ms"), this);
  connect(dialog, &OrvInputDialog::OptionChosen, this,
          [this](int option, const QString& text) { ChangePeakHoldDuration(option, text); });
  dialog->Go(0, 0, MessageRef());
}

void ReelixWindow::ChangePeakHoldDuration(int button, const QString& text) {
  uint64_t micros = 0;
  // `micros` is used only after the parser has accepted both the button and the text; otherwise
  // the old duration stays and no upload is requested.
  if (view_ == nullptr || !ParsePeakHoldDuration(button, text, micros)) return;
  view_->SetPeakHoldDuration(micros);
  RequestDelayedWindowStateUpload();
}

// The two axes are crossed on purpose: the window's primary index pages the units, which are the
// view's secondary axis. The page-group connections in InitializeWindow go to the view directly
// and are not crossed.
void ReelixWindow::SetPrimaryPageIndex(int32_t index) {
  if (view_ != nullptr) view_->SetSecondaryFirstVisibleIndex(index);
}

void ReelixWindow::SetSecondaryPageIndex(int32_t index) {
  if (view_ != nullptr) view_->SetPrimaryFirstVisibleIndex(index);
}

// --- Window state ---

int32_t ReelixWindow::SaveState(Message& out) const {
  if (OrvStandardWindow::SaveState(out) != 0) return -1;
  // Before InitializeWindow the standard state is all there is. This test also covers
  // pageGroupView_, which is made in the same call as the view.
  if (view_ == nullptr) return 0;
  MessageRef group = GetMessageFromPool(0);
  if (!group || pageGroupView_->SaveState(*group) != 0 || out.AppendMessage(kPageGroupKey, group) != 0) return -1;
  if (out.AppendFloat(kTrackHeightKey, trackDisplayHeight_) != 0) return -1;
  // The view writes into the same message rather than a nested one, so its keys must differ from
  // the "rlw_" keys used here.
  return view_->SaveState(out);
}

int32_t ReelixWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  float height = 100.0f;
  // A state without a height goes back to 100 % instead of keeping the current one.
  if (state.ReadFloat(kTrackHeightKey, height) != 0) height = 100.0f;
  SetTrackDisplayHeight(height);
  if (view_ != nullptr) {
    MessageRef group;
    // Without a saved group the selector is still restored, from an empty message, rather than
    // skipped.
    if (state.ReadMessage(kPageGroupKey, group) != 0 || !group) group = SharedEmptyMessage();
    (void)pageGroupView_->RestoreState(*group);  // always 0
    view_->RestoreState(state);
  }
  // These two calls come after the view's restore because both read its region mask, which may
  // have just changed.
  UpdateDisplayMenu();
  UpdatePageGroupVisibility();
  return 0;
}

// --- Mixer messages and virtual drives ---

void ReelixWindow::MessageReceivedFromMixer(const MessageRef& message) {
  // Only virtual drives are handled here; a null message or any other code goes to the base class.
  if (!message || message->what != MakeTypeCode("ovr7")) {
    OrvStandardWindow::MessageReceivedFromMixer(message);
    return;
  }
  // The drive is queued before anything is asked, so one that arrives while a requester is open
  // simply waits its turn.
  if (pendingDrives_.AppendItem(message) != 0) return;  // out of memory, logged by the queue
  ShowSaveVirtualDriveRequester();
}

// Entered when a drive arrives and again after each answer while drives remain. The head stays in
// the queue while its name is being asked for, because SaveQuilDiskAs and CancelSaveQuilDisk both
// act on the head.
void ReelixWindow::ShowSaveVirtualDriveRequester() {
  MessageRef* oldest = pendingDrives_.HeadPointer();
  if (oldest == nullptr || !*oldest) return;
  // A requester already open asks for the oldest drive: asking again would take its
  // proposed name away. The later drives wait for its answer.
  if (saveRequester_ && saveRequester_->isVisible()) return;
  // SLOT() names are matched as text at run time, so renaming either slot or changing its
  // parameters here or in the class breaks the connection without a compile error.
  SaveVirtualDiskAsRequester(**oldest, saveRequester_, this, SLOT(SaveQuilDiskAs(const QStringList&)),
                             SLOT(CancelSaveQuilDisk()), this);
}

int ReelixWindow::SaveQuilDiskAs(const QStringList& files) {
  const MessageRef* oldest = pendingDrives_.HeadPointer();
  if (files.isEmpty() || oldest == nullptr) return -1;
  // A name entered as "tape" is written as "tape.quilDisk".
  const QString path = EnsureFileSuffix(files.first(), QString::fromLatin1(kQuilDiskSuffix));
  if (SaveVirtualDiskFileReportingErrors(**oldest, path, this) == 0) (void)pendingDrives_.RemoveFirstItem();
  // A drive that failed stays first and is asked for again.
  if (!pendingDrives_.IsEmpty()) QTimer::singleShot(0, this, &ReelixWindow::ShowSaveVirtualDriveRequester);
  return -1;
}

// Cancelling discards the oldest drive unsaved and moves on to the next one, if there is one.
void ReelixWindow::CancelSaveQuilDisk() {
  (void)pendingDrives_.RemoveFirstItem();  // nothing when empty
  if (!pendingDrives_.IsEmpty()) QTimer::singleShot(0, this, &ReelixWindow::ShowSaveVirtualDriveRequester);
}

// The dialog is kept and reused. Its directory is read again so that files made since then appear,
// and the signal is connected only on creation, so a selection is not handled twice.
void ReelixWindow::ShowBrowseQuilDiskFileDialog() {
  if (browseDialog_) {
    browseDialog_->RereadDir();
  } else {
    browseDialog_ =
        new OrvFileDialog(String("quilDisk"), tr("Quil Disk Files") + QStringLiteral(" (*.quilDisk)"), 1, this);
    browseDialog_->setWindowTitle(tr("Browse the contents of a Virtual Drive (.quilDisk) File"));
    connect(browseDialog_.data(), &OrvFileDialog::FilesSelected, this, &ReelixWindow::BrowseQuilDiskFilesAsync);
  }
  (void)ShowAndRaiseWindow(browseDialog_.data());
}

void ReelixWindow::BrowseQuilDiskFilesAsync(const QStringList& files) {
  // Each call starts its own timer, but the first one to fire drains the whole queue, so a later
  // one may find it empty and do nothing.
  if (pendingBrowseLists_.AppendItem(files) != 0) return;  // out of memory, logged by the queue
  QTimer::singleShot(0, this, &ReelixWindow::BrowseQuilDiskFilesAsyncSlot);
}

void ReelixWindow::BrowseQuilDiskFilesAsyncSlot() {
  QStringList files;
  while (pendingBrowseLists_.RemoveHeadItem(files) == 0) BrowseQuilDiskFiles(files);
}

// Goes through the whole list before reporting, so an unreadable file does not keep the others
// from opening.
void ReelixWindow::BrowseQuilDiskFiles(const QStringList& files) {
  QStringList failed;
  for (const QString& path : files) {
    MessageRef drive = LoadVirtualDiskFile(path);  // logs what failed
    if (!drive) {
      failed.append(path);
      continue;
    }
    // "/a/b/show.quilDisk" is displayed as "show.quilDisk"; a path without a slash is shown whole.
    // The drive index is taken from this short name too.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString displayName = slash < 0 ? path : path.mid(slash + 1);
    auto* browser = new QuilDiskBrowserDialog(String("tapx_quil_disk_browser"), GetVirtualDiskDriveIndex(displayName), *drive, this);
    // The window keeps no pointer to a browser; closing it is what destroys it.
    browser->setAttribute(Qt::WA_DeleteOnClose);
    browser->setWindowTitle(tr("Browsing %1").arg(displayName));
    (void)ShowAndRaiseWindow(browser);
  }
  if (failed.isEmpty()) return;
  QString text = tr("The following files could not be parsed:\n\n");
  for (const QString& path : failed) text += path + QLatin1Char('\n');
  ShowMessageBoxNonModal(tr("Error loading Virtual Drive (.quilDisk) file"), text, QMessageBox::Critical, this);
}

}  // namespace msgkit
