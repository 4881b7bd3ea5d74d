// TapxWaveformStore.h — the timeline's waveform requests by content and their pixmap caches by track.
#pragma once

#include "db/ReelixDeckEntry.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "tapxd/TapxWavePixmapCache.h"
#include "tapxd/TapxWaveFormData.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace msgkit {

/// Most content keys held; the least recently used goes first.
constexpr uint32_t kMaxWaveformContentKeys = 500;

/// "<d>:<t>-" and the entry's identity (unit, kind, offset, length, loops, loop start
/// and end, file name): an entry finds its waveforms again while none of these change.
[[nodiscard]] String MakeWaveformContentKey(int16_t unit, int16_t deck, uint8_t t, const ReelixDeckEntry& entry);

/// Requests filed by content key (oldest first, keys in use order) and one pixmap cache
/// per request shown in a track (by ascending serial). Repaints through `repaint` when
/// bytes arrive. GUI thread.
class TapxWaveformStore : public ITapxWaveformListener {
 public:
  using DataQueue = Queue<TapxWaveFormDataRef>;
  using CacheQueue = Queue<TapxWavePixmapCacheRef>;

  explicit TapxWaveformStore(std::function<void()> repaint) : repaint_(std::move(repaint)) {}
  ~TapxWaveformStore() override;

  /// Files `data` under `contentKey` and a new cache under track `t`, drops older requests
  /// of the key whose ranges later ones cover, keeps at most 500 keys and asks for the
  /// first chunk. -1 (nothing kept) when it cannot be filed (logged).
  [[nodiscard]] int32_t StartRequest(const String& contentKey, uint8_t t, const TapxWaveFormDataRef& data);
  /// Whether the ranges of the requests after `j` cover the range of request `j`.
  [[nodiscard]] static bool IsTimeRangeCoveredByLater(const DataQueue& queue, uint32_t j);
  /// Removes the caches of `data` from every track (empty tracks leave the table).
  void ForgetWaveFormData(const TapxWaveFormData* data);
  /// Moves a content key to the most recently used end; false when it is not held.
  bool TouchContentKey(const String& contentKey);
  /// Stops the track's outstanding requests; what arrived stays.
  void StopWaveformRendering(uint8_t t);
  /// Drops the track's caches (its requests stay filed under their keys).
  void ClearTrack(uint8_t t) { (void)pixmapCaches_.RemoveEntry(t); }
  /// Shows in track `t` every request filed under `contentKey`, one cache each in serial
  /// order: the track's caches are re-pointed and emptied, missing ones made, surplus ones
  /// dropped, and the key becomes the most recently used. Without requests the track's
  /// caches go. -1 when memory runs out (logged); the track then shows none.
  [[nodiscard]] int32_t RebuildTrack(uint8_t t, const String& contentKey);
  /// Drops the caches of every track for which `keep` answers false.
  void RetainTracks(const std::function<bool(uint8_t)>& keep);
  void ClearAllCaches() { pixmapCaches_.Clear(); }
  /// Drops the requests filed under `contentKey` (caches showing them keep theirs).
  void ForgetContent(const String& contentKey) { (void)waveformData_.RemoveEntry(contentKey); }
  /// The tracks that have caches.
  [[nodiscard]] std::vector<uint8_t> GetTracks() const;
  /// The request of the track's i-th cache, or null.
  [[nodiscard]] TapxWaveFormData* GetWaveFormData(uint8_t t, uint32_t i) const;
  [[nodiscard]] const CacheQueue* GetCaches(uint8_t t) const { return pixmapCaches_.GetValuePointer(t); }
  /// A cache of the track whose request is neither complete nor stopped.
  [[nodiscard]] bool IsTrackRendering(uint8_t t) const;
  [[nodiscard]] uint32_t GetContentKeyCount() const { return waveformData_.GetNumItems(); }
  [[nodiscard]] const DataQueue* GetRequests(const String& contentKey) const {
    return waveformData_.GetValuePointer(contentKey);
  }
  [[nodiscard]] const String* GetOldestContentKey() const { return waveformData_.GetFirstKey(); }

  void WaveformBytesArrived(TapxWaveFormData& data) override;

 private:
  Hashtable<String, DataQueue> waveformData_;
  Hashtable<uint8_t, CacheQueue> pixmapCaches_;
  std::function<void()> repaint_;
};

}  // namespace msgkit
