// CaptureWindowSets.cpp — the capture window's control-point sets: the check list of the focused subcue type, its writes back as "Modify SubcueType", and the set contents editor of the Control Point Sets tab.
#include "windows/cues/CaptureWindow.h"

#include "db/AccessPolicyTable.h"
#include "db/OrvSubcueTypeData.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/OrvSplitter.h"
#include "util/IControlChangeModifiersProvider.h"
#include "widgets/ParameterSetContentsEditor.h"
#include "widgets/ParameterSetsTableWidget.h"
#include "widgets/SubcueTypeHeadersTableWidget.h"
#include "windows/cues/ParameterSetItem.h"
#include "windows/cues/SubcueTypeItem.h"

#include <QListWidget>
#include <QSplitter>

#include <string>

namespace msgkit {

namespace {

// Keeps three views of control-point sets in step: the check list of the focused subcue type, that
// type's own box, and the set contents editor. A selected type is focused and its set ids become
// check marks; a user's check goes back through the box into a message that is sent to the server
// in a batch. setItems_ holds the check-list rows by set id, and focusedTypeId_ names the type
// they describe. updateNesting_ is raised while code sets the checks, so that showing a type is
// not mistaken for an edit and sent back.
constexpr int32_t kObjectUnlockedBit = 2;

// Without a modifiers provider Ctrl counts as not held, so a click stays a plain click.
bool IsCtrlHeldForSets() {
  const IControlChangeModifiersProvider* provider = GetControlChangeModifiersProvider();
  return provider != nullptr && (provider->GetControlChangeModifiers() & kModifierCtrl) != 0;
}

// The child part is optional: id 12 under "default/stypes/" with "/stdata" gives
// "default/stypes/12/stdata", while set 7 without a child gives "default/psets/7".
String IdPath(const char* folder, int32_t id, const char* child = nullptr) {
  std::string path = std::string(folder) + std::to_string(id);
  if (child != nullptr) path += child;
  return String(path.c_str());
}

// The one selected object, or null.
OrvDBObject* SingleSelected(const OrvTableSelection& selection, int32_t* id = nullptr) {
  // None or several selected both give null and leave *id untouched, so callers set their own
  // start value first.
  if (selection.GetNumItems() != 1) return nullptr;
  HashtableIterator<int32_t, OrvDBObject*> it(selection);
  const int32_t* key = nullptr;
  OrvDBObject** object = nullptr;
  if (it.GetNextKeyAndValue(key, object) != 0) return nullptr;
  if (id != nullptr) *id = *key;
  return *object;
}

}  // namespace

// A set that changes gets a new row in place of its old one, and a null message just removes the
// row. If the message cannot be read, -1 is returned with the old row already gone.
int32_t CaptureWindow::ControlPointSetNodeChanged(int32_t id, const MessageRef& message) {
  bool checked = true;  // a new set starts checked
  const auto it = setItems_.find(id);
  if (it != setItems_.end()) {
    // The check must be read before the row is deleted; it is the one thing carried over to the
    // new row, since the message does not supply it.
    checked = it->second->IsRowChecked();
    delete it->second;  // takes it out of the list
    setItems_.erase(it);
  }
  if (!message) return 0;
  auto* item = new ParameterSetItem(checked, nullptr);
  if (item->SetFromMessage(*message) != 0) {
    delete item;
    return -1;
  }
  {
    const QSignalBlocker blocker(parameterSetList_);  // entering a row is no check change
    parameterSetList_->addItem(item);
    (void)item->TakeCheckChange();
    (void)item->UpdateUsable(configRemapper_, focusedTypeEditable_);
  }
  setItems_[id] = item;
  return 0;
}

// Runs after the configuration or the editable flag changed, as both decide what UpdateUsable
// gives a row.
void CaptureWindow::ReevaluateParameterSetItems() {
  bool changed = false;
  {
    const QSignalBlocker blocker(parameterSetList_);
    // UpdateUsable stands left of the || on purpose: the other way round, the first changed row
    // would short-circuit the call for all rows after it.
    for (const auto& [id, item] : setItems_) changed = item->UpdateUsable(configRemapper_, focusedTypeEditable_) || changed;
  }
  if (changed) UpdateChannelSelectorVisibility();
}

void CaptureWindow::SelectedSubcueTypeHeadersChanged(const OrvTableSelection& selection) {
  int32_t id = -1;
  // SingleSelected can fill in the id and still return null when the row holds no object, so the
  // id is set back to -1 here.
  if (SingleSelected(selection, &id) == nullptr) id = -1;
  SetFocusedSubcueType(id);
}

void CaptureWindow::SetFocusedSubcueType(int32_t id) {
  if (id == focusedTypeId_) return;
  // Stored before anything is shown, because the later status update asks IsFocusedTypeEditable,
  // which reads it.
  focusedTypeId_ = id;
  SubcueTypeItem* box = FindSubcueTypeItem(id);
  if (box != nullptr) ShowSubcueTypeData(*box);
  // The lists are shown before room is shared out, as a splitter reports size 0 for a hidden pane.
  parameterSetList_->setVisible(box != nullptr);
  channelSelectorList_->setVisible(box != nullptr);
  if (box != nullptr) {
    // Lists that were hidden since the window opened have no room in their splitters yet.
    GiveHiddenPaneRoom(typesHorizontalSplitter_, 4);
    GiveHiddenPaneRoom(typesVerticalSplitter_, 3);
  }
  ScheduleUpdateWindowStatus();  // whether the focused type may be edited
}

void CaptureWindow::GiveHiddenPaneRoom(QSplitter* splitter, int share) {
  QList<int> sizes = splitter->sizes();
  // A second pane that already has a size is left alone, which keeps a split the user chose.
  if (sizes.size() != 2 || sizes[1] > 0) return;
  const int total = sizes[0];
  // With sizes 400 and 0 and a share of 4, the second pane gets 100 and the first keeps 300, so
  // the total is unchanged.
  sizes[1] = total / share;
  sizes[0] = total - sizes[1];
  splitter->setSizes(sizes);
}

void CaptureWindow::ShowSubcueTypeData(const OrvSubcueTypeData& data) {
  // setCheckState makes the list report a change at once; ParameterSetCheckboxChanged then sees
  // the raised count and sends nothing.
  ++updateNesting_;
  const Queue<int32_t>& ids = data.GetControlPointSetIDs();
  for (const auto& [id, item] : setItems_) {
    bool used = false;
    // The inner loop stops at the first match. With ids 3 and 8, rows 3 and 8 become checked and
    // every other row unchecked.
    for (uint32_t i = 0; i < ids.GetNumItems() && !used; ++i) used = ids[i] == id;
    item->setCheckState(used ? Qt::Checked : Qt::Unchecked);
    (void)item->TakeCheckChange();
  }
  UpdateChannelSelectorVisibility();
  ShowSubcueTypeSelections(data);
  --updateNesting_;
}

void CaptureWindow::FillSubcueTypeData(OrvSubcueTypeData& data) const {
  Queue<int32_t>& ids = data.GetControlPointSetIDs();
  // Emptied first because the list is rebuilt from the checked rows; otherwise unchecked sets
  // would stay and checked ones would appear twice.
  ids.RemoveAllItems();
  for (const auto& [id, item] : setItems_) {
    if (item->IsRowChecked()) (void)ids.AppendItem(id);
  }
  FillSubcueTypeSelections(data);
}

// Sends the focused type as the lists now show it. Without a box for the focused id there is
// nothing to edit, and it returns.
void CaptureWindow::SubcueTypeDataChanged() {
  SubcueTypeItem* box = FindSubcueTypeItem(focusedTypeId_);
  if (box == nullptr) return;
  UpdateChannelSelectorVisibility();
  // The box takes the new data before the message is built from it, so it already holds the edit
  // when the server is told.
  FillSubcueTypeData(*box);
  MessageRef message = GetMessageFromPool();
  if (!message || box->SaveToMessage(*message) != 0) return;  // nothing is sent
  CompleteAutomationUpdateGateway& gateway = GetAutomationGateway();
  gateway.BeginBatch("Modify SubcueType");
  (void)gateway.SetNodeData(IdPath("default/stypes/", focusedTypeId_, "/stdata"), message, kSetNodeDataFlagQuiet,
                            nullptr, nullptr);
  (void)gateway.EndBatch();
  ScheduleUpdateWindowStatus();
}

void CaptureWindow::ParameterSetCheckboxChanged(QListWidgetItem* row) {
  auto* item = dynamic_cast<ParameterSetItem*>(row);
  if (item == nullptr || !item->TakeCheckChange()) return;  // the enabled flag or the text changed
  UpdateChannelSelectorVisibility();
  RequestDelayedWindowStateUpload();
  // A nonzero count means the check was set by code, which sends once itself or has nothing to
  // send.
  if (updateNesting_ == 0) SubcueTypeDataChanged();
}

// With Ctrl held, the row's state is copied to all the rows; the raised count turns what would be
// one message per row into the single one sent at the end.
void CaptureWindow::ParameterSetCheckboxActivated(QListWidgetItem* row) {
  auto* activated = dynamic_cast<ParameterSetItem*>(row);
  if (activated == nullptr || !IsCtrlHeldForSets()) return;
  const Qt::CheckState state = activated->checkState();
  ++updateNesting_;
  for (const auto& [id, item] : setItems_) {
    item->setCheckState(state);
    (void)item->TakeCheckChange();
  }
  --updateNesting_;
  UpdateChannelSelectorVisibility();
  SubcueTypeDataChanged();
}

bool CaptureWindow::IsFocusedTypeEditable() const {
  // A running capture locks the type, and -1 stands for no focus.
  if (IsCapturing() || focusedTypeId_ < 0) return false;
  const OrvDBObject* header = subcueTypesTable_->FindRowItem(focusedTypeId_);
  if (header == nullptr || (header->GetPermissionBits() & kObjectUnlockedBit) == 0) return false;
  ControlPointAddress address;
  address.SetComponent(0, int16_t(focusedTypeId_));
  // The privilege is asked for this one type, with its id as the first address component, so a
  // user may hold it for some types and not for others.
  return IsActionPermitted(int32_t(Privilege::kEditSubcueTypes), &address);
}

void CaptureWindow::SelectedParameterSetsChanged(const OrvTableSelection& selection) {
  // Without exactly one selected set the editor keeps its old contents; the status update
  // scheduled below hides it.
  if (const auto* set = static_cast<const OrvParameterSet*>(SingleSelected(selection))) {
    parameterSetEditor_->SetReadOnly(set->IsLocked());
    parameterSetEditor_->SetContents(set->GetContents());
  }
  ScheduleUpdateWindowStatus();
}

void CaptureWindow::ParameterSetsChanged() {
  OrvTableSelection selection;
  parameterSetsTable_->GetSelectedItems(selection);
  const auto* set = static_cast<const OrvParameterSet*>(SingleSelected(selection));
  if (set == nullptr) return;
  // Unchanged contents are not given again, so the editor keeps its own list state.
  if (!(parameterSetEditor_->GetPatterns(false) == set->GetContents())) parameterSetEditor_->SetContents(set->GetContents());
  // Set even when the contents match: this is what ends the read-only state that
  // UserChangedPsetContents leaves while it waits for the server.
  parameterSetEditor_->SetReadOnly(set->IsLocked());
}

void CaptureWindow::UserChangedPsetContents(const Queue<IndexedBlockAddressSet>& patterns) {
  OrvTableSelection selection;
  parameterSetsTable_->GetSelectedItems(selection);
  int32_t id = -1;
  const auto* selected = static_cast<const OrvParameterSet*>(SingleSelected(selection, &id));
  if (selected == nullptr) return;
  // The edit goes into a copy, so the table's own object keeps the old contents until the server's
  // answer arrives.
  OrvParameterSet set(*selected);
  set.GetContents() = patterns;
  MessageRef message = GetMessageFromPool();
  if (!message || set.SaveToMessage(*message) != 0) return;
  CompleteAutomationUpdateGateway& gateway = GetAutomationGateway();
  gateway.BeginBatch("Modify ParameterSet");
  // Read-only until the server's answer brings the set back; a change that cannot be sent
  // leaves the editor writable.
  if (gateway.SetNodeData(IdPath("default/psets/", id), message, 0, nullptr, nullptr) == 0) {
    parameterSetEditor_->SetReadOnly(true);
  }
  (void)gateway.EndBatch();
}

}  // namespace msgkit
