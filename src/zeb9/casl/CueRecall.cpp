// CueRecall.cpp — the cue engine's recall: Go on a cue list entry, cues and subcues by kind, autofollows, external MIDI.
#include "zeb9/casl/CueRecall.h"

#include "zeb9/casl/CaslErrors.h"
#include "zeb9/casl/CueListSysex.h"
#include "zeb9/casl/EngineValues.h"
#include "zeb9/casl/FaderBank.h"
#include "zeb9/casl/MixerCore.h"
#include "zeb9/casl/Panoscape.h"
#include "zeb9/casl/SyncMapPlayer.h"
#include "zeb9/subsys/EngineLog.h"
#include "zeb9/subsys/MIDISysEx.h"
#include "zeb9/subsys/SV4Subsystem.h"
#include "zeb9/subsys/ZarudoduvoMain.h"

#include <algorithm>
#include <vector>

namespace msgkit::engine {
namespace {

constexpr int32_t kTargetThisCardAndLink = 60;
constexpr int32_t kTargetLinkOnly = 61;
// The smallest capacity SendByteList reserves, not a limit: a longer list reserves its own length
// plus one.
constexpr uint32_t kByteListBytes = 512;

// One instance serves every player. The depths are keyed by subcue id alone, so nested recalls of
// one subcue on two players count together, and an id is present only while its recall is on the
// stack.
struct RecallState {
  Hashtable<int32_t, int32_t> depths{7};  // subcue ID -> nesting depth of its recall
  // The outermost external command sets the player and clears it again; commands nested inside it
  // leave it alone.
  int32_t externalNesting = 0;
  int32_t externalPlayer = -1;
  MidiPortOutput output = nullptr;
  ParameterApply apply = nullptr;
};

RecallState& Recall() {
  static RecallState state;
  return state;
}

SV4Subsystem* Sv4() { return GetSV4Subsystem(); }

// Bytes for ports outside 1 to 5 are dropped without a log line. A message that does not begin
// with 0xF0 leaves as exactly three bytes, padded with zeros or cut: C0 05 goes out as C0 05 00.
void DefaultPortOutput(int32_t port, const uint8_t* bytes, uint32_t count) {
  if (count == 0 || port < 1 || port > 5) return;
  const int32_t target = port == 1 ? kTargetThisCardAndLink : kTargetLinkOnly;
  if (bytes[0] != 0xF0) {
    const uint8_t message[3] = {bytes[0], count > 1 ? bytes[1] : uint8_t(0), count > 2 ? bytes[2] : uint8_t(0)};
    (void)EmulatorRouteMidiOutput(target, message, nullptr, -1);
    return;
  }
  MIDISysEx sysex;
  for (uint32_t i = 0; i < count; ++i) (void)sysex.AppendUncounted(bytes[i]);
  (void)EmulatorRouteMidiOutput(target, sysex.Data(), &sysex, -1);
}

void PortOutput(int32_t port, const uint8_t* bytes, uint32_t count) {
  (Recall().output != nullptr ? Recall().output : &DefaultPortOutput)(port, bytes, count);
}

// InstallCueEngine hands this to the note release. The third byte is 0, and by MIDI convention a
// note-on with velocity 0 is a note-off, so status and note number are enough.
void ShortToPort(int32_t port, uint8_t first, uint8_t second) {
  const uint8_t message[3] = {first, second, 0};
  PortOutput(port, message, 3);
}

void DefaultApply(const MixerParameterEntry& entry, int32_t first, int32_t second, bool instant, int32_t player) {
  IEngineValueAccess* access = GetEngineValueAccess();
  // Negative indexes are refused before the casts below, which would turn -1 into 65535.
  if (access == nullptr || first < 0 || second < 0) return;
  EngineAddress address;
  address.kind = entry.parameterClass;
  address.parameter = entry.parameterNumber;
  address.index1 = uint16_t(first);
  address.index2 = uint16_t(second);
  if (access->IsIsolated(address)) return;
  const int32_t wait = instant ? 0 : entry.waitTime;
  const int32_t fade = instant ? 0 : entry.fadeTime;
  if (entry.parameterClass == 0) {
    access->SetEngineValue(address, uint32_t(entry.value), entry.GetText(), wait, fade, player);
  } else if (SV4Subsystem* sv4 = GetSV4Subsystem()) {
    sv4->SetControlPoint(address, uint32_t(entry.value), entry.GetText(), fade, player);
  }
}

/// Runs `action` now (delay below 1) or queues it on the player's scheduler; a stopped
/// player or a full scheduler drops delayed work.
void Schedule(int32_t player, int32_t delay, EventCallback action, const void* argument) {
  // The queue holds just this address, so whatever it points to has to stay alive until the event
  // has run or been cancelled.
  const intptr_t arg = reinterpret_cast<intptr_t>(argument);
  CueListPlayer* record = GetMixerCore().GetPlayer(player);
  // Without a player there is no queue: undelayed work still runs, delayed work is dropped.
  if (record == nullptr) {
    if (delay < 1) action(player, arg);
    return;
  }
  // The mode matters for delayed work alone; a delay below 1 passes on to the scheduler even when
  // the player is not running.
  if (delay >= 1 && record->mode != PlayerMode::kRunning) return;
  (void)record->scheduler.Schedule(delay, action, arg);
}

// The entry's address is the event's argument, which is the value GoCueListEntry passes to
// CancelOf to withdraw a queued Go.
void GoEvent(int32_t player, intptr_t entry) { GoCueListEntry(player, reinterpret_cast<CueListEntry*>(entry)); }
void SubcueEvent(int32_t player, intptr_t entry) {
  Subcue_Recall(player, reinterpret_cast<const CueSubcueEntry*>(entry));
}
void ExternalEvent(int32_t player, intptr_t command) {
  ExecuteExternalCommand(player, *reinterpret_cast<const ExternalCommand*>(command));
}

// The change bracket: the generation moves when the nesting leaves or reaches 0.
void BeginChange(CueListPlayer* player) {
  // With the generation at 4, the outer begin makes it 5, nested pairs leave it at 5 and the outer
  // end makes it 6.
  if (player != nullptr && player->changeNesting++ == 0) ++player->changeGeneration;
  if (Sv4() != nullptr) Sv4()->SetPlayerUpdatePending();
}
void EndChange(CueListPlayer* player) {
  // The test above 0 ignores an end whose begin was counted on another player record, since
  // callers look the player up afresh before ending.
  if (player != nullptr && player->changeNesting > 0 && --player->changeNesting == 0) ++player->changeGeneration;
}

// Pass of a subcue kind: mixer parameters first, then sync maps, then external MIDI.
int32_t PassOf(int32_t kind) {
  // An unlisted kind falls into the first pass; its recall is still notified but applies nothing.
  switch (SubcueKindOf(kind)) {
    case kSubcueExternal: return 3;
    case kSubcueSyncMap: return 2;
    default: return 1;
  }
}

void PutSyncMapCopy(const SyncMapSubcue& subcue) {
  if (!subcue.syncMap) return;
  // The document takes over the released pointer, so it is given a copy and the subcue keeps its
  // own map for the next recall. The id is read first because the copy is out of reach after the
  // release.
  std::unique_ptr<SyncMap> copy = CopySyncMap(*subcue.syncMap);
  if (!copy) return;
  const int32_t id = copy->id;
  Doc_PutSyncMapByID(id, copy.release());
  if (GetCueEngineSeams().syncMapRecalled != nullptr) GetCueEngineSeams().syncMapRecalled(id);
}

// The player updates read each player's cue to preload and the cue's flagged entries.
int32_t PlayerCount() { return GetMixerCore().PlayerCount(); }

int32_t TakePreloadCue(int32_t p) {
  CueListPlayer* player = GetMixerCore().GetPlayer(p);
  if (player == nullptr) return -1;
  // Reading consumes the value: a second call gives -1 until another Go sets a cue to preload.
  const int32_t cue = player->preloadCue;
  player->preloadCue = -1;
  return cue;
}

// Returns -1 when the cue is missing or not flagged itself, which differs from 0 for a flagged cue
// without flagged members. Ids beyond the capacity are left out, and the order is that of the hash
// table.
int32_t FlaggedMembers(int32_t cueId, int32_t* ids, int32_t capacity) {
  const Cue* cue = FindCue(cueId);
  if (cue == nullptr || cue->dspNotify == 0) return -1;
  int32_t count = 0;
  HashtableIterator<int32_t, CueSubcueEntry*> it(cue->entries);
  while (CueSubcueEntry** value = it.NextValue()) {
    if (count >= capacity) break;
    if ((*value)->dspNotify != 0 && (*value)->subcue >= 0) ids[count++] = (*value)->subcue;
  }
  return count;
}

void PreloadFlag(int32_t cue) {
  if (cue >= 0 && Sv4() != nullptr) Sv4()->SetPlayerUpdatePending();
}

}  // namespace

void SetMidiPortOutput(MidiPortOutput output) { Recall().output = output; }
void SetParameterApply(ParameterApply apply) { Recall().apply = apply; }
int32_t CurrentExternalPlayer() { return Recall().externalPlayer; }

void InstallCueEngine() {
  // The document keeps the map and trajectory tables; the Panoscape runtime keeps the buses.
  CueEngineSeams& seams = GetCueEngineSeams();
  seams.deleteMap = &PanoscapeRuntime::DeleteMap;
  seams.deleteTrajectory = &PanoscapeRuntime::DeleteTrajectory;
  seams.clearBusReferences = [] { GetPanoscape().ClearBusReferences(); };
  seams.replaceTrajectory = [](PanoscapeEngineTrajectory* old, PanoscapeEngineTrajectory* replacement) {
    GetPanoscape().ReplaceTrajectory(old, replacement);
  };
  seams.dropMap = [](PanoscapeEngineMap* old) { GetPanoscape().DropMap(old); };
  seams.adoptTrajectory = [](PanoscapeEngineTrajectory* trajectory) { GetPanoscape().AdoptTrajectory(trajectory); };
  seams.adoptMap = [](PanoscapeEngineMap* map) { GetPanoscape().AdoptMap(map); };
  InstallSyncMapPlayer();  // recalled sync maps play; trajectory durations in seconds
  PanoscapeDocumentHooks hooks;
  hooks.documentPresent = [] { return GetCueDocument() != nullptr; };
  hooks.enableSyncMaps = [](int32_t first, int32_t count, bool on) {
    // Covers ids first to first + count - 1 and skips those without a map: first 10 with count 3
    // touches 10, 11 and 12.
    for (int32_t id = first; id < first + count; ++id) {
      if (SyncMap* map = FindSyncMap(id)) map->enabled = on ? 1 : 0;
    }
  };
  hooks.findMap = &FindMap;
  hooks.findTrajectory = &FindTrajectory;
  hooks.putMap = &Doc_PutMapByID;
  hooks.putTrajectory = &Doc_PutTrajectoryByID;
  GetPanoscape().SetDocumentHooks(hooks);
  GetMixerCore().SetDocument(&GetCueEngineDocument());
  // Note releases go through PortOutput, so an output set later with SetMidiPortOutput receives
  // them too.
  SetShortMessageSender(&ShortToPort);
  PlayerUpdateSource updates;
  updates.playerCount = &PlayerCount;
  updates.takePendingCue = &TakePreloadCue;
  updates.flaggedMembers = &FlaggedMembers;
  SetSV4PlayerUpdateSource(updates);
  SetSV4PendingEntrySink(&SetPendingEntry);
}

// ---- autofollows ----

CueListEntry* NextAutofollowEntry(const CueListEntry* entry) {
  if (entry == nullptr || entry->owner == nullptr) return nullptr;
  const CueList* list = entry->owner;
  switch (entry->followKey) {
    // With key -1 the index decides: 0 or less means no autofollow, 1 the following entry, and
    // larger values an absolute position plus 2, so 2 is entry 0 and 5 is entry 3.
    case -1:
      if (entry->followIndex <= 0) return nullptr;
      return list->At(entry->followIndex == 1 ? entry->index + 1 : entry->followIndex - 2);
    case kEntryKeyNone: return nullptr;
    case kEntryKeyNext: return list->At(entry->index + 1);
    // Other keys are entry ids looked up in the owner's list, so an autofollow does not leave its
    // list.
    default: return list->WithId(entry->followKey);
  }
}

// Walks the chain by entry address until it ends, meets a delay or repeats. B to A to B without
// delays is a loop; if A waits 5, the walk stops at A and the cycle is allowed, because the
// scheduler then paces it. Each step adds a new entry, so the walk is bounded by the list.
bool AutofollowsLoop(const CueListEntry* target) {
  std::vector<const CueListEntry*> visited;
  for (const CueListEntry* t = target; t != nullptr;) {
    if (std::find(visited.begin(), visited.end(), t) != visited.end()) return true;
    visited.push_back(t);
    if (t->followDelay != 0) return false;
    t = NextAutofollowEntry(t);
  }
  return false;
}

// ---- Go ----

void GoCueListEntry(int32_t p, CueListEntry* entry) {
  CueListPlayer* player = GetMixerCore().GetPlayer(p);
  if (player == nullptr || entry == nullptr || entry->owner == nullptr) return;
  CueList* list = entry->owner;
  // Withdraws a Go still queued for this entry, so that a manual Go during an autofollow's wait
  // does not play it a second time.
  player->scheduler.CancelOf(reinterpret_cast<intptr_t>(entry));
  player->pending = kEntryKeyNone;
  // Stays open over the whole Go, including the subcue batches nested in it; an early return added
  // below would have to close it.
  if (Sv4() != nullptr) Sv4()->BeginAllNotificationBatches();
  // An entry of another list can be played here, and then the player's own position stays where it
  // was.
  const bool ownList = list->id == player->cueList;
  if (ownList) {
    // The position moves on to the next entry but stops at the last: in a list of 5, entry 2 leads
    // to 3 and entry 4 stays at 4.
    const int32_t go = std::clamp(entry->index + 1, 0, std::max(list->Count() - 1, 0));
    player->entryIndex = go;
    player->entryId = list->At(go) != nullptr ? list->At(go)->id : kEntryKeyNone;
  }
  int32_t longest = 0;
  if (entry->enabled != 0 && entry->cue >= 0) {
    if (const Cue* cue = FindCue(entry->cue)) RecallCue(cue, p, entry->cue, &longest);
  }
  // Has to follow RecallCue, which sets currentIndex and lastEntryKey to kEntryKeyNext as if the
  // cue had been recalled on its own.
  player->currentIndex = ownList ? entry->index : kEntryKeyNone;
  player->lastEntryKey = player->currentEntryKey = EntryKey(list->id, entry->id);
  if (CueListEntry* target = NextAutofollowEntry(entry)) {
    // On a loop nothing is queued and pending stays cleared, while the cue just recalled keeps
    // running.
    if (AutofollowsLoop(target)) {
      LogMessage("&eAutofollows form an infinite, undelayed loop.  Autofollow aborted!\n");
    } else {
      // Pending and preload are set before Schedule because a follow delay of 0 runs the target's
      // Go inside that call, and that Go sets both for itself.
      player->pending = EntryKey(list->id, target->id);
      player->preloadCue = target->cue;
      PreloadFlag(target->cue);
      // The wait counts as busy time: subcues ending at 300 with a follow delay of 500 give 500.
      longest = std::max(longest, entry->followDelay);
      Schedule(p, entry->followDelay, &GoEvent, target);
    }
  } else {
    const CueListEntry* after = list->At(entry->index + 1);
    // Without an autofollow the next entry in the list is the likely one to follow, so its cue is
    // preloaded; -1 at the end of the list.
    player->preloadCue = after != nullptr ? after->cue : -1;
    PreloadFlag(player->preloadCue);
  }
  if (Sv4() != nullptr) Sv4()->EndAllNotificationBatches();
  // The player may have gone with a reconfiguration inside the recall.
  if (CueListPlayer* still = GetMixerCore().GetPlayer(p)) {
    // Turns a length into an engine time: 1500 at time 20000 gives 21500, and 0 means that nothing
    // lasting was started.
    still->busyUntil = longest != 0 ? longest + GetMixerCore().EngineTime() : 0;
  }
}

// ---- cues ----

namespace {

template <class Start>
void RecallCueBody(const Cue* cue, int32_t p, int32_t cueId, Start start) {
  // The frame shared by timed and instant recall; `start` decides what happens to each subcue
  // found.
  if (cue == nullptr || cue->enabled == 0) return;
  if (Sv4() != nullptr) Sv4()->NotifyCueRecalled(p, cueId);
  if (CueListPlayer* player = GetMixerCore().GetPlayer(p)) player->currentCue = cueId;
  // Must come before the passes, or it would drop the delayed subcues they queue. GoCueListEntry
  // queues its autofollow after the recall for the same reason.
  if (cue->keepRunning == 0) GetMixerCore().CancelPlayerWork(p);
  if (Sv4() != nullptr) Sv4()->BeginSubcueNotificationBatch();
  BeginChange(GetMixerCore().GetPlayer(p));
  // The passes fix the order in which subcues are started. Undelayed ones therefore take effect
  // mixer first, while delayed ones run when their delays expire.
  for (int32_t pass = 1; pass <= 3; ++pass) {
    HashtableIterator<int32_t, CueSubcueEntry*> it(cue->entries);
    while (CueSubcueEntry** value = it.NextValue()) {
      const CueSubcueEntry* entry = *value;
      const Subcue* subcue = FindSubcue(entry->subcue);
      if (subcue != nullptr && PassOf(subcue->kind) == pass) start(entry, subcue);
    }
  }
  EndChange(GetMixerCore().GetPlayer(p));
  if (Sv4() != nullptr) Sv4()->EndSubcueNotificationBatch();
}

}  // namespace

void RecallCue(const Cue* cue, int32_t p, int32_t cueId, int32_t* longestEnd) {
  // Tested here as well as in the body, so that a disabled cue leaves the player's entry marks
  // below untouched.
  if (cue == nullptr || cue->enabled == 0) return;
  RecallCueBody(cue, p, cueId, [&](const CueSubcueEntry* entry, const Subcue* subcue) {
    if (entry->enabled == 0 || subcue->enabled == 0) return;
    // A subcue lasting 200 behind a delay of 50 counts as 250; disabled ones were left out above.
    if (longestEnd != nullptr) *longestEnd = std::max(*longestEnd, subcue->duration + entry->delay);
    Schedule(p, entry->delay, &SubcueEvent, entry);
  });
  // Marks a cue recalled without an entry; GoCueListEntry overwrites both values when the cue came
  // from one.
  if (CueListPlayer* player = GetMixerCore().GetPlayer(p)) player->currentIndex = player->lastEntryKey = kEntryKeyNext;
}

void RecallCueInstant(const Cue* cue, int32_t p, int32_t cueId) {
  // Ignores the entries' delays and leaves currentIndex and lastEntryKey alone. Disabled entries
  // and subcues are filtered in Subcue_InstantRecall.
  RecallCueBody(cue, p, cueId,
                [&](const CueSubcueEntry* entry, const Subcue*) { Subcue_InstantRecall(p, entry); });
}

// ---- subcues ----

void ScheduleCueSubcueEntry(int32_t p, const CueSubcueEntry* entry) {
  if (entry != nullptr) Schedule(p, entry->delay, &SubcueEvent, entry);
}

void Subcue_Recall(int32_t p, const CueSubcueEntry* entry) {
  // Checked at the time of running too, since an entry may be disabled between queueing and its
  // delay's end.
  if (entry == nullptr || entry->enabled == 0) return;
  const Subcue* subcue = FindSubcue(entry->subcue);
  if (subcue == nullptr || subcue->enabled == 0) return;
  const int32_t id = subcue->id;
  if (Sv4() != nullptr) Sv4()->BeginSubcueNotificationBatch();
  const int32_t* found = Recall().depths.GetValuePointer(id);
  const int32_t depth = found != nullptr ? *found : 0;
  // Depths 0 to 15 are let through, so a subcue can be inside itself 16 times and the next recall
  // is refused.
  if (depth >= kMaxRecallDepth) {
    LogMessage("&eSubcue_Recall:  Couldn't recall subcue #%d, recall recursion limit (%d) reached!", id,
               kMaxRecallDepth);
    // Closes the batch opened before the depth was known.
    if (Sv4() != nullptr) Sv4()->EndSubcueNotificationBatch();
    return;
  }
  (void)Recall().depths.PutValue(id, depth + 1);
  CueListPlayer* player = GetMixerCore().GetPlayer(p);
  if (player != nullptr) player->lastSubcue = id;
  if (Sv4() != nullptr) Sv4()->NotifySubcueRecalled(p, id);
  BeginChange(player);
  switch (SubcueKindOf(subcue->kind)) {
    // Undelayed commands run inside this call and count towards the depth. Delayed ones run after
    // the depth is restored, so the limit stops immediate recursion and not a cycle spread over
    // time.
    case kSubcueExternal: ScheduleExternalSubcue(p, static_cast<const ExternalSubcue&>(*subcue)); break;
    case kSubcueSyncMap: PutSyncMapCopy(static_cast<const SyncMapSubcue&>(*subcue)); break;
    case kSubcueMixerParameter: (void)RecallMixerParameterSubcue(entry, false, p); break;
    default: break;
  }
  EndChange(GetMixerCore().GetPlayer(p));
  // The outermost recall removes the id instead of storing 0, because Subcue_InstantRecall takes
  // the mere presence of an id as a recall in progress.
  if (depth == 0) {
    (void)Recall().depths.RemoveEntry(id);
  } else {
    (void)Recall().depths.PutValue(id, depth);
  }
  if (Sv4() != nullptr) Sv4()->EndSubcueNotificationBatch();
}

void Subcue_InstantRecall(int32_t p, const CueSubcueEntry* entry) {
  if (entry == nullptr || entry->enabled == 0) return;
  const Subcue* subcue = FindSubcue(entry->subcue);
  if (subcue == nullptr || subcue->enabled == 0) return;
  const int32_t id = subcue->id;
  // Stricter than the timed recall: one recall of the subcue in progress, timed or instant, is
  // enough to refuse. A failed PutValue refuses as well, as the guard would then be absent.
  if (Recall().depths.ContainsKey(id) || Recall().depths.PutValue(id, 0) != 0) {
    LogMessage("&eSubcue_InstantRecall:  Couldn't recall subcue #%d, because doing so would cause an infinite loop!",
               id);
    return;
  }
  if (CueListPlayer* player = GetMixerCore().GetPlayer(p)) player->lastSubcue = id;
  if (Sv4() != nullptr) Sv4()->NotifySubcueRecalled(p, id);
  switch (SubcueKindOf(subcue->kind)) {
    case kSubcueExternal: ExecuteExternalSubcue(p, static_cast<const ExternalSubcue&>(*subcue)); break;
    case kSubcueSyncMap: PutSyncMapCopy(static_cast<const SyncMapSubcue&>(*subcue)); break;
    case kSubcueMixerParameter: (void)RecallMixerParameterSubcue(entry, true, p); break;
    default: break;
  }
  (void)Recall().depths.RemoveEntry(id);
}

int32_t RecallMixerParameterSubcue(const CueSubcueEntry* entry, bool instant, int32_t p) {
  const Subcue* found = entry != nullptr ? FindSubcue(entry->subcue) : nullptr;
  // The kind test is what makes the static_cast below valid.
  if (found == nullptr || SubcueKindOf(found->kind) != kSubcueMixerParameter) {
    return CASL_ERROR(CaslError::kSubcue, entry != nullptr ? entry->subcue : -1);
  }
  const auto& subcue = static_cast<const MixerParameterSubcue&>(*found);
  if (Sv4() != nullptr) Sv4()->BeginSetBatch(true);
  // Singles, linears and planars are applied in this order, so where entries name the same address
  // the later one is set last.
  for (uint32_t k = 0; k < subcue.single.GetNumItems(); ++k) {
    const SingleMixerParameterEntry& e = subcue.single.GetItemAt(k);
    ApplyEntryOverRanges(e, e.ranges[0], e.ranges[1], instant, p);
  }
  for (uint32_t k = 0; k < subcue.linear.GetNumItems(); ++k) {
    const LinearMixerParameterEntry& e = subcue.linear.GetItemAt(k);
    for (uint32_t r = 0; r < e.rangeList.GetNumItems(); ++r) {
      const IndexRange& listed = e.rangeList.GetItemAt(r);
      // A linear entry crosses a list of ranges with one fixed range; the flag tells which of the
      // two indexes the list describes.
      if (e.listIsSecond != 0) {
        ApplyEntryOverRanges(e, e.fixedRange, listed, instant, p);
      } else {
        ApplyEntryOverRanges(e, listed, e.fixedRange, instant, p);
      }
    }
  }
  for (uint32_t k = 0; k < subcue.planar.GetNumItems(); ++k) {
    const PlanarMixerParameterEntry& e = subcue.planar.GetItemAt(k);
    // Crosses both lists: 2 first ranges and 3 second ranges make 6 calls. The address limit holds
    // for one such pair, not for the whole entry.
    for (uint32_t r = 0; r < e.rangeLists[0].GetNumItems(); ++r) {
      for (uint32_t c = 0; c < e.rangeLists[1].GetNumItems(); ++c) {
        ApplyEntryOverRanges(e, e.rangeLists[0].GetItemAt(r), e.rangeLists[1].GetItemAt(c), instant, p);
      }
    }
  }
  if (Sv4() != nullptr) Sv4()->EndSetBatch(true);
  // Runs once after the batch has ended, rather than for every value set.
  if (GetCueEngineSeams().recomputeMaps != nullptr) GetCueEngineSeams().recomputeMaps();
  return 0;
}

void ApplyEntryOverRanges(const MixerParameterEntry& entry, const IndexRange& first, const IndexRange& second,
                          bool instant, int32_t p) {
  const ParameterApply apply = Recall().apply != nullptr ? Recall().apply : &DefaultApply;
  if (first.GetFirst() == first.GetLast() && second.GetFirst() == second.GetLast()) {
    apply(entry, first.GetFirst(), second.GetFirst(), instant, p);
    return;
  }
  // The accelerator item carries a number and no text, hence the test. This path bypasses an
  // installed ParameterApply, and since DefaultApply's isolation check is not reached either, the
  // item asks for isolation itself.
  if (Sv4() != nullptr && Sv4()->AcceleratorOn() && entry.parameterClass == 0 && entry.GetText() == nullptr) {
    RecallItem item;
    item.wait = entry.waitTime;
    item.fade = entry.fadeTime;
    item.value = uint32_t(entry.value);
    item.respectIsolation = true;
    item.immediate = instant;
    item.owner = p;
    if (GetEngineValues().RecallByAccelerator(entry.parameterNumber, item, first.GetFirst(), first.GetLast(),
                                              second.GetFirst(), second.GetLast())) {
      return;
    }
  }
  // Reversed ranges name nothing and must be dropped before the count: 5 to 3 would give -1, a
  // huge number once unsigned. When the accelerator declines, the work continues here address by
  // address.
  if (first.GetFirst() > first.GetLast() || second.GetFirst() > second.GetLast()) return;
  // The product is formed in 64 bits. 256 by 256 indexes give 65536, just within the limit, while
  // 257 by 256 give 65792 and are refused.
  const uint64_t addresses = uint64_t(first.GetLast() - first.GetFirst() + 1) *
                             uint64_t(second.GetLast() - second.GetFirst() + 1);
  if (addresses > kMaxEntryAddresses) {
    LogMessage("&eCue recall:  entry of parameter %d.%d over %llu addresses refused (limit %llu)",
               int32_t(entry.parameterClass), int32_t(entry.parameterNumber), static_cast<unsigned long long>(addresses),
               static_cast<unsigned long long>(kMaxEntryAddresses));
    return;
  }
  for (int32_t i = first.GetFirst(); i <= first.GetLast(); ++i) {
    for (int32_t j = second.GetFirst(); j <= second.GetLast(); ++j) apply(entry, i, j, instant, p);
  }
}

// ---- external MIDI ----

void ExecuteExternalCommand(int32_t p, const ExternalCommand& x) {
  // Type 0 or port 0 marks a command with nothing to send.
  if (x.type == 0 || x.port == 0) return;
  RecallState& state = Recall();
  if (state.externalNesting++ == 0) state.externalPlayer = p;
  // Six bits are compared, so 127 becomes 63, the number that addresses every device, and 65
  // becomes 1.
  const int32_t device = x.device & 0x3F;
  if (device == (OwnDeviceNumber() & 0x3F) || device == 63) {
    // A long message takes precedence over the short fields. Otherwise a leading 0xF0 sends all
    // six values as a byte list, and any other start sends three bytes.
    if (!x.longMessage.empty()) {
      SendByteList(int32_t(x.longMessage.size()), x.port, x.longMessage.data());
    } else if (x.message[0] == 0xF0) {
      SendByteList(6, x.port, x.message);
    } else {
      const uint8_t bytes[3] = {uint8_t(x.message[0]), uint8_t(x.message[1]), uint8_t(x.message[2])};
      PortOutput(x.port, bytes, 3);
      // Type 1 gets a release after its note length. The packed integer travels in the pointer
      // argument and points to nothing, so it has no lifetime to keep.
      if (x.type == 1 && GetMixerCore().GetPlayer(p) != nullptr) {
        Schedule(p, x.noteLength, &ShortMessageEvent,
                 reinterpret_cast<const void*>(PackShortMessage(x.port, bytes[0], bytes[1])));
      }
    }
  }
  if (--state.externalNesting == 0) state.externalPlayer = -1;
}

void ScheduleExternalSubcue(int32_t p, const ExternalSubcue& subcue) {
  // The commands' own delays start now, on top of the entry's delay already spent. The queue
  // refers to the subcue's command objects, which must outlive their events.
  for (const auto& command : subcue.commands) Schedule(p, command->delay, &ExternalEvent, command.get());
}

void ExecuteExternalSubcue(int32_t p, const ExternalSubcue& subcue) {
  // Sends in list order at once, with the commands' delays ignored.
  for (const auto& command : subcue.commands) ExecuteExternalCommand(p, *command);
}

void SendByteList(int32_t count, int32_t port, const int32_t* bytes) {
  if (count <= 0) return;
  std::vector<uint8_t> buffer;
  buffer.reserve(std::max<uint32_t>(kByteListBytes, uint32_t(count) + 1));
  for (int32_t i = 0; i < count; ++i) {
    // Cut to the low eight bits before the comparison, so a word of 0x1F0 also starts a new
    // message.
    const uint8_t b = uint8_t(bytes[i]);
    // F0 01 F7 F0 02 F7 leaves as two messages of three bytes. Bytes ahead of the first 0xF0 form
    // a message of their own, which DefaultPortOutput cuts or pads to three bytes.
    if (b == 0xF0 && !buffer.empty()) {
      PortOutput(port, buffer.data(), uint32_t(buffer.size()));
      buffer.clear();
    }
    buffer.push_back(b);
  }
  if (!buffer.empty()) PortOutput(port, buffer.data(), uint32_t(buffer.size()));
}

}  // namespace msgkit::engine
