// CueDocument.h — the cue engine's show document: cue lists and entries, cues, subcues, external commands, sync maps.
#pragma once

#include "msgkit/util/Hashtable.h"
#include "support/SysexValueHelpers.h"
#include "zeb9/MixerParameterEntry.h"
#include "zeb9/casl/EngineDocument.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace msgkit::engine {

struct PanoscapeEngineMap;         // the Panoscape runtime's
struct PanoscapeEngineTrajectory;  // the Panoscape runtime's

/// Entry keys: list ID × 65536 + entry ID; two are reserved.
constexpr int32_t kEntryKeyNone = 0x3FFF;
constexpr int32_t kEntryKeyNext = 0x3FFE;
constexpr int32_t kSubcueExternal = 18;
constexpr int32_t kSubcueSyncMap = 26;
constexpr int32_t kSubcueMixerParameter = 27;
/// The kind's top bit is a flag, ignored when the kind is tested.
[[nodiscard]] constexpr int32_t SubcueKindOf(int32_t kind) { return kind & 0x7FFFFFFF; }
[[nodiscard]] constexpr int32_t EntryKey(int32_t list, int32_t entry) { return list * 65536 + entry; }

struct CueList;

struct CueListEntry {
  int32_t id = -1;
  int32_t index = 0;
  CueList* owner = nullptr;
  int32_t cue = -1;
  int32_t followIndex = 0;  // 0 none, 1 the next entry, n >= 2 the entry at index n - 2
  int32_t followKey = -1;   // -1 use the follow index, 0x3FFF none, 0x3FFE next, else an entry ID
  int32_t time = 0;
  int32_t followDelay = 0;
  int32_t kind = 0;  // 2 and 3 are timed
  uint8_t extrasFlag = 0;
  uint8_t enabled = 1;
  [[nodiscard]] bool Timed() const { return kind == 2 || kind == 3; }
};

/// A cue list: its entries in playing order (indexes kept dense), the timed entries by
/// time, and the extras taken out of the list but kept.
struct CueList {
  int32_t id = 0;
  std::vector<CueListEntry*> entries;  // owned
  std::vector<CueListEntry*> timed;    // entries of kind 2 and 3, by time (equal times in filing order)
  std::unique_ptr<Hashtable<int32_t, CueListEntry*>> extras;  // owned entries
  ~CueList();
  [[nodiscard]] int32_t Count() const { return int32_t(entries.size()); }
  [[nodiscard]] CueListEntry* At(int32_t index) const {
    return index >= 0 && index < Count() ? entries[size_t(index)] : nullptr;
  }
  [[nodiscard]] CueListEntry* WithId(int32_t entryId) const;
};

struct CueSubcueEntry {
  int32_t key = 0;
  int32_t subcue = -1;
  int32_t delay = 0;
  int32_t value1 = 0;
  int32_t value2 = 0;
  uint8_t enabled = 1;
  uint8_t dspNotify = 0;  // named in the cue's player update when the cue carries the flag
};

struct Cue {
  int32_t id = 0;
  uint8_t keepRunning = 0;  // 0: recalling the cue first stops its player
  uint8_t enabled = 1;
  uint8_t dspNotify = 0;  // a player about to play the cue tells the DSPs its flagged entries' subcues
  Hashtable<int32_t, CueSubcueEntry*> entries{7};  // owned
  ~Cue();
};

struct Subcue {
  int32_t kind = 0;
  int32_t id = 0;
  uint8_t enabled = 1;
  int32_t duration = 0;
  virtual ~Subcue() = default;
};

/// Entries of each kind a new mixer-settings subcue makes room for at once, whatever count
/// its creator announces.
constexpr int32_t kMaxPresizedEntries = 256;

/// A subcue of parameter changes: one queue of each entry kind, applied at recall over
/// the cross product of each entry's index ranges.
struct MixerParameterSubcue final : Subcue {
  SingleMixerParameterEntryQueue single;
  LinearMixerParameterEntryQueue linear;
  PlanarMixerParameterEntryQueue planar;
};

struct ExternalCommand {
  int32_t type = 0;  // 1-8 channel messages, 9-18 MMC commands, 19 MMC locate
  int32_t device = 0;
  int32_t parameter = 0;
  int32_t port = 5;
  int32_t delay = 0;
  int32_t noteLength = 0;
  int32_t message[6] = {};
  std::vector<int32_t> longMessage;  // one byte value per word
  int32_t reserved = -1;
};

struct ExternalSubcue final : Subcue {
  std::vector<std::unique_ptr<ExternalCommand>> commands;
};

struct SyncMapPoint {
  int32_t start = 0;
  int32_t trajectory = 0;
  int32_t map = 0;
  int32_t secondMap = 0;
  int32_t bus = 0;
  int32_t duration = -1;  // a time-code value, or -1 for the trajectory's own
  int32_t loops = 0;
  /// Scale x, scale y, offset x, offset y, rotation (degrees), divergence, crossfade, level.
  float settings[8] = {1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  int32_t progress = 1'000'000;  // ms since time code last moved the point's bus; 2000 or more: idle
};

struct SyncMap {
  int32_t id = 0;
  int32_t start = 0;
  uint8_t enabled = 0;  // follows incoming time code
  std::vector<SyncMapPoint> points;
  /// A recalled map that does not follow time code runs on its own clock (ms from its start).
  uint8_t ownClock = 0;
  int64_t clockMs = 0;
};

struct SyncMapSubcue final : Subcue {
  std::unique_ptr<SyncMap> syncMap;
};

/// What the document asks of the Panoscape runtime (buses, maps, trajectories) and of
/// the engine around it. Each may be null: the call is then skipped.
struct CueEngineSeams {
  void (*deleteMap)(PanoscapeEngineMap* map) = nullptr;
  void (*deleteTrajectory)(PanoscapeEngineTrajectory* trajectory) = nullptr;
  /// Clears every bus's map and trajectory references (before the document goes).
  void (*clearBusReferences)() = nullptr;
  /// Buses playing `old` switch to `replacement` (null when the ID is removed).
  void (*replaceTrajectory)(PanoscapeEngineTrajectory* old, PanoscapeEngineTrajectory* replacement) = nullptr;
  /// Bus map slots holding `old` are emptied with their map position.
  void (*dropMap)(PanoscapeEngineMap* old) = nullptr;
  /// A new trajectory goes to every bus without one; a new map to every bus whose first slot is empty.
  void (*adoptTrajectory)(PanoscapeEngineTrajectory* trajectory) = nullptr;
  void (*adoptMap)(PanoscapeEngineMap* map) = nullptr;
  /// A trajectory's duration in seconds (0 when unknown).
  double (*trajectoryDuration)(int32_t trajectory) = nullptr;
  /// A sync map subcue put its sync map into the document.
  void (*syncMapRecalled)(int32_t syncMap) = nullptr;
  /// Maps touched by a recall are recomputed.
  void (*recomputeMaps)() = nullptr;
  /// Replaces the built-in sync-map playing (AdvanceSyncMaps, ChaseTimeCode) when set.
  IEngineDocument* panoscape = nullptr;
};
[[nodiscard]] CueEngineSeams& GetCueEngineSeams();

/// The document: six tables from ID to object. One process-wide current document
/// (`GetCueDocument`), absent until created; engine thread only.
class CueDocument {
 public:
  CueDocument() = default;
  ~CueDocument();
  CueDocument(const CueDocument&) = delete;
  CueDocument& operator=(const CueDocument&) = delete;

  Hashtable<int32_t, Subcue*> subcues{7};
  Hashtable<int32_t, Cue*> cues{7};
  Hashtable<int32_t, CueList*> cueLists{7};
  Hashtable<int32_t, PanoscapeEngineMap*> maps{7};
  Hashtable<int32_t, PanoscapeEngineTrajectory*> trajectories{7};
  Hashtable<int32_t, SyncMap*> syncMaps{7};
};

[[nodiscard]] CueDocument* GetCueDocument();
/// What the document holds: the six tables' sizes, then the entries of every cue list, the
/// subcue entries of every cue and the commands of every external subcue.
struct CueDocumentCounts {
  size_t subcues = 0, cues = 0, cueLists = 0, maps = 0, trajectories = 0, syncMaps = 0;
  size_t listEntries = 0, subcueEntries = 0, externalCommands = 0;
  [[nodiscard]] size_t Total() const {
    return subcues + cues + cueLists + maps + trajectories + syncMaps + listEntries + subcueEntries +
           externalCommands;
  }
};
[[nodiscard]] CueDocumentCounts CountCueDocument(const CueDocument& document);
/// The current document's object count (every count above), 0 without a document.
[[nodiscard]] int32_t CueDocumentObjectCount();
/// A new empty document, which becomes the current one (the old one stays with its owner: none here, it is destroyed).
CueDocument* CreateCueDocument();
/// At engine start: a fresh empty document and a fresh default external subcue.
void ResetCueDocument();
void DestroyCueDocument();
/// The default external subcue (kind 18, id -1) made by ResetCueDocument.
[[nodiscard]] ExternalSubcue* DefaultExternalSubcue();

[[nodiscard]] Cue* FindCue(int32_t id);
[[nodiscard]] CueList* FindCueList(int32_t id);
[[nodiscard]] Subcue* FindSubcue(int32_t id);
[[nodiscard]] PanoscapeEngineMap* FindMap(int32_t id);
[[nodiscard]] PanoscapeEngineTrajectory* FindTrajectory(int32_t id);
[[nodiscard]] SyncMap* FindSyncMap(int32_t id);
/// None for 0x3FFF; otherwise the entry whose ID is the low 16 bits in list key / 65536.
[[nodiscard]] CueListEntry* FindCueListEntry(int32_t key);

/// Put by ID: an object stored under the ID is deleted first; null removes the ID; the ID
/// -1 is stored as 0. The document takes ownership. Without a document: logged, and the
/// object given is deleted.
void Doc_PutCueByID(int32_t id, Cue* cue);
void Doc_PutSubcueByID(int32_t id, Subcue* subcue);
void Doc_PutCueListByID(int32_t id, CueList* list);
void Doc_PutMapByID(int32_t id, PanoscapeEngineMap* map);
void Doc_PutTrajectoryByID(int32_t id, PanoscapeEngineTrajectory* trajectory);
void Doc_PutSyncMapByID(int32_t id, SyncMap* syncMap);

CueList* CreateCueList(int32_t id);
Cue* CreateCue(int32_t id, uint8_t keepRunning, uint8_t enabled);
Cue* DuplicateCue(const Cue* source, int32_t newId);
MixerParameterSubcue* CreateMixerParameterSubcue(int32_t kind, int32_t id, int32_t singles, int32_t linears,
                                                 int32_t planars);
ExternalSubcue* CreateExternalSubcue(int32_t kind, int32_t id);
SyncMapSubcue* CreateSyncMapSubcue(int32_t id, int32_t syncMapId, int32_t start, uint8_t enabled);
Subcue* CreateSubcue(int32_t kind, int32_t id, int32_t singles, int32_t linears, int32_t planars);
std::unique_ptr<ExternalCommand> CreateExternalCommand();
CueListEntry* CreateCueListEntry(int32_t id);

SyncMap* CreateSyncMap(int32_t id, int32_t start, uint8_t enabled);
/// A time-code value (a 30-frame count) in seconds, its frames counted at `framesPerSecond` (≤ 0: 30).
[[nodiscard]] double TimeCodeSeconds(int32_t value, int32_t framesPerSecond);
std::unique_ptr<SyncMap> CopySyncMap(const SyncMap& source);
/// The point's duration in seconds and its position inside the current pass at time `t`
/// (seconds) with offset `o`: -1 before it starts or after its last loop.
[[nodiscard]] double SyncMapPointDuration(const SyncMapPoint& point, int32_t frameRate);
[[nodiscard]] double SyncMapPointPosition(const SyncMap& map, const SyncMapPoint& point, double t, double o,
                                          int32_t frameRate, int32_t* loopsLeft);

void PutCueSubcueEntry(Cue* cue, int32_t key, int32_t subcue, int32_t delay, int32_t value1, int32_t value2,
                       uint8_t enabled);
void RemoveCueSubcueEntry(Cue* cue, int32_t key);

CueListEntry* InsertCueListEntry(CueList* list, int32_t position, int32_t cue, int32_t time, int32_t kind,
                                 int32_t followIndex, int32_t followDelay, bool shiftLinks);
void AddCueListEntry(CueList* list, int32_t position, CueListEntry* entry);
CueListEntry* PutCueListEntry(CueList* list, int32_t position, int32_t limit, int32_t cue, int32_t time,
                              int32_t kind, int32_t followIndex, int32_t followDelay);
/// Takes the entry out of its list and deletes it.
void RemoveCueListEntry(CueList* list, CueListEntry* entry);
/// Takes the entry out of its list (players' indexes, links and trigger order follow); the
/// caller owns it then. False when it is not in the list.
bool TakeCueListEntry(CueList* list, CueListEntry* entry);
/// Deletes an entry that belongs to no list; its queued events do nothing.
void DeleteCueListEntry(CueListEntry* entry);
/// Moves the entry at `from` to `to` (clamped): indexes renumbered, links follow, trigger order rebuilt.
void MoveCueListEntry(CueList* list, int32_t from, int32_t to);
void RenumberCueList(CueList* list);
/// Follow-index re-linking after one entry moved from `from` to `to` (-1: none; INT32_MAX:
/// removed by RemoveCueListEntry).
void RelinkFollowIndexes(CueList* list, int32_t from, int32_t to);
void RefileTimedEntry(CueList* list, CueListEntry* entry);
void RemoveTimedEntry(CueList* list, CueListEntry* entry);
void AddTimedEntry(CueList* list, CueListEntry* entry);
void ClearCueList(CueList* list);
void RebuildTimedList(CueList* list);

void SetExternalCommandType(ExternalCommand* command, int32_t type);

/// The document as the mixer core sees it: cue lists from the document, bus movers and
/// map refresh from the Panoscape runtime, sync-map playing through the seams. Installed on the mixer core by the engine's registration.
class CueEngineDocument final : public IEngineDocument {
 public:
  void RefreshMaps() override;
  void CreateBusMovers(int32_t buses) override;
  void FreeBusMovers() override;
  [[nodiscard]] bool BusMoverIdle(int32_t bus) const override;
  [[nodiscard]] bool SyncMapsPresent() const override;
  void AdvanceBusMover(int32_t bus, int32_t ticks) override;
  void AdvanceSyncMaps(int32_t elapsedMs) override;
  void ChaseTimeCode(int32_t frameCount, int32_t rate, bool running) override;
  void StopTrajectories(int32_t player) override;
  [[nodiscard]] int32_t LowestCueListId() const override;
  [[nodiscard]] bool CueListExists(int32_t cueList) const override;
  [[nodiscard]] int32_t CueListLength(int32_t cueList) const override;
  [[nodiscard]] int32_t EntryIdAt(int32_t cueList, int32_t index) const override;
  [[nodiscard]] int32_t TriggerOrder(int32_t cueList, const TriggerEntry** outEntries) const override;
  void PlayEntry(int32_t player, int32_t cueList, int32_t index) override;

 private:
  mutable std::vector<TriggerEntry> order_;
};
[[nodiscard]] CueEngineDocument& GetCueEngineDocument();

}  // namespace msgkit::engine
