// PublishedPoolList.h — the set factories' pools by kind, found without a lock once made.
#pragma once

#include "msgkit/util/ObjectPool.h"

#include <atomic>
#include <cstdint>

namespace msgkit {

/// The pools a set factory has made, readable by any thread without the factory's
/// lock: every value set restored from a message asks for its kind's pool, and a
/// lock per set showed up in the mixer's fan-out. A pool is published once it is
/// complete, under the factory's lock, and stays until the factory forgets its pools
/// (at exit). Holds a bounded number of kinds; Publish returns -1 when it is full, and
/// the factory then keeps finding that kind under its lock.
class PublishedPoolList {
 public:
  static constexpr uint32_t kMaxKinds = 32;

  /// The pool published for `typeCode`, or null.
  [[nodiscard]] AbstractObjectManager* Find(uint32_t typeCode) const {
    const uint32_t count = count_.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i) {
      if (codes_[i].load(std::memory_order_relaxed) == typeCode) {
        return pools_[i].load(std::memory_order_relaxed);
      }
    }
    return nullptr;
  }
  /// Makes `pool` findable as the pool of `typeCode`. Caller holds the factory's lock.
  [[nodiscard]] int32_t Publish(uint32_t typeCode, AbstractObjectManager* pool) {
    const uint32_t count = count_.load(std::memory_order_relaxed);
    if (count == kMaxKinds) return -1;
    codes_[count].store(typeCode, std::memory_order_relaxed);
    pools_[count].store(pool, std::memory_order_relaxed);
    count_.store(count + 1, std::memory_order_release);
    return 0;
  }
  /// Forgets every pool (the factory is deleting them). Caller holds the factory's lock.
  void Forget() { count_.store(0, std::memory_order_release); }

 private:
  std::atomic<uint32_t> count_{0};
  std::atomic<uint32_t> codes_[kMaxKinds] = {};
  std::atomic<AbstractObjectManager*> pools_[kMaxKinds] = {};
};

}  // namespace msgkit
