// MixerIOMessageGatewayTest.cpp — coalesced value replies over a real socket pair.
#include "ravozo/MixerIOMessageGateway.h"

#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/TableAddressSet.h"
#include "controlpoints/TableValueSet.h"
#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/ByteBuffer.h"
#include "ravozo/MixerProtocol.h"
#include "ravozo/MixerTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace msgkit {
namespace {

using gwtest::F;
using gwtest::L;
using mixtest::Pairs;
using test::TestClient;

constexpr uint32_t kOther = MakeTypeCode("ovr2");

// The gateway on one end of a socket pair, the reading peer on the other.
class MixerIOMessageGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int32_t a = -1;
    int32_t b = -1;
    ASSERT_EQ(CreateConnectedSocketPair(&a, &b), 0);
    gateway = Ref<MixerIOMessageGateway>(new MixerIOMessageGateway(kMixerValueUpdatesCode));
    gateway->ReplaceDataIO(DataIORef(new TCPSocketDataIO(a, false)));
    peer.Adopt(b);
  }
  // Writes until the gateway has nothing left or the socket stops taking bytes.
  void WriteAll() {
    for (int i = 0; i < 1000 && gateway->HasPendingOutput(); ++i) {
      const int32_t written = gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit);
      ASSERT_GE(written, 0);
      if (written == 0) break;
    }
  }
  // A message too big for the socket pair's buffers: its write stays half done.
  static MessageRef Bulky() {
    MessageRef msg = ObtainMessageFromPool(kOther);
    ByteBufferRef bytes = ObtainByteBufferFromPool(4 * 1024 * 1024);
    EXPECT_TRUE(bytes.IsValid());
    EXPECT_EQ(msg->AppendFlatReference("d", FlatCountableRef(bytes)), 0);
    return msg;
  }

  Ref<MixerIOMessageGateway> gateway;
  TestClient peer;
};

TEST_F(MixerIOMessageGatewayTest, HundredUpdatesOfOneAddressBecomeOneReplyWithTheLastValue) {
  for (int i = 0; i < 100; ++i) ASSERT_EQ(gateway->AddPendingValue(L(1), F(float(i) / 100.0f)), 0);
  ASSERT_EQ(gateway->AddPendingValue(L(2), F(0.25f)), 0);
  EXPECT_EQ(gateway->GetNumPendingValues(), 2u);
  EXPECT_TRUE(gateway->HasPendingOutput());

  WriteAll();
  const MessageRef reply = peer.Receive();
  ASSERT_TRUE(reply.IsValid());
  EXPECT_EQ(reply->what, MakeTypeCode("ovr1"));
  EXPECT_EQ(Pairs(*reply), (std::map<std::string, std::string>{{"L1", "0.99"}, {"L2", "0.25"}}));
  EXPECT_EQ(gateway->GetNumPendingValues(), 0u);
  EXPECT_FALSE(gateway->HasPendingOutput());
}

TEST_F(MixerIOMessageGatewayTest, RepliesKeepTheFirstPlaceOfEachAddress) {
  ASSERT_EQ(gateway->AddPendingValue(L(3), F(0.1f)), 0);
  ASSERT_EQ(gateway->AddPendingValue(L(1), F(0.2f)), 0);
  ASSERT_EQ(gateway->AddPendingValue(L(3), F(0.3f)), 0);
  ASSERT_EQ(gateway->FlushPendingValues(), 0);
  WriteAll();
  const MessageRef reply = peer.Receive();
  ASSERT_TRUE(reply.IsValid());
  const ControlPointAddressSetRef a = GetArchivedAddressSet(*reply, 0);
  ASSERT_TRUE(a.IsValid());
  EXPECT_EQ(gwtest::Names(*a), (std::vector<std::string>{"L3", "L1"}));
}

TEST_F(MixerIOMessageGatewayTest, ValuesWaitBehindAHalfWrittenMessageAndFollowItOnceDrained) {
  ASSERT_EQ(gateway->QueueMessage(Bulky()), 0);
  const int32_t first = gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit);
  ASSERT_GT(first, 0);
  ASSERT_TRUE(gateway->MessageIOGateway::HasPendingOutput()) << "the socket took 4 MiB at once";

  // The peer stalls: changes only overwrite each other, nothing else is queued.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(gateway->AddPendingValue(L(int16_t(i % 10)), F(float(i) / 100.0f)), 0);
    (void)gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit);
    EXPECT_EQ(gateway->GetOutgoingMessageQueue().GetNumItems(), 0u);
  }
  EXPECT_EQ(gateway->GetNumPendingValues(), 10u);

  // The peer reads; the bulky message completes, then the values follow as one reply.
  std::vector<MessageRef> received;
  std::thread reader([&] {
    for (int n = 0; n < 2; ++n) {
      MessageRef msg = peer.Receive();
      if (!msg) return;
      received.push_back(msg);
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + test::kDeadline;
  while (gateway->HasPendingOutput() && std::chrono::steady_clock::now() < deadline) {
    if (gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit) < 0) break;
    std::this_thread::yield();
  }
  reader.join();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0]->what, kOther) << "values overtook the message queued before them";
  const std::map<std::string, std::string> expected{{"L0", "0.90"}, {"L1", "0.91"}, {"L2", "0.92"}, {"L3", "0.93"},
                                                    {"L4", "0.94"}, {"L5", "0.95"}, {"L6", "0.96"}, {"L7", "0.97"},
                                                    {"L8", "0.98"}, {"L9", "0.99"}};
  EXPECT_EQ(Pairs(*received[1]), expected);
}

TEST_F(MixerIOMessageGatewayTest, OneWriteCallSendsTheQueueAndThenTheValues) {
  ASSERT_EQ(gateway->QueueMessage(ObtainMessageFromPool(kOther)), 0);
  ASSERT_EQ(gateway->AddPendingValue(L(4), F(0.5f)), 0);
  ASSERT_GT(gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit), 0);
  EXPECT_FALSE(gateway->HasPendingOutput()) << "the reply made after the queue drained was left for another call";
  const MessageRef first = peer.Receive();
  const MessageRef second = peer.Receive();
  ASSERT_TRUE(first.IsValid());
  ASSERT_TRUE(second.IsValid());
  EXPECT_EQ(first->what, kOther);
  EXPECT_EQ(Pairs(*second), (std::map<std::string, std::string>{{"L4", "0.50"}}));
}

TEST_F(MixerIOMessageGatewayTest, ReplyIsByteForByteTheArchiveOfTheTableSets) {
  // The reply a general sender makes of the same entries: a table address set and a
  // table value set over one address-keyed table, archived by CreateAddressValueMessage.
  const std::vector<std::pair<ControlPointAddress, ControlPointValue>> puts{
      {L(3), F(0.25f)},
      {ControlPointAddress(-7, 300, 2, 0, 9), ControlPointValue(int64_t(-5))},
      {L(1), ControlPointValue("text")},
      {L(2), F(0.5f)},  // equal neighbours: a repeat byte in the values block
      {L(4), F(0.5f)},
      {L(5), F(0.5f)},
      {L(3), ControlPointValue(true)},  // replaces, keeps its first place
      {ControlPointAddress(1, 2, 3, 4, 5), ControlPointValue(int32_t(70000))},
      {L(6), ControlPointValue()},
  };
  Hashtable<ControlPointAddress, ControlPointValue> table;
  for (const auto& [address, value] : puts) {
    ASSERT_EQ(gateway->AddPendingValue(address, value), 0);
    ASSERT_EQ(table.PutValue(address, value), 0);
  }
  TableAddressSet<ControlPointValue> addresses(&table);
  TableValueSet<ControlPointAddress> values(&table);
  const MessageRef expected = CreateAddressValueMessage(kMixerValueUpdatesCode, &addresses, &values);
  ASSERT_TRUE(expected.IsValid());

  ASSERT_EQ(gateway->FlushPendingValues(), 0);
  ASSERT_EQ(gateway->GetOutgoingMessageQueue().GetNumItems(), 1u);
  const MessageRef reply = gateway->GetOutgoingMessageQueue()[0];
  ASSERT_EQ(reply->FlattenedSize(), expected->FlattenedSize());
  std::vector<uint8_t> got(reply->FlattenedSize());
  std::vector<uint8_t> want(expected->FlattenedSize());
  reply->Flatten(got.data());
  expected->Flatten(want.data());
  EXPECT_EQ(got, want);
  EXPECT_EQ(gateway->GetNumPendingValues(), 0u);
}

// A numbered pass of four values, as a gateway hands it to its subscribers.
ValueBurstRef FourValueBurst() {
  ValueBurstRef burst(new ValueBurst);
  const std::vector<std::pair<ControlPointAddress, ControlPointValue>> entries{
      {L(3), F(0.25f)}, {L(1), ControlPointValue("text")}, {L(2), F(0.5f)}, {L(4), ControlPointValue(int32_t(-5))}};
  for (const auto& [address, value] : entries) EXPECT_GE(burst->Append(address, value), 0);
  return burst;
}

std::vector<uint8_t> FlatBytes(const Message& msg) {
  std::vector<uint8_t> bytes(msg.FlattenedSize());
  msg.Flatten(bytes.data());
  return bytes;
}

TEST_F(MixerIOMessageGatewayTest, ClientsToldTheSamePositionsOfAPassShareOneReply) {
  const ValueBurstRef burst = FourValueBurst();
  Ref<MixerIOMessageGateway> other(new MixerIOMessageGateway(kMixerValueUpdatesCode));
  Ref<MixerIOMessageGateway> fewer(new MixerIOMessageGateway(kMixerValueUpdatesCode));
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_EQ(gateway->AddBurstValue(*burst, i), 0);
    ASSERT_EQ(other->AddBurstValue(*burst, i), 0);
    if (i != 1) ASSERT_EQ(fewer->AddBurstValue(*burst, i), 0);
  }
  EXPECT_EQ(gateway->GetNumPendingValues(), 4u);
  EXPECT_TRUE(gateway->HasPendingOutput());
  ASSERT_EQ(gateway->FlushPendingValues(), 0);
  ASSERT_EQ(other->FlushPendingValues(), 0);
  ASSERT_EQ(fewer->FlushPendingValues(), 0);
  ASSERT_EQ(gateway->GetOutgoingMessageQueue().GetNumItems(), 1u);
  ASSERT_EQ(other->GetOutgoingMessageQueue().GetNumItems(), 1u);
  ASSERT_EQ(fewer->GetOutgoingMessageQueue().GetNumItems(), 1u);
  const MessageRef shared = gateway->GetOutgoingMessageQueue()[0];
  EXPECT_EQ(other->GetOutgoingMessageQueue()[0].GetItem(), shared.GetItem()) << "the same reply was made twice";
  EXPECT_NE(fewer->GetOutgoingMessageQueue()[0].GetItem(), shared.GetItem());

  // Each is what a general sender makes of its own entries.
  const auto archive = [](std::initializer_list<std::pair<ControlPointAddress, ControlPointValue>> entries) {
    Hashtable<ControlPointAddress, ControlPointValue> table;
    for (const auto& [address, value] : entries) EXPECT_EQ(table.PutValue(address, value), 0);
    TableAddressSet<ControlPointValue> addresses(&table);
    TableValueSet<ControlPointAddress> values(&table);
    return FlatBytes(*CreateAddressValueMessage(kMixerValueUpdatesCode, &addresses, &values));
  };
  EXPECT_EQ(FlatBytes(*shared), archive({{L(3), F(0.25f)},
                                         {L(1), ControlPointValue("text")},
                                         {L(2), F(0.5f)},
                                         {L(4), ControlPointValue(int32_t(-5))}}));
  EXPECT_EQ(FlatBytes(*fewer->GetOutgoingMessageQueue()[0]),
            archive({{L(3), F(0.25f)}, {L(2), F(0.5f)}, {L(4), ControlPointValue(int32_t(-5))}}));
  EXPECT_EQ(gateway->GetNumPendingValues(), 0u);

  // The peer reads the shared reply's bytes like any other.
  WriteAll();
  const MessageRef reply = peer.Receive();
  ASSERT_TRUE(reply.IsValid());
  EXPECT_EQ(Pairs(*reply),
            (std::map<std::string, std::string>{{"L1", "'text'"}, {"L2", "0.50"}, {"L3", "0.25"}, {"L4", "-5i"}}));
}

TEST_F(MixerIOMessageGatewayTest, PassPositionsAndPlainValuesConflateAsPlainValuesDo) {
  // Each row is one order in which a slow client gets values of passes and plain ones
  // before it drains: every address keeps its first place and its newest value.
  struct Step {
    int burst;  // 0: plain
    uint32_t position;
    ControlPointAddress address;
    float value;
  };
  struct Row {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> names;
    std::map<std::string, std::string> pairs;
  };
  const std::vector<Row> rows{
      {"PlainAfterPass", {{1, 0, L(3), 0}, {1, 2, L(2), 0}, {0, 0, L(3), 0.75f}}, {"L3", "L2"},
       {{"L3", "0.75"}, {"L2", "0.50"}}},
      {"PassAfterPlain", {{0, 0, L(2), 0.75f}, {1, 0, L(3), 0}, {1, 2, L(2), 0}}, {"L2", "L3"},
       {{"L2", "0.50"}, {"L3", "0.25"}}},
      {"SecondPass", {{1, 0, L(3), 0}, {1, 2, L(2), 0}, {2, 0, L(3), 0}, {2, 3, L(4), 0}}, {"L3", "L2", "L4"},
       {{"L3", "0.25"}, {"L2", "0.50"}, {"L4", "-5i"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gateway->DiscardQueuedOutput();
    const ValueBurstRef bursts[3] = {ValueBurstRef(), FourValueBurst(), FourValueBurst()};
    for (const Step& step : row.steps) {
      if (step.burst == 0) {
        ASSERT_EQ(gateway->AddPendingValue(step.address, F(step.value)), 0);
      } else {
        ASSERT_EQ(gateway->AddBurstValue(*bursts[step.burst], step.position), 0);
      }
    }
    EXPECT_EQ(gateway->GetNumPendingValues(), uint32_t(row.names.size()));
    ASSERT_EQ(gateway->FlushPendingValues(), 0);
    ASSERT_EQ(gateway->GetOutgoingMessageQueue().GetNumItems(), 1u);
    const MessageRef reply = gateway->GetOutgoingMessageQueue()[0];
    const ControlPointAddressSetRef a = GetArchivedAddressSet(*reply, 0);
    ASSERT_TRUE(a.IsValid());
    EXPECT_EQ(gwtest::Names(*a), row.names);
    EXPECT_EQ(Pairs(*reply), row.pairs);
  }
}

TEST_F(MixerIOMessageGatewayTest, DiscardingOutputForgetsWaitingPassPositions) {
  const ValueBurstRef burst = FourValueBurst();
  ASSERT_EQ(gateway->AddBurstValue(*burst, 0), 0);
  gateway->DiscardQueuedOutput();
  EXPECT_EQ(gateway->GetNumPendingValues(), 0u);
  EXPECT_FALSE(gateway->HasPendingOutput());
  EXPECT_EQ(burst->GetRefCount(), 1) << "the discarded positions still hold their pass";
}

TEST_F(MixerIOMessageGatewayTest, FlushWithNothingWaitingQueuesNothing) {
  EXPECT_EQ(gateway->FlushPendingValues(), -1);
  EXPECT_EQ(gateway->GetOutgoingMessageQueue().GetNumItems(), 0u);
  EXPECT_FALSE(gateway->HasPendingOutput());
}

TEST_F(MixerIOMessageGatewayTest, DiscardingOutputForgetsWaitingValues) {
  ASSERT_EQ(gateway->AddPendingValue(L(1), F(0.5f)), 0);
  ASSERT_EQ(gateway->QueueMessage(ObtainMessageFromPool(kOther)), 0);
  gateway->DiscardQueuedOutput();
  EXPECT_EQ(gateway->GetNumPendingValues(), 0u);
  EXPECT_FALSE(gateway->HasPendingOutput());
}

}  // namespace
}  // namespace msgkit
