// ObjectPool.cpp — the process-wide list of recyclers, the final flush, and disposal.
#include "msgkit/util/ObjectPool.h"

#include <type_traits>

namespace msgkit {

namespace {

// Constant-initialised: pools constructed before main link themselves in safely.
AbstractObjectRecycler* recyclerListHead = nullptr;

// The list is guarded by the global lock when it exists. When it exists but cannot be
// taken, the list operation goes ahead unlocked: a pool must never stay unlinked.
class RecyclerListLock {
 public:
  RecyclerListLock() : mutex_(GlobalMutex()) {
    if (mutex_ != nullptr && mutex_->Acquire() != 0) mutex_ = nullptr;
  }
  RecyclerListLock(const RecyclerListLock&) = delete;
  RecyclerListLock& operator=(const RecyclerListLock&) = delete;
  ~RecyclerListLock() {
    if (mutex_ != nullptr) (void)mutex_->Release();  // held by this thread
  }

 private:
  ProcessMutex* mutex_;
};

}  // namespace

AbstractObjectRecycler::AbstractObjectRecycler() {
  RecyclerListLock lock;
  next_ = recyclerListHead;
  if (next_ != nullptr) next_->previous_ = this;
  recyclerListHead = this;
}

AbstractObjectRecycler::~AbstractObjectRecycler() {
  RecyclerListLock lock;
  if (previous_ != nullptr) previous_->next_ = next_;
  if (next_ != nullptr) next_->previous_ = previous_;
  if (recyclerListHead == this) recyclerListHead = next_;
}

void FlushAllObjectPools() {
  RecyclerListLock lock;
  AbstractObjectRecycler* recycler = recyclerListHead;
  while (recycler != nullptr) {
    // Only a recycler that freed nothing is stepped over: freeing may have destroyed
    // pools (and so links) anywhere in the list, and the head is always valid.
    recycler = recycler->FlushCachedObjects() > 0 ? recyclerListHead : recycler->next_;
  }
}

namespace internal {

namespace {

// The holders of the calling thread, and whether its exit flush has run. Constant-
// initialised with no destructor, so that it can be read at any point of thread exit.
struct ThreadHolderList {
  ThreadSpareHolder* head = nullptr;
  bool flushed = false;
};
constinit thread_local ThreadHolderList threadHolders{};

// Its destructor is the thread's exit flush. It is first touched when a holder
// registers, which arms it for that thread only.
struct ThreadExitFlush {
  bool armed = false;
  ~ThreadExitFlush() {
    ThreadHolderList& list = threadHolders;
    list.flushed = true;
    // Close every holder before flushing any: deleting a spare may return other objects,
    // and these must then go to their shared lists, not into a holder already flushed.
    for (ThreadSpareHolder* holder = list.head; holder != nullptr; holder = holder->next) {
      holder->state = ThreadSpareHolder::kClosed;
    }
    for (ThreadSpareHolder* holder = list.head; holder != nullptr; holder = holder->next) {
      holder->flush(holder);
    }
    list.head = nullptr;
  }
};
thread_local ThreadExitFlush threadExitFlush;

}  // namespace

bool RegisterThreadSpareHolder(ThreadSpareHolder* holder) {
  ThreadHolderList& list = threadHolders;
  if (list.flushed) {
    holder->state = ThreadSpareHolder::kClosed;
    return false;
  }
  threadExitFlush.armed = true;
  holder->next = list.head;
  list.head = holder;
  holder->state = ThreadSpareHolder::kRegistered;
  return true;
}

static_assert(std::is_standard_layout_v<ThreadSpareStack>, "the holder must be the stack's start");

void FlushThreadSpareStack(ThreadSpareHolder* holder) {
  auto* stack = reinterpret_cast<ThreadSpareStack*>(holder);
  // Detached first: a deletion may return objects to this pool on this thread.
  RefCountable* spares[kThreadSpares];
  const uint32_t count = stack->count;
  void (*deleteSpare)(RefCountable*) = stack->deleteSpare;
  for (uint32_t i = 0; i < count; ++i) spares[i] = stack->spares[i];
  stack->count = 0;
  stack->sharedSeen = 0;
  stack->owner = nullptr;
  for (uint32_t i = 0; i < count; ++i) deleteSpare(spares[i]);
}

namespace {

// Disposing of an object lets go of what it holds, which may dispose of more objects, so
// a deeply nested tree (a message of messages of messages...) would recurse once per
// level and overflow the stack. Past kMaxDisposalDepth nested disposals wait in a
// per-thread list that the outermost disposal works through: the stack stays bounded
// whatever the nesting, and shallow trees are disposed of exactly as before. A full list
// falls back to disposing at once.
constexpr uint32_t kMaxDisposalDepth = 16;
constexpr uint32_t kDeferredCapacity = 1024;

struct DisposalState {
  uint32_t depth = 0;
  uint32_t numDeferred = 0;
  RefCountable* deferred[kDeferredCapacity];
};
constinit thread_local DisposalState disposal{};

void DisposeNow(RefCountable* object) {
  AbstractObjectManager* manager = object->GetManager();
  if (manager != nullptr) {
    static_cast<AbstractObjectRecycler*>(manager)->RecycleObject(object);
  } else {
    delete object;
  }
}

}  // namespace

void DisposeUnreferencedObject(RefCountable* object) {
  DisposalState& state = disposal;
  if (state.depth >= kMaxDisposalDepth && state.numDeferred < kDeferredCapacity) {
    state.deferred[state.numDeferred++] = object;
    return;
  }
  ++state.depth;
  DisposeNow(object);
  if (state.depth == 1) {
    while (state.numDeferred > 0) DisposeNow(state.deferred[--state.numDeferred]);
  }
  --state.depth;
}

}  // namespace internal

}  // namespace msgkit
