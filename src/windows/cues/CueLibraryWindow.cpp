// CueLibraryWindow.cpp — the cue library window: tables, editor host, window messages and state.
#include "windows/cues/CueLibraryWindow.h"

#include "db/OrvSubcueEntry.h"
#include "editors/SubcueEditorWidget.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvSplitter.h"
#include "windows/cues/CueLibraryTableWidget.h"
#include "windows/cues/SubcueEditorSelection.h"
#include "windows/cues/SubcueEntryTableWidget.h"

#include <QMenu>
#include <QVBoxLayout>

namespace msgkit {
namespace {

// Puts the cue table beside the entry table of the selected cue, with the subcue editor below
// both. Selection flows by signals: the cue table's selected ids go to the entry table, and a
// change of the entry table's selection or contents refills the editor. Cue ids come back to the
// cue table through SelectCue, sent by the entry table or by a host message. Layout changes
// request a delayed upload of the window state, which SaveState and RestoreState write and read
// under the keys below.
constexpr const char* kCueLibraryPrimarySplitterKey = "primarysplitter";
constexpr const char* kCueLibrarySecondarySplitterKey = "secondarysplitter";
constexpr const char* kCueLibraryCueTableKey = "cuetablelayout";
constexpr const char* kCueLibraryEntryTableKey = "subcueentrytablelayout";
constexpr const char* kCueLibraryEditorKey = "editor";

// Gives the table a nested message of its own, so the two tables can use the same field names
// without clashing. When the table's own save fails, nothing is appended under the key.
int32_t AppendCueLibraryTableState(Message& out, const char* key, const OrvTableWidget& table) {
  MessageRef tableState = ObtainNestedMessageFromPool(out);
  if (!tableState || table.SaveState(*tableState) != 0) return -1;
  return out.AppendMessage(String(key), tableState);
}

}  // namespace

CueLibraryWindow::CueLibraryWindow(const Queue<String>& args, uint32_t permissionMask, QWidget* parent)
    : OrvStandardWindow(args, permissionMask, parent) {
  QVBoxLayout* content = NewVBoxLayout(GetClientArea(), 5, 5);
  primarySplitter_ = new OrvSplitter(Qt::Vertical, GetClientArea());
  content->addWidget(primarySplitter_);
  secondarySplitter_ = new OrvSplitter(Qt::Horizontal, primarySplitter_);
  // The tables and the editor take a splitter as parent, so Qt's widget tree deletes them; the
  // destructor deletes none of them.
  cueTable_ = new CueLibraryTableWidget(&GetAutomationGateway(), &GetHostAutomationGateway(), secondarySplitter_,
                                        false, &GetMixerGateway());
  entryTable_ = new SubcueEntryTableWidget(&GetAutomationGateway(), &GetHostAutomationGateway(), &GetMixerGateway(),
                                           false, secondarySplitter_);
  secondarySplitter_->addWidget(cueTable_);
  secondarySplitter_->addWidget(entryTable_);
  cueTable_->InitializeTable();
  entryTable_->InitializeTable();
  editorHost_ = new SubcueEditorWidget(GetSMPTEDisplayFormat(), &GetAutomationGateway(), &GetMixerGateway(),
                                       primarySplitter_);
  // The order of these calls fixes the layout: index 0 is the pair of tables on top, index 1 the
  // editor. The sizes below follow the same order, so 300 to 200 gives the tables three fifths of
  // the height.
  primarySplitter_->addWidget(secondarySplitter_);
  primarySplitter_->addWidget(editorHost_);
  // The editor host has no size of its own before a subcue is shown: share the height.
  primarySplitter_->setSizes({300, 200});

  cuesMenu_ = cueTable_->CreateContextMenu();
  if (cuesMenu_ != nullptr) InsertMenu(tr("&Cues"), cuesMenu_);
  entriesMenu_ = entryTable_->CreateContextMenu();
  if (entriesMenu_ != nullptr) InsertMenu(tr("&Subcue Entries"), entriesMenu_);

  for (OrvSplitter* splitter : {primarySplitter_, secondarySplitter_}) {
    connect(splitter, &QSplitter::splitterMoved, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  }
  connect(cueTable_, &OrvTableWidget::TableLayoutChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  connect(cueTable_, &OrvTableWidget::SelectedIDsChanged, entryTable_, &SubcueEntryTableWidget::CueIDsChanged);
  connect(entryTable_, &SubcueEntryTableWidget::ShowCue, this, &CueLibraryWindow::SelectCue);
  connect(cueTable_, &CueLibraryTableWidget::ShowCueList, this, &CueLibraryWindow::ShowCueListWindow);
  // The entries menu is enabled only while a cue is shown, so a new cue id has to refresh the
  // window status too.
  connect(entryTable_, &SubcueEntryTableWidget::CueIDChanged, this, &OrvStandardWindow::ScheduleUpdateWindowStatus);
  connect(entryTable_, &OrvTableWidget::SelectedIDsChanged, this, &CueLibraryWindow::UpdateEditor);
  // An edit can change the selected entry without changing the selection, so the contents signal
  // refreshes the editor as well.
  connect(entryTable_, &OrvTableWidget::TableContentsChanged, this, &CueLibraryWindow::UpdateEditor);
  connect(entryTable_, &OrvTableWidget::TableLayoutChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  connect(editorHost_, &SubcueEditorWidget::LayoutChanged, this, &OrvStandardWindow::RequestDelayedWindowStateUpload);
  connect(this, &OrvStandardWindow::SMPTEDisplayFormatChanged, editorHost_, &SubcueEditorWidget::SetSMPTEDisplayFormat);
  ScheduleUpdateWindowStatus();
}

CueLibraryWindow::~CueLibraryWindow() {
  // The entry table must not follow the cue table's selection while the tables go.
  disconnect(cueTable_, &OrvTableWidget::SelectedIDsChanged, entryTable_, &SubcueEntryTableWidget::CueIDsChanged);
}

uint32_t CueLibraryWindow::GetWindowType() const { return MakeTypeCode("ovw9"); }

bool CueLibraryWindow::HandleApplicationEvent(QObject* watched, QEvent* event) {
  if (HandleScrollPagingKey(cueTable_, event)) return true;
  return OrvStandardWindow::HandleApplicationEvent(watched, event);
}

// Player and cue list are never written here, so the caller must set all three values to its
// defaults before the call.
void CueLibraryWindow::GetCurrentCueContext(int32_t& player, int32_t& cueList, int32_t& cue) const {
  (void)player;
  (void)cueList;
  OrvTableSelection selection;
  cueTable_->GetSelectedItems(selection);
  if (selection.GetNumItems() != 1) return;
  HashtableIterator<int32_t, OrvDBObject*> it(selection);
  const int32_t* id = nullptr;
  OrvDBObject** object = nullptr;
  if (it.GetNextKeyAndValue(id, object) == 0) cue = *id;
}

// The entries menu needs a shown cue on top of the connection: when connected with cue id -1, the
// cues menu is enabled and the entries menu is not.
void CueLibraryWindow::UpdateWindowStatus() {
  OrvStandardWindow::UpdateWindowStatus();
  const bool connected = IsAutomationConnected();
  if (cuesMenu_ != nullptr) cuesMenu_->setEnabled(connected);
  if (entriesMenu_ != nullptr) entriesMenu_->setEnabled(connected && entryTable_->GetCueID() >= 0);
}

// A "ClW0" message ends here even when it carries no cue id. The code differs only in case from
// the "CLW0" that ShowCueListWindow sends, and type codes compare exactly.
void CueLibraryWindow::MessageReceivedFromHost(const MessageRef& message) {
  if (message && message->what == MakeTypeCode("ClW0")) {
    int32_t cueId = -1;
    if (message->ReadInt32(String("cueID"), cueId) == 0) SelectCue(cueId);
    return;
  }
  OrvStandardWindow::MessageReceivedFromHost(message);
}

void CueLibraryWindow::UpdateEditor() { ShowSelectedSubcueInEditor(*entryTable_, *editorHost_); }

void CueLibraryWindow::SelectCue(int32_t cueId) { (void)cueTable_->SelectAndShowItem(cueId, true, false); }

// The message is shown only when both ids went in; a failed append shows nothing. An entry id of
// -1 is passed on as it is.
void CueLibraryWindow::ShowCueListWindow(int32_t cueListId, int32_t cueEntryId) {
  MessageRef show = GetMessageFromPool(MakeTypeCode("CLW0"));
  if (!show || show->AppendInt32(String("cueListID"), cueListId) != 0 ||
      show->AppendInt32(String("cueEntryID"), cueEntryId) != 0) {
    return;
  }
  ShowHideWindowType(3, int(MakeTypeCode("ovw:")), show, true, true);
}

// A failure part way leaves the keys written so far in the output, so the message is complete only
// when 0 is returned.
int32_t CueLibraryWindow::SaveState(Message& out) const {
  if (OrvStandardWindow::SaveState(out) != 0) return -1;
  if (primarySplitter_->SaveState(String(kCueLibraryPrimarySplitterKey), out) != 0 ||
      secondarySplitter_->SaveState(String(kCueLibrarySecondarySplitterKey), out) != 0 ||
      AppendCueLibraryTableState(out, kCueLibraryCueTableKey, *cueTable_) != 0 ||
      AppendCueLibraryTableState(out, kCueLibraryEntryTableKey, *entryTable_) != 0) {
    return -1;
  }
  MessageRef editorState = ObtainNestedMessageFromPool(out);
  if (!editorState || editorHost_->SaveState(*editorState) != 0) return -1;
  return out.AppendMessage(String(kCueLibraryEditorKey), editorState);
}

int32_t CueLibraryWindow::RestoreState(const Message& state, uint32_t& outWindowMode) {
  if (OrvStandardWindow::RestoreState(state, outWindowMode) != 0) return -1;
  (void)primarySplitter_->RestoreState(String(kCueLibraryPrimarySplitterKey), state, false);
  (void)secondarySplitter_->RestoreState(String(kCueLibrarySecondarySplitterKey), state, false);
  // One reference serves all three reads. Each part is restored only if its own read returned 0,
  // so a part left over from the read before is not handed to the wrong widget.
  MessageRef part;
  if (state.ReadMessage(String(kCueLibraryCueTableKey), part) == 0 && part) (void)cueTable_->RestoreState(*part);
  if (state.ReadMessage(String(kCueLibraryEntryTableKey), part) == 0 && part) (void)entryTable_->RestoreState(*part);
  if (state.ReadMessage(String(kCueLibraryEditorKey), part) == 0 && part) (void)editorHost_->RestoreState(*part);
  return 0;
}

}  // namespace msgkit
