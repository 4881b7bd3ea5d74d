// CueDocument.cpp — the cue engine's show document: cue lists and entries, cues, subcues, external commands, sync maps.
#include "zeb9/casl/CueDocument.h"

#include "zeb9/casl/CaslErrors.h"
#include "zeb9/casl/CueRecall.h"
#include "zeb9/casl/EngineValues.h"
#include "zeb9/casl/MixerCore.h"
#include "zeb9/casl/Panoscape.h"
#include "zeb9/casl/SyncMapPlayer.h"
#include "zeb9/subsys/EngineLog.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace msgkit::engine {
namespace {

// Keeps the current show document and, apart from its tables, the default external subcue, both
// owned here. Creators build an object and hand it to a Doc_Put function, which deletes whatever
// held the ID, files the new object and reports the counts; the Find functions read the same
// tables. Edits to a cue list go through helpers that keep entry indexes, follow links, the timed
// list and the players' positions in step, so code that changes the entries vector directly has to
// do that work itself.
struct DocumentState {
  std::unique_ptr<CueDocument> document;
  std::unique_ptr<ExternalSubcue> defaultExternal;
};

// A function-local static, so the state is built on first use and does not depend on the
// initialisation order of other source files.
DocumentState& State() {
  static DocumentState state;
  return state;
}

// The line is passed in because __LINE__ written here would report this helper instead of the
// place that failed.
void LogNoDocument(int32_t line) { (void)ReportCaslError(CaslError::kNoDocument, 0, __FILE_NAME__, line); }
void LogFailedToCreate(const char* what, int32_t line) { (void)ReportCaslCreateFailed(what, __FILE_NAME__, line); }

// Delayed work names document objects by pointer: drop it before the object goes.
void ForgetScheduled(const void* object) { GetMixerCore().CancelEventsOf(reinterpret_cast<intptr_t>(object)); }

// Accepts entries that were already taken out of their list; it does not touch the list, so the
// caller must have dropped the pointers in entries, timed or extras, or be about to.
void DeleteEntry(CueListEntry* entry) {
  ForgetScheduled(entry);
  delete entry;
}

void DeleteSubcue(Subcue* subcue) {
  if (subcue == nullptr) return;
  // Tested by the object's real type, not its kind field. Scheduled work can name the individual
  // commands, so their events are cancelled while the commands still exist; deleting the subcue
  // then frees them through their unique_ptrs.
  if (auto* external = dynamic_cast<ExternalSubcue*>(subcue)) {
    for (const auto& command : external->commands) ForgetScheduled(command.get());
  }
  delete subcue;
}

// Deletes the values first and empties the table afterwards, so until Clear the table holds
// dangling pointers: a deleter must not look anything up in the table being emptied.
template <class T>
void DeleteTable(Hashtable<int32_t, T*>& table, void (*deleter)(T*)) {
  HashtableIterator<int32_t, T*> it(table);
  while (T** value = it.NextValue()) deleter(*value);
  table.Clear();
}

// Takes ownership of the object whatever the outcome. Returns true when it was stored or when null
// asked for a plain removal, and false when the table refused it, in which case the object has
// already been deleted. The object must not be the one already stored under the ID, since that one
// is deleted first.
template <class T>
bool PutCommon(Hashtable<int32_t, T*>& table, int32_t id, T* object, void (*deleter)(T*)) {
  // ID -1 shares key 0, so putting an object with -1 replaces the one stored under 0.
  const int32_t key = id == -1 ? 0 : id;
  T* old = nullptr;
  if (table.RemoveEntry(key, &old) == 0) deleter(old);
  if (object == nullptr) return true;
  if (table.PutValue(key, object) != 0) {
    deleter(object);
    return false;
  }
  return true;
}

// Cancels events naming the cue itself; those naming its subcue entries are cancelled by the
// destructor.
void DeleteCue(Cue* cue) {
  if (cue == nullptr) return;
  ForgetScheduled(cue);
  delete cue;
}
void DeleteCueList(CueList* list) { delete list; }
void DeleteSyncMap(SyncMap* map) { delete map; }
// The map type is only declared here, not defined, so freeing it is left to the runtime's hook. A
// null map or an unset hook makes this a no-op.
void DeleteMap(PanoscapeEngineMap* map) {
  if (map != nullptr && GetCueEngineSeams().deleteMap != nullptr) GetCueEngineSeams().deleteMap(map);
}
void DeleteTrajectory(PanoscapeEngineTrajectory* trajectory) {
  if (trajectory != nullptr && GetCueEngineSeams().deleteTrajectory != nullptr) {
    GetCueEngineSeams().deleteTrajectory(trajectory);
  }
}

// Players of `list`: their go index and current entry key follow the list's changes.
template <class Visit>
void ForPlayersOf(const CueList* list, Visit visit) {
  // Players are matched by list ID, not by pointer, so a player stays attached when another list
  // object takes over the same ID. Empty player slots are skipped.
  MixerCore& core = GetMixerCore();
  for (int32_t p = 0; p < core.PlayerCount(); ++p) {
    CueListPlayer* player = core.GetPlayer(p);
    if (player != nullptr && player->cueList == list->id) visit(*player);
  }
}

// A list is about to be replaced: each player on it keeps the id of its entry, to
// return to that entry when the new list gets it (a list sent again keeps its players).
void NoteResumePoints(const CueList& list) {
  // Must run while the old list and its entries are still alive, because the entry IDs are read
  // from them. LinkEntry consumes the noted ID later.
  ForPlayersOf(&list, [&](CueListPlayer& player) {
    const CueListEntry* entry = list.At(player.entryIndex);
    player.resumeAtNextInsert = false;
    // With three entries and a player at index 3, the player has run off the end and is marked as
    // such. An empty list does not count as played out and falls through to kNoId.
    if (entry == nullptr && list.Count() > 0 && player.entryIndex >= list.Count()) {
      player.resumeEntryId = kResumePastEnd;  // its last entry played: nothing on deck
      return;
    }
    // An entry with a negative ID, such as the -1 given to freshly inserted ones, cannot be
    // recognised in the new list, so no resume point is kept for it.
    player.resumeEntryId = entry != nullptr && entry->id >= 0 ? entry->id : kNoId;
  });
}

// A player's current entry key was chosen from the old trigger order, so any change to the timed
// list resets it to none.
void TimedListChanged(CueList* list) {
  ForPlayersOf(list, [](CueListPlayer& player) { player.currentEntryKey = kEntryKeyNone; });
}

void LinkEntry(CueList* list, int32_t position, CueListEntry* entry, bool shiftLinks) {
  // Positions outside the list are clamped: in a list of three, -4 inserts at 0 and 9 appends at
  // 3.
  const int32_t p = position < 0 ? 0 : (position > list->Count() ? list->Count() : position);
  // Done before the insertion, so the links of the existing entries shift while the new entry's
  // own followIndex stays as the caller gave it.
  if (shiftLinks) RelinkFollowIndexes(list, -1, p);
  entry->owner = list;
  list->entries.insert(list->entries.begin() + p, entry);
  // Indexes have to be right before the player update below, which copies entry->index.
  RenumberCueList(list);
  if (entry->Timed()) AddTimedEntry(list, entry);
  ForPlayersOf(list, [&](CueListPlayer& player) {
    if (player.resumeEntryId == kResumePastEnd) {
      player.entryIndex = list->Count();  // stays past the end while the list comes back
    } else if (player.resumeEntryId != kNoId && player.resumeEntryId == entry->id) {
      // The entry this player was waiting for has come back: the player returns to it and the
      // resume point is used up.
      player.entryIndex = entry->index;
      player.entryId = entry->id;
      player.resumeEntryId = kNoId;
    } else if (list->Count() == 1) {
      // The first entry of a list puts the player at the start, whatever stale index it had.
      player.entryIndex = 0;
    } else if (player.entryIndex > p) {
      // A player exactly at the insertion point keeps its index and so gets the new entry:
      // inserting at 2 leaves a player at 2 alone and moves one at 3 to 4.
      ++player.entryIndex;
    }
    // A one-shot flag: this insertion was the last chance to match the noted entry, so an
    // unmatched ID is forgotten. The past-the-end mark survives, to hold the player at the end
    // during further insertions.
    if (player.resumeAtNextInsert) {
      player.resumeAtNextInsert = false;
      if (player.resumeEntryId != kResumePastEnd) player.resumeEntryId = kNoId;
    }
  });
}

// The project signature counts what the document holds; without objects there is no project.
void ReportCounts() {
  // Called after each put and after the document is reset or destroyed, so the engine values
  // follow the tables. Sync maps are not part of these sums.
  ProjectCounts counts;
  counts.projectCount = GetEngineValues().ProjectCount();
  const CueDocument* doc = GetCueDocument();
  if (doc != nullptr) {
    counts.cues = doc->cues.GetNumItems();
    counts.trajectories = doc->trajectories.GetNumItems();
    counts.maps = doc->maps.GetNumItems();
    counts.cueLists = doc->cueLists.GetNumItems();
    counts.subcues = doc->subcues.GetNumItems();
  }
  const bool loaded = counts.cues + counts.trajectories + counts.maps + counts.cueLists + counts.subcues > 0;
  GetEngineValues().SetProjectCounts(counts, loaded);
}

}  // namespace

// Returns a modifiable reference to one shared set of hooks, null at first; the runtime installs
// itself by assigning them. Callers here test a hook before using it.
CueEngineSeams& GetCueEngineSeams() {
  static CueEngineSeams seams;
  return seams;
}

// ---- objects ----

CueList::~CueList() {
  // The timed vector holds the same pointers as entries and is deliberately not walked: deleting
  // through both would free an entry twice. Extras are no longer in entries, so they are freed
  // separately.
  for (CueListEntry* entry : entries) DeleteEntry(entry);
  if (extras) DeleteTable<CueListEntry>(*extras, &DeleteEntry);
}

// A linear search that returns the first match. Several entries may carry -1 until they get an ID,
// so a search for -1 finds just the first of them.
CueListEntry* CueList::WithId(int32_t entryId) const {
  for (CueListEntry* entry : entries) {
    if (entry->id == entryId) return entry;
  }
  return nullptr;
}

// The table stores raw pointers and does not free them, so the entries are deleted here, after any
// delayed work naming them is cancelled.
Cue::~Cue() {
  HashtableIterator<int32_t, CueSubcueEntry*> it(entries);
  while (CueSubcueEntry** entry = it.NextValue()) {
    ForgetScheduled(*entry);
    delete *entry;
  }
}

// Buses hold pointers to maps and trajectories, so those references are cleared before either
// table is emptied.
CueDocument::~CueDocument() {
  if (GetCueEngineSeams().clearBusReferences != nullptr) GetCueEngineSeams().clearBusReferences();
  DeleteTable<PanoscapeEngineTrajectory>(trajectories, &DeleteTrajectory);
  DeleteTable<PanoscapeEngineMap>(maps, &DeleteMap);
  DeleteTable<CueList>(cueLists, &DeleteCueList);
  DeleteTable<Cue>(cues, &DeleteCue);
  DeleteTable<Subcue>(subcues, &DeleteSubcue);
  DeleteTable<SyncMap>(syncMaps, &DeleteSyncMap);
}

// ---- the document ----

CueDocument* GetCueDocument() { return State().document.get(); }

// List entries are counted from the playing order, so the extras are left out and timed entries
// are not counted twice.
CueDocumentCounts CountCueDocument(const CueDocument& doc) {
  CueDocumentCounts counts;
  counts.subcues = doc.subcues.GetNumItems();
  counts.cues = doc.cues.GetNumItems();
  counts.cueLists = doc.cueLists.GetNumItems();
  counts.maps = doc.maps.GetNumItems();
  counts.trajectories = doc.trajectories.GetNumItems();
  counts.syncMaps = doc.syncMaps.GetNumItems();
  HashtableIterator<int32_t, CueList*> lists(doc.cueLists);
  while (CueList** list = lists.NextValue()) counts.listEntries += (*list)->entries.size();
  HashtableIterator<int32_t, Cue*> cues(doc.cues);
  while (Cue** cue = cues.NextValue()) counts.subcueEntries += (*cue)->entries.GetNumItems();
  HashtableIterator<int32_t, Subcue*> subcues(doc.subcues);
  while (Subcue** subcue = subcues.NextValue()) {
    // The flag bit is masked off first: kind 0x80000012 still tests as 18. The static cast relies
    // on that kind being set on ExternalSubcue objects and no other subclass.
    if (SubcueKindOf((*subcue)->kind) == kSubcueExternal) {
      counts.externalCommands += static_cast<const ExternalSubcue*>(*subcue)->commands.size();
    }
  }
  return counts;
}

// Clamped because the sum is a size_t and the result a signed 32-bit value.
int32_t CueDocumentObjectCount() {
  const CueDocument* doc = GetCueDocument();
  if (doc == nullptr) return 0;
  const size_t total = CountCueDocument(*doc).Total();
  return total > size_t(INT32_MAX) ? INT32_MAX : int32_t(total);
}

CueDocument* CreateCueDocument() {
  // reset installs the new pointer before it deletes the old document, so hooks that run during
  // that deletion already see the new document through GetCueDocument.
  State().document.reset(new (std::nothrow) CueDocument());
  if (!State().document) LogFailedToCreate("document", __LINE__);
  return State().document.get();
}

void ResetCueDocument() {
  // Drops the old document before the new one is built, so the two never exist together. Unlike
  // DestroyCueDocument, it notes no resume points: players do not return to their earlier entries.
  State().document.reset();
  (void)CreateCueDocument();
  ReportCounts();
  // Lives outside the subcue table, so FindSubcue does not find it and the object counts leave it
  // out. The pointer stays null if the allocation fails.
  State().defaultExternal.reset(new (std::nothrow) ExternalSubcue());
  if (State().defaultExternal) {
    State().defaultExternal->kind = kSubcueExternal;
    State().defaultExternal->id = -1;
  }
}

void DestroyCueDocument() {
  // Resume points are taken before the lists go, so players find their entries again when lists
  // with the same IDs are sent to a later document. The default external subcue is left in place.
  if (const CueDocument* doc = GetCueDocument()) {
    HashtableIterator<int32_t, CueList*> it(doc->cueLists);
    while (CueList** list = it.NextValue()) {
      if (*list != nullptr) NoteResumePoints(**list);
    }
  }
  State().document.reset();
  ReportCounts();
}

// Null until ResetCueDocument has run; the pointer becomes stale at the next reset, so it should
// not be kept across one.
ExternalSubcue* DefaultExternalSubcue() { return State().defaultExternal.get(); }

namespace {
// The member pointer picks the table, so one body serves the six Find functions. The ID is used as
// given: an object put under -1 is found under 0. Gives null without a document as well as for an
// unknown ID.
template <class T>
T* Lookup(Hashtable<int32_t, T*> CueDocument::*table, int32_t id) {
  CueDocument* doc = GetCueDocument();
  if (doc == nullptr) return nullptr;
  T* const* found = (doc->*table).GetValuePointer(id);
  return found != nullptr ? *found : nullptr;
}
}  // namespace

Cue* FindCue(int32_t id) { return Lookup(&CueDocument::cues, id); }
CueList* FindCueList(int32_t id) { return Lookup(&CueDocument::cueLists, id); }
Subcue* FindSubcue(int32_t id) { return Lookup(&CueDocument::subcues, id); }
PanoscapeEngineMap* FindMap(int32_t id) { return Lookup(&CueDocument::maps, id); }
PanoscapeEngineTrajectory* FindTrajectory(int32_t id) { return Lookup(&CueDocument::trajectories, id); }
SyncMap* FindSyncMap(int32_t id) { return Lookup(&CueDocument::syncMaps, id); }

CueListEntry* FindCueListEntry(int32_t key) {
  if (key == kEntryKeyNone) return nullptr;
  // Undoes EntryKey: 196613 is 3 × 65536 + 5, so it names entry 5 of list 3. The none key is
  // tested first because it would otherwise read as an entry of list 0.
  const CueList* list = FindCueList(key / 65536);
  return list != nullptr ? list->WithId(key & 0xFFFF) : nullptr;
}

// The caller gives up the cue in every case and must not delete it afterwards. The cue's own id
// field is not written here, so the creator sets it beforehand.
void Doc_PutCueByID(int32_t id, Cue* cue) {
  if (GetCueDocument() == nullptr) {
    LogMessage("&eDoc_PutCueByID:  no doc!!!");
    DeleteCue(cue);
    return;
  }
  (void)PutCommon(GetCueDocument()->cues, id, cue, &DeleteCue);
  ReportCounts();
}

void Doc_PutSubcueByID(int32_t id, Subcue* subcue) {
  if (GetCueDocument() == nullptr) {
    LogMessage("&eDoc_PutSubcueByID:  no doc!!!");
    DeleteSubcue(subcue);
    return;
  }
  (void)PutCommon(GetCueDocument()->subcues, id, subcue, &DeleteSubcue);
  ReportCounts();
}

void Doc_PutCueListByID(int32_t id, CueList* list) {
  if (GetCueDocument() == nullptr) {
    LogMessage("&eDoc_PutCueListByID:  no doc!!!");
    delete list;
    return;
  }
  // The list must carry the ID it is stored under, because players are matched to it and entry
  // keys are built from that field.
  if (list != nullptr) list->id = id == -1 ? 0 : id;
  // Has to come before the put, which deletes the old list. It also applies when the list is null,
  // so a list removed now and sent again later still gets its players back.
  if (const CueList* old = FindCueList(id)) NoteResumePoints(*old);
  (void)PutCommon(GetCueDocument()->cueLists, id, list, &DeleteCueList);
  ReportCounts();
}

void Doc_PutSyncMapByID(int32_t id, SyncMap* syncMap) {
  if (GetCueDocument() == nullptr) {
    LogMessage("&eDoc_PutSyncMapByID:  no doc!!!");
    delete syncMap;
    return;
  }
  (void)PutCommon(GetCueDocument()->syncMaps, id, syncMap, &DeleteSyncMap);
  ReportCounts();
}

void Doc_PutMapByID(int32_t id, PanoscapeEngineMap* map) {
  CueDocument* doc = GetCueDocument();
  if (doc == nullptr) {
    LogMessage("&eDoc_PutMapByID:  no doc!!!");
    DeleteMap(map);
    return;
  }
  const CueEngineSeams& seams = GetCueEngineSeams();
  // The old map is taken off the buses before PutCommon deletes it; otherwise their slots would
  // point to freed memory. The ID is translated as PutCommon does, so both mean the same map.
  if (PanoscapeEngineMap* old = FindMap(id == -1 ? 0 : id); old != nullptr && seams.dropMap != nullptr) {
    seams.dropMap(old);
  }
  // Offered to the buses only once it is stored, since a map the table refused has already been
  // deleted.
  if (PutCommon(doc->maps, id, map, &DeleteMap) && map != nullptr && seams.adoptMap != nullptr) seams.adoptMap(map);
  ReportCounts();
}

void Doc_PutTrajectoryByID(int32_t id, PanoscapeEngineTrajectory* trajectory) {
  CueDocument* doc = GetCueDocument();
  if (doc == nullptr) {
    LogMessage("&eDoc_PutTrajectoryByID:  no doc!!!");
    DeleteTrajectory(trajectory);
    return;
  }
  const CueEngineSeams& seams = GetCueEngineSeams();
  // Buses are switched while both objects exist, before the put deletes the old one. When the ID
  // is being removed the replacement is null, so they end up without a trajectory.
  if (PanoscapeEngineTrajectory* old = FindTrajectory(id == -1 ? 0 : id);
      old != nullptr && seams.replaceTrajectory != nullptr) {
    seams.replaceTrajectory(old, trajectory);
  }
  // The order of the tests matters: the put comes first and its success guards the adopt call.
  if (PutCommon(doc->trajectories, id, trajectory, &DeleteTrajectory) && trajectory != nullptr &&
      seams.adoptTrajectory != nullptr) {
    seams.adoptTrajectory(trajectory);
  }
  ReportCounts();
}

// ---- creation ----

CueList* CreateCueList(int32_t id) {
  // The comma expression logs the failure and then yields null, which keeps the check on one line;
  // the creators below use the same form.
  if (GetCueDocument() == nullptr) return LogNoDocument(__LINE__), nullptr;
  auto* list = new (std::nothrow) CueList();
  if (list == nullptr) return LogFailedToCreate("cue list", __LINE__), nullptr;
  Doc_PutCueListByID(id, list);
  return list;
}

Cue* CreateCue(int32_t id, uint8_t keepRunning, uint8_t enabled) {
  if (GetCueDocument() == nullptr) return LogNoDocument(__LINE__), nullptr;
  auto* cue = new (std::nothrow) Cue();
  if (cue == nullptr) return LogFailedToCreate("cue", __LINE__), nullptr;
  cue->id = id;
  cue->keepRunning = keepRunning;
  cue->enabled = enabled;
  Doc_PutCueByID(id, cue);
  return cue;
}

// Makes new subcue entries, not shared ones, because each cue deletes its own. The subcues
// themselves are referred to by ID, so both cues play the same ones.
Cue* DuplicateCue(const Cue* source, int32_t newId) {
  if (GetCueDocument() == nullptr) return LogNoDocument(__LINE__), nullptr;
  if (source == nullptr) return nullptr;
  auto* cue = new (std::nothrow) Cue();
  if (cue == nullptr) return LogFailedToCreate("dup cue", __LINE__), nullptr;
  cue->id = newId;
  cue->dspNotify = source->dspNotify;
  HashtableIterator<int32_t, CueSubcueEntry*> it(source->entries);
  while (CueSubcueEntry** value = it.NextValue()) {
    const CueSubcueEntry* from = *value;
    PutCueSubcueEntry(cue, from->key, from->subcue, from->delay, from->value1, from->value2, from->enabled);
    // PutCueSubcueEntry takes no dspNotify argument, so the flag is set on the stored copy. The
    // lookup finds nothing if the entry could not be stored.
    if (CueSubcueEntry** copy = cue->entries.GetValuePointer(from->key)) (*copy)->dspNotify = from->dspNotify;
  }
  // Stored last, after the source has been read in full: with newId equal to the source's ID, this
  // put deletes the source.
  Doc_PutCueByID(newId, cue);
  return cue;
}

MixerParameterSubcue* CreateMixerParameterSubcue(int32_t kind, int32_t id, int32_t singles, int32_t linears,
                                                 int32_t planars) {
  if (GetCueDocument() == nullptr) return LogNoDocument(__LINE__), nullptr;
  auto* subcue = new (std::nothrow) MixerParameterSubcue();
  if (subcue == nullptr) return LogFailedToCreate("MixerParameterSubcue", __LINE__), nullptr;
  subcue->kind = kind;
  subcue->id = id;
  // The counts only announce blocks still to come: room for more grows as they arrive.
  const auto room = [](int32_t count) { return uint32_t(std::clamp(count, 0, kMaxPresizedEntries)); };
  // Announced counts are clamped to 0..256: 1000 reserves 256 and -5 reserves none. The subcue is
  // not in the document yet, so a plain delete is enough when one of the queues gets no room.
  if (!subcue->single.EnsureCapacity(room(singles)) || !subcue->linear.EnsureCapacity(room(linears)) ||
      !subcue->planar.EnsureCapacity(room(planars))) {
    delete subcue;
    return LogFailedToCreate("MixerParameterSubcue", __LINE__), nullptr;
  }
  Doc_PutSubcueByID(id, subcue);
  return subcue;
}

ExternalSubcue* CreateExternalSubcue(int32_t kind, int32_t id) {
  if (GetCueDocument() == nullptr) return LogNoDocument(__LINE__), nullptr;
  auto* subcue = new (std::nothrow) ExternalSubcue();
  if (subcue == nullptr) return LogFailedToCreate("external subcue", __LINE__), nullptr;
  subcue->kind = kind;
  subcue->id = id;
  Doc_PutSubcueByID(id, subcue);
  return subcue;
}

// The sync map belongs to the subcue and is not filed in the document's syncMaps table here, so
// creating the subcue does not make FindSyncMap(syncMapId) succeed.
SyncMapSubcue* CreateSyncMapSubcue(int32_t id, int32_t syncMapId, int32_t start, uint8_t enabled) {
  if (GetCueDocument() == nullptr) return LogNoDocument(__LINE__), nullptr;
  auto* subcue = new (std::nothrow) SyncMapSubcue();
  if (subcue == nullptr) return LogFailedToCreate("syncmap subcue", __LINE__), nullptr;
  subcue->kind = kSubcueSyncMap;
  subcue->id = id;
  Doc_PutSubcueByID(id, subcue);
  subcue->syncMap.reset(new (std::nothrow) SyncMap());
  if (!subcue->syncMap) {
    // The document already owns the subcue, so it is removed by putting null, which also deletes
    // it; a direct delete would leave a dangling pointer in the table.
    Doc_PutSubcueByID(id, nullptr);
    return LogFailedToCreate("syncmap subcue", __LINE__), nullptr;
  }
  subcue->syncMap->id = syncMapId;
  subcue->syncMap->start = start;
  subcue->syncMap->enabled = enabled;
  return subcue;
}

// Chooses by the kind without its flag bit but passes the full kind on, so the flag stays on the
// object. Sync map subcues need other arguments and have their own creator; asking for one here is
// logged and gives null.
Subcue* CreateSubcue(int32_t kind, int32_t id, int32_t singles, int32_t linears, int32_t planars) {
  switch (SubcueKindOf(kind)) {
    case kSubcueExternal: return CreateExternalSubcue(kind, id);
    case kSubcueMixerParameter: return CreateMixerParameterSubcue(kind, id, singles, linears, planars);
    default: return LogFailedToCreate("subcue", __LINE__), nullptr;
  }
}

std::unique_ptr<ExternalCommand> CreateExternalCommand() {
  return std::unique_ptr<ExternalCommand>(new (std::nothrow) ExternalCommand());
}

// The entry belongs to no list yet. The caller owns it until AddCueListEntry links it, or frees it
// with DeleteCueListEntry.
CueListEntry* CreateCueListEntry(int32_t id) {
  auto* entry = new (std::nothrow) CueListEntry();
  if (entry == nullptr) return LogFailedToCreate("cue list entry", __LINE__), nullptr;
  entry->id = id;
  return entry;
}

// ---- sync maps ----

SyncMap* CreateSyncMap(int32_t id, int32_t start, uint8_t enabled) {
  // Needs no document and files nothing: the caller owns the map until it passes it to
  // Doc_PutSyncMapByID.
  auto* map = new (std::nothrow) SyncMap();
  if (map == nullptr) return nullptr;
  map->id = id;
  map->start = start;
  map->enabled = enabled;
  return map;
}

// Copies every field, including the points and the running clock, so the copy continues from the
// source's clock position.
std::unique_ptr<SyncMap> CopySyncMap(const SyncMap& source) {
  std::unique_ptr<SyncMap> copy(new (std::nothrow) SyncMap());
  if (copy) *copy = source;
  return copy;
}

// A time-code value as 30-frame counts: frames + 30 × (seconds + 60 × (minutes + 60 × hours)).
double TimeCodeSeconds(int32_t value, int32_t framesPerSecond) {
  const int32_t rate = framesPerSecond > 0 ? framesPerSecond : 30;
  // Whole seconds come from the 30-count and only the remainder is scaled by the real rate: 100 at
  // 25 frames is 3 s and 10 frames, so 3 + 10/25 = 3.4 s.
  return double(value / 30) + double(value % 30) / double(rate);
}

double SyncMapPointDuration(const SyncMapPoint& point, int32_t frameRate) {
  if (point.duration >= 0) return TimeCodeSeconds(point.duration, frameRate);
  // A negative duration means the trajectory's own; without a document or a hook to ask, it counts
  // as 0.
  if (GetCueDocument() == nullptr || GetCueEngineSeams().trajectoryDuration == nullptr) return 0.0;
  return GetCueEngineSeams().trajectoryDuration(point.trajectory);
}

double SyncMapPointPosition(const SyncMap& map, const SyncMapPoint& point, double t, double o, int32_t frameRate,
                            int32_t* loopsLeft) {
  (void)map;
  const double duration = SyncMapPointDuration(point, frameRate);
  // Seconds elapsed since the point's start, with the offset added to that start; negative means
  // not started.
  const double e = t - (TimeCodeSeconds(point.start, frameRate) + o);
  if (loopsLeft != nullptr) *loopsLeft = 0;
  if (e < 0.0) return -1.0;
  // Finite loops: with a duration of 4 s, 3 loops and 9 s elapsed, r is 3, so loopsLeft is
  // floor(3/4) + 1 = 1 and the position is 9 - 4 × 2 = 1 s. With loops at 0 or below the point
  // repeats without end and loopsLeft stays 0.
  if (point.loops > 0) {
    const double r = duration * point.loops - e;
    if (r <= 0.0) return -1.0;
    if (loopsLeft != nullptr && duration > 0.0) *loopsLeft = int32_t(std::floor(r / duration)) + 1;
  }
  // Guards the division below. Only endless points get here with no duration; a finite one has
  // already returned -1, as its total time is 0.
  if (duration <= 0.0) return 0.0;
  return e - duration * std::floor(e / duration);
}

// ---- cues ----

void PutCueSubcueEntry(Cue* cue, int32_t key, int32_t subcue, int32_t delay, int32_t value1, int32_t value2,
                       uint8_t enabled) {
  if (cue == nullptr) return;
  // Allocated before the old entry is removed, so running out of memory leaves the cue unchanged.
  // The initialiser stops at enabled, leaving dspNotify at its default of 0.
  auto* entry = new (std::nothrow) CueSubcueEntry{key, subcue, delay, value1, value2, enabled};
  if (entry == nullptr) return LogFailedToCreate("cue subcue entry", __LINE__);
  // Removing first deletes the old entry and cancels its delayed work; overwriting the table slot
  // would leak it.
  RemoveCueSubcueEntry(cue, key);
  if (cue->entries.PutValue(key, entry) != 0) delete entry;
}

void RemoveCueSubcueEntry(Cue* cue, int32_t key) {
  CueSubcueEntry* old = nullptr;
  if (cue != nullptr && cue->entries.RemoveEntry(key, &old) == 0) {
    ForgetScheduled(old);
    delete old;
  }
}

// ---- cue lists ----

CueListEntry* InsertCueListEntry(CueList* list, int32_t position, int32_t cue, int32_t time, int32_t kind,
                                 int32_t followIndex, int32_t followDelay, bool shiftLinks) {
  // The entry is linked with ID -1, so it matches no noted resume point; the caller may assign an
  // ID to the returned entry. The list owns the entry.
  if (list == nullptr) return nullptr;
  CueListEntry* entry = CreateCueListEntry(-1);
  if (entry == nullptr) return nullptr;
  entry->cue = cue;
  entry->time = time;
  entry->kind = kind;
  entry->followIndex = followIndex;
  entry->followDelay = followDelay;
  LinkEntry(list, position, entry, shiftLinks);
  return entry;
}

void AddCueListEntry(CueList* list, int32_t position, CueListEntry* entry) {
  if (list == nullptr || entry == nullptr) return;
  LinkEntry(list, position, entry, true);
  // A player that has no entry ID yet takes this entry's, in addition to the index changes made by
  // LinkEntry.
  ForPlayersOf(list, [&](CueListPlayer& player) {
    if (player.entryId == kEntryKeyNone) player.entryId = entry->id;
  });
}

CueListEntry* PutCueListEntry(CueList* list, int32_t position, int32_t limit, int32_t cue, int32_t time,
                              int32_t kind, int32_t followIndex, int32_t followDelay) {
  if (list == nullptr) return nullptr;
  // The limit is the number of entries allowed: with a limit of 100, the hundredth is accepted and
  // the next is refused and reported.
  if (list->Count() >= limit) {
    (void)ReportCaslAlreadyPresent("Cue list entry", __FILE_NAME__, __LINE__);
    return nullptr;
  }
  CueListEntry* entry = CreateCueListEntry(-1);
  if (entry == nullptr) return nullptr;
  entry->cue = cue;
  entry->time = time;
  entry->kind = kind;
  entry->followIndex = followIndex;
  entry->followDelay = followDelay;
  AddCueListEntry(list, position, entry);
  return entry;
}

void RemoveCueListEntry(CueList* list, CueListEntry* entry) {
  // Deletes only what was really taken out, so an entry that is not in this list stays alive and
  // with its owner.
  if (TakeCueListEntry(list, entry)) DeleteEntry(entry);
}

void DeleteCueListEntry(CueListEntry* entry) { DeleteEntry(entry); }

void MoveCueListEntry(CueList* list, int32_t from, int32_t to) {
  CueListEntry* entry = list != nullptr ? list->At(from) : nullptr;
  if (entry == nullptr) return;
  // The target is the position after the move, so the last valid one is Count - 1: moving 1 to 3
  // turns A B C D E into A C D B E.
  const int32_t p = to < 0 ? 0 : (to >= list->Count() ? list->Count() - 1 : to);
  if (p == from) return;
  list->entries.erase(list->entries.begin() + from);
  list->entries.insert(list->entries.begin() + p, entry);
  RenumberCueList(list);
  RelinkFollowIndexes(list, from, p);
  // Timed entries with equal times follow the list order, which the move may have changed, so the
  // order is rebuilt even though no time changed.
  RebuildTimedList(list);
}

bool TakeCueListEntry(CueList* list, CueListEntry* entry) {
  if (list == nullptr || entry == nullptr) return false;
  const auto at = std::find(list->entries.begin(), list->entries.end(), entry);
  if (at == list->entries.end()) return false;
  // Index and key are read before the erase and the renumbering, which would lose the old
  // position.
  const int32_t i = entry->index;
  const int32_t key = EntryKey(list->id, entry->id);
  ForPlayersOf(list, [&](CueListPlayer& player) {
    if (player.currentEntryKey == key) player.currentEntryKey = kEntryKeyNone;
    // A player behind the removed entry moves back with the rest: at 4 with entry 2 removed, it
    // goes to 3. One at 2 stays and now stands on the entry that followed.
    if (player.entryIndex > i) --player.entryIndex;
    // The none value is a large positive number, so it must be excluded or it would be decremented
    // like a real index.
    if (player.currentIndex != kEntryKeyNone && player.currentIndex > i) --player.currentIndex;
  });
  list->entries.erase(at);
  RemoveTimedEntry(list, entry);
  RenumberCueList(list);
  RelinkFollowIndexes(list, i, INT32_MAX);
  RebuildTimedList(list);
  // From here the caller owns the entry. Its scheduled events are not cancelled by taking it out;
  // DeleteCueListEntry does that.
  entry->owner = nullptr;
  return true;
}

// Restores the rule that entries[i]->index equals i; needed after any insertion, erase or move.
void RenumberCueList(CueList* list) {
  for (size_t i = 0; i < list->entries.size(); ++i) list->entries[i]->index = int32_t(i);
}

void RelinkFollowIndexes(CueList* list, int32_t a, int32_t b) {
  for (CueListEntry* entry : list->entries) {
    const int32_t n = entry->followIndex;
    // 0 and 1 mean none and next, which name no fixed position, so changes to the list leave them
    // alone.
    if (n < 2) continue;
    // The position linked to: a followIndex of 6 names index 4.
    const int32_t t = n - 2;
    if (a == -1) {
      // The entry that was at b moves up with the rest, so a link to it follows it.
      if (t >= b) entry->followIndex = n + 1;
    } else if (b == INT32_MAX) {
      if (t >= a) entry->followIndex = n - 1;
    } else if (b == -1) {
      if (t > a) entry->followIndex = n - 1;
      else if (t == a) entry->followIndex = 0;
    } else if (a < b) {
      // Moving forward from 1 to 3: a link to index 2 (value 4) becomes 3, as that entry slid back
      // to 1, and a link to the moved entry (value 3) becomes 5.
      if (t > a && t <= b) entry->followIndex = n - 1;
      else if (t == a) entry->followIndex = b + 2;
    } else if (a > b) {
      // The mirror case, moving back from 3 to 1: a link to index 1 (value 3) becomes 4, and a
      // link to the moved entry (value 5) becomes 3.
      if (t >= b && t < a) entry->followIndex = n + 1;
      else if (t == a) entry->followIndex = b + 2;
    }
  }
}

void AddTimedEntry(CueList* list, CueListEntry* entry) {
  // Goes after entries of equal time: filing 10 into 5, 10, 10, 20 puts it just before 20. Neither
  // the kind nor a duplicate is checked, so the caller passes timed entries that are not filed
  // yet.
  auto at = list->timed.begin();
  while (at != list->timed.end() && (*at)->time <= entry->time) ++at;
  list->timed.insert(at, entry);
  TimedListChanged(list);
}

void RemoveTimedEntry(CueList* list, CueListEntry* entry) {
  const auto at = std::find(list->timed.begin(), list->timed.end(), entry);
  // An entry that was not filed leaves the players' current keys untouched.
  if (at == list->timed.end()) return;
  list->timed.erase(at);
  TimedListChanged(list);
}

void RefileTimedEntry(CueList* list, CueListEntry* entry) {
  // For an entry whose time has changed: taking it out and filing it again restores the sort
  // order. An entry that is not filed is left out, even if its kind has become a timed one.
  if (std::find(list->timed.begin(), list->timed.end(), entry) == list->timed.end()) return;
  RemoveTimedEntry(list, entry);
  AddTimedEntry(list, entry);
}

void ClearCueList(CueList* list) {
  // Emptied before the entries are deleted, as it points to the same objects. The extras are kept.
  list->timed.clear();
  for (CueListEntry* entry : list->entries) DeleteEntry(entry);
  list->entries.clear();
  TimedListChanged(list);
}

void RebuildTimedList(CueList* list) {
  list->timed.clear();
  // Filing in list order gives entries with equal times their playing order.
  for (CueListEntry* entry : list->entries) {
    if (entry->Timed()) AddTimedEntry(list, entry);
  }
  // Filing an entry already resets the players, but a list without timed entries would otherwise
  // leave their old keys in place.
  TimedListChanged(list);
}

// ---- external commands ----

void SetExternalCommandType(ExternalCommand* command, int32_t type) {
  // A long message left from an earlier type must not outlive the change. A type outside 1 to 19
  // stores just the number and leaves message as it was.
  command->longMessage.clear();
  command->type = type;
  if (type == 1) {
    command->message[0] = 0x90;
  } else if (type >= 2 && type <= 8) {
    // Gives the MIDI status byte with channel bits zero: type 2 gives 0x80, type 3 gives 0x90 and
    // type 8 gives 0xE0. The data words after it are not touched.
    command->message[0] = ((type + 6) * 16) & 0xF0;
  } else if (type >= 9 && type <= 18) {
    // The six words fill message exactly; the command byte runs from 1 for type 9 to 10 for type
    // 18.
    const int32_t mmc[6] = {0xF0, 0x7F, 0x00, 0x06, type - 8, 0xF7};
    std::copy(mmc, mmc + 6, command->message);
  } else if (type == 19) {
    // Thirteen bytes do not fit into the six words of message, so this type uses longMessage.
    command->longMessage = {0xF0, 0x7F, 0x00, 0x06, 0x44, 0x06, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF7};
  }
}

// ---- the mixer core's view ----

void CueEngineDocument::RefreshMaps() { GetPanoscape().RefreshMaps(); }
void CueEngineDocument::CreateBusMovers(int32_t buses) { (void)GetPanoscape().CreateBuses(buses); }
void CueEngineDocument::FreeBusMovers() { GetPanoscape().FreeBuses(); }
bool CueEngineDocument::BusMoverIdle(int32_t bus) const { return GetPanoscape().BusMoverIdle(bus); }
void CueEngineDocument::AdvanceBusMover(int32_t bus, int32_t ticks) { GetPanoscape().AdvanceBusMover(bus, ticks); }
bool CueEngineDocument::SyncMapsPresent() const {
  // A replacement player counts as present without a look at the document's own table.
  if (GetCueEngineSeams().panoscape != nullptr) return true;
  const CueDocument* doc = GetCueDocument();
  return doc != nullptr && doc->syncMaps.HasItems();
}
void CueEngineDocument::AdvanceSyncMaps(int32_t elapsedMs) {
  // Either the replacement or the built-in playing gets the elapsed time, not both, so maps do not
  // advance twice.
  if (IEngineDocument* p = GetCueEngineSeams().panoscape) return p->AdvanceSyncMaps(elapsedMs);
  AdvanceSyncMapPlayback(elapsedMs);
}
void CueEngineDocument::ChaseTimeCode(int32_t frameCount, int32_t rate, bool running) {
  if (IEngineDocument* p = GetCueEngineSeams().panoscape) return p->ChaseTimeCode(frameCount, rate, running);
  ChaseSyncMaps(frameCount, rate, running);
}
void CueEngineDocument::StopTrajectories(int32_t player) { GetPanoscape().StopTrajectories(player); }

int32_t CueEngineDocument::LowestCueListId() const {
  CueDocument* doc = GetCueDocument();
  if (doc == nullptr) return -1;
  int32_t lowest = -1;
  HashtableIterator<int32_t, CueList*> it(doc->cueLists);
  while (const int32_t* id = it.NextKey()) {
    // A negative value means no ID seen yet. The table has no useful order, so the keys are all
    // visited; without a document or lists the result is -1.
    if (lowest < 0 || *id < lowest) lowest = *id;
  }
  return lowest;
}

bool CueEngineDocument::CueListExists(int32_t cueList) const { return FindCueList(cueList) != nullptr; }

// Gives 0 for a missing list as well as an empty one; CueListExists tells them apart.
int32_t CueEngineDocument::CueListLength(int32_t cueList) const {
  const CueList* list = FindCueList(cueList);
  return list != nullptr ? list->Count() : 0;
}

int32_t CueEngineDocument::EntryIdAt(int32_t cueList, int32_t index) const {
  const CueList* list = FindCueList(cueList);
  const CueListEntry* entry = list != nullptr ? list->At(index) : nullptr;
  // The none key stands for no entry here, so the result differs from the -1 of an entry that has
  // no ID yet.
  return entry != nullptr ? entry->id : kEntryKeyNone;
}

int32_t CueEngineDocument::TriggerOrder(int32_t cueList, const TriggerEntry** outEntries) const {
  // One buffer serves all lists: the returned pointer holds until the next call, whichever list
  // that asks about, so the caller must finish with it or copy it first.
  order_.clear();
  if (const CueList* list = FindCueList(cueList)) {
    for (const CueListEntry* entry : list->timed) order_.push_back({entry->index, entry->kind, entry->time});
  }
  *outEntries = order_.data();
  return int32_t(order_.size());
}

void CueEngineDocument::PlayEntry(int32_t player, int32_t cueList, int32_t index) {
  CueListPlayer* record = GetMixerCore().GetPlayer(player);
  const CueList* list = FindCueList(cueList);
  CueListEntry* entry = list != nullptr ? list->At(index) : nullptr;
  // The list may have changed since the index was obtained, so a missing player or entry is
  // quietly ignored.
  if (record != nullptr && entry != nullptr) GoCueListEntry(player, entry);
}

CueEngineDocument& GetCueEngineDocument() {
  static CueEngineDocument document;
  return document;
}

}  // namespace msgkit::engine
