// MixerParameterSubcueEditorCapture.cpp — the mixer-settings editor's recapture, deck splitting, drops, drags and row menus.
#include "editors/MixerParameterSubcueEditor.h"

#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/CaptureTimesAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointSetCompaction.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiAddressSet.h"
#include "controlpoints/ValueSetFactory.h"
#include "db/OrvDBObject.h"
#include "editors/SubcueDropHandling.h"
#include "msgkit/util/Log.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/OrvPopupMenu.h"
#include "qtsupport/SV4DragDropHeader.h"

#include <QCoreApplication>
#include <QMimeData>

#include <cstdio>

namespace msgkit {

namespace {

constexpr int32_t kDeckCompressionLevel = 9;
// Times are in milliseconds. The wait and fade menus run from 0 to 10000 in steps of 500, which
// gives 21 items, and the short value goes in after 0 as the 22nd. A short value that is a
// multiple of 500 would be listed twice.
constexpr int32_t kTimeMenuStepMillis = 500;
constexpr int32_t kTimeMenuLastMillis = 10000;
constexpr int32_t kTimeMenuShortMillis = 100;

// The fixed context lets free functions and members share the translations filed under the
// editor's class name.
QString CaptureTr(const char* text) { return QCoreApplication::translate("MixerParameterSubcueEditor", text); }

// A counted copy of `set` appended to `multi`; -1 on out of memory.
int32_t AppendSetCopy(MultiAddressSet& multi, const IndexedBlockAddressSet& set) {
  Ref<IndexedBlockAddressSet> copy(CreateEmptyAddressSet(kIndexedBlockAddressSetTypeCode));
  if (!copy) return -1;
  *copy = set;
  // The assignment returns no status, so comparing the copy with its source is how an incomplete
  // copy is noticed.
  if (*copy != set) return -1;
  return multi.GetSubsets().AppendItem(ControlPointAddressSetRef(copy));
}

// The deck-data value of a split part as a subcue-data Message: decompressed, what-code
// 3, compressed at level 9. Null when the value is no deck data.
MessageRef DeckSubcueData(const MixerParameterSubcueData& part) {
  // Just the first entry of the part is looked at; an empty part or a null first entry counts as
  // no deck data.
  const MixerParameterEntryQueue& entries = part.GetEntries();
  if (entries.GetNumItems() == 0 || !entries[0]) return MessageRef();
  const ControlPointValue& value = entries[0]->GetTarget().value;
  if (value.GetType() != kValueTypeMessage || !value.GetMessage()) return MessageRef();
  const uint32_t what = value.GetMessage()->what;
  if (what != kReelixDeckDataTypeCode && what != kSubcueKindReelixDeck) return MessageRef();
  const MessageRef plain = DecompressMessage(value.GetMessage());
  if (!plain) return MessageRef();
  MessageRef copy = ObtainMessageFromPool(kSubcueKindReelixDeck);  // the entry's value stays as it was
  if (!copy) return MessageRef();
  *copy = *plain;
  // Set after the copy, so that a code taken over from the source message can't remain, and before
  // compression, so that the compressed message is made from the final one.
  copy->what = kSubcueKindReelixDeck;
  return CompressMessage(copy, kDeckCompressionLevel, true);
}

}  // namespace

// ---- recapture ----

void MixerParameterSubcueEditor::RecaptureSelected() { Recapture(false, 'b', false); }

void MixerParameterSubcueEditor::RecaptureAll() { Recapture(true, 'b', false); }

// Asks the mixer for the current values of the chosen rows (rows that have one skipped
// when `onlyWithoutValue`) with their wait and fade times. Wildcard rows count only
// through the configuration; without one they ask for nothing.
void MixerParameterSubcueEditor::Recapture(bool all, char keyLetter, bool onlyWithoutValue) {
  // An empty pendingKey_ means no request is outstanding. A second one is refused here, because
  // there is room for one key and a reply is matched against it.
  if (!(pendingKey_.Length() == 0) || IsReadOnly()) return;
  Ref<MultiAddressSet> addresses(CreateEmptyAddressSet(kMultiAddressSetTypeCode));
  if (!addresses) return;
  for (AddressSetItem* row : GetRows()) {
    if (!all && !row->isSelected()) continue;
    const MixerParameterTarget& target = row->GetTarget();
    // A row whose value is present but of the unset type still counts as having none, so it is
    // asked for.
    if (onlyWithoutValue && target.hasValue && target.value.GetType() != kValueTypeUnset) continue;
    const IndexedBlockAddressSet& set = row->GetAddresses();
    if (set.GetNumWildcardComponents() == 0) {
      // Rows with no addresses are passed over. A failed append gives up the whole recapture
      // before anything is requested, and pendingKey_ stays empty.
      if (set.GetSize64() > 0 && AppendSetCopy(*addresses, set) != 0) return;
      continue;
    }
    if (!configuration_) continue;
    ControlPointAddressSetRef resolved;
    // The wildcards are resolved for the request alone; the row keeps its own wildcard addresses.
    if (set.ResolveWildcards(resolved, configuration_.GetItem()) && resolved->GetSize64() > 0 &&
        addresses->GetSubsets().AppendItem(resolved) != 0) {
      return;
    }
  }
  if (addresses->GetSubsets().GetNumItems() > 0) {
    // The wait and fade addresses are derived from the sets gathered so far and then join the same
    // request, so this has to come after the loop and before the append.
    const ControlPointAddressSetRef times = CreateCaptureTimesAddressSet(*addresses, true);
    if (times && addresses->GetSubsets().AppendItem(times) != 0) return;
    const String key = KeyFor(keyLetter);
    if (ValueGateway()->RequestKeyedValues(key, ControlPointAddressSetRef(addresses), 0, this) != 0) {
      (void)WriteLogLine(kLogError, "Couldn't request mixer values for recapture!\n");
    } else {
      // Stored once the gateway has accepted the request, so a refused one leaves recapture
      // available. KeyedValuesReceived compares against this key, so a reply counts only if it
      // arrives after this assignment.
      pendingKey_ = key;
    }
  }
  UpdateButtons();
}

void MixerParameterSubcueEditor::CancelRecapture() {
  if ((pendingKey_.Length() == 0)) return;
  (void)ValueGateway()->CancelKeyedValues(pendingKey_, this);
  // Cleared after the gateway has been given the key. A reply that still turns up is no longer
  // awaited, and its values are dropped.
  pendingKey_ = String();
  UpdateButtons();
}

void MixerParameterSubcueEditor::ControlPointValueUpdated(const ControlPointAddress& address,
                                                          const ControlPointValue& value) {
  if (address[0] != component::kSystem || address[1] != component::kConfig || address[2] != 0) return;
  if (value.GetType() != kValueTypeConfig) return;
  const ConfigRef& configuration = value.GetConfig();
  // This compares object identity, not content: the same object delivered again is ignored, while
  // a new object with equal content replaces the old one.
  if (configuration.GetItem() == configuration_.GetItem()) return;
  configuration_ = configuration;
  UpdateButtons();
}

// Only the reply to the outstanding request counts: one that was cancelled (also by
// loading other data) or that names another subcue just ends the pending state.
void MixerParameterSubcueEditor::KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                                                     const ControlPointValueSetRef& values) {
  // Worked out before the key is cleared. The clearing in turn comes before the values are
  // applied, so whatever runs from ApplyCapturedValues already finds no request pending.
  const bool awaited = !(pendingKey_.Length() == 0) && key == pendingKey_;
  pendingKey_ = String();
  if (awaited) ApplyCapturedValues(key, addresses, values);
  UpdateButtons();
}

void MixerParameterSubcueEditor::ApplyCapturedValues(const String& key, const ControlPointAddressSetRef& addresses,
                                                     const ControlPointValueSetRef& values) {
  // Without a configuration nothing is merged, since MergeValues is given it for the lookup. A
  // usable key has a letter and at least one more character.
  if (!configuration_ || !addresses || !values || key.Length() < 2) return;
  char id[24];
  std::snprintf(id, sizeof(id), "%li", long(GetSubcueID()));
  // The key is one letter followed by the subcue's decimal ID. With ID 12, "b12" leaves "12" and
  // passes, while "b13" belongs to another subcue and is ignored.
  if (key.Substring(1) != String(id)) return;
  const char letter = key.Cstr()[0];
  // Must come before the rows are read, because FillList below clears and rebuilds them from that
  // reading.
  FinishPendingEdit(false);
  const MixerParameterSubcueDataRef data = DataFromAllRows(false);
  if (!data) return;
  bool changed = false;
  // The merge works on data rebuilt from the rows, so returning on failure leaves the list as it
  // was.
  if (data->MergeValues(*addresses, *values, true, configuration_.GetItem(), &changed) != 0) return;
  // Letters 'r' and 'd' also drop entries by value state and carry on even if the merge changed
  // nothing. Other letters, such as the 'b' of the recapture buttons, stop here when no value
  // changed.
  if (letter == 'r' || letter == 'd') {
    (void)data->RemoveEntriesByValueState(true);
  } else if (!changed) {
    return;
  }
  // After a capture the rows therefore come back in address order, not in the order they had
  // before.
  data->SortEntriesByAddress();
  Queue<MixerParameterSubcueDataRef> parts;
  Queue<String> labels;
  // With no parts, or when the split fails, the data goes back into the rows. Otherwise the rows
  // are left alone and the result leaves through SplitSubcue.
  if (data->SplitOutMessageValues(parts, labels) != 0 || parts.GetNumItems() == 0) {
    if (FillList(*data, true, false, kMixerExpandedAddressLimit) == 0) EmitDataChanged();
    return;
  }
  Queue<MessageRef> subcues;
  Queue<String> tags;
  // Entries left over after the split go first, as a mixer-settings subcue with an empty tag; if
  // none are left, the decks stand alone.
  if (data->GetEntries().GetNumItems() > 0) {
    MessageRef rest = ObtainMessageFromPool(kSubcueKindMixerSettings);
    if (!rest || data->SaveToMessage(*rest) != 0) return;
    rest->what = kSubcueKindMixerSettings;
    if (subcues.AppendItem(rest) != 0 || tags.AppendItem(String()) != 0) return;
  }
  for (uint32_t i = 0; i < parts.GetNumItems(); ++i) {
    const MessageRef deck = parts[i] ? DeckSubcueData(*parts[i]) : MessageRef();
    if (!deck) continue;
    // Both queues grow together, so a subcue and its tag share an index; if either append fails,
    // nothing is emitted. A part beyond the end of the labels gets an empty tag.
    if (subcues.AppendItem(deck) != 0 || tags.AppendItem(i < labels.GetNumItems() ? labels[i] : String()) != 0) return;
  }
  Q_EMIT SplitSubcue(subcues, tags);
}

// ---- drops and drags ----

int32_t MixerParameterSubcueEditor::HandleMimeData(const QMimeData* data, bool execute) {
  // Drops are also refused while a request is outstanding, since a drop may need pendingKey_ for a
  // request of its own.
  if (!(pendingKey_.Length() == 0) || IsReadOnly() || data == nullptr) return -1;
  int32_t kind = 0;
  const DragPayload payload(true, data, &kind);
  MessageRef message;
  int32_t modifiers = 0;
  if (uint32_t(kind) == kMixerParameterSubcueDataTypeCode && payload.GetPayloadSize() > 0) {
    if (payload.GetMessage(message, modifiers) != 0 || !message) return -1;
    MixerParameterSubcueData dropped;
    if (dropped.SetFromMessage(*message) != 0) return -1;
    // The first flag is false here, so the dropped entries join the existing rows instead of
    // replacing them.
    if (execute && FillList(dropped, false, false, kMixerExpandedAddressLimit) == 0) EmitDataChanged();
    return 0;
  }
  // For other payloads the trial run just checks that there are bytes. The real drop can still
  // return -1, for example when the message yields no control points.
  if (!execute) return payload.HasBytes() ? 0 : -1;
  if (payload.GetMessage(message, modifiers) != 0 || !message) return -1;
  ControlPointValueTable table;
  MergeMessageIntoValueTable(*message, table);
  if (table.GetNumItems() == 0) return -1;
  Ref<ListAddressSet> addresses(CreateEmptyAddressSet(kListAddressSetTypeCode));
  Ref<ListValueSet> values(NewValueSetOfKind<ListValueSet>(kListValueSetTypeCode));
  Ref<ListAddressSet> missing(CreateEmptyAddressSet(kListAddressSetTypeCode));
  if (!addresses || !values || !missing) return -1;
  for (uint32_t i = 0; i < table.GetNumItems(); ++i) {
    const auto* entry = table.GetEntryAt(i);
    // Addresses and values are parallel lists, paired by index, so both must grow on each pass.
    if (addresses->GetAddresses().AppendItem(entry->GetKey()) != 0 ||
        values->GetValues().AppendItem(entry->GetValue()) != 0) {
      return -1;
    }
    if (entry->GetValue().GetType() == kValueTypeUnset && missing->GetAddresses().AppendItem(entry->GetKey()) != 0) {
      return -1;
    }
  }
  // The same key serves the merge done at once and the later reply, so both pass the subcue check
  // and get the 'd' treatment.
  const String key = KeyFor('d');
  ApplyCapturedValues(key, ControlPointAddressSetRef(addresses), ControlPointValueSetRef(values));
  if (missing->GetSize() > 0) {
    // Only addresses dropped without a value are requested: of three control points with one
    // unset, all three go to the merge above and one is asked for here.
    const ControlPointAddressSetRef compact = CompactAddressSet(*missing);
    if (!compact || ValueGateway()->RequestKeyedValues(key, compact, 0, this) != 0) {
      (void)WriteLogLine(kLogError, "Couldn't request mixer values for drop!\n");
    } else {
      pendingKey_ = key;
    }
  }
  UpdateButtons();
  return 0;
}

QMimeData* MixerParameterSubcueEditor::CreateMimeDataFromSelection(const OrvListItem* item) {
  std::vector<AddressSetItem*> rows;
  QString text;
  for (QTreeWidgetItem* r : GetListWidget()->GetItems(false, const_cast<OrvListItem*>(item), false)) {
    auto* row = dynamic_cast<AddressSetItem*>(r);
    if (row == nullptr) continue;
    rows.push_back(row);
    text += row->GetDescription() + QLatin1Char('\n');
  }
  if (rows.empty()) return nullptr;
  const MixerParameterSubcueDataRef data = DataFromRows(rows, false, MergesByDisplayMode());
  Message payload;
  if (!data || data->SaveToMessage(payload) != 0) return nullptr;
  const String description("MixerParameter Data");
  if (SetDragDescription(payload, description, description) != 0) return nullptr;
  return NewDragMimeData(0, String("MixerParameterData"), payload, text);
}

// ---- row menus ----

void MixerParameterSubcueEditor::ShowContextMenu(const OrvListItem& item, const QModelIndex& index) {
  const auto* row = dynamic_cast<const AddressSetItem*>(&item);
  if (row == nullptr) return;
  const int column = index.column();
  const int position = GetListWidget()->indexOfTopLevelItem(const_cast<AddressSetItem*>(row));
  // The handle column starts a drag of the selection instead of opening a menu.
  if (column == int(AddressSetColumn::kHandle)) {
    (void)StartDrag(GetListWidget(), CreateMimeDataFromSelection(&item));
    return;
  }
  const bool waitMenu = column == int(AddressSetColumn::kWait) && row->HasWait();
  const bool fadeMenu = column == int(AddressSetColumn::kFade) && row->HasFade();
  if (!waitMenu && !fadeMenu && column != int(AddressSetColumn::kEnabled)) return;  // no items
  auto* menu = new OrvPopupMenu(true, this, SLOT(ContextMenuItemChosen(int,int,int)), this);
  menu->setObjectName(QStringLiteral("MixerRowMenu"));
  if (waitMenu || fadeMenu) {
    const int32_t current = int32_t(waitMenu ? row->GetTarget().wait : row->GetTarget().fade);
    for (int32_t millis = 0; millis <= kTimeMenuLastMillis; millis += kTimeMenuStepMillis) {
      // An item is ticked on an exact match only, so a current time of 750 leaves the whole menu
      // unticked.
      menu->AddItem(QString::asprintf("%.01fs", millis / 1000.0), millis, true, millis == current)->setCheckable(true);
      if (millis == 0) {
        menu->AddItem(QString::asprintf("%.01fs", kTimeMenuShortMillis / 1000.0), kTimeMenuShortMillis, true,
                      current == kTimeMenuShortMillis)
            ->setCheckable(true);
      }
    }
  } else {
    const bool enabled = row->GetTarget().enabled;
    menu->AddItem(CaptureTr("Enable"), 1, true, enabled)->setCheckable(true);
    menu->AddItem(CaptureTr("Disable"), 0, true, !enabled)->setCheckable(true);
  }
  // Column and position travel with the menu and return with the chosen id. The row is looked up
  // again by position then, so no row pointer is held while the menu is open.
  menu->Go(column, position);
}

void MixerParameterSubcueEditor::ContextMenuItemChosen(int column, int position, int id) {
  if (id == -1 || IsReadOnly()) return;
  AddressSetItem* clicked = RowAt(position);
  if (clicked == nullptr) return;
  // The clicked row is changed even if it isn't selected, and the other selected rows follow it.
  std::vector<AddressSetItem*> rows{clicked};
  for (AddressSetItem* row : GetRows()) {
    if (row != clicked && row->isSelected()) rows.push_back(row);
  }
  bool changed = false;
  for (AddressSetItem* row : rows) {
    MixerParameterTarget target = row->GetTarget();
    // The id is a time in milliseconds for wait and fade, and 1 or 0 for enabled. Selected rows
    // without the time in question are skipped.
    if (column == int(AddressSetColumn::kWait) && row->HasWait()) {
      target.wait = uint32_t(id);
    } else if (column == int(AddressSetColumn::kFade) && row->HasFade()) {
      target.fade = uint32_t(id);
    } else if (column == int(AddressSetColumn::kEnabled)) {
      target.enabled = id != 0;
    } else {
      continue;
    }
    // Rows that already have the chosen setting are not rewritten, so picking the current value
    // reports no change.
    if (target.wait == row->GetTarget().wait && target.fade == row->GetTarget().fade &&
        target.enabled == row->GetTarget().enabled) {
      continue;
    }
    row->SetFromEntry(row->GetAddresses(), target);
    changed = true;
  }
  // One notification covers the whole batch, after the last row has been updated.
  if (changed) EmitDataChanged();
}

}  // namespace msgkit
