// CueTemplateThreadTest.cpp — template jobs on their own thread, their continuations back on the server loop.
#include "cued/CueTemplateThread.h"

#include "CueTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace msgkit::test {
namespace {

class CueTemplateThreadTest : public CueServerFixture {
 protected:
  void SetUp() override {
    CueServerFixture::SetUp();
    StartServer();
  }

  // Called from the template thread by the jobs and from the loop thread by the continuations, so
  // the list is guarded by mutex_.
  void Note(const std::string& what) {
    const std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(what);
  }

  std::mutex mutex_;
  std::vector<std::string> seen_;
};

TEST_F(CueTemplateThreadTest, JobsRunInOrderOffTheLoopAndContinueOnItInTheSameOrder) {
  constexpr int kJobs = 3;
  std::thread::id loopThread;
  std::thread::id jobThreads[kJobs];
  std::thread::id thenThreads[kJobs];
  std::promise<void> allDone;
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    loopThread = std::this_thread::get_id();
    // Looked up on the loop, where the session may be added to the server on first use.
    CueTemplateResultsSession* results = CueTemplateResultsSession::FindOrAdd(*project_);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(CueTemplateResultsSession::FindOrAdd(*project_), results);  // one per server
    // The loop is busy with this lambda until it returns, so no continuation can run before
    // "waited" is noted, however quickly the jobs finish. That makes the full order below
    // predictable.
    for (int i = 0; i < kJobs; ++i) {
      results->Post(
          [&, i] {
            jobThreads[i] = std::this_thread::get_id();
            RunOnTemplateThread([&, i] { Note("nested " + std::to_string(i)); });  // at once, no deadlock
            Note("job " + std::to_string(i));
          },
          [&, i] {
            thenThreads[i] = std::this_thread::get_id();
            Note("then " + std::to_string(i));
            // The last continuation alone gives the signal, which is enough because continuations
            // run in the order the jobs were posted.
            if (i == kJobs - 1) allDone.set_value();
          });
    }
    // Waits for the jobs handed over before it; their continuations wait for the loop.
    RunOnTemplateThread([&] { Note("waited"); });
  }));
  // Waits on the test's thread, leaving the loop free to run the continuations.
  ASSERT_EQ(allDone.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const std::vector<std::string> expected{"nested 0", "job 0", "nested 1", "job 1", "nested 2",
                                          "job 2",    "waited", "then 0", "then 1", "then 2"};
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(seen_, expected);
  }
  // The thread ids are read without the lock. They were written before allDone was set, and
  // waiting on its future orders those writes before these reads.
  for (int i = 0; i < kJobs; ++i) {
    EXPECT_NE(jobThreads[i], loopThread);
    EXPECT_EQ(jobThreads[i], jobThreads[0]);  // one thread owns the interpreter
    EXPECT_EQ(thenThreads[i], loopThread);
  }
}

}  // namespace
}  // namespace msgkit::test
