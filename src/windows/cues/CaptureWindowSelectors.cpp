// CaptureWindowSelectors.cpp — the capture window's channel selectors: one per select key that the project's index sets name, shown for the wildcards of the focused type's usable, checked sets.
#include "windows/cues/CaptureWindow.h"

#include "controlpoints/IndexedBlockAddressSet.h"
#include "db/OrvChannelSet.h"
#include "db/OrvSubcueTypeData.h"
#include "msgkit/util/Log.h"
#include "qtsupport/OrvListWidget.h"
#include "widgets/ChannelSetsTableWidget.h"
#include "windows/cues/CaptureSelectionWatcher.h"
#include "windows/cues/ChannelSelector.h"
#include "windows/cues/SubcueCategory.h"
#include "windows/cues/ParameterSetItem.h"
#include "windows/cues/SubcueTypeItem.h"

#include <QToolButton>

#include <memory>

namespace msgkit {

int32_t CaptureWindow::CaptureLookup::GetSelectionMode() const {
  // The button decides whether the console's selection narrows the index sets or is ignored.
  return window_->autoSelectButton_->isChecked() ? kSelectionWithinIndexSet : kSelectionIgnored;
}

Ref<IndexRangeSet> CaptureWindow::CaptureLookup::GetSelectedIndices(const ControlPointAddress& category) const {
  return window_->selectionWatcher_->GetSelectedIndices(category);
}

const IndexSetAssignmentTable* CaptureWindow::CaptureLookup::GetIndexSetAssignments() const {
  // Fills assignments_ afresh from the type being captured and returns a pointer to it, so the
  // result holds only until the next call. Null means that the type has no item here or that the
  // table could not be filled.
  const SubcueTypeItem* type = window_->FindSubcueTypeItem(window_->currentCaptureTypeId_);
  if (type == nullptr) return nullptr;
  assignments_.Clear();
  HashtableIterator<ControlPointAddress, IndexSelection> it(type->GetIndexSelections());
  const ControlPointAddress* key = nullptr;
  IndexSelection* selection = nullptr;
  while (it.GetNextKeyAndValue(key, selection) == 0) {
    IndexSetAssignment assignment;
    assignment.indexSetId = selection->indexSetId;
    assignment.fallback = selection->manualIndices;
    if (assignments_.PutValue(*key, assignment) != 0) return nullptr;  // out of memory: no narrowing
  }
  return &assignments_;
}

int32_t CaptureWindow::CaptureLookup::GetIndexSet(int32_t id, IndexRangeSet& indices, IndexRangeSet& allowed) const {
  // The cast is not checked at run time, so this table's rows must be OrvChannelSet objects. An id
  // without a row returns -1 and leaves both output sets untouched.
  const auto* set = static_cast<const OrvChannelSet*>(window_->indexSetsTable_->FindRowItem(id));
  if (set == nullptr) return -1;
  indices = set->GetDefaultIndices();
  allowed = set->GetAllowedIndices();
  return 0;
}

ChannelSelector* CaptureWindow::FindChannelSelector(const ControlPointAddress& key) const {
  const auto it = selectors_.find(key);
  return it != selectors_.end() ? it->second.get() : nullptr;
}

ChannelSelector* CaptureWindow::FindSelectorHolding(int32_t indexSetId) const {
  // The first match is enough, because IndexSetNodeChanged takes a set out of its old selector
  // before it gives it to another.
  for (const auto& [key, selector] : selectors_) {
    if (selector->HoldsIndexSet(indexSetId)) return selector.get();
  }
  return nullptr;
}

int32_t CaptureWindow::IndexSetNodeChanged(int32_t id, const MessageRef& message) {
  ChannelSelector* holder = FindSelectorHolding(id);
  if (!message) {
    if (holder == nullptr) return -1;
    (void)holder->RemoveIndexSet(id);
    // A selector lives only as long as it holds a set. Erasing it destroys the object, so holder
    // must not be used after this.
    if (holder->GetNumIndexSets() == 0) selectors_.erase(holder->GetKey());  // deletes its row
    return 0;
  }
  auto set = std::make_unique<OrvChannelSet>();
  // The new version is read and its key checked before the old one is touched, so a message that
  // fails either test leaves the selector as it was.
  if (set->SetFromMessage(*message) != 0) return -1;
  const ControlPointAddress key = set->GetIndexType();
  if (key.GetComponent(0) == -1) return -1;  // names no select key
  if (holder != nullptr && holder->GetKey() != key) {
    // The set moved to another key: out of the old selector, into the new one.
    (void)IndexSetNodeChanged(id, MessageRef());
    // If the moved set was the last one in its old selector, the call above has deleted that
    // selector, so the pointer is given up and the new key is looked up instead.
    holder = nullptr;
  }
  ChannelSelector* selector = holder != nullptr ? holder : FindChannelSelector(key);
  if (selector == nullptr) {
    auto made = std::make_unique<ChannelSelector>(this, QStringLiteral("(") + tr("Manual") + QStringLiteral(")"), key,
                                                  channelSelectorList_);
    made->setHidden(true);  // until a checked set of the focused type uses the key
    // selectors_ owns the selector from the next line on; the plain pointer stays valid because
    // only the ownership moves, not the object.
    selector = made.get();
    selectors_[key] = std::move(made);
  }
  return selector->AddIndexSet(id, std::move(set));
}

void CaptureWindow::UpdateChannelSelectorVisibility() {
  // Shown is only a mark during the search; the rows are hidden or revealed in one pass at the
  // end. A selector used by several sets thus does not flicker, and one that is no longer used
  // ends up hidden.
  for (const auto& [key, selector] : selectors_) selector->SetShown(false);
  for (const auto& [id, item] : setItems_) {
    if (!item->IsUsable() || !item->IsRowChecked()) continue;
    const Queue<IndexedBlockAddressSet>& contents = item->GetContents();
    for (uint32_t i = contents.GetNumItems(); i-- > 0;) {
      const IndexedBlockAddressSet& pattern = contents[i];
      const Queue<ControlPointAddress>* dimensions = pattern.GetWildcardDimensions();
      // Counts down with an unsigned index: the test comes before the decrement, so the loop ends
      // at 0 without wrapping. A pattern without wildcard dimensions counts as having none.
      for (uint32_t d = dimensions != nullptr ? dimensions->GetNumItems() : 0; d-- > 0;) {
        ChannelSelector* selector = FindChannelSelector((*dimensions)[d]);
        if (selector == nullptr) continue;
        // A key counts where the pattern leaves its indices open (every channel).
        const int32_t block = pattern.GetComponentForDimension((*dimensions)[d]);
        // A negative block counts as open. Otherwise the block must lie within the pattern and be
        // empty: in a pattern of 4 components, an empty block 2 shows the selector, while a filled
        // block 2 or a block 5 does not.
        if (block < 0 || (uint32_t(block) < pattern.GetNumComponents() && pattern.IsBlockEmpty(uint32_t(block)))) {
          selector->SetShown(true);
        }
      }
    }
  }
  for (const auto& [key, selector] : selectors_) selector->setHidden(!selector->IsShown());
  ScheduleUpdateWindowStatus();
}

void CaptureWindow::ShowSubcueTypeSelections(const OrvSubcueTypeData& data) {
  HashtableIterator<ControlPointAddress, IndexSelection> it(data.GetIndexSelections());
  const ControlPointAddress* key = nullptr;
  IndexSelection* selection = nullptr;
  while (it.GetNextKeyAndValue(key, selection) == 0) {
    ChannelSelector* selector = FindChannelSelector(*key);
    if (selector == nullptr) continue;
    selector->SetManualIndices(selection->manualIndices);
    // A set that this selector does not hold is passed over and the present choice stays. A
    // negative id is handed on, and the manual indices have been loaded in either case.
    if (selection->indexSetId < 0 || selector->HoldsIndexSet(selection->indexSetId)) {
      (void)selector->SetChosenIndexSet(selection->indexSetId);  // -1 when it is the choice already
    }
    selector->UpdateDisplay();
  }
}

void CaptureWindow::FillSubcueTypeSelections(OrvSubcueTypeData& data) const {
  OrvSubcueTypeData::IndexSelections& selections = data.GetIndexSelections();
  selections.Clear();
  // The counterpart of ShowSubcueTypeSelections. Hidden selectors are stored as well, so their
  // choices are not lost; usesIndexSet records whether the selector was shown.
  for (const auto& [key, selector] : selectors_) {
    IndexSelection selection;
    selection.indexSetId = selector->GetChosenIndexSet();
    selection.manualIndices = selector->GetManualIndices();
    selection.usesIndexSet = selector->IsShown();
    // A selection that cannot be stored is logged and the others are still written.
    if (selections.PutValue(key, selection) != 0) {
      (void)WriteLogLine(kLogError, "Capture window: could not store the channel selection of %s\n",
                         key.ToString(false).Cstr());
    }
  }
}

void CaptureWindow::UpdateSelectLights() {
  // Collects the select keys that the types of the visible categories could use, whether or not a
  // type is checked. Many patterns name the same key, and the set keeps it once.
  std::set<ControlPointAddress> keys;
  for (const auto& [name, category] : categories_) {
    if (hiddenCategories_.count(name) != 0) continue;
    for (const auto& [typeId, box] : category->GetTypes()) {
      const Queue<int32_t>& setIds = box->GetControlPointSetIDs();
      for (uint32_t s = 0; s < setIds.GetNumItems(); ++s) {
        const ParameterSetItem* item = FindParameterSetItem(setIds[s]);
        if (item == nullptr || !item->IsEnabled()) continue;
        const Queue<IndexedBlockAddressSet>& contents = item->GetContents();
        for (uint32_t e = 0; e < contents.GetNumItems(); ++e) {
          const Queue<ControlPointAddress>* dimensions = contents[e].GetWildcardDimensions();
          for (uint32_t d = 0; dimensions != nullptr && d < dimensions->GetNumItems(); ++d) {
            // Only keys that have a selector are watched, so the keys must be collected again when
            // a selector comes or goes.
            if (FindChannelSelector((*dimensions)[d]) != nullptr) keys.insert((*dimensions)[d]);
          }
        }
      }
    }
  }
  selectionWatcher_->SetWatchedKeys(keys);
  selectLightsStale_ = false;
  ScheduleUpdateWindowStatus();
}

void CaptureWindow::ChooseIndexSetEverywhere(const ChannelSelector* except, int32_t id) {
  for (const auto& [key, selector] : selectors_) {
    // A negative id goes to each selector but the excepted one; an id from 0 up goes only to those
    // that hold the set. A null except leaves none out.
    if (selector.get() == except || (id >= 0 && !selector->HoldsIndexSet(id))) continue;
    (void)selector->SetChosenIndexSet(id);  // -1 when it is the choice already
  }
}

void CaptureWindow::ChooseIndexSetByNameEverywhere(const ChannelSelector* except, const QString& word) {
  for (const auto& [key, selector] : selectors_) {
    if (selector.get() != except) (void)selector->SelectIndexSetByName(word);
  }
}

void CaptureWindow::ChannelSelectorContextMenuRequested(const OrvListItem& item, const QModelIndex& index) {
  for (const auto& [key, selector] : selectors_) {
    // The list reports the clicked row by its base type, so the selector is found by comparing
    // addresses as base pointers. The column tells it which part of the row was clicked.
    if (static_cast<const OrvListItem*>(selector.get()) == &item) selector->ShowContextMenu(index.column());
  }
}

}  // namespace msgkit
