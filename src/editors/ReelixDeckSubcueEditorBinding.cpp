// ReelixDeckSubcueEditorBinding.cpp — the deck editor as a control-point subscriber and draggable value: a deck's media loaded and written back, track durations, Update Subcue, value drags and drops.
#include "editors/ReelixDeckSubcueEditor.h"

#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/SingleAddressSet.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/EditMenuHook.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "widgets/OrvLineEdit.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>

#include <cstdio>

namespace msgkit {

namespace {

/// Entry IDs of one deck in the track numbering: deck d's tracks start at d × 128.
constexpr int32_t kTracksPerDeck = 128;
constexpr const char* kDeckValueKey = "tapxdeck";
constexpr int32_t kDeckMediaCompressionLevel = 9;
/// Archives inside archives are tried this deep at most: a drag from anywhere may nest.
constexpr int32_t kMaxDeckArchiveDepth = 8;

bool IsMediaAddress(const ControlPointAddress& a) {
  return a[0] == component::kReelix && a[1] == component::kDeck && a[2] == component::kMedia;
}

ControlPointAddressSetRef DeckOneAddress(const ControlPointAddress& address) {
  Ref<SingleAddressSet> set(CreateEmptyAddressSet(kSingleAddressSetTypeCode));
  if (set) set->SetAddress(address);
  return set;
}

/// The one index a one-based range text names, or -1.
int16_t SingleIndexOf(const QString& text) {
  IndexRangeSet set;
  if (set.SetFromString(String(text.trimmed().toUtf8().constData()), true) != 0) return -1;
  set.MergeOverlappingRanges();
  if (set.GetNumIndices() != 1) return -1;
  return set.GetSmallestFirst(-1);
}

}  // namespace

// ---- the deck's media ----

void ReelixDeckSubcueEditor::RefreshDisplay() {
  if (subcueMode_) return;
  const ControlPointValue& value = GetRawValue();
  MessageRef data;
  if (value.GetType() == kValueTypeMessage && value.GetMessage()) data = DecompressMessage(value.GetMessage());
  // No value, or one that is not deck data, shows an empty deck.
  if (!data) data = ObtainMessageFromPool(kSubcueKindReelixDeck);
  if (!data) return;  // the pool has logged
  CancelTrackInfoRequests();
  if (SetSubcueData(*data) != 0) {
    Message empty(kSubcueKindReelixDeck);
    (void)SetSubcueData(empty);
  }
  UpdateFileDialogTitle();
  UpdateDurationSubscriptions();
}

void ReelixDeckSubcueEditor::EmitDataChanged() {
  UpdateAllReelixDeckEntries();
  UpdateMainControls();
  Q_EMIT DataChanged();
  // Rows added or renumbered follow their own tracks' durations.
  UpdateDurationSubscriptions();
  if (!subcueMode_ && GetSubscribedAddress() != ControlPointAddress()) {
    MessageRef data = ObtainMessageFromPool(kSubcueKindReelixDeck);
    MessageRef compressed;
    if (data && GetSubcueData(*data) == 0) compressed = CompressMessage(data, kDeckMediaCompressionLevel, true);
    const ControlPointValue& current = GetRawValue();
    const bool same = compressed && current.GetType() == kValueTypeMessage && current.GetMessage() &&
                      *current.GetMessage() == *compressed;
    // The echo of this very value comes back equal and is not sent again.
    if (compressed && !same) SetRawValue(ControlPointValue(compressed), kSendFlagNoRepeat);
  }
  UpdateEditMenuSlot(GetListWidget());  // the list is the clipboard target the window serves
}

void ReelixDeckSubcueEditor::SetSubscribedAddress(const ControlPointAddress& address) {
  SingleAddressSubscriber::SetSubscribedAddress(address);
  if (subcueMode_) return;
  CancelTrackInfoRequests();
  const ControlPointAddress& now = GetSubscribedAddress();
  if (IsMediaAddress(now)) {
    if (now[3] >= 0) w_.unitsEdit->setText(QString::number(int(now[3]) + 1));
    if (now[4] >= 0) w_.decksEdit->setText(QString::number(int(now[4]) + 1));
  } else {
    w_.unitsEdit->clear();
    w_.decksEdit->clear();
  }
  UpdateDurationSubscriptions();
  AccessPoliciesChanged();
}

void ReelixDeckSubcueEditor::AccessPoliciesChanged() {
  SingleAddressSubscriber::AccessPoliciesChanged();
  if (subcueMode_) return;  // the host decides there
  const ControlPointAddress& address = GetSubscribedAddress();
  SetReadOnly(!GetGatewayInUse()->IsActionPermitted(0, &address));
}

// ---- track durations ----

ControlPointAddress ReelixDeckSubcueEditor::DurationAddress(uint8_t id) const {
  const ControlPointAddress& a = GetSubscribedAddress();
  return ControlPointAddress(component::kReelix, component::kTrack, component::kDuration, a[3],
                             int16_t(int32_t(a[4]) * kTracksPerDeck + id));
}

int64_t ReelixDeckSubcueEditor::TrackDuration(uint8_t id) const {
  if (GetSubscribedAddress() == ControlPointAddress()) return -1;
  const ControlPointValue* value = durations_.GetTable().GetValuePointer(DurationAddress(id));
  return value != nullptr && value->GetType() == kValueTypeInt64 ? value->GetInt64() : -1;
}

void ReelixDeckSubcueEditor::UpdateDurationSubscriptions() {
  // A hidden or unbound editor follows no durations either.
  TableAddressSet<ControlPointValue> fresh;
  if (GetSubscribedAddress() != ControlPointAddress()) {
    for (const ReelixDeckEntryItem* row : GetRows()) {
      const ControlPointAddress address = DurationAddress(row->GetID());
      const ControlPointValue* known = durations_.GetTable().GetValuePointer(address);
      if (fresh.GetTable().PutValue(address, known != nullptr ? *known : ControlPointValue()) != 0) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return;
      }
    }
  }
  // The same addresses keep their subscriptions: edits that move no ID cost no traffic.
  bool same = fresh.GetSize() == durations_.GetSize();
  HashtableIterator<ControlPointAddress, ControlPointValue> keys = fresh.GetTable().MakeIterator();
  for (const ControlPointAddress* key = keys.NextKey(); same && key != nullptr; key = keys.NextKey()) {
    same = durations_.GetTable().ContainsKey(*key);
  }
  if (same) return;
  IControlPointValueUpdateGateway* gateway = GetGatewayInUse();
  gateway->BeginBatch(nullptr);
  // Subscription changes report their own failures; a failed one is not retried.
  if (durations_.GetSize() != 0) (void)gateway->RemoveMixerSubscription(durations_, this);
  durations_.GetTable().SwapContents(fresh.GetTable());
  if (durations_.GetSize() != 0) (void)gateway->AddMixerSubscription(durations_, this);
  (void)gateway->EndBatch();
}

void ReelixDeckSubcueEditor::ControlPointValueUpdated(const ControlPointAddress& address,
                                                      const ControlPointValue& value) {
  SingleAddressSubscriber::ControlPointValueUpdated(address, value);
  ControlPointValue* held = durations_.GetTable().GetValuePointer(address);
  if (held == nullptr || *held == value) return;
  *held = value;
  durationsChanged_ = true;
}

void ReelixDeckSubcueEditor::ControlPointValueUpdatesDone() {
  if (!durationsChanged_) return;
  durationsChanged_ = false;
  UpdateAllReelixDeckEntries();
}

// ---- Update Subcue ----

String ReelixDeckSubcueEditor::UpdateSubcueKey() const {
  char key[32];
  snprintf(key, sizeof(key), "us%li", long(GetSubcueID()));
  return String(key);
}

void ReelixDeckSubcueEditor::UpdateSubcue() {
  if (!subcueMode_) return;
  const int16_t unit = SingleIndexOf(w_.unitsEdit->text());
  const int16_t deck = SingleIndexOf(w_.decksEdit->text());
  if (unit < 0 || deck < 0) return;
  const ControlPointAddress media(component::kReelix, component::kDeck, component::kMedia, unit, deck);
  // The gateway logs a request it cannot send; nothing is retried.
  (void)GetGatewayInUse()->RequestKeyedValues(UpdateSubcueKey(), DeckOneAddress(media), 0, this);
}

void ReelixDeckSubcueEditor::UpdateSubcueAnswered(const ControlPointAddressSetRef& addresses,
                                                  const ControlPointValueSetRef& values) {
  ValueIteratorRef it;
  if (!addresses || !values || values->GetIterator(it) != 0 || !it) return;
  const ControlPointValue* first = it->GetNextValue();
  if (first == nullptr || first->GetType() != kValueTypeMessage || !first->GetMessage()) return;
  const MessageRef plain = DecompressMessage(first->GetMessage());
  ReelixDeckData data;
  if (!plain || data.SetFromMessage(*plain) != 0) return;
  // The subcue takes the deck's contents and keeps its own target.
  IndexRangeSet units;
  IndexRangeSet decks;
  (void)units.SetFromString(String(w_.unitsEdit->text().trimmed().toUtf8().constData()), true);
  (void)decks.SetFromString(String(w_.decksEdit->text().trimmed().toUtf8().constData()), true);
  data.SetUnits(units);
  data.SetDecks(decks);
  data.SetAnyDeck(false);
  (void)LoadDeckData(data, true, false, false);
  EmitDataChanged();
}

// ---- the editor as a value ----

int32_t ReelixDeckSubcueEditor::SaveToMessage(Message& archive, uint32_t flags) const {
  if (!subcueMode_) return SingleAddressSubscriber::SaveToMessage(archive, flags);
  ReelixDeckData data;
  if (WriteDeckData(data, GetRows()) != 0) return -1;
  archive.ClearFields();
  return data.SaveToMessage(archive);
}

int32_t ReelixDeckSubcueEditor::RestoreFromMessage(const Message& archive, uint32_t flags) {
  return RestoreDeckValue(archive, flags, 0);
}

int32_t ReelixDeckSubcueEditor::RestoreDeckValue(const Message& archive, uint32_t flags, int32_t depth) {
  if (depth > kMaxDeckArchiveDepth) return -1;
  MessageRef copy = ObtainMessageFromPool(archive.what);
  if (!copy) return -1;  // the pool has logged
  *copy = archive;
  const MessageRef plain = DecompressMessage(copy);
  if (!plain) return -1;
  if (subcueMode_ && plain->what == kSubscriberArchiveTypeCode) {
    // A dragged deck strip: its deck data is one of the values it archived.
    MessageRef nested;
    for (uint32_t i = 0; plain->ReadMessage("values", i, nested) == 0; ++i) {
      if (nested && RestoreDeckValue(*nested, flags, depth + 1) == 0) return 0;
    }
    ControlPointValue value;
    for (uint32_t i = 0; plain->ReadFlatObject("values", i, value) == 0; ++i) {
      if (value.GetType() == kValueTypeMessage && value.GetMessage() &&
          RestoreDeckValue(*value.GetMessage(), flags, depth + 1) == 0) {
        return 0;
      }
    }
    return -1;
  }
  if (AcceptsSubcueType(plain->what)) {
    ReelixDeckData data;
    if (data.SetFromMessage(*plain) != 0) return -1;
    (void)LoadDeckData(data, true, false, true);
    EmitDataChanged();
    return 0;
  }
  return SingleAddressSubscriber::RestoreFromMessage(archive, flags);
}

String ReelixDeckSubcueEditor::GetArchiveKey() const { return String(kDeckValueKey); }

bool ReelixDeckSubcueEditor::HasAddressText(const String& text) const { return text.FindText(kDeckValueKey) >= 0; }

QMimeData* ReelixDeckSubcueEditor::CreateValueDragData() const {
  Message archive;
  if (SaveToMessage(archive, 0) != 0) return nullptr;
  const String description = GetDescription();
  return NewDragMimeData(0, String(kDeckValueKey), archive,
                         QString::fromUtf8(description.Cstr(), int(description.Length())));
}

void ReelixDeckSubcueEditor::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) {
    OrvSubcueEditor::mousePressEvent(event);
    return;
  }
  QMimeData* data = CreateValueDragData();
  if (data == nullptr) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction);
}

void ReelixDeckSubcueEditor::dragLeaveEvent(QDragLeaveEvent* event) {
  OrvSubcueEditor::dragLeaveEvent(event);
  (void)HandleWidgetDragDrop(2, this, nullptr, true);
}

}  // namespace msgkit
