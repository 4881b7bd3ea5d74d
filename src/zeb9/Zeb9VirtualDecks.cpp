// Zeb9VirtualDecks.cpp — emulated playback decks: deck clocks, loading, triggers, completion and deck commands.
#include "zeb9/Zeb9SubscriptionScheduler.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/IndexRangeSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/TypedAssignment.h"
#include "msgkit/regex/StringMatcher.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "support/FrameParameterConversion.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace msgkit {

namespace {

// INT64_MAX carries two meanings here: no position was given, and a length or end that is unknown.
// Code that computes a real position or sum has to keep it from wrapping or turning into this
// value by chance.
constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
constexpr uint64_t kDeckPulseMicros = 100000;
constexpr int32_t kNumDecksPerUnit = 32;
// Track values of all decks of a unit share one index range, and each deck starts 128 further on.
// Entry 7 of deck 3 is track 3 * 128 + 7 = 391.
constexpr int32_t kEntryIndexStride = 128;
constexpr int32_t kCompressionLevel = 9;

// Deck command kinds that move the position relative to the current one.
constexpr int8_t kCommandBackward = 125;  // '}'
constexpr int8_t kCommandForward = 126;   // '~'
// Applies the command's assignment text to each matching deck.
constexpr int8_t kCommandAssign = 127;
// With an assignment to a deck's media, this option means the deck itself, any other
// option the entry of that id.
constexpr uint8_t kOptionWholeDeck = 127;
// Frame parameter (after the kind) of a deck's media.
constexpr int16_t kFrameDeckMediaParameter = 1;

// The unit sits at component 3 and the deck at component 4. ApplyVirtualDeckRules reads them back
// from the same places, so the two must change together.
ControlPointAddress DeckAddress(int16_t what, int32_t unit, int32_t deck) {
  return ControlPointAddress(component::kReelix, component::kDeck, what, static_cast<int16_t>(unit),
                             static_cast<int16_t>(deck));
}

ControlPointAddress TrackAddress(int16_t what, int32_t unit, int32_t index) {
  return ControlPointAddress(component::kReelix, component::kTrack, what, static_cast<int16_t>(unit),
                             static_cast<int16_t>(index));
}

// Inverse of MakeDeckKey. The shift is done unsigned so that a key with its top bit set does not
// drag the sign down into the unit. Unit 2, deck 5 packs to 131077, which gives 2 here and 5 from
// the low 16 bits.
int32_t DeckUnit(int32_t deckKey) { return static_cast<int32_t>(static_cast<uint32_t>(deckKey) >> 16); }
int32_t DeckIndex(int32_t deckKey) { return deckKey & 0xFFFF; }

// Sum that saturates at none instead of wrapping; none in stays none.
int64_t AddSamples(int64_t a, int64_t b) {
  if (a == kNone || b == kNone) return kNone;
  int64_t sum = 0;
  // A signed sum can only overflow when both operands have the same sign, so the sign of b alone
  // tells which end was passed. Too large becomes none, too small becomes the lowest int64.
  if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? kNone : std::numeric_limits<int64_t>::min();
  return sum;
}

// A recall entry's file name read as a decimal number; text that is no number reads as 0.
int32_t RecallNumber(const String& text) {
  const char* p = text.Cstr();
  while (*p == ' ' || *p == '\t') ++p;
  // std::from_chars accepts a minus sign but no plus sign, so a leading plus is skipped by hand.
  // "+12" reads as 12, "12abc" also as 12, and a number too large for int32 leaves the 0 set
  // below.
  if (*p == '+') ++p;
  int32_t number = 0;
  (void)std::from_chars(p, p + strlen(p), number);  // failure leaves 0
  return number;
}

// The deck data a Media value holds (compressed or not); null for anything else.
ReelixDeckDataRef ReadDeckData(const ControlPointValue& value) {
  if (value.GetType() != kValueTypeMessage || value.GetMessage().GetItem() == nullptr) return ReelixDeckDataRef();
  const MessageRef archive = DecompressMessage(value.GetMessage());
  if (archive.GetItem() == nullptr) return ReelixDeckDataRef();
  ReelixDeckData* data = NewObject<ReelixDeckData>();
  if (data == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return ReelixDeckDataRef();
  }
  // The reference takes ownership before the parse, so the early return after a failed
  // SetFromMessage releases the new object.
  const ReelixDeckDataRef ref(data);
  if (data->SetFromMessage(*archive.GetItem()) != 0) return ReelixDeckDataRef();
  return ref;
}

// A deck command's assignment text ("address = typed value") applied to one deck.
void ApplyDeckAssignment(Zeb9SubscriptionScheduler& scheduler, const Zeb9SubscriptionScheduler::DeckCommand& command,
                         int32_t unit, int32_t deck) {
  ControlPointAddress frameAddress;
  ControlPointValue frameValue;
  if (ParseTypedAssignment(command.assignment, frameAddress, frameValue, deck, unit, kTargetCueEngine,
                           command.option) != 0) {
    WriteLogLine(kLogWarning, "Deck command assignment [%s] does not parse; ignored\n", command.assignment.Cstr());
    return;
  }
  ControlPointAddress address;
  // This first conversion passes no values and only resolves the address. The media branch below
  // needs it to find the stored value, and an assignment that maps to nothing ends here before
  // anything is read or changed.
  if (ConvertFrameToControlPoint(frameAddress, address, nullptr, nullptr, nullptr) < 0) {
    WriteLogLine(kLogWarning, "Deck command assignment [%s] names no control point; ignored\n",
                 command.assignment.Cstr());
    return;
  }

  if (frameAddress[1] == kFrameDeckMediaParameter && frameValue.GetType() == kValueTypeBool) {
    // A bool on a deck's media switches the deck or one of its entries: the media the
    // assignment names is read, changed and stored back whole. A flag meant for media
    // that is absent or unreadable, or for an entry the deck lacks, changes nothing.
    const ControlPointValue* media = scheduler.GetLocalValueTable().GetValuePointer(address);
    const ReelixDeckDataRef data = media != nullptr ? ReadDeckData(*media) : ReelixDeckDataRef();
    if (data.GetItem() == nullptr) return;
    // Option 127 switches the deck as a whole. Any other option is looked up as an entry id, so
    // option 5 switches entry 5 and leaves the deck's own flag alone.
    if (command.option == kOptionWholeDeck) {
      data.GetItem()->SetEnabled(frameValue.GetBool());
    } else {
      ReelixDeckEntryRef* entry = data.GetItem()->GetEntries().GetValuePointer(command.option);
      if (entry == nullptr || entry->GetItem() == nullptr) return;
      entry->GetItem()->SetEnabled(frameValue.GetBool());
    }
    // ReadDeckData built a separate object, so the flag was changed on a private copy. It takes
    // effect only once the whole archive is saved, compressed and stored; a failure on the way
    // returns with the old media still in place.
    const MessageRef archive = GetMessageFromPool();
    if (archive.GetItem() == nullptr || data.GetItem()->SaveToMessage(*archive.GetItem()) != 0) return;
    const MessageRef compressed = CompressMessage(archive, kCompressionLevel, true);
    if (compressed.GetItem() == nullptr) return;
    frameValue.SetMessage(compressed);
  }

  ControlPointValue value;
  // The second conversion carries the value. By now a bool meant for deck media has been replaced
  // with the complete compressed archive, so what gets stored is always media and not a bare flag.
  if (ConvertFrameToControlPoint(frameAddress, address, &frameValue, &value, nullptr) < 0) return;
  (void)scheduler.SetLocalValueAt(address, value);  // a refused store keeps the old value, as any failed set does
}

}  // namespace

uint64_t Zeb9SubscriptionScheduler::DeckClockNow() const {
  return deckClock_ != nullptr ? deckClock_(deckClockContext_) : CurrentRunTimeMicros();
}

// Ties the current clock reading to the stored Position, from which AdvanceDecks later computes
// how far the deck has run. Position must therefore be stored before this is called; without one
// the deck starts at 0. An entry already running under the same key is replaced, which restarts
// its clock.
void Zeb9SubscriptionScheduler::EnterRunningDeck(int32_t unit, int32_t deck) {
  const ControlPointValue* position = localValues_.GetValuePointer(DeckAddress(component::kPosition, unit, deck));
  const int64_t startPosition = position != nullptr ? position->GetInt64(0) : 0;
  const tapxd::TapxRunTimeBase base(static_cast<int64_t>(DeckClockNow()), startPosition);
  if (runningDecks_.PutValue(MakeDeckKey(unit, deck), base) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
}

// Reacts to a value change by keeping runningDecks_ in step with Position, Hold, Status and Media.
// It sets further values itself, which can lead back into these rules; stopDepth_ and
// pulseStoreDepth_ tell the nested calls which reactions to leave out.
void Zeb9SubscriptionScheduler::ApplyVirtualDeckRules(const ControlPointAddress& address,
                                                      const ControlPointValue& newValue,
                                                      ControlPointValueTable* changes) {
  using namespace component;
  // Nested sets below may grow the table the caller's value lives in.
  const ControlPointValue value(newValue);
  // A Master address holds the property at component 3 and the unit at component 4. It fans out to
  // decks 0 to 31 of that unit, one ordinary set each, so the per-deck rules below apply to each
  // deck.
  if (address[0] == kMaster && address[1] == kReelix && address[2] == kDeck) {
    for (int32_t d = 0; d < kNumDecksPerUnit; ++d) {
      const ControlPointAddress deckAddress(kReelix, kDeck, address[3], address[4], static_cast<int16_t>(d));
      (void)SetLocalValueAt(deckAddress, value);  // a failed deck keeps its old value; the others still apply
    }
    return;
  }
  if (address[0] != kReelix || address[1] != kDeck) return;
  const int32_t unit = address[3];
  const int32_t deck = address[4];
  if (unit < 0 || deck < 0 || deck >= kNumDecksPerUnit) return;
  const int32_t key = MakeDeckKey(unit, deck);

  switch (address[2]) {
    case kPosition: {
      tapxd::TapxRunTimeBase* base = runningDecks_.GetValuePointer(key);
      // A Position set from elsewhere moves a running deck: its clock restarts now at the new
      // position. Positions stored by the pulse came from that clock and must not restart it. A
      // deck that is not running has no entry, and the value simply waits for EnterRunningDeck.
      if (base != nullptr && value.GetType() == kValueTypeInt64 && pulseStoreDepth_ == 0) {
        *base = tapxd::TapxRunTimeBase(static_cast<int64_t>(DeckClockNow()), value.GetInt64());
      }
      return;
    }
    case kHold:
    case kStatus: {
      const bool settingHold = address[2] == kHold;
      const ControlPointValue* storedHold = localValues_.GetValuePointer(DeckAddress(kHold, unit, deck));
      const ControlPointValue* storedStatus = localValues_.GetValuePointer(DeckAddress(kStatus, unit, deck));
      // Whether a deck runs depends on Hold and Status together. The one being set comes from the
      // new value and the other from the table, so both orders of setting them end in the same
      // state.
      const ControlPointValue* hold = settingHold ? &value : storedHold;
      const ControlPointValue* status = settingHold ? storedStatus : &value;
      if (status != nullptr && status->GetType() != kValueTypeUnset) {
        const bool held = hold != nullptr && hold->GetBool(false);
        const int32_t statusCode = status->GetType() == kValueTypeInt32 ? status->GetInt32() : -1;
        // A deck runs only with Status 2 or 3 and no Hold. Setting Hold on a deck with Status 2
        // drops it from the running table but leaves Status and Position alone; clearing Hold
        // enters it again at the stored Position, so it resumes where it paused.
        if (!held && (statusCode == 2 || statusCode == 3)) {
          EnterRunningDeck(unit, deck);
          return;
        }
        (void)runningDecks_.RemoveEntry(key);  // absent is fine
        // Status 0 without Hold also rewinds the deck to 0. StopDeck raises stopDepth_ to suppress
        // this, since it may have just stored a position that has to survive the stop.
        if (!held && statusCode == 0 && stopDepth_ == 0) {
          (void)SetLocalValueAt(DeckAddress(kPosition, unit, deck), ControlPointValue(int64_t(0)));
        }
        return;
      }
      (void)runningDecks_.RemoveEntry(key);  // absent is fine
      return;
    }
    case kMedia: {
      if (changes == nullptr) return;
      // While local-only values are applied, a deck with Isolate set is not loaded from the new
      // media, so its track values, Duration, triggers and running state stay as they were. Media
      // set in any other way loads even an isolated deck.
      if (IsApplyingLocalOnlyValues()) {
        const ControlPointValue* isolate = localValues_.GetValuePointer(DeckAddress(kIsolate, unit, deck));
        if (isolate != nullptr && isolate->GetBool(false)) return;
      }
      const ReelixDeckDataRef data = ReadDeckData(value);
      if (data.GetItem() == nullptr) return;
      // Only a local-only change passes start as true. Other media changes refresh the deck's
      // derived values without moving its position or starting it.
      LoadDeck(unit, deck, data, *changes, IsApplyingLocalOnlyValues());
      return;
    }
    default:
      return;
  }
}

// Works in two parts: first the derived values of each entry and of the deck are refreshed, then,
// if asked, the deck is positioned and started. Values go through StoreLocalValue, which collects
// them in the caller's table for delivery, so the running table has to be updated here by hand.
void Zeb9SubscriptionScheduler::LoadDeck(int32_t unit, int32_t deck, const ReelixDeckDataRef& dataRef,
                                         ControlPointValueTable& changes, bool start) {
  using namespace component;
  if (dataRef.GetItem() == nullptr || unit < 0 || deck < 0 || deck >= kNumDecksPerUnit) return;
  const ReelixDeckData& data = *dataRef.GetItem();
  const ReelixDeckData::EntryTable& entries = data.GetEntries();
  const bool deckEnabled = data.IsEnabled();
  const int64_t offset = data.GetPlayOffset();
  if (entries.HasItems()) EnsureQuilDiskUpToDate(unit);

  int64_t deckDuration = 0;
  DeckTriggerList triggers;
  auto it = entries.MakeIterator();
  for (const uint8_t* id = it.NextKey(); id != nullptr; id = it.NextKey()) {
    const ReelixDeckEntryRef* entryRef = entries.GetValuePointer(*id);
    if (entryRef == nullptr || entryRef->GetItem() == nullptr) continue;
    const ReelixDeckEntry& entry = *entryRef->GetItem();
    const int32_t index = deck * kEntryIndexStride + *id;
    // An entry that is not playing still gets its track values written, with an empty label and
    // one channel, so that nothing remains from media loaded earlier. It adds neither to the
    // deck's Duration nor to the triggers.
    const bool playing = deckEnabled && entry.IsEnabled();

    int64_t length = 0;
    String name;
    int32_t channels = 1;
    if (playing) {
      // FindMediaFile leaves the length alone when the file resolves nowhere, so the hint from the
      // media stands, or none without a hint. An explicit play length then overrides either.
      length = entry.GetLengthHint() >= 0 ? entry.GetLengthHint() : kNone;
      FindMediaFile(unit, entry.GetKind(), entry.GetFileName(), length, name, channels);
    }
    if (entry.GetPlayLength() >= 0) length = entry.GetPlayLength();
    if (length < 0) length = 0;

    if (StoreLocalValue(changes, TrackAddress(kDuration, unit, index), ControlPointValue(length)) != 0 ||
        StoreLocalValue(changes, TrackAddress(kLoopback, unit, index), ControlPointValue(entry.GetLoops())) != 0 ||
        StoreLocalValue(changes, TrackAddress(kLabel, unit, index), ControlPointValue(name)) != 0 ||
        StoreLocalValue(changes, TrackAddress(kCount, unit, index), ControlPointValue(channels)) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
    }
    if (!playing) continue;

    const int64_t startAt = AddSamples(offset, entry.GetPlayAt());
    // An unknown length makes the end none, and through the maximum below the whole deck's
    // Duration too, so the deck does not complete by reaching its end. With a play offset of 1000
    // and an entry placed at 500, the entry starts at 1500 and its expanded length is added to
    // that.
    const int64_t end = length == kNone ? kNone : AddSamples(startAt, entry.GetExpandedLength(length));
    if (end > deckDuration) deckDuration = end;
    const uint8_t kind = entry.GetKind();
    if ((kind == kReelixEntryRecallCue || kind == kReelixEntryRecallSubcue) && entry.GetFileName().Length() > 0) {
      const int32_t number = RecallNumber(entry.GetFileName());
      // Cue and subcue numbers share one field: a subcue is stored as its bitwise complement.
      // Subcue 7 becomes -8 and subcue 0 becomes -1, so even number 0 stays distinct from cue 0.
      // AdvanceDecks complements it again before the recall.
      const DeckTrigger trigger{startAt, kind == kReelixEntryRecallCue ? number : ~number};
      if (triggers.AppendItem(trigger) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
    }
  }
  if (StoreLocalValue(changes, DeckAddress(kDuration, unit, deck), ControlPointValue(deckDuration)) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
  }

  const int32_t key = MakeDeckKey(unit, deck);
  // Triggers of the previous media must go even when the new media has none, or the old cues would
  // still be recalled.
  if (triggers.IsEmpty()) {
    (void)deckTriggers_.RemoveEntry(key);  // absent is fine
  } else if (deckTriggers_.PutValue(key, triggers) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
  }
  if (loadedDecks_.PutValue(key, dataRef) != 0) MSGKIT_WARN_OUT_OF_MEMORY;

  if (!deckEnabled || !start) return;
  // The recall position is stored before Status and the clock are touched, because both the choice
  // between Status 0 and 1 below and EnterRunningDeck read Position back from the table. None
  // means the deck keeps the position it has.
  if (data.GetRecallPosition() != kNone &&
      StoreLocalValue(changes, DeckAddress(kPosition, unit, deck), ControlPointValue(data.GetRecallPosition())) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
  }
  const ControlPointValue* position = localValues_.GetValuePointer(DeckAddress(kPosition, unit, deck));
  const int64_t current = position != nullptr ? position->GetInt64(0) : 0;
  int32_t status = -1;
  switch (data.GetOnRecall()) {
    // Recall action 1 leaves the deck standing: it stops running and gets Status 1 if its position
    // is above 0, else Status 0.
    case 1:
      (void)runningDecks_.RemoveEntry(key);  // absent is fine
      if (StoreLocalValue(changes, DeckAddress(kStatus, unit, deck), ControlPointValue(int32_t(current > 0 ? 1 : 0))) !=
          0) {
        MSGKIT_WARN_OUT_OF_MEMORY;
      }
      return;
    case 2:
    case 3:
    case 6:
      status = 2;
      break;
    case 4:
    case 5:
    case 7:
      status = 3;
      break;
    default:
      return;
  }
  if (StoreLocalValue(changes, DeckAddress(kStatus, unit, deck), ControlPointValue(status)) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
  }
  const ControlPointValue* hold = localValues_.GetValuePointer(DeckAddress(kHold, unit, deck));
  // A held deck gets its Status but no clock; the Hold rule starts it when Hold is cleared.
  if (hold == nullptr || !hold->GetBool(false)) EnterRunningDeck(unit, deck);
}

// The deck leaves the running table first, so that the Position set next finds no clock to
// restart. Passing none leaves Position as it was.
void Zeb9SubscriptionScheduler::StopDeck(int32_t deckKey, int64_t position) {
  (void)runningDecks_.RemoveEntry(deckKey);  // absent is fine
  const int32_t unit = DeckUnit(deckKey);
  const int32_t deck = DeckIndex(deckKey);
  if (position != kNone) {
    (void)SetLocalValueAt(DeckAddress(component::kPosition, unit, deck), ControlPointValue(position));
  }
  // Raised so the Status rule keeps the position just set.
  ++stopDepth_;
  (void)SetLocalValueAt(DeckAddress(component::kStatus, unit, deck), ControlPointValue(int32_t(0)));
  --stopDepth_;
}

void Zeb9SubscriptionScheduler::StopAllDecks() {
  if (!IsVirtualSystem()) return;
  // The keys are copied first because setting Status below removes entries from the running table,
  // which must not happen under an iterator.
  Queue<int32_t> keys;
  auto it = runningDecks_.MakeIterator();
  for (const int32_t* key = it.NextKey(); key != nullptr; key = it.NextKey()) {
    if (keys.AppendItem(*key) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
  }
  for (uint32_t i = 0; i < keys.GetNumItems(); ++i) {
    const int32_t unit = DeckUnit(keys[i]);
    const int32_t deck = DeckIndex(keys[i]);
    (void)SetLocalValueAt(DeckAddress(component::kPosition, unit, deck), ControlPointValue(int64_t(0)));
    (void)SetLocalValueAt(DeckAddress(component::kStatus, unit, deck), ControlPointValue(int32_t(0)));
  }
  runningDecks_.Clear();
}

uint64_t Zeb9SubscriptionScheduler::GetDeckPulseTime(uint64_t nowMicros) const {
  if (runningDecks_.IsEmpty() || !IsVirtualSystem()) return tapxd::kNeverMicros;
  return nowMicros + kDeckPulseMicros;
}

int32_t Zeb9SubscriptionScheduler::StoreDeckMedia(int32_t unit, int32_t deck, const ReelixDeckData& data) {
  const MessageRef archive = GetMessageFromPool();
  if (archive.GetItem() == nullptr || data.SaveToMessage(*archive.GetItem()) != 0) return -1;
  const MessageRef compressed = CompressMessage(archive, kCompressionLevel, true);
  if (compressed.GetItem() == nullptr) return -1;
  // Going through an ordinary set, rather than writing the table directly, lets the Media rule
  // reload the deck from the changed archive.
  return SetLocalValueAt(DeckAddress(component::kMedia, unit, deck), ControlPointValue(compressed));
}

void Zeb9SubscriptionScheduler::StorePulsePosition(int32_t unit, int32_t deck, int64_t position) {
  // Restarting the clock here would truncate a fraction of a sample on every pulse and
  // let the deck drift behind its start time.
  ++pulseStoreDepth_;
  (void)SetLocalValueAt(DeckAddress(component::kPosition, unit, deck), ControlPointValue(position));
  --pulseStoreDepth_;
}

void Zeb9SubscriptionScheduler::CompleteDeck(int32_t deckKey, int64_t position) {
  const int32_t unit = DeckUnit(deckKey);
  const int32_t deck = DeckIndex(deckKey);
  const ReelixDeckDataRef* loaded = loadedDecks_.GetValuePointer(deckKey);
  // Holds its own reference to the data, since storing changed media below can reload the deck and
  // replace the entry in loadedDecks_.
  const ReelixDeckDataRef data = loaded != nullptr ? *loaded : ReelixDeckDataRef();
  const int32_t action = data.GetItem() != nullptr ? data.GetItem()->GetOnComplete() : 0;
  switch (action) {
    case 0:
      StopDeck(deckKey, 0);
      return;
    case 1:
      StopDeck(deckKey, position);
      return;
    // Action 4 lets the deck run on past its Duration. It stays in the running table, so the next
    // pulse finds the end passed again and comes back here with a later position.
    case 4:
      StorePulsePosition(unit, deck, position);
      return;
    case 2:
    case 3:
    case 5: {
      StopDeck(deckKey, 0);
      // The change is made on a new object, never on the loaded data. Action 2 keeps the deck's
      // settings but empties its entries, action 3 keeps everything but disables the deck, and
      // action 5 stores default-constructed data.
      ReelixDeckData* changed = data.GetItem() != nullptr && action != 5 ? NewObject<ReelixDeckData>(*data.GetItem())
                                                                         : NewObject<ReelixDeckData>();
      if (changed == nullptr) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return;
      }
      const ReelixDeckDataRef changedRef(changed);
      if (action == 2) changed->GetEntries().Clear();
      if (action == 3) changed->SetEnabled(false);
      if (StoreDeckMedia(unit, deck, *changed) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
      return;
    }
    default:
      return;
  }
}

// Each running deck goes through the same order: compute the position from its clock, recall the
// cues passed since the last stored Position, then either complete or store the new position.
// Storing comes last because the trigger step needs the old Position as the start of its range.
void Zeb9SubscriptionScheduler::AdvanceDecks(uint64_t nowMicros) {
  if (runningDecks_.IsEmpty()) return;
  if (!IsVirtualSystem()) {
    runningDecks_.Clear();
    return;
  }
  // A snapshot: stopping, completing and triggers change the running table as we go.
  Queue<int32_t> keys;
  auto it = runningDecks_.MakeIterator();
  for (const int32_t* key = it.NextKey(); key != nullptr; key = it.NextKey()) {
    if (keys.AppendItem(*key) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
  }
  for (uint32_t i = 0; i < keys.GetNumItems(); ++i) {
    const int32_t key = keys[i];
    const tapxd::TapxRunTimeBase* base = runningDecks_.GetValuePointer(key);
    if (base == nullptr) continue;  // stopped by an earlier deck's action
    const int64_t position = base->GetPositionAt(nowMicros);
    const int32_t unit = DeckUnit(key);
    const int32_t deck = DeckIndex(key);

    const ControlPointValue* status = localValues_.GetValuePointer(DeckAddress(component::kStatus, unit, deck));
    const int32_t statusCode = status != nullptr && status->GetType() == kValueTypeInt32 ? status->GetInt32() : -1;
    // Status can change through stores that do not run the Status rule, so it is checked again
    // here and a deck no longer in a running state is dropped.
    if (statusCode != 2 && statusCode != 3) {
      (void)runningDecks_.RemoveEntry(key);  // present
      continue;
    }

    const DeckTriggerList* triggers = deckTriggers_.GetValuePointer(key);
    const ControlPointValue* stored = localValues_.GetValuePointer(DeckAddress(component::kPosition, unit, deck));
    if (triggers != nullptr && stored != nullptr && stored->GetType() == kValueTypeInt64) {
      const int64_t from = stored->GetInt64();
      // A copy: a recalled cue may load new media onto this deck.
      const DeckTriggerList due(*triggers);
      for (uint32_t t = 0; t < due.GetNumItems(); ++t) {
        const DeckTrigger& trigger = due[t];
        // The range includes the last stored position and excludes the new one, so successive
        // pulses join without a gap or a double recall. With Position going from 0 to 4800 and
        // then to 9600, a trigger at 4800 waits for the second pulse. Triggers skipped by setting
        // Position ahead are not recalled, as the range starts at the stored value.
        if (trigger.position < from || trigger.position >= position) continue;
        if (trigger.id >= 0) {
          SetActiveCueID(0, trigger.id);
        } else {
          SetActiveSubcueID(0, ~trigger.id);
        }
      }
    }

    const ControlPointValue* duration = localValues_.GetValuePointer(DeckAddress(component::kDuration, unit, deck));
    const int64_t end = duration != nullptr ? duration->GetInt64(0) : 0;
    // A deck without a stored Duration has its end at 0 and completes on its first pulse.
    if (position >= end) {
      CompleteDeck(key, position);
    } else {
      StorePulsePosition(unit, deck, position);
    }
  }
}

// Candidates are the decks of the units listed in the stored configuration that also hold media. A
// missing configuration, or a deck selection that does not parse, makes the whole command do
// nothing.
void Zeb9SubscriptionScheduler::RunDeckCommand(const DeckCommand& command) {
  if (!IsVirtualSystem()) return;
  const ControlPointValue* configValue =
      localValues_.GetValuePointer(ControlPointAddress(component::kSystem, component::kConfig));
  if (configValue == nullptr || configValue->GetType() != kValueTypeConfig ||
      configValue->GetConfig().GetItem() == nullptr) {
    return;
  }
  const Ref<IndexRangeSet> units =
      configValue->GetConfig().GetItem()->GetSingleMapping(ControlPointAddress(component::kReelix));
  Queue<int16_t> unitList;
  if (units.GetItem() == nullptr || units.GetItem()->GetIndexQueue(unitList) != 0) return;

  IndexRangeSet selection;
  if (command.deckSelection.Length() > 0 && selection.SetFromString(command.deckSelection, false) != 0) return;
  const bool allDecks = command.deckSelection.Length() == 0;
  const StringMatcher matcher(command.keyPattern, true);

  for (uint32_t u = unitList.GetNumItems(); u-- > 0;) {
    for (int32_t deck = 0; deck < kNumDecksPerUnit; ++deck) {
      if (!allDecks && !selection.ContainsIndex(static_cast<int16_t>(deck))) continue;
      const ControlPointValue* media = localValues_.GetValuePointer(DeckAddress(component::kMedia, unitList[u], deck));
      if (media == nullptr || media->GetType() != kValueTypeMessage || media->GetMessage().GetItem() == nullptr) continue;
      const MessageRef archive = DecompressMessage(media->GetMessage());
      String key;
      // The key pattern is matched against the key inside the media archive. Media without a key,
      // or that cannot be unpacked, is matched as empty text, so the pattern decides whether it
      // takes part.
      if (archive.GetItem() != nullptr) (void)archive.GetItem()->ReadString("rld_key", 0, key);  // absent: empty
      if (!matcher.MatchesText(key.Cstr())) continue;
      RunDeckCommandOn(command, unitList[u], deck);
    }
  }
}

// Position is applied before Status so that a command which starts a deck starts its clock at the
// new place. Kinds that map to no status only move the position or apply an assignment.
void Zeb9SubscriptionScheduler::RunDeckCommandOn(const DeckCommand& command, int32_t unit, int32_t deck) {
  if (command.position != kNone) {
    const ControlPointValue* stored = localValues_.GetValuePointer(DeckAddress(component::kPosition, unit, deck));
    const int64_t current = stored != nullptr ? stored->GetInt64(0) : 0;
    int64_t target = command.position;
    // For the two relative kinds the given position is a distance. With the deck at 10000, going
    // back 48000 gives -38000, which is clamped to 0 below.
    if (command.kind == kCommandBackward && __builtin_sub_overflow(current, command.position, &target)) {
      target = 0;  // only a negative result can overflow downward; it clamps to 0 below
    }
    if (command.kind == kCommandForward && __builtin_add_overflow(current, command.position, &target)) {
      // Stops one short of none, so a very large jump still stores a real position.
      target = command.position > 0 ? kNone - 1 : 0;
    }
    if (target < 0) target = 0;
    (void)SetLocalValueAt(DeckAddress(component::kPosition, unit, deck), ControlPointValue(target));
  }
  int32_t status = -1;
  switch (command.kind) {
    case 1:
      status = 1;
      break;
    case 2:
    case 3:
    case 6:
      status = 2;
      break;
    case 4:
    case 5:
    case 7:
      status = 3;
      break;
    default:
      break;
  }
  if (status >= 0) {
    (void)SetLocalValueAt(DeckAddress(component::kStatus, unit, deck), ControlPointValue(status));
  }
  if (command.kind == kCommandAssign) ApplyDeckAssignment(*this, command, unit, deck);
}

void Zeb9SubscriptionScheduler::ResetPlaybackState() {
  runningDecks_.Clear();
  // The addresses are gathered before anything is set, because SetLocalValues changes the table
  // being iterated. Each is paired with an unset value at the same place, as the two sets are
  // taken in step.
  ListAddressSet addresses;
  ListValueSet values;
  auto it = localValues_.MakeIterator();
  for (const ControlPointAddress* address = it.NextKey(); address != nullptr; address = it.NextKey()) {
    if ((*address)[0] != component::kReelix) continue;
    if (addresses.GetAddresses().AppendItem(*address) != 0 || values.GetValues().AppendItem(ControlPointValue()) != 0) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      break;
    }
  }
  if (addresses.GetAddresses().IsEmpty()) return;
  (void)SetLocalValues(addresses, values, false);  // a value that stays is retried by the next reset
}

}  // namespace msgkit
