// ObjectPool.h — pools that recycle counted objects, and the process-wide list of pools.
#pragma once

#include "msgkit/system/ProcessMutex.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/RefCount.h"

#include <cstdint>

// Spares are poisoned under ASan so a use after recycling crashes. Fuzz targets turn it
// off by defining msgkit_pool_spares_unpoisoned: their leak check runs between inputs
// while pools hold spares, and it cannot see the pointers inside poisoned spares, so
// everything they own would read as leaked. A link-time switch, so the same sanitizer
// build of the libraries serves the tests (poisoned) and the fuzz targets (not).
#if defined(__SANITIZE_ADDRESS__)
#define MSGKIT_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MSGKIT_POOL_ASAN 1
#endif
#endif
#if defined(MSGKIT_POOL_ASAN)
#include <sanitizer/asan_interface.h>
extern "C" __attribute__((weak)) const bool msgkit_pool_spares_unpoisoned;
#define MSGKIT_POISON_SPARE(p, n)                                                    \
  do {                                                                               \
    if (&msgkit_pool_spares_unpoisoned == nullptr) ASAN_POISON_MEMORY_REGION((p), (n)); \
  } while (0)
#define MSGKIT_UNPOISON_SPARE(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define MSGKIT_POISON_SPARE(p, n) ((void)(p), (void)(n))
#define MSGKIT_UNPOISON_SPARE(p, n) ((void)(p), (void)(n))
#endif

namespace msgkit {

/// Something that hands out ready counted objects (new or recycled).
class AbstractObjectGenerator {
 public:
  virtual ~AbstractObjectGenerator() = default;
  /// A ready object with count 0, or null when memory runs out (logged).
  [[nodiscard]] virtual RefCountable* ObtainObject() = 0;
};

/// Something that takes back counted objects whose last reference went away. Every
/// recycler is linked into one process-wide list from construction to destruction, so
/// `FlushAllObjectPools` can empty them all; linking and unlinking take the global lock
/// when it exists (pools built before main link themselves without it).
class AbstractObjectRecycler {
 public:
  AbstractObjectRecycler();
  AbstractObjectRecycler(const AbstractObjectRecycler&) = delete;
  AbstractObjectRecycler& operator=(const AbstractObjectRecycler&) = delete;
  virtual ~AbstractObjectRecycler();

  /// Takes back `object` (count 0): keeps it for reuse or deletes it. Null is ignored.
  virtual void RecycleObject(RefCountable* object) = 0;
  /// Deletes every kept object; returns how many.
  virtual uint32_t FlushCachedObjects() = 0;

 private:
  friend void FlushAllObjectPools();
  AbstractObjectRecycler* previous_ = nullptr;
  AbstractObjectRecycler* next_ = nullptr;
};

/// Both halves in one: the type of a `RefCountable`'s manager.
class AbstractObjectManager : public AbstractObjectGenerator, public AbstractObjectRecycler {};

/// Empties every registered pool under the global lock. Freeing objects can hand further
/// objects back to pools already visited, so the sweep restarts at the head of the list
/// whenever a pool freed something, and ends after a whole pass that freed nothing.
void FlushAllObjectPools();

/// Keeps up to a maximum number of spare objects of type T (a `RefCountable` with a
/// default constructor) and hands the most recently returned one out first. A returning
/// object is reset by the recycle callback, then kept, or deleted when the pool is full.
/// Any thread may obtain and recycle: the free list has its own mutex (disabled in
/// single-threaded mode), held only while a spare is taken off or put on. Wrap what
/// `ObtainObject` returns in a counting `Ref` at once; null means out of memory (logged).
template <class T>
class ObjectPool : public AbstractObjectManager {
 public:
  /// Called with the object and the callback's user data.
  using ObjectCallback = void (*)(T* object, void* userData);

  explicit ObjectPool(uint32_t maxPoolSize = 100, ObjectCallback recycleCallback = nullptr,
                      void* recycleUserData = nullptr, ObjectCallback obtainCallback = nullptr,
                      void* obtainUserData = nullptr)
      : obtainCallback_(obtainCallback),
        obtainUserData_(obtainUserData),
        recycleCallback_(recycleCallback),
        recycleUserData_(recycleUserData),
        maxPoolSize_(maxPoolSize) {}

  ~ObjectPool() override {
    (void)DrainPool();  // cannot fail but for a broken mutex; nothing to do then
    freeList_.RemoveAllItems(true);
  }

  /// A spare (the most recently returned first) or a new T, with this pool as its
  /// manager, count 0 and the obtain callback applied. Null when a new T cannot be
  /// allocated (logged once).
  [[nodiscard]] T* ObtainObject() override;

  /// Resets `object` with the recycle callback, then keeps it when fewer than the
  /// maximum are kept, else deletes it. `object` must be a T.
  void RecycleObject(RefCountable* object) override;

  /// Deletes every spare; writes how many to `outCount` when given. 0, or -1 (nothing
  /// done) when the pool's mutex cannot be taken.
  [[nodiscard]] int32_t DrainPool(uint32_t* outCount = nullptr);
  [[nodiscard]] int32_t DiscardFreeObjects(uint32_t* outCount = nullptr) {
    return DrainPool(outCount);
  }
  uint32_t FlushCachedObjects() override {
    uint32_t count = 0;
    return DrainPool(&count) == 0 ? count : 0;
  }

  /// Spare objects kept right now.
  [[nodiscard]] uint32_t GetNumCachedObjects();
  [[nodiscard]] uint32_t GetMaxPoolSize() const { return maxPoolSize_; }

 private:
  static void DeleteSpare(T* object) {
    MSGKIT_UNPOISON_SPARE(object, sizeof(T));
    delete object;
  }

  ProcessMutex mutex_;
  ObjectCallback obtainCallback_;
  void* obtainUserData_;
  ObjectCallback recycleCallback_;
  void* recycleUserData_;
  Queue<T*> freeList_;
  uint32_t maxPoolSize_;
};

namespace internal {
inline constexpr const char* kObjectPoolSourceText = "..\\..\\msgkit\\util/ObjectPool";
inline constexpr int32_t kObjectPoolSourceLine = 149;
}  // namespace internal

template <class T>
T* ObjectPool<T>::ObtainObject() {
  T* object = nullptr;
  if (mutex_.Acquire() == 0) {
    if (freeList_.RemoveLastItem(object) == 0) MSGKIT_UNPOISON_SPARE(object, sizeof(T));
    (void)mutex_.Release();  // held by this thread: cannot fail
  }
  if (object == nullptr) {
    object = NewObject<T>();
    if (object == nullptr) {
      LogOutOfMemory(internal::kObjectPoolSourceText, internal::kObjectPoolSourceLine);
      return nullptr;
    }
  }
  object->SetManager(this);
  if (obtainCallback_ != nullptr) obtainCallback_(object, obtainUserData_);
  return object;
}

template <class T>
void ObjectPool<T>::RecycleObject(RefCountable* refCountable) {
  if (refCountable == nullptr) return;
  T* object = static_cast<T*>(refCountable);
  if (recycleCallback_ != nullptr) recycleCallback_(object, recycleUserData_);
  bool kept = false;
  if (mutex_.Acquire() == 0) {
    if (freeList_.GetNumItems() < maxPoolSize_ && freeList_.AppendItem(object) == 0) {
      MSGKIT_POISON_SPARE(object, sizeof(T));
      kept = true;
    }
    (void)mutex_.Release();
  }
  // Deleted outside the mutex: its destructor may return objects to this pool.
  if (!kept) delete object;
}

template <class T>
int32_t ObjectPool<T>::DrainPool(uint32_t* outCount) {
  uint32_t deleted = 0;
  while (true) {
    // Take one spare at a time and delete it unlocked: a destructor may hand objects
    // back to this or another pool, and no pool mutex is ever held across a deletion.
    if (mutex_.Acquire() != 0) {
      if (deleted == 0) return -1;
      break;
    }
    T* object = nullptr;
    const bool took = freeList_.RemoveLastItem(object) == 0;
    (void)mutex_.Release();
    if (!took) break;
    if (object != nullptr) {
      DeleteSpare(object);
      ++deleted;
    }
  }
  if (outCount != nullptr) *outCount = deleted;
  return 0;
}

template <class T>
uint32_t ObjectPool<T>::GetNumCachedObjects() {
  if (mutex_.Acquire() != 0) return 0;
  const uint32_t count = freeList_.GetNumItems();
  (void)mutex_.Release();
  return count;
}

}  // namespace msgkit
