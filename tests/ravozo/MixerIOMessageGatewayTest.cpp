// MixerIOMessageGatewayTest.cpp — coalesced value replies over a real socket pair.
#include "ravozo/MixerIOMessageGateway.h"

#include "automation/BasicControlPointValueUpdateGateway.h"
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
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace msgkit {
namespace {

using gwtest::F;
using gwtest::L;
using mixtest::Pairs;
using test::TestClient;

// Any code other than the one the gateways here are built with, so that a test can tell an
// ordinary queued message from a reply made of waiting values.
constexpr uint32_t kOther = MakeTypeCode("ovr2");

// The gateway on one end of a socket pair, the reading peer on the other.
class MixerIOMessageGatewayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int32_t a = -1;
    int32_t b = -1;
    ASSERT_EQ(CreateConnectedSocketPair(&a, &b), 0);
    gateway = Ref<MixerIOMessageGateway>(new MixerIOMessageGateway(kMixerValueUpdatesCode));
    // The tests play a stalled peer simply by not reading, on the same thread that writes. A write
    // must therefore return when the socket is full instead of blocking.
    gateway->ReplaceDataIO(DataIORef(new TCPSocketDataIO(a, false)));
    peer.Adopt(b);
  }
  // Writes until the gateway has nothing left or the socket stops taking bytes.
  void WriteAll() {
    for (int i = 0; i < 1000 && gateway->HasPendingOutput(); ++i) {
      const int32_t written = gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit);
      ASSERT_GE(written, 0);
      // 0 means that the socket is full, which is no error, while a negative result is one. The
      // limit of 1000 rounds keeps a gateway that keeps reporting output from holding up the test.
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
  // Counts addresses, not updates: 101 calls leave two entries, and L1 holds the last one written,
  // 99 / 100 = 0.99.
  EXPECT_EQ(gateway->GetNumPendingValues(), 2u);
  // Nothing has been queued yet. Waiting values must count as output by themselves, or a loop that
  // asks this before writing would leave them unsent.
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
  // Pairs gives a sorted map, which hides the order, so the address set is read from the reply
  // itself. L3 was told first and again last: it takes the newer value but stays ahead of L1.
  EXPECT_EQ(gwtest::Names(*a), (std::vector<std::string>{"L3", "L1"}));
}

TEST_F(MixerIOMessageGatewayTest, ValuesWaitBehindAHalfWrittenMessageAndFollowItOnceDrained) {
  ASSERT_EQ(gateway->QueueMessage(Bulky()), 0);
  const int32_t first = gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit);
  ASSERT_GT(first, 0);
  // The qualified call asks the base class, which knows about messages but not about waiting
  // values. A true result therefore means that the bulky message is still partly unwritten, the
  // state the rest of the test depends on.
  ASSERT_TRUE(gateway->MessageIOGateway::HasPendingOutput()) << "the socket took 4 MiB at once";

  // The peer stalls: changes only overwrite each other, nothing else is queued.
  for (int i = 0; i < 100; ++i) {
    // The index runs through L0 to L9 ten times. Only the last round, i = 90 to 99, survives,
    // which gives the values 0.90 to 0.99 expected at the end.
    ASSERT_EQ(gateway->AddPendingValue(L(int16_t(i % 10)), F(float(i) / 100.0f)), 0);
    (void)gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit);
    // The half-written message has already left the queue, so an empty queue shows that no reply
    // was made while it was still going out. A reply made early would fix values that may change
    // before it can be sent.
    EXPECT_EQ(gateway->GetOutgoingMessageQueue().GetNumItems(), 0u);
  }
  EXPECT_EQ(gateway->GetNumPendingValues(), 10u);

  // The peer reads; the bulky message completes, then the values follow as one reply.
  std::vector<MessageRef> received;
  // Reading has to run beside the writing, since neither side can finish alone once the socket's
  // buffers are full. `received` belongs to this thread until the join below.
  std::thread reader([&] {
    for (int n = 0; n < 2; ++n) {
      MessageRef msg = peer.Receive();
      if (!msg) return;
      received.push_back(msg);
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + test::kDeadline;
  // Bounded by a deadline, so a gateway that stops making progress fails the checks below rather
  // than spinning for ever.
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

// Values are turned into a reply only when the queue has drained, which here happens in the middle
// of a write call. The same call then has to go on with that reply; a caller that writes once per
// wake-up would otherwise leave it behind.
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

// Takes the value by copy, so the caller's own is untouched. It serves to make values that compare
// alike but carry different auxiliary words.
ControlPointValue ReplyValueWithWord(ControlPointValue value, int32_t word) {
  value.SetAuxiliaryWord(word);
  return value;
}

// The puts are applied in order, and an address that appears twice replaces its earlier value.
struct ReplyEntriesRow {
  const char* name;
  std::vector<std::pair<ControlPointAddress, ControlPointValue>> puts;
};

TEST_F(MixerIOMessageGatewayTest, ReplyIsByteForByteTheArchiveOfTheTableSets) {
  // The reply a general sender makes of the same entries: a table address set and a
  // table value set over one address-keyed table, archived by CreateAddressValueMessage.
  // Numbers alone are written into room for their longest forms and trimmed; a text
  // among them takes the checked, measured path.
  const ReplyEntriesRow rows[] = {
      {"with a text",
       {
           {L(3), F(0.25f)},
           {ControlPointAddress(-7, 300, 2, 0, 9), ControlPointValue(int64_t(-5))},
           {L(1), ControlPointValue("text")},
           {L(2), F(0.5f)},  // equal neighbours: a repeat byte in the values block
           {L(4), F(0.5f)},
           {L(5), F(0.5f)},
           {L(3), ControlPointValue(true)},  // replaces, keeps its first place
           {ControlPointAddress(1, 2, 3, 4, 5), ControlPointValue(int32_t(70000))},
           {L(6), ControlPointValue()},
       }},
      {"numbers only",
       {
           {L(1), ReplyValueWithWord(ControlPointValue(int64_t(-5)), 7)},  // the longest form
           {L(2), ControlPointValue(int64_t(1) << 40)},
           {L(3), F(0.5f)},
           {L(4), F(0.5f)},
           {L(5), ReplyValueWithWord(F(0.5f), 1)},  // equal, another word: no repeat
           {L(6), ControlPointValue(false)},
           {L(7), ControlPointValue()},
           {ControlPointAddress(-7, 300, 2, 0, 9), ControlPointValue(int32_t(-70000))},
       }},
  };
  for (const ReplyEntriesRow& row : rows) {
    SCOPED_TRACE(row.name);
    Hashtable<ControlPointAddress, ControlPointValue> table;
    // Gateway and table get the same puts in the same order. The table must keep a replaced
    // address at its first place, as the gateway does, or the two archives would differ in order
    // alone.
    for (const auto& [address, value] : row.puts) {
      ASSERT_EQ(gateway->AddPendingValue(address, value), 0);
      ASSERT_EQ(table.PutValue(address, value), 0);
    }
    TableAddressSet<ControlPointValue> addresses(&table);
    TableValueSet<ControlPointAddress> values(&table);
    const MessageRef expected = CreateAddressValueMessage(kMixerValueUpdatesCode, &addresses, &values);
    ASSERT_TRUE(expected.IsValid());

    // Removes the reply of the row before, so that the queue holds exactly this row's reply when
    // it is counted and read.
    gateway->GetOutgoingMessageQueue().RemoveAllItems();
    ASSERT_EQ(gateway->FlushPendingValues(), 0);
    ASSERT_EQ(gateway->GetOutgoingMessageQueue().GetNumItems(), 1u);
    const MessageRef reply = gateway->GetOutgoingMessageQueue()[0];
    // The sizes are compared with an ASSERT first, which gives a clearer failure than two long
    // byte lists of different length.
    ASSERT_EQ(reply->FlattenedSize(), expected->FlattenedSize());
    std::vector<uint8_t> got(reply->FlattenedSize());
    std::vector<uint8_t> want(expected->FlattenedSize());
    reply->Flatten(got.data());
    expected->Flatten(want.data());
    EXPECT_EQ(got, want);
    EXPECT_EQ(gateway->GetNumPendingValues(), 0u);
  }
}

// A numbered pass of four values, as a gateway hands it to its subscribers.
ValueBurstRef FourValueBurst() {
  // The tests below name these entries by position: 0 is L3 = 0.25, 1 is L1 = "text", 2 is L2 =
  // 0.5 and 3 is L4 = -5. The addresses are deliberately out of numeric order, so a reply sorted
  // by address can be told from one in the pass's order. Changing an entry here changes what those
  // tests expect.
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
  // These two have no socket. Their replies are looked at in the queue, and only `gateway` can be
  // written out to the peer.
  Ref<MixerIOMessageGateway> other(new MixerIOMessageGateway(kMixerValueUpdatesCode));
  Ref<MixerIOMessageGateway> fewer(new MixerIOMessageGateway(kMixerValueUpdatesCode));
  for (uint32_t i = 0; i < 4; ++i) {
    ASSERT_EQ(gateway->AddBurstValue(*burst, i), 0);
    ASSERT_EQ(other->AddBurstValue(*burst, i), 0);
    // Leaves out position 1, the text, so this client's reply has to differ from the shared one.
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
  // Compares the message objects, not their contents: equal copies would fail. One object means
  // that the reply was built once for both clients.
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
    // For 1 or 2 this picks the pass and `position` the entry in it; `address` then merely tells
    // the reader which entry that is. For 0 only `address` and `value` are used.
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
    // The fixture's gateway serves all rows, so whatever the previous row left waiting or queued
    // is dropped first.
    gateway->DiscardQueuedOutput();
    // Index 0 is left empty so that a step's burst number can be used as it is. The other two hold
    // equal entries but are separate objects, so they count as two passes.
    const ValueBurstRef bursts[3] = {ValueBurstRef(), FourValueBurst(), FourValueBurst()};
    for (const Step& step : row.steps) {
      if (step.burst == 0) {
        ASSERT_EQ(gateway->AddPendingValue(step.address, F(step.value)), 0);
      } else {
        ASSERT_EQ(gateway->AddBurstValue(*bursts[step.burst], step.position), 0);
      }
    }
    // Steps on the same address count once. "SecondPass" has four steps but three addresses,
    // because L3 comes in both passes.
    EXPECT_EQ(gateway->GetNumPendingValues(), uint32_t(row.names.size()));
    ASSERT_EQ(gateway->FlushPendingValues(), 0);
    ASSERT_EQ(gateway->GetOutgoingMessageQueue().GetNumItems(), 1u);
    const MessageRef reply = gateway->GetOutgoingMessageQueue()[0];
    const ControlPointAddressSetRef a = GetArchivedAddressSet(*reply, 0);
    ASSERT_TRUE(a.IsValid());
    // The list of names checks the order and the pairs below check the values. In "PassAfterPlain"
    // L2 is told first as 0.75 and then as 0.50 by the pass: it keeps the first place and takes
    // the newer value.
    EXPECT_EQ(gwtest::Names(*a), row.names);
    EXPECT_EQ(Pairs(*reply), row.pairs);
  }
}

Ref<const BurstPositions> PositionsRun(std::initializer_list<uint32_t> positions) {
  Ref<BurstPositions> run(new BurstPositions);
  for (uint32_t position : positions) EXPECT_EQ(run->items.AppendItem(position), 0);
  // Handed out as const because several clients may hold the same run. When this function returns,
  // its own reference is gone and the caller holds the only one, which the count in a later test
  // relies on.
  return Ref<const BurstPositions>(run.GetItem());
}

TEST_F(MixerIOMessageGatewayTest, RunsOfAPassKeepTheOrderTheyWereToldIn) {
  // A client in several subscriber groups gets one run per group after the pass, plus
  // single positions or plain values: its reply lists the addresses as if each had been
  // told on its own, in the pass's order, newest value per address.
  struct Step {
    int burst;  // 0: plain value
    // The number of positions selects the call: a single one goes through AddBurstValue and
    // several through AddBurstRun.
    std::vector<uint32_t> positions;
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
      {"OneRun", {{1, {0, 2, 3}, L(0), 0}}, {"L3", "L2", "L4"}, {{"L3", "0.25"}, {"L2", "0.50"}, {"L4", "-5i"}}},
      {"TwoRunsMerged", {{1, {1, 3}, L(0), 0}, {1, {0, 2}, L(0), 0}}, {"L3", "L1", "L2", "L4"},
       {{"L3", "0.25"}, {"L1", "'text'"}, {"L2", "0.50"}, {"L4", "-5i"}}},
      {"PositionThenRun", {{1, {2}, L(0), 0}, {1, {0, 3}, L(0), 0}}, {"L3", "L2", "L4"},
       {{"L3", "0.25"}, {"L2", "0.50"}, {"L4", "-5i"}}},
      {"RunThenPlain", {{1, {0, 2}, L(0), 0}, {0, {}, L(3), 0.75f}}, {"L3", "L2"}, {{"L3", "0.75"}, {"L2", "0.50"}}},
      {"PlainThenRun", {{0, {}, L(2), 0.75f}, {1, {0, 2}, L(0), 0}}, {"L2", "L3"}, {{"L2", "0.50"}, {"L3", "0.25"}}},
      {"RunsOfTwoPasses", {{1, {0, 2}, L(0), 0}, {2, {0, 3}, L(0), 0}}, {"L3", "L2", "L4"},
       {{"L3", "0.25"}, {"L2", "0.50"}, {"L4", "-5i"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gateway->DiscardQueuedOutput();
    // Passes 1 and 2 have equal contents but are different objects. Runs of one pass are merged by
    // position, while a second pass adds its new addresses behind those already waiting, as
    // "RunsOfTwoPasses" shows.
    const ValueBurstRef bursts[3] = {ValueBurstRef(), FourValueBurst(), FourValueBurst()};
    for (const Step& step : row.steps) {
      if (step.burst == 0) {
        ASSERT_EQ(gateway->AddPendingValue(step.address, F(step.value)), 0);
      } else if (step.positions.size() == 1) {
        ASSERT_EQ(gateway->AddBurstValue(*bursts[step.burst], step.positions[0]), 0);
      } else {
        Ref<BurstPositions> run(new BurstPositions);
        for (uint32_t position : step.positions) ASSERT_EQ(run->items.AppendItem(position), 0);
        ASSERT_EQ(gateway->AddBurstRun(*bursts[step.burst], Ref<const BurstPositions>(run.GetItem())), 0);
        // The gateway may have to merge runs, {1, 3} with {0, 2} into 0, 1, 2, 3 for example. It
        // must do so in a list of its own, since other clients can be holding this one.
        EXPECT_EQ(run->items.GetNumItems(), uint32_t(step.positions.size())) << "a shared run was changed";
      }
    }
    EXPECT_EQ(gateway->GetNumPendingValues(), uint32_t(row.names.size()));
    ASSERT_EQ(gateway->FlushPendingValues(), 0);
    ASSERT_EQ(gateway->GetOutgoingMessageQueue().GetNumItems(), 1u);
    const MessageRef reply = gateway->GetOutgoingMessageQueue()[0];
    const ControlPointAddressSetRef a = GetArchivedAddressSet(*reply, 0);
    ASSERT_TRUE(a.IsValid());
    // In "TwoRunsMerged" positions 1 and 3 were told first, yet the names follow the pass: L3, L1,
    // L2, L4. In "PlainThenRun" the plain L2 came before the run and stays ahead of L3.
    EXPECT_EQ(gwtest::Names(*a), row.names);
    EXPECT_EQ(Pairs(*reply), row.pairs);
  }
}

TEST_F(MixerIOMessageGatewayTest, ClientsGivenTheSameRunShareItAndOneReply) {
  const ValueBurstRef burst = FourValueBurst();
  const Ref<const BurstPositions> run = PositionsRun({0, 1, 3});
  Ref<MixerIOMessageGateway> other(new MixerIOMessageGateway(kMixerValueUpdatesCode));
  Ref<MixerIOMessageGateway> single(new MixerIOMessageGateway(kMixerValueUpdatesCode));
  ASSERT_EQ(gateway->AddBurstRun(*burst, run), 0);
  ASSERT_EQ(other->AddBurstRun(*burst, run), 0);
  for (uint32_t position : {0u, 1u, 3u}) ASSERT_EQ(single->AddBurstValue(*burst, position), 0);
  // One reference is the test's own and one each belongs to `gateway` and `other`. The third
  // client was told position by position and does not hold this run. A lower count would mean that
  // a client had made a copy.
  EXPECT_EQ(run->GetRefCount(), 3) << "a client copied the shared run";
  EXPECT_EQ(gateway->GetNumPendingValues(), 3u);
  ASSERT_EQ(gateway->FlushPendingValues(), 0);
  ASSERT_EQ(other->FlushPendingValues(), 0);
  ASSERT_EQ(single->FlushPendingValues(), 0);
  const MessageRef shared = gateway->GetOutgoingMessageQueue()[0];
  EXPECT_EQ(other->GetOutgoingMessageQueue()[0].GetItem(), shared.GetItem()) << "the same reply was made twice";
  // Told one by one, the same positions find the same reply, byte for byte.
  EXPECT_EQ(single->GetOutgoingMessageQueue()[0].GetItem(), shared.GetItem());
  EXPECT_EQ(Pairs(*shared), (std::map<std::string, std::string>{{"L3", "0.25"}, {"L1", "'text'"}, {"L4", "-5i"}}));
}

TEST_F(MixerIOMessageGatewayTest, DiscardingOutputForgetsWaitingPassPositions) {
  const ValueBurstRef burst = FourValueBurst();
  ASSERT_EQ(gateway->AddBurstValue(*burst, 0), 0);
  gateway->DiscardQueuedOutput();
  EXPECT_EQ(gateway->GetNumPendingValues(), 0u);
  EXPECT_FALSE(gateway->HasPendingOutput());
  // Only the local reference is left. A gateway that kept the pass would hold on to its memory for
  // a client that no longer wants it.
  EXPECT_EQ(burst->GetRefCount(), 1) << "the discarded positions still hold their pass";
}

TEST_F(MixerIOMessageGatewayTest, FlushWithNothingWaitingQueuesNothing) {
  // The failure code tells the caller that no reply was made; StallableClient::Serve below uses it
  // to decide whether there is more to read. An empty reply must not be queued in its place.
  EXPECT_EQ(gateway->FlushPendingValues(), -1);
  EXPECT_EQ(gateway->GetOutgoingMessageQueue().GetNumItems(), 0u);
  EXPECT_FALSE(gateway->HasPendingOutput());
}

TEST_F(MixerIOMessageGatewayTest, DiscardingOutputForgetsWaitingValues) {
  ASSERT_EQ(gateway->AddPendingValue(L(1), F(0.5f)), 0);
  ASSERT_EQ(gateway->QueueMessage(ObtainMessageFromPool(kOther)), 0);
  // Has to drop both kinds of output, the queued message and the value that has not yet become a
  // reply. HasPendingOutput would stay true if either were left.
  gateway->DiscardQueuedOutput();
  EXPECT_EQ(gateway->GetNumPendingValues(), 0u);
  EXPECT_FALSE(gateway->HasPendingOutput());
}

// A client of a basic gateway: its values go through a reply gateway whose queue the
// test holds as a stalled socket would (the first reply stays half written, values wait
// behind it) and empties as a reading peer does; `seen` is what the peer has decoded.
class StallableClient : public IControlPointValueSubscriber {
 public:
  explicit StallableClient(IControlPointValueUpdateGateway* gateway) : IControlPointValueSubscriber(gateway) {
    // With this set, a client may be handed all its positions of a pass in one call. The three
    // call-backs below pass on to the three ways of adding values to the reply gateway, so the
    // test covers them mixed in one client.
    SetTakesBurstRuns(true);  // as the mixer's client sessions do
  }
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override {
    EXPECT_EQ(io->AddPendingValue(address, value), 0);
  }
  void ControlPointValueInBurst(const ValueBurst& burst, uint32_t position) override {
    EXPECT_EQ(io->AddBurstValue(burst, position), 0);
  }
  void ControlPointValuesInBurst(const ValueBurst& burst, const Ref<const BurstPositions>& positions) override {
    EXPECT_EQ(io->AddBurstRun(burst, positions), 0);
  }
  // One turn of the session's loop.
  void Serve() {
    if (stalled) {
      // While stalled, at most one reply is made, and it stays in the queue as the half-written
      // one would. Later values then wait in the gateway and overwrite each other, the state the
      // test is after.
      if (io->GetOutgoingMessageQueue().IsEmpty()) (void)io->FlushPendingValues();
      return;
    }
    Read();
    // A reply already in the queue is older than the waiting values, so it must be read first.
    // Only then are the waiting values turned into a reply and read; in the reverse order old
    // values could end up in `seen`.
    if (io->FlushPendingValues() == 0) Read();
  }

  Ref<MixerIOMessageGateway> io{new MixerIOMessageGateway(kMixerValueUpdatesCode)};
  std::map<std::string, std::string> seen;
  std::set<int16_t> subscribed;
  // The client's `seen` may lag behind for these addresses, so the final comparison leaves them
  // out.
  std::set<int16_t> wrote;  // addresses it set itself: it is not told its own write
  bool stalled = false;

 private:
  void Read() {
    MessageRef reply;
    while (io->GetOutgoingMessageQueue().RemoveHeadItem(reply) == 0) {
      // Replies are taken from the head, oldest first, so a later value of an address replaces the
      // earlier one.
      for (const auto& [name, value] : Pairs(*reply)) seen[name] = value;
    }
  }
};

// A subscriber told during the pass that writes again from its call-back.
class EchoingWriter : public IControlPointValueSubscriber {
 public:
  explicit EchoingWriter(IControlPointValueUpdateGateway* gateway) : IControlPointValueSubscriber(gateway) {}
  // Set after construction, because the function refers to objects that are made later; until then
  // updates are ignored.
  std::function<void()> onUpdate;
  void ControlPointValueUpdated(const ControlPointAddress&, const ControlPointValue&) override {
    if (onUpdate) onUpdate();
  }
};

TEST(MixerIOMessageGatewayFanoutTest, ClientsStalledAndResumedAmidChangingSubscriptionsEndOnTheNewestValues) {
  // Seeded shuffles of what a mixer sees: writes from nobody or from a client (which is
  // then not told), batches from the frame, a subscriber writing inside the pass,
  // clients subscribing and leaving addresses (so their groups change between and
  // during passes), stalling and reading on, and serving their sockets only now and
  // then. Once all read on, each client holds the mixer's value of every address it
  // subscribes to.
  constexpr int16_t kAddresses = 12;
  constexpr uint32_t kSeeds = 300;
  for (uint32_t seed = 1; seed <= kSeeds; ++seed) {
    SCOPED_TRACE(seed);
    // The standard fixes the raw numbers mt19937 yields for a seed, and the test reduces them with
    // % rather than a library distribution, whose results may differ between libraries. A seed
    // named in a failure can therefore be run again.
    std::mt19937 random(seed);
    gwtest::RecordingGateway target;
    // Declared before the clients and the echoing writer and thus destroyed after them, so the
    // gateway they subscribe to outlives them.
    BasicControlPointValueUpdateGateway mixer{nullptr, target.AsRef()};
    mixer.GatewayConnected();
    std::vector<std::unique_ptr<StallableClient>> clients;
    for (int i = 0; i < 5; ++i) clients.push_back(std::make_unique<StallableClient>(&mixer));
    // Counts up over all writes of a seed, including those made inside a pass. No two writes carry
    // the same value, so a stale value cannot be mistaken for the newest.
    int32_t next = 1;
    const auto someWrites = [&](int most, gwtest::Addresses& addresses, gwtest::Values& values) {
      // Yields 1 to `most` writes. An address may be drawn more than once in one call, which also
      // tests duplicates within a single set.
      for (int n = 1 + int(random() % uint32_t(most)); n > 0; --n) {
        ASSERT_EQ(addresses.GetAddresses().AppendItem(L(int16_t(random() % kAddresses))), 0);
        ASSERT_EQ(values.GetValues().AppendItem(ControlPointValue(next++)), 0);
      }
    };
    EchoingWriter echo(&mixer);
    bool echoing = false;
    echo.onUpdate = [&] {
      // The echo's write names no origin, so the echo is told of it as well. The flag stops that
      // from calling itself again without end, and the random draw lets about one update in four
      // through.
      if (echoing || random() % 4 != 0) return;
      echoing = true;
      gwtest::Addresses addresses{};
      gwtest::Values values{};
      someWrites(3, addresses, values);
      (void)mixer.SetControlPointValues(addresses, values, nullptr, 0);
      echoing = false;
    };
    // The echo subscribes in about half of the seeds; the others run without any write inside a
    // pass.
    if (random() % 2 == 0) {
      gwtest::Addresses all{};
      for (int16_t i = 0; i < kAddresses; ++i) ASSERT_EQ(all.GetAddresses().AppendItem(L(i)), 0);
      ASSERT_EQ(mixer.AddMixerSubscription(all, &echo), 0);
    }
    for (int step = 0; step < 150; ++step) {
      StallableClient& client = *clients[random() % clients.size()];
      // Ten equal chances are split by the ranges below: 0 to 2 write, 3 and 4 deliver a batch, 5
      // and 6 subscribe, 7 leaves all addresses and 8 and 9 switch the stall on or off.
      const uint32_t action = random() % 10;
      if (action < 3) {
        gwtest::Addresses addresses{};
        gwtest::Values values{};
        someWrites(6, addresses, values);
        StallableClient* origin = random() % 3 == 0 ? &client : nullptr;
        if (origin != nullptr) {
          for (uint32_t i = 0; i < addresses.GetAddresses().GetNumItems(); ++i) {
            // The third component is also what `subscribed` holds, so the two sets can be compared
            // at the end. Entries stay until the seed is over: one write of its own exempts the
            // address for this client, even if others write it later.
            origin->wrote.insert(addresses.GetAddresses()[i][2]);
          }
        }
        (void)mixer.SetControlPointValues(addresses, values, origin, 0);
      } else if (action < 5) {
        // Several single-value deliveries are put between the begin and the end, and some may name
        // the same address. Each batch opened here is closed in the same step.
        mixer.BeginIncomingBatch();
        for (int n = 1 + int(random() % 6); n > 0; --n) {
          mixer.DeliverValueUpdates(gwtest::Addresses{L(int16_t(random() % kAddresses))},
                                    gwtest::Values{ControlPointValue(next++)});
        }
        mixer.EndIncomingBatch();
      } else if (action < 7) {
        gwtest::Addresses addresses{};
        for (int n = 1 + int(random() % 4); n > 0; --n) {
          const int16_t i = int16_t(random() % kAddresses);
          ASSERT_EQ(addresses.GetAddresses().AppendItem(L(i)), 0);
          client.subscribed.insert(i);
        }
        ASSERT_EQ(mixer.AddMixerSubscription(addresses, &client), 0);
      } else if (action < 8) {
        // The test's own list and the mixer's subscriptions must change together. If this set kept
        // its entries, the end of the seed would ask for values the client is no longer told.
        client.subscribed.clear();
        (void)mixer.RemoveAllMixerSubscriptions(&client);
      } else {
        client.stalled = !client.stalled;
      }
      for (auto& each : clients) {
        // Each client is served on about one step in three, so values of several passes can gather
        // even for a client that is not stalled.
        if (random() % 3 == 0) each->Serve();
      }
    }
    for (auto& each : clients) {
      each->stalled = false;
      each->Serve();
      each->Serve();  // the reply that was half written, then what waited behind it
    }
    for (size_t c = 0; c < clients.size(); ++c) {
      SCOPED_TRACE("client " + std::to_string(c));
      StallableClient& client = *clients[c];
      for (int16_t i : client.subscribed) {
        if (client.wrote.count(i) != 0) continue;
        const ControlPointValue* held = mixer.GetCachedValue(L(i));
        ASSERT_NE(held, nullptr);
        if (held->GetType() == kValueTypeUnset) continue;  // subscribed anew and not answered yet
        const std::string name = "L" + std::to_string(i);
        // If the client has seen no value for this address, the lookup yields an empty text, which
        // does not match the mixer's value and so reports the loss.
        EXPECT_EQ(client.seen[name], gwtest::Text(*held)) << name;
      }
    }
    // Stops at the first failing seed, so the output holds one reproducible case and not hundreds
    // of follow-ups.
    if (HasFailure()) return;
    // Withdraws the subscriptions while clients and mixer both still exist; at the end of this
    // turn of the loop they are destroyed and the next seed starts afresh.
    for (auto& each : clients) (void)mixer.RemoveAllMixerSubscriptions(each.get());
    (void)mixer.RemoveAllMixerSubscriptions(&echo);
  }
}

}  // namespace
}  // namespace msgkit
