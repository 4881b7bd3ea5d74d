// OrvMessageTransceiverThreadTest.cpp — I/O threads drained through the application: one event for many threads, activity, progress, log lines.
#include "qtsupport/OrvMessageTransceiverThread.h"

#include "FrameBytes.h"
#include "QtTestApplication.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "qtsupport/OrvApplication.h"
#include "qtsupport/OrvMessageTransceiverHandler.h"
#include "support/ScopedTemporaryFolder.h"
#include "util/SettingsStore.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::FrameOf;
using msgkit_test::WaitUntilTrue;

/// Handlers on socket pairs, the test holding the far ends.
class IoThreadFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = msgkit_test::TestApplication();
    ASSERT_NE(app_, nullptr);
  }
  void TearDown() override {
    app_->SetMaxDrainMicros(OrvApplication::kDefaultMaxDrainMicros);
    app_->SetMaxHoldWaitMicros(OrvApplication::kDefaultMaxHoldWaitMicros);
    handlers_.clear();  // before the pools: their sessions end first
    pools_.clear();
    for (int32_t socket : peers_) CloseSocketDescriptor(socket);
  }

  OrvMessageTransceiverThreadPool* MakePool(uint32_t perThread) {
    pools_.push_back(std::make_unique<OrvMessageTransceiverThreadPool>(app_, perThread));
    return pools_.back().get();
  }

  /// A handler with a session on a new socket pair; the index of its far end.
  OrvMessageTransceiverHandler* StartHandler(IMessageTransceiverMaster* master,
                                             std::unique_ptr<OrvMessageTransceiverHandler> handler = nullptr) {
    int32_t ours = -1;
    int32_t theirs = -1;
    EXPECT_EQ(CreateConnectedSocketPair(&ours, &theirs, false), 0);
    peers_.push_back(theirs);
    handlers_.push_back(handler ? std::move(handler) : std::make_unique<OrvMessageTransceiverHandler>());
    EXPECT_EQ(handlers_.back()->StartSessionWithSocket(master, ours), 0);
    return handlers_.back().get();
  }

  /// Writes all of `bytes` to a non-blocking far end, letting the event loop run meanwhile.
  static bool WriteAll(int32_t socket, const std::vector<uint8_t>& bytes) {
    size_t sent = 0;
    return WaitUntilTrue([&] {
      const ssize_t n = send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n > 0) sent += size_t(n);
      return sent == bytes.size();
    });
  }

  OrvApplication* app_ = nullptr;
  std::vector<std::unique_ptr<OrvMessageTransceiverThreadPool>> pools_;
  std::vector<std::unique_ptr<OrvMessageTransceiverHandler>> handlers_;
  std::vector<int32_t> peers_;
};

TEST_F(IoThreadFixture, TheSeventeenthHandlerStartsASecondNamedThread) {
  OrvMessageTransceiverThreadPool* pool = MakePool(OrvMessageTransceiverThreadPool::kHandlersPerThread);
  QMessageTransceiverThread* first = StartHandler(pool)->GetThread();
  for (int i = 1; i < 16; ++i) EXPECT_EQ(StartHandler(pool)->GetThread(), first);
  QMessageTransceiverThread* second = StartHandler(pool)->GetThread();
  EXPECT_NE(second, first);
  EXPECT_EQ(pool->GetThreads().GetNumItems(), 2u);
  auto* named = qobject_cast<OrvMessageTransceiverThread*>(second);
  ASSERT_NE(named, nullptr);
  EXPECT_STREQ(named->GetName().Cstr(), "Sonavo I/O thread");
}

TEST_F(IoThreadFixture, ManyThreadsWithResultsShareOneDrainEvent) {
  // Threads never started: a running one may post on its own (an activity change after
  // its attach, say) just after the drain counted here, which is a second drain rightly.
  std::vector<std::unique_ptr<OrvMessageTransceiverThread>> threads;
  for (int i = 0; i < 4; ++i) threads.push_back(std::make_unique<OrvMessageTransceiverThread>("Idle thread", app_));
  ASSERT_TRUE(WaitUntilTrue([&] { return !app_->IsDrainScheduled(); }));

  // A drain past its time limit leaves the rest to a new event: on a loaded machine under
  // a sanitizer one can run that long, which is not what this counts.
  app_->SetMaxDrainMicros(10000000);
  const uint64_t before = app_->CountDrainEvents();
  std::thread io([&] {
    for (int round = 0; round < 3; ++round) {
      for (const auto& t : threads) app_->ScheduleThreadDrain(t.get());
    }
  });
  io.join();
  EXPECT_TRUE(app_->IsDrainScheduled());
  QCoreApplication::processEvents();
  EXPECT_EQ(app_->CountDrainEvents() - before, 1u);
  EXPECT_FALSE(app_->IsDrainScheduled());
}

TEST_F(IoThreadFixture, AQueuedDrainEventOutlivesTheThreadThatAskedAndServesTheNext) {
  OrvMessageTransceiverThread leaving("Idle thread", app_);
  OrvMessageTransceiverThread next("Idle thread", app_);
  ASSERT_TRUE(WaitUntilTrue([&] { return !app_->IsDrainScheduled(); }));
  const uint64_t before = app_->CountDrainEvents();
  app_->ScheduleThreadDrain(&leaving);
  EXPECT_EQ(app_->RemoveThreadFromDrainTables(&leaving), 0);  // its event stays queued
  app_->ScheduleThreadDrain(&next);
  QCoreApplication::processEvents();
  EXPECT_EQ(app_->CountDrainEvents() - before, 1u);
  EXPECT_FALSE(app_->IsDrainScheduled());
  // Drained: the next request posts an event again.
  app_->ScheduleThreadDrain(&next);
  QCoreApplication::processEvents();
  EXPECT_EQ(app_->CountDrainEvents() - before, 2u);
}

TEST_F(IoThreadFixture, ADrainNeverCallsAThreadThatHasShutDown) {
  OrvMessageTransceiverThreadPool* pool = MakePool(1);
  auto* thread = qobject_cast<OrvMessageTransceiverThread*>(StartHandler(pool)->GetThread());
  ASSERT_NE(thread, nullptr);
  app_->ScheduleThreadDrain(thread);  // its drain event is queued ...
  handlers_.clear();
  pools_.clear();                     // ... when the thread goes
  const uint64_t before = app_->CountDrainEvents();
  EXPECT_TRUE(WaitUntilTrue([&] { return app_->CountDrainEvents() > before; }));  // ASan: no call into it
}

TEST_F(IoThreadFixture, ADrainInsideADrainOnlyFlagsMoreWorkAndNothingIsLost) {
  OrvMessageTransceiverThreadPool* pool = MakePool(1);
  OrvMessageTransceiverHandler* a = StartHandler(pool);
  OrvMessageTransceiverHandler* b = StartHandler(pool);
  int received = 0;
  bool inSlot = false;
  bool reentered = false;
  const auto slot = [&] {
    if (inSlot) reentered = true;
    inSlot = true;
    ++received;
    // What a modal loop inside a slot would do with the next drain event.
    QEvent nested(static_cast<QEvent::Type>(kThreadDrainEventType));
    QCoreApplication::sendEvent(app_, &nested);
    inSlot = false;
  };
  QObject::connect(a, &QMessageTransceiverHandler::MessageReceived, a, slot);
  QObject::connect(b, &QMessageTransceiverHandler::MessageReceived, b, slot);
  const std::vector<uint8_t> frame = FrameOf(Message(0x61626364));
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(WriteAll(peers_[0], frame));
    ASSERT_TRUE(WriteAll(peers_[1], frame));
  }
  EXPECT_TRUE(WaitUntilTrue([&] { return received == 10; }));
  EXPECT_FALSE(reentered);
}

TEST_F(IoThreadFixture, ASlotThatDrainsAgainGetsTheRestOfTheBatchInOrder) {
  OrvMessageTransceiverHandler* handler = StartHandler(MakePool(OrvMessageTransceiverThreadPool::kHandlersPerThread));
  std::vector<uint32_t> order;
  std::vector<uint32_t> seenAfterNested;
  QObject::connect(handler, &QMessageTransceiverHandler::MessageReceived, handler, [&](const MessageRef& msg) {
    order.push_back(msg->what);
    if (order.size() > 1) return;
    handler->GetThread()->HandleQueuedIncomingEvents();  // what a modal loop in a slot does
    seenAfterNested.push_back(msg->what);                // the outer Message is still intact
  });
  // One write: the three frames arrive in one read, so they travel as one batch.
  std::vector<uint8_t> bytes;
  for (uint32_t what : {0x6d303031u, 0x6d303032u, 0x6d303033u}) {
    const std::vector<uint8_t> f = FrameOf(Message(what));
    bytes.insert(bytes.end(), f.begin(), f.end());
  }
  ASSERT_TRUE(WriteAll(peers_[0], bytes));
  ASSERT_TRUE(WaitUntilTrue([&] { return order.size() >= 3; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(order, (std::vector<uint32_t>{0x6d303031u, 0x6d303032u, 0x6d303033u}));
  EXPECT_EQ(seenAfterNested, std::vector<uint32_t>{0x6d303031u});
}

TEST_F(IoThreadFixture, ABurstOfManyBatchesArrivesCompleteAndInOrder) {
  OrvMessageTransceiverHandler* handler = StartHandler(MakePool(OrvMessageTransceiverThreadPool::kHandlersPerThread));
  std::vector<int32_t> got;
  QObject::connect(handler, &QMessageTransceiverHandler::MessageReceived, handler, [&](const MessageRef& msg) {
    int32_t n = -1;
    (void)msg->ReadInt32("n", n);
    got.push_back(n);
  });
  // Far more than one batch holds, most of it in single reads.
  constexpr int32_t kCount = 1000;
  std::vector<uint8_t> bytes;
  std::vector<int32_t> expected;
  for (int32_t i = 0; i < kCount; ++i) {
    Message m(0x6e756d62);
    ASSERT_EQ(m.AppendInt32("n", i), 0);
    const std::vector<uint8_t> f = FrameOf(m);
    bytes.insert(bytes.end(), f.begin(), f.end());
    expected.push_back(i);
  }
  ASSERT_TRUE(WriteAll(peers_[0], bytes));
  ASSERT_TRUE(WaitUntilTrue([&] { return got.size() >= size_t(kCount); }));
  EXPECT_EQ(got, expected);
}

/// A thread that, when drained, asks for a drain of `next` while it has been drained
/// fewer than `scheduleUntil` times.
class ChainingThread : public OrvMessageTransceiverThread {
 public:
  using OrvMessageTransceiverThread::OrvMessageTransceiverThread;
  void HandleQueuedIncomingEvents() override {
    ++drains;
    if (drains == 1 && onFirstDrain) onFirstDrain();
    if (next != nullptr && drains <= scheduleUntil) GetOrvApplication()->ScheduleThreadDrain(next);
    OrvMessageTransceiverThread::HandleQueuedIncomingEvents();
  }
  OrvMessageTransceiverThread* next = nullptr;
  uint64_t scheduleUntil = 1;
  uint64_t drains = 0;
  std::function<void()> onFirstDrain;
};

TEST_F(IoThreadFixture, AThreadThatPostsWhileADrainRunsIsServedByThatDrain) {
  ChainingThread first("first", app_);
  ChainingThread second("second", app_);
  first.next = &second;
  app_->SetMaxDrainMicros(UINT64_MAX);  // however slow this run, the drain does not yield
  QCoreApplication::processEvents();
  const uint64_t before = app_->CountDrainEvents();
  app_->ScheduleThreadDrain(&first);
  ASSERT_TRUE(WaitUntilTrue([&] { return second.drains == 1; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(first.drains, 1u);
  EXPECT_EQ(app_->CountDrainEvents() - before, 1u);
}

TEST_F(IoThreadFixture, SettingsKeysHeldByADrainsSlotsAreWrittenWhenItEnds) {
  msgkit_test::ScopedTemporaryFolder home("sonavo-drainhold", "HOME");
  ASSERT_FALSE(home.Path().empty());
  const std::string file = home.Path() + "/Sonavo_Settings/Quil_Registry/key_held";
  struct stat info;
  ChainingThread thread("t", app_);
  QCoreApplication::processEvents();
  EXPECT_FALSE(app_->IsDrainingThreads());
  bool draining = false;
  bool writtenEarly = true;
  thread.onFirstDrain = [&] {
    draining = app_->IsDrainingThreads();
    for (int32_t value : {1, 2, 3}) EXPECT_EQ(HoldRegistryKey("held", Message(uint32_t(value))), 0);
    writtenEarly = stat(file.c_str(), &info) == 0;
  };
  app_->ScheduleThreadDrain(&thread);
  ASSERT_TRUE(WaitUntilTrue([&] { return thread.drains == 1; }));
  EXPECT_TRUE(draining);
  EXPECT_FALSE(writtenEarly);
  EXPECT_FALSE(HasHeldRegistryKeys());
  Message onDisk;
  ASSERT_EQ(LoadMessageFromFile(file.c_str(), onDisk), 0);
  EXPECT_EQ(onDisk.what, 3u);
}

TEST_F(IoThreadFixture, ADrainCountsAsScheduledFromItsRequestToItsEnd) {
  // I/O threads hand a pass over early only while this holds: a drain then takes it
  // without a new event.
  ChainingThread thread("t", app_);
  QCoreApplication::processEvents();
  EXPECT_FALSE(app_->IsDrainScheduled());
  bool duringDrain = false;
  thread.onFirstDrain = [&] { duringDrain = app_->IsDrainScheduled(); };
  app_->ScheduleThreadDrain(&thread);
  EXPECT_TRUE(app_->IsDrainScheduled());  // the event is queued
  ASSERT_TRUE(WaitUntilTrue([&] { return thread.drains == 1; }));
  EXPECT_TRUE(duringDrain);
  EXPECT_FALSE(app_->IsDrainScheduled());

  // A thread that leaves the table takes its request with it.
  app_->ScheduleThreadDrain(&thread);
  EXPECT_EQ(app_->RemoveThreadFromDrainTables(&thread), 0);
  EXPECT_FALSE(app_->IsDrainScheduled());
  QCoreApplication::processEvents();  // the queued event finds nothing to drain
  EXPECT_EQ(thread.drains, 1u);
}

TEST_F(IoThreadFixture, AThreadThatNeverStopsPostingLeavesTheGuiThreadItsOtherEvents) {
  ChainingThread busy("busy", app_);
  busy.next = &busy;
  app_->SetMaxDrainMicros(0);  // yields at its first chance, however fast this run
  // Without a limit one drain event would serve the thread until this fuse blows.
  constexpr uint64_t kFuseDrains = 500'000;
  busy.scheduleUntil = kFuseDrains;
  uint64_t drainsBeforeOther = 0;
  busy.onFirstDrain = [&] {
    // Queued behind the running drain, as input or a repaint would be.
    QTimer::singleShot(0, app_, [&] {
      drainsBeforeOther = busy.drains;
      busy.scheduleUntil = 0;
    });
  };
  app_->ScheduleThreadDrain(&busy);
  ASSERT_TRUE(WaitUntilTrue([&] { return drainsBeforeOther != 0; }));
  EXPECT_LT(drainsBeforeOther, kFuseDrains);
  QCoreApplication::processEvents();
}

TEST_F(IoThreadFixture, ADrainWithNothingPendingWaitsForAThreadThatHoldsResults) {
  // How the holding thread ends its hold, from another thread while the drain runs.
  enum class HoldEnd : uint8_t { kHandsOver, kHasNothingAfterAll, kLeavesTheTables };
  struct Case {
    const char* name;
    HoldEnd end;
    uint64_t heldThreadDrains;
  };
  const Case cases[] = {
      {"hands its results over", HoldEnd::kHandsOver, 1},
      {"has nothing after all", HoldEnd::kHasNothingAfterAll, 0},
      {"leaves the drain tables", HoldEnd::kLeavesTheTables, 0},
  };
  // A fail-safe far beyond any run: a wait that ends by this time-out missed its wake-up.
  constexpr auto kFailSafe = std::chrono::seconds(30);
  app_->SetMaxDrainMicros(UINT64_MAX);
  app_->SetMaxHoldWaitMicros(uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(kFailSafe).count()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChainingThread drained("drained", app_);
    ChainingThread holding("holding", app_);
    struct Joined {
      std::thread t;
      ~Joined() {
        if (t.joinable()) t.join();
      }
    } io;
    QCoreApplication::processEvents();
    app_->SetThreadHoldingResults(&holding, true);
    drained.onFirstDrain = [&] {
      io.t = std::thread([&] {
        if (c.end == HoldEnd::kHandsOver) app_->ScheduleThreadDrain(&holding);
        if (c.end == HoldEnd::kLeavesTheTables) {
          (void)app_->RemoveThreadFromDrainTables(&holding);
        } else {
          app_->SetThreadHoldingResults(&holding, false);
        }
      });
    };
    const uint64_t before = app_->CountDrainEvents();
    const auto start = std::chrono::steady_clock::now();
    app_->ScheduleThreadDrain(&drained);
    ASSERT_TRUE(WaitUntilTrue([&] { return drained.drains == 1 && !app_->IsDrainScheduled(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kFailSafe);
    io.t.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(holding.drains, c.heldThreadDrains);
    EXPECT_EQ(app_->CountDrainEvents() - before, 1u);
  }
}

/// A thread whose sockets hold unread input (as the kernel reports it) while `unread`
/// is set; the first time a drain looks, `onFirstLook` runs on a thread of its own, as
/// the I/O thread's late wake-up would.
class LateWakingThread : public ChainingThread {
 public:
  using ChainingThread::ChainingThread;
  ~LateWakingThread() override {
    if (io_.joinable()) io_.join();
  }
  bool HasUnservedEvents() const override {
    if (!looked_.exchange(true) && onFirstLook) io_ = std::thread(onFirstLook);
    return unread.load();
  }
  std::atomic<bool> unread{true};
  std::function<void()> onFirstLook;

 private:
  mutable std::atomic<bool> looked_{false};
  mutable std::thread io_;
};

TEST_F(IoThreadFixture, ADrainWithNothingPendingWaitsForAThreadWithUnreadInput) {
  // What the late thread does once it wakes.
  enum class Wake : uint8_t { kHandsOver, kBurstThenHandsOver, kReadsNothingUseful, kNeverReads };
  struct Case {
    const char* name;
    Wake wake;
    uint64_t lateDrains;
    bool failSafeHoldWait;  // else the default, which ends a wait on input never read
    uint64_t waitsCutShort;
  };
  const Case cases[] = {
      {"hands its results over", Wake::kHandsOver, 1, true, 0},
      {"starts a burst, then hands it over", Wake::kBurstThenHandsOver, 1, true, 0},
      {"reads input that brings no result", Wake::kReadsNothingUseful, 0, true, 0},
      {"never reads it", Wake::kNeverReads, 0, false, 1},
  };
  constexpr auto kFailSafe = std::chrono::seconds(30);
  app_->SetMaxDrainMicros(UINT64_MAX);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app_->SetMaxHoldWaitMicros(c.failSafeHoldWait
                                   ? uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(kFailSafe).count())
                                   : OrvApplication::kDefaultMaxHoldWaitMicros);
    ChainingThread drained("drained", app_);
    LateWakingThread late("late", app_);
    late.onFirstLook = [&] {
      switch (c.wake) {
        case Wake::kHandsOver:
          app_->ScheduleThreadDrain(&late);
          late.unread = false;
          break;
        case Wake::kBurstThenHandsOver:
          app_->SetThreadHoldingResults(&late, true);
          late.unread = false;
          app_->ScheduleThreadDrain(&late);
          app_->SetThreadHoldingResults(&late, false);
          break;
        case Wake::kReadsNothingUseful:
          late.unread = false;
          break;
        case Wake::kNeverReads:
          break;
      }
    };
    QCoreApplication::processEvents();
    const uint64_t before = app_->CountDrainEvents();
    const uint64_t cutShortBefore = app_->CountDrainWaitsCutShort();
    const auto start = std::chrono::steady_clock::now();
    app_->ScheduleThreadDrain(&drained);
    ASSERT_TRUE(WaitUntilTrue([&] { return drained.drains == 1 && !app_->IsDrainScheduled(); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kFailSafe);
    late.unread = false;
    QCoreApplication::processEvents();
    EXPECT_EQ(late.drains, c.lateDrains);
    EXPECT_EQ(app_->CountDrainEvents() - before, 1u);
    EXPECT_EQ(app_->CountDrainWaitsCutShort() - cutShortBefore, c.waitsCutShort);
  }
}

/// A session whose first Message from its peer keeps its I/O thread inside this session
/// until the test lets it go.
class StallingSession : public InstrumentedThreadWorkerSession {
 public:
  using InstrumentedThreadWorkerSession::InstrumentedThreadWorkerSession;
  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override {
    {
      std::unique_lock<std::mutex> lock(mutex);
      if (!stalled) {
        stalled = true;
        changed.notify_all();
        changed.wait(lock, [] { return released; });
      }
    }
    InstrumentedThreadWorkerSession::MessageReceivedFromGateway(msg, userData);
  }
  static bool WaitUntilStalled() {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [] { return stalled; });
  }
  static void Release() {
    const std::lock_guard<std::mutex> lock(mutex);
    released = true;
    changed.notify_all();
  }
  static inline std::mutex mutex;
  static inline std::condition_variable changed;
  static inline bool stalled = false;
  static inline bool released = false;
};

class StallingHandler : public OrvMessageTransceiverHandler {
 public:
  AbstractReflectSessionRef CreateSession(QMessageTransceiverThread& thread) override {
    return AbstractReflectSessionRef(
        new StallingSession(std::make_shared<ConnectionMonitor>(), qobject_cast<OrvMessageTransceiverThread*>(&thread)));
  }
};

TEST_F(IoThreadFixture, InputWaitingOnAnotherIoThreadJoinsTheRunningDrain) {
  // The second connection's I/O thread is held up with input it has not read: the drain
  // that serves the first connection must not end before that thread has handed it over.
  // Fail-safes: however slow this run, the drain neither yields nor stops waiting.
  app_->SetMaxDrainMicros(UINT64_MAX);
  app_->SetMaxHoldWaitMicros(30'000'000);
  {
    const std::lock_guard<std::mutex> lock(StallingSession::mutex);
    StallingSession::stalled = false;
    StallingSession::released = false;
  }
  // Whatever fails below, the held-up thread is let go before the pool stops it.
  struct ReleaseAtEnd {
    ~ReleaseAtEnd() { StallingSession::Release(); }
  } releaseAtEnd;
  OrvMessageTransceiverThreadPool* pool = MakePool(1);
  OrvMessageTransceiverHandler* first = StartHandler(pool);
  auto stalling = std::make_unique<StallingHandler>();
  bool lateAttached = false;
  QObject::connect(stalling.get(), &QMessageTransceiverHandler::SessionAttached, stalling.get(),
                   [&] { lateAttached = true; });
  OrvMessageTransceiverHandler* late = StartHandler(pool, std::move(stalling));
  // Its thread has handed that over and ended the burst: it holds nothing now.
  ASSERT_TRUE(WaitUntilTrue([&] { return lateAttached; }));
  std::vector<int32_t> lateGot;
  QObject::connect(late, &QMessageTransceiverHandler::MessageReceived, late, [&](const MessageRef& msg) {
    int32_t n = -1;
    (void)msg->ReadInt32("n", n);
    lateGot.push_back(n);
  });
  struct Joined {
    std::thread t;
    ~Joined() {
      if (t.joinable()) t.join();
    }
  } releaser;
  QObject::connect(first, &QMessageTransceiverHandler::MessageReceived, first, [&](const MessageRef&) {
    if (releaser.t.joinable()) return;
    // Let go once this drain waits for the held-up thread, or has ended without it.
    releaser.t = std::thread([this] {
      while (!app_->IsDrainWaitingForThreads() && app_->IsDrainScheduled()) std::this_thread::yield();
      StallingSession::Release();
    });
  });
  const auto numbered = [](int32_t n) {
    Message m(0x6e756d62);
    EXPECT_EQ(m.AppendInt32("n", n), 0);
    return FrameOf(m);
  };
  ASSERT_TRUE(WriteAll(peers_[1], numbered(1)));
  ASSERT_TRUE(StallingSession::WaitUntilStalled());
  ASSERT_TRUE(WriteAll(peers_[1], numbered(2)));  // unread while its thread is held up
  QCoreApplication::processEvents();
  const uint64_t before = app_->CountDrainEvents();
  ASSERT_TRUE(WriteAll(peers_[0], numbered(0)));
  EXPECT_TRUE(WaitUntilTrue([&] { return lateGot.size() >= 2; }));
  EXPECT_EQ(lateGot, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(app_->CountDrainEvents() - before, 1u);
}

TEST_F(IoThreadFixture, BurstsOnManyThreadsArriveCompleteAndInOrderPerConnection) {
  OrvMessageTransceiverThreadPool* pool = MakePool(1);  // a thread per connection
  constexpr size_t kBurstConnections = 4;
  constexpr int32_t kPerBurst = 300;
  constexpr int32_t kBursts = 6;
  const auto numbered = [](int32_t n) {
    Message m(0x6e756d62);
    EXPECT_EQ(m.AppendInt32("n", n), 0);
    return FrameOf(m);
  };
  // The last connection gets one Message per burst, written by a slot while the drain
  // that runs it has not ended: it must arrive with no more traffic behind it.
  std::vector<std::vector<int32_t>> got(kBurstConnections + 1);
  for (size_t c = 0; c <= kBurstConnections; ++c) {
    OrvMessageTransceiverHandler* handler = StartHandler(pool);
    QObject::connect(handler, &QMessageTransceiverHandler::MessageReceived, handler, [&, c](const MessageRef& msg) {
      int32_t n = -1;
      (void)msg->ReadInt32("n", n);
      got[c].push_back(n);
      if (c == 0 && n % kPerBurst == 0) {
        const std::vector<uint8_t> late = numbered(n / kPerBurst);
        EXPECT_EQ(send(peers_[kBurstConnections], late.data(), late.size(), MSG_NOSIGNAL), ssize_t(late.size()));
      }
    });
  }
  std::vector<int32_t> expected;
  std::vector<int32_t> expectedLate;
  for (int32_t burst = 0; burst < kBursts; ++burst) {
    std::vector<uint8_t> bytes;
    for (int32_t i = 0; i < kPerBurst; ++i) {
      const std::vector<uint8_t> f = numbered(burst * kPerBurst + i);
      bytes.insert(bytes.end(), f.begin(), f.end());
      expected.push_back(burst * kPerBurst + i);
    }
    expectedLate.push_back(burst);
    for (size_t c = 0; c < kBurstConnections; ++c) ASSERT_TRUE(WriteAll(peers_[c], bytes));
    ASSERT_TRUE(WaitUntilTrue([&] {
      for (size_t c = 0; c < kBurstConnections; ++c) {
        if (got[c].size() < expected.size()) return false;
      }
      return got[kBurstConnections].size() >= expectedLate.size();
    })) << "burst " << burst;
  }
  for (size_t c = 0; c < kBurstConnections; ++c) EXPECT_EQ(got[c], expected) << "connection " << c;
  EXPECT_EQ(got[kBurstConnections], expectedLate);
}

TEST_F(IoThreadFixture, ActivityIsAnnouncedOnChangeAndAResetClearsIt) {
  OrvMessageTransceiverHandler* handler = StartHandler(MakePool(OrvMessageTransceiverThreadPool::kHandlersPerThread));
  EXPECT_EQ(handler->GetActivityBits(), 0u);  // a socket handed over has no traffic yet
  uint32_t announced = 0;
  QObject::connect(handler, &OrvMessageTransceiverHandler::UpdateNetworkActivityIndicators, handler,
                   [&] { announced |= handler->GetActivityBits(); });
  const std::vector<uint8_t> frame = FrameOf(Message(0x61626364));
  // Traffic until the receive bit has been seen (a slow drain may miss a 0.2 s window).
  EXPECT_TRUE(WaitUntilTrue([&] {
    (void)send(peers_[0], frame.data(), frame.size(), MSG_NOSIGNAL);
    return (announced & kActivityReceivedRecently) != 0;
  }));
  handler->Reset();
  EXPECT_EQ(handler->GetActivityBits(), 0u);
}

TEST_F(IoThreadFixture, BracketedOperationsReachOneInBothDirections) {
  OrvMessageTransceiverHandler* handler = StartHandler(MakePool(OrvMessageTransceiverThreadPool::kHandlersPerThread));
  const Message big = msgkit_test::LargeMessage(300000);

  // Sending: begin marker, the large message, end marker; the far end reads it all.
  for (const Message& m : {msgkit_test::ProgressPing(kProgressBeginField, 5), big,
                           msgkit_test::ProgressPing(kProgressEndField, 5)}) {
    MessageRef ref = GetMessageFromPool();
    ASSERT_TRUE(ref);
    *ref = m;
    ASSERT_EQ(handler->SendMessageToSession(ref), 0);
  }
  size_t expected = 0;
  for (const Message& m : {msgkit_test::ProgressPing(kProgressBeginField, 5), big,
                           msgkit_test::ProgressPing(kProgressEndField, 5)}) {
    expected += FrameOf(m).size();
  }
  size_t got = 0;
  std::vector<uint8_t> sink(65536);
  EXPECT_TRUE(WaitUntilTrue([&] {
    const ssize_t n = recv(peers_[0], sink.data(), sink.size(), 0);
    if (n > 0) got += size_t(n);
    return got == expected;
  }));
  EXPECT_EQ(handler->GetTransferProgress(5, false), 1.0f);

  // Receiving: the same bracket from the far end.
  int ends = 0;
  QObject::connect(handler, &QMessageTransceiverHandler::MessageReceived, handler, [&](const MessageRef& msg) {
    int32_t id = 0;
    if (msg->ReadInt32(kProgressEndField, id) == 0 && id == 6) ++ends;
  });
  std::vector<uint8_t> bytes;
  for (const Message& m : {msgkit_test::ProgressPing(kProgressBeginField, 6), big,
                           msgkit_test::ProgressPing(kProgressEndField, 6)}) {
    const std::vector<uint8_t> f = FrameOf(m);
    bytes.insert(bytes.end(), f.begin(), f.end());
  }
  ASSERT_TRUE(WriteAll(peers_[0], bytes));
  EXPECT_TRUE(WaitUntilTrue([&] { return ends == 1; }));
  EXPECT_EQ(handler->GetTransferProgress(6, true), 1.0f);
  EXPECT_EQ(handler->GetTransferProgress(6, false), 0.0f);
}

/// A session that logs one line as it starts on its I/O thread.
class LoggingSession : public InstrumentedThreadWorkerSession {
 public:
  using InstrumentedThreadWorkerSession::InstrumentedThreadWorkerSession;
  int32_t OnAttachedToServer() override {
    posted = PostThreadLogEvent(1234, 3, "a line\n");
    return InstrumentedThreadWorkerSession::OnAttachedToServer();
  }
  static inline std::atomic<int32_t> posted{1};
};

class LoggingHandler : public OrvMessageTransceiverHandler {
 public:
  AbstractReflectSessionRef CreateSession(QMessageTransceiverThread& thread) override {
    return AbstractReflectSessionRef(
        new LoggingSession(std::make_shared<ConnectionMonitor>(), qobject_cast<OrvMessageTransceiverThread*>(&thread)));
  }
};

TEST_F(IoThreadFixture, LinesLoggedOnAnIoThreadArriveAsEventsNamedByTheThread) {
  EXPECT_EQ(PostThreadLogEvent(1, 3, "not an I/O thread"), -1);
  std::vector<QString> lines;
  QObject::connect(app_, &OrvApplication::ThreadLogLineReceived, app_, [&](qint64 when, int level, const QString& text) {
    EXPECT_EQ(when, 1234);
    EXPECT_EQ(level, 3);
    lines.push_back(text);
  });
  (void)StartHandler(MakePool(OrvMessageTransceiverThreadPool::kHandlersPerThread), std::make_unique<LoggingHandler>());
  ASSERT_TRUE(WaitUntilTrue([&] { return !lines.empty() && LoggingSession::posted.load() == 0; }));
  EXPECT_EQ(lines[0], "Sonavo I/O threada line\n");
}

}  // namespace
}  // namespace msgkit
