// MixerSubcueSysexCache.h — the encoded entries of mixer-settings subcues, kept between
// sends so that a resend copies bytes instead of reading and encoding every entry again.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/RefCount.h"
#include "support/SysexWriter.h"

#include <cstdint>
#include <vector>

namespace msgkit {

/// A mixer-settings subcue's entries encoded back to back for the cue engine, before
/// they are cut into sysexes for a target set and a subcue id.
struct EncodedMixerEntries {
  SysexWriter bytes;
  std::vector<uint32_t> ends;  // end offset of each entry in `bytes`
  uint32_t counts[4] = {};     // entries per layout class
};

/// One subcue's encoding together with what it was made from.
struct CachedMixerSubcue : public RefCountable {
  EncodedMixerEntries entries;
  /// The frame engine simulator's precomputed fields were found complete in the stored
  /// data these bytes came from, so a resend to the simulator needs no new look.
  bool precomputedFieldsChecked = false;

 private:
  friend class MixerSubcueSysexCache;
  ByteBuffer source_;  // the data Message's flattened bytes
  int32_t format_ = -1;
  uint64_t bytes_ = 0;
};
using CachedMixerSubcueRef = Ref<CachedMixerSubcue>;

/// Per subcue id, the encoding of the last mixer-settings data sent. An encoding is
/// found only for data whose flattened bytes equal, byte for byte, those it was made
/// from, read under the same project format: every edit of the data, in place or by a
/// new Message, misses it. Owned by the frame session; loop thread only. Bounded by
/// kMaxBytes (the least recently used go first); out of memory only leaves a subcue
/// uncached.
class MixerSubcueSysexCache {
 public:
  /// Subcues of fewer entries encode about as fast as they compare, and are not kept.
  static constexpr uint32_t kMinEntries = 64;
  static constexpr uint64_t kMaxBytes = 16u << 20;

  /// The encoding made from exactly `data` under `format`, or null.
  [[nodiscard]] CachedMixerSubcueRef Find(int32_t subcueId, const Message& data, int32_t format);
  /// A new, empty encoding to fill and Put; null when out of memory.
  [[nodiscard]] static CachedMixerSubcueRef MakeEncoding();
  /// Keeps `encoded` as made from `data` under `format`, replacing what `subcueId` had.
  /// Nothing is kept for fewer than kMinEntries entries or past kMaxBytes.
  void Put(int32_t subcueId, const Message& data, int32_t format, const CachedMixerSubcueRef& encoded);
  void Forget(int32_t subcueId);
  [[nodiscard]] uint32_t GetNumSubcues() const { return subcues_.GetNumItems(); }
  [[nodiscard]] uint64_t GetNumBytes() const { return totalBytes_; }

 private:
  Hashtable<int32_t, CachedMixerSubcueRef> subcues_;  // oldest use first
  ByteBuffer scratch_;                                // the sought data's bytes
  uint64_t totalBytes_ = 0;
};

}  // namespace msgkit
