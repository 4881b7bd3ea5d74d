// ReelixDeckData.cpp — playback deck archive ('dbow'), texts, entry ids and deck channel assignment.
#include "db/ReelixDeckData.h"

#include "db/OrvDBObject.h"
#include "db/ReelixDeckInternal.h"
#include "db/ReelixGainEnvelope.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/OutOfMemory.h"

#include <cstdio>

namespace msgkit {

namespace {

using reelixinternal::Format;

// SetFromMessage assumes the same defaults for absent fields that SaveToMessage leaves out, so the
// two must change together; a new default on one side alters how existing archives read.
constexpr const char* kDeckEnabledField = "rld_enb";
constexpr const char* kOnRecallField = "rld_ra";
constexpr const char* kOnCompleteField = "rld_ca";
constexpr const char* kPlayOffsetField = "rld_off";
constexpr const char* kRecallPositionField = "rld_rof";
constexpr const char* kDeckLockField = "rld_sen";
constexpr const char* kLockTimeField = "rld_stm";
constexpr const char* kAnyDeckField = "rld_cdd";
constexpr const char* kDeckKeyField = "rld_key";
constexpr const char* kUnitsField = "rld_uni";
constexpr const char* kDecksField = "rld_dek";
constexpr const char* kDeckEntriesField = "rld_e";
constexpr const char* kEntryIDField = "rld_id";

// A Message without "rld_ra" means Play, while a new deck starts at PlayFromTop: the
// field is therefore left out only at Play.
constexpr int32_t kOnRecallWhenAbsent = kRecallPlay;

// An empty set adds no field and returns 0; ReadPackedRanges turns the missing field back into an
// empty set. Otherwise the ranges go out as one raw item of four bytes per range, so three ranges
// take 12 bytes.
int32_t AddPackedRanges(Message& archive, const char* field, const IndexRangeSet& set) {
  if (set.IsEmpty()) return 0;
  ByteBufferRef packed = ObtainByteBufferFromPool(4 * set.GetNumRanges());
  if (!packed) return -1;  // logged by the pool
  set.WritePackedRanges(packed->GetBuffer());
  return archive.AppendFlatReference(field, FlatCountableRef(packed));
}

// A field that is absent or not whole packed words leaves the set empty.
void ReadPackedRanges(const Message& archive, const char* field, IndexRangeSet& set) {
  set.Clear();
  const void* packed = nullptr;
  uint32_t numBytes = 0;
  if (archive.LocateItemData(field, kRawTypeCode, 0, packed, &numBytes) != 0) return;
  if (set.SetFromPackedRanges(packed, numBytes) != 0) set.Clear();
}

}  // namespace

const char* GetRecallActionName(int32_t action) {
  // Indexed directly by the action number, so the order must not change while archives hold those
  // numbers. The range test below also catches negative values.
  static const char* const kNames[] = {"Continue",  "Stop",        "Play",         "PlayNow",
                                       "Record",    "RecordNow",   "PlayFromTop",  "RecordFromTop"};
  return (action >= 0 && action < 8) ? kNames[action] : "???";
}

const char* GetCompleteActionName(int32_t action) {
  switch (action) {
    case 0: return "Stop";
    case 1: return "Pause";
    case 2: return "Clear Deck";
    case 3: return "Disable Deck";
    case 5: return "Reset Deck";
    default: return "???";
  }
}

// The table is copied but not the entries behind it. Both decks then refer to the same entry
// objects, so a change made through one deck, such as the channel writes in SwapUnitChannels,
// shows in the other.
void ReelixDeckData::CopyFrom(const ReelixDeckData& other) {
  if (this == &other) return;
  AutoSelectState::operator=(other);
  enabled_ = other.enabled_;
  onRecall_ = other.onRecall_;
  onComplete_ = other.onComplete_;
  playOffset_ = other.playOffset_;
  recallPosition_ = other.recallPosition_;
  lockToTimeCode_ = other.lockToTimeCode_;
  lockTime_ = other.lockTime_;
  entries_ = other.entries_;
  units_ = other.units_;
  decks_ = other.decks_;
  anyDeck_ = other.anyDeck_;
  deckKey_ = other.deckKey_;
}

int32_t ReelixDeckData::SaveToMessage(Message& archive) const {
  archive.what = kReelixDeckDataTypeCode;
  if (!enabled_ && archive.AppendBool(kDeckEnabledField, false) != 0) return -1;
  if (onRecall_ != kOnRecallWhenAbsent && archive.AppendInt32(kOnRecallField, onRecall_) != 0) return -1;
  if (onComplete_ != 0 && archive.AppendInt32(kOnCompleteField, onComplete_) != 0) return -1;
  if (playOffset_ != 0 && archive.AppendInt64(kPlayOffsetField, playOffset_) != 0) return -1;
  if (recallPosition_ != 0 && archive.AppendInt64(kRecallPositionField, recallPosition_) != 0) return -1;
  if (lockToTimeCode_ && archive.AppendBool(kDeckLockField, true) != 0) return -1;
  if (lockTime_ != 0 && archive.AppendInt64(kLockTimeField, lockTime_) != 0) return -1;
  if (anyDeck_ && archive.AppendBool(kAnyDeckField, true) != 0) return -1;
  if (deckKey_.Length() > 0 && archive.AppendString(kDeckKeyField, deckKey_) != 0) return -1;
  if (AddPackedRanges(archive, kUnitsField, units_) != 0) return -1;
  if (AddPackedRanges(archive, kDecksField, decks_) != 0) return -1;
  auto it = entries_.MakeIterator(kHashtableIteratorNoRegister);
  const uint8_t* id;
  ReelixDeckEntryRef* entry;
  while (it.GetNextKeyAndValue(id, entry) == 0) {
    if (!*entry) return -1;
    MessageRef entryArchive = ObtainMessageFromPool(0);
    if (!entryArchive || (*entry)->SaveToMessage(*entryArchive) != 0) return -1;
    // Ids up to 126 fit a signed byte as they are. A larger key would be stored negative, 200 as
    // -56, and the uint8_t cast on load turns it back into 200.
    if (entryArchive->AppendInt8(kEntryIDField, int8_t(*id)) != 0) return -1;
    if (archive.AppendMessage(kDeckEntriesField, entryArchive) != 0) return -1;
  }
  return AutoSelectState::SaveToMessage(archive);
}

// Starts from the values that absent fields stand for and lets each read overwrite them, so no
// earlier setting survives. The two range sets are cleared in ReadPackedRanges, and the selections
// are left to the base class at the end.
int32_t ReelixDeckData::SetFromMessage(const Message& archive) {
  entries_.Clear();
  enabled_ = true;
  // This differs from a newly built deck, which starts at kRecallPlayFromTop (6): a Message
  // without the field yields 2.
  onRecall_ = kOnRecallWhenAbsent;
  onComplete_ = 0;
  playOffset_ = 0;
  recallPosition_ = 0;
  lockToTimeCode_ = false;
  lockTime_ = 0;
  anyDeck_ = false;
  deckKey_ = "";
  // Each read leaves the default above when its field is absent.
  (void)archive.ReadBool(kDeckEnabledField, enabled_);
  (void)archive.ReadInt32(kOnRecallField, onRecall_);
  (void)archive.ReadInt32(kOnCompleteField, onComplete_);
  (void)archive.ReadInt64(kPlayOffsetField, playOffset_);
  (void)archive.ReadInt64(kRecallPositionField, recallPosition_);
  (void)archive.ReadBool(kDeckLockField, lockToTimeCode_);
  (void)archive.ReadInt64(kLockTimeField, lockTime_);
  (void)archive.ReadBool(kAnyDeckField, anyDeck_);
  (void)archive.ReadString(kDeckKeyField, deckKey_);
  ReadPackedRanges(archive, kUnitsField, units_);
  ReadPackedRanges(archive, kDecksField, decks_);

  MessageRef entryArchive;
  for (uint32_t i = 0; archive.ReadMessage(kDeckEntriesField, i, entryArchive) == 0; ++i) {
    ReelixDeckEntryRef entry(NewObject<ReelixDeckEntry>());
    if (!entry) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      continue;
    }
    int8_t id = 0;
    if (!entryArchive || entryArchive->ReadInt8(kEntryIDField, id) != 0) continue;
    if (entry->SetFromMessage(*entryArchive) != 0) continue;  // logged by the entry
    (void)entries_.PutValue(uint8_t(id), entry);              // out of memory: logged, entry dropped
  }
  return AutoSelectState::SetFromMessage(archive);
}

void ReelixDeckData::Print() const {
  printf("ReelixDeckData %p: Enabled=%i DynamicDeck=%i OnRecall=%i OnComplete=%i DeckPlayOffset=%lld "
         "%u entries Units=[%s] Decks=[%s]\n",
         static_cast<const void*>(this), enabled_ ? 1 : 0, anyDeck_ ? 1 : 0, onRecall_, onComplete_,
         (long long)playOffset_, entries_.GetNumItems(), units_.ToString(true, true).Cstr(),
         decks_.ToString(true, true).Cstr());
  auto it = entries_.MakeIterator(kHashtableIteratorNoRegister);
  const uint8_t* id;
  ReelixDeckEntryRef* entry;
  while (it.GetNextKeyAndValue(id, entry) == 0) {
    // The String made by ToString is a temporary that lives until the end of the full expression,
    // so its Cstr pointer is valid for this printf call but must not be kept.
    printf(" Entry %u: [%s]\n", unsigned(*id), *entry ? (*entry)->ToString(0).Cstr() : "");
  }
}

String ReelixDeckData::ToString(int32_t indent) const {
  const String margin = reelixinternal::Indent(indent);
  String out = margin;
  (void)out.AppendString(Format("DeckEnabled=%i OnRecall=%s OnComplete=%s DeckPlayOffset=", enabled_ ? 1 : 0,
                                GetRecallActionName(onRecall_), GetCompleteActionName(onComplete_)));
  (void)out.AppendString(SamplesToTimeText(playOffset_, 0));
  (void)out.AppendChars(" Units=[");
  (void)out.AppendString(units_.ToString(true, true));
  (void)out.AppendChars("] Decks=[");
  (void)out.AppendString(decks_.ToString(true, true));
  (void)out.AppendChars("]\n");
  auto it = entries_.MakeIterator(kHashtableIteratorNoRegister);
  const uint8_t* id;
  ReelixDeckEntryRef* entry;
  while (it.GetNextKeyAndValue(id, entry) == 0) {
    (void)out.AppendString(margin);
    (void)out.AppendString(Format("%u. ", unsigned(*id)));
    if (*entry) (void)out.AppendString((*entry)->ToString(0));
    (void)out.AppendChar('\n');
  }
  return out;
}

// Tries the ids in ascending order and takes the first gap: with 0, 1 and 3 in use it returns 2.
// The value for "none free" lies outside the valid range, so it cannot be mistaken for an id.
uint8_t ReelixDeckData::GetFirstFreeEntryID() const {
  for (uint32_t id = 0; id <= kMaxReelixEntryID; ++id) {
    if (!entries_.ContainsKey(uint8_t(id))) return uint8_t(id);
  }
  return kNoFreeEntryID;
}

int32_t ReelixDeckData::AddEntriesWithNewIDs(const EntryTable& entries) {
  auto it = entries.MakeIterator(kHashtableIteratorNoRegister);
  const uint8_t* oldId;
  ReelixDeckEntryRef* entry;
  while (it.GetNextKeyAndValue(oldId, entry) == 0) {
    // Looked up anew for each entry, because the one just inserted has taken an id. With 0 and 2
    // in use, three incoming entries get 1, 3 and 4; their old ids play no part.
    const uint8_t id = GetFirstFreeEntryID();
    if (id == kNoFreeEntryID) return -1;
    if (entries_.PutValue(id, *entry) != 0) return -1;  // logged by the table
  }
  return 0;
}

// Marks the channels in use, then collects unmarked ones. Asked for three from channel 0 while 0
// and 2 are in use, it yields 1, 3 and 4. It returns 0 even when fewer than `count` are left, so a
// caller that needs the full number must check the size of `out`.
int32_t ReelixDeckData::GetFreeChannels(int32_t count, int32_t firstChannel, bool allowUsed,
                                        Queue<int16_t>& out) const {
  out.RemoveAllItems();
  bool used[kReelixDeckChannelCount] = {};
  if (!allowUsed) {
    auto it = entries_.MakeIterator(kHashtableIteratorNoRegister);
    for (ReelixDeckEntryRef* entry = it.NextValue(); entry != nullptr; entry = it.NextValue()) {
      if (!*entry) continue;
      const Queue<int16_t>& channels = (*entry)->GetChannels();
      for (uint32_t i = 0; i < channels.GetNumItems(); ++i) {
        // The bounds test keeps -1 (a position without a channel) and numbers past the last
        // channel from indexing outside the array.
        if (channels[i] >= 0 && channels[i] < kReelixDeckChannelCount) used[channels[i]] = true;
      }
    }
  }
  for (int32_t c = firstChannel < 0 ? 0 : firstChannel; c < kReelixDeckChannelCount; ++c) {
    if (int32_t(out.GetNumItems()) >= count) break;
    if (!allowUsed && used[c]) continue;
    if (out.AppendItem(int16_t(c)) != 0) return -1;  // logged by the queue
  }
  return 0;
}

// Each placed entry is in this table before the next one is handled, so GetFreeChannels sees its
// channels as used. Entries still waiting in the source do not reserve theirs. The entry objects
// are changed in place, which any other holder of the same references sees.
int32_t ReelixDeckData::AssignChannels(EntryTable& source, const TrackCountTable& trackCounts, bool all,
                                       int32_t modeFilter) {
  // Ids first: entries leave the source while it is being walked.
  Queue<uint8_t> ids;
  auto it = source.MakeIterator(kHashtableIteratorNoRegister);
  for (const uint8_t* id = it.NextKey(); id != nullptr; id = it.NextKey()) {
    if (ids.AppendItem(*id) != 0) return -1;  // logged by the queue
  }
  for (uint32_t i = 0; i < ids.GetNumItems(); ++i) {
    const uint8_t id = ids[i];
    ReelixDeckEntryRef entry;
    if (source.ReadValue(id, entry) != 0 || !entry) continue;
    const bool producesOutput = IsDeckPlaybackMode(entry->GetKind());
    int32_t wanted = 0;
    if (all) {
      wanted = producesOutput ? 1 : 0;
    } else {
      // Entries passed over by these tests stay in the source, where a later call with a wider
      // filter can pick them up.
      if (modeFilter >= 0 && modeFilter != entry->GetChannelCountMode()) continue;
      const int32_t* trackCount = trackCounts.GetValuePointer(id);
      if (trackCount == nullptr || !producesOutput) continue;
      // A count of 0 or less leaves the channel list empty, yet the entry still moves and becomes
      // fixed.
      wanted = *trackCount;
    }
    Queue<int16_t> channels;
    if (wanted > 0) {
      const Queue<int16_t>& current = entry->GetChannels();
      // An entry that starts at channel 4 and has two tracks gets 4 and 5 even if another entry
      // uses 5. Without a first channel to keep, a mode-2 entry is treated like the others.
      const bool keepFirst = entry->GetChannelCountMode() == kChannelCountFromFirst && current.HasItems();
      const int32_t status = keepFirst ? GetFreeChannels(wanted, current[0], true, channels)
                                       : GetFreeChannels(wanted, 0, false, channels);
      if (status != 0) return -1;
    }
    entry->GetChannels() = channels;
    if (entry->GetChannels().GetNumItems() != channels.GetNumItems()) return -1;  // copy ran out of memory
    entry->SetChannelCountMode(kChannelCountFixed);
    if (entries_.PutValue(id, entry) != 0) return -1;  // logged by the table; still in the source
    (void)source.RemoveEntry(id);                      // present: read above
  }
  return 0;
}

// Takes the entries to be reassigned out of the deck so that their old channels no longer count as
// used, then runs AssignChannels over them three times with ever wider conditions. Fixed entries
// stay in the deck throughout and keep their channels.
int32_t ReelixDeckData::ReassignChannels(const TrackCountTable& trackCounts) {
  EntryTable open;
  Queue<uint8_t> ids;
  auto it = entries_.MakeIterator(kHashtableIteratorNoRegister);
  const uint8_t* id;
  ReelixDeckEntryRef* entry;
  while (it.GetNextKeyAndValue(id, entry) == 0) {
    if (!*entry || (*entry)->GetChannelCountMode() == kChannelCountFixed) continue;
    if (open.PutValue(*id, *entry) != 0 || ids.AppendItem(*id) != 0) return -1;  // deck unchanged
  }
  for (uint32_t i = 0; i < ids.GetNumItems(); ++i) (void)entries_.RemoveEntry(ids[i]);

  // The order of the passes matters: these entries hold on to their first channel, so they are
  // placed before the later passes search for free ones.
  int32_t result = AssignChannels(open, trackCounts, false, kChannelCountFromFirst);
  // Takes any mode, but needs a known track count. What is left goes to the last pass, which moves
  // everything, with an empty channel list for entries that produce no output.
  if (result == 0) result = AssignChannels(open, trackCounts, false, -1);
  if (result == 0) result = AssignChannels(open, trackCounts, true, -1);
  // After a failure the entries not yet placed go back unchanged rather than be lost.
  auto left = open.MakeIterator(kHashtableIteratorNoRegister);
  while (left.GetNextKeyAndValue(id, entry) == 0) {
    if (entries_.PutValue(*id, *entry) != 0) result = -1;
  }
  return result;
}

int32_t ReelixDeckData::SwapUnitChannels(int16_t unitA, int16_t channelX, int16_t unitB, int16_t channelY) {
  const bool holdsA = units_.ContainsIndex(unitA);
  const bool holdsB = units_.ContainsIndex(unitB);
  if ((!holdsA && !holdsB) || channelX == channelY) return -1;
  bool touches = false;
  auto it = entries_.MakeIterator(kHashtableIteratorNoRegister);
  for (ReelixDeckEntryRef* entry = it.NextValue(); entry != nullptr && !touches; entry = it.NextValue()) {
    if (!*entry) continue;
    const Queue<int16_t>& channels = (*entry)->GetChannels();
    touches = channels.LastIndexOfItem(channelX) >= 0 || channels.LastIndexOfItem(channelY) >= 0;
  }
  if (!touches) return -1;

  // The unit set is rebuilt before any channel moves, so a failure changes nothing.
  IndexRangeSet units(units_);
  // With both units present the set stays as it is. With units 1 and 2, unitA 1 and unitB 5, unit
  // 1 is taken out and 5 put in, giving 2 and 5.
  if (holdsA != holdsB) {
    const int16_t from = holdsA ? unitA : unitB;
    const int16_t to = holdsA ? unitB : unitA;
    if (units.Subtract(IndexRangeSet(from)) != 0 || units.UnionWith(IndexRangeSet(to)) != 0) return -1;
  }
  auto swap = entries_.MakeIterator(kHashtableIteratorNoRegister);
  for (ReelixDeckEntryRef* entry = swap.NextValue(); entry != nullptr; entry = swap.NextValue()) {
    if (!*entry) continue;
    Queue<int16_t>& channels = (*entry)->GetChannels();
    for (uint32_t i = 0; i < channels.GetNumItems(); ++i) {
      // The else matters: two separate tests would turn X into Y and straight back again. For X 3
      // and Y 7, the list 3, 7, 9 becomes 7, 3, 9.
      if (channels[i] == channelX) {
        channels[i] = channelY;
      } else if (channels[i] == channelY) {
        channels[i] = channelX;
      }
    }
  }
  units_ = units;
  return 0;
}

// The first entry is the first in the table's iteration order. A playback entry without a file
// name has an empty display name and is passed over.
String ReelixDeckData::GetSuggestedName() const {
  auto it = entries_.MakeIterator(kHashtableIteratorNoRegister);
  for (ReelixDeckEntryRef* entry = it.NextValue(); entry != nullptr; entry = it.NextValue()) {
    if (!*entry) continue;
    const String name = (*entry)->GetDisplayName();
    if (name.Length() > 0) return name;
  }
  return String();
}

}  // namespace msgkit
