// RefCountTest.cpp — counting rules of Ref handles and RefCountable objects.
#include "msgkit/util/RefCount.h"

#include "msgkit/util/AllocationFailure.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace msgkit {
namespace {

// Counts its own destruction in a counter the test owns.
class Tracked : public RefCountable {
 public:
  explicit Tracked(int* destroyed = nullptr) : destroyed_(destroyed) {}
  ~Tracked() override {
    if (destroyed_ != nullptr) ++*destroyed_;
  }

 private:
  int* destroyed_;
};

class Other : public RefCountable {};

// Objects made directly, as code outside pools makes them; the last counting handle
// deletes them.
class RefTest : public ::testing::Test {
 protected:
  Tracked* MakeTracked() {
    Tracked* object = NewObject<Tracked>(&destroyed_);
    EXPECT_NE(object, nullptr);
    return object;
  }
  int destroyed_ = 0;
};

TEST_F(RefTest, CopiesCountOnceEachAndLastReleaseDeletes) {
  Tracked* object = MakeTracked();
  Ref<Tracked> first(object);
  EXPECT_EQ(object->GetRefCount(), 1);
  {
    Ref<Tracked> second(first);
    EXPECT_EQ(object->GetRefCount(), 2);
    Ref<Tracked> third;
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
  Tracked* object = MakeTracked();
  Ref<Tracked> handle(object);
  Ref<Tracked>& alias = handle;
  handle = alias;
  EXPECT_EQ(object->GetRefCount(), 1);
  EXPECT_EQ(destroyed_, 0);
  handle.SetItem(object, true);  // same object, same flag
  EXPECT_EQ(object->GetRefCount(), 1);
  EXPECT_EQ(destroyed_, 0);
}

TEST_F(RefTest, SwitchingCountingOffOnHeldObjectReleasesAndEmpties) {
  Tracked* object = MakeTracked();
  Ref<Tracked> keeper(object);
  Ref<Tracked> handle(object);
  ASSERT_EQ(object->GetRefCount(), 2);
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
  Tracked* object = MakeTracked();
  Ref<Tracked> handle(object, false);
  EXPECT_EQ(object->GetRefCount(), 0);
  handle.SetItem(object, true);
  EXPECT_EQ(object->GetRefCount(), 1);
  EXPECT_EQ(handle.GetItem(), object);
  handle.ReleaseItem();
  EXPECT_EQ(destroyed_, 1);
}

TEST_F(RefTest, SettingAnotherObjectReleasesTheOldOneFirst) {
  Tracked* first = MakeTracked();
  Tracked* second = MakeTracked();
  Ref<Tracked> handle(first);
  handle.SetItem(second);
  EXPECT_EQ(destroyed_, 1);  // first had no other handle
  EXPECT_EQ(second->GetRefCount(), 1);
  EXPECT_EQ(handle.GetItem(), second);
}

TEST_F(RefTest, NonCountingHandlesNeverDisposeAndCopiesStayNonCounting) {
  Tracked* object = MakeTracked();
  {
    Ref<Tracked> weak(object, false);
    Ref<Tracked> copy(weak);
    EXPECT_FALSE(copy.IsCounting());
    EXPECT_EQ(object->GetRefCount(), 0);
    copy.ReleaseItem();
  }
  EXPECT_EQ(object->GetRefCount(), 0);
  EXPECT_EQ(destroyed_, 0);
  Ref<Tracked> owner(object);  // hand it to a counting handle so it is freed
  owner.ReleaseItem();
  EXPECT_EQ(destroyed_, 1);
}

TEST_F(RefTest, EmptyHandlesAreSafe) {
  Ref<Tracked> empty;
  EXPECT_TRUE(empty.IsCounting());
  EXPECT_FALSE(empty);
  Ref<Tracked> copy(empty);
  copy = empty;
  copy.ReleaseItem();
  Ref<Tracked> nonCounting(nullptr, false);
  Ref<Tracked> nonCountingCopy(nonCounting);
  EXPECT_FALSE(nonCountingCopy.IsCounting());
}

TEST_F(RefTest, MovingHandsOverTheReferenceWithoutCounting) {
  Tracked* object = MakeTracked();
  Ref<Tracked> source(object);
  Ref<Tracked> target(std::move(source));
  EXPECT_EQ(object->GetRefCount(), 1);
  EXPECT_EQ(source.GetItem(), nullptr);  // NOLINT: checking the moved-from state
  Ref<Tracked> assigned;
  assigned = std::move(target);
  EXPECT_EQ(object->GetRefCount(), 1);
  assigned.ReleaseItem();
  EXPECT_EQ(destroyed_, 1);
}

TEST_F(RefTest, WideningAndCheckedNarrowingConversions) {
  Tracked* object = MakeTracked();
  Ref<Tracked> typed(object);
  Ref<RefCountable> generic(typed);  // widening: one more count
  EXPECT_EQ(object->GetRefCount(), 2);

  Ref<Tracked> back(generic);
  EXPECT_EQ(back.GetItem(), object);
  EXPECT_EQ(object->GetRefCount(), 3);

  Ref<Other> wrongType(generic);
  EXPECT_EQ(wrongType.GetItem(), nullptr);
  EXPECT_EQ(generic.GetItem(), object);  // the source is unchanged
  EXPECT_EQ(object->GetRefCount(), 3);

  Ref<RefCountable> weakGeneric(object, false);
  Ref<Tracked> weakBack(weakGeneric);
  EXPECT_FALSE(weakBack.IsCounting());
  EXPECT_EQ(object->GetRefCount(), 3);
}

TEST_F(RefTest, HandlesAreEqualByObjectAndHashByAddress) {
  Tracked* object = MakeTracked();
  Ref<Tracked> counting(object);
  Ref<Tracked> weak(object, false);
  EXPECT_TRUE(counting == weak);
  EXPECT_EQ(HashRef(counting), HashRef(weak));
  EXPECT_FALSE(counting == Ref<Tracked>());
}

TEST_F(RefTest, CopiedObjectStartsUncountedAndAssignmentKeepsTargetCount) {
  Tracked* original = MakeTracked();
  Ref<Tracked> holder(original);
  Tracked copy(*original);
  EXPECT_EQ(copy.GetRefCount(), 0);
  Tracked* target = MakeTracked();
  Ref<Tracked> targetHolder(target);
  *target = *original;
  EXPECT_EQ(target->GetRefCount(), 1);
}

TEST_F(RefTest, ConcurrentCopiesAndReleasesDisposeExactlyOnce) {
  Tracked* object = MakeTracked();
  Ref<Tracked> shared(object);
  constexpr int kThreads = 4;
  constexpr int kRounds = 50000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < kRounds; ++i) {
        Ref<Tracked> copy(shared);  // each thread copies from a handle nobody changes
        Ref<Tracked> second(copy);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(object->GetRefCount(), 1);
  EXPECT_EQ(destroyed_, 0);
  shared.ReleaseItem();
  EXPECT_EQ(destroyed_, 1);
}

}  // namespace
}  // namespace msgkit
