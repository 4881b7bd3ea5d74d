// RefCount.h — the counted base class `RefCountable` and the handle template `Ref`.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace msgkit {

class AbstractObjectManager;
class RefCountable;

namespace internal {
// Hands an object whose count reached 0 to its pool, or deletes it when it has none.
void DisposeUnreferencedObject(RefCountable* object);
}  // namespace internal

/// Base of every shared object. The count says how many counting `Ref`s hold the object
/// and changes only atomically, so handles may be copied and released on any thread;
/// the release that brings it to 0 returns the object to its pool (the manager) or
/// deletes it. Never delete a counted object yourself.
class RefCountable {
 public:
  RefCountable() = default;
  /// A copy starts uncounted but goes back to the same pool as the original.
  RefCountable(const RefCountable& other) : manager_(other.manager_) {}
  /// Derived data is assigned; count and manager stay those of the target.
  RefCountable& operator=(const RefCountable&) { return *this; }
  virtual ~RefCountable() = default;

  void AddReference() const {
    // At 0 no handle holds the object, so only the thread that has just made or obtained
    // it can be counting it: the first reference needs no locked instruction. Pooled
    // messages and field arrays take one such reference each, many per message read.
    if (count_.load(std::memory_order_relaxed) == 0) {
      count_.store(1, std::memory_order_relaxed);
    } else {
      count_.fetch_add(1, std::memory_order_relaxed);
    }
  }
  /// True when this took the count to 0: the caller then disposes of the object.
  [[nodiscard]] bool DropReference() const {
    // The last handle: no other thread holds one to copy from, so the count can no longer
    // change behind this one. The acquire load pairs with other holders' releases.
    if (count_.load(std::memory_order_acquire) == 1) {
      count_.store(0, std::memory_order_relaxed);
      return true;
    }
    return count_.fetch_sub(1, std::memory_order_acq_rel) == 1;
  }
  [[nodiscard]] int32_t GetRefCount() const { return count_.load(std::memory_order_acquire); }

  [[nodiscard]] AbstractObjectManager* GetManager() const { return manager_; }
  /// Set by the pool that hands the object out.
  void SetManager(AbstractObjectManager* manager) { manager_ = manager; }

 private:
  mutable std::atomic<int32_t> count_{0};
  AbstractObjectManager* manager_ = nullptr;
};

/// A handle to a counted object. A counting handle holds one unit of the object's count;
/// a non-counting one only points at it and never disposes of it. Copies carry the
/// counting flag. A handle is a value used by one thread at a time; an empty handle is
/// always safe to copy, release and test.
template <class T>
class Ref {
 public:
  using ItemType = T;

  Ref() = default;
  explicit Ref(T* item, bool doCount = true) { SetItem(item, doCount); }
  Ref(const Ref& other) { SetItem(other.item_, other.doCount_); }
  Ref(Ref&& other) noexcept : item_(other.item_), doCount_(other.doCount_) {
    other.item_ = nullptr;
    other.doCount_ = true;
  }
  /// Widening: a handle of a derived type converts to one of its base.
  template <class U>
    requires(std::convertible_to<U*, T*> && !std::same_as<U, T>)
  Ref(const Ref<U>& other) {  // NOLINT: implicit like a pointer upcast
    SetItem(other.GetItem(), other.IsCounting());
  }
  /// Narrowing by a run-time type test: empty when the other's object is not a T.
  /// The other handle is left unchanged.
  template <class U>
    requires(!std::convertible_to<U*, T*> && std::is_polymorphic_v<U>)
  explicit Ref(const Ref<U>& other) {
    SetItem(dynamic_cast<T*>(other.GetItem()), other.IsCounting());
  }
  ~Ref() { ReleaseItem(); }

  Ref& operator=(const Ref& other) {
    if (this != &other) SetItem(other.item_, other.doCount_);
    return *this;
  }
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      ReleaseItem();
      item_ = other.item_;
      doCount_ = other.doCount_;
      other.item_ = nullptr;
      other.doCount_ = true;
    }
    return *this;
  }

  /// Holds `item` with the given flag. For the object already held, switching counting
  /// on adds a reference, and switching it off releases the handle's reference and
  /// leaves the handle empty and non-counting.
  void SetItem(T* item, bool doCount = true) {
    if (item == item_) {
      if (doCount == doCount_) return;
      if (doCount) {
        doCount_ = true;
        if (item_ != nullptr) Counted(item_)->AddReference();
      } else {
        ReleaseItem();
        doCount_ = false;
      }
      return;
    }
    ReleaseItem();
    item_ = item;
    doCount_ = doCount;
    if (doCount_ && item_ != nullptr) Counted(item_)->AddReference();
  }

  /// Lets go of the object (disposing of it when this was its last counting handle) and
  /// leaves the handle empty; the counting flag stays.
  void ReleaseItem() {
    T* item = item_;
    if (item == nullptr) return;
    item_ = nullptr;  // empty before disposal, which may run arbitrary destructors
    if (doCount_ && Counted(item)->DropReference()) {
      internal::DisposeUnreferencedObject(const_cast<RefCountable*>(Counted(item)));
    }
  }

  [[nodiscard]] T* GetItem() const { return item_; }
  [[nodiscard]] bool IsCounting() const { return doCount_; }
  [[nodiscard]] bool IsValid() const { return item_ != nullptr; }
  explicit operator bool() const { return item_ != nullptr; }
  T* operator->() const { return item_; }
  T& operator*() const { return *item_; }

  /// Handles are equal when they hold the same object (the flag does not matter).
  template <class U>
  bool operator==(const Ref<U>& other) const {
    return item_ == other.GetItem();
  }

 private:
  // Through the base: a class may declare members of the same names for other purposes.
  static const RefCountable* Counted(const T* item) { return item; }

  T* item_ = nullptr;
  bool doCount_ = true;
};

/// Hash of a handle: the address of its object, so equal handles hash alike.
template <class T>
[[nodiscard]] inline uint32_t HashRef(const Ref<T>& ref) {
  const auto address = reinterpret_cast<uintptr_t>(ref.GetItem());
  return static_cast<uint32_t>(address >> 4) ^ static_cast<uint32_t>(uint64_t(address) >> 36);
}

}  // namespace msgkit
