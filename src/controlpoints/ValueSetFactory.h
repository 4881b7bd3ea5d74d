// ValueSetFactory.h — restores value sets from archives, from per-kind object pools of 100.
#pragma once

#include "controlpoints/IControlPointValueSet.h"
#include "controlpoints/PublishedPoolList.h"
#include "msgkit/message/Message.h"
#include "msgkit/system/ProcessMutex.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/ObjectPool.h"

#include <cstdint>

namespace msgkit {

/// How many free sets each value-set pool keeps.
constexpr uint32_t kValueSetPoolKeep = 100;

/// The object pool of one value-set kind: every returned set is cleared (Clear) before
/// it is kept or deleted, so a recycled set comes out empty and holds nothing alive.
/// Per-thread spares: a loop that restores a set per incoming message takes no lock.
template <class T>
class ValueObjectPool : public ThreadCachedObjectPool<T> {
 public:
  explicit ValueObjectPool(uint32_t maxPoolSize = kValueSetPoolKeep)
      : ThreadCachedObjectPool<T>(maxPoolSize, &ClearSet) {}

 private:
  static void ClearSet(T* set, void*) { set->Clear(); }
};

/// The process-wide maker of value sets: turns an archive (a Message whose what-code is
/// the kind) back into a set of that kind, taken from the kind's pool. Pools are made
/// the first time their kind is asked for and live until DeletePools. Any thread may
/// call it: the pool table has its own mutex (none in single-threaded mode), held only
/// while the table is changed or a kind's pool is made; made pools are found without it. The table kind "cvi2" never restores (null).
class ControlPointValueSetFactory {
 public:
  /// Makes the pool of one kind: a new pool of sets that are IControlPointValueSets.
  using PoolMaker = AbstractObjectManager* (*)();

  ControlPointValueSetFactory();
  ~ControlPointValueSetFactory();
  ControlPointValueSetFactory(const ControlPointValueSetFactory&) = delete;
  ControlPointValueSetFactory& operator=(const ControlPointValueSetFactory&) = delete;

  /// A pooled set of the archive's kind restored from it, or null: for a code outside
  /// "cvi1" to "cvi5" (logged), a kind without a maker, out of memory, or an archive
  /// the set refuses (the set goes back to its pool).
  [[nodiscard]] ControlPointValueSetRef GetControlPointValueSet(const Message& archive);
  /// GetControlPointValueSet of an empty archive of `typeCode`: a fresh empty set.
  [[nodiscard]] ControlPointValueSetRef GetControlPointValueSetForCode(uint32_t typeCode);

  /// Names the pool maker of a kind: how a kind built elsewhere (the filter set "cvi5")
  /// joins the factory. Call at start-up; -1 once the kind's pool exists, for a code
  /// outside "cvi1" to "cvi5", or when the table cannot grow.
  [[nodiscard]] int32_t RegisterValueSetKind(uint32_t typeCode, PoolMaker maker);

  /// Deletes every pool and the free sets it keeps (at exit).
  void DeletePools();
  /// Pools made so far.
  [[nodiscard]] uint32_t GetNumPools();
  /// Free sets the kind's pool keeps now (0 before its pool exists).
  [[nodiscard]] uint32_t GetNumCachedSets(uint32_t typeCode);

 private:
  // The kind's pool, made now when missing; null without a maker or out of memory.
  [[nodiscard]] AbstractObjectManager* LockedGetPool(uint32_t typeCode);

  ProcessMutex mutex_;
  Hashtable<uint32_t, PoolMaker> makers_;
  Hashtable<uint32_t, AbstractObjectManager*> pools_{7};
  PublishedPoolList published_;  // pools_ again, read without mutex_
};

/// The one factory of the process.
[[nodiscard]] ControlPointValueSetFactory& GetControlPointValueSetFactory();

/// A fresh pooled value set of kind `T`, whose type code is `typeCode`; null when the
/// kind is not registered or memory runs out.
template <class T>
[[nodiscard]] Ref<T> NewValueSetOfKind(uint32_t typeCode) {
  return Ref<T>(GetControlPointValueSetFactory().GetControlPointValueSetForCode(typeCode));
}

}  // namespace msgkit
