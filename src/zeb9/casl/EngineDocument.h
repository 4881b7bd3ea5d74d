// EngineDocument.h — what the mixer core asks of the show document: bus movers, sync maps, cue lists and their triggers.
#pragma once

#include <cstdint>

namespace msgkit::engine {

/// One cue-list entry in trigger order: its index in the list, trigger kind (2 or 3, 3
/// being time code) and trigger time (a 30-frame count).
struct TriggerEntry {
  int32_t index = 0;
  int32_t kind = 0;
  int32_t time = 0;
};

/// The engine's show document and Panoscape runtime as the mixer core uses them. The
/// document code implements it; until then the core runs without one (every call is
/// skipped) and tests install a fake. Engine thread only.
class IEngineDocument {
 public:
  virtual ~IEngineDocument() = default;

  /// Re-initialises every Panoscape map for a new mixer configuration.
  virtual void RefreshMaps() = 0;
  /// Bus movers: one per bus of the configuration.
  virtual void CreateBusMovers(int32_t buses) = 0;
  virtual void FreeBusMovers() = 0;
  [[nodiscard]] virtual bool BusMoverIdle(int32_t bus) const = 0;
  /// Moves an active mover by its rate × `ticks`.
  virtual void AdvanceBusMover(int32_t bus, int32_t ticks) = 0;
  /// Sync-map progress by the elapsed milliseconds (and the pending time-code chase).
  virtual void AdvanceSyncMaps(int32_t elapsedMs) = 0;
  /// False only when no sync map could move: cycles may then be skipped.
  [[nodiscard]] virtual bool SyncMapsPresent() const { return true; }
  /// Chases a time code with the sync maps that follow it.
  virtual void ChaseTimeCode(int32_t frameCount, int32_t rate, bool running) = 0;
  /// Stops trajectory playback of a player (negative: all).
  virtual void StopTrajectories(int32_t player) = 0;

  /// The lowest cue list id, -1 without cue lists.
  [[nodiscard]] virtual int32_t LowestCueListId() const = 0;
  [[nodiscard]] virtual bool CueListExists(int32_t cueList) const = 0;
  [[nodiscard]] virtual int32_t CueListLength(int32_t cueList) const = 0;
  /// The id of the entry at `index`, 0x3FFF when none.
  [[nodiscard]] virtual int32_t EntryIdAt(int32_t cueList, int32_t index) const = 0;
  /// The entries of trigger kind 2 and 3 in trigger order; the count.
  [[nodiscard]] virtual int32_t TriggerOrder(int32_t cueList, const TriggerEntry** outEntries) const = 0;
  virtual void PlayEntry(int32_t player, int32_t cueList, int32_t index) = 0;
};

}  // namespace msgkit::engine
