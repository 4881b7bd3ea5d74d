// TapxWaveformStore.cpp — waveform requests by content key, pruning, eviction, stopping, caches by track.
#include "tapxd/TapxWaveformStore.h"

#include "msgkit/util/OutOfMemory.h"
#include "tapxd/TapxTimeAxis.h"

#include <cinttypes>
#include <cstdio>
#include <new>
#include <vector>

namespace msgkit {

// Keeps waveform requests in two tables that share them by reference: one from content key to
// requests, the other from track to the pixmap caches showing them. StartRequest files a request
// in both, and RebuildTrack refills a track's caches from the requests held under a key. Arriving
// bytes come back through WaveformBytesArrived, which empties the caches of that request and calls
// the repaint function. RebuildTrack and TouchContentKey move a key to the back of its table,
// while eviction takes keys from the front.
String MakeWaveformContentKey(int16_t unit, int16_t deck, uint8_t t, const ReelixDeckEntry& entry) {
  // The numeric part always fits: five 64-bit values with their dashes need at most 105 characters
  // and the fields before them 26. The file name has no such bound, so it is appended to the
  // String instead.
  char head[192];
  (void)std::snprintf(head, sizeof(head), "%i:%i-%u-%u-%" PRId64 "-%" PRId64 "-%" PRId64 "-%" PRId64 "-%" PRId64 "-",
                      int(deck), int(t), unsigned(uint16_t(unit) & 0xffu), unsigned(entry.GetKind()),
                      entry.GetFileOffset(), entry.GetPlayLength(), entry.GetLoops(), entry.GetLoopStart(),
                      entry.GetLoopEnd());
  String key(head);
  key = key + entry.GetFileName();
  return key;
}

TapxWaveformStore::~TapxWaveformStore() {
  // Requests may outlive the store in a caller's hands: they must not call back into it.
  Hashtable<String, DataQueue>::Iterator it(waveformData_);
  const String* key;
  DataQueue* queue;
  while (it.GetNextKeyAndValue(key, queue) == 0) {
    for (uint32_t i = 0; i < queue->GetNumItems(); ++i) queue->GetItemAt(i)->SetListener(nullptr);
  }
}

// Cuts the range of each later request out of what remains of range j, so several requests can
// cover it together: for 0..100, a later 0..60 leaves 60..100, and a further 50..100 leaves
// nothing. The last request has none after it and is never covered.
bool TapxWaveformStore::IsTimeRangeCoveredByLater(const DataQueue& queue, uint32_t j) {
  if (j >= queue.GetNumItems()) return false;
  std::vector<TimeRange> remaining{{queue[j]->GetRangeStart(), queue[j]->GetRangeEnd()}};
  for (uint32_t k = j + 1; k < queue.GetNumItems(); ++k) {
    const TimeRange cut{queue[k]->GetRangeStart(), queue[k]->GetRangeEnd()};
    // Backwards, so that erasing a piece does not shift those still to visit; a piece appended
    // below has already been cut by this range and need not be visited.
    for (size_t i = remaining.size(); i-- > 0;) {
      TimeRange rest;
      // 0 means nothing of the piece is left; 2 means the cut split it, as 40..60 does to 0..100,
      // with the second part in `rest`. Otherwise the piece stays in its slot.
      const int32_t result = remaining[i].Subtract(cut, rest);
      if (result == 0) {
        remaining.erase(remaining.begin() + ptrdiff_t(i));
        if (remaining.empty()) return true;
      } else if (result == 2) {
        remaining.push_back(rest);
      }
    }
  }
  return false;
}

void TapxWaveformStore::ForgetWaveFormData(const TapxWaveFormData* data) {
  // Emptied tracks are noted here and removed after the walk, so the table does not lose entries
  // under the iterator.
  std::vector<uint8_t> emptied;
  Hashtable<uint8_t, CacheQueue>::Iterator it(pixmapCaches_);
  const uint8_t* t;
  CacheQueue* caches;
  while (it.GetNextKeyAndValue(t, caches) == 0) {
    for (uint32_t i = caches->GetNumItems(); i-- > 0;) {
      if ((*caches)[i]->GetWaveFormData().GetItem() == data) (void)caches->RemoveItemAt(i);
    }
    if (caches->GetNumItems() == 0) emptied.push_back(*t);
  }
  for (uint8_t id : emptied) (void)pixmapCaches_.RemoveEntry(id);
}

int32_t TapxWaveformStore::StartRequest(const String& contentKey, uint8_t t, const TapxWaveFormDataRef& data) {
  // Made before either table is touched, so running out of memory here leaves nothing to undo.
  TapxWavePixmapCache* made = new (std::nothrow) TapxWavePixmapCache(data);
  if (made == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  const TapxWavePixmapCacheRef cache(made);
  DataQueue* queue = waveformData_.GetOrPut(contentKey);
  CacheQueue* caches = queue != nullptr ? pixmapCaches_.GetOrPut(t) : nullptr;
  // The cache is appended last, so a failure never leaves one behind; only the filed request and
  // entries that are still empty have to be taken back.
  if (queue == nullptr || caches == nullptr || queue->AppendItem(data) != 0 || caches->AppendItem(cache) != 0) {
    // Logged by the container; neither table keeps a part of the request.
    if (queue != nullptr) {
      // The append itself may have failed, in which case the last item is an older request that
      // must stay.
      if (queue->GetNumItems() > 0 && (*queue)[queue->GetNumItems() - 1] == data) {
        (void)queue->RemoveItemAt(queue->GetNumItems() - 1);
      }
      if (queue->GetNumItems() == 0) (void)waveformData_.RemoveEntry(contentKey);
    }
    if (caches != nullptr && caches->GetNumItems() == 0) (void)pixmapCaches_.RemoveEntry(t);
    return -1;
  }
  // Set before the first chunk is requested, so that its arrival reaches WaveformBytesArrived.
  data->SetListener(this);
  // The bound leaves out the newest request, which therefore always survives. After a removal the
  // next request moves into slot j, so j advances only past one that stays.
  for (uint32_t j = 0; j + 1 < queue->GetNumItems();) {
    if (!IsTimeRangeCoveredByLater(*queue, j)) {
      ++j;
      continue;
    }
    ForgetWaveFormData((*queue)[j].GetItem());
    (void)queue->RemoveItemAt(j);
  }
  (void)data->RequestNextChunk();  // a request the gateway refuses stays as received so far
  if (repaint_) repaint_();
  while (waveformData_.GetNumItems() > kMaxWaveformContentKeys) {
    // A copy, because the key returned lives in the entry about to be removed.
    const String oldest = *waveformData_.GetFirstKey();
    (void)waveformData_.RemoveEntry(oldest);
  }
  return 0;
}

int32_t TapxWaveformStore::RebuildTrack(uint8_t t, const String& contentKey) {
  // Also the test for whether the key is held at all.
  if (waveformData_.MoveToBack(contentKey) != 0) {
    (void)pixmapCaches_.RemoveEntry(t);
    return 0;
  }
  const DataQueue* requests = waveformData_.GetValuePointer(contentKey);
  CacheQueue* caches = pixmapCaches_.GetOrPut(t);
  if (requests == nullptr || caches == nullptr) return -1;  // logged by the table
  const uint32_t count = requests->GetNumItems();
  for (uint32_t i = 0; i < count; ++i) {
    if (i < caches->GetNumItems()) {
      TapxWavePixmapCache& cache = *(*caches)[i];
      cache.SetWaveFormData((*requests)[i]);
      // Pixmaps are looked up by channel, colour and size, not by request, so those of the former
      // request would be taken for the new one's.
      cache.ClearPixmaps();
      continue;
    }
    TapxWavePixmapCache* made = new (std::nothrow) TapxWavePixmapCache((*requests)[i]);
    if (made == nullptr || caches->AppendItem(TapxWavePixmapCacheRef(made)) != 0) {
      if (made == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
      (void)pixmapCaches_.RemoveEntry(t);  // half a set of caches would hide the rest
      return -1;
    }
  }
  while (caches->GetNumItems() > count) (void)caches->DropTailItem();
  if (count == 0) {
    (void)pixmapCaches_.RemoveEntry(t);
    return 0;
  }
  caches->SortRange([](const TapxWavePixmapCacheRef* a, const TapxWavePixmapCacheRef* b, void*) -> int32_t {
    const int32_t sa = (*a)->GetWaveFormData()->GetSerial();
    const int32_t sb = (*b)->GetWaveFormData()->GetSerial();
    return sa < sb ? -1 : (sa > sb ? 1 : 0);
  });
  return 0;
}

std::vector<uint8_t> TapxWaveformStore::GetTracks() const {
  std::vector<uint8_t> tracks;
  Hashtable<uint8_t, CacheQueue>::Iterator it(pixmapCaches_, kHashtableIteratorNoRegister);
  for (const uint8_t* t = it.NextKey(); t != nullptr; t = it.NextKey()) tracks.push_back(*t);
  return tracks;
}

void TapxWaveformStore::RetainTracks(const std::function<bool(uint8_t)>& keep) {
  // GetTracks returns a copy, so entries can be removed during the loop.
  for (uint8_t t : GetTracks()) {
    if (!keep(t)) (void)pixmapCaches_.RemoveEntry(t);
  }
}

bool TapxWaveformStore::TouchContentKey(const String& contentKey) { return waveformData_.MoveToBack(contentKey) == 0; }

void TapxWaveformStore::StopWaveformRendering(uint8_t t) {
  const CacheQueue* caches = pixmapCaches_.GetValuePointer(t);
  if (caches == nullptr) return;
  bool stopped = false;
  for (uint32_t i = 0; i < caches->GetNumItems(); ++i) {
    TapxWaveFormData* data = (*caches)[i]->GetWaveFormData().GetItem();
    if (data == nullptr || data->IsStopped() || data->IsComplete()) continue;
    data->Stop();
    stopped = true;
  }
  if (stopped && repaint_) repaint_();
}

TapxWaveFormData* TapxWaveformStore::GetWaveFormData(uint8_t t, uint32_t i) const {
  const CacheQueue* caches = pixmapCaches_.GetValuePointer(t);
  if (caches == nullptr || i >= caches->GetNumItems()) return nullptr;
  return (*caches)[i]->GetWaveFormData().GetItem();
}

bool TapxWaveformStore::IsTrackRendering(uint8_t t) const {
  const CacheQueue* caches = pixmapCaches_.GetValuePointer(t);
  if (caches == nullptr) return false;
  for (uint32_t i = 0; i < caches->GetNumItems(); ++i) {
    const TapxWaveFormData* data = (*caches)[i]->GetWaveFormData().GetItem();
    if (data != nullptr && !data->IsStopped() && !data->IsComplete()) return true;
  }
  return false;
}

// Several tracks may show the same request, so all are searched. Its pixmaps lack the new peaks
// and are dropped whole, to be drawn again on demand.
void TapxWaveformStore::WaveformBytesArrived(TapxWaveFormData& data) {
  Hashtable<uint8_t, CacheQueue>::Iterator it(pixmapCaches_);
  const uint8_t* t;
  CacheQueue* caches;
  while (it.GetNextKeyAndValue(t, caches) == 0) {
    for (uint32_t i = 0; i < caches->GetNumItems(); ++i) {
      if ((*caches)[i]->GetWaveFormData().GetItem() == &data) (*caches)[i]->ClearPixmaps();
    }
  }
  if (repaint_) repaint_();
}

}  // namespace msgkit
