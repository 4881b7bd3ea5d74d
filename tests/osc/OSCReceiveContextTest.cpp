// OSCReceiveContextTest.cpp — packets from oscsend and the Python encoder through the checks, bundles and the time-tag queue.
#include "osc/OSCReceiveContext.h"
#include "msgkit/util/ObjectPool.h"
#include "osc/OSCTestSupport.h"
#include "osc/OSCTimeTag.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using osc_test::Bytes;
using osc_test::Hex;
using osc_test::PeerEncode;

uint64_t fakeRunMicros = 100000000;  // the run-time clock reads 100 s: the first report is due
// The upper 32 bits of a time tag are whole seconds, the lower 32 a fraction; this one is an exact
// second.
uint64_t fakeWallTag = 0xE0000000ULL << 32;
// SetClocks is given plain functions, which can't carry state of their own, so the readings live
// in the variables above and a test moves time by changing them.
uint64_t FakeRunClock() { return fakeRunMicros; }
uint64_t FakeWallClock() { return fakeWallTag; }

constexpr uint32_t kLoopback = 0x7F000001;

// Tags relative to the fake wall clock, in the JSON the Python encoder reads.
uint64_t SecondsAhead(uint32_t seconds) { return fakeWallTag + uint64_t(seconds) * kOSCTimeTagSecond; }
std::string Tag(uint64_t tag) { return std::to_string(tag); }
// The elements are JSON texts joined by commas, and a Bundle may itself be an element. Bundle(1,
// Msg("/go")) gives {"bundle":1,"elements":[{"msg":"/go"}]}.
std::string Bundle(uint64_t tag, const std::string& elements) {
  return "{\"bundle\":" + Tag(tag) + ",\"elements\":[" + elements + "]}";
}
// The address goes into the JSON unescaped, so it must not contain quotes, backslashes or control
// characters.
std::string Msg(const char* address) { return std::string("{\"msg\":\"") + address + "\"}"; }
// The count includes first: Repeated("/a", ".a", 64) is "/a" followed by 63 times ".a", 128
// characters in all.
std::string Repeated(const std::string& first, const std::string& more, int count) {
  std::string text = first;
  for (int i = 1; i < count; ++i) text += more;
  return text;
}

// A message without arguments, written by hand: the padded address, then ",".
Bytes Plain(const std::string& address) {
  Bytes bytes(address.begin(), address.end());
  // Rounds up to the next multiple of four above the length, so at least one zero always ends the
  // address: "/go" (3) takes 4 bytes, "/se*" (4) takes 8.
  bytes.resize((address.size() + 4) & ~size_t(3), 0);
  for (uint8_t b : {uint8_t(','), uint8_t(0), uint8_t(0), uint8_t(0)}) bytes.push_back(b);
  return bytes;
}

// googletest builds a new fixture for each test, so queue, aliases and recorded calls start empty.
// The fake clock and the warnings switch lie outside the fixture and keep their values between
// tests unless they are put back.
class ReceiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_);
    // Tests move this clock forward and it is shared by the whole file; resetting it makes the
    // first unknown-pattern report due again.
    fakeRunMicros = 100000000;
    context_->SetClocks(&FakeRunClock, &FakeWallClock);
  }
  // Copies the bytes into a packet buffer and hands it over as if it had come from the given
  // address and port. The assertions here end only this helper, not the test that called it.
  void Accept(const Bytes& bytes, uint32_t word = kLoopback, uint16_t port = 9000) {
    OSCPacketBufferRef packet = AllocateOSCPacketBuffer(int32_t(bytes.size()), word, port);
    ASSERT_TRUE(packet);
    ASSERT_LE(bytes.size(), size_t(kOSCPacketBufferSize));
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!bytes.empty()) memcpy(packet->GetData(), bytes.data(), bytes.size());
    OSCAcceptPacket(*context_, methods_.Root(), packet);
  }
  // Returns the calls since the last time and clears them. A test that also wants the tags has to
  // read CalledTags() first.
  std::vector<std::string> Called() {
    std::vector<std::string> names = methods_.Methods();
    methods_.calls.clear();
    return names;
  }
  // Leaves the recorded calls in place, so Called() can follow.
  std::vector<uint64_t> CalledTags() {
    std::vector<uint64_t> tags;
    for (const osc_test::Call& call : methods_.calls) tags.push_back(call.timeTag);
    return tags;
  }

  // Declared before context_ and therefore destroyed after it: the methods outlive the context
  // that dispatches to them.
  osc_test::RecordingRoot methods_{osc_test::kDaemonMethods};
  std::unique_ptr<OSCReceiveContext> context_ = NewOSCReceiveContext();
};

// Messages as liblo's oscsend writes them; the method gets the bytes after the padded
// address (type tags first), tag 1 and the sender's return address.
TEST_F(ReceiveTest, MessagesFromOscsendReachTheirMethodWithTheirArgumentBytes) {
  // addressBytes is the padded length of the address with its terminating zero: 4 for "/go", 8 for
  // "/set" and "/setwf". Among the arguments, 0.5 as 'f' is 3f000000, and -5 as 'h' takes eight
  // bytes; 'T', 'F' and 'N' have no argument bytes.
  const struct {
    std::vector<std::string> oscsend;
    Bytes expected;  // what `oscsend -` printed when this table was written
    uint32_t addressBytes;
  } rows[] = {
      {{"/go"}, Hex("2f676f00 2c000000"), 4},
      {{"/set", "sfi", "Input 1-2 Level", "0.5", "3"},
       Hex("2f736574 00000000 2c736669 00000000 496e7075 7420312d 32204c65 76656c00 3f000000 00000003"), 8},
      {{"/get", "s", ""}, Hex("2f676574 00000000 2c730000 00000000"), 8},
      {{"/setwf", "hTFN", "-5"}, Hex("2f736574 77660000 2c685446 4e000000 ffffffff fffffffb"), 8},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.oscsend[0]);
    const Bytes packet = osc_test::OscSend(row.oscsend);
    EXPECT_EQ(packet, row.expected);
    // Sends the bytes from the table and not the tool's output, so a difference in oscsend fails
    // the line above without disturbing the dispatch checks.
    Accept(row.expected, 0x0A000002, 4321);
    // Has to stop the test on failure, because calls[0] is read next.
    ASSERT_EQ(methods_.calls.size(), 1u);
    const osc_test::Call& call = methods_.calls[0];
    // Methods are registered without the leading '/', so it is cut off before comparing.
    EXPECT_EQ(call.method, row.oscsend[0].substr(1));
    EXPECT_EQ(call.arguments, Bytes(row.expected.begin() + row.addressBytes, row.expected.end()));
    EXPECT_EQ(call.timeTag, 1u);
    EXPECT_EQ(call.returnWord, 0x0A000002u);
    EXPECT_EQ(call.returnPort, 4321u);
    methods_.calls.clear();
  }
}

struct BadPacket {
  const char* name;
  Bytes bytes;
  std::vector<std::string> called;
  std::vector<std::string> logged;
};

// Each row is one way a packet is malformed: the line it logs, and what still runs.
TEST_F(ReceiveTest, MalformedPacketsAreRefusedWithTheirLine) {
  // In a bundle, elements ahead of the fault still run: "/go" is called in the two rows where it
  // precedes the bad element. The size 4294967292 is read as a signed 32-bit number, hence -4 in
  // the logged line. The last row claims 12 bytes where only the 8 of its message remain.
  const BadPacket rows[] = {
      {"SizeNotAMultipleOfFour", Hex("2f676f00 2c000000 00000000 00"), {}, {"OSC packet size (13 bytes) not a multiple of 4."}},
      {"EmptyPacket", Bytes{}, {}, {"Bad message name string: DataAfterAlignedString: Unreasonably long string"}},
      {"AddressWithoutZero", Hex("2f676f6f"), {}, {"Bad message name string: DataAfterAlignedString: Unreasonably long string"}},
      {"AddressBadlyPadded", Hex("2f670001"), {}, {"Bad message name string: Incorrectly padded string."}},
      {"BundleTooShortForItsTag", Hex("2362756e 646c6500"), {}, {"Bundle message too small (8 bytes) for time tag."}},
      {"ElementSizeSix",
       PeerEncode(Bundle(1, Msg("/go") + ",{\"size\":6,\"raw\":\"2f67657400000000\"}")),
       {"go"},
       {"Bad size count 6 in bundle (not a multiple of 4)."}},
      {"ElementSizeMinusFour",
       PeerEncode(Bundle(1, Msg("/go") + ",{\"size\":4294967292,\"raw\":\"2f67657400000000\"}")),
       {"go"},
       {"Bad size count -4 in bundle (only 8 bytes left in entire bundle)."}},
      {"ElementLongerThanTheBundle",
       PeerEncode(Bundle(1, "{\"size\":12,\"raw\":\"2f676f002c000000\"}")),
       {},
       {"Bad size count 12 in bundle (only 8 bytes left in entire bundle)."}},
  };
  for (const BadPacket& row : rows) {
    SCOPED_TRACE(row.name);
    msgkit_test::LogCapture log(kLogWarning);
    // The rows share one context, and warnings are limited to five per sender within the window.
    // With eight rows on one port the last ones would log nothing, so the ports run from 7000 to
    // 7007.
    Accept(row.bytes, kLoopback, uint16_t(7000 + (&row - rows)));  // one sender per row
    EXPECT_EQ(Called(), row.called);
    EXPECT_EQ(log.lines, row.logged);
  }
}

TEST_F(ReceiveTest, AnEmptyBundleIsValid) {
  msgkit_test::LogCapture log(kLogWarning);
  // Only the "#bundle" string and the tag 1, 16 bytes with no elements after them.
  Accept(Hex("2362756e 646c6500 00000000 00000001"));
  EXPECT_TRUE(Called().empty());
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(context_->GetNumQueuedItems(), 0u);
}

TEST_F(ReceiveTest, ABundleTaggedImmediatelyRunsItsMessagesInOrder) {
  Accept(PeerEncode(Bundle(1, Msg("/set") + "," + Msg("/go") + "," + Msg("/get"))));
  // The tags are compared before Called() empties the record.
  EXPECT_EQ(CalledTags(), (std::vector<uint64_t>{1, 1, 1}));
  EXPECT_EQ(Called(), (std::vector<std::string>{"set", "go", "get"}));
}

// A pattern dispatched as it arrives (alone, in a due bundle, or waiting for its tag)
// reaches every method it matches, the one matched last first, however many match.
TEST(ReceivePatternTest, PatternsReachEveryMatchedMethodLastMatchedFirst) {
  std::vector<std::string> forty;
  // The names run from m10 to m49.
  for (int i = 0; i < 40; ++i) forty.push_back("m" + std::to_string(10 + i));
  const std::vector<std::string> fortyReversed(forty.rbegin(), forty.rend());
  const Bytes dueBundleHead = Hex("2362756e 646c6500 00000000 00000001");
  // This tag is the fake wall clock plus one second, so the bundle can't run on arrival.
  const Bytes laterBundleHead = Hex("2362756e 646c6500 e0000001 00000000");
  // Puts the message behind a bundle head with its size as four bytes, highest first.
  // Plain("/se*") is 12 bytes, so 00 00 00 0c goes in front of it.
  auto inBundle = [](const Bytes& head, const Bytes& message) {
    Bytes bytes = head;
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(message.size() >> shift));
    bytes.insert(bytes.end(), message.begin(), message.end());
    return bytes;
  };
  const struct {
    const char* name;
    std::vector<std::string> methods;
    Bytes packet;
    std::vector<std::string> called;
  } rows[] = {
      {"TrailingStar", osc_test::kDaemonMethods, Plain("/se*"), {"setblockwf", "setblock", "setwf", "set"}},
      {"LeadingStar", osc_test::kDaemonMethods, Plain("/*wf"), {"setblockwf", "setwf"}},
      {"List", osc_test::kDaemonMethods, Plain("/{,un}subscribe"), {"unsubscribe", "subscribe"}},
      {"FirstCharacterDiffers", osc_test::kDaemonMethods, Plain("/x*"), {}},
      {"ShorterNamesTurnedAway", osc_test::kDaemonMethods, Plain("/???"), {"set", "get"}},
      {"FortyMatches", forty, Plain("/m*"), fortyReversed},
      {"FortyMatchesInADueBundle", forty, inBundle(dueBundleHead, Plain("/m*")), fortyReversed},
      {"InABundleThatWaited", osc_test::kDaemonMethods, inBundle(laterBundleHead, Plain("/se*")),
       {"setblockwf", "setblock", "setwf", "set"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    osc_test::RecordingRoot methods(row.methods);
    std::unique_ptr<OSCReceiveContext> context = NewOSCReceiveContext();
    ASSERT_TRUE(context);
    context->SetClocks(&FakeRunClock, &FakeWallClock);
    OSCPacketBufferRef packet = AllocateOSCPacketBuffer(int32_t(row.packet.size()), kLoopback, 9000);
    ASSERT_TRUE(packet);
    memcpy(packet->GetData(), row.packet.data(), row.packet.size());
    // Captures at the error level, so the warning about "/x*", which matches no method, doesn't
    // fail its row.
    msgkit_test::LogCapture log(kLogError);
    OSCAcceptPacket(*context, methods.Root(), packet);
    // The time given is the later bundle's own tag, which makes it due. For the other rows nothing
    // is left waiting and the call adds nothing.
    OSCInvokeAllReadyMessages(*context, methods.Root(), 0xE0000001ULL << 32);
    EXPECT_EQ(methods.Methods(), row.called);
    EXPECT_TRUE(log.lines.empty());
  }
}

// Only InvokeReadyMessages moves the stored time; a later bundle waits for it and then
// runs whole, each message with the bundle's tag.
TEST_F(ReceiveTest, ALaterBundleWaitsForTheStoredTime) {
  const uint64_t due = SecondsAhead(10);
  Accept(PeerEncode(Bundle(due, Msg("/go") + "," + Msg("/get"))));
  EXPECT_TRUE(Called().empty());
  // The queue holds the bundle under its own tag, while the stored time is still 1: accepting a
  // packet has not advanced it.
  EXPECT_EQ(OSCQueueEarliestTimeTag(*context_), due);
  EXPECT_EQ(context_->GetCurrentTime(), 1u);
  Accept(osc_test::OscSend({"/ping"}));  // arrival reads no clock
  EXPECT_EQ(Called(), std::vector<std::string>{"ping"});
  // One unit before the tag nothing runs; at the tag itself, below, the bundle does. The result
  // tells whether more is ready, so it is false both times.
  EXPECT_FALSE(OSCInvokeReadyMessages(*context_, methods_.Root(), due - 1));
  EXPECT_TRUE(Called().empty());
  EXPECT_FALSE(OSCInvokeReadyMessages(*context_, methods_.Root(), due));
  EXPECT_EQ(CalledTags(), (std::vector<uint64_t>{due, due}));
  EXPECT_EQ(Called(), (std::vector<std::string>{"go", "get"}));
  // An empty queue answers with the biggest possible tag, so a caller looking for the next due
  // time needs no separate empty case.
  EXPECT_EQ(OSCQueueEarliestTimeTag(*context_), OSCTimeTagBiggestPossible());
}

// The group of the earliest tag runs per call; equal tags in arrival order.
TEST_F(ReceiveTest, TheEarliestGroupRunsFirstAndEqualTagsInArrivalOrder) {
  const uint64_t late = SecondsAhead(20);
  const uint64_t early = SecondsAhead(5);
  Accept(PeerEncode(Bundle(late, Msg("/go"))));
  Accept(PeerEncode(Bundle(early, Msg("/set"))));
  Accept(PeerEncode(Bundle(late, Msg("/get"))));
  // Both tags are due at this time, but one call runs only the earlier group; true says that
  // another ready group remains.
  EXPECT_TRUE(OSCInvokeReadyMessages(*context_, methods_.Root(), late));
  EXPECT_EQ(Called(), std::vector<std::string>{"set"});
  EXPECT_FALSE(OSCInvokeReadyMessages(*context_, methods_.Root(), late));
  // "/go" and "/get" came in separate packets with "/set" between them, yet they share a tag and
  // run as one group.
  EXPECT_EQ(Called(), (std::vector<std::string>{"go", "get"}));
}

TEST_F(ReceiveTest, SubBundlesEarlierThanTheirParentAreDroppedButImmediateOnesRun) {
  const uint64_t parent = SecondsAhead(30);
  // The sub-bundle one unit before its parent is dropped, so "/ping" never appears among the
  // calls. Tags 0 and 1 are also earlier than the parent but are let through, and 0 runs before 1
  // although it comes later in the packet.
  const std::string elements = Msg("/go") + "," + Bundle(parent - 1, Msg("/ping")) + "," + Bundle(1, Msg("/set")) +
                               "," + Bundle(0, Msg("/setwf")) + "," + Msg("/get");
  msgkit_test::LogCapture log(kLogWarning);
  Accept(PeerEncode(Bundle(parent, elements)));
  OSCInvokeAllReadyMessages(*context_, methods_.Root(), parent);
  // Tags 0 and 1 are due the moment the parent opens, ahead of the parent's own group.
  EXPECT_EQ(CalledTags(), (std::vector<uint64_t>{0, 1, parent, parent}));
  EXPECT_EQ(Called(), (std::vector<std::string>{"setwf", "set", "go", "get"}));
  EXPECT_EQ(log.lines, std::vector<std::string>{"Time tag of sub-bundle (" + Tag(parent - 1) +
                                                ") is before time tag of enclosing bundle (" + Tag(parent) + ")."});
}

TEST_F(ReceiveTest, ABadPacketDispatchesNothingNotEvenWhatIsDue) {
  const uint64_t first = SecondsAhead(1);
  const uint64_t second = SecondsAhead(2);
  Accept(PeerEncode(Bundle(first, Msg("/go"))));
  Accept(PeerEncode(Bundle(second, Msg("/get"))));
  // Both groups are due by now; "/get" stays queued and ready, which the next two packets depend
  // on.
  EXPECT_TRUE(OSCInvokeReadyMessages(*context_, methods_.Root(), second));  // one group per call
  EXPECT_EQ(Called(), std::vector<std::string>{"go"});
  // The 13-byte packet is refused before any dispatch, so even the ready "/get" doesn't run.
  Accept(Hex("2f676f00 2c000000 00000000 00"));
  EXPECT_TRUE(Called().empty());
  // A good packet dispatches everything that is ready. The new message has tag 1 and goes ahead of
  // the waiting "/get".
  Accept(osc_test::OscSend({"/ping"}));
  EXPECT_EQ(Called(), (std::vector<std::string>{"ping", "get"}));  // tag 1 is the earlier group
}

// Limits on waiting bundles: in all, per sender, in bytes, and how far ahead.
TEST_F(ReceiveTest, WaitingBundlesAreBounded) {
  // Each row makes one limit tight and leaves the others wide. With 60 bytes in all, two bundles
  // take 56 and a third would need 84. With 28 bytes per sender one bundle fits exactly, so
  // reaching a limit is allowed and only passing it is refused.
  const struct {
    const char* name;
    uint32_t maxItems;
    uint64_t maxBytes;
    uint32_t maxPerSender;
    uint64_t maxBytesPerSender;
    std::vector<uint16_t> senders;  // one waiting bundle of 28 bytes from each, in turn
    uint32_t expectedQueued;
  } rows[] = {
      {"ItemsInAll", 2, 1 << 20, 1024, 1 << 20, {1, 2, 3, 4}, 2},
      {"ItemsPerSender", 1024, 1 << 20, 1, 1 << 20, {1, 1, 2, 2, 3}, 3},
      {"BytesInAll", 1024, 60, 1024, 1 << 20, {1, 2, 3}, 2},
      {"BytesPerSender", 1024, 1 << 20, 1024, 28, {1, 1, 2}, 2},
  };
  const Bytes waiting = PeerEncode(Bundle(SecondsAhead(5), Msg("/go")));
  // 8 bytes of "#bundle", 8 of tag, 4 of element size and 8 of message; the byte limits in the
  // rows are chosen for this size.
  ASSERT_EQ(waiting.size(), 28u);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<OSCReceiveContext> context = NewOSCReceiveContext();
    context->SetClocks(&FakeRunClock, &FakeWallClock);
    context->SetQueueLimits(row.maxItems, row.maxBytes, row.maxPerSender, row.maxBytesPerSender);
    msgkit_test::LogCapture log(kLogWarning);
    for (uint16_t sender : row.senders) {
      OSCPacketBufferRef packet = AllocateOSCPacketBuffer(int32_t(waiting.size()), kLoopback, sender);
      memcpy(packet->GetData(), waiting.data(), waiting.size());
      OSCAcceptPacket(*context, methods_.Root(), packet);
    }
    EXPECT_EQ(context->GetNumQueuedItems(), row.expectedQueued);
    // Each refused bundle logs one line. No sender has more than one refused in a row of the
    // table, so the limit on warnings doesn't hide any.
    EXPECT_EQ(log.lines.size(), row.senders.size() - row.expectedQueued);
    for (const std::string& line : log.lines) EXPECT_EQ(line.find("OSC time-tag queue full"), 0u) << line;
    // The bundles that were accepted must still run, and the item and byte counts must return to
    // zero, or later bundles would meet limits used up by ones already gone.
    OSCInvokeAllReadyMessages(*context, methods_.Root(), SecondsAhead(5));
    EXPECT_EQ(methods_.calls.size(), row.expectedQueued);
    EXPECT_EQ(context->GetNumQueuedItems(), 0u);
    EXPECT_EQ(context->GetNumQueuedBytes(), 0u);
    // Unlike the context, methods_ is shared by the rows.
    methods_.calls.clear();
  }
}

TEST_F(ReceiveTest, TagsTooFarAheadAreRefused) {
  msgkit_test::LogCapture log(kLogWarning);
  // The limit is 60 seconds ahead of the wall clock: 59 is queued, 61 is refused with a line and
  // leaves the queue as it was.
  Accept(PeerEncode(Bundle(SecondsAhead(59), Msg("/go"))));
  Accept(PeerEncode(Bundle(SecondsAhead(61), Msg("/get"))));
  EXPECT_EQ(context_->GetNumQueuedItems(), 1u);
  EXPECT_EQ(log.lines, std::vector<std::string>{"Time tag " + Tag(SecondsAhead(61)) +
                                                " is more than 60 seconds ahead; bundle dropped."});
}

// A sender of bad packets gets five lines per five seconds; the rest are counted and
// reported with its next line. Other senders are not held back.
TEST_F(ReceiveTest, WarningsAreRateLimitedPerSender) {
  const Bytes bad = Hex("2f676f00 2c000000 00000000 00");
  msgkit_test::LogCapture log(kLogWarning);
  for (int i = 0; i < 20; ++i) Accept(bad, kLoopback, 9000);
  Accept(bad, kLoopback, 9001);
  // Five lines from port 9000 and one from port 9001: a sender is address and port together, so
  // the second still has its full allowance.
  EXPECT_EQ(log.lines.size(), 6u);
  log.lines.clear();
  // Moves past the five-second window. The next bad packet then logs the 15 held back (20 sent, 5
  // shown) ahead of its own line.
  fakeRunMicros += 5000000;
  Accept(bad, kLoopback, 9000);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"15 further OSC warnings about 127.0.0.1:9000 were suppressed",
                                                 "OSC packet size (13 bytes) not a multiple of 4."}));
}

TEST_F(ReceiveTest, PatternFaultsAreRateLimitedPerSenderToo) {
  msgkit_test::LogCapture log(kLogWarning);
  for (int i = 0; i < 8; ++i) Accept(Plain("/s]"), kLoopback, 9000);
  // Counts only the pattern's own line, so other warnings in the capture don't affect the result.
  // Five of the eight get through.
  size_t spurious = 0;
  for (const std::string& line : log.lines) spurious += line == "Spurious ] in pattern \".../]/...\"" ? 1 : 0;
  EXPECT_EQ(spurious, 5u);
}

TEST_F(ReceiveTest, DeletingTheContextReleasesWhatWaitsUndispatched) {
  Accept(PeerEncode(Bundle(SecondsAhead(10), Msg("/go"))));
  EXPECT_EQ(context_->GetNumQueuedItems(), 1u);
  // Deleting also clears the reference, so the fixture's destructor finds nothing left to delete.
  // The queued message is released without being called.
  DeleteOSCReceiveContext(context_);
  EXPECT_FALSE(context_);
  EXPECT_TRUE(Called().empty());  // the leak check sees the packet go back to its pool
}

TEST_F(ReceiveTest, NoMemoryForAQueueItemDropsTheElement) {
  // Encoded before the guard exists, which keeps this work out of the scope where an allocation is
  // made to fail.
  const Bytes waiting = PeerEncode(Bundle(SecondsAhead(10), Msg("/go")));
  msgkit_test::LogCapture log(kLogError);
  // An item left in a pool by an earlier test could be reused without a new allocation, and the
  // failure would then strike in the wrong place or not at all.
  FlushAllObjectPools();
  {
    msgkit_test::FailureGuard failNext(2);  // the packet buffer, then the item (both pools start empty)
    Accept(waiting);
  }
  EXPECT_EQ(context_->GetNumQueuedItems(), 0u);
  // Two lines: the general out-of-memory report, then the receiver's own. The assertion stops the
  // test because both are indexed below.
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0].find("ERROR--OUT OF MEMORY!"), 0u) << log.lines[0];
  EXPECT_EQ(log.lines[1], "Not enough memory for queued data!");
}

// A segment alias replaces each segment it equals and leaves '/' and '.' alone; one beginning with
// '/' is compared with the whole address. Expansion repeats on its own result, so "/a" becomes
// "/b" and then "/c". The growing alias ends at 64 segments, 2 + 63 × 2 = 128 characters.
TEST_F(ReceiveTest, AliasesExpandSegmentsAndWholeAddresses) {
  const struct {
    const char* name;
    std::vector<std::pair<const char*, const char*>> aliases;
    const char* address;
    std::string expanded;
  } rows[] = {
      {"SegmentKeepsSeparators", {{"fader1", "set"}}, "/fader1.fader1/x", "/set.set/x"},
      {"WholeAddress", {{"/a/b", "/go"}}, "/a/b", "/go"},
      {"Chain", {{"a", "b"}, {"b", "c"}}, "/a", "/c"},
      {"CycleStopsAtTheLastNewText", {{"a", "b"}, {"b", "a"}}, "/a", "/b"},
      {"SegmentToNullDropsTheWhole", {{"x", "null"}}, "/x/y", "null"},
      {"GrowthStopsAt128Characters", {{"a", "a.a"}}, "/a", Repeated("/a", ".a", 64)},
      {"NoAliasApplies", {{"zz", "y"}}, "/go", "/go"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets its own context, so one row's aliases can't expand the next row's address.
    std::unique_ptr<OSCReceiveContext> context = NewOSCReceiveContext();
    for (const auto& alias : row.aliases) ASSERT_EQ(SetOSCAddressAlias(*context, alias.first, alias.second), 0);
    EXPECT_STREQ(context->ExpandAliases(row.address).Cstr(), row.expanded.c_str());
  }
}

TEST_F(ReceiveTest, AliasedMessagesReachTheirTargetOrAreDroppedSilently) {
  msgkit_test::LogCapture log(kLogWarning);
  Accept(osc_test::OscSend({"/null"}));                   // no aliases: "/null" is dropped
  Accept(osc_test::OscSend({"/nullx"}));                  // looked up, and unknown
  // The one line is for "/nullx": only the exact address "/null" is dropped without a report.
  EXPECT_EQ(log.lines.size(), 1u);
  log.lines.clear();
  ASSERT_EQ(SetOSCAddressAlias(*context_, "fader1", "set"), 0);
  ASSERT_EQ(SetOSCAddressAlias(*context_, "/mute", "go"), 0);  // no leading '/': one is added
  ASSERT_EQ(SetOSCAddressAlias(*context_, "dead", "null"), 0);
  Accept(osc_test::OscSend({"/fader1", "f", "0.5"}));
  Accept(osc_test::OscSend({"/mute"}));
  Accept(osc_test::OscSend({"/dead"}));
  EXPECT_EQ(Called(), (std::vector<std::string>{"set", "go"}));
  EXPECT_TRUE(log.lines.empty());
  // An empty target removes the alias and returns 0; a second removal finds none and returns -1.
  EXPECT_EQ(SetOSCAddressAlias(*context_, "fader1", ""), 0);
  EXPECT_EQ(SetOSCAddressAlias(*context_, "fader1", ""), -1);
  ClearOSCAddressAliases(*context_);
  Accept(osc_test::OscSend({"/dead"}));
  // "/nullx" opened a report window at the start of the test, so the first "/dead" after the
  // clearing is only counted. Ten seconds later the second one brings the report, a single line
  // for both.
  fakeRunMicros += 10000000;
  Accept(osc_test::OscSend({"/dead"}));
  EXPECT_EQ(log.lines.size(), 1u);  // unknown again once the alias is gone
}

TEST_F(ReceiveTest, UnknownPatternsAreReportedAtOnceThenEveryFiveSecondsWithCounts) {
  msgkit_test::LogCapture log(kLogWarning);
  const std::string line1 = "Message pattern \"/nope\" did not correspond to any address in the OSC subsystem (1 instances of this error).";
  Accept(osc_test::OscSend({"/nope"}));
  EXPECT_EQ(log.lines, std::vector<std::string>{line1});
  log.lines.clear();
  // One second on, the report window is still open, so the next five messages are counted without
  // a line.
  fakeRunMicros += 1000000;
  for (int i = 0; i < 3; ++i) Accept(osc_test::OscSend({"/nope"}));
  Accept(osc_test::OscSend({"/interface"}));
  Accept(osc_test::OscSend({"/oth?r"}));
  EXPECT_TRUE(log.lines.empty());
  // Makes five seconds since the first report.
  fakeRunMicros += 4000000;
  // This message sets off the report and is counted in it: three held back and this one make 4.
  // "/interface" was sent too but gets no line.
  Accept(osc_test::OscSend({"/nope"}));
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{
                "Message pattern \"/nope\" did not correspond to any address in the OSC subsystem (4 instances of this error).",
                "Message pattern \"/oth?r\" did not correspond to any address in the OSC subsystem (1 instances of this error)."}));
}

TEST_F(ReceiveTest, AnUnknownPatternIsReportedEscapedOnOneLine) {
  msgkit_test::LogCapture log(kLogWarning);
  Accept(osc_test::OscSend({"/no\npe\x1b[2J"}));
  // The newline and the escape character come out as the visible text \x0a and \x1b, so the report
  // stays on one line whatever the pattern contains.
  EXPECT_EQ(log.lines, std::vector<std::string>{"Message pattern \"/no\\x0ape\\x1b[2J\" did not correspond to any address "
                                                "in the OSC subsystem (1 instances of this error)."});
}

TEST_F(ReceiveTest, TheWarningsSwitchSilencesReportsAndLogsOnlyChanges) {
  // Captures from the info level, so that the lines about the switch itself are seen.
  msgkit_test::LogCapture log(kLogInfo);
  SetUnknownOSCControlWarnings(false);
  // Repeats the current setting, changes nothing and so logs nothing.
  SetUnknownOSCControlWarnings(false);
  Accept(osc_test::OscSend({"/nope"}));
  // The switch takes no context and holds for the whole process; leaving it off would silence the
  // reports that other tests expect.
  SetUnknownOSCControlWarnings(true);
  // Only one second after the silent report, so the second "/nope" still falls inside its window
  // and logs no line either.
  fakeRunMicros += 1000000;
  Accept(osc_test::OscSend({"/nope"}));  // the table was emptied at the silent report
  EXPECT_EQ(log.lines, (std::vector<std::string>{"Disabling generation of warnings about unknown OSC control patterns.",
                                                 "Enabling generation of warnings about unknown OSC control patterns."}));
}

TEST_F(ReceiveTest, TheUnknownPatternTableIsBounded) {
  msgkit_test::LogCapture log(kLogWarning);
  Accept(Plain("/first"));  // opens a report window
  log.lines.clear();
  // The 300 patterns differ in their first characters and so stay distinct when cut to 128. The
  // first 256 fill the table, and the other 44 are only counted together.
  for (int i = 0; i < 300; ++i) Accept(Plain("/n" + std::to_string(i) + std::string(200, 'x')));
  fakeRunMicros += 5000000;
  // Sets off the report and is the second instance of the first entry, hence the 2 in its line. An
  // entry already in the table keeps counting even when the table is full.
  Accept(Plain("/n0" + std::string(200, 'x')));
  // 256 lines for the entries and one for the overflow. The assertion protects the reads at 0 and
  // 256.
  ASSERT_EQ(log.lines.size(), 257u);
  // The table keeps the first 128 characters of a pattern, and the report shows that shortened
  // text.
  const std::string key = ("/n0" + std::string(200, 'x')).substr(0, 128);
  EXPECT_EQ(log.lines[0], "Message pattern \"" + key +
                              "\" did not correspond to any address in the OSC subsystem (2 instances of this error).");
  EXPECT_EQ(log.lines[256], "44 more unmatched OSC messages had patterns beyond the first 256.");
}

}  // namespace
}  // namespace msgkit
