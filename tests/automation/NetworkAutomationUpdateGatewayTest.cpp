// NetworkAutomationUpdateGatewayTest.cpp — the client side of the automation protocol: requests, batches, replies, and a real server on loopback.
#include "automation/NetworkAutomationUpdateGateway.h"

#include "automation/AutomationProtocolSupport.h"
#include "automation/AutomationQueryFilterFactory.h"
#include "automation/AutomationTestSupport.h"
#include "automation/ControlPointQueryFilter.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "msgkit/util/AllocationFailure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using autotest::Node;
using autotest::RecordingAutomationSubscriber;
using autotest::TagLetters;
using autotest::TitleTransmitter;
using Strings = std::vector<std::string>;

// Gives a real filter object that holds no patterns, so a request must still carry it: it shows up
// as {qsv4} in the expected texts. A null ConstQueryFilterRef is the other case, and a
// subscription made with one ends in "=true" instead.
ConstQueryFilterRef EmptyControlPointFilter() {
  return ConstQueryFilterRef(NewObject<ControlPointQueryFilter>(kControlPointMatchContaining));
}

// A gateway in one dialect with its subscriber registered, on connection 1.
class GatewayFixture {
 public:
  // Building the subscriber with &gateway is what registers it, so a test can send requests for
  // f.subscriber at once. Pass marker = false for a gateway that sends no marker after a titled
  // batch.
  explicit GatewayFixture(bool plain, bool marker = true)
      : gateway(plain, marker, &wire, 1), subscriber(&gateway) {}
  // Routing tags have the form letters, colon, text, so Tag("") yields just the prefix. The cast
  // picks the interface base because that is the pointer type the gateway is handed, and a base
  // pointer need not equal the pointer to the whole object.
  std::string Tag(const char* text) const {
    return TagLetters(static_cast<const IAutomationSubscriber*>(&subscriber)) + ":" + text;
  }

  // Keep these three in this order. The gateway is built with the address of wire and the
  // subscriber with the address of gateway, and destruction runs backwards, so neither outlives
  // what it points to.
  TitleTransmitter wire;
  NetworkAutomationUpdateGateway gateway;
  RecordingAutomationSubscriber subscriber;
};

// ---------------------------------------------------------------------------------
// Requests

struct RequestRow {
  const char* name;
  // Takes the fixture as an argument because the rows are built once, before any gateway exists.
  // SetNodeData flags appear here as plain numbers: 1 inserts, 2 is quiet, 4 adds nodirty=true. So
  // 3 is a quiet insert, and 6 with a null message is a quiet removal that keeps clean. Insert
  // takes effect only when the path ends in a slash.
  std::function<int32_t(GatewayFixture&)> request;
  std::string cueServer;  // what the cue daemon receives; "" = refused, nothing sent
  // Paths go out here as the caller gave them. The cue daemon's text puts svproj/ before paths in
  // subscriptions, fetches, moves and cowkey, but leaves the keys of set, insert and remove
  // requests bare.
  std::string plain;      // what the host daemon receives
};

// "<tag>" stands for the subscriber's routing tag.
const std::vector<RequestRow>& RequestRows() {
  static const std::vector<RequestRow> rows = {
      {"Subscribe",
       [](GatewayFixture& f) { return f.gateway.SubscribeToNodes("default/cues/*", ConstQueryFilterRef(), &f.subscriber, false); },
       "!Pc1 SUBSCRIBE:svproj/default/cues/*=true", "!Pc1 SUBSCRIBE:default/cues/*=true"},
      {"SubscribeQuietWithFilter",
       [](GatewayFixture& f) { return f.gateway.SubscribeToNodes("default/subcues/*", EmptyControlPointFilter(), &f.subscriber, true); },
       "!Pc1 SUBSCRIBE:svproj/default/subcues/*={qsv4} !SnQs=true",
       "!Pc1 SUBSCRIBE:default/subcues/*={qsv4} !SnQs=true"},
      {"UnsubscribeEscapesThePattern",
       [](GatewayFixture& f) { return f.gateway.UnsubscribeFromNodes("default/cues/*", EmptyControlPointFilter(), &f.subscriber); },
       "!Pc3 !SnKy=SUBSCRIBE:svproj/default/cues/\\*", "!Pc3 !SnKy=SUBSCRIBE:default/cues/\\*"},
      {"UnsubscribeAll", [](GatewayFixture& f) { return f.gateway.UnsubscribeFromAllNodes(&f.subscriber); },
       "!Pc3 !SnKy=SUBSCRIBE:svproj/*", "!Pc3 !SnKy=SUBSCRIBE:*"},
      {"RequestData", [](GatewayFixture& f) { return f.gateway.RequestNodeData("default/cues/3", ConstQueryFilterRef()); },
       "!Pc5 !SnKy=svproj/default/cues/3", "!Pc5 !SnKy=default/cues/3"},
      {"RequestDataFiltered",
       [](GatewayFixture& f) { return f.gateway.RequestNodeData("default/cues/*", EmptyControlPointFilter()); },
       "!Pc5 !SnKy=svproj/default/cues/* !SnFl={qsv4}", "!Pc5 !SnKy=default/cues/* !SnFl={qsv4}"},
      {"RequestTreesFilterPerPath",
       [](GatewayFixture& f) {
         // Two filters for three paths: filters pair with paths by position, a null one goes out
         // as {} to hold its place, and path "c" simply has no entry. Dropping the null one would
         // shift later filters onto the wrong path.
         Queue<ConstQueryFilterRef> filters;
         (void)filters.AppendItem(EmptyControlPointFilter());
         (void)filters.AppendItem(ConstQueryFilterRef());
         return f.gateway.RequestNodeTree(autotest::Paths({"a", "b", "c"}), filters, "t1", 2, &f.subscriber);
       },
       "!PcC !SnKy=svproj/a,svproj/b,svproj/c !SnFl={qsv4},{} !MDep=2 !TRid=<tag>t1",
       "!PcC !SnKy=a,b,c !SnFl={qsv4},{} !MDep=2 !TRid=<tag>t1"},
      {"RequestTreesUnlimited",
       [](GatewayFixture& f) {
         // A depth of -1 means no limit and is expressed by leaving !MDep out; an empty filter
         // queue likewise leaves !SnFl out.
         return f.gateway.RequestNodeTree(autotest::Paths({"a"}), Queue<ConstQueryFilterRef>(), "t2", -1, &f.subscriber);
       },
       "!PcC !SnKy=svproj/a !TRid=<tag>t2", "!PcC !SnKy=a !TRid=<tag>t2"},
      {"CancelTrees", [](GatewayFixture& f) { return f.gateway.CancelNodeTreeReplies("t1", &f.subscriber); },
       "!PcD !TRid=<tag>t1", "!PcD !TRid=<tag>t1"},
      {"Ping", [](GatewayFixture& f) { return f.gateway.PingServer("x", &f.subscriber); }, "!Pc9 pingtag=<tag>x",
       "!Pc9 pingtag=<tag>x"},
      {"Upload", [](GatewayFixture& f) { return f.gateway.UploadNodeData("up", Node(MakeTypeCode("dbod"))); },
       "CueI up={dbod}", "CueI up={dbod}"},
      {"SetKeepsPathUnmapped",
       [](GatewayFixture& f) { return f.gateway.SetNodeData("default/cues/", Node(MakeTypeCode("dbod")), 0, nullptr, nullptr); },
       "CueB default/cues/={dbod}", "!Pc4 default/cues/={dbod}"},
      {"SetQuiet",
       [](GatewayFixture& f) { return f.gateway.SetNodeData("default/cues/3", Node(MakeTypeCode("dbod")), 2, nullptr, nullptr); },
       "CueB default/cues/3={dbod} suppressreply=true", "!Pc4 default/cues/3={dbod} !SnQ2=true"},
      {"InsertAppends",
       [](GatewayFixture& f) { return f.gateway.SetNodeData("default/cues/", Node(MakeTypeCode("dbod")), 1, nullptr, nullptr); },
       "CueC !SnKy=default/cues append={dbod}", "!Pc8 !SnKy=default/cues append={dbod}"},
      {"InsertBeforeSiblingQuietly",
       [](GatewayFixture& f) { return f.gateway.SetNodeData("default/cues/", Node(MakeTypeCode("dbod")), 3, "I3", nullptr); },
       "CueC !SnKy=default/cues I3={dbod} suppressreply=true", "!Pc8 !SnKy=default/cues I3={dbod} !SnQ2=true"},
      {"InsertFlagWithoutSlashSets",
       [](GatewayFixture& f) { return f.gateway.SetNodeData("default/cues/3", Node(MakeTypeCode("dbod")), 1, nullptr, nullptr); },
       "CueB default/cues/3={dbod}", "!Pc4 default/cues/3={dbod}"},
      {"RemoveQuietKeepCleanWithOwner",
       [](GatewayFixture& f) { return f.gateway.SetNodeData("default/cues/3", MessageRef(), 6, nullptr, "default/cues/9"); },
       "CueH !SnKy=default/cues/3 suppressreply=true cowkey=svproj/default/cues/9 nodirty=true",
       "!Pc6 !SnKy=default/cues/3 !SnQ3=true cowkey=default/cues/9 nodirty=true"},
      {"SetWithOwnerKey",
       [](GatewayFixture& f) { return f.gateway.SetNodeData("default/subcues/4", Node(MakeTypeCode("dboe")), 4, nullptr, "default/cues/2"); },
       "CueB default/subcues/4={dboe} cowkey=svproj/default/cues/2 nodirty=true",
       "!Pc4 default/subcues/4={dboe} cowkey=default/cues/2 nodirty=true"},
      {"SendToSubscribed", [](GatewayFixture& f) { return f.gateway.SendToSubscribedNodes(Node(MakeTypeCode("dbod"))); },
       "CueE !SnKy={dbod}", ""},
      {"MoveToEnd", [](GatewayFixture& f) { return f.gateway.SendPathTextCommand("default/cues/3", nullptr); },
       "CueD svproj/default/cues/3=append", "!Pc? default/cues/3=append"},
      {"MoveBeforeSibling", [](GatewayFixture& f) { return f.gateway.SendPathTextCommand("default/cues/3", "I1"); },
       "CueD svproj/default/cues/3=I1", "!Pc? default/cues/3=I1"},
  };
  return rows;
}

// Each row runs once per dialect on a fresh fixture, so no request can be influenced by an earlier
// one.
TEST(NetworkAutomationUpdateGatewayTest, BuildsEachRequestInBothDialects) {
  for (const RequestRow& row : RequestRows()) {
    SCOPED_TRACE(row.name);
    for (const bool plain : {false, true}) {
      SCOPED_TRACE(plain ? "host daemon" : "cue daemon");
      GatewayFixture f(plain);
      std::string expected = plain ? row.plain : row.cueServer;
      const size_t tag = expected.find("<tag>");
      // The tag depends on the subscriber object of this run, so it can only be filled in now. The
      // 5 is the length of "<tag>"; just the first occurrence is replaced, which is enough because
      // no row has two.
      if (tag != std::string::npos) expected.replace(tag, 5, f.Tag(""));
      const int32_t result = row.request(f);
      // An empty expectation stands for a refusal: the call must return -1 and leave the wire
      // untouched. In the table this is SendToSubscribedNodes in the host dialect.
      if (expected.empty()) {
        EXPECT_EQ(result, -1);
        EXPECT_TRUE(f.wire.sent.empty());
        continue;
      }
      EXPECT_EQ(result, 0);
      EXPECT_EQ(f.wire.Sent(), Strings{expected});
      // The message must be addressed to the connection number given to the gateway's constructor,
      // and to that one only once.
      EXPECT_EQ(f.wire.connections, std::vector<int32_t>{1});
    }
  }
}

// Covers the calls that take a subscriber. RequestNodeData and SetNodeData take none, so they are
// not subject to this check.
TEST(NetworkAutomationUpdateGatewayTest, RefusesRequestsForAnyOtherSubscriber) {
  GatewayFixture f(false);
  RecordingAutomationSubscriber stranger;
  const Queue<String> paths = autotest::Paths({"a"});
  // Both casts are needed: the braced list must have a single element type, and neither a derived
  // pointer nor a bare nullptr would give IAutomationSubscriber* by itself.
  for (IAutomationSubscriber* who : {static_cast<IAutomationSubscriber*>(&stranger), static_cast<IAutomationSubscriber*>(nullptr)}) {
    EXPECT_EQ(f.gateway.SubscribeToNodes("a/*", ConstQueryFilterRef(), who, false), -1);
    EXPECT_EQ(f.gateway.UnsubscribeFromNodes("a/*", ConstQueryFilterRef(), who), -1);
    EXPECT_EQ(f.gateway.UnsubscribeFromAllNodes(who), -1);
    EXPECT_EQ(f.gateway.RequestNodeTree(paths, Queue<ConstQueryFilterRef>(), "t", -1, who), -1);
    EXPECT_EQ(f.gateway.CancelNodeTreeReplies("t", who), -1);
    EXPECT_EQ(f.gateway.PingServer("p", who), -1);
  }
  EXPECT_TRUE(f.wire.sent.empty());

  // A replaced subscriber's requests are refused too.
  RecordingAutomationSubscriber next(&f.gateway);
  // Constructing next on the same gateway has already replaced f.subscriber, since a gateway
  // serves one subscriber at a time. The old one still exists, so this shows that the check
  // compares identity and not mere presence.
  EXPECT_EQ(f.gateway.PingServer("p", &f.subscriber), -1);
  EXPECT_EQ(f.gateway.PingServer("p", &next), 0);
}

TEST(NetworkAutomationUpdateGatewayTest, FailsEverySendWithoutTransmitterOrLink) {
  // With a null transmitter there is nowhere to send, and the gateway must report that as -1
  // instead of using the pointer.
  NetworkAutomationUpdateGateway alone(false, true, nullptr, 1);
  RecordingAutomationSubscriber subscriber(&alone);
  EXPECT_EQ(alone.PingServer("p", &subscriber), -1);
  EXPECT_EQ(alone.SetNodeData("a", Node(1), 0, nullptr, nullptr), -1);
  alone.BeginBatch("Title");
  EXPECT_EQ(alone.SetNodeData("a", Node(1), 0, nullptr, nullptr), 0);  // collected
  // Inside a batch SetNodeData only stores the change, so its 0 says nothing about delivery. The
  // failure first becomes visible in the result of the closing EndBatch.
  EXPECT_EQ(alone.EndBatch(), -1);
  // A title is kept pending only if its batch went out. Otherwise it would wait for an
  // acknowledgement that can't come.
  EXPECT_TRUE(alone.GetPendingTitles().IsEmpty());

  GatewayFixture f(false);
  f.wire.down = true;
  EXPECT_EQ(f.gateway.PingServer("p", &f.subscriber), -1);
}

// ---------------------------------------------------------------------------------
// Batches and their acknowledgement

TEST(NetworkAutomationUpdateGatewayTest, SendsNestedTitledBatchAsOneMessageThenMarker) {
  // Batches nest by depth. The inner EndBatch returns 0 without sending, the title "B" is dropped,
  // and the outermost EndBatch sends everything in call order under "A". A null message in
  // SetNodeData becomes a removal, hence CueH for default/cues/2. The marker is a separate second
  // message, so its echo comes back after the batch was handled.
  GatewayFixture f(false);
  f.gateway.BeginBatch("A");
  ASSERT_EQ(f.gateway.SetNodeData("default/cues/1", Node(MakeTypeCode("dbod")), 0, nullptr, nullptr), 0);
  f.gateway.BeginBatch("B");
  ASSERT_EQ(f.gateway.SetNodeData("default/cues/2", MessageRef(), 0, nullptr, nullptr), 0);
  EXPECT_EQ(f.gateway.EndBatch(), 0);
  ASSERT_EQ(f.gateway.SendPathTextCommand("default/cues/1", nullptr), 0);
  EXPECT_TRUE(f.wire.sent.empty());
  EXPECT_EQ(f.gateway.EndBatch(), 0);
  EXPECT_EQ(f.wire.Sent(), (Strings{"!Pc= !SnKy={CueB default/cues/1={dbod}},{CueH !SnKy=default/cues/2},"
                                    "{CueD svproj/default/cues/1=append} undotitle=A",
                                    "!Pc9 _natbt=true"}));
  EXPECT_EQ(f.wire.titles, Strings{"A"});
}

TEST(NetworkAutomationUpdateGatewayTest, ReportsOldestUnacknowledgedTitle) {
  GatewayFixture f(false);
  for (const char* title : {"first", "second"}) {
    f.gateway.BeginBatch(title);
    ASSERT_EQ(f.gateway.SetNodeData("default/cues/1", Node(1), 0, nullptr, nullptr), 0);
    ASSERT_EQ(f.gateway.EndBatch(), 0);
  }
  // Two titles are pending but one was reported, because the transmitter is told only when the
  // oldest pending title changes. Sending "second" leaves "first" the oldest.
  EXPECT_EQ(f.wire.titles, Strings{"first"});
  // The server echoes the marker with its fields unchanged.
  for (int i = 0; i < 2; ++i) {
    MessageRef echo = Node(MakeTypeCode("!Pr5"));
    // This field is what separates an acknowledgement from an ordinary ping reply, which has the
    // same message code but carries "pingtag".
    ASSERT_EQ(echo->AppendBool("_natbt", true), 0);
    EXPECT_EQ(f.gateway.NetworkMessageReceived(echo, 1), 0);
  }
  // Each echo retires one title from the front: after the first, "second" is the oldest; after the
  // second, nothing is pending, which is reported as an empty string.
  EXPECT_EQ(f.wire.titles, (Strings{"first", "second", ""}));
  EXPECT_TRUE(f.subscriber.events.empty());  // acknowledgements concern no subscriber
}

// Four ways for a batch to end without a pending title. If one were recorded anyway, no echo would
// ever retire it and the display would stay on that title.
TEST(NetworkAutomationUpdateGatewayTest, TracksOnlyTitledBatchesThatWentOutWithMarker) {
  struct Row {
    const char* name;
    bool plain;
    bool marker;
    const char* title;
    bool down;
    Strings sent;
  };
  // A null and an empty title act alike: no undotitle field and no marker. Without marker support
  // the title still travels as undotitle=T, but it isn't tracked, since no echo would report its
  // completion.
  const Row rows[] = {
      {"Untitled", false, true, nullptr, false, {"!Pc= !SnKy={CueB a={}}"}},
      {"EmptyTitle", false, true, "", false, {"!Pc= !SnKy={CueB a={}}"}},
      {"HostDaemonHasNoMarker", true, false, "T", false, {"!Pc= !SnKy={!Pc4 a={}} undotitle=T"}},
      {"FailedBatchSend", false, true, "T", true, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    GatewayFixture f(row.plain, row.marker);
    f.wire.down = row.down;
    f.gateway.BeginBatch(row.title);
    ASSERT_EQ(f.gateway.SetNodeData("a", Node(0), 0, nullptr, nullptr), 0);
    EXPECT_EQ(f.gateway.EndBatch(), row.down ? -1 : 0);
    EXPECT_EQ(f.wire.Sent(), row.sent);
    EXPECT_TRUE(f.wire.titles.empty());
    EXPECT_TRUE(f.gateway.GetPendingTitles().IsEmpty());
    // The batch is gone either way: the next request goes straight out.
    f.wire.down = false;
    f.wire.Clear();
    // Were the batch still open, this ping would be collected and Sent() would stay empty.
    ASSERT_EQ(f.gateway.PingServer("p", &f.subscriber), 0);
    EXPECT_EQ(f.wire.Sent(), Strings{"!Pc9 pingtag=" + f.Tag("p")});
  }
}

// A batch without changes succeeds and drops its title, so "Nothing" must not leak into the next
// batch. The extra EndBatch must not push the depth below zero either, or "Real" would not count
// as the outermost batch.
TEST(NetworkAutomationUpdateGatewayTest, EmptyBatchSendsNothingAndNextTitleCounts) {
  GatewayFixture f(false);
  f.gateway.BeginBatch("Nothing");
  EXPECT_EQ(f.gateway.EndBatch(), 0);
  EXPECT_EQ(f.gateway.EndBatch(), 0);  // unbalanced: ignored
  f.gateway.BeginBatch("Real");
  ASSERT_EQ(f.gateway.SetNodeData("a", Node(0), 0, nullptr, nullptr), 0);
  ASSERT_EQ(f.gateway.EndBatch(), 0);
  EXPECT_EQ(f.wire.Sent(), (Strings{"!Pc= !SnKy={CueB a={}} undotitle=Real", "!Pc9 _natbt=true"}));
  EXPECT_EQ(f.wire.titles, Strings{"Real"});
}

TEST(NetworkAutomationUpdateGatewayTest, DisconnectForgetsPendingTitlesOnce) {
  GatewayFixture f(false);
  f.gateway.NetworkConnected(1);
  for (const char* title : {"one", "two"}) {
    f.gateway.BeginBatch(title);
    ASSERT_EQ(f.gateway.SetNodeData("a", Node(0), 0, nullptr, nullptr), 0);
    ASSERT_EQ(f.gateway.EndBatch(), 0);
  }
  // Clears what connecting and the two batches recorded, so the checks below see only what the
  // disconnect itself causes.
  f.wire.titles.clear();
  f.subscriber.events.clear();
  f.gateway.BeginBatch("open");  // a batch under way survives the disconnect
  ASSERT_EQ(f.gateway.SetNodeData("b", Node(0), 0, nullptr, nullptr), 0);
  f.gateway.NetworkDisconnected(1);
  // Two titles were pending, yet there is a single empty report: the whole list is dropped at
  // once, not title by title.
  EXPECT_EQ(f.wire.titles, Strings{""});
  EXPECT_FALSE(f.gateway.IsConnected());
  EXPECT_EQ(f.subscriber.events, Strings{"Connection"});
  // An echo that arrives after the list was emptied is accepted with 0 and changes nothing, so the
  // titles still hold just the one empty entry.
  MessageRef late = Node(MakeTypeCode("!Pr5"));
  ASSERT_EQ(late->AppendBool("_natbt", true), 0);
  EXPECT_EQ(f.gateway.NetworkMessageReceived(late, 1), 0);
  EXPECT_EQ(f.wire.titles, Strings{""});
  f.wire.Clear();
  // The disconnect only dropped titles of batches already sent. The open batch kept both its
  // content and its title, and it goes out with a marker of its own.
  EXPECT_EQ(f.gateway.EndBatch(), 0);
  EXPECT_EQ(f.wire.Sent(), (Strings{"!Pc= !SnKy={CueB b={}} undotitle=open", "!Pc9 _natbt=true"}));
}

// ---------------------------------------------------------------------------------
// Replies

MessageRef ServerReply(const char* what) {
  // Packs four characters into a message code with the first in the highest byte, so "!Pr2"
  // becomes 0x21507232. The text must have at least four characters, as nothing checks its length.
  return Node(uint32_t(what[0]) << 24 | uint32_t(what[1]) << 16 | uint32_t(what[2]) << 8 | uint32_t(what[3]));
}

// Server paths read /host/session/root/rest. Only those whose third clause is exactly svproj and
// that have something after it are reported, and the subscriber sees just the rest.
TEST(NetworkAutomationUpdateGatewayTest, ReportsRemovalsFirstThenDataInOneBracket) {
  GatewayFixture f(false);
  MessageRef reply = ServerReply("!Pr2");
  ASSERT_EQ(reply->AppendMessage("/127.0.0.1/5/svproj/default/cues/3", Node(1)), 0);
  // A second value under the same name is a second update of that node, and both are reported, in
  // order.
  ASSERT_EQ(reply->AppendMessage("/127.0.0.1/5/svproj/default/cues/3", Node(2)), 0);
  ASSERT_EQ(reply->AppendMessage("/127.0.0.1/5/svproj", Node(1)), 0);                // three clauses
  ASSERT_EQ(reply->AppendMessage("/127.0.0.1/5/mixer/default/cues/3", Node(1)), 0);  // not the project
  // The root is compared as a whole clause; a plain prefix test would let svprojx through.
  ASSERT_EQ(reply->AppendMessage("/127.0.0.1/5/svprojx/default/cues/3", Node(1)), 0);
  ASSERT_EQ(reply->AppendMessage("/127.0.0.1/5/svproj/default/subcues/8", Node(1)), 0);
  // Removals are appended after the data here on purpose: the order of reporting comes from the
  // gateway, not from the order of fields in the message.
  ASSERT_EQ(reply->AppendString("!SnRd", "/127.0.0.1/5/svproj/default/cues/1"), 0);
  ASSERT_EQ(reply->AppendString("!SnRd", "/127.0.0.1/5/elsewhere/x"), 0);
  ASSERT_EQ(reply->AppendString("!SnRd", "/127.0.0.1/5/svproj/default/cues/2"), 0);
  // Two messages inside one incoming batch share a single Begin and Done; the bracket belongs to
  // the burst, not to the message.
  f.gateway.BeginIncomingBatch(1);
  EXPECT_EQ(f.gateway.NetworkMessageReceived(reply, 1), 0);
  EXPECT_EQ(f.gateway.NetworkMessageReceived(reply, 1), 0);
  f.gateway.EndIncomingBatch(1);
  const Strings once = {"Removed default/cues/1", "Removed default/cues/2", "Data default/cues/3",
                        "Data default/cues/3", "Data default/subcues/8"};
  Strings expected = {"Begin"};
  expected.insert(expected.end(), once.begin(), once.end());
  expected.insert(expected.end(), once.begin(), once.end());
  expected.push_back("Done");
  EXPECT_EQ(f.subscriber.events, expected);
}

TEST(NetworkAutomationUpdateGatewayTest, PlainDialectPassesServerPathsUnchanged) {
  GatewayFixture f(true, false);
  MessageRef reply = ServerReply("!Pr2");
  ASSERT_EQ(reply->AppendMessage("/127.0.0.1/7/mixer/x", Node(1)), 0);
  ASSERT_EQ(reply->AppendString("!SnRd", "/127.0.0.1/7/mixer/y"), 0);
  EXPECT_EQ(f.gateway.NetworkMessageReceived(reply, 2), 0);
  // Nothing is stripped or filtered by root in this dialect. There is no Done because the test
  // never calls EndIncomingBatch.
  EXPECT_EQ(f.subscriber.events, (Strings{"Begin", "Removed /127.0.0.1/7/mixer/y", "Data /127.0.0.1/7/mixer/x"}));
}

TEST(NetworkAutomationUpdateGatewayTest, ReportsIndexChangesByLetter) {
  GatewayFixture f(false);
  MessageRef reply = ServerReply("!Pr4");
  // The letter picks the change, then come index and key: "i3:17" is an insertion at 3 of key 17,
  // "r0:5" an erasure at 0 of key 5, and "c" clears. The unknown letter x is skipped without
  // stopping the rest, and "i4" has no colon, so its key is empty and the event text ends in a
  // space.
  for (const char* change : {"c", "i3:17", "r0:5", "x1:2", "i4"}) {
    ASSERT_EQ(reply->AppendString("/h/5/svproj/default/lists/1", change), 0);
  }
  ASSERT_EQ(reply->AppendString("/h/5/other/lists/1", "c"), 0);
  EXPECT_EQ(f.gateway.NetworkMessageReceived(reply, 1), 0);
  f.gateway.EndIncomingBatch(1);
  EXPECT_EQ(f.subscriber.events, (Strings{"Begin", "Cleared default/lists/1", "Inserted default/lists/1 3 17",
                                          "Erased default/lists/1 0 5", "Inserted default/lists/1 4 ", "Done"}));
}

TEST(NetworkAutomationUpdateGatewayTest, RoutesPingAndTreeRepliesByTag) {
  GatewayFixture f(false);
  // Never registered with this gateway, so replies carrying its tag are well formed but belong to
  // someone else. They are consumed with 0 and open no bracket.
  RecordingAutomationSubscriber former;
  const std::string formerTag = TagLetters(static_cast<const IAutomationSubscriber*>(&former)) + ":x";

  MessageRef foreignPing = ServerReply("!Pr5");
  ASSERT_EQ(foreignPing->AppendString("pingtag", formerTag.c_str()), 0);
  EXPECT_EQ(f.gateway.NetworkMessageReceived(foreignPing, 1), 0);
  MessageRef foreignTree = ServerReply("!Pr7");
  ASSERT_EQ(foreignTree->AppendString("!TRid", formerTag.c_str()), 0);
  EXPECT_EQ(f.gateway.NetworkMessageReceived(foreignTree, 1), 0);
  f.gateway.EndIncomingBatch(1);
  EXPECT_TRUE(f.subscriber.events.empty());
  EXPECT_TRUE(f.wire.titles.empty());

  MessageRef ping = ServerReply("!Pr5");
  // Only the first colon ends the routing letters; later ones belong to the caller's own text,
  // which must come back as "inner:tag".
  ASSERT_EQ(ping->AppendString("pingtag", f.Tag("inner:tag").c_str()), 0);
  EXPECT_EQ(f.gateway.NetworkMessageReceived(ping, 1), 0);

  MessageRef subtree = Node(7);
  // A new subscriber takes the gateway over; the tree request was tagged for it.
  struct TreeCatcher : RecordingAutomationSubscriber {
    using RecordingAutomationSubscriber::RecordingAutomationSubscriber;
    // Keeps a reference to the delivered message so that its fields can be checked after the
    // callback has returned.
    MessageRef tree;
    void NodeTreeReceived(const String& id, const MessageRef& t) override {
      tree = t;
      RecordingAutomationSubscriber::NodeTreeReceived(id, t);
    }
  } catcher(&f.gateway);
  MessageRef catcherTree = ServerReply("!Pr7");
  ASSERT_EQ(catcherTree->AppendString("!TRid", (TagLetters(static_cast<const IAutomationSubscriber*>(&catcher)) + ":t1").c_str()), 0);
  ASSERT_EQ(catcherTree->AppendMessage("/h/5/svproj/default/cues", subtree), 0);
  // Lies outside the project root, so it must be left out of the tree message; the single field
  // counted below is the other one, renamed to default/cues.
  ASSERT_EQ(catcherTree->AppendMessage("/h/5/elsewhere/cues", Node(8)), 0);
  EXPECT_EQ(f.gateway.NetworkMessageReceived(catcherTree, 1), 0);
  f.gateway.EndIncomingBatch(1);
  // The first subscriber was replaced while its bracket was open, so it gets no Done. The new one
  // gets a Begin of its own with its first notification.
  EXPECT_EQ(f.subscriber.events, (Strings{"Begin", "Ping inner:tag"}));  // replaced before the tree arrived
  EXPECT_EQ(catcher.events, (Strings{"Begin", "Tree t1", "Done"}));
  ASSERT_TRUE(catcher.tree);
  EXPECT_EQ(catcher.tree->GetNumFields(), 1u);
  MessageRef shared;
  ASSERT_EQ(catcher.tree->ReadMessage("default/cues", 0, shared), 0);
  EXPECT_EQ(shared.GetItem(), subtree.GetItem());  // shared, not copied
}

TEST(NetworkAutomationUpdateGatewayTest, HandsTaggedRawRepliesToSubscriber) {
  GatewayFixture f(false);
  // An arbitrary value that can't be mistaken for 0 or -1, to show that the subscriber's own
  // result is passed back as the gateway's.
  f.subscriber.replyResult = 7;
  MessageRef tagged = ServerReply("xyzw");
  // For a message code the gateway does not handle itself, the mere presence of "pingtag" counts.
  // The text here is not this subscriber's tag, and the reply is handed over all the same.
  ASSERT_EQ(tagged->AppendString("pingtag", "ABCDEFGH"), 0);
  EXPECT_EQ(f.gateway.NetworkMessageReceived(tagged, 1), 7);
  EXPECT_EQ(f.gateway.NetworkMessageReceived(ServerReply("xyzw"), 1), -1);  // no "pingtag": nobody's
  EXPECT_EQ(f.gateway.NetworkMessageReceived(MessageRef(), 1), -1);
  EXPECT_EQ(f.subscriber.events, (Strings{"Begin", "Reply"}));

  // Without a subscriber there is nobody to take the same tagged message, so it is reported as
  // unhandled.
  NetworkAutomationUpdateGateway lonely(false, true, &f.wire, 1);
  EXPECT_EQ(lonely.NetworkMessageReceived(tagged, 1), -1);
}

// Begin is held back until there is something to report. BeginIncomingBatch alone produces no
// event, and without a Begin there is no Done.
TEST(NetworkAutomationUpdateGatewayTest, BurstThatConcernsNobodyHasNoBracket) {
  GatewayFixture f(false);
  MessageRef outside = ServerReply("!Pr2");
  ASSERT_EQ(outside->AppendMessage("/h/5/other/x", Node(1)), 0);
  f.gateway.BeginIncomingBatch(1);
  EXPECT_EQ(f.gateway.NetworkMessageReceived(outside, 1), 0);
  f.gateway.EndIncomingBatch(1);
  EXPECT_TRUE(f.subscriber.events.empty());
}

TEST(NetworkAutomationUpdateGatewayTest, SubscriberMayLeaveInsideNotification) {
  TitleTransmitter wire;
  NetworkAutomationUpdateGateway gateway(false, true, &wire, 1);
  auto subscriber = std::make_unique<RecordingAutomationSubscriber>(&gateway);
  subscriber->onEvent = [&](const std::string& e) {
    // The rfind call with position 0 is a prefix test. The subscriber leaves in the middle of the
    // message's field loop, so the gateway has to look up its subscriber again before each further
    // notification; otherwise "Data b" would reach one that has left.
    if (e.rfind("Data", 0) == 0) gateway.UnregisterSubscriber(subscriber.get());
  };
  MessageRef reply = ServerReply("!Pr2");
  ASSERT_EQ(reply->AppendMessage("/h/5/svproj/a", Node(1)), 0);
  ASSERT_EQ(reply->AppendMessage("/h/5/svproj/b", Node(1)), 0);
  EXPECT_EQ(gateway.NetworkMessageReceived(reply, 1), 0);
  gateway.EndIncomingBatch(1);
  EXPECT_EQ(subscriber->events, (Strings{"Begin", "Data a"}));  // no Done: it left
  EXPECT_EQ(gateway.GetSubscriber(), nullptr);
}

TEST(NetworkAutomationUpdateGatewayTest, ConnectionChangesAndDetachReachSubscriber) {
  GatewayFixture f(false);
  f.gateway.NetworkConnected(1);
  EXPECT_TRUE(f.gateway.IsConnected());
  f.gateway.DetachAllSubscribers();
  EXPECT_EQ(f.subscriber.events, (Strings{"Connection", "Detached"}));
  EXPECT_EQ(f.gateway.GetSubscriber(), nullptr);
  // Detaching clears both directions, the gateway's pointer to the subscriber and the subscriber's
  // pointer back.
  EXPECT_EQ(f.subscriber.GetGateway(), nullptr);

  // A gateway that goes first lets its subscriber go, which then leaves no trace.
  auto gateway = std::make_unique<NetworkAutomationUpdateGateway>(true, false, &f.wire, 2);
  RecordingAutomationSubscriber survivor(gateway.get());
  // Destroying the gateway first must reset the survivor's pointer, which would otherwise dangle.
  gateway.reset();
  EXPECT_EQ(survivor.GetGateway(), nullptr);
}

// ---------------------------------------------------------------------------------
// Against a real server on loopback

class NetworkLoopbackTest : public ::testing::Test {
 protected:
  // The factory is installed for the whole process and lets filters that arrive as messages be
  // turned back into objects. EXPECT is used because the ASSERT macros return from the function,
  // which a constructor does not permit. The destructor installs a null factory again, so other
  // tests don't inherit this one.
  NetworkLoopbackTest() { EXPECT_EQ(InstallAutomationQueryFilterFactory(), 0); }
  ~NetworkLoopbackTest() override { InstallQueryFilterFactory(QueryFilterFactoryRef()); }

  testkit::FrameTranslatorScope names_;  // kind names in filter texts
};

// The events without the burst brackets, whose grouping depends on how the stream was read.
Strings Notifications(const Strings& events) {
  Strings out;
  for (const std::string& e : events) {
    if (e != "Begin" && e != "Done") out.push_back(e);
  }
  return out;
}

// The cue daemon's window: one connection, cue-server dialect with marker.
struct CueWindow {
  // Connecting only starts here; the window must be pumped until the gateway has heard of it. As a
  // result "Connection" is the first event a test finds in the list.
  explicit CueWindow(uint16_t port) : gateway(false, true, &window, 1), subscriber(&gateway) {
    window.Connect(1, port, &gateway);
    EXPECT_TRUE(window.PumpUntil([&] { return gateway.IsConnected(); }));
  }
  bool WaitForEvent(const std::string& event) {
    // Looks through all events recorded so far, so one that arrived earlier satisfies the wait
    // immediately. To wait for a repeat of the same text, clear the events first.
    return window.PumpUntil([&] {
      for (const std::string& e : subscriber.events) {
        if (e == event) return true;
      }
      return false;
    });
  }
  // Declared first so that it is destroyed last: the gateway sends through it, and the subscriber
  // in turn points to the gateway.
  autotest::LoopbackWindow window;
  NetworkAutomationUpdateGateway gateway;
  RecordingAutomationSubscriber subscriber;
};

TEST_F(NetworkLoopbackTest, CueDaemonReflectsChangesUnderProjectRootAndAcknowledgesTitledBatch) {
  autotest::LoopbackServer server(true);
  CueWindow w(server.port);
  ASSERT_EQ(w.gateway.SubscribeToNodes("default/cues/*", ConstQueryFilterRef(), &w.subscriber, false), 0);
  w.gateway.BeginBatch("Add cues");
  ASSERT_EQ(w.gateway.SetNodeData("default/cues/1", Node(MakeTypeCode("dbod")), 0, nullptr, nullptr), 0);
  ASSERT_EQ(w.gateway.SetNodeData("default/cues/2", Node(MakeTypeCode("dbod")), 0, nullptr, nullptr), 0);
  ASSERT_EQ(w.gateway.EndBatch(), 0);
  EXPECT_EQ(w.window.titles, Strings{"Add cues"});
  // The second title entry is the empty one reported when the marker's echo retires "Add cues", so
  // a size of 2 means that the acknowledgement has arrived.
  ASSERT_TRUE(w.window.PumpUntil([&] { return w.window.titles.size() == 2; }));
  EXPECT_EQ(w.window.titles, (Strings{"Add cues", ""}));
  // The acknowledgement came after the batch was executed: both changes are back.
  EXPECT_TRUE(w.WaitForEvent("Data default/cues/2"));
  // The set keys travel without svproj/, while the subscription was made with it. That the changes
  // come back shows that the daemon places the keys under the project root itself.
  EXPECT_TRUE(server.WaitForReceived("!Pc= !SnKy={CueB default/cues/1={dbod}},{CueB default/cues/2={dbod}} undotitle=Add cues"));

  ASSERT_EQ(w.gateway.SetNodeData("default/cues/1", MessageRef(), 0, nullptr, nullptr), 0);
  EXPECT_TRUE(w.WaitForEvent("Removed default/cues/1"));
  ASSERT_EQ(w.gateway.PingServer("t1", &w.subscriber), 0);
  EXPECT_TRUE(w.WaitForEvent("Ping t1"));
}

TEST_F(NetworkLoopbackTest, UnsubscribingWildcardPathLeavesNarrowerSubscription) {
  autotest::LoopbackServer server(true);
  CueWindow w(server.port);
  ASSERT_EQ(w.gateway.SubscribeToNodes("default/cues/*", ConstQueryFilterRef(), &w.subscriber, true), 0);
  ASSERT_EQ(w.gateway.SubscribeToNodes("default/cues/5", ConstQueryFilterRef(), &w.subscriber, true), 0);
  ASSERT_EQ(w.gateway.UnsubscribeFromNodes("default/cues/*", ConstQueryFilterRef(), &w.subscriber), 0);
  // Nobody should hear of this node. It is set before default/cues/5 and the ping, so an unwanted
  // report would already be in the list when "Ping end" arrives, and no timed wait is needed.
  ASSERT_EQ(w.gateway.SetNodeData("default/cues/6", Node(MakeTypeCode("dbod")), 0, nullptr, nullptr), 0);
  ASSERT_EQ(w.gateway.SetNodeData("default/cues/5", Node(MakeTypeCode("dbod")), 0, nullptr, nullptr), 0);
  ASSERT_EQ(w.gateway.PingServer("end", &w.subscriber), 0);
  ASSERT_TRUE(w.WaitForEvent("Ping end"));
  EXPECT_EQ(Notifications(w.subscriber.events), (Strings{"Connection", "Data default/cues/5", "Ping end"}));
}

TEST_F(NetworkLoopbackTest, FilteredSubscriptionDeliversOnlySubcuesThatTouchThePatterns) {
  autotest::LoopbackServer server(true);
  CueWindow w(server.port);
  // Any of: Input 5 (one-based) or the Output kind.
  AndOrQueryFilter* anyOf = NewObject<AndOrQueryFilter>();
  ASSERT_NE(anyOf, nullptr);
  // One matching child is enough, which turns the combination into an "or". If both had to match,
  // neither subcue 1 nor subcue 3 would pass.
  anyOf->SetMinMatches(1);
  ASSERT_EQ(anyOf->AddChild(ConstQueryFilterRef(ParseControlPointQueryFilter("Input 5", 2))), 0);
  ASSERT_EQ(anyOf->AddChild(ConstQueryFilterRef(ParseControlPointQueryFilter("Output", 2))), 0);
  ASSERT_EQ(w.gateway.SubscribeToNodes("default/subcues/*", ConstQueryFilterRef(anyOf), &w.subscriber, false), 0);

  // Subcue data rides in the database as a mixer-settings message; its entries' patterns
  // are the flattened address patterns ("csi5"). Data first, so each header is judged
  // with its data present.
  auto entry = [](std::vector<int16_t> components) {
    std::vector<uint8_t> bytes;
    auto put = [&](uint32_t v) {
      // Writes the lowest byte first whatever the byte order of the machine, so the number 3
      // becomes 03 00 00 00.
      for (int s = 0; s < 32; s += 8) bytes.push_back(uint8_t(v >> s));
    };
    put(uint32_t(components.size()));
    for (int16_t c : components) {
      put(4);
      // Puts the same 16-bit value in both halves of the word. For -114 that is 0xFF8E, giving
      // 0xFF8EFF8E. The inner cast to uint16_t matters: a direct cast to uint32_t would extend the
      // sign and fill the upper half with ones. With three components the block is 4 + 3 * 8 = 28
      // bytes long.
      put(uint32_t(uint16_t(c)) | uint32_t(uint16_t(c)) << 16);
    }
    MessageRef e = Node(MakeTypeCode("csi5"));
    // EXPECT again instead of ASSERT, because this lambda returns a value and ASSERT can only
    // return from a void function.
    EXPECT_EQ(e->AppendTypedData("cpas", bytes.data(), uint32_t(bytes.size()), kRawTypeCode, false), 0);
    MessageRef data = Node(MakeTypeCode("dbon"));
    EXPECT_EQ(data->AppendMessage("mpsd_ae", e), 0);
    return data;
  };
  w.gateway.BeginBatch(nullptr);
  // Component numbers start at zero while the filter text counts from one: 4 here is Input 5 and
  // matches, 5 in the next line is Input 6 and does not.
  ASSERT_EQ(w.gateway.SetNodeData("default/subcues/1/scd", entry({-114, 4, -94}), 0, nullptr, nullptr), 0);   // Input 5 Level
  ASSERT_EQ(w.gateway.SetNodeData("default/subcues/2/scd", entry({-114, 5, -94}), 0, nullptr, nullptr), 0);   // Input 6 Level
  ASSERT_EQ(w.gateway.SetNodeData("default/subcues/3/scd", entry({-113, 0, -94}), 0, nullptr, nullptr), 0);   // Output 1 Level
  for (const char* header : {"default/subcues/1", "default/subcues/2", "default/subcues/3"}) {
    ASSERT_EQ(w.gateway.SetNodeData(header, Node(MakeTypeCode("dboe")), 0, nullptr, nullptr), 0);
  }
  ASSERT_EQ(w.gateway.EndBatch(), 0);
  // Sent after the batch on the same connection, so its reply marks the point where all data
  // reports for the batch have come in.
  ASSERT_EQ(w.gateway.PingServer("done", &w.subscriber), 0);
  ASSERT_TRUE(w.WaitForEvent("Ping done"));
  Strings data;
  for (const std::string& e : w.subscriber.events) {
    if (e.rfind("Data", 0) == 0) data.push_back(e);
  }
  EXPECT_EQ(data, (Strings{"Data default/subcues/1", "Data default/subcues/3"}));
}

TEST_F(NetworkLoopbackTest, HostDaemonDialectSeesAnotherWindowsNodesAndIndex) {
  autotest::LoopbackServer server(false);
  autotest::LoopbackWindow window;
  // Both gateways share one window and are told apart by their connection numbers, 2 and 3, which
  // must agree with the Connect calls below.
  NetworkAutomationUpdateGateway watcher(true, false, &window, 2);
  NetworkAutomationUpdateGateway writer(true, false, &window, 3);
  RecordingAutomationSubscriber watching(&watcher);
  RecordingAutomationSubscriber writing(&writer);
  window.Connect(2, server.port, &watcher);
  window.Connect(3, server.port, &writer);
  ASSERT_TRUE(window.PumpUntil([&] { return watcher.IsConnected() && writer.IsConnected(); }));
  ASSERT_EQ(watcher.SubscribeToNodes("lists/*", ConstQueryFilterRef(), &watching, false), 0);
  // The two connections have no common order, so the writer might get ahead of the subscription.
  // Waiting for this ping's reply makes sure that the server has handled the subscription before
  // anything is written.
  ASSERT_EQ(watcher.PingServer("ready", &watching), 0);
  ASSERT_TRUE(window.PumpUntil([&] {
    return std::find(watching.events.begin(), watching.events.end(), "Ping ready") != watching.events.end();
  }));
  watching.events.clear();

  // Compares the start and a later part only, because the session number between them is assigned
  // by the server and not known here.
  auto seen = [&](const std::string& prefix, const std::string& part) {
    for (const std::string& e : watching.events) {
      if (e.rfind(prefix, 0) == 0 && e.find(part) != std::string::npos) return true;
    }
    return false;
  };
  ASSERT_EQ(writer.SetNodeData("lists/1", Node(MakeTypeCode("dbob")), 0, nullptr, nullptr), 0);
  // Plain paths: the server's own node path, host and session first.
  ASSERT_TRUE(window.PumpUntil([&] { return seen("Data /127.0.0.1/", "/lists/1"); }));
  // The trailing slash together with the insert flag makes an indexed child of lists/1. The server
  // picks its key, so the test checks just the index 0 and the leading I.
  ASSERT_EQ(writer.SetNodeData("lists/1/", Node(MakeTypeCode("dboc")), kSetNodeDataFlagInsert, nullptr, nullptr), 0);
  ASSERT_TRUE(window.PumpUntil([&] { return seen("Inserted /127.0.0.1/", "/lists/1 0 I"); }));
  ASSERT_EQ(writer.SetNodeData("lists/1", MessageRef(), kSetNodeDataFlagQuiet, nullptr, nullptr), 0);
  // Comes from the same connection as the quiet removal, so once lists/2 has been seen, a report
  // of the removal would have been seen too. That makes the check for its absence meaningful.
  ASSERT_EQ(writer.SetNodeData("lists/2", Node(MakeTypeCode("dbob")), 0, nullptr, nullptr), 0);
  ASSERT_TRUE(window.PumpUntil([&] { return seen("Data /127.0.0.1/", "/lists/2"); }));
  EXPECT_FALSE(seen("Removed", "/lists/1"));  // removed quietly
  // The writer subscribed to nothing, so its own changes are not reported back to it.
  EXPECT_EQ(writing.events, Strings{"Connection"});
}

}  // namespace
}  // namespace msgkit
