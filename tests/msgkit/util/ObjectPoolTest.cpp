// ObjectPoolTest.cpp — spares, resets, limits, draining and the process-wide flush.
#include "msgkit/util/ObjectPool.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/LogCallback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace msgkit {
namespace {

std::atomic<int> constructedItems{0};
std::atomic<int> destroyedItems{0};

class Item : public RefCountable {
 public:
  Item() { ++constructedItems; }
  Item(const Item& other) : RefCountable(other), value(other.value) { ++constructedItems; }
  ~Item() override { ++destroyedItems; }
  int value = 0;
};

// Resets a returning item and counts the resets.
void ResetItem(Item* item, void* resets) {
  item->value = 0;
  ++*static_cast<int*>(resets);
}

void CountObtain(Item*, void* obtains) { ++*static_cast<int*>(obtains); }

class ObjectPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    constructedItems = 0;
    destroyedItems = 0;
  }
  int resets_ = 0;
  int obtains_ = 0;
};

TEST_F(ObjectPoolTest, LastReleaseResetsObjectAndKeepsItForReuse) {
  ObjectPool<Item> pool(100, ResetItem, &resets_);
  Item* raw = pool.ObtainObject();
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->GetManager(), &pool);
  EXPECT_EQ(raw->GetRefCount(), 0);
  EXPECT_EQ(constructedItems, 1);
  Ref<Item> handle(raw);
  handle->value = 42;
  handle.ReleaseItem();
  EXPECT_EQ(resets_, 1);
  EXPECT_EQ(pool.GetNumCachedObjects(), 1u);
  EXPECT_EQ(destroyedItems, 0);

  Item* again = pool.ObtainObject();
  EXPECT_EQ(again, raw);
  EXPECT_EQ(again->value, 0);  // reset on return, handed out as left
  EXPECT_EQ(again->GetRefCount(), 0);
  EXPECT_EQ(constructedItems, 1);
  Ref<Item> owner(again);
}

TEST_F(ObjectPoolTest, SparesComeBackLastInFirstOut) {
  ObjectPool<Item> pool;
  Item* a = pool.ObtainObject();
  Item* b = pool.ObtainObject();
  Item* c = pool.ObtainObject();
  ASSERT_TRUE(a && b && c);
  {
    Ref<Item> ra(a), rb(b), rc(c);
    ra.ReleaseItem();
    rb.ReleaseItem();
    rc.ReleaseItem();
  }
  EXPECT_EQ(pool.ObtainObject(), c);
  EXPECT_EQ(pool.ObtainObject(), b);
  EXPECT_EQ(pool.ObtainObject(), a);
  for (Item* item : {a, b, c}) pool.RecycleObject(item);
}

TEST_F(ObjectPoolTest, FullPoolDeletesReturningObjectAfterResettingIt) {
  ObjectPool<Item> pool(100, ResetItem, &resets_);
  std::vector<Ref<Item>> handles;
  for (int i = 0; i < 101; ++i) {
    handles.emplace_back(pool.ObtainObject());
    ASSERT_TRUE(handles.back());
  }
  handles.clear();
  EXPECT_EQ(resets_, 101);
  EXPECT_EQ(pool.GetNumCachedObjects(), 100u);
  EXPECT_EQ(destroyedItems, 1);
}

TEST_F(ObjectPoolTest, CopyOfPooledObjectReturnsToSamePoolAndDirectObjectIsDeleted) {
  ObjectPool<Item> pool;
  Ref<Item> original(pool.ObtainObject());
  ASSERT_TRUE(original);
  Ref<Item> copy(NewObject<Item>(*original));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetManager(), &pool);
  EXPECT_EQ(copy->GetRefCount(), 1);
  copy.ReleaseItem();
  EXPECT_EQ(pool.GetNumCachedObjects(), 1u);
  EXPECT_EQ(destroyedItems, 0);

  Ref<Item> direct(NewObject<Item>());
  ASSERT_TRUE(direct);
  direct.ReleaseItem();
  EXPECT_EQ(destroyedItems, 1);
  EXPECT_EQ(pool.GetNumCachedObjects(), 1u);
}

TEST_F(ObjectPoolTest, ObtainCallbackRunsForNewAndRecycledObjects) {
  ObjectPool<Item> pool(100, nullptr, nullptr, CountObtain, &obtains_);
  Ref<Item> first(pool.ObtainObject());
  first.ReleaseItem();
  Ref<Item> second(pool.ObtainObject());
  EXPECT_EQ(obtains_, 2);
  EXPECT_EQ(constructedItems, 1);
  pool.RecycleObject(nullptr);  // ignored
  EXPECT_EQ(pool.GetNumCachedObjects(), 0u);
}

TEST_F(ObjectPoolTest, DrainDeletesEverySpareAndReportsHowMany) {
  ObjectPool<Item> pool;
  {
    std::vector<Ref<Item>> handles;
    for (int i = 0; i < 7; ++i) handles.emplace_back(pool.ObtainObject());
  }
  ASSERT_EQ(pool.GetNumCachedObjects(), 7u);
  uint32_t count = 99;
  EXPECT_EQ(pool.DrainPool(&count), 0);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(destroyedItems, 7);
  EXPECT_EQ(pool.GetNumCachedObjects(), 0u);
  EXPECT_EQ(pool.DiscardFreeObjects(&count), 0);
  EXPECT_EQ(count, 0u);
}

TEST_F(ObjectPoolTest, DestroyingPoolDeletesItsSpares) {
  {
    ObjectPool<Item> pool;
    Ref<Item> a(pool.ObtainObject());
    Ref<Item> b(pool.ObtainObject());
  }
  EXPECT_EQ(constructedItems, 2);
  EXPECT_EQ(destroyedItems, 2);
}

// Holds a reference into another pool, so deleting a spare of this pool hands an object
// back to that pool: the flush must come back for it.
class PooledHolder : public RefCountable {
 public:
  Ref<Item> held;
};

TEST_F(ObjectPoolTest, FlushAllObjectPoolsEmptiesPoolsRefilledDuringTheSweep) {
  ObjectPool<Item> items;       // registered first: later in the list than holders
  ObjectPool<PooledHolder> holders;   // at the head of the list
  {
    Ref<PooledHolder> holder(holders.ObtainObject());
    ASSERT_TRUE(holder);
    holder->held = Ref<Item>(items.ObtainObject());
  }
  ASSERT_EQ(holders.GetNumCachedObjects(), 1u);
  ASSERT_EQ(items.GetNumCachedObjects(), 0u);  // still held by the spare holder
  FlushAllObjectPools();
  EXPECT_EQ(holders.GetNumCachedObjects(), 0u);
  EXPECT_EQ(items.GetNumCachedObjects(), 0u);
  EXPECT_EQ(destroyedItems, 1);
}

// A recycler that records each visit and frees what its script says.
class ScriptedRecycler : public AbstractObjectRecycler {
 public:
  ScriptedRecycler(char name, std::string* visits, std::vector<uint32_t> script)
      : name_(name), visits_(visits), script_(std::move(script)) {}
  void RecycleObject(RefCountable*) override {}
  uint32_t FlushCachedObjects() override {
    visits_->push_back(name_);
    if (next_ >= script_.size()) return 0;
    return script_[next_++];
  }

 private:
  char name_;
  std::string* visits_;
  std::vector<uint32_t> script_;
  size_t next_ = 0;
};

TEST(FlushAllObjectPoolsTest, RestartsAtHeadAfterAnyPoolFreedSomething) {
  std::string visits;
  ScriptedRecycler a('a', &visits, {});
  ScriptedRecycler b('b', &visits, {2});  // frees 2 on its first visit only
  ScriptedRecycler c('c', &visits, {});   // newest: head of the list
  FlushAllObjectPools();
  EXPECT_EQ(visits, "cbcba");
  visits.clear();
  FlushAllObjectPools();  // nothing to free: each visited once
  EXPECT_EQ(visits, "cba");
}

TEST(FlushAllObjectPoolsTest, UnlinkedRecyclersAreNoLongerVisited) {
  std::string visits;
  ScriptedRecycler a('a', &visits, {});
  {
    ScriptedRecycler b('b', &visits, {});
  }
  ScriptedRecycler c('c', &visits, {});
  FlushAllObjectPools();
  EXPECT_EQ(visits, "ca");
}

// Captures complete log lines.
class LineCapture : public LogLineCallback {
 public:
  void ReceiveLogLine(int64_t, int32_t level, const char* line) override {
    lines.push_back(std::to_string(level) + ":" + line);
  }
  std::vector<std::string> lines;
};

TEST_F(ObjectPoolTest, OutOfMemoryOnObtainLogsFixedSourceAndReturnsNull) {
  ObjectPool<Item> pool;
  Ref<LineCapture> capture(NewObject<LineCapture>());
  ASSERT_TRUE(capture);
  ASSERT_EQ(RegisterLogCallback(capture), 0);
  FILE* console = tmpfile();
  ASSERT_NE(console, nullptr);
  FILE* previous = SetConsoleLogStream(console);

  SetAllocationFailureCountdown(1);
  Ref<Item> handle(pool.ObtainObject());
  SetAllocationFailureCountdown(0);

  (void)SetConsoleLogStream(previous);
  ASSERT_EQ(UnregisterLogCallback(capture), 0);
  EXPECT_FALSE(handle);
  ASSERT_EQ(capture->lines.size(), 1u);
  EXPECT_EQ(capture->lines[0], "1:ERROR--OUT OF MEMORY!  (..\\..\\msgkit\\util/ObjectPool:149)");
  char text[256] = {};
  rewind(console);
  const size_t got = fread(text, 1, sizeof(text) - 1, console);
  fclose(console);
  EXPECT_THAT(std::string(text, got),
              ::testing::MatchesRegex("\\[C [0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\] "
                                      "ERROR--OUT OF MEMORY!  \\(\\.\\.\\\\\\.\\.\\\\msgkit"
                                      "\\\\util/ObjectPool:149\\)\n"));
}

TEST_F(ObjectPoolTest, ConcurrentObtainAndReleaseLosesAndDuplicatesNothing) {
  {
    ObjectPool<Item> pool(8);
    std::atomic<int> failures{0};
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&pool, &failures] {
        std::vector<Ref<Item>> held;
        for (int i = 0; i < kRounds; ++i) {
          held.emplace_back(pool.ObtainObject());
          // A spare handed out twice would already be counted by its other holder.
          if (!held.back() || held.back()->GetRefCount() != 1) ++failures;
          if (held.size() == 5) held.clear();
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_LE(pool.GetNumCachedObjects(), 8u);
    EXPECT_EQ(constructedItems - destroyedItems, int(pool.GetNumCachedObjects()));
  }
  EXPECT_EQ(constructedItems, destroyedItems.load());
}

// A pool with per-thread spares: one thread's spares and the shared list together keep
// at most the maximum (returns past it are deleted), the most recently kept object comes
// back first, and a drain on the thread reaches its own spares too.
TEST_F(ObjectPoolTest, ThreadCachedPoolKeepsTheMaximumAcrossOwnAndSharedSpares) {
  ThreadCachedObjectPool<Item> pool(100, ResetItem, &resets_);
  Item* lastKept = nullptr;
  {
    std::vector<Ref<Item>> handles;
    for (int i = 0; i < 150; ++i) {
      handles.emplace_back(pool.ObtainObject());
      ASSERT_TRUE(handles.back());
    }
    lastKept = handles[99].GetItem();  // the 100th to go back fills the pool
    while (!handles.empty()) handles.erase(handles.begin());  // returned in obtain order
  }
  EXPECT_EQ(resets_, 150);
  EXPECT_EQ(pool.GetNumCachedObjects(), 100u);
  EXPECT_EQ(destroyedItems, 50);
  {
    Ref<Item> again(pool.ObtainObject());
    EXPECT_EQ(again.GetItem(), lastKept);
  }
  uint32_t count = 0;
  EXPECT_EQ(pool.DrainPool(&count), 0);
  EXPECT_EQ(count, 100u);
  EXPECT_EQ(destroyedItems, 150);
  EXPECT_EQ(pool.GetNumCachedObjects(), 0u);
}

// A spare that still holds an object of its pool (as a Message keeps its field arrays):
// deleting it when the thread's spares spill returns that object to the same spares.
class Holder : public RefCountable {
 public:
  Holder() { ++constructedItems; }
  ~Holder() override { ++destroyedItems; }
  Ref<Holder> child;
};

TEST_F(ObjectPoolTest, ThreadCachedPoolSpillsSparesWhoseDeletionReturnsMoreObjects) {
  ThreadCachedObjectPool<Holder> pool(internal::kThreadSpares + 1);
  {
    std::vector<Ref<Holder>> parents;
    for (int i = 0; i < 200; ++i) {
      parents.emplace_back(pool.ObtainObject());
      ASSERT_TRUE(parents.back());
      parents.back()->child = Ref<Holder>(pool.ObtainObject());
    }
  }  // each spill deletes spares, whose children come back to the spares being spilled
  uint32_t drained = 1;
  for (int round = 0; round < 10 && drained != 0; ++round) ASSERT_EQ(pool.DrainPool(&drained), 0);
  EXPECT_EQ(drained, 0u);
  EXPECT_EQ(constructedItems, destroyedItems);  // each deleted once, none lost
}

TEST_F(ObjectPoolTest, ThreadCachedPoolDeletesAThreadsSparesWhenTheThreadEnds) {
  ThreadCachedObjectPool<Item> pool;
  std::thread worker([&pool] {
    std::vector<Ref<Item>> held;
    for (int i = 0; i < 10; ++i) held.emplace_back(pool.ObtainObject());
  });  // all ten went back to the worker's own spares
  worker.join();
  EXPECT_EQ(constructedItems, 10);
  EXPECT_EQ(destroyedItems, 10);
  EXPECT_EQ(pool.GetNumCachedObjects(), 0u);
}

// Two pools of one type on one thread (as the general and the received Message pools
// are): each keeps its spares with the thread, so neither takes the shared lock per
// object and both sets of spares go when the thread ends.
TEST_F(ObjectPoolTest, ThreadCachedPoolsOfOneTypeEachKeepTheirOwnThreadSpares) {
  ThreadCachedObjectPool<Item> first;
  ThreadCachedObjectPool<Item> second;
  std::thread worker([&first, &second] {
    std::vector<Ref<Item>> held;
    for (int i = 0; i < 10; ++i) {
      held.emplace_back(first.ObtainObject());
      held.emplace_back(second.ObtainObject());
    }
  });
  worker.join();
  EXPECT_EQ(constructedItems, 20);
  EXPECT_EQ(destroyedItems, 20);
  EXPECT_EQ(first.GetNumCachedObjects(), 0u);
  EXPECT_EQ(second.GetNumCachedObjects(), 0u);
}

TEST_F(ObjectPoolTest, ThreadCachedPoolHandsObjectsAcrossThreadsLosingNothing) {
  {
    ThreadCachedObjectPool<Item> pool(8);
    std::atomic<int> failures{0};
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    // Each thread releases what its neighbour obtained, so objects change threads.
    std::vector<std::vector<Ref<Item>>> handedOver(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&pool, &failures, &handedOver, t] {
        std::vector<Ref<Item>> held;
        for (int i = 0; i < kRounds; ++i) {
          held.emplace_back(pool.ObtainObject());
          if (!held.back() || held.back()->GetRefCount() != 1) ++failures;
          if (held.size() == 5) held.clear();
        }
        handedOver[size_t(t)] = std::move(held);
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
      std::thread releaser([&handedOver, t] { handedOver[size_t((t + 1) % kThreads)].clear(); });
      releaser.join();
    }
    EXPECT_EQ(failures, 0);
    // Every thread that ended took its spares with it; what is left is shared.
    EXPECT_LE(pool.GetNumCachedObjects(), 8u);
    EXPECT_EQ(constructedItems - destroyedItems, int(pool.GetNumCachedObjects()));
  }
  EXPECT_EQ(constructedItems, destroyedItems.load());
}

}  // namespace
}  // namespace msgkit
