// QMessageTransceiverThreadPoolTest.cpp — the pool fills one thread before starting the next and refills a thread with room.
#include "msgkit/qtsupport/QMessageTransceiverThreadPool.h"

#include "QtTestSupport.h"
#include "msgkit/qtsupport/QMessageTransceiverHandler.h"
#include "msgkit/qtsupport/QMessageTransceiverThread.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace msgkit {
namespace {

class QMessageTransceiverThreadPoolTest : public ::testing::Test {
 protected:
  ~QMessageTransceiverThreadPoolTest() override {
    for (int32_t socket : peers_) CloseSocketDescriptor(socket);
  }

  /// A new handler with a session on a fresh socket pair; the thread it got.
  QMessageTransceiverThread* StartHandler() {
    int32_t ours = -1;
    int32_t theirs = -1;
    EXPECT_EQ(CreateConnectedSocketPair(&ours, &theirs, false), 0);
    peers_.push_back(theirs);
    handlers_.push_back(std::make_unique<QMessageTransceiverHandler>());
    EXPECT_EQ(handlers_.back()->StartSessionWithSocket(&pool_, ours), 0);
    EXPECT_EQ(handlers_.back()->GetMaster(), &pool_);
    return handlers_.back()->GetThread();
  }

  QMessageTransceiverThreadPool pool_{16};
  std::vector<std::unique_ptr<QMessageTransceiverHandler>> handlers_;
  std::vector<int32_t> peers_;
};

TEST_F(QMessageTransceiverThreadPoolTest, SeventeenthHandlerStartsASecondThreadAndFreedRoomIsReused) {
  QMessageTransceiverThread* first = StartHandler();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsRunning());
  for (int i = 1; i < 16; ++i) EXPECT_EQ(StartHandler(), first) << i;
  EXPECT_EQ(first->CountHandlers(), 16u);

  QMessageTransceiverThread* second = StartHandler();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(pool_.GetThreads().GetNumItems(), 2u);
  EXPECT_EQ(*pool_.GetThreads().GetFirstKey(), first);  // full threads stand at the front

  handlers_[3]->Reset();  // the first thread has room again: it moves to the end
  EXPECT_FALSE(handlers_[3]->IsAttached());
  EXPECT_EQ(*pool_.GetThreads().GetLastKey(), first);
  EXPECT_EQ(StartHandler(), first);
  EXPECT_EQ(StartHandler(), second);  // full again: the second thread is last once more
  EXPECT_EQ(pool_.GetThreads().GetNumItems(), 2u);
}

TEST_F(QMessageTransceiverThreadPoolTest, RestartingAHandlerKeepsItsThreadCountRight) {
  QMessageTransceiverThread* thread = StartHandler();
  ASSERT_NE(thread, nullptr);
  int32_t ours = -1;
  int32_t theirs = -1;
  ASSERT_EQ(CreateConnectedSocketPair(&ours, &theirs, false), 0);
  peers_.push_back(theirs);
  // A start resets the handler first: it serves one session at a time.
  ASSERT_EQ(handlers_[0]->StartSessionWithSocket(&pool_, ours), 0);
  EXPECT_EQ(thread->CountHandlers(), 1u);
}

TEST_F(QMessageTransceiverThreadPoolTest, DestroyingThePoolLeavesHandlersDetached) {
  auto pool = std::make_unique<QMessageTransceiverThreadPool>(2);
  QMessageTransceiverHandler handler;
  int32_t ours = -1;
  int32_t theirs = -1;
  ASSERT_EQ(CreateConnectedSocketPair(&ours, &theirs, false), 0);
  peers_.push_back(theirs);
  ASSERT_EQ(handler.StartSessionWithSocket(pool.get(), ours), 0);
  pool.reset();
  EXPECT_FALSE(handler.IsAttached());
  EXPECT_EQ(handler.SendMessageToSession(ObtainMessageFromPool(1)), -1);
}

}  // namespace
}  // namespace msgkit
