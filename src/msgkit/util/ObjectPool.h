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

namespace internal {

/// Spare memory that one thread keeps for itself and that must be given back when the
/// thread ends. Lives in constant-initialised thread storage with no destructor, so it
/// stays usable after the thread's exit flush; from then on it is closed and keeps
/// nothing.
struct ThreadSpareHolder {
  static constexpr uint8_t kNew = 0;
  static constexpr uint8_t kRegistered = 1;
  static constexpr uint8_t kClosed = 2;
  void (*flush)(ThreadSpareHolder* holder) = nullptr;  // gives every spare back
  ThreadSpareHolder* next = nullptr;                   // this thread's holders
  uint8_t state = kNew;
};

/// Arranges for `holder->flush` to run when the calling thread ends (the main thread's
/// at exit, before static objects are destroyed). False, with the holder closed, when
/// the thread is already past its flush.
bool RegisterThreadSpareHolder(ThreadSpareHolder* holder);

/// Spares kept per thread by a ThreadCachedObjectPool, and the batch moved at once
/// between a thread's stack and the pool's shared list.
constexpr uint32_t kThreadSpares = 64;
constexpr uint32_t kThreadSpareBatch = 32;
/// Stacks each thread keeps per type: that many pools of one type (the general and the
/// received Message pools) each get their own before a further one takes the lock.
constexpr uint32_t kThreadStacksPerType = 2;

/// One thread's stack of spares of one pool.
struct ThreadSpareStack {
  ThreadSpareHolder holder;                   // first: the flush casts back
  const void* owner = nullptr;                // the pool whose spares these are
  void (*deleteSpare)(RefCountable*) = nullptr;
  uint32_t count = 0;
  uint32_t sharedSeen = 0;                    // the shared list's size at the last lock
  RefCountable* spares[kThreadSpares] = {};   // most recently returned last
};

/// Deletes every spare of `stack` and frees it for another pool.
void FlushThreadSpareStack(ThreadSpareHolder* holder);

}  // namespace internal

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
  [[nodiscard]] virtual int32_t DrainPool(uint32_t* outCount = nullptr);
  [[nodiscard]] int32_t DiscardFreeObjects(uint32_t* outCount = nullptr) {
    return DrainPool(outCount);
  }
  uint32_t FlushCachedObjects() override {
    uint32_t count = 0;
    return DrainPool(&count) == 0 ? count : 0;
  }

  /// Spare objects kept right now.
  [[nodiscard]] virtual uint32_t GetNumCachedObjects();
  [[nodiscard]] uint32_t GetMaxPoolSize() const { return maxPoolSize_; }

 protected:
  static void DeleteSpare(T* object) {
    MSGKIT_UNPOISON_SPARE(object, sizeof(T));
    delete object;
  }
  /// Hands `object` out: this pool as its manager, the obtain callback applied.
  T* PrepareObtained(T* object) {
    object->SetManager(this);
    if (obtainCallback_ != nullptr) obtainCallback_(object, obtainUserData_);
    return object;
  }
  /// A new T ready to hand out, or null (logged once) when memory runs out.
  T* NewPrepared();
  void ResetReturning(T* object) {
    if (recycleCallback_ != nullptr) recycleCallback_(object, recycleUserData_);
  }
  /// Moves up to `wanted` spares (the most recently returned) off the shared list into
  /// `out`, oldest first; stores how many stay. Returns how many were moved.
  uint32_t TakeSharedSpares(RefCountable** out, uint32_t wanted, uint32_t* sharedLeft);
  /// Puts `spares` (oldest first) on the shared list while it holds fewer than the
  /// maximum; stores its new size. Returns how many were taken: the caller deletes the
  /// rest.
  uint32_t PutSharedSpares(RefCountable* const* spares, uint32_t count, uint32_t* sharedNow);

 private:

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
  if (object == nullptr) return NewPrepared();
  return PrepareObtained(object);
}

template <class T>
T* ObjectPool<T>::NewPrepared() {
  T* object = NewObject<T>();
  if (object == nullptr) {
    LogOutOfMemory(internal::kObjectPoolSourceText, internal::kObjectPoolSourceLine);
    return nullptr;
  }
  return PrepareObtained(object);
}

template <class T>
uint32_t ObjectPool<T>::TakeSharedSpares(RefCountable** out, uint32_t wanted,
                                          uint32_t* sharedLeft) {
  uint32_t taken = 0;
  *sharedLeft = 0;
  if (mutex_.Acquire() != 0) return 0;
  const uint32_t available = freeList_.GetNumItems();
  taken = wanted < available ? wanted : available;
  for (uint32_t i = 0; i < taken; ++i) out[i] = freeList_.GetItemAt(available - taken + i);
  for (uint32_t i = 0; i < taken; ++i) (void)freeList_.DropTailItem();
  *sharedLeft = freeList_.GetNumItems();
  (void)mutex_.Release();
  return taken;
}

template <class T>
uint32_t ObjectPool<T>::PutSharedSpares(RefCountable* const* spares, uint32_t count,
                                         uint32_t* sharedNow) {
  uint32_t kept = 0;
  *sharedNow = 0;
  if (mutex_.Acquire() != 0) return 0;
  while (kept < count && freeList_.GetNumItems() < maxPoolSize_ &&
         freeList_.AppendItem(static_cast<T*>(spares[kept])) == 0) {
    ++kept;
  }
  *sharedNow = freeList_.GetNumItems();
  (void)mutex_.Release();
  return kept;
}

template <class T>
void ObjectPool<T>::RecycleObject(RefCountable* refCountable) {
  if (refCountable == nullptr) return;
  T* object = static_cast<T*>(refCountable);
  ResetReturning(object);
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

/// An ObjectPool that also keeps a stack of spares per thread, so that a thread which
/// returns objects and takes them again (a message and its field arrays, read, handled
/// and dropped on one loop) does so without the pool's lock: the shared list is locked
/// once per batch of spares, not per object. Meant for process-wide pools that live
/// until the process ends. A thread's own spares and the shared list together stay
/// within the maximum as that thread last saw the list; a thread's spares are deleted
/// when it ends, and by DrainPool or FlushAllObjectPools called on it. A thread keeps
/// stacks for kThreadStacksPerType pools of one type; a further pool of that type uses
/// only its shared list on that thread. Failure as for ObjectPool: a null object
/// (logged) when memory runs out. A subclass may add only construction (its recycle
/// step, its size): the pool operations are final.
template <class T>
class ThreadCachedObjectPool : public ObjectPool<T> {
 public:
  using ObjectPool<T>::ObjectPool;
  ~ThreadCachedObjectPool() override { (void)DeleteThreadSpares(); }

  // Final, so that a call through the pool's own type is direct and inlined: the message
  // and field-array pools take this path for every field read.
  [[nodiscard]] T* ObtainObject() final {
    internal::ThreadSpareStack* own = OwnStack();
    if (own == nullptr) return ObjectPool<T>::ObtainObject();
    internal::ThreadSpareStack& stack = *own;
    if (stack.count == 0) {
      stack.count = this->TakeSharedSpares(stack.spares, internal::kThreadSpareBatch,
                                           &stack.sharedSeen);
      if (stack.count == 0) return this->NewPrepared();
    }
    T* object = static_cast<T*>(stack.spares[--stack.count]);
    MSGKIT_UNPOISON_SPARE(object, sizeof(T));
    return this->PrepareObtained(object);
  }

  void RecycleObject(RefCountable* refCountable) final {
    if (refCountable == nullptr) return;
    internal::ThreadSpareStack* own = OwnStack();
    if (own == nullptr) {
      ObjectPool<T>::RecycleObject(refCountable);
      return;
    }
    internal::ThreadSpareStack& stack = *own;
    T* object = static_cast<T*>(refCountable);
    this->ResetReturning(object);
    if (stack.count == internal::kThreadSpares) Spill(stack);
    if (stack.count < internal::kThreadSpares &&
        uint64_t(stack.count) + stack.sharedSeen < this->GetMaxPoolSize()) {
      MSGKIT_POISON_SPARE(object, sizeof(T));
      stack.spares[stack.count++] = object;
      return;
    }
    delete object;  // the pool is full: its destructor may return objects, so unlocked
  }

  /// The shared list and the calling thread's own spares.
  [[nodiscard]] int32_t DrainPool(uint32_t* outCount = nullptr) final {
    const uint32_t own = DeleteThreadSpares();
    uint32_t shared = 0;
    const int32_t result = ObjectPool<T>::DrainPool(&shared);
    if (outCount != nullptr) *outCount = own + shared;
    return own > 0 ? 0 : result;
  }
  [[nodiscard]] uint32_t GetNumCachedObjects() final {
    const internal::ThreadSpareStack* stack = FindOwnStack();
    return ObjectPool<T>::GetNumCachedObjects() + (stack != nullptr ? stack->count : 0);
  }

 private:
  static void DeleteSpareObject(RefCountable* object) {
    ObjectPool<T>::DeleteSpare(static_cast<T*>(object));
  }

  // The calling thread's stack of this pool, or null when it has none.
  internal::ThreadSpareStack* FindOwnStack() {
    internal::ThreadSpareStack* stacks = threadSpares_;
    for (uint32_t i = 0; i < internal::kThreadStacksPerType; ++i) {
      if (stacks[i].owner == this) return &stacks[i];
    }
    return nullptr;
  }

  // The calling thread's stack of this pool, claiming a free one when it has none yet;
  // null when other pools of T hold them all (or the thread is past its exit flush).
  // Inlined into every obtain and recycle: a comparison per stack, the claim apart.
  [[gnu::always_inline]] internal::ThreadSpareStack* OwnStack() {
    internal::ThreadSpareStack* stacks = threadSpares_;
    static_assert(internal::kThreadStacksPerType == 2, "one comparison per stack below");
    if (stacks[0].owner == this) return &stacks[0];
    if (stacks[1].owner == this) return &stacks[1];
    return ClaimStack();
  }

  [[gnu::noinline]] internal::ThreadSpareStack* ClaimStack() {
    internal::ThreadSpareStack* stacks = threadSpares_;
    for (uint32_t i = 0; i < internal::kThreadStacksPerType; ++i) {
      if (Claim(stacks[i])) return &stacks[i];
    }
    return nullptr;
  }

  // Takes `stack` for this pool when no other pool of T holds it.
  bool Claim(internal::ThreadSpareStack& stack) {
    if (stack.owner != nullptr) return false;
    if (stack.holder.state == internal::ThreadSpareHolder::kNew) {
      stack.holder.flush = internal::FlushThreadSpareStack;
      if (!internal::RegisterThreadSpareHolder(&stack.holder)) return false;
    }
    if (stack.holder.state != internal::ThreadSpareHolder::kRegistered) return false;
    stack.owner = this;
    stack.deleteSpare = DeleteSpareObject;
    stack.count = 0;
    stack.sharedSeen = 0;
    return true;
  }

  // Moves the oldest batch to the shared list (deleting what it has no room for), so
  // the most recently returned objects stay with the thread.
  void Spill(internal::ThreadSpareStack& stack) {
    // The batch leaves the stack before any of it is deleted: deleting a spare can return
    // the objects it still holds to this same stack (and spill it again).
    RefCountable* batch[internal::kThreadSpareBatch];
    for (uint32_t i = 0; i < internal::kThreadSpareBatch; ++i) batch[i] = stack.spares[i];
    stack.count -= internal::kThreadSpareBatch;
    for (uint32_t i = 0; i < stack.count; ++i) {
      stack.spares[i] = stack.spares[i + internal::kThreadSpareBatch];
    }
    const uint32_t kept = this->PutSharedSpares(batch, internal::kThreadSpareBatch, &stack.sharedSeen);
    for (uint32_t i = kept; i < internal::kThreadSpareBatch; ++i) {
      ObjectPool<T>::DeleteSpare(static_cast<T*>(batch[i]));
    }
  }

  // Deletes the calling thread's spares of this pool; returns how many.
  uint32_t DeleteThreadSpares() {
    internal::ThreadSpareStack* stack = FindOwnStack();
    if (stack == nullptr) return 0;
    const uint32_t count = stack->count;
    internal::FlushThreadSpareStack(&stack->holder);
    return count;
  }

  static inline constinit thread_local internal::ThreadSpareStack threadSpares_[internal::kThreadStacksPerType]{};
};

}  // namespace msgkit
