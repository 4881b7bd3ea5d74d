// CueListSysex.cpp — class 17 cue-list commands: lists and entries, and the players that step through them.
#include "zeb9/casl/CueListSysex.h"

#include "zeb9/casl/CaslErrors.h"
#include "zeb9/casl/CueDocument.h"
#include "zeb9/casl/CueRecall.h"
#include "zeb9/casl/MixerCore.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MIDISubSystemManager.h"
#include "zeb9/subsys/SV4Subsystem.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace msgkit::engine {
// Named: the unity build joins this file with the other handlers.
namespace cue_list_sysex {

using namespace cuelist_cmd;

// Player byte that ForPlayers expands to every player; 127 is the largest value a 7-bit data byte
// can carry.
constexpr int32_t kAllPlayers = 127;
// All fourteen bits set, the largest value W14 can return. Player fields and the getters below use
// it for no entry, index or cue, while an entry's cue and a player's cueList use -1 instead.
constexpr int32_t kNone = 0x3FFF;

// Two 7-bit bytes, low one first: bytes 05 01 give 5 + 128 = 133.
uint32_t W14(const MIDISysEx& m, uint32_t at) { return uint32_t(m.At(at) & 0x7F) | uint32_t(m.At(at + 1) & 0x7F) << 7; }
// Four 7-bit bytes, low one first. The result stays within 0 to 0x0FFFFFFF, so the cast to a
// signed type never makes it negative.
int32_t W28(const MIDISysEx& m, uint32_t at) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < 4; ++i) v |= uint32_t(m.At(at + i) & 0x7F) << (7 * i);
  return int32_t(v);
}
// Five 7-bit bytes, low one first. The fifth is shifted by 28, so only its low four bits fit in
// the result and the rest fall away.
uint32_t W32(const MIDISysEx& m, uint32_t at) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < 5; ++i) v |= uint32_t(m.At(at + i) & 0x7F) << (7 * i);
  return v;
}
/// A 14-bit cue id; 0x3FFF is none (-1).
int32_t CueIdAt(const MIDISysEx& m, uint32_t at) {
  // The raw none value must become -1 here because later tests for a cue are written as cue >= 0,
  // which 0x3FFF would pass.
  const int32_t id = int32_t(W14(m, at));
  return id == kNone ? -1 : id;
}
/// Tenths of a second to engine ticks (93.75 a second).
int32_t TenthsToTicks(uint32_t tenths) { return int32_t(uint64_t(tenths) * 75 / 8); }
// 93.75 ticks a second is 3/32 of a tick per millisecond, rounded down: 1000 ms give 93 ticks and
// anything under 11 ms gives 0. The product is formed in 64 bits because three times a large
// 32-bit value would overflow.
int32_t MsToTicks(uint32_t ms) { return int32_t(uint64_t(ms) * 3 / 32); }
/// True when the message holds byte `highest` before its checksum and F7.
bool Holds(const MIDISysEx& m, uint32_t highest) { return m.Length() >= highest + 3; }
// The last two bytes are the checksum and F7, so a byte counts as present only when two more
// follow it: byte 7 is read from a message of 10 bytes, but not from one of 9.
uint8_t OptionalByte(const MIDISysEx& m, uint32_t at, uint8_t absent) { return at + 2 < m.Length() ? m.At(at) : absent; }

int32_t IdAt(const CueList& list, int32_t index) {
  const CueListEntry* entry = list.At(index);
  return entry != nullptr ? entry->id : kNone;
}
// An empty list gives 0. Without the inner max the upper bound would be -1, below the lower one,
// which std::clamp does not allow.
int32_t ClampIndex(const CueList& list, int32_t index) { return std::clamp(index, 0, std::max(list.Count() - 1, 0)); }
/// A standby move by `delta`: clamped to the list, except that a player past the end
/// (its last entry played) is not brought back by a move forward.
int32_t MovedIndex(const CueList& list, int32_t index, int32_t delta) {
  // GoPlayer leaves the index equal to Count() after the last entry. In a list of five, index 5
  // moved by +1 stays 5, while -1 gives 4, the last entry again.
  if (delta >= 0 && index >= list.Count()) return index;
  return ClampIndex(list, index + delta);
}

CueListPlayer* PlayerRecord(int32_t player) { return GetMixerCore().GetPlayer(player); }

/// The player and its current cue list, or the failure's code.
int32_t PlayerAndList(int32_t player, CueListPlayer** outPlayer, CueList** outList) {
  *outPlayer = PlayerRecord(player);
  // Both results are usable only when the return value is 0; on this path outList has not been
  // written at all.
  if (*outPlayer == nullptr) return CASL_ERROR(CaslError::kPlayer, player);
  *outList = FindCueList((*outPlayer)->cueList);
  // The code carries the list id the player holds, which is -1 when no list is selected.
  if (*outList == nullptr) return CASL_ERROR(CaslError::kCueList, (*outPlayer)->cueList);
  return 0;
}

/// Runs `op` on the player, or on every player for 127; the first failure's code.
template <class Op>
int32_t ForPlayers(int32_t player, Op op) {
  if (player != kAllPlayers) return op(player);
  int32_t result = 0;
  // The count is read again on each pass, since an operation such as a go can run a recall that
  // replaces the players.
  for (int32_t p = 0; p < GetMixerCore().PlayerCount(); ++p) {
    const int32_t r = op(p);
    // A failure does not stop the loop: the remaining players still get the operation, and later
    // failures are dropped in favour of the first.
    if (result == 0) result = r;
  }
  return result;
}

/// The player bytes from `first` up to the checksum; `absent` when there is none.
std::vector<int32_t> PlayerBytes(const MIDISysEx& m, uint32_t first, int32_t absent) {
  std::vector<int32_t> players;
  // Stops before the checksum and F7. With first = 6, a 10-byte message names two players, from
  // bytes 6 and 7.
  for (uint32_t at = first; at + 2 < m.Length(); ++at) players.push_back(m.At(at));
  if (players.empty()) players.push_back(absent);
  return players;
}

// Files the entry again after its time or kind has changed. The caller must read wasTimed before
// the change, because Timed() now answers for the new values and could not tell whether the entry
// was in the timed order before.
void ToTriggerOrder(CueList* list, CueListEntry* entry, bool wasTimed) {
  if (wasTimed) RemoveTimedEntry(list, entry);
  if (entry->Timed()) AddTimedEntry(list, entry);
}

// The table of entries that belong to the list but have no place in it is made on first use. Null
// means it could not be allocated, and callers must check for that.
Hashtable<int32_t, CueListEntry*>* Extras(CueList* list) {
  if (!list->extras) list->extras.reset(new (std::nothrow) Hashtable<int32_t, CueListEntry*>(7));
  return list->extras.get();
}

/// An edit moves an entry by taking it out and inserting it again (a list emptied and
/// filled again: all of them): each player on deck at `entry` (any entry when null)
/// goes back to it when it is inserted again; a single entry only when it is the next
/// one inserted (else it was deleted, and its id may come back as another entry).
void RememberOnDeckEntries(const CueList& list, const CueListEntry* entry, bool nextInsertOnly) {
  MixerCore& core = GetMixerCore();
  for (int32_t p = 0; p < core.PlayerCount(); ++p) {
    CueListPlayer* player = core.GetPlayer(p);
    // Players standing on another list keep their resume state untouched.
    if (player == nullptr || player->cueList != list.id) continue;
    const CueListEntry* onDeck = list.At(player->entryIndex);
    // A player past the end has no entry here and so nothing to go back to. Entries are compared
    // by pointer, so this must run while the entry is still in the list.
    if (onDeck != nullptr && onDeck->id >= 0 && (entry == nullptr || onDeck == entry)) {
      player->resumeEntryId = onDeck->id;
      player->resumeAtNextInsert = nextInsertOnly;
    }
  }
}

/// Takes the entry out of the list; it goes to the extras table unless marked for deletion.
void TakeOut(CueList* list, CueListEntry* entry) {
  // From here on the entry has left the list, and each path must either store it in the extras
  // table or delete it. Callers must not use the pointer afterwards.
  if (!TakeCueListEntry(list, entry)) return;
  // An entry marked for deletion skips the table, which is then not even created for it.
  Hashtable<int32_t, CueListEntry*>* extras = entry->extrasFlag == 0 ? Extras(list) : nullptr;
  if (extras == nullptr) {
    if (entry->extrasFlag == 0) (void)CASL_CREATE_FAILED("extra-entries table");
    DeleteCueListEntry(entry);
    return;
  }
  CueListEntry* older = nullptr;
  // RemoveEntry returns 0 when it found something. An older entry under the same id is taken out
  // and deleted first, so that the table holds one entry per id and the older one is not lost.
  if (extras->RemoveEntry(entry->id, &older) == 0) {
    LogMessage("&eCueList %d:  entry %d was already in extras table!?", list->id, entry->id);
    DeleteCueListEntry(older);
  }
  if (extras->PutValue(entry->id, entry) != 0) {
    (void)CASL_CREATE_FAILED("extra entry");
    // The table did not accept the entry and the list no longer has it, so nothing else would free
    // it.
    DeleteCueListEntry(entry);
  }
}

// Looks without taking the entry out, and does not create the table when the list has none.
CueListEntry* ExtraWithId(const CueList* list, int32_t id) {
  if (!list->extras) return nullptr;
  CueListEntry** found = list->extras->GetValuePointer(id);
  return found != nullptr ? *found : nullptr;
}

// ---- player operations ----

int32_t LoadEntryById(CueListPlayer* player, const CueList& list, int32_t id) {
  // Only entries in the list can be loaded, not those in the extras table. When the id is not
  // found the player keeps its old position.
  const CueListEntry* entry = list.WithId(id);
  if (entry == nullptr) return CASL_ERROR(CaslError::kCueEntry, id);
  player->resumeEntryId = kNoId;
  player->entryIndex = entry->index;
  player->entryId = entry->id;
  return 0;
}

// Moves the standby position of one player and announces it. The notice goes out even when the
// clamp left the index where it was, as with a step back from the first entry.
int32_t Step(int32_t p, int32_t delta, uint8_t notice) {
  CueListPlayer* player = nullptr;
  CueList* list = nullptr;
  if (const int32_t error = PlayerAndList(p, &player, &list)) return error;
  player->resumeEntryId = kNoId;  // moved on: a list sent again later keeps it here
  player->entryIndex = MovedIndex(*list, player->entryIndex, delta);
  // Index and id are set as a pair; past the end the id becomes kNone.
  player->entryId = IdAt(*list, player->entryIndex);
  GetMixerCore().SendCaslNotice(notice, list->id, player->entryIndex);
  return 0;
}

/// Entry by id or by index in the list, played or released on the player.
int32_t PlayCueListEntry(bool byId, CueList* list, int32_t value, int32_t p, bool release) {
  CueListEntry* entry = byId ? list->WithId(value) : list->At(value);
  if (entry == nullptr) return CASL_ERROR(CaslError::kCueEntry, value);
  // Checked before the release branch too, so an unknown player is an error for both uses.
  if (PlayerRecord(p) == nullptr) return CASL_ERROR(CaslError::kPlayer, p);
  if (release) {
    // Releasing leaves the cue's queued work to run out; only the lookup can fail.
    if (FindCue(entry->cue) == nullptr) return CASL_ERROR(CaslError::kCue, entry->cue);
    return 0;
  }
  // Plays the entry without setting the player's own index or id here, unlike GoPlayer, which
  // advances them.
  GoCueListEntry(p, entry);
  return 0;
}

/// After entries left the list: each player on it names the entry at its index.
void ResyncPlayers(const CueList& list) {
  MixerCore& core = GetMixerCore();
  for (int32_t p = 0; p < core.PlayerCount(); ++p) {
    CueListPlayer* player = core.GetPlayer(p);
    // The index stays and the id follows it: with ids 4, 7, 9 and a player at index 1, taking out
    // 7 leaves index 1, which now names 9.
    if (player != nullptr && player->cueList == list.id) player->entryId = IdAt(list, player->entryIndex);
  }
}

// ---- entries ----

int32_t InsertAt(CueList* list, int32_t position, int32_t cue, int32_t time, int32_t wait, int32_t link,
                 int32_t kind) {
  // InsertCueListEntry takes kind, link, wait where this function takes wait, link, kind. All are
  // int32_t, so the compiler would not notice a swap.
  if (InsertCueListEntry(list, position, cue, time, kind, link, wait, true) == nullptr) {
    return CASL_CREATE_FAILED("cue list entry");
  }
  return 0;
}

// Writes the fields of an entry wherever it is: in the list, in the extras table, or newly made. A
// new one goes to the extras table only; it gets its place in the list through the 'i' operation
// of ExtrasOperation.
int32_t PutEntryById(const MIDISysEx& m, CueList* list) {
  const int32_t id = int32_t(W14(m, 8));
  CueListEntry* entry = list->WithId(id);
  const bool inList = entry != nullptr;
  if (entry == nullptr) entry = ExtraWithId(list, id);
  if (entry == nullptr) {
    Hashtable<int32_t, CueListEntry*>* extras = Extras(list);
    if (extras == nullptr) return CASL_CREATE_FAILED("extra-entries table");
    entry = CreateCueListEntry(id);
    if (entry == nullptr) return CASL_CREATE_FAILED("cue entry");
    // Until the table has accepted the entry this function owns it and has to delete it.
    if (extras->PutValue(id, entry) != 0) {
      DeleteCueListEntry(entry);
      return CASL_CREATE_FAILED("extra entry");
    }
  }
  // The old values are kept because the lines below overwrite them, and the end of the function
  // needs them to decide whether to file the entry again.
  const int32_t oldTime = entry->time;
  const int32_t oldKind = entry->kind;
  const bool wasTimed = entry->Timed();
  entry->owner = list;
  entry->cue = CueIdAt(m, 10);
  entry->time = W28(m, 12);
  entry->followKey = int32_t(W14(m, 16));
  entry->followDelay = MsToTicks(W32(m, 18));
  entry->kind = m.At(23);
  // A mark set by MarkForDeletion is lifted, so an entry sent again after being marked survives
  // the next TakeOut.
  entry->extrasFlag = 0;
  // Byte 24 is optional: with it, the checksum and F7 the message has at least 27 bytes. Shorter
  // messages leave the entry enabled.
  entry->enabled = m.Length() >= 27 ? (m.At(24) != 0 ? 1 : 0) : 1;
  // An entry in the extras table has no place in the trigger order, so only listed ones can need
  // filing again.
  if (!inList || (entry->time == oldTime && entry->kind == oldKind)) return 0;
  // A change of kind alone matters only when it makes the entry timed or stops it being timed; a
  // new time always calls for filing.
  if (entry->time != oldTime || entry->Timed() != wasTimed) ToTriggerOrder(list, entry, wasTimed);
  return 0;
}

int32_t MarkForDeletion(CueList* list, int32_t id) {
  if (CueListEntry* entry = list->WithId(id)) {
    // A listed entry stays in place and usable; the mark takes effect when TakeOut removes it. An
    // entry already in the extras table is deleted at once below.
    entry->extrasFlag = 1;
    return 0;
  }
  CueListEntry* extra = nullptr;
  if (list->extras && list->extras->RemoveEntry(id, &extra) == 0) {
    DeleteCueListEntry(extra);
    return 0;
  }
  return CASL_ERROR(CaslError::kCueEntry, id);
}

int32_t ExtrasOperation(const MIDISysEx& m, CueList* list) {
  const int32_t id = int32_t(W14(m, 8));
  switch (m.At(10)) {
    case 'c': {
      // Must come before the list is emptied, as it reads which entry each player stands on.
      // Passing false lets a player wait for its entry through several inserts.
      RememberOnDeckEntries(*list, nullptr, false);
      while (list->Count() > 0) TakeOut(list, list->entries.back());
      break;
    }
    case 'i': {
      // Ids are unique within a list, so an insert of one already there is refused before anything
      // changes.
      if (list->WithId(id) != nullptr) return ReportCaslAlreadyPresent("Cue List Entry", __FILE_NAME__, __LINE__);
      CueListEntry* entry = nullptr;
      // An entry parked by 'c' or 'r' comes back with the fields it had. Otherwise a new one is
      // made that has only its id set from this message.
      if (list->extras && list->extras->RemoveEntry(id, &entry) == 0) {
        entry->extrasFlag = 0;
      } else {
        entry = CreateCueListEntry(id);
        if (entry == nullptr) return CASL_CREATE_FAILED("Cue List Entry");
      }
      AddCueListEntry(list, int32_t(W14(m, 11)), entry);
      break;
    }
    case 'r': {
      CueListEntry* entry = list->WithId(id);
      if (entry == nullptr) {
        (void)CASL_ERROR(CaslError::kCueEntry, id);
        // A missing entry does not fail the command: the players are still brought up to date and
        // the result is 0.
        break;
      }
      // Comes before TakeOut, which may delete the entry this compares against. Here the player
      // resumes only if the next insert brings the same entry back.
      RememberOnDeckEntries(*list, entry, true);
      TakeOut(list, entry);
      break;
    }
    default: break;
  }
  // Reached by each operation that was not refused, since inserting also shifts which entry stands
  // at a player's index.
  ResyncPlayers(*list);
  return 0;
}

// Old-form next, previous and go: mismatches with the player's state are logged, not refused.
int32_t OldFormStep(const MIDISysEx& m, CueList* list, uint8_t command) {
  // An entry id for the old go, but an index in the list for old next and previous; the comparison
  // with the player's state below follows the same split.
  const int32_t value = int32_t(W14(m, 8));
  const int32_t p = m.Length() >= 13 ? m.At(10) : 0;
  return ForPlayers(p, [&](int32_t q) -> int32_t {
    CueListPlayer* player = PlayerRecord(q);
    if (player == nullptr) return CASL_ERROR(CaslError::kPlayer, q);
    if (player->cueList != list->id) LogMessage("Cuelist id was mismatched. %d %d\n", list->id, player->cueList);
    const int32_t own = command == kOldGo ? player->entryId : player->entryIndex;
    if (own != value) LogMessage("Entry id was mismatched. %d %d\n", value, own);
    if (command == kOldGo) {
      // A go needs the player to be on the message's list already, whereas next and previous put
      // the player on that list.
      if (player->cueList != list->id) return CASL_ERROR(CaslError::kCueList, player->cueList);
      if (const int32_t error = LoadEntryById(player, *list, value)) return error;
      // Sent without a notice; loading has just placed the index on the requested entry, which
      // GoPlayer reads.
      return GoPlayer(q, false);
    }
    const int32_t delta = command == kOldNext ? 1 : -1;
    player->cueList = list->id;
    // Steps from the index in the message, not from the player's own: value 3 with next gives 4.
    // Next on the last entry stays there, as the index is clamped to the list.
    player->entryIndex = ClampIndex(*list, value + delta);
    player->entryId = IdAt(*list, player->entryIndex);
    // The notice uses the current command codes in place of the old ones.
    GetMixerCore().SendCaslNotice(command == kOldNext ? kNext : kPrevious, list->id, player->entryIndex);
    return 0;
  });
}

/// Highest fixed byte each command reads (its checksum and F7 follow); -1: not of this group.
int32_t HighestByte(uint8_t command, const MIDISysEx& m) {
  // Optional bytes are not counted. HandleCueListCommand needs three bytes more than the value
  // given: kInsertEntry with 20 takes at least 23 bytes. A command that starts reading a further
  // fixed byte must have its number raised here.
  switch (command) {
    case kCreateList:
    case kSelect:
    case kSelectWithNotice:
    case kOldTop:
    case kDeleteList:
    case kMoveStandby: return 7;
    case kInsertEntry: return 20;
    case kSetTrigger: return 13;
    case kSetKind:
    case kPlayEntry:
    case kReleaseEntry: return 10;
    case kSetLink:
    case kSetWait:
    case kSetCue:
    case kMoveEntry: return 11;
    case kOldNext:
    case kOldPrevious:
    case kOldGo:
    case kDeleteEntry:
    case kMarkForDeletion: return 9;
    case kClearStandby:
    case kCheckStandby:
    // Byte 5 is the command itself, so these need no data; a player byte may follow.
    case kCheckCurrent: return 5;
    case kInsertOnce: return 22;
    case kNext:
    case kPrevious:
    case kTop:
    case kGo:
    case kTimeCodeRecall: return 6;
    case kPutEntryById: return 23;
    // Inserting also reads a position from bytes 11 and 12; the other operations end at the letter
    // in byte 10.
    case kExtrasOperation: return m.At(10) == 'i' ? 12 : 10;
    default: return -1;
  }
}

}  // namespace cue_list_sysex

// Puts the player on a list, or on none for a negative id, and resets its position to the first
// entry.
int32_t SelectCueList(int32_t p, int32_t id, bool notice) {
  using namespace cue_list_sysex;
  CueListPlayer* player = PlayerRecord(p);
  if (player == nullptr) return CASL_ERROR(CaslError::kPlayer, p);
  // Sent before the change, so it carries the list being left. It also goes out when the new id
  // turns out not to exist.
  if (notice) GetMixerCore().SendCaslNotice(kSelectWithNotice, player->cueList, 0);
  const CueList* list = nullptr;
  if (id >= 0) {
    list = FindCueList(id);
    if (list == nullptr) return CASL_ERROR(CaslError::kCueList, id);
  }
  if (p == 0) GetMixerCore().ForgetFirstCueListDue();
  const int32_t target = id >= 0 ? id : -1;
  // Selecting the list the player is already on keeps its position, its resume entry and its
  // scheduler as they are.
  if (target == player->cueList) return 0;
  player->cueList = target;
  player->resumeEntryId = kNoId;
  player->standbyId = kNone;
  player->entryIndex = 0;
  player->entryId = list != nullptr ? IdAt(*list, 0) : kNone;
  // The scheduler and busy time belong to the list being left, so they are reset only when the
  // list really changes.
  player->scheduler.NewGeneration();
  player->scheduler.Cancel(false);
  player->busyUntil = 0;
  if (list != nullptr && list->Count() > 0) {
    // The first entry's cue becomes the current one without being played.
    player->currentCue = list->At(0)->cue;
    if (SV4Subsystem* sv4 = GetSV4Subsystem()) {
      // The update is flagged inside the batch, and each begin needs its matching end.
      sv4->BeginAllNotificationBatches();
      sv4->SetPlayerUpdatePending();
      sv4->EndAllNotificationBatches();
    }
  }
  return 0;
}

// One past the last entry, next stays where it is and previous returns to the last entry.
int32_t NextEntry(int32_t player) { return cue_list_sysex::Step(player, 1, cuelist_cmd::kNext); }
int32_t PreviousEntry(int32_t player) { return cue_list_sysex::Step(player, -1, cuelist_cmd::kPrevious); }

int32_t TopEntry(int32_t p) {
  using namespace cue_list_sysex;
  CueListPlayer* player = nullptr;
  CueList* list = nullptr;
  if (const int32_t error = PlayerAndList(p, &player, &list)) return error;
  player->resumeEntryId = kNoId;
  player->entryIndex = 0;
  player->entryId = IdAt(*list, 0);
  // Besides moving to the first entry this clears the standby id, which the steps leave alone. On
  // an empty list the index is 0 and the entry id kNone.
  player->standbyId = kNone;
  GetMixerCore().SendCaslNotice(kTop, list->id, 0);
  return 0;
}

// Plays the entry at the player's index, then puts the next one on deck.
int32_t GoPlayer(int32_t p, bool notice) {
  using namespace cue_list_sysex;
  CueListPlayer* player = nullptr;
  CueList* list = nullptr;
  if (const int32_t error = PlayerAndList(p, &player, &list)) return error;
  // Copied before the recall because the player and list records may be gone afterwards; the
  // notice at the end needs both values.
  const int32_t played = player->entryIndex;
  const int32_t listId = list->id;
  player->resumeEntryId = kNoId;
  CueListEntry* entry = list->At(played);
  // Past the end of the list (its last entry played) a go plays nothing: the show
  // does not start its last cue again.
  if (entry == nullptr) return 0;
  GoCueListEntry(p, entry);
  // The recall may have replaced the list or the players: look both up again.
  player = PlayerRecord(p);
  list = FindCueList(listId);
  // If the recall moved the player to another list, its new position is left alone. If it
  // shortened this one, the index is limited to the new count.
  if (player != nullptr && list != nullptr && player->cueList == listId) {
    // After the last entry nothing is on deck: the index stands past the end.
    player->entryIndex = std::min(played + 1, list->Count());
    // The id is cleared although the index names an entry, so kCheckCurrent fails until a step,
    // load or list edit sets it again.
    player->entryId = kNone;
  }
  // Reports the index that was played, not the one now on deck.
  if (notice) GetMixerCore().SendCaslNotice(kGo, listId, played);
  return 0;
}

// The same move as Step by any distance, without a notice.
int32_t MoveStandby(int32_t p, int32_t delta) {
  using namespace cue_list_sysex;
  CueListPlayer* player = nullptr;
  CueList* list = nullptr;
  if (const int32_t error = PlayerAndList(p, &player, &list)) return error;
  player->resumeEntryId = kNoId;
  player->entryIndex = MovedIndex(*list, player->entryIndex, delta);
  player->entryId = IdAt(*list, player->entryIndex);
  return 0;
}

int32_t LoadEntryByIndex(int32_t p, int32_t index) {
  using namespace cue_list_sysex;
  CueListPlayer* player = PlayerRecord(p);
  if (player == nullptr) return CASL_ERROR(CaslError::kPlayer, p);
  const CueList* list = FindCueList(player->cueList);
  // A player without a list is not an error here, unlike in LoadEntryById.
  if (list == nullptr) return 0;
  player->resumeEntryId = kNoId;
  // An index outside the list is clamped, so this cannot put a player past the end of a list that
  // has entries.
  player->entryIndex = ClampIndex(*list, index);
  player->entryId = IdAt(*list, player->entryIndex);
  return 0;
}

int32_t LoadEntryById(int32_t p, int32_t entryId) {
  using namespace cue_list_sysex;
  CueListPlayer* player = nullptr;
  CueList* list = nullptr;
  if (const int32_t error = PlayerAndList(p, &player, &list)) return error;
  return LoadEntryById(player, *list, entryId);
}

int32_t PlayCueListEntry(bool byId, int32_t cueList, int32_t value, int32_t player, bool release) {
  CueList* list = FindCueList(cueList);
  if (list == nullptr) return CASL_ERROR(CaslError::kCueList, cueList);
  return cue_list_sysex::PlayCueListEntry(byId, list, value, player, release);
}

namespace {
// A single value for all players: the last successful SetPendingEntry decides it.
int32_t pendingEntryTime = 0;
}  // namespace

void SetPendingEntry(int32_t p, int32_t cueList, int32_t entryId, int32_t time) {
  using namespace cue_list_sysex;
  CueListPlayer* player = PlayerRecord(p);
  if (player == nullptr) {
    (void)CASL_ERROR(CaslError::kPlayer, p);
    return;
  }
  const CueList* list = FindCueList(cueList);
  const CueListEntry* entry = list != nullptr ? list->WithId(entryId) : nullptr;
  player->pendingIndex = entry != nullptr ? entry->index : kNone;
  // List id in the upper half, entry id in the lower: list 2 with entry 5 gives 0x20005. It is
  // stored even when the entry was not found, and then only pendingIndex and pendingCue show
  // kNone.
  player->pending = (cueList & 0x3FFF) << 16 | (entryId & 0xFFFF);
  player->pendingCue = entry != nullptr && entry->cue >= 0 ? entry->cue : kNone;
  pendingEntryTime = time;
}

int32_t PendingEntryTime() { return pendingEntryTime; }

int32_t GetCueListEntryCount(int32_t p) {
  const CueListPlayer* player = cue_list_sysex::PlayerRecord(p);
  const CueList* list = player != nullptr ? FindCueList(player->cueList) : nullptr;
  // No list gives kNone, which keeps it apart from an empty list with its count of 0.
  return list != nullptr ? list->Count() : cue_list_sysex::kNone;
}

int32_t GetCurrentCueListId(int32_t p) {
  const CueListPlayer* player = cue_list_sysex::PlayerRecord(p);
  // Reports the id the player holds, without checking that the list can still be found.
  return player != nullptr && player->cueList >= 0 ? player->cueList : cue_list_sysex::kNone;
}

int32_t GetCurrentEntryIndex(int32_t p) {
  const CueListPlayer* player = cue_list_sysex::PlayerRecord(p);
  const CueList* list = player != nullptr ? FindCueList(player->cueList) : nullptr;
  // Past the end of the list no entry is on deck.
  if (list == nullptr || list->At(player->entryIndex) == nullptr) return cue_list_sysex::kNone;
  return player->entryIndex;
}

int32_t GetCurrentEntryRef(int32_t p) {
  const CueListPlayer* player = cue_list_sysex::PlayerRecord(p);
  const CueList* list = player != nullptr ? FindCueList(player->cueList) : nullptr;
  // The entry at the player's index is what the next Go plays, also after a Go has
  // cleared the loaded entry id.
  const CueListEntry* entry = list != nullptr ? list->At(player->entryIndex) : nullptr;
  if (entry == nullptr) return cue_list_sysex::kNone;
  // Packed in the same layout as the pending value in SetPendingEntry.
  return player->cueList << 16 | (entry->id & 0xFFFF);
}

int32_t GetCurrentEntryCueId(int32_t p) {
  const CueListPlayer* player = cue_list_sysex::PlayerRecord(p);
  const CueList* list = player != nullptr ? FindCueList(player->cueList) : nullptr;
  const CueListEntry* entry = list != nullptr ? list->At(player->entryIndex) : nullptr;
  // An entry without a cue holds -1 and is reported like a missing entry.
  return entry != nullptr && entry->cue >= 0 ? entry->cue : cue_list_sysex::kNone;
}

// Checks the length first, then narrows down in stages: commands on players alone, on players
// through their lists, on one list, and on one entry. Each stage relies on the lookups made before
// it.
int32_t HandleCueListCommand(const MIDISysEx& m) {
  using namespace cue_list_sysex;
  const uint8_t command = m.At(5);
  const int32_t highest = HighestByte(command, m);
  if (highest < 0) return kResultUnknownCommand;
  if (!Holds(m, uint32_t(highest))) return kResultBadLength;
  MixerCore& core = GetMixerCore();

  // Commands on players alone.
  switch (command) {
    case kClearStandby:
      for (int32_t p = 0; p < core.PlayerCount(); ++p) core.GetPlayer(p)->standbyId = kNone;
      return 0;
    case kTimeCodeRecall: {
      const bool on = m.At(6) != 0;
      // Without a player byte this command means all players; the other commands with an optional
      // player byte fall back to player 0.
      const int32_t player = OptionalByte(m, 7, kAllPlayers);
      return ForPlayers(player, [&](int32_t p) {
        if (core.GetPlayer(p) == nullptr) return CASL_ERROR(CaslError::kPlayer, p);
        core.SetTimeCodeRecall(p, on);
        return 0;
      });
    }
    default: break;
  }

  // The commands above need no document; everything below looks up cue lists and does.
  if (GetCueDocument() == nullptr) {
    const int32_t error = CASL_ERROR(CaslError::kNoDocument, 0);
    return command == kCreateList ? CASL_CREATE_FAILED("CueList") : error;
  }

  // Commands on players, through their current lists.
  switch (command) {
    case kNext:
    case kPrevious:
    case kTop:
    case kGo: {
      int32_t result = 0;
      // One message can name several players, and any of the bytes may be 127. All are carried
      // out, and the first failure is the result.
      for (const int32_t player : PlayerBytes(m, 6, 0)) {
        const int32_t r = ForPlayers(player, [&](int32_t p) {
          switch (command) {
            case kNext: return NextEntry(p);
            case kPrevious: return PreviousEntry(p);
            case kTop: return TopEntry(p);
            default: return GoPlayer(p, true);
          }
        });
        if (result == 0) result = r;
      }
      return result;
    }
    case kCheckStandby:
    case kCheckCurrent: {
      CueListPlayer* player = nullptr;
      CueList* list = nullptr;
      if (const int32_t error = PlayerAndList(OptionalByte(m, 6, 0), &player, &list)) return error;
      const int32_t id = command == kCheckStandby ? player->standbyId : player->entryId;
      // The id must still be in the list: an entry deleted since it was noted fails the check.
      if (id == kNone || list->WithId(id) == nullptr) return CASL_ERROR(CaslError::kCueEntry, id);
      return 0;
    }
    case kSelect:
    case kSelectWithNotice: {
      const int32_t raw = int32_t(W14(m, 6));
      const int32_t id = raw == kNone ? -1 : raw;
      return ForPlayers(OptionalByte(m, 8, 0),
                        [&](int32_t p) { return SelectCueList(p, id, command == kSelectWithNotice); });
    }
    case kMoveStandby: {
      // The distance is sent with 8192 as zero: 8193 moves one forward, 8191 one back.
      const int32_t delta = int32_t(W14(m, 6)) - 8192;
      int32_t result = 0;
      for (const int32_t player : PlayerBytes(m, 8, 0)) {
        const int32_t r = ForPlayers(player, [&](int32_t p) { return MoveStandby(p, delta); });
        if (result == 0) result = r;
      }
      return result;
    }
    case kCreateList:
      return CreateCueList(int32_t(W14(m, 6))) != nullptr ? 0 : CASL_CREATE_FAILED("CueList");
    case kDeleteList: {
      const int32_t id = int32_t(W14(m, 6));
      // Deleting a list that does not exist counts as success.
      if (FindCueList(id) != nullptr) Doc_PutCueListByID(id, nullptr);
      return 0;
    }
    default: break;
  }

  // Commands on one list.
  const int32_t listId = int32_t(W14(m, 6));
  CueList* list = FindCueList(listId);
  if (list == nullptr) return CASL_ERROR(CaslError::kCueList, listId);
  switch (command) {
    case kInsertEntry:
      return InsertAt(list, int32_t(W14(m, 10)), CueIdAt(m, 8), W28(m, 12), TenthsToTicks(W14(m, 16)),
                      int32_t(W14(m, 18)), m.At(20));
    case kInsertOnce:
      // Bytes 12 and 13 hold a count the list must still be below. With 5, a list of four takes
      // the entry; the same message sent again finds five and is refused.
      if (list->Count() >= int32_t(W14(m, 12))) {
        return ReportCaslAlreadyPresent("Cue list entry", __FILE_NAME__, __LINE__);
      }
      return InsertAt(list, int32_t(W14(m, 10)), CueIdAt(m, 8), W28(m, 14), TenthsToTicks(W14(m, 18)),
                      int32_t(W14(m, 20)), m.At(22));
    case kOldNext:
    case kOldPrevious:
    case kOldGo: return OldFormStep(m, list, command);
    case kOldTop: {
      const int32_t player = m.Length() > 10 ? m.At(8) : 0;
      return ForPlayers(player, [&](int32_t p) { return TopEntry(p); });
    }
    case kMoveEntry: {
      const int32_t from = int32_t(W14(m, 8));
      // Only the source index is checked here; the destination is handed on as received.
      if (list->At(from) == nullptr) return CASL_ERROR(CaslError::kCueEntry, from);
      MoveCueListEntry(list, from, int32_t(W14(m, 10)));
      return 0;
    }
    case kPutEntryById: return PutEntryById(m, list);
    case kMarkForDeletion: return MarkForDeletion(list, int32_t(W14(m, 8)));
    case kExtrasOperation: return ExtrasOperation(m, list);
    default: break;
  }

  // Commands on one entry, by id.
  const int32_t entryId = int32_t(W14(m, 8));
  // Handled before the lookup below because PlayCueListEntry finds the entry itself and reports
  // its own error.
  if (command == kPlayEntry || command == kReleaseEntry) {
    return ForPlayers(m.At(10), [&](int32_t p) {
      return PlayCueListEntry(true, list, entryId, p, command == kReleaseEntry);
    });
  }
  // Searches the list only, so an entry in the extras table cannot be edited by the commands
  // below.
  CueListEntry* entry = list->WithId(entryId);
  if (entry == nullptr) return CASL_ERROR(CaslError::kCueEntry, entryId);
  switch (command) {
    case kSetTrigger:
      entry->time = W28(m, 10);
      RefileTimedEntry(list, entry);
      return 0;
    case kSetKind: {
      // Read before the kind is overwritten, as ToTriggerOrder requires.
      const bool wasTimed = entry->Timed();
      entry->kind = m.At(10);
      if (entry->Timed() != wasTimed) ToTriggerOrder(list, entry, wasTimed);
      return 0;
    }
    case kSetLink: entry->followIndex = int32_t(W14(m, 10)); return 0;
    // The wait arrives in tenths of a second here, but in milliseconds in PutEntryById; both end
    // up as ticks in the same field.
    case kSetWait: entry->followDelay = TenthsToTicks(W14(m, 10)); return 0;
    case kSetCue: entry->cue = CueIdAt(m, 10); return 0;
    case kDeleteEntry: RemoveCueListEntry(list, entry); return 0;
    default: return 0;
  }
}

}  // namespace msgkit::engine
