// AbstractReflectSessionTest.cpp — session ids, policy installation and reconnect preconditions.
#include "msgkit/reflector/AbstractReflectSession.h"

#include "msgkit/reflector/DumbReflectSession.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace msgkit {
namespace {

class PlainSession : public AbstractReflectSession {
 public:
  const char* TypeName() const override { return "Plain Session"; }
  void MessageReceivedFromGateway(const MessageRef&, void*) override {}
};

/// Records every holder event, in order.
class RecordingPolicy : public AbstractSessionIOPolicy {
 public:
  struct Event {
    bool added;
    AbstractReflectSession* session;
    bool isInput;
  };
  void PolicyHolderAdded(PolicyHolder holder) override { events.push_back({true, holder.session, holder.isInput}); }
  void PolicyHolderRemoved(PolicyHolder holder) override { events.push_back({false, holder.session, holder.isInput}); }
  void BeginIO(uint64_t) override {}
  bool OkayToTransfer(PolicyHolder) override { return true; }
  uint32_t GetMaxTransferChunkSize(PolicyHolder) override { return 100; }
  void BytesTransferred(PolicyHolder, uint32_t) override {}
  void EndIO(uint64_t) override {}
  std::vector<Event> events;
};

// Ids count from 0 per process, whatever the session class. The sessions are made in a
// fresh run of this program (a re-executed death-test child), so tests before this one in
// the same run cannot have taken the first ids.
TEST(AbstractReflectSessionTest, FirstSessionsGetIdsZeroAndOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PlainSession first;
        DumbReflectSession second;
        fprintf(stderr, "ids %s %s;\n", first.SessionIdText(), second.SessionIdText());
        exit(0);  // the program's exit handlers remove its folders
      },
      testing::ExitedWithCode(0), "ids 0 1;");
}

TEST(AbstractReflectSessionTest, IdsAreDistinctDecimalNumbers) {
  PlainSession a;
  PlainSession b;
  EXPECT_STRNE(a.SessionIdText(), b.SessionIdText());
  EXPECT_EQ(strtoul(b.SessionIdText(), nullptr, 10), strtoul(a.SessionIdText(), nullptr, 10) + 1);
}

TEST(AbstractReflectSessionTest, PolicyHoldersAreAnnouncedOncePerChange) {
  Ref<RecordingPolicy> policy(new RecordingPolicy);
  {
    PlainSession session;
    EXPECT_EQ(session.GetInputBudget(), 0xFFFFFFFFu);

    session.InstallInputPolicy(policy);
    EXPECT_EQ(session.GetInputBudget(), 0u);  // worked out by the server in its next pass
    ASSERT_EQ(policy->events.size(), 1u);
    EXPECT_TRUE(policy->events[0].added);
    EXPECT_TRUE(policy->events[0].isInput);
    EXPECT_EQ(policy->events[0].session, &session);

    session.InstallInputPolicy(policy);  // the same object: nothing happens
    EXPECT_EQ(policy->events.size(), 1u);

    session.InstallInputPolicy(AbstractSessionIOPolicyRef());
    EXPECT_EQ(session.GetInputBudget(), 0xFFFFFFFFu);
    ASSERT_EQ(policy->events.size(), 2u);
    EXPECT_FALSE(policy->events[1].added);

    session.InstallInputPolicy(policy);
    session.InstallOutputPolicy(policy);
    EXPECT_EQ(session.GetOutputBudget(), 0u);
    ASSERT_EQ(policy->events.size(), 4u);
    EXPECT_FALSE(policy->events[3].isInput);
  }
  // Destroying the session removes it from both directions.
  ASSERT_EQ(policy->events.size(), 6u);
  EXPECT_FALSE(policy->events[4].added);
  EXPECT_FALSE(policy->events[5].added);
  EXPECT_NE(policy->events[4].isInput, policy->events[5].isInput);
}

TEST(AbstractReflectSessionTest, ConnectAgainNeedsAStoredAddressAndAGateway) {
  PlainSession accepted;
  EXPECT_EQ(accepted.ConnectAgain(), -1);  // no connect address, no gateway
  accepted.InstallGateway(AbstractMessageIOGatewayRef(accepted.CreateDefaultGateway()));
  EXPECT_EQ(accepted.ConnectAgain(), -1);  // gateway, but accepted (no address)
  EXPECT_FALSE(accepted.GetGateway()->GetDataIO());
  EXPECT_EQ(accepted.SocketDescriptor(), -1);
}

TEST(AbstractReflectSessionTest, WithoutGatewayNothingMoves) {
  PlainSession session;
  EXPECT_FALSE(session.HasPendingOutput());
  EXPECT_FALSE(session.WantsInput());
  EXPECT_EQ(session.WriteToGateway(100), 0);
  EXPECT_EQ(session.ReadFromGateway(session, 100), 0);
  EXPECT_EQ(session.GetOutputStallLimit(), ~uint64_t{0});
}

}  // namespace
}  // namespace msgkit
