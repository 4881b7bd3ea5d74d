// ReelixDeckData.h — the content of a playback deck subcue: deck settings, units and decks, entries, selections.
#pragma once

#include "controlpoints/IndexRangeSet.h"
#include "db/AutoSelectState.h"
#include "db/ReelixDeckEntry.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Entry ids run from 0 to this; kNoFreeEntryID says none is free.
constexpr uint8_t kMaxReelixEntryID = 126;
constexpr uint8_t kNoFreeEntryID = 255;

/// Recall actions.
constexpr int32_t kRecallContinue = 0;
constexpr int32_t kRecallPlay = 2;
constexpr int32_t kRecallPlayFromTop = 6;

/// "Continue", "Stop", "Play", "PlayNow", "Record", "RecordNow", "PlayFromTop",
/// "RecordFromTop" for 0 to 7; "???" otherwise.
[[nodiscard]] const char* GetRecallActionName(int32_t action);
/// "Stop", "Pause", "Clear Deck", "Disable Deck", (4 unnamed), "Reset Deck"; "???"
/// for 4 and anything else.
[[nodiscard]] const char* GetCompleteActionName(int32_t action);

/// The "scd" node of a playback deck subcue ('dbow'): what the deck does on recall and
/// on completion, its play offset and time-code lock, the units and decks addressed, a
/// table of entries by id (0-126), and the channel selections it makes. Reference-
/// counted, not a database object; one thread at a time. SaveToMessage fails (-1) at
/// the first failed add; SetFromMessage never fails (entries that cannot be made are
/// skipped, logged).
class ReelixDeckData : public RefCountable, public AutoSelectState {
 public:
  using EntryTable = Hashtable<uint8_t, ReelixDeckEntryRef>;
  /// Entry id → number of tracks the entry's material has.
  using TrackCountTable = Hashtable<uint8_t, int32_t>;

  ReelixDeckData() = default;
  ReelixDeckData(const ReelixDeckData& other) : RefCountable(other), AutoSelectState(other) { CopyFrom(other); }
  ReelixDeckData& operator=(const ReelixDeckData& other) {
    CopyFrom(other);
    return *this;
  }

  /// Settings, sets, key, selections and the entry table (the same entry references).
  void CopyFrom(const ReelixDeckData& other);
  /// Sets the what-code to 'dbow' and adds the "rld_" fields (defaults left out; "rld_ra"
  /// whenever the recall action is not Play), one "rld_e" per entry with its "rld_id",
  /// then the selections.
  [[nodiscard]] int32_t SaveToMessage(Message& archive) const;
  /// Replaces everything from the fields, whatever the what-code. Malformed unit or
  /// deck ranges leave that set empty; entries without "rld_id" are dropped; a later
  /// entry with the same id replaces an earlier one in its place. Always 0.
  [[nodiscard]] int32_t SetFromMessage(const Message& archive);
  /// The summary line and one line per entry, to standard output.
  void Print() const;
  /// `indent` spaces, "DeckEnabled=… OnRecall=… OnComplete=… DeckPlayOffset=… Units=[…]
  /// Decks=[…]", a newline, then per entry `indent` spaces, "<id>. ", its text, a newline.
  [[nodiscard]] String ToString(int32_t indent = 0) const;

  /// The smallest unused id from 0 to 126, else 255.
  [[nodiscard]] uint8_t GetFirstFreeEntryID() const;
  /// Adds each entry of `entries` (same references, in order) under the first free id.
  /// -1 as soon as no id is free or an insertion fails (entries added so far stay).
  [[nodiscard]] int32_t AddEntriesWithNewIDs(const EntryTable& entries);
  /// Up to `count` channels ascending from `firstChannel` (0 when negative) and below
  /// 512; unless `allowUsed`, channels some entry of the table lists are passed over.
  /// -1 on out of memory (logged), `out` then holding what was found.
  [[nodiscard]] int32_t GetFreeChannels(int32_t count, int32_t firstChannel, bool allowUsed,
                                        Queue<int16_t>& out) const;
  /// Moves the entries of `source` into this table under the same ids, giving each its
  /// channels: with `all`, one channel to every entry that produces output (none to the
  /// others); without, only entries that produce output, have a track count and match
  /// `modeFilter` (any when negative) move, with that many channels. A mode-2 entry keeps
  /// its first channel (used channels allowed); others take the lowest free ones. Moved
  /// entries end in mode 1. -1 on out of memory (logged).
  [[nodiscard]] int32_t AssignChannels(EntryTable& source, const TrackCountTable& trackCounts, bool all,
                                       int32_t modeFilter);
  /// Gives every entry not in mode 1 its channels anew: mode-2 entries first (keeping
  /// their first channel), then those with a known track count, then one channel each
  /// for the rest that produce output. -1 on out of memory (logged).
  [[nodiscard]] int32_t ReassignChannels(const TrackCountTable& trackCounts);
  /// When the units hold a or b: every entry's channels x and y trade places, and when
  /// the units hold exactly one of a and b, that unit becomes the other. 0 when
  /// something changed, else -1 (also when the units cannot be rebuilt).
  [[nodiscard]] int32_t SwapUnitChannels(int16_t unitA, int16_t channelX, int16_t unitB, int16_t channelY);
  /// Display name of the first entry that has one; "" when none has.
  [[nodiscard]] String GetSuggestedName() const;

  [[nodiscard]] bool IsEnabled() const { return enabled_; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  /// Recall action 0-7 (see GetRecallActionName).
  [[nodiscard]] int32_t GetOnRecall() const { return onRecall_; }
  void SetOnRecall(int32_t action) { onRecall_ = action; }
  [[nodiscard]] int32_t GetOnComplete() const { return onComplete_; }
  void SetOnComplete(int32_t action) { onComplete_ = action; }
  /// Samples added to the entries' play-at times.
  [[nodiscard]] int64_t GetPlayOffset() const { return playOffset_; }
  void SetPlayOffset(int64_t samples) { playOffset_ = samples; }
  /// Position set on recall; none (the largest int64) leaves the deck where it is.
  [[nodiscard]] int64_t GetRecallPosition() const { return recallPosition_; }
  void SetRecallPosition(int64_t samples) { recallPosition_ = samples; }
  [[nodiscard]] bool IsLockedToTimeCode() const { return lockToTimeCode_; }
  void SetLockedToTimeCode(bool locked) { lockToTimeCode_ = locked; }
  /// Time code (samples) that is the deck's time 0 when locked.
  [[nodiscard]] int64_t GetLockTime() const { return lockTime_; }
  void SetLockTime(int64_t samples) { lockTime_ = samples; }
  [[nodiscard]] EntryTable& GetEntries() { return entries_; }
  [[nodiscard]] const EntryTable& GetEntries() const { return entries_; }
  [[nodiscard]] IndexRangeSet& GetUnits() { return units_; }
  [[nodiscard]] const IndexRangeSet& GetUnits() const { return units_; }
  void SetUnits(const IndexRangeSet& units) { units_ = units; }
  [[nodiscard]] IndexRangeSet& GetDecks() { return decks_; }
  [[nodiscard]] const IndexRangeSet& GetDecks() const { return decks_; }
  void SetDecks(const IndexRangeSet& decks) { decks_ = decks; }
  /// The subcue is not bound to the decks listed (dynamic deck).
  [[nodiscard]] bool IsAnyDeck() const { return anyDeck_; }
  void SetAnyDeck(bool anyDeck) { anyDeck_ = anyDeck; }
  [[nodiscard]] const String& GetDeckKey() const { return deckKey_; }
  void SetDeckKey(const String& key) { deckKey_ = key; }

 private:
  bool enabled_ = true;
  int32_t onRecall_ = kRecallPlayFromTop;
  int32_t onComplete_ = 0;
  int64_t playOffset_ = 0;
  int64_t recallPosition_ = 0;
  bool lockToTimeCode_ = false;
  int64_t lockTime_ = 0;
  EntryTable entries_;
  IndexRangeSet units_;
  IndexRangeSet decks_;
  bool anyDeck_ = false;
  String deckKey_;
};

using ReelixDeckDataRef = Ref<ReelixDeckData>;

}  // namespace msgkit
