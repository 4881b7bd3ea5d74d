// CueListWindow.cpp — the cue list window: top bar, tables, time code stab, track-from-top, window messages and state.
#include "windows/cues/CueListWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "db/OrvCueEntry.h"
#include "db/OrvCueList.h"
#include "db/OrvSubcueEntry.h"
#include "editors/SubcueEditorWidget.h"
#include "msgkit/util/OutOfMemory.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvMessageBox.h"
#include "qtsupport/OrvSplitter.h"
#include "util/SMPTEDisplayNormalizer.h"
#include "widgets/OrvChooserWidget.h"
#include "windows/cues/CueListEntryTableWidget.h"
#include "windows/cues/SubcueEditorSelection.h"
#include "windows/cues/SubcueEntryTableWidget.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <climits>
#include <new>

namespace msgkit {
namespace {

// Builds the cue list window and keeps its list choice, tables, time code and saved state in step.
// A list picked in the chooser, asked for by a host message or read from saved state goes through
// SelectCueList to the menu, whose signal passes it to the entry table and the chooser; selected
// entries then feed the subcue table, and that table's selection feeds the editor. wantedListId_
// remembers the list across a lost connection, so that ConnectedToAutomation can choose it again.
// Time code arrives through ControlPointValueUpdated while the display is on, and StabTimeCode
// writes the latest value into the selected entries.
constexpr const char* kCueListPrimarySplitterKey = "primarysplitter";
// SaveState and RestoreState find their parts by these names. After a change of one, state saved
// under the old name is no longer found and that part keeps its default.
constexpr const char* kCueListSecondarySplitterKey = "secondarysplitter";
constexpr const char* kCueListEntryTableKey = "cueentrytablelayout2";
constexpr const char* kCueListSubcueTableKey = "subcueentrytablelayout";
constexpr const char* kCueListEditorKey = "editor";
constexpr const char* kCueListIdKey = "listid";
constexpr const char* kCueListTimeCodeKey = "dtc";

constexpr ControlPointAddress kCueListTimeCodeAddress(component::kTimeCode);

// Stores a table's state as a message of its own inside the window's, so the field names of the
// two tables cannot collide. Returns -1 if no message is to be had or the table cannot save.
int32_t AppendCueListWindowPart(Message& out, const char* key, const OrvTableWidget& table) {
  MessageRef part = ObtainNestedMessageFromPool(out);
  if (!part || table.SaveState(*part) != 0) return -1;
  return out.AppendMessage(String(key), part);
}

}  // namespace

CueListMenuWidget::CueListMenuWidget(IControlPointValueUpdateGateway* valueGateway,
                                     IAutomationUpdateGateway* automationGateway, QWidget* parent)
    : OrvMenuWidget(valueGateway, nullptr, 0, "default/cuelists/*", tr("Cue List"), true, automationGateway,
                    kCueListMenuOptions, parent) {}

std::unique_ptr<OrvDBObject> CueListMenuWidget::CreateObject() {
  // The nothrow form gives null instead of an exception when memory runs out, so the caller
  // receives an empty pointer after the warning.
  std::unique_ptr<OrvDBObject> list(new (std::nothrow) OrvCueList());
  if (!list) MSGKIT_WARN_OUT_OF_MEMORY;
  return list;
}

// Unpacks a time code from its bit fields: hours from bit 25 up, minutes from bit 19, seconds from
// bit 13, frames from bit 8; the lowest 8 bits are not used. The count takes 30 frames to the
// second, so 1 h 2 min 3 s and 4 frames give 108000 + 3600 + 90 + 4 = 111694.
int64_t CueListTimeCodeFrames(int32_t packed) {
  // Shifting an unsigned value fills with zeros. As a signed number, hours of 64 and up would set
  // the sign bit and come out negative.
  const auto bits = uint32_t(packed);
  const int64_t hours = bits >> 25;
  const int64_t minutes = (bits >> 19) & 0x3F;
  const int64_t seconds = (bits >> 13) & 0x3F;
  const int64_t frames = (bits >> 8) & 0x1F;
  return frames + 30 * seconds + 1800 * minutes + 108000 * hours;
}

// The order matters here: both tables are initialised before their context menus are made, and the
// signals are connected last, when the widgets they name exist.
CueListWindow::CueListWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent) {
  QVBoxLayout* content = NewVBoxLayout(GetClientArea(), 5, 5);
  auto* bar = new QWidget(GetClientArea());
  // With the width ignored, the contents of the bar do not stop the window from being made
  // narrower.
  bar->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(0, 0, 0, 0);
  barLayout->setSpacing(5);
  cueListsButton_ = new QPushButton(tr("&Cue Lists"), bar);
  cueListMenu_ = new CueListMenuWidget(&GetMixerGateway(), &GetAutomationGateway(), cueListsButton_);
  cueListsButton_->setMenu(cueListMenu_);
  barLayout->addWidget(cueListsButton_);
  auto* viewing = new QLabel(tr("&Viewing:"), bar);
  barLayout->addWidget(viewing);
  const QString noneText = tr("(No Cue List Selected)");
  chooser_ = new OrvChooserWidget("default/cuelists/*", &GetAutomationGateway(), nullptr, nullptr, &noneText, bar);
  // Makes the label's shortcut letter move the focus to the chooser.
  viewing->setBuddy(chooser_);
  barLayout->addWidget(chooser_);
  barLayout->addStretch();
  auto* panel = new QFrame(bar);
  panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* panelLayout = new QHBoxLayout(panel);
  panelLayout->addSpacing(5);
  timeCodeLabel_ = new QLabel(panel);
  // The width is fixed for a full-length text, so the bar does not shift as the digits change. The
  // label stays hidden until SetShowTimeCode shows it.
  timeCodeLabel_->setFixedWidth(timeCodeLabel_->fontMetrics().horizontalAdvance(QStringLiteral("88:88:88.88 (88fps drop)")));
  timeCodeLabel_->hide();
  panelLayout->addWidget(timeCodeLabel_);
  showTimeCodeBox_ = new QCheckBox(tr("S&how Time Code"), panel);
  panelLayout->addWidget(showTimeCodeBox_);
  barLayout->addWidget(panel);
  // Taken after the children are in place, since the size hint is worked out from them.
  bar->setFixedHeight(bar->sizeHint().height());
  content->addWidget(bar);

  primarySplitter_ = new OrvSplitter(Qt::Vertical, GetClientArea());
  content->addWidget(primarySplitter_);
  secondarySplitter_ = new OrvSplitter(Qt::Horizontal, primarySplitter_);
  entryTable_ = new CueListEntryTableWidget(&GetAutomationGateway(), &GetMixerGateway(), &GetHostAutomationGateway(),
                                            false, secondarySplitter_);
  subcueTable_ = new SubcueEntryTableWidget(&GetAutomationGateway(), &GetHostAutomationGateway(), &GetMixerGateway(),
                                            false, secondarySplitter_);
  secondarySplitter_->addWidget(entryTable_);
  secondarySplitter_->addWidget(subcueTable_);
  entryTable_->InitializeTable();
  subcueTable_->InitializeTable();
  editorHost_ = new SubcueEditorWidget(GetSMPTEDisplayFormat(), &GetAutomationGateway(), &GetMixerGateway(),
                                       primarySplitter_);
  primarySplitter_->addWidget(secondarySplitter_);
  primarySplitter_->addWidget(editorHost_);
  // The editor host has no size of its own before a subcue is shown: share the height.
  primarySplitter_->setSizes({300, 200});

  entriesMenu_ = entryTable_->CreateContextMenu();
  // The stab action needs a menu to live in, so an empty one stands in if the table offers none.
  // The subcue menu may stay null and is tested before use.
  if (entriesMenu_ == nullptr) entriesMenu_ = new QMenu(this);
  InsertMenu(tr("C&ue Entries"), entriesMenu_);
  entriesMenu_->addSeparator();
  stabAction_ = entriesMenu_->addAction(tr("Stab Time Code"));
  stabAction_->setShortcut(QKeySequence(tr("Ctrl+G", "CueListWindow|StabTimeCode")));
  // Nothing is selected yet; SelectedCueEntriesChanged turns the action on once an editable entry
  // is.
  stabAction_->setEnabled(false);
  subcueEntriesMenu_ = subcueTable_->CreateContextMenu();
  if (subcueEntriesMenu_ != nullptr) InsertMenu(tr("&Subcue Entries"), subcueEntriesMenu_);

  // activated is sent for a choice by the user and not for one set from code, so setting the
  // chooser from the menu or the table does not come back as a new choice.
  connect(chooser_, &QComboBox::activated, this, &CueListWindow::CueListChooserChanged);
  for (OrvSplitter* splitter : {primarySplitter_, secondarySplitter_}) {
    connect(splitter, &QSplitter::splitterMoved, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  }
  connect(entryTable_, &OrvTableWidget::SelectedIDsChanged, this, &CueListWindow::SelectedCueEntriesChanged);
  connect(entryTable_, &OrvTableWidget::TableLayoutChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  connect(entryTable_, &CueListEntryTableWidget::ShowCueList, this, &CueListWindow::SelectCueList);
  // The entry table reports its list to the menu and the chooser, and the menu reports its own to
  // the table and the chooser further down, so the three agree wherever the change began.
  connect(entryTable_, &CueListEntryTableWidget::CueListIDChanged, cueListMenu_, &OrvMenuWidget::SetSelectedObject32);
  connect(entryTable_, &CueListEntryTableWidget::CueListIDChanged, chooser_, &OrvChooserWidget::SetSelectedObject32);
  connect(entryTable_, &CueListEntryTableWidget::CueListIDChanged, this,
          &OrvStandardWindow::ScheduleUpdateWindowStatus);
  connect(entryTable_, &CueListEntryTableWidget::SelectedCueIDsChanged, subcueTable_,
          &SubcueEntryTableWidget::CueIDsChanged);
  connect(subcueTable_, &OrvTableWidget::TableLayoutChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  connect(subcueTable_, &SubcueEntryTableWidget::ShowCue, this, &CueListWindow::ShowCueLibraryWindow);
  connect(subcueTable_, &SubcueEntryTableWidget::CueIDChanged, this, &OrvStandardWindow::ScheduleUpdateWindowStatus);
  connect(subcueTable_, &OrvTableWidget::SelectedIDsChanged, this, &CueListWindow::UpdateEditor);
  // The editor follows changed contents as well as a changed selection, so an edit to the subcue
  // it shows is picked up.
  connect(subcueTable_, &OrvTableWidget::TableContentsChanged, this, &CueListWindow::UpdateEditor);
  connect(cueListMenu_, &OrvMenuWidget::SelectedObjectChanged, entryTable_, &CueListEntryTableWidget::SetCueListID);
  connect(cueListMenu_, &OrvMenuWidget::SelectedObjectChanged, chooser_, &OrvChooserWidget::SetSelectedObject32);
  connect(cueListMenu_, &OrvMenuWidget::SelectedObjectChanged, this, [this](int32_t id) {
    // Only a disconnect clears the choice while the server is away; keep the list for the reconnect.
    if (id >= 0 || GetAutomationGateway().IsConnected()) wantedListId_ = id;
  });
  connect(editorHost_, &SubcueEditorWidget::LayoutChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  connect(this, &OrvStandardWindow::SMPTEDisplayFormatChanged, editorHost_, &SubcueEditorWidget::SetSMPTEDisplayFormat);
  connect(showTimeCodeBox_, &QCheckBox::toggled, this, &CueListWindow::ToggleShowTimeCode);
  connect(stabAction_, &QAction::triggered, this, &CueListWindow::StabTimeCode);
  // Brings the enabled state of the menus and the chooser in line with the connection from the
  // start.
  ScheduleUpdateWindowStatus();
}

CueListWindow::~CueListWindow() {
  // Neither table may follow the other's or the menu's selection while they go.
  disconnect(entryTable_, &CueListEntryTableWidget::SelectedCueIDsChanged, subcueTable_,
             &SubcueEntryTableWidget::CueIDsChanged);
  disconnect(cueListMenu_, &OrvMenuWidget::SelectedObjectChanged, entryTable_, &CueListEntryTableWidget::SetCueListID);
  // The subscription was made with this window as receiver, so it has to end before the window
  // does. showingTimeCode_ tells whether there is one to remove.
  if (showingTimeCode_) {
    (void)GetMixerGateway().RemoveMixerSubscription(SingleAddressSet(kCueListTimeCodeAddress), this);
  }
}

uint32_t CueListWindow::GetWindowType() const { return MakeTypeCode("ovw:"); }

bool CueListWindow::HandleApplicationEvent(QObject* watched, QEvent* event) {
  // Paging keys are offered to the entry table first; what it does not take goes the usual way.
  if (HandleScrollPagingKey(entryTable_, event)) return true;
  return OrvStandardWindow::HandleApplicationEvent(watched, event);
}

void CueListWindow::DisconnectFromServers() {
  OrvStandardWindow::DisconnectFromServers();
  // A stab still waiting for its time code is given up. Otherwise the first value after a
  // reconnect would be written into whatever is selected by then.
  stabPending_ = false;
}

// Fills in the shown list in any case, but the cue just when exactly one entry is selected.
// Otherwise cue keeps the value the caller gave it, as player does throughout.
void CueListWindow::GetCurrentCueContext(int32_t& player, int32_t& cueList, int32_t& cue) const {
  (void)player;
  cueList = entryTable_->GetCueListID();
  OrvTableSelection selection;
  entryTable_->GetSelectedItems(selection);
  if (selection.GetNumItems() != 1) return;
  HashtableIterator<int32_t, OrvDBObject*> it(selection);
  const int32_t* id = nullptr;
  OrvDBObject** object = nullptr;
  if (it.GetNextKeyAndValue(id, object) != 0) return;
  const auto* entry = dynamic_cast<const OrvCueEntry*>(*object);
  if (entry != nullptr) cue = entry->GetCueID();
}

// Tracks to the selection in this window; the entry index passed in is not used. Without a shown
// list or a selected entry the user is told to select one, and no tracking is started.
void CueListWindow::ConfirmTrackFromTop(int16_t player, int32_t cueListId, int32_t entryIndex, const QString& prefix) {
  (void)entryIndex;
  const int32_t shown = entryTable_->GetCueListID();
  OrvTableSelection selection;
  entryTable_->GetSelectedItems(selection);
  if (shown < 0 || selection.GetNumItems() == 0) {
    auto* box = new OrvMessageBox(
        true, tr("Track-From-Top"),
        tr("To do a Track-from-Top in the Cue List window, first select a Cue List Entry to track to."),
        QMessageBox::Information, QMessageBox::Ok, 0, 0, this);
    box->Go(0, 0, MessageRef());
    return;
  }
  // INT32_MAX means that no row has been found yet. The iterator need not follow the table order,
  // so the smallest row is searched for: of rows 4, 2 and 7 it is 2, which makes nextIndex 3.
  int32_t target = INT32_MAX;
  HashtableIterator<int32_t, OrvDBObject*> it(selection);
  const int32_t* id = nullptr;
  OrvDBObject** object = nullptr;
  while (it.GetNextKeyAndValue(id, object) == 0) {
    const int32_t row = entryTable_->GetRowOfId(*id);
    // A selected ID that has no row gives a negative number and must not win as the smallest.
    if (row >= 0 && row < target) target = row;
  }
  // The standard confirmation takes the player's next entry index (the number of entries
  // played) and tracks to the entry before it; the selected row is the entry to track to.
  const int32_t nextIndex = target == INT32_MAX ? -1 : target + 1;
  QString text = prefix;
  if (cueListId != shown) {
    // The warning takes the place of the prefix that was passed in. With list 5 shown and list 2
    // active, it names 5, then 2, then 5 again.
    text = tr("WARNING:  The displayed Cue List (#%1) is not the current active Cue List (#%2)!\n"
              "Doing a Track-from-Top now will change the active Cue List to #%3\n\n")
               .arg(shown)
               .arg(cueListId)
               .arg(shown);
  }
  // Passes on the shown list rather than cueListId, because the index counts rows of the shown
  // list.
  OrvStandardWindow::ConfirmTrackFromTop(player, shown, nextIndex, text);
}

void CueListWindow::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  OrvStandardWindow::ControlPointValueUpdated(address, value);
  // Updates that still arrive after the display was switched off are dropped, so they cannot
  // refill the value that SetShowTimeCode cleared.
  if (address[0] != component::kTimeCode || !showTimeCodeBox_->isChecked()) return;
  timeCode_ = value;
  // The value has to be stored before this, since StabTimeCode reads timeCode_. The box is known
  // to be checked here, so the call goes on to write the entries instead of waiting once more.
  if (stabPending_) {
    StabTimeCode();
    stabPending_ = false;
  }
  UpdateTimeCodeDisplay();
}

void CueListWindow::SetShowTimeCode(bool show) {
  {
    // Without the blocker, setChecked would emit toggled and lead back into this method through
    // ToggleShowTimeCode. The inner scope ends the blocking straight after.
    const QSignalBlocker blocker(showTimeCodeBox_);
    showTimeCodeBox_->setChecked(show);
  }
  timeCodeLabel_->setVisible(show);
  // Subscribes or unsubscribes on a real change alone, so a repeated call with the same value does
  // not upset the pairing of the two.
  if (show != showingTimeCode_) {
    showingTimeCode_ = show;
    // Forgets the old value, so that a time from an earlier subscription does not show up as the
    // present one.
    timeCode_ = ControlPointValue();
    const SingleAddressSet address(kCueListTimeCodeAddress);
    if (show) {
      (void)GetMixerGateway().AddMixerSubscription(address, this);
    } else {
      (void)GetMixerGateway().RemoveMixerSubscription(address, this);
    }
    RequestDelayedWindowStateUpload();
  }
  UpdateTimeCodeDisplay();
}

void CueListWindow::ToggleShowTimeCode() { SetShowTimeCode(showTimeCodeBox_->isChecked()); }

void CueListWindow::UpdateTimeCodeDisplay() {
  const ControlPointValue text = GetSMPTEDisplayNormalizer(true, true)->Normalize(timeCode_);
  // A result that is not a string shows as an empty label.
  timeCodeLabel_->setText(text.GetType() == kValueTypeString ? QString::fromUtf8(text.GetString()) : QString());
}

// One editable entry in the selection is enough to enable the stab action, so the search stops at
// the first.
void CueListWindow::SelectedCueEntriesChanged(const OrvTableSelection& entries) {
  bool unlocked = false;
  HashtableIterator<int32_t, OrvDBObject*> it(entries);
  const int32_t* id = nullptr;
  OrvDBObject** object = nullptr;
  while (!unlocked && it.GetNextKeyAndValue(id, object) == 0) {
    unlocked = *object != nullptr && (*object)->HasPermissionBit(kPermissionEditable);
  }
  stabAction_->setEnabled(unlocked);
}

// Writes the current time code into the selected entries. With the display off there is no value
// to write: the stab is noted as pending, the display is turned on, and the first update that
// arrives calls this method again.
void CueListWindow::StabTimeCode() {
  if (!showTimeCodeBox_->isChecked()) {
    // Set before subscribing, so that even an update coming in during SetShowTimeCode would find
    // the stab pending.
    stabPending_ = true;
    SetShowTimeCode(true);
    return;
  }
  OrvTableSelection selection;
  // After a wait this is the selection at the time the value arrived, not the one at the key
  // press.
  entryTable_->GetSelectedItems(selection);
  if (selection.GetNumItems() == 0) return;
  const int64_t frames = timeCode_.GetType() == kValueTypeInt32 ? CueListTimeCodeFrames(timeCode_.GetInt32()) : 0;
  IAutomationUpdateGateway& gateway = GetAutomationGateway();
  gateway.BeginBatch(tr("Stab Time Code").toUtf8().constData());
  int32_t lastRow = -1;
  HashtableIterator<int32_t, OrvDBObject*> it(selection);
  const int32_t* id = nullptr;
  OrvDBObject** object = nullptr;
  while (it.GetNextKeyAndValue(id, object) == 0) {
    const auto* entry = dynamic_cast<const OrvCueEntry*>(*object);
    if (entry == nullptr) continue;
    // Noted before the copy is made, so the selection moves on even if this entry could not be
    // copied.
    lastRow = entryTable_->GetRowOfId(*id);
    // The change is made on a copy, built by saving the entry to a message and reading it back;
    // the object in the table stays as it is. A failure skips this entry and the loop goes on with
    // the next.
    OrvCueEntry copy;
    MessageRef archive = GetMessageFromPool();
    if (!archive || entry->SaveToMessage(*archive) != 0 || copy.SetFromMessage(*archive) != 0) continue;
    // The trigger changes along with the time, so a stabbed entry that was manual becomes a
    // forward-only time code entry.
    copy.SetTriggerMode(int32_t(CueTriggerMode::kTimeCodeForwardOnly));
    copy.SetTimeStampFrames(uint32_t(frames));
    MessageRef data = GetMessageFromPool();
    if (!data || copy.SaveToMessage(*data) != 0) continue;
    String path;
    entryTable_->GetObjectPath(path, *id);
    (void)gateway.SetNodeData(path, data, 0, nullptr, nullptr);  // the server applies or refuses each
  }
  (void)gateway.EndBatch();
  // Moves the selection to the row after the last one handled, ready for the next stab. With 10
  // rows, a stab on row 3 selects row 4, and one on row 9 clears the selection, as does a
  // selection that held no cue entry.
  const int32_t next = lastRow >= 0 ? lastRow + 1 : -1;
  if (next > 0 && next < entryTable_->GetNumRows()) {
    (void)entryTable_->SelectAndShowItem(entryTable_->GetRowID(next), false, false);
  } else {
    (void)entryTable_->SelectIds(OrvTableSelection(), false);
  }
}

// The cue ID travels to the library window in the message's "cueID" field. If that message cannot
// be made, no window is opened.
void CueListWindow::ShowCueLibraryWindow(int32_t cueId) {
  MessageRef show = GetMessageFromPool(MakeTypeCode("ClW0"));
  if (!show || show->AppendInt32(String("cueID"), cueId) != 0) return;
  ShowHideWindowType(3, int(MakeTypeCode("ovw9")), show, true, true);
}

void CueListWindow::ConnectedToAutomation() {
  OrvStandardWindow::ConnectedToAutomation();
  // Chooses the remembered list again after a reconnect, unless the table already shows it. A
  // negative ID means that no list was wanted.
  if (wantedListId_ >= 0 && entryTable_->GetCueListID() != wantedListId_) cueListMenu_->SetSelectedObject32(wantedListId_);
}

void CueListWindow::SelectCueList(int32_t cueListId) {
  // Stored here directly, so the wish is kept even if the menu cannot select the list at the
  // moment.
  wantedListId_ = cueListId;
  cueListMenu_->SetSelectedObject32(cueListId);
  RequestDelayedWindowStateUpload();
}

void CueListWindow::CueListChooserChanged() { SelectCueList(chooser_->GetSelectedObjectId()); }

void CueListWindow::UpdateEditor() { ShowSelectedSubcueInEditor(*subcueTable_, *editorHost_); }

// Beyond the connection, each of the two entry menus needs something to work on: a shown list for
// the cue entries, a shown cue for the subcue entries.
void CueListWindow::UpdateWindowStatus() {
  OrvStandardWindow::UpdateWindowStatus();
  const bool connected = IsAutomationConnected();
  cueListMenu_->setEnabled(connected);
  cueListsButton_->setEnabled(connected);
  chooser_->setEnabled(connected);
  entriesMenu_->setEnabled(connected && entryTable_->GetCueListID() >= 0);
  if (subcueEntriesMenu_ != nullptr) subcueEntriesMenu_->setEnabled(connected && subcueTable_->GetCueID() >= 0);
}

void CueListWindow::MessageReceivedFromHost(const MessageRef& message) {
  if (!message || message->what != MakeTypeCode("CLW0")) {
    OrvStandardWindow::MessageReceivedFromHost(message);
    return;
  }
  int32_t value = -1;
  // The list is chosen before the entry, because the entry is looked for in the table of that
  // list. Both fields are optional, and a message may carry just one.
  if (message->ReadInt32(String("cueListID"), value) == 0) SelectCueList(value);
  if (message->ReadInt32(String("cueEntryID"), value) == 0) (void)entryTable_->SelectAndShowItem(value, true, false);
}

// Stops with -1 at the first part that fails, so out may then be partly filled and should not be
// used.
int32_t CueListWindow::SaveState(Message& out) const {
  if (OrvStandardWindow::SaveState(out) != 0) return -1;
  if (primarySplitter_->SaveState(String(kCueListPrimarySplitterKey), out) != 0 ||
      secondarySplitter_->SaveState(String(kCueListSecondarySplitterKey), out) != 0 ||
      AppendCueListWindowPart(out, kCueListEntryTableKey, *entryTable_) != 0 ||
      AppendCueListWindowPart(out, kCueListSubcueTableKey, *subcueTable_) != 0) {
    return -1;
  }
  MessageRef editorState = ObtainNestedMessageFromPool(out);
  if (!editorState || editorHost_->SaveState(*editorState) != 0 ||
      out.AppendMessage(String(kCueListEditorKey), editorState) != 0 ||
      out.AppendInt32(String(kCueListIdKey), entryTable_->GetCueListID()) != 0) {
    return -1;
  }
  // Written just when the display is on. RestoreState begins with false, so a missing field means
  // off.
  if (showTimeCodeBox_->isChecked() && out.AppendBool(String(kCueListTimeCodeKey), true) != 0) return -1;
  return 0;
}

// A failure of the base state ends the restore. The parts after it are optional: one that is
// missing or unreadable leaves its widget as it was, and the rest still load.
int32_t CueListWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  (void)primarySplitter_->RestoreState(String(kCueListPrimarySplitterKey), state, false);
  (void)secondarySplitter_->RestoreState(String(kCueListSecondarySplitterKey), state, false);
  MessageRef part;
  // part is reused for the three reads, so each use depends on its own read having succeeded;
  // otherwise one widget could get another's state.
  if (state.ReadMessage(String(kCueListEntryTableKey), part) == 0 && part) (void)entryTable_->RestoreState(*part);
  if (state.ReadMessage(String(kCueListSubcueTableKey), part) == 0 && part) (void)subcueTable_->RestoreState(*part);
  if (state.ReadMessage(String(kCueListEditorKey), part) == 0 && part) (void)editorHost_->RestoreState(*part);
  bool showTimeCode = false;
  (void)state.ReadBool(String(kCueListTimeCodeKey), 0, showTimeCode);
  SetShowTimeCode(showTimeCode);
  // State without a list ID falls back to list 0. A saved -1 means that no list was shown: nothing
  // is selected now, and ConnectedToAutomation leaves it so.
  int32_t listId = 0;
  (void)state.ReadInt32(String(kCueListIdKey), listId);
  wantedListId_ = listId;
  if (listId >= 0) SelectCueList(listId);
  return 0;
}

}  // namespace msgkit
