// TapxDisplayWidget.cpp — deck data in and out, the deck and track subscriptions, file information of drops.
#include "tapxd/TapxDisplayWidget.h"

#include "automation/IAutomationUpdateGateway.h"
#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "editors/DeckEntriesFromDrops.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "tapxd/TapxEntryTiming.h"

#include <QMimeData>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace msgkit {

namespace {

// Keeps a working copy of one deck's entries in step with a compressed control-point value.
// Setting an address refreshes the copy from that value, and the subscriptions are then renewed to
// match the tracks it holds. Arriving values go into the subscription table and mostly just set
// flags, so that collisions and layout are worked out once when the batch of updates is done.
// Edits change the working copy and mark it modified, and a commit sends the whole deck. A drop
// commits at once, then asks the unit for file information and merges the replies in a further
// commit.
constexpr uint32_t kDeckDataWhatCode = MakeTypeCode("dbow");
constexpr int32_t kDeckDataCompressionLevel = 9;
constexpr int32_t kEntriesPerDeck = 128;
// Stands for "no channels" when sorting, so entries without channels and null entries come ahead
// of those whose lowest channel is above -128.
constexpr int16_t kNoSendChannel = -128;

// Shared by all of these widgets. A new value applies from the next drop on; a timer already
// running keeps the interval it was started with.
int32_t trackInfoTimeoutMillis = 5000;

// The channels are not assumed to be sorted: 5, 2, 9 gives 2.
int16_t LowestSendChannel(const ReelixDeckEntry& entry) {
  const Queue<int16_t>& channels = entry.GetChannels();
  if (channels.GetNumItems() == 0) return kNoSendChannel;
  int16_t lowest = channels[0];
  for (uint32_t i = 1; i < channels.GetNumItems(); ++i) lowest = std::min(lowest, channels[i]);
  return lowest;
}

int32_t CompareEntriesByLowestChannel(const ReelixDeckEntryRef* a, const ReelixDeckEntryRef* b, void*) {
  const int16_t ca = *a ? LowestSendChannel(**a) : kNoSendChannel;
  const int16_t cb = *b ? LowestSendChannel(**b) : kNoSendChannel;
  return ca < cb ? -1 : (ca > cb ? 1 : 0);
}

/// The deck data a control-point value carries: 0, or -1 for anything but a readable
/// compressed "dbow" Message.
int32_t ReadDeckValue(const ControlPointValue& value, ReelixDeckData& out) {
  if (value.GetType() != kValueTypeMessage || !value.GetMessage()) return -1;
  // Decompression is capped at the body limit; an oversized payload gives null.
  const MessageRef plain = DecompressMessage(value.GetMessage());
  if (!plain || plain->what != kDeckDataWhatCode) return -1;
  return out.SetFromMessage(*plain);
}

/// The single address and value of a reply; false for any other shape.
bool OnePairReply(const ControlPointAddressSetRef& addresses, const ControlPointValueSetRef& values,
                  ControlPointAddress& address, ControlPointValue& value) {
  uint32_t numValues = 0;
  // A reply comes from outside, so its shape is checked before anything is read: exactly one
  // address and exactly one value.
  if (!addresses || !values || addresses->GetSize() != 1 || values->GetSize(numValues) != 0 || numValues != 1) {
    return false;
  }
  AddressIteratorRef a;
  ValueIteratorRef v;
  if (addresses->GetIterator(a) != 0 || !a || values->GetIterator(v) != 0 || !v) return false;
  const ControlPointAddress* firstAddress = a->GetNextAddress();
  const ControlPointValue* firstValue = v->GetNextValue();
  if (firstAddress == nullptr || firstValue == nullptr) return false;
  // Copied out, because the pointers come from iterators that end with this function.
  address = *firstAddress;
  value = *firstValue;
  return true;
}

// May return null when no set could be created.
ControlPointAddressSetRef OneAddress(const ControlPointAddress& address) {
  Ref<SingleAddressSet> set(CreateEmptyAddressSet(kSingleAddressSetTypeCode));
  if (set) set->SetAddress(address);
  return set;
}

/// The referenced cue (key n) or subcue (key ~n) of an entry, or false.
bool ReferenceKey(const ReelixDeckEntry& entry, int32_t& key) {
  if (entry.GetKind() != kDeckEntryKindCue && entry.GetKind() != kDeckEntryKindSubcue) return false;
  const char* name = entry.GetFileName().Cstr();
  // The file name has to start with a digit; strtol then stops at the first other character, so
  // "12 intro" refers to number 12.
  if (name == nullptr || *name < '0' || *name > '9') return false;
  const int32_t number = int32_t(std::strtol(name, nullptr, 10));
  // Cues and subcues share one table. Cue 12 has key 12 and subcue 12 has key -13; the complement
  // also keeps subcue 0 (-1) apart from cue 0, which a minus sign would not.
  key = entry.GetKind() == kDeckEntryKindCue ? number : ~number;
  return true;
}

}  // namespace

void TapxDisplayWidget::SetTrackInfoTimeoutMillis(int32_t millis) { trackInfoTimeoutMillis = millis; }
int32_t TapxDisplayWidget::GetTrackInfoTimeoutMillis() { return trackInfoTimeoutMillis; }

TapxDisplayWidget::TapxDisplayWidget(IAutomationUpdateGateway* automationGateway,
                                     IControlPointValueUpdateGateway* gateway, IPageController* pageSource,
                                     QWidget* parent)
    : OrvSimpleWidget(nullptr, pageSource, parent),
      IAutomationSubscriber(automationGateway),
      ILabelInfoProvider(this),
      automationGateway_(automationGateway) {
  setFocusPolicy(Qt::StrongFocus);
  // Every paint covers the whole widget, so Qt need not paint the container beneath it
  // first: a position tick then repaints two marker columns and nothing under them.
  setAttribute(Qt::WA_OpaquePaintEvent);
  IControlPointValueSubscriber::SetGateway(gateway, true);
  SetBaseAddress(ControlPointAddress(component::kReelix, component::kDeck, component::kMedia));
  // The fourth address element is the unit and the fifth the deck, so axis 0 steps through units
  // and axis 1 through decks.
  SetOffsetAddress(0, ControlPointAddress(0, 0, 0, 1, 0));
  SetOffsetAddress(1, ControlPointAddress(0, 0, 0, 0, 1));
  // The frame configuration does not depend on the deck, so it is subscribed once here and not in
  // SetSubscribedAddress. A failure is logged and the widget carries on without it.
  const ControlPointAddress config(component::kSystem, component::kConfig);
  const SingleReferenceAddressSet configSet(&config);
  if (GetGatewayInUse()->AddMixerSubscription(configSet, this) != 0) {
    (void)WriteLogLine(kLogWarning, "Reelix timeline: could not subscribe to the frame configuration\n");
  }
  setMouseTracking(true);
  // One timer covers all the file requests of a drop; it must fire once, since TrackInfoTimedOut
  // gives up on whatever is still pending.
  trackInfoTimer_.setSingleShot(true);
  connect(&trackInfoTimer_, &QTimer::timeout, this, [this] { TrackInfoTimedOut(); });
}

TapxDisplayWidget::~TapxDisplayWidget() {
  referenceNames_.Clear();
  frameConfig_ = ConfigRef();
  keyedReplies_.Clear();
  pendingKeyedRequests_.Clear();
  selectedTrackIDs_.Clear();
}

IControlPointValueUpdateGateway* TapxDisplayWidget::ValueGateway() const { return GetGatewayInUse(); }

IAutomationUpdateGateway* TapxDisplayWidget::NodeGateway() const {
  return automationGateway_ != nullptr ? automationGateway_ : GetDefaultAutomationUpdateGateway();
}

// Takes the unit and deck from the subscribed address, so it follows that address at once.
// SetSubscribedAddress relies on this to name the old deck's hold before it switches.
ControlPointAddress TapxDisplayWidget::DeckAddress(int16_t kind) const {
  const ControlPointAddress& own = GetSubscribedAddress();
  return ControlPointAddress(component::kReelix, component::kDeck, kind, own[3], own[4]);
}

// Tracks are numbered through all the decks of a unit, 128 to a deck: track 5 of deck 2 is 128 * 2
// + 5 = 261.
ControlPointAddress TapxDisplayWidget::TrackAddress(int16_t kind, uint8_t t) const {
  const ControlPointAddress& own = GetSubscribedAddress();
  return ControlPointAddress(component::kReelix, component::kTrack, kind, own[3],
                             int16_t(kEntriesPerDeck * own[4] + t));
}

// An unlocked deck reads as kNoTime, so locking and unlocking show up as a change of offset in
// SetDeckData.
int64_t TapxDisplayWidget::LockOffset() const {
  return deckData_.IsLockedToTimeCode() ? deckData_.GetLockTime() : kNoTime;
}

// ---- deck data in ----

void TapxDisplayWidget::RefreshDisplay() {
  // The control-point value wins: an edit that was not committed is dropped here along with its
  // flag.
  deckModified_ = false;
  ReelixDeckData data;
  // A missing or unreadable value shows an empty deck; whatever a failed read left in `data` is
  // thrown away.
  if (ReadDeckValue(GetRawValue(), data) != 0) data = ReelixDeckData();
  SetDeckData(data);
  // Must follow SetDeckData, because the list of track subscriptions is taken from the new
  // entries.
  RenewDeckSubscriptions();
  // Entries may have changed without any subscribed value changing, so the collision check is
  // asked for explicitly.
  valuesChanged_ = true;
  OrvSimpleWidget::RefreshDisplay();
}

// Builds the new table aside, three values for the deck and three for each track in it, so a deck
// with four entries gives 3 + 3 * 4 = 15 addresses. Without a subscribed address the new table
// stays empty, and only the old subscriptions are removed.
void TapxDisplayWidget::RenewDeckSubscriptions() {
  TableAddressSet<ControlPointValue>::Table table;
  ListAddressSet list;
  if (GetSubscribedAddress() != ControlPointAddress()) {
    for (int16_t kind : {component::kPosition, component::kDuration, component::kStatus}) {
      (void)list.GetAddresses().AppendItem(DeckAddress(kind));
    }
    ReelixDeckData::EntryTable::Iterator it(deckData_.GetEntries());
    for (const uint8_t* t = it.NextKey(); t != nullptr; t = it.NextKey()) {
      for (int16_t kind : {component::kDuration, component::kLabel, component::kLoopback}) {
        (void)list.GetAddresses().AppendItem(TrackAddress(kind, *t));
      }
    }
    for (uint32_t i = 0; i < list.GetAddresses().GetNumItems(); ++i) {
      // The empty values matter: ControlPointValueUpdated stores a value only under an address
      // that is already in the table.
      if (table.PutValue(list.GetAddresses()[i], ControlPointValue()) != 0) {
        (void)WriteLogLine(kLogError, "Reelix timeline: out of memory for the subscriptions of deck %i of unit %i\n",
                           int(GetSubscribedAddress()[4]), int(GetSubscribedAddress()[3]));
        break;
      }
    }
  }
  IControlPointValueUpdateGateway* gateway = ValueGateway();
  // One batch: the server sees the old table leave and the new one arrive together.
  gateway->BeginBatch(nullptr);
  // The old table is itself the set being unsubscribed, so this has to come before the swap.
  if (deckSubscriptions_.GetSize() > 0) (void)gateway->RemoveMixerSubscription(deckSubscriptions_, this);
  deckSubscriptions_.GetTable().SwapContents(table);
  // Values of known points arrive inside the subscribe call and land in the new table.
  if (list.GetSize() > 0 && gateway->AddMixerSubscription(list, this) != 0) {
    (void)WriteLogLine(kLogWarning, "Reelix timeline: could not subscribe to the values of deck %i of unit %i\n",
                       int(GetSubscribedAddress()[4]), int(GetSubscribedAddress()[3]));
  }
  (void)gateway->EndBatch();
}

// Replaces the working copy, then everything derived from it: channel order, waveforms, lock
// offset and the names of referenced cues. It neither sends anything nor marks the deck modified;
// a caller that wants it sent does that, as RestoreFromMessage does.
void TapxDisplayWidget::SetDeckData(const ReelixDeckData& data) {
  // Read before the copy is overwritten, so that the signal is emitted only for a real change.
  const int64_t oldLock = LockOffset();
  deckData_.CopyFrom(data);
  (void)deckData_.GetEntries().SortByValue(&CompareEntriesByLowestChannel);
  RebuildPixmapCaches(-1);
  const int64_t newLock = LockOffset();
  if (newLock != oldLock) Q_EMIT TimeCodeLockOffsetChanged(qint64(newLock));

  // Collects the distinct cues and subcues in use. Several entries naming the same cue give one
  // key and so one subscription.
  Hashtable<int32_t, bool> referenced;
  ReelixDeckData::EntryTable::Iterator it(deckData_.GetEntries());
  for (const ReelixDeckEntryRef* entry = it.NextValue(); entry != nullptr; entry = it.NextValue()) {
    int32_t key = 0;
    if (*entry && ReferenceKey(**entry, key)) (void)referenced.PutValue(key, true);
  }
  IAutomationUpdateGateway* gateway = NodeGateway();
  gateway->BeginBatch(nullptr);
  // Keys are gathered first and removed afterwards, so the table does not change while it is being
  // walked.
  Queue<int32_t> gone;
  Hashtable<int32_t, QString>::Iterator names(referenceNames_);
  for (const int32_t* key = names.NextKey(); key != nullptr; key = names.NextKey()) {
    if (!referenced.ContainsKey(*key)) (void)gone.AppendItem(*key);
  }
  for (uint32_t i = 0; i < gone.GetNumItems(); ++i) {
    SubscribeToReference(gone[i], false);
    (void)referenceNames_.RemoveEntry(gone[i]);
  }
  Hashtable<int32_t, bool>::Iterator wanted(referenced);
  for (const int32_t* key = wanted.NextKey(); key != nullptr; key = wanted.NextKey()) {
    if (referenceNames_.ContainsKey(*key)) continue;
    // The key goes in before the subscription, because NodeDataUpdated ignores any key that is not
    // in the table.
    if (referenceNames_.PutValue(*key, QStringLiteral("???")) == 0) SubscribeToReference(*key, true);
  }
  (void)gateway->EndBatch();
}

// A negative `t` means all tracks and 0 to 255 a single one; a larger number only repaints.
void TapxDisplayWidget::RebuildPixmapCaches(int32_t t) {
  const ControlPointAddress& deck = GetSubscribedAddress();
  ReelixDeckData::EntryTable& entries = deckData_.GetEntries();
  const auto rebuild = [&](uint8_t id, const ReelixDeckEntry& entry) {
    (void)waveforms_.RebuildTrack(id, MakeWaveformContentKey(deck[3], deck[4], id, entry));  // logged there
  };
  if (t < 0) {
    // Waveforms of tracks that have left the deck go first; the loop below visits just the entries
    // that still exist.
    waveforms_.RetainTracks([&entries](uint8_t id) {
      const ReelixDeckEntryRef* entry = entries.GetValuePointer(id);
      return entry != nullptr && *entry;
    });
    ReelixDeckData::EntryTable::Iterator it(entries, kHashtableIteratorNoRegister);
    const uint8_t* id = nullptr;
    ReelixDeckEntryRef* entry = nullptr;
    while (it.GetNextKeyAndValue(id, entry) == 0) {
      if (*entry) rebuild(*id, **entry);
    }
  } else if (t <= 255) {
    const ReelixDeckEntryRef* entry = entries.GetValuePointer(uint8_t(t));
    if (entry != nullptr && *entry) {
      rebuild(uint8_t(t), **entry);
    } else {
      waveforms_.ClearTrack(uint8_t(t));
    }
  }
  update();
}

void TapxDisplayWidget::ClearWaveformImage(uint8_t t) {
  const ReelixDeckEntryRef* entry = deckData_.GetEntries().GetValuePointer(t);
  if (entry == nullptr || !*entry) return;
  const ControlPointAddress& deck = GetSubscribedAddress();
  waveforms_.ClearTrack(t);
  // Its bytes go too, so that the next deck value does not bring the image back.
  waveforms_.ForgetContent(MakeWaveformContentKey(deck[3], deck[4], t, **entry));
  update();
}

// The pointer leads into the table, so use it before the next SetDeckData, which may remove the
// name. Null means that no entry refers to that number.
const QString* TapxDisplayWidget::GetReferenceName(int32_t number, bool isSubcue) const {
  return referenceNames_.GetValuePointer(isSubcue ? ~number : number);
}

void TapxDisplayWidget::NodeDataUpdated(const String& path, const MessageRef& data) {
  const int32_t slash = path.LastIndexOfChar('/');
  if (path.Length() == 0 || slash < 0) return;
  const int32_t number = int32_t(std::strtol(path.Cstr() + slash + 1, nullptr, 10));
  const int32_t key = std::strstr(path.Cstr(), "subcues") != nullptr ? ~number : number;
  QString* name = referenceNames_.GetValuePointer(key);
  if (name == nullptr) return;
  String text;
  *name = data && data->ReadString("o_name", text) == 0 ? QString::fromUtf8(text.Cstr()) : QStringLiteral("???");
}

// ---- deck data out ----

void TapxDisplayWidget::CommitDeckChanges(bool sendNow) {
  // Nothing is sent without the flag, so whoever changes the working copy has to set deckModified_
  // before calling this.
  if (!deckModified_) return;
  const ControlPointAddress& own = GetSubscribedAddress();
  const MessageRef archive = ObtainMessageFromPool(kDeckDataWhatCode);
  MessageRef compressed;
  if (!archive || deckData_.SaveToMessage(*archive) != 0 ||
      !(compressed = CompressMessage(archive, kDeckDataCompressionLevel, true))) {
    // The edit stays in the working copy (still modified) for the next commit.
    (void)WriteLogLine(kLogError, "Reelix timeline: could not build the deck data of deck %i of unit %i; "
                                  "the edit is kept and sent with the next commit\n",
                       int(own[4]), int(own[3]));
    return;
  }
  const ControlPointValue value(compressed);
  // An immediate commit goes straight to the gateway; the other way hands the value to the
  // subscriber base class.
  if (sendNow) {
    const SingleAddressSet addresses(own);
    const SingleValueSet values(value);
    if (ValueGateway()->SetControlPointValues(addresses, values, this, 0) != 0) {
      (void)WriteLogLine(kLogError, "Reelix timeline: could not send the deck data of deck %i of unit %i\n",
                         int(own[4]), int(own[3]));
    }
  } else {
    SetRawValue(value, 0);
  }
  deckModified_ = false;
  // Forced, because an edit can create or remove overlaps without any subscribed value having
  // changed.
  UpdateCollidingEntries(true);
}

// Takes the archive as deck data first. Any other archive, and one that cannot be read as a deck,
// is left to the base class, after which the display is read again.
int32_t TapxDisplayWidget::RestoreFromMessage(const Message& archive, uint32_t archiveFlags) {
  if (archive.what == kDeckDataWhatCode) {
    const MessageRef copy = ObtainMessageFromPool();
    // Filled aside first, so that an archive that fails to read leaves the working copy as it was.
    ReelixDeckData data;
    if (copy) {
      copy->AssignFrom(archive);
      const MessageRef plain = DecompressMessage(copy);
      if (plain && plain->what == kDeckDataWhatCode && data.SetFromMessage(*plain) == 0) {
        SetDeckData(data);
        // Must be set before the commit, which returns at once for an unmodified deck.
        deckModified_ = true;
        CommitDeckChanges(true);
        return 0;
      }
    }
  }
  if (SingleAddressSubscriber::RestoreFromMessage(archive, archiveFlags) != 0) return -1;
  RefreshDisplay();
  return 0;
}

int32_t TapxDisplayWidget::CollectAddressValues(ControlPointValueTable& table, int32_t sendFlags) const {
  (void)sendFlags;
  ControlPointAddress address = ComputeEffectiveAddress(false);
  // A second form of the effective address is tried when the first is empty; if both are, there is
  // nothing to collect and that counts as success.
  if (address == ControlPointAddress()) address = ComputeEffectiveAddress(true);
  if (address == ControlPointAddress()) return 0;
  const ControlPointAddress position(component::kReelix, component::kDeck, component::kPosition, address[3],
                                    address[4]);
  const ControlPointValue* value = deckSubscriptions_.GetTable().GetValuePointer(position);
  // The recall position and the unit and deck ranges belong only in the collected value, so they
  // are set on a copy. A position not yet known is stored as 0.
  ReelixDeckData copy(deckData_);
  copy.SetRecallPosition(value != nullptr ? value->GetInt64(0) : 0);
  IndexRangeSet unit;
  IndexRangeSet deck;
  if (unit.AppendRange(IndexRange(address[3], address[3])) != 0 ||
      deck.AppendRange(IndexRange(address[4], address[4])) != 0) {
    return -1;
  }
  copy.SetUnits(unit);
  copy.SetDecks(deck);
  const MessageRef archive = ObtainMessageFromPool(kDeckDataWhatCode);
  if (!archive || copy.SaveToMessage(*archive) != 0) return 0;
  const MessageRef compressed = CompressMessage(archive, kDeckDataCompressionLevel, true);
  if (!compressed) return 0;
  return table.PutValue(address, ControlPointValue(compressed));
}

// ---- subscribed values ----

const ControlPointValue* TapxDisplayWidget::GetSubscribedValue(const ControlPointAddress& address) const {
  return deckSubscriptions_.GetTable().GetValuePointer(address);
}

namespace {

bool IsRecordingStatus(const ControlPointValue& status) {
  return status.GetType() == kValueTypeInt32 && status.GetInt32() == 3;
}

}  // namespace

// Sorts an update by address: configuration, hold, status, position, then the other stored values.
// `stored` is null for an address outside the subscription table, such as the deck's own value,
// which the base class has been given already; that just marks the layout. An unchanged position
// or track value does the same.
void TapxDisplayWidget::ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) {
  OrvSimpleWidget::ControlPointValueUpdated(address, value);
  if (address[0] == component::kSystem && address[1] == component::kConfig) {
    // A value of another type clears the configuration instead of leaving the old one in force.
    frameConfig_ = value.GetType() == kValueTypeConfig ? value.GetConfig() : ConfigRef();
    UpdateChannelCount();
    layoutDirty_ = true;
    return;
  }
  const ControlPointAddress& own = GetSubscribedAddress();
  if (own != ControlPointAddress() && address == DeckAddress(component::kHold)) {
    deckHold_ = value.GetBool(false);
    update();
    layoutDirty_ = true;
    return;
  }
  ControlPointValue* stored = deckSubscriptions_.GetTable().GetValuePointer(address);
  const bool isStatus =
      address[0] == component::kReelix && address[1] == component::kDeck && address[2] == component::kStatus;
  if (stored != nullptr && *stored != value && isStatus) {
    // The status only tints the tracks while recording: a repaint when that starts or
    // ends; no entry lengths and no layout depend on it.
    const bool wasRecording = IsRecordingStatus(*stored);
    *stored = value;
    if (value.GetType() == kValueTypeInt32) {
      // Status 3 sets the flag and 2 clears it; any other status leaves it, so going from 3 to 1
      // keeps it set until a 2 or a new address.
      if (value.GetInt32() == 2) deckStatusFlag_ = false;
      if (value.GetInt32() == 3) deckStatusFlag_ = true;
    }
    if (IsRecordingStatus(value) != wasRecording) update();
    return;
  }
  if (stored != nullptr && *stored != value) {
    // The old position is needed after the overwrite, because the marker has to be erased there as
    // well as drawn at the new place.
    const int64_t before = stored->GetType() == kValueTypeInt64 ? stored->GetInt64() : kNoTime;
    *stored = value;
    // The position moves all through playback: it repaints the marker, never the layout
    // nor the entries (their lengths do not depend on it).
    if (address[0] == component::kReelix && address[1] == component::kDeck && address[2] == component::kPosition) {
      UpdatePositionMarker(before);
      UpdatePositionMarker(value.GetType() == kValueTypeInt64 ? value.GetInt64() : kNoTime);
      return;
    }
    // Entry lengths may depend on this value, so UpdateCollidingEntries has to run at the end of
    // the batch.
    valuesChanged_ = true;
  }
  if (stored != nullptr && isStatus) return;  // the same status again
  layoutDirty_ = true;
}

// The marker's triangle reaches 6 pixels either side of its time; one more for the pen.
constexpr int32_t kPositionMarkerHalfWidth = 7;

void TapxDisplayWidget::UpdatePositionMarker(int64_t time) {
  // Only the marker's column repaints on a position tick: the rows behind it stay.
  if (time < 0 || time == kNoTime) return;  // no marker drawn
  const int32_t x = TimeToX(time);
  if (x < 0) return;  // left of the view: not drawn either
  // Outside per-track mode the time area starts right of the label column. With a column of 80 and
  // x = 100 the marker is centred on 180, and the repaint covers 15 pixels, 173 to 187.
  const int32_t left = (perTrackMode_ ? 0 : labelColumnWidth_) + x - kPositionMarkerHalfWidth;
  update(QRect(left, 0, 2 * kPositionMarkerHalfWidth + 1, height()));
}

// However many values a batch brought, collisions and layout are handled once here. The collision
// check has its own flag, so it runs even when the layout is unchanged.
void TapxDisplayWidget::ControlPointValueUpdatesDone() {
  UpdateCollidingEntries(false);
  if (!layoutDirty_) return;
  // Cleared before the signals go out, so that a change made by one of their receivers is not
  // lost.
  layoutDirty_ = false;
  UpdateHorizontalScrollBar();
  EmitVerticalScaleOffset();
  Q_EMIT HorizontalAxisChanged();
}

// The order matters: the old hold is unsubscribed while GetSubscribedAddress still names the old
// deck, then the base class switches, and the new hold is built from the argument.
void TapxDisplayWidget::SetSubscribedAddress(const ControlPointAddress& address) {
  deckStatusFlag_ = false;
  IControlPointValueUpdateGateway* gateway = ValueGateway();
  if (GetSubscribedAddress() != ControlPointAddress()) {
    const ControlPointAddress hold = DeckAddress(component::kHold);
    const SingleReferenceAddressSet set(&hold);
    (void)gateway->RemoveMixerSubscription(set, this);  // gone either way
  }
  // The new deck counts as not held until its own value arrives.
  deckHold_ = false;
  waveforms_.ClearAllCaches();  // another deck: none of these waveforms are shown
  OrvSimpleWidget::SetSubscribedAddress(address);
  if (address != ControlPointAddress()) {
    const ControlPointAddress hold(component::kReelix, component::kDeck, component::kHold, address[3], address[4]);
    const SingleReferenceAddressSet set(&hold);
    if (gateway->AddMixerSubscription(set, this) != 0) {
      (void)WriteLogLine(kLogWarning, "Reelix timeline: could not subscribe to the hold of deck %i of unit %i\n",
                         int(address[4]), int(address[3]));
    }
  }
  // File information still on its way belongs to track numbers of the old deck. With the keys
  // gone, KeyedValuesReceived drops late replies instead of merging them into the new deck.
  pendingKeyedRequests_.Clear();
  keyedReplies_.Clear();
  trackInfoTimer_.stop();
  UpdateChannelCount();
  // The deck and track subscriptions follow the address even before its value arrives.
  RefreshDisplay();
}

// ---- values of the deck and its tracks ----

int64_t TapxDisplayWidget::GetDeckDuration() const {
  const ControlPointValue* v = GetSubscribedValue(DeckAddress(component::kDuration));
  return v != nullptr ? v->GetInt64(0) : 0;
}

int32_t TapxDisplayWidget::GetDeckStatus() const {
  const ControlPointValue* v = GetSubscribedValue(DeckAddress(component::kStatus));
  return v != nullptr ? v->GetInt32(0) : 0;
}

// An unknown position is kNoTime and not 0, since 0 is a real place on the timeline where a marker
// would be drawn.
int64_t TapxDisplayWidget::GetDeckPosition() const {
  const ControlPointValue* v = GetSubscribedValue(DeckAddress(component::kPosition));
  return v != nullptr ? v->GetInt64(kNoTime) : kNoTime;
}

// -1 means that the length is not known, which keeps it apart from a file of length 0.
int64_t TapxDisplayWidget::GetTrackFileDuration(uint8_t t) const {
  const ControlPointValue* v = GetSubscribedValue(TrackAddress(component::kDuration, t));
  return v != nullptr ? v->GetInt64(-1) : -1;
}

int64_t TapxDisplayWidget::ComputeEntryPlayLength(uint8_t t, const ReelixDeckEntry& entry) const {
  const int64_t loops = EntryLoopCount(GetSubscribedValue(TrackAddress(component::kLoopback, t)), entry.GetLoops());
  // The qualifier selects the free function; unqualified, the name would find this method.
  // UpdateCollidingEntries does not mark an entry whose length comes out negative.
  return msgkit::ComputeEntryPlayLength(entry, GetTrackFileDuration(t), loops);
}

EntryTimeline TapxDisplayWidget::GetEntryTimeline(uint8_t t, const ReelixDeckEntry& entry) const {
  const int64_t loops = EntryLoopCount(GetSubscribedValue(TrackAddress(component::kLoopback, t)), entry.GetLoops());
  return ComputeEntryTimeline(deckData_.GetPlayOffset(), entry, ComputeEntryPlayLength(t, entry), loops);
}

// Gives the visible part of an entry relative to the entry's own start. An entry from 10 s to 40 s
// in a view from 15 s to 30 s gives start 5 s and end 20 s. Returns -1, with the outputs
// untouched, when there is no entry or none of it is in view.
int32_t TapxDisplayWidget::GetEntryVisibleSpan(uint8_t t, int64_t& start, int64_t& end, int32_t& width) const {
  const ReelixDeckEntryRef* entry = deckData_.GetEntries().GetValuePointer(t);
  if (entry == nullptr || !*entry) return -1;
  const EntryTimeline timeline = GetEntryTimeline(t, **entry);
  const int64_t from = std::max(timeline.start, visibleStart_);
  const int64_t to = std::min(timeline.end, XToTime(GetTimeAreaWidth()));
  if (to <= from) return -1;
  // The + 1 counts both edge columns, so a span that falls on a single pixel is 1 wide. The
  // subtraction is done in 64 bits because two far-apart pixel positions could overflow 32.
  width = std::max(0, int32_t(int64_t(TimeToX(to)) - TimeToX(from) + 1));
  start = from - timeline.start;
  end = to - timeline.start;
  return 0;
}

// `n` follows the table's order, which SetDeckData sorts by lowest send channel, so it is not a
// track number. `id` is left alone when `n` is past the end.
const ReelixDeckEntry* TapxDisplayWidget::GetEntryByIndex(uint32_t n, uint8_t& id) const {
  const ReelixDeckData::EntryTable& entries = deckData_.GetEntries();
  if (n >= entries.GetNumItems()) return nullptr;
  id = *entries.GetKeyAt(n);
  return entries.GetValuePointer(id)->GetItem();
}

void TapxDisplayWidget::UpdateCollidingEntries(bool force) {
  // Without `force` the work is done only if a value that may affect lengths has changed, which
  // spares it on position ticks.
  if (!force && !valuesChanged_) return;
  valuesChanged_ = false;
  collidingTrackIDs_.Clear();
  // Each entry's length once (it reads three subscribed values), then every pair.
  struct Timed {
    uint8_t id;
    const ReelixDeckEntry* entry;
    int64_t length;
  };
  std::vector<Timed> timed;
  timed.reserve(deckData_.GetEntries().GetNumItems());
  ReelixDeckData::EntryTable::Iterator it(deckData_.GetEntries());
  const uint8_t* id = nullptr;
  ReelixDeckEntryRef* entry = nullptr;
  while (it.GetNextKeyAndValue(id, entry) == 0) {
    if (*entry) timed.push_back({*id, entry->GetItem(), ComputeEntryPlayLength(*id, **entry)});
  }
  for (const Timed& a : timed) {
    // Disabled entries and those of unknown length are not marked themselves, but still take part
    // as `b`, where EntriesCollide decides.
    if (!a.entry->IsEnabled() || a.length < 0) continue;
    for (const Timed& b : timed) {
      // Only `a` is marked, and one hit is enough; `b` gets its own turn in the outer loop.
      if (a.id != b.id && EntriesCollide(*a.entry, a.length, *b.entry, b.length)) {
        (void)collidingTrackIDs_.PutValue(a.id, true);
        break;
      }
    }
  }
  update();
}

// ---- file information of dropped files ----

int32_t TapxDisplayWidget::DropIntoDeck(const QMimeData* mimeData, int64_t time, int32_t firstChannel) {
  // A new drop gives up on the file information of the one before, so replies still to come for it
  // no longer find their key.
  pendingKeyedRequests_.Clear();
  keyedReplies_.Clear();
  trackInfoTimer_.stop();
  if (!ComputeEnabledState()) return -1;
  NewDeckEntryTable added;
  bool filesAdded = false;
  bool contentFlag = false;
  // On a copy: a drop that fails half-way (a full deck) leaves no entries behind for the
  // next commit to send.
  ReelixDeckData scratch = deckData_;
  if (InsertDeckEntriesFromMimeData(mimeData, scratch, &added, firstChannel, filesAdded, time, true, contentFlag) !=
      0) {
    return -1;
  }
  deckData_ = scratch;
  // A drop that added no entries ends here, with nothing requested and nothing sent.
  if (added.GetNumItems() == 0) return 0;
  const ControlPointAddress info(component::kReelix, component::kTrack, component::kPath, component::kLabel,
                                 GetSubscribedAddress()[3]);
  NewDeckEntryTable::Iterator it(added);
  const uint8_t* id = nullptr;
  ReelixDeckEntryRef* entry = nullptr;
  while (it.GetNextKeyAndValue(id, entry) == 0) {
    if (!*entry) continue;
    const String key = String(kTrackInfoKeyPrefix) + (*entry)->GetFileName();
    // A file dropped twice at once is asked for once, under the first track that names it. The key
    // is stored before the request, so that the reply finds it however soon it comes.
    if (pendingKeyedRequests_.ContainsKey(key) || pendingKeyedRequests_.PutValue(key, *id) != 0) continue;
    if (ValueGateway()->RequestKeyedValues(key, OneAddress(info), 0, this) != 0) {
      (void)pendingKeyedRequests_.RemoveEntry(key);
    }
  }
  if (pendingKeyedRequests_.GetNumItems() > 0) trackInfoTimer_.start(trackInfoTimeoutMillis);
  deckModified_ = true;
  // The entries are sent right away with what is known so far. The merge commits again once file
  // information has arrived.
  CommitDeckChanges(true);
  return 0;
}

// Deck content is tried first, by building data that is then thrown away; anything else is judged
// as an ordinary control-widget drop.
bool TapxDisplayWidget::CanAcceptDrop(const QMimeData* mimeData) {
  if (mimeData == nullptr || !ComputeEnabledState()) return false;
  bool contentFlag = false;
  if (CreateDeckDataFromMimeData(mimeData, true, contentFlag)) return true;
  return ControlWidgetDragDrop(0, *this, mimeData);
}

void TapxDisplayWidget::KeyedValuesReceived(const String& key, const ControlPointAddressSetRef& addresses,
                                            const ControlPointValueSetRef& values) {
  uint8_t id = 0;
  // An unknown key is a reply nobody waits for any more, after a timeout, a new drop or a change
  // of address. Otherwise the removal also yields the track it was asked for.
  if (pendingKeyedRequests_.RemoveEntry(key, &id) != 0) return;
  ControlPointAddress address;
  ControlPointValue value;
  const ControlPointAddress info(component::kReelix, component::kTrack, component::kPath, component::kLabel,
                                 GetSubscribedAddress()[3]);
  ReelixDeckData reply;
  // The reply has to be one value at the requested address, holding a deck with exactly one entry.
  // A bad reply is dropped but still counts as answered, so it does not hold up the merge.
  if (OnePairReply(addresses, values, address, value) && address == info && ReadDeckValue(value, reply) == 0 &&
      reply.GetEntries().GetNumItems() == 1 && *reply.GetEntries().GetFirstValue()) {
    (void)keyedReplies_.PutValue(id, *reply.GetEntries().GetFirstValue());
  }
  if (pendingKeyedRequests_.GetNumItems() == 0) MergeTrackInfoReplies();
}

// Gives up on the files that did not answer and merges the replies that did come, so one silent
// file does not cost the others their information.
void TapxDisplayWidget::TrackInfoTimedOut() {
  Hashtable<String, uint8_t>::Iterator it(pendingKeyedRequests_);
  for (const String* key = it.NextKey(); key != nullptr; key = it.NextKey()) {
    (void)WriteLogLine(kLogWarning, "Reelix timeline: unit %i gave no file information for \"%s\" within %i ms\n",
                       int(GetSubscribedAddress()[3]), key->Cstr() + std::strlen(kTrackInfoKeyPrefix),
                       int(trackInfoTimeoutMillis));
    (void)ValueGateway()->CancelKeyedValues(*key, this);
  }
  pendingKeyedRequests_.Clear();
  MergeTrackInfoReplies();
}

void TapxDisplayWidget::MergeTrackInfoReplies() {
  trackInfoTimer_.stop();
  // Without any replies there is nothing new to send, and the first commit stands.
  if (keyedReplies_.GetNumItems() == 0) return;
  ReelixDeckData::TrackCountTable counts;
  Hashtable<uint8_t, ReelixDeckEntryRef>::Iterator it(keyedReplies_);
  const uint8_t* id = nullptr;
  ReelixDeckEntryRef* reply = nullptr;
  while (it.GetNextKeyAndValue(id, reply) == 0) {
    (void)counts.PutValue(*id, int32_t((*reply)->GetChannels().GetNumItems()));
    ReelixDeckEntryRef* entry = deckData_.GetEntries().GetValuePointer(*id);
    // The track may have been removed from the deck while its reply was on the way.
    if (entry == nullptr || !*entry) continue;
    (*entry)->SetPlayAt((*reply)->GetPlayAt());
    // A length of 0 or less tells nothing, so the entry keeps the hint it has.
    if ((*reply)->GetLengthHint() > 0) (*entry)->SetLengthHint((*reply)->GetLengthHint());
  }
  // How many channels each file has is known only from the replies, so channels are assigned again
  // here for all of them together.
  if (deckData_.ReassignChannels(counts) != 0) return;  // logged
  // Emptied before the commit, so the same replies cannot be merged a second time.
  keyedReplies_.Clear();
  deckModified_ = true;
  CommitDeckChanges(true);
}

}  // namespace msgkit
