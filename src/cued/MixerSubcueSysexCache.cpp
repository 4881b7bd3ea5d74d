// MixerSubcueSysexCache.cpp — encoded mixer-settings entries kept per subcue, found only by the exact data bytes.
#include "cued/MixerSubcueSysexCache.h"

#include "msgkit/util/AllocationFailure.h"

namespace msgkit {

namespace {

// Keeps encodings under a byte budget, counting for each the flattened source, the encoded bytes
// and four bytes per end offset. Put records that sum in the entry and in the total, and Forget
// subtracts the recorded sum. Find moves a hit to the back, so eviction from the front takes the
// least recently used.
uint64_t HeldBytes(const CachedMixerSubcue& encoded, uint32_t sourceBytes) {
  return uint64_t(sourceBytes) + encoded.entries.bytes.GetLength() + 4 * uint64_t(encoded.entries.ends.size());
}

}  // namespace

CachedMixerSubcueRef MixerSubcueSysexCache::Find(int32_t subcueId, const Message& data, int32_t format) {
  CachedMixerSubcueRef* slot = subcues_.GetValuePointer(subcueId);
  if (slot == nullptr || !*slot) return CachedMixerSubcueRef();
  const CachedMixerSubcue& cached = **slot;
  // The cheap comparisons come first, so a changed format or size costs no flattening.
  if (cached.format_ != format || data.FlattenedSize() != cached.source_.GetNumBytes()) return CachedMixerSubcueRef();
  // The bytes, not the Message's identity: a stored Message may be changed in place.
  if (FlattenToByteBuffer(data, scratch_) != 0 || !scratch_.HasSameBytes(cached.source_)) return CachedMixerSubcueRef();
  const CachedMixerSubcueRef found = *slot;
  (void)subcues_.MoveToBack(subcueId);  // present: cannot fail
  return found;
}

CachedMixerSubcueRef MixerSubcueSysexCache::MakeEncoding() { return CachedMixerSubcueRef(NewObject<CachedMixerSubcue>()); }

void MixerSubcueSysexCache::Put(int32_t subcueId, const Message& data, int32_t format,
                                const CachedMixerSubcueRef& encoded) {
  // Done even when the new encoding is then refused, and before bytes_ is overwritten, as Forget
  // subtracts the old value.
  Forget(subcueId);
  if (!encoded || encoded->entries.ends.size() < kMinEntries) return;
  const uint32_t sourceBytes = data.FlattenedSize();
  const uint64_t bytes = HeldBytes(*encoded, sourceBytes);
  // Checked before evicting, or one oversized encoding would empty the whole cache for nothing.
  if (bytes > kMaxBytes) return;
  while (totalBytes_ + bytes > kMaxBytes && subcues_.GetFirstKey() != nullptr) Forget(*subcues_.GetFirstKey());
  if (FlattenToByteBuffer(data, encoded->source_) != 0) return;  // logged by the buffer
  encoded->format_ = format;
  encoded->bytes_ = bytes;
  if (subcues_.PutValue(subcueId, encoded) != 0) return;
  totalBytes_ += bytes;
}

void MixerSubcueSysexCache::Forget(int32_t subcueId) {
  CachedMixerSubcueRef removed;
  if (subcues_.RemoveEntry(subcueId, &removed) == 0 && removed) totalBytes_ -= removed->bytes_;
}

}  // namespace msgkit
