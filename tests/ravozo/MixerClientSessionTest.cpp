// MixerClientSessionTest.cpp — the server side of the mixer protocol, spoken by raw loopback clients.
#include "ravozo/MixerClientSession.h"

#include "db/OrvLogEntry.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/util/ByteBuffer.h"
#include "ravozo/MixerTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using gwtest::Addresses;
using gwtest::F;
using gwtest::L;
using gwtest::Values;
using mixtest::CodeOf;
using mixtest::MixerServerHarness;
using mixtest::Pairs;
using mixtest::ReceiveCode;
using mixtest::Request;
using mixtest::TableMixerSession;
using test::TestClient;
using PairMap = std::map<std::string, std::string>;
using Strings = std::vector<std::string>;

constexpr uint32_t kMarker = MakeTypeCode("tmrk");

// A server with a table mixer and two raw clients: "writer" and "watcher".
class MixerClientSessionTest : public ::testing::Test {
 protected:
  // The watcher connects second, and later tests rely on that when they take Client(1) for its
  // session. Connecting returns before the server has set up a session, hence the wait for two
  // clients.
  void SetUp() override {
    ASSERT_TRUE(writer.Connect(harness.port));
    ASSERT_TRUE(watcher.Connect(harness.port));
    ASSERT_TRUE(harness.WaitForClients(2));
  }
  // Waits until everything `client` sent before has been handled by the server.
  static void Sync(TestClient& client, std::vector<MessageRef>* skipped = nullptr) {
    // The ping follows the earlier requests in the same stream, so its pong marks their end.
    // Messages read on the way to the pong are used up; a test that needs to look at them passes
    // `skipped`.
    ASSERT_TRUE(client.SendWhat(kCommandPing).IsValid());
    ASSERT_TRUE(ReceiveCode(client, kResultPong, skipped).IsValid());
  }
  // Subscribes and returns the values the mixer answered with.
  static PairMap Subscribe(TestClient& client, std::initializer_list<ControlPointAddress> addresses) {
    EXPECT_TRUE(client.Send(Request(kMixerSubscribeCode, addresses)));
    const MessageRef reply = ReceiveCode(client, kMixerValueUpdatesCode);
    return reply ? Pairs(*reply) : PairMap{{"<none>", ""}};
  }
  // The next value reply of `client`.
  static PairMap NextValues(TestClient& client) {
    const MessageRef reply = ReceiveCode(client, kMixerValueUpdatesCode);
    return reply ? Pairs(*reply) : PairMap{{"<none>", ""}};
  }
  void Store(const ControlPointAddress& address, const ControlPointValue& value) {
    // The mixer belongs to the server's loop, so tests touch it only through OnLoop. Capturing by
    // reference relies on the call having finished when OnLoop returns.
    harness.OnLoop([&] { harness.Mixer()->Store(address, value); });
  }
  Strings MixerCalls() {
    Strings calls;
    // Copies the list on the loop's thread; the test then works on a snapshot that later requests
    // cannot change.
    harness.OnLoop([&] { calls = harness.Mixer()->calls; });
    return calls;
  }
  // The sessions live on the loop's thread and can go away when a client leaves. Call this from
  // inside OnLoop or WaitOnLoop and do not keep the pointer beyond that call; an index past the
  // last client gives nullptr.
  MixerClientSession* Client(size_t index) {
    std::vector<MixerClientSession*> clients = harness.Clients();
    return index < clients.size() ? clients[index] : nullptr;
  }

  // Declared before the clients and therefore destroyed after them, so the server is still there
  // while their sockets close.
  MixerServerHarness harness;
  TestClient writer;
  TestClient watcher;
};

TEST_F(MixerClientSessionTest, SubscriptionIsAnsweredWithTheStoredValuesAndFalseForNone) {
  Store(L(1), F(0.5f));
  EXPECT_EQ(Subscribe(watcher, {L(1), L(2)}), (PairMap{{"L1", "0.50"}, {"L2", "false"}}));
}

TEST_F(MixerClientSessionTest, SetReachesEverySubscriberButTheWriter) {
  (void)Subscribe(watcher, {L(1)});
  (void)Subscribe(writer, {L(1)});
  MessageRef set = Request(kMixerSetValuesCode, {L(1)}, {F(0.7f)});
  // The flags must reach the mixer unchanged: the recorded call at the end of the test reads
  // "flags=5".
  ASSERT_EQ(set->AppendInt32("flags", 5), 0);
  ASSERT_TRUE(writer.Send(set));
  // Waiting for the watcher's copy also proves that the first write has been fully handled before
  // the second one is sent.
  EXPECT_EQ(NextValues(watcher), (PairMap{{"L1", "0.70"}}));

  // The writer's next reply carries the watcher's write, not an echo of its own.
  ASSERT_TRUE(watcher.Send(Request(kMixerSetValuesCode, {L(1)}, {F(0.8f)})));
  EXPECT_EQ(NextValues(writer), (PairMap{{"L1", "0.80"}}));
  const Strings calls = MixerCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "Set L1 flags=5"), calls.end());
}

// The sum is made first and the bound applied to it. 0.5 + 0.7 = 1.2 is cut to 1.00, 0.5 - 0.9 =
// -0.4 is raised to 0.00, and 0.1 + 0.2 = 0.30 stays below its maximum of 1.0 and passes
// unchanged.
TEST_F(MixerClientSessionTest, AdjustAddsTheDeltaAndClampsToTheBounds) {
  struct Row {
    const char* name;
    float stored;
    float delta;
    const char* bound;  // "minv", "maxv" or none
    float limit;
    const char* expected;
  };
  const Row rows[] = {
      {"Unbounded", 0.25f, 0.5f, nullptr, 0.0f, "0.75"},
      {"ClampedToMaximum", 0.5f, 0.7f, "maxv", 1.0f, "1.00"},
      {"ClampedToMinimum", 0.5f, -0.9f, "minv", 0.0f, "0.00"},
      {"InsideTheMaximum", 0.1f, 0.2f, "maxv", 1.0f, "0.30"},
  };
  int16_t index = 10;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row takes a fresh address, L11 to L14, so the watcher's subscriptions from earlier rows
    // add nothing to the reply being checked.
    const ControlPointAddress address = L(++index);
    // The stored value has to be in place before the watcher subscribes. Subscribe then reads the
    // reply that carries it, and the next reply can only be the result of the adjustment.
    Store(address, F(row.stored));
    (void)Subscribe(watcher, {address});
    MessageRef adjust = Request(kMixerAdjustValuesCode, {address}, {F(row.delta)});
    if (row.bound != nullptr) {
      ASSERT_EQ(adjust->AppendMessage(row.bound, mixtest::ArchivedValues({F(row.limit)})), 0);
    }
    ASSERT_TRUE(writer.Send(adjust));
    EXPECT_EQ(NextValues(watcher), (PairMap{{gwtest::Name(address), row.expected}}));
  }
}

TEST_F(MixerClientSessionTest, CopyGivesEveryDestinationTheSourceValue) {
  Store(L(1), F(0.3f));
  (void)Subscribe(watcher, {L(2), L(3), L(4)});
  MessageRef copy = Request(kMixerCopyValuesCode, {L(1)});
  // Appends a second set under "a": the first one, from Request, holds the source and this one the
  // destinations. The one source value is given to all three.
  ASSERT_EQ(copy->AppendMessage("a", mixtest::ArchivedAddresses({L(2), L(3), L(4)})), 0);
  ASSERT_TRUE(writer.Send(copy));
  EXPECT_EQ(NextValues(watcher), (PairMap{{"L2", "0.30"}, {"L3", "0.30"}, {"L4", "0.30"}}));
}

TEST_F(MixerClientSessionTest, KeyedRequestIsAnsweredOnceWithItsKey) {
  Store(L(1), F(0.5f));
  MessageRef request = Request(kMixerKeyedRequestCode, {L(1), L(2)});
  ASSERT_EQ(request->AppendString("k", "abc"), 0);
  ASSERT_TRUE(writer.Send(request));
  const MessageRef reply = ReceiveCode(writer, kMixerKeyedValuesCode);
  ASSERT_TRUE(reply.IsValid());
  String key;
  ASSERT_EQ(reply->ReadString("k", 0, key), 0);
  EXPECT_STREQ(key.Cstr(), "abc");
  // L2 has no stored value and is left out of a keyed reply, whereas a subscription would have
  // answered it with "false".
  EXPECT_EQ(Pairs(*reply), (PairMap{{"L1", "0.50"}}));

  std::vector<MessageRef> skipped;
  // A second answer would have to arrive before this pong, so it would be among the skipped
  // messages.
  Sync(writer, &skipped);
  for (const MessageRef& m : skipped) EXPECT_NE(m->what, kMixerKeyedValuesCode) << "answered twice";
}

TEST_F(MixerClientSessionTest, RequestsMissingARequiredFieldChangeNothing) {
  (void)Subscribe(watcher, {L(1), L(9)});
  struct Row {
    const char* name;
    std::function<MessageRef()> make;
  };
  const Row rows[] = {
      {"SetWithoutValues", [] { return Request(kMixerSetValuesCode, {L(1)}); }},
      {"SetWithEmptyValueMessage",
       [] {
         // Here the "v" field is present but its message holds nothing, a different case from the
         // row above, where the field is missing altogether.
         MessageRef m = Request(kMixerSetValuesCode, {L(1)});
         (void)m->AppendMessage("v", ObtainMessageFromPool(0));
         return m;
       }},
      {"SetWithoutAddresses", [] { return Request(kMixerSetValuesCode, {}, {F(0.9f)}); }},
      {"AdjustWithoutDeltas", [] { return Request(kMixerAdjustValuesCode, {L(1)}); }},
      {"CopyWithoutDestinations", [] { return Request(kMixerCopyValuesCode, {L(9)}); }},
      {"VirtualSetWithoutValues", [] { return Request(kMixerSetVirtualValuesCode, {L(1)}); }},
      {"SubscribeWithoutAddresses", [] { return ObtainMessageFromPool(kMixerSubscribeCode); }},
      {"KeyedRequestWithoutKey", [] { return Request(kMixerKeyedRequestCode, {L(1)}); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(writer.Send(row.make()));
  }
  // A valid write after them: the watcher's next reply holds it alone.
  ASSERT_TRUE(writer.Send(Request(kMixerSetValuesCode, {L(9)}, {F(0.125f)})));
  // The watcher subscribes to L1 as well, so a change to it by one of the incomplete requests
  // would show up here or in the call list below. 0.125 is an exact binary fraction, and its
  // two-decimal text is rounded to the even digit, "0.12".
  EXPECT_EQ(NextValues(watcher), (PairMap{{"L9", "0.12"}}));
  std::vector<MessageRef> skipped;
  Sync(writer, &skipped);
  for (const MessageRef& m : skipped) EXPECT_NE(m->what, kMixerKeyedValuesCode);
  const Strings calls = MixerCalls();
  for (const std::string& call : calls) {
    // The "Add" calls come from the watcher's own subscription. Beyond those the mixer may have
    // seen just the one valid write, so a request that did reach it fails here even if it changed
    // no value.
    EXPECT_TRUE(call.rfind("Add", 0) == 0 || call == "Set L9") << call;
  }
}

// A set archive whose count claims 2^31-1 items in a few bytes: an address list ("csi1",
// field "cpas": the little-endian count 0x7FFFFFFF and one byte after it) or a value list
// ("cvi1", field "cpvs": repeat start and virtual count -1, then the same count and byte).
MessageRef CountLieArchive(const char* kind) {
  const bool values = std::string(kind) == "cvi1";
  const std::vector<uint8_t> lie =
      values ? std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x01}
             : std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x7F, 0x01};
  MessageRef archive = ObtainMessageFromPool(CodeOf(kind));
  const ByteBufferRef bytes = ObtainByteBufferFromPool(uint32_t(lie.size()), lie.data());
  // The field name has to go with the kind, "cpvs" for values and "cpas" for addresses, so that
  // the decoder gets as far as the count instead of finding no field.
  EXPECT_EQ(archive->AppendFlatReference(values ? "cpvs" : "cpas", FlatCountableRef(bytes)), 0);
  return archive;
}

TEST_F(MixerClientSessionTest, ASetClaimingMoreItemsThanAnySetMayHoldDropsTheClientWithALoggedError) {
  struct Row {
    const char* name;
    std::function<MessageRef()> make;
    const char* field;
  };
  const Row rows[] = {
      {"SubscribeAddressCount",
       [] {
         MessageRef m = ObtainMessageFromPool(kMixerSubscribeCode);
         (void)m->AppendMessage("a", CountLieArchive("csi1"));
         return m;
       },
       "\"ovt1\" request carries a set in \"a\" that claims more items"},
      {"SubscribeMultiSetNestingTheAddressCount",
       [] {
         // One record: size 5, kind "csi1" (0x63736931, little-endian), then the lie.
         const uint8_t record[] = {0x05, 0x00, 0x00, 0x00, 0x31, 0x69, 0x73, 0x63, 0xFF, 0xFF, 0xFF, 0x7F, 0x01};
         // The outer set itself claims nothing unusual; the oversized count sits in the set nested
         // inside it. The row shows that the limit is applied to nested sets too.
         MessageRef archive = ObtainMessageFromPool(CodeOf("csi4"));
         (void)archive->AppendFlatReference("cpas", FlatCountableRef(ObtainByteBufferFromPool(sizeof(record), record)));
         MessageRef m = ObtainMessageFromPool(kMixerSubscribeCode);
         (void)m->AppendMessage("a", archive);
         return m;
       },
       "\"ovt1\" request carries a set in \"a\" that claims more items"},
      {"SetAddressCount",
       [] {
         MessageRef m = Request(kMixerSetValuesCode, {}, {F(0.5f)});
         (void)m->AppendMessage("a", CountLieArchive("csi1"));
         return m;
       },
       "\"ovt4\" request carries a set in \"a\" that claims more items"},
      {"SetValueCount",
       [] {
         MessageRef m = Request(kMixerSetValuesCode, {L(1)});
         (void)m->AppendMessage("v", CountLieArchive("cvi1"));
         return m;
       },
       "\"ovt4\" request carries a set in \"v\" that claims more items"},
      {"AdjustMaximumCount",
       [] {
         // The addresses and deltas are well formed here, so the row fails on its optional bound
         // alone: bounds are checked like the required sets.
         MessageRef m = Request(kMixerAdjustValuesCode, {L(1)}, {F(0.1f)});
         (void)m->AppendMessage("maxv", CountLieArchive("cvi1"));
         return m;
       },
       "\"ovtF\" request carries a set in \"maxv\" that claims more items"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new log for each row, so a matching error line from an earlier row cannot satisfy this
    // one.
    test::LevelledLog log;
    TestClient attacker;
    ASSERT_TRUE(attacker.Connect(harness.port));
    // Wait for the third session first. Otherwise the wait for two clients further down could
    // succeed before this client had even been counted.
    ASSERT_TRUE(harness.WaitForClients(3));
    ASSERT_TRUE(attacker.Send(row.make()));
    // A write after the lie in the same stream must not run: the client is gone by then.
    ASSERT_TRUE(attacker.Send(Request(kMixerSetValuesCode, {L(7)}, {F(0.25f)})));
    EXPECT_TRUE(attacker.WaitForClose());
    EXPECT_FALSE(log.WaitForContaining(kLogError, row.field).empty());
    // Brings the count back to two before the next row adds its own client, and ensures the
    // dropped session is gone before the calls are read.
    EXPECT_TRUE(harness.WaitForClients(2));
    const Strings calls = MixerCalls();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "Set L7"), calls.end());
  }
  // The other clients are served as before.
  ASSERT_TRUE(writer.Send(Request(kMixerSetValuesCode, {L(9)}, {F(0.125f)})));
  Sync(writer);
  const Strings calls = MixerCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "Set L9"), calls.end());
}

// A request runs at once only while the session has time left in the current cycle; otherwise it
// is queued for later pulses. Setting the cycle's start to 0 forces that second path. All three
// requests go in during one OnLoop call, so no pulse can run between them and the count of 3 is
// exact.
TEST_F(MixerClientSessionTest, QueuedSubscriptionsRunInOrderOnLaterPulsesWhenTheSliceIsSpent) {
  harness.OnLoop([&] {
    MixerClientSession* client = Client(1);
    ASSERT_NE(client, nullptr);
    client->SetCycleStartTime(0);  // this cycle's slice is long spent
    for (int16_t i = 1; i <= 3; ++i) {
      client->MessageReceivedFromGateway(Request(kMixerSubscribeCode, {L(i)}), nullptr);
    }
    EXPECT_EQ(client->GetNumQueuedRequests(), 3u) << "a request ran outside its slice";
    EXPECT_TRUE(harness.Mixer()->calls.empty());
  });
  // The queue empties over later passes of the loop, so this asks again until it is empty rather
  // than expecting one pass to do it.
  ASSERT_TRUE(harness.WaitOnLoop([&] { return Client(1)->GetNumQueuedRequests() == 0; }));
  EXPECT_EQ(MixerCalls(), (Strings{"Add L1", "Add L2", "Add L3"}));
  PairMap seen;
  while (seen.size() < 3) {
    const PairMap next = NextValues(watcher);
    ASSERT_EQ(next.count("<none>"), 0u);
    seen.insert(next.begin(), next.end());
  }
  EXPECT_EQ(seen, (PairMap{{"L1", "false"}, {"L2", "false"}, {"L3", "false"}}));
}

TEST_F(MixerClientSessionTest, StopsReadingItsClientWhileTooManySubscriptionsWait) {
  harness.OnLoop([&] {
    MixerClientSession* client = Client(1);
    client->SetCycleStartTime(0);
    EXPECT_TRUE(client->WantsInput());
    const MessageRef request = Request(kMixerUnsubscribeCode, {L(1)});
    // One message object is passed in 10,000 times. With the slice spent, the requests pile up in
    // the queue, and the session answers by no longer asking for input, which leaves further
    // requests in the socket.
    for (int i = 0; i < 10'000; ++i) client->MessageReceivedFromGateway(request, nullptr);
    EXPECT_FALSE(client->WantsInput()) << "a burst of requests may pile up in the server's memory";
  });
  ASSERT_TRUE(harness.WaitOnLoop([&] { return Client(1)->GetNumQueuedRequests() == 0; }));
  // Reading has to resume once the queue is empty; a session that stayed closed to input would
  // leave its client unanswered for good.
  harness.OnLoop([&] { EXPECT_TRUE(Client(1)->WantsInput()); });
}

TEST_F(MixerClientSessionTest, UnsubscribeAllDropsQueuedSubscriptionsAndUndoesExecutedOnes) {
  (void)Subscribe(watcher, {L(5)});
  harness.OnLoop([&] {
    MixerClientSession* client = Client(1);
    // With the slice spent, L6 and L7 are still queued when the unsubscribe-all arrives. Otherwise
    // they would run at once and there would be nothing waiting to drop.
    client->SetCycleStartTime(0);
    client->MessageReceivedFromGateway(Request(kMixerSubscribeCode, {L(6)}), nullptr);
    client->MessageReceivedFromGateway(Request(kMixerSubscribeCode, {L(7)}), nullptr);
    client->MessageReceivedFromGateway(ObtainMessageFromPool(kMixerUnsubscribeAllCode), nullptr);
  });
  ASSERT_TRUE(harness.WaitOnLoop([&] { return Client(1)->GetNumQueuedRequests() == 0; }));
  const Strings calls = MixerCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Add L6") + std::count(calls.begin(), calls.end(), "Add L7"), 0)
      << "a dropped subscription was executed";
  harness.OnLoop([&] {
    BasicControlPointValueUpdateGateway& local = harness.Mixer()->GetLocalGateway();
    // A cached value exists while an address is subscribed to, so nullptr for L5 shows that the
    // executed subscription was undone, and for L6 and L7 that none was made.
    for (int16_t i = 5; i <= 7; ++i) EXPECT_EQ(local.GetCachedValue(L(i)), nullptr) << "L" << i << " still subscribed";
  });
}

TEST_F(MixerClientSessionTest, RefusedUnsubscribeAllLeavesTheQueueAfterBoundedRetries) {
  test::LevelledLog log;
  harness.OnLoop([&] { harness.Mixer()->Disconnect(); });  // the local gateway now refuses
  ASSERT_TRUE(watcher.SendWhat(kMixerUnsubscribeAllCode).IsValid());
  // The warning is written when the third refusal drops the request, so waiting for it tells the
  // test that the queue may now be checked. Without a limit on the retries a refusing gateway
  // would keep the request queued.
  EXPECT_NE(log.WaitForContaining(kLogWarning, "dropping a request refused 3 times"), "");
  harness.OnLoop([&] {
    EXPECT_EQ(Client(1)->GetNumQueuedRequests(), 0u);
    harness.Mixer()->Reconnect();
  });
  // The session still serves requests afterwards.
  EXPECT_EQ(Subscribe(watcher, {L(1)}), (PairMap{{"L1", "false"}}));
}

// The texts of the test lines ("mixtest: ...") in the next "ovr5" replies, until `count`.
Strings ForwardedLines(TestClient& client, size_t count, std::vector<int32_t>* severities = nullptr) {
  Strings texts;
  while (texts.size() < count) {
    const MessageRef reply = ReceiveCode(client, kMixerLogLinesCode);
    // No reply in time ends the collection early. The caller then sees fewer texts than it asked
    // for and fails its comparison instead of hanging.
    if (!reply) break;
    MessageRef archive;
    for (uint32_t i = 0; reply->ReadMessage("logmessage", i, archive) == 0; ++i) {
      OrvLogEntry entry;
      if (entry.SetFromMessage(*archive) != 0) continue;
      const std::string text = entry.GetName().Cstr();
      // The server writes log lines of its own, which are forwarded as well; the prefix keeps them
      // out of the count.
      if (text.rfind("mixtest:", 0) != 0) continue;
      texts.push_back(text);
      EXPECT_EQ(entry.GetSource(), -2);
      if (severities != nullptr) severities->push_back(entry.GetSeverity());
    }
  }
  return texts;
}

// Has the server write the line itself, on its loop, in the order in which the client's requests
// arrive.
MessageRef LogRequest(int32_t level, const char* text) {
  MessageRef msg = ObtainMessageFromPool(mixtest::kTestLogCode);
  EXPECT_EQ(msg->AppendInt32("level", level), 0);
  EXPECT_EQ(msg->AppendString("text", text), 0);
  return msg;
}

MessageRef LogLevelRequest(int32_t level) {
  MessageRef msg = ObtainMessageFromPool(kMixerLogLevelCode);
  EXPECT_EQ(msg->AppendInt32("loglevel", level), 0);
  return msg;
}

TEST_F(MixerClientSessionTest, ForwardsLogLinesUpToTheLevelTheClientAskedFor) {
  ASSERT_TRUE(watcher.Send(LogLevelRequest(3)));
  // Streams of different clients have no order between them. Without this the writer's lines could
  // be logged before the watcher's level had taken effect.
  Sync(watcher);
  ASSERT_TRUE(writer.Send(LogRequest(kLogCritical, "mixtest: critical")));
  ASSERT_TRUE(writer.Send(LogRequest(kLogError, "mixtest: error")));
  // Sent ahead of the warning on purpose: if the info line were let through, it would take the
  // third place and the comparison below would fail.
  ASSERT_TRUE(writer.Send(LogRequest(kLogInfo, "mixtest: info")));
  ASSERT_TRUE(writer.Send(LogRequest(kLogWarning, "mixtest: warning")));
  std::vector<int32_t> severities;
  EXPECT_EQ(ForwardedLines(watcher, 3, &severities),
            (Strings{"mixtest: critical", "mixtest: error", "mixtest: warning"}));
  EXPECT_EQ(severities, (std::vector<int32_t>{1, 2, 3}));

  // Level 0 stops forwarding; asking again starts it with new lines only.
  ASSERT_TRUE(watcher.Send(LogLevelRequest(0)));
  Sync(watcher);
  ASSERT_TRUE(writer.Send(LogRequest(kLogCritical, "mixtest: while off")));
  // Ensures the line is written while forwarding is off; if it were handled after the next level
  // request, it would rightly be forwarded.
  Sync(writer);
  ASSERT_TRUE(watcher.Send(LogLevelRequest(1)));
  Sync(watcher);
  ASSERT_TRUE(writer.Send(LogRequest(kLogCritical, "mixtest: on again")));
  EXPECT_EQ(ForwardedLines(watcher, 1), (Strings{"mixtest: on again"}));
}

TEST_F(MixerClientSessionTest, AFloodOfLogLinesKeepsOnlyTheNewestForOnePulse) {
  ASSERT_TRUE(watcher.Send(LogLevelRequest(1)));
  Sync(watcher);
  const uint32_t total = MixerClientSession::kMaxQueuedLogLines + 500;
  // The whole flood is written within one call on the loop, so no pulse can send part of it and
  // free room in the queue.
  harness.OnLoop([&] {
    FILE* quiet = std::fopen("/dev/null", "w");  // spare the console the flood
    FILE* console = SetConsoleLogStream(quiet);
    for (uint32_t i = 0; i < total; ++i) (void)WriteLogLine(kLogCritical, "mixtest: line %u\n", unsigned(i));
    (void)SetConsoleLogStream(console);
    // Closed only after the former stream is back in place, so the logger does not hold a closed
    // file.
    if (quiet != nullptr) std::fclose(quiet);
    EXPECT_EQ(Client(1)->GetNumQueuedLogLines(), MixerClientSession::kMaxQueuedLogLines);
  });
  const Strings lines = ForwardedLines(watcher, MixerClientSession::kMaxQueuedLogLines);
  ASSERT_EQ(lines.size(), size_t(MixerClientSession::kMaxQueuedLogLines));
  EXPECT_EQ(lines.front(), "mixtest: line 500");
  EXPECT_EQ(lines.back(), "mixtest: line " + std::to_string(total - 1));
}

TEST_F(MixerClientSessionTest, LogLinesForAClientThatStopsReadingAreDroppedWithACountNotTheClient) {
  ASSERT_TRUE(watcher.Send(LogLevelRequest(1)));
  Sync(watcher);
  constexpr uint64_t kCap = 1024 * 1024;
  // Lowers the limit to 1 MiB, so the watcher falls behind within a few rounds and the test need
  // not fill a larger default.
  harness.OnLoop([&] { Client(1)->SetMaxQueuedOutputBytes(kCap); });
  // The watcher reads nothing while the lines of 100 pulses, some 25 times its cap, are forwarded.
  const std::string padding(200, 'x');
  for (int round = 0; round < 100; ++round) {
    harness.OnLoop([&] {
      FILE* quiet = std::fopen("/dev/null", "w");  // spare the console the flood
      FILE* console = SetConsoleLogStream(quiet);
      for (int i = 0; i < 1000; ++i) (void)WriteLogLine(kLogCritical, "mixtest: %d %s\n", i, padding.c_str());
      (void)SetConsoleLogStream(console);
      if (quiet != nullptr) std::fclose(quiet);
    });
    Sync(writer);  // a pass of the loop, so each round's lines go out in their own batch
  }
  harness.OnLoop([&] { EXPECT_EQ(harness.Clients().size(), 2u) << "the watcher was dropped"; });
  Sync(watcher);  // reads what did go out
  harness.OnLoop([&] { (void)WriteLogLine(kLogCritical, "mixtest: after\n"); });
  Strings texts;
  while (std::find(texts.begin(), texts.end(), "mixtest: after") == texts.end()) {
    // ForwardedLines cannot be used here: the notice about lost lines lacks the "mixtest:" prefix
    // and would be skipped. This loop keeps every entry it can decode, in order.
    const MessageRef reply = ReceiveCode(watcher, kMixerLogLinesCode);
    ASSERT_TRUE(reply.IsValid());
    MessageRef archive;
    for (uint32_t i = 0; reply->ReadMessage("logmessage", i, archive) == 0; ++i) {
      OrvLogEntry entry;
      if (entry.SetFromMessage(*archive) == 0) texts.push_back(entry.GetName().Cstr());
    }
  }
  ASSERT_GE(texts.size(), 2u);
  // The notice has to stand directly before the first line forwarded after the gap, hence the last
  // but one text. The check on the size above keeps this index in range.
  EXPECT_THAT(texts[texts.size() - 2], testing::MatchesRegex("[0-9]+ log lines were not forwarded: this client fell behind"));
}

TEST_F(MixerClientSessionTest, RecallNoticesReachOnlyClientsThatAskedForThem) {
  TestClient frame;  // stands in for the session that sends the notices
  ASSERT_TRUE(frame.Connect(harness.port));
  ASSERT_TRUE(harness.WaitForClients(3));
  ASSERT_TRUE(watcher.SendWhat(kMixerRecallNoticesOnCode).IsValid());
  Sync(watcher);

  ASSERT_TRUE(frame.SendWhat(kMixerCuesRecalledCode).IsValid());
  // The marker is relayed to every client after the notice. A client whose first message is the
  // marker has therefore not been sent the notice, which is shown without waiting for a timeout.
  ASSERT_TRUE(frame.SendWhat(kMarker).IsValid());
  const MessageRef notice = watcher.Receive();
  ASSERT_TRUE(notice.IsValid());
  EXPECT_EQ(notice->what, kMixerCuesRecalledCode);
  const MessageRef first = writer.Receive();
  ASSERT_TRUE(first.IsValid());
  EXPECT_EQ(first->what, kMarker) << "a client that never asked got the notice";

  ASSERT_TRUE(watcher.SendWhat(kMixerRecallNoticesOffCode).IsValid());
  // Also reads away the marker left over from the first round. Without this the Receive below
  // would return that old marker and pass whatever had been sent since.
  Sync(watcher);
  ASSERT_TRUE(frame.SendWhat(kMixerSubcuesRecalledCode).IsValid());
  ASSERT_TRUE(frame.SendWhat(kMarker).IsValid());
  MessageRef next = watcher.Receive();
  ASSERT_TRUE(next.IsValid());
  EXPECT_EQ(next->what, kMarker) << "notices still reach a client that turned them off";
}

TEST_F(MixerClientSessionTest, RequestsNeverReachOtherClientsButOtherMessagesDo) {
  for (const char* code : {"ovt5", "ovtW", "ovtX", "ovt0", "mix2"}) {
    SCOPED_TRACE(code);
    ASSERT_TRUE(writer.SendWhat(CodeOf(code)).IsValid());
  }
  // Sent last in the same stream: had one of the five requests been relayed, it would be the first
  // message the watcher receives.
  ASSERT_TRUE(writer.SendWhat(kMarker).IsValid());
  const MessageRef first = watcher.Receive();
  ASSERT_TRUE(first.IsValid());
  EXPECT_EQ(gwtest::Code(first->what), "tmrk");
}

TEST_F(MixerClientSessionTest, ParametersCarryTheServerId) {
  ASSERT_TRUE(writer.SendWhat(kCommandGetParameters).IsValid());
  const MessageRef parameters = ReceiveCode(writer, kResultParameters);
  ASSERT_TRUE(parameters.IsValid());
  int64_t id = 0;
  ASSERT_EQ(parameters->ReadInt64("serverid", 0, id), 0);
  EXPECT_EQ(id, 77);
}

// The mixer records its depth at the moment of the write, 1, and is back at 0 afterwards. The
// raise and the lowering must stay paired, or later ordinary writes would still count as
// virtual-only.
TEST_F(MixerClientSessionTest, VirtualOnlyWriteRaisesTheMixersDepthForItsDuration) {
  (void)Subscribe(watcher, {L(1)});
  ASSERT_TRUE(writer.Send(Request(kMixerSetVirtualValuesCode, {L(1)}, {F(0.4f)})));
  EXPECT_EQ(NextValues(watcher), (PairMap{{"L1", "0.40"}}));
  harness.OnLoop([&] {
    EXPECT_EQ(harness.Mixer()->virtualDepthDuringSet, (std::vector<int32_t>{1}));
    EXPECT_EQ(harness.Mixer()->GetVirtualOnlyDepth(), 0);
  });
}

// Accepts the odd-numbered Input Level addresses only.
class OddLevelsFilter : public IAddressFilter {
 public:
  // The third component decides: 1 and 3 leave a remainder of 1 and pass, 2 does not.
  bool AcceptsAddress(const ControlPointAddress& address) const override { return address[2] % 2 == 1; }
};

TEST_F(MixerClientSessionTest, VirtualOnlyWriteTouchesOnlyWhatTheMixersFilterAccepts) {
  harness.OnLoop([&] { harness.Mixer()->virtualsFilter = AddressFilterRef(new OddLevelsFilter); });
  ASSERT_TRUE(writer.Send(Request(kMixerSetVirtualValuesCode, {L(1), L(2), L(3)}, {F(0.1f), F(0.2f), F(0.3f)})));
  Sync(writer);
  harness.OnLoop([&] {
    TableMixerSession* mixer = harness.Mixer();
    EXPECT_EQ(mixer->calls, (Strings{"Set L1,L3"}));
    const ControlPointValue* l3 = mixer->table.GetValuePointer(L(3));
    ASSERT_NE(l3, nullptr);
    // Dropping L2 must drop its 0.2 as well. If only the addresses were filtered, L3 would take
    // the second value, 0.2, in place of its own 0.3.
    EXPECT_EQ(*l3, F(0.3f)) << "values lost their pairing with the filtered addresses";
    EXPECT_EQ(mixer->table.GetValuePointer(L(2)), nullptr);
  });
}

TEST(MixerClientSessionAttachTest, RefusesToAttachToAServerWithoutAMixerSession) {
  test::LevelledLog log;
  ReflectServer server;
  Ref<MixerClientSessionFactory> factory(new MixerClientSessionFactory(false, 1));
  ASSERT_EQ(server.InstallAcceptFactory(0, ReflectSessionFactoryRef(factory)), 0);
  {
    // The inner scope ends the loop's thread before the server is cleaned up.
    test::LoopThread loop(server);
    loop.Start();
    TestClient client;
    // Connecting still succeeds, because the connection is accepted before the session tries to
    // attach; the refusal shows as the close that follows.
    ASSERT_TRUE(client.Connect(factory->GetPort()));
    EXPECT_TRUE(client.WaitForClose());
    EXPECT_TRUE(log.WaitFor(kLogError, "MixerClientSession couldn't find the gateway!"));
    // A refused session must not bring the server down: the loop still runs and ends with 0 when
    // told to.
    EXPECT_EQ(loop.Stop(), 0);
  }
  server.Cleanup();
}

// The client sends no unsubscribe request. Closing the socket alone has to make the session
// withdraw what it had subscribed to, or the mixer would go on holding values for a client that is
// gone.
TEST_F(MixerClientSessionTest, ClosedClientLosesItsSubscriptionsOnTheNextPulse) {
  (void)Subscribe(watcher, {L(3)});
  watcher.Close();
  ASSERT_TRUE(harness.WaitForClients(1));
  harness.OnLoop([&] {
    const Strings& calls = harness.Mixer()->calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Remove L3"), calls.end());
    EXPECT_EQ(harness.Mixer()->GetLocalGateway().GetCachedValue(L(3)), nullptr);
  });
}

}  // namespace
}  // namespace msgkit
