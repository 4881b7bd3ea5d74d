// AddressSetFactory.h — restores address sets from archives, from per-kind object pools.
#pragma once

#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/PublishedPoolList.h"
#include "msgkit/message/Message.h"
#include "msgkit/system/ProcessMutex.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/ObjectPool.h"

#include <cstdint>

namespace msgkit {

/// How many free sets the address-set pools keep.
constexpr uint32_t kAddressSetPoolKeep = 30;
/// How many free block sets the block pool keeps (they are not cleared on return).
constexpr uint32_t kBlockSetPoolKeep = 100;

/// The object pool of one address-set kind that clears every returned set (Clear) before
/// keeping or deleting it, so a recycled set comes out empty.
/// Per-thread spares: a loop that restores a set per incoming message takes no lock.
template <class T>
class AddressObjectPool : public ThreadCachedObjectPool<T> {
 public:
  explicit AddressObjectPool(uint32_t maxPoolSize = kAddressSetPoolKeep)
      : ThreadCachedObjectPool<T>(maxPoolSize, &ClearSet) {}

 private:
  static void ClearSet(T* set, void*) { set->Clear(); }
};

/// The process-wide maker of address sets: turns an archive (a Message whose what-code
/// is the kind) back into a set of that kind, taken from the kind's pool. Pools are made
/// the first time their kind is asked for and live until exit. Any thread may call it:
/// the pool table has its own mutex, held only while the table is changed or a kind's
/// pool is made; made pools are found without it.
class ControlPointAddressSetFactory {
 public:
  /// Makes the pool of one kind: a new pool of sets that are IControlPointAddressSets.
  using PoolMaker = AbstractObjectManager* (*)();

  ControlPointAddressSetFactory();
  ~ControlPointAddressSetFactory();
  ControlPointAddressSetFactory(const ControlPointAddressSetFactory&) = delete;
  ControlPointAddressSetFactory& operator=(const ControlPointAddressSetFactory&) = delete;

  /// A pooled set of the archive's kind restored from it, or null: for an unknown kind
  /// (logged), out of memory, or an archive the set refuses (the set goes back).
  [[nodiscard]] ControlPointAddressSetRef GetControlPointAddressSet(const Message& archive);
  /// A pooled, cleared set of the kind, or null for an unknown kind (logged) or out of
  /// memory.
  [[nodiscard]] ControlPointAddressSetRef CreateEmptyAddressSet(uint32_t typeCode);

  /// Names the pool maker of a kind: how a kind built elsewhere (the filter set "csi7",
  /// or another table set for "csi3") joins the factory. Call at start-up; -1 once the
  /// kind's pool exists or when the table cannot grow.
  [[nodiscard]] int32_t RegisterAddressSetKind(uint32_t typeCode, PoolMaker maker);

  /// Deletes the free sets that the kind's pool keeps; returns how many.
  uint32_t FlushFreeSets(uint32_t typeCode);
  /// Deletes every pool and the free sets it keeps (at exit).
  void DeletePools();
  /// Pools made so far.
  [[nodiscard]] uint32_t GetNumPools();

 private:
  // The kind's pool, made now when missing; null for an unknown kind or out of memory.
  [[nodiscard]] AbstractObjectManager* LockedGetPool(uint32_t typeCode);
  [[nodiscard]] ControlPointAddressSetRef ObtainFromPool(uint32_t typeCode, const char* caller);

  ProcessMutex mutex_;
  Hashtable<uint32_t, PoolMaker> makers_;
  Hashtable<uint32_t, AbstractObjectManager*> pools_{7};
  PublishedPoolList published_;  // pools_ again, read without mutex_
};

/// The one factory of the process.
[[nodiscard]] ControlPointAddressSetFactory& GetControlPointAddressSetFactory();
/// GetControlPointAddressSetFactory().CreateEmptyAddressSet(typeCode).
[[nodiscard]] ControlPointAddressSetRef CreateEmptyAddressSet(uint32_t typeCode);

}  // namespace msgkit
