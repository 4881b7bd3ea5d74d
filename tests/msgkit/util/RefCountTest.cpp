// RefCountTest.cpp — counting rules of Ref handles and RefCountable objects.
#include "msgkit/util/RefCount.h"

#include "msgkit/util/AllocationFailure.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace msgkit {
namespace {

// Counts its own destruction in a counter the test owns.
class DestroyCounted : public RefCountable {
 public:
  // The counter is borrowed, so it must outlive the object. A null pointer turns the counting off.
  explicit DestroyCounted(int* destroyed = nullptr) : destroyed_(destroyed) {}
  ~DestroyCounted() override {
    if (destroyed_ != nullptr) ++*destroyed_;
  }

 private:
  int* destroyed_;
};

// Shares nothing with DestroyCounted but the base class, so a checked narrowing from one to the
// other has to fail.
class Other : public RefCountable {};

// Objects made directly, as code outside pools makes them; the last counting handle
// deletes them.
class RefTest : public ::testing::Test {
 protected:
  // The object comes back with a count of 0: until a counting handle takes it, nothing will delete
  // it. The check is EXPECT because a fatal ASSERT can't be used in a function that returns a
  // value.
  DestroyCounted* MakeTracked() {
    DestroyCounted* object = NewObject<DestroyCounted>(&destroyed_);
    EXPECT_NE(object, nullptr);
    return object;
  }
  // As a fixture member it outlives the handles local to a test body, so destructors run at the
  // end of the body can still write to it.
  int destroyed_ = 0;
};

TEST_F(RefTest, CopiesCountOnceEachAndLastReleaseDeletes) {
  DestroyCounted* object = MakeTracked();
  Ref<DestroyCounted> first(object);
  EXPECT_EQ(object->GetRefCount(), 1);
  {
    Ref<DestroyCounted> second(first);
    EXPECT_EQ(object->GetRefCount(), 2);
    Ref<DestroyCounted> third;
    // A default-constructed handle counts, so assigning to it takes a reference: 1 for first, 2
    // with second, 3 with third. Leaving the block drops the last two.
    third = second;
    EXPECT_EQ(object->GetRefCount(), 3);
  }
  EXPECT_EQ(object->GetRefCount(), 1);
  EXPECT_EQ(destroyed_, 0);
  first.ReleaseItem();
  EXPECT_EQ(destroyed_, 1);
  EXPECT_EQ(first.GetItem(), nullptr);
  EXPECT_TRUE(first.IsCounting());  // releasing keeps the flag
}

TEST_F(RefTest, SelfAssignmentAndSameAssignmentChangeNothing) {
  DestroyCounted* object = MakeTracked();
  Ref<DestroyCounted> handle(object);
  Ref<DestroyCounted>& alias = handle;
  // The object has a single count here. Releasing before retaining would take it to 0 and delete
  // the object while the handle is still being assigned.
  handle = alias;
  EXPECT_EQ(object->GetRefCount(), 1);
  EXPECT_EQ(destroyed_, 0);
  handle.SetItem(object, true);  // same object, same flag
  EXPECT_EQ(object->GetRefCount(), 1);
  EXPECT_EQ(destroyed_, 0);
}

TEST_F(RefTest, SwitchingCountingOffOnHeldObjectReleasesAndEmpties) {
  DestroyCounted* object = MakeTracked();
  Ref<DestroyCounted> keeper(object);
  Ref<DestroyCounted> handle(object);
  ASSERT_EQ(object->GetRefCount(), 2);
  // Turning the flag off for the held object gives back this handle's count, 2 to 1, and also
  // empties the handle; it does not stay behind as a non-counting pointer.
  handle.SetItem(object, false);
  EXPECT_EQ(object->GetRefCount(), 1);
  EXPECT_EQ(handle.GetItem(), nullptr);
  EXPECT_FALSE(handle.IsCounting());
  EXPECT_EQ(destroyed_, 0);

  keeper.SetItem(object, false);  // the last count: the object goes
  EXPECT_EQ(destroyed_, 1);
  EXPECT_EQ(keeper.GetItem(), nullptr);
  EXPECT_FALSE(keeper.IsCounting());
}

TEST_F(RefTest, SwitchingCountingOnForHeldObjectAddsOneReference) {
  DestroyCounted* object = MakeTracked();
  Ref<DestroyCounted> handle(object, false);
  EXPECT_EQ(object->GetRefCount(), 0);
  // The opposite switch keeps the pointer and takes the count from 0 to 1, which makes this handle
  // the owner, so its release deletes the object.
  handle.SetItem(object, true);
  EXPECT_EQ(object->GetRefCount(), 1);
  EXPECT_EQ(handle.GetItem(), object);
  handle.ReleaseItem();
  EXPECT_EQ(destroyed_, 1);
}

TEST_F(RefTest, SettingAnotherObjectReleasesTheOldOneFirst) {
  DestroyCounted* first = MakeTracked();
  DestroyCounted* second = MakeTracked();
  Ref<DestroyCounted> handle(first);
  handle.SetItem(second);
  EXPECT_EQ(destroyed_, 1);  // first had no other handle
  EXPECT_EQ(second->GetRefCount(), 1);
  EXPECT_EQ(handle.GetItem(), second);
}

TEST_F(RefTest, NonCountingHandlesNeverDisposeAndCopiesStayNonCounting) {
  DestroyCounted* object = MakeTracked();
  {
    Ref<DestroyCounted> weak(object, false);
    Ref<DestroyCounted> copy(weak);
    EXPECT_FALSE(copy.IsCounting());
    EXPECT_EQ(object->GetRefCount(), 0);
    // The count is already 0, so a non-counting release must leave it alone and only drop the
    // pointer.
    copy.ReleaseItem();
  }
  EXPECT_EQ(object->GetRefCount(), 0);
  EXPECT_EQ(destroyed_, 0);
  Ref<DestroyCounted> owner(object);  // hand it to a counting handle so it is freed
  owner.ReleaseItem();
  EXPECT_EQ(destroyed_, 1);
}

TEST_F(RefTest, EmptyHandlesAreSafe) {
  Ref<DestroyCounted> empty;
  EXPECT_TRUE(empty.IsCounting());
  EXPECT_FALSE(empty);
  Ref<DestroyCounted> copy(empty);
  copy = empty;
  copy.ReleaseItem();
  Ref<DestroyCounted> nonCounting(nullptr, false);
  Ref<DestroyCounted> nonCountingCopy(nonCounting);
  EXPECT_FALSE(nonCountingCopy.IsCounting());
}

TEST_F(RefTest, MovingHandsOverTheReferenceWithoutCounting) {
  DestroyCounted* object = MakeTracked();
  Ref<DestroyCounted> source(object);
  Ref<DestroyCounted> target(std::move(source));
  // A copy would show 2 here, since source is still in scope.
  EXPECT_EQ(object->GetRefCount(), 1);
  EXPECT_EQ(source.GetItem(), nullptr);  // NOLINT: checking the moved-from state
  Ref<DestroyCounted> assigned;
  assigned = std::move(target);
  EXPECT_EQ(object->GetRefCount(), 1);
  assigned.ReleaseItem();
  EXPECT_EQ(destroyed_, 1);
}

TEST_F(RefTest, WideningAndCheckedNarrowingConversions) {
  DestroyCounted* object = MakeTracked();
  Ref<DestroyCounted> typed(object);
  Ref<RefCountable> generic(typed);  // widening: one more count
  EXPECT_EQ(object->GetRefCount(), 2);

  Ref<DestroyCounted> back(generic);
  EXPECT_EQ(back.GetItem(), object);
  EXPECT_EQ(object->GetRefCount(), 3);

  // The object is no Other, so the handle ends up empty and takes no reference: the count stays at
  // 3.
  Ref<Other> wrongType(generic);
  EXPECT_EQ(wrongType.GetItem(), nullptr);
  EXPECT_EQ(generic.GetItem(), object);  // the source is unchanged
  EXPECT_EQ(object->GetRefCount(), 3);

  Ref<RefCountable> weakGeneric(object, false);
  Ref<DestroyCounted> weakBack(weakGeneric);
  EXPECT_FALSE(weakBack.IsCounting());
  EXPECT_EQ(object->GetRefCount(), 3);
}

TEST_F(RefTest, HandlesAreEqualByObjectAndHashByAddress) {
  DestroyCounted* object = MakeTracked();
  Ref<DestroyCounted> counting(object);
  Ref<DestroyCounted> weak(object, false);
  EXPECT_TRUE(counting == weak);
  // Handles that compare equal must hash alike to work as table keys, so the counting flag plays
  // no part in either.
  EXPECT_EQ(HashRef(counting), HashRef(weak));
  EXPECT_FALSE(counting == Ref<DestroyCounted>());
}

TEST_F(RefTest, CopiedObjectStartsUncountedAndAssignmentKeepsTargetCount) {
  DestroyCounted* original = MakeTracked();
  Ref<DestroyCounted> holder(original);
  // This stack object must not be given to a counting handle, whose last release would delete it.
  // It also copies the counter pointer, so its own destruction adds to destroyed_.
  DestroyCounted copy(*original);
  EXPECT_EQ(copy.GetRefCount(), 0);
  DestroyCounted* target = MakeTracked();
  Ref<DestroyCounted> targetHolder(target);
  *target = *original;
  EXPECT_EQ(target->GetRefCount(), 1);
}

TEST_F(RefTest, ConcurrentCopiesAndReleasesDisposeExactlyOnce) {
  DestroyCounted* object = MakeTracked();
  Ref<DestroyCounted> shared(object);
  constexpr int kThreads = 4;
  constexpr int kRounds = 50000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each round adds and drops two references, so the count peaks at 1 + 4 * 2 = 9 and returns to
    // 1. A lost update among the 200000 rounds would leave another number or delete the object
    // early.
    threads.emplace_back([&shared] {
      for (int i = 0; i < kRounds; ++i) {
        Ref<DestroyCounted> copy(shared);  // each thread copies from a handle nobody changes
        Ref<DestroyCounted> second(copy);
      }
    });
  }
  // Joining first makes the count final before it is read, and keeps shared alive for as long as
  // the threads refer to it.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(object->GetRefCount(), 1);
  EXPECT_EQ(destroyed_, 0);
  shared.ReleaseItem();
  EXPECT_EQ(destroyed_, 1);
}

}  // namespace
}  // namespace msgkit
