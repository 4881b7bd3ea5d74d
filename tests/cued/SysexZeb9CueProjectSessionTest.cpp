// SysexZeb9CueProjectSessionTest.cpp — registration bytes, frame batches, the published
// project signature and raw sysex Messages of the frame project session.
#include "cued/SysexZeb9CueProjectSession.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/RecordingGateway.h"
#include "db/ReelixDeckData.h"
#include "db/SysexSubcueData.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "support/BatchSysexSender.h"
#include "support/SysexValueHelpers.h"
#include "support/LogCapture.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/StorageReflectConstants.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace msgkit {
namespace {

// Runs a SysexZeb9CueProjectSession inside a ReflectServer and compares what it sends, stores,
// publishes and logs with expected values. The fixture attaches the session together with this
// recording mixer gateway and a capture buffer; taking the captured sysexes empties the buffer, so
// tests do that before an action to drop earlier output. Frame input is passed to HandleFrameSysex
// as a body without F0, checksum and F7, while commands and mixer answers go in through the
// session's own receive methods. Time is a plain counter in the session subclass, so a test
// decides when delayed work falls due by moving it and calling OnPulse.
class ConnectableGateway : public testkit::RecordingGateway {
 public:
  // Changing this tells the session nothing by itself. A test that wants the session to react to
  // the link must also call GatewayConnectionChanged.
  bool connected = true;
  std::vector<MessageRef> sent;
  std::vector<std::string> keys;  // keyed requests
  // Keeps the key and reports success without ever answering. The test plays the mixer and passes
  // the answer to KeyedValuesReceived itself.
  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef&, int32_t,
                                           IControlPointValueSubscriber*) override {
    keys.emplace_back(key.Cstr());
    return 0;
  }
  [[nodiscard]] bool IsConnected() const override { return connected; }
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber*) override {
    sent.push_back(message);
    return 0;
  }
};

// The session on the test's clock.
class ClockedSession : public SysexZeb9CueProjectSession {
 public:
  using SysexZeb9CueProjectSession::SysexZeb9CueProjectSession;
  // 1000 seconds in microseconds. Tests only move it forward, and pass the same number to OnPulse
  // so that the pulse and CurrentTimeMicros agree.
  uint64_t nowMicros = 1'000'000'000;
  std::vector<MessageRef> trackRequests;  // the 'Cuej' commands issued
  // The session issues its track command through this method, which makes it the place to see one.
  // The Message is noted first and then handled as usual, so recording does not change the
  // outcome.
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override {
    if (msg && msg->what == MakeTypeCode("Cuej")) trackRequests.push_back(msg);
    SysexZeb9CueProjectSession::MessageReceivedFromSession(from, msg, userData);
  }

 protected:
  uint64_t CurrentTimeMicros() const override { return nowMicros; }
};

// Hex text of bytes, "F0 1F ...".
std::string SysexHex(const uint8_t* bytes, uint32_t count) {
  std::string out;
  for (uint32_t i = 0; i < count; ++i) {
    // Four characters hold the longest piece, a blank, two digits and the closing NUL. The blank
    // is left out for the first byte because `out` is still empty then.
    char byte[4];
    std::snprintf(byte, sizeof(byte), out.empty() ? "%02X" : " %02X", bytes[i]);
    out += byte;
  }
  return out;
}

// Splits a byte stream into its sysexes as hex texts.
std::vector<std::string> SplitSysexes(const uint8_t* bytes, uint32_t count) {
  std::vector<std::string> out;
  uint32_t start = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // Data bytes inside a sysex have the top bit clear, so F7 can only be an end. Bytes after the
    // last F7 are dropped as unfinished, and anything between two sysexes would show up at the
    // front of the next text.
    if (bytes[i] != 0xF7) continue;
    out.push_back(SysexHex(bytes + start, i + 1 - start));
    start = i + 1;
  }
  return out;
}

class SysexCueSessionTest : public ::testing::Test {
 protected:
  void TearDown() override { Stop(); }

  // Captures every finished sysex from the start, registration included. With
  // `linked` the session also gets a socket whose other end the test reads.
  void Start(uint32_t options, bool linked = false, const char* project = "default") {
    session_ = Ref<ClockedSession>(new ClockedSession(String(), 1, 2, preserved_, log_, project, options));
    // Generation 3 is the source of the 300'000'000 in the signatures expected below; each
    // generation counts for 100'000'000.
    session_->SetProjectGeneration(3);
    // Qualified because the session has two kinds of gateway: this one leads to the mixer, the one
    // of AbstractReflectSession, used in TakeLinkSysexes, carries the sysexes to the frame.
    session_->IControlPointValueSubscriber::SetGateway(&gateway_);
    capture_ = ObtainByteBufferFromPool(0);
    ASSERT_TRUE(capture_);
    // Has to come before the session is added to the server: attaching already sends the
    // registration, which would otherwise miss the capture.
    session_->SetFlashCaptureBuffer(capture_);
    server_ = std::make_unique<ReflectServer>();
    server_->SetDoLogging(false);
    int sockets[2] = {-1, -1};
    // Non-blocking, so that reading an empty peer returns at once and ends the loop in
    // TakeLinkSysexes; a blocking pair would hang the test there.
    if (linked) ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sockets), 0);
    peer_ = sockets[1];
    // Without a link sockets[0] is still -1 and the session is attached with no socket. With one,
    // the server is given sockets[0] and the fixture closes only its own end, peer_.
    ASSERT_EQ(server_->AddSessionWithSocket(AbstractReflectSessionRef(session_.GetItem()), sockets[0]), 0);
  }
  void Stop() {
    // Makes a second call harmless: a test may stop and start the session itself, and TearDown
    // stops it once more afterwards.
    if (!server_) return;
    // The server lets go of the session while session and mixer gateway still exist. Next the
    // session leaves gateway_, a member of the fixture that outlives it, and only then is the last
    // reference of the fixture dropped.
    server_->Cleanup();
    session_->IControlPointValueSubscriber::SetGateway(nullptr);
    session_.ReleaseItem();
    server_.reset();
    if (peer_ >= 0) close(peer_);
    peer_ = -1;
  }
  // The captured sysexes as hex texts; the capture is emptied.
  std::vector<std::string> TakeSysexes() {
    std::vector<std::string> out = SplitSysexes(capture_->GetBuffer(), capture_->GetNumBytes());
    (void)capture_->Resize(0, false);
    return out;
  }
  // What the session queued on its link, written out and read at the other end.
  std::vector<std::string> TakeLinkSysexes() {
    // The cast also yields null when the session has no gateway at all, and the result is then an
    // empty list instead of a crash.
    auto* gateway = dynamic_cast<SysexZeb9CueProjectIOGateway*>(session_->AbstractReflectSession::GetGateway().GetItem());
    if (gateway == nullptr) return {};
    // Writes until the queue is empty; a result of 0 or less, such as from a full socket or an
    // error, ends the loop so that it cannot spin.
    while (gateway->HasPendingOutput() && gateway->WriteQueuedMessages(1 << 20) > 0) {
    }
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    // Ends on 0 when the other end has closed and on -1 when nothing is left to read. All chunks
    // are joined before splitting, since a sysex may lie across two reads.
    ssize_t got;
    while ((got = read(peer_, chunk, sizeof(chunk))) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    return SplitSysexes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  // Makes DSP `dsp` a delivered target (the project itself is not sent: options 0).
  void Deliver(uint8_t dsp) {
    // The clock moves by exactly the delivery delay, so the pulse finds the delivery just due. It
    // stays advanced afterwards, and the delivery may leave sysexes of its own in the capture. A
    // failed ASSERT in here leaves only this helper, not the calling test.
    session_->ScheduleDelivery(dsp, false, true, 1);
    session_->nowMicros += kDeliveryDelayMicros;
    session_->OnPulse(session_->nowMicros, session_->nowMicros);
    ASSERT_TRUE(session_->GetCurrentTargets().IsMember(dsp));
  }
  // Log entries of the project log from `source`: text and severity.
  std::vector<std::pair<std::string, int32_t>> LogEntriesFrom(int32_t source) const {
    std::vector<std::pair<std::string, int32_t>> out;
    const DataNode* log = session_->FindNodeByPath("svproj/log");
    if (log == nullptr) return out;
    DataNode::ChildTable::Iterator it = log->GetChildIterator();
    for (DataNodeRef* child = it.NextValue(); child != nullptr; child = it.NextValue()) {
      const Message& entry = *(*child)->GetPayload();
      // -1 matches none of the sources the tests ask for, so an entry without "le_src" is skipped.
      // Severity 4 is what an entry without "le_sev" counts as.
      int32_t entrySource = -1;
      int32_t severity = 4;
      String text;
      (void)entry.ReadInt32("le_src", entrySource);
      if (entrySource != source) continue;
      (void)entry.ReadString("o_name", text);
      int8_t byteSeverity = 0;
      if (entry.ReadInt8("le_sev", 0, byteSeverity) == 0) severity = byteSeverity;
      out.emplace_back(text.Cstr(), severity);
    }
    return out;
  }
  std::vector<int32_t> PublishedSignatures() const {
    std::vector<int32_t> out;
    // Goes through all Set calls since gateway_.calls was last cleared, so the list grows over a
    // test and the order is the order of sending. A Set to an address other than the server
    // checksum fails the test here.
    for (const testkit::GatewayCall& call : gateway_.CallsOf("Set")) {
      EXPECT_EQ(call.addresses.size(), 1u);
      if (call.addresses.empty() || call.values.empty()) continue;
      EXPECT_EQ(call.addresses[0], ControlPointAddress(component::kServer, component::kChecksum));
      out.push_back(call.values[0].GetInt32(-999));
    }
    return out;
  }

  ConnectableGateway gateway_;
  Message preserved_;
  Message log_;
  Ref<ClockedSession> session_;
  std::unique_ptr<ReflectServer> server_;
  ByteBufferRef capture_;
  int peer_ = -1;
};

TEST_F(SysexCueSessionTest, AttachRegistersAsCueServerThenAsksForIdentity) {
  Start(0);
  const std::vector<std::string> sent = TakeSysexes();
  ASSERT_GE(sent.size(), 2u);
  // The byte before F7 brings the sum of the body to 0 modulo 128. Here 31 + 126 + 48 + 63 + 0 + 8
  // is 276, which is 20 modulo 128, so the checksum is 108 or 6C. The second sysex sums to 278 and
  // needs 106 or 6A.
  EXPECT_EQ(sent[0], "F0 1F 7E 30 3F 00 08 00 00 6C F7");
  EXPECT_EQ(sent[1], "F0 1F 7E 30 3F 0A 6A F7");
}

TEST_F(SysexCueSessionTest, SignatureIsPublishedOnChangeAndAfterReconnect) {
  Start(0);
  // Drops whatever attaching has already sent to the mixer, so the list below starts with the
  // first publication made by this test.
  gateway_.calls.clear();
  EXPECT_EQ(session_->ComputeProjectSignature(), 300'000'000);  // no project nodes
  // A change of connection publishes even without a change of value, while a direct
  // PublishProjectSignature compares with the value last sent. That is why the two calls in a row
  // give one entry and not two.
  session_->GatewayConnectionChanged();
  session_->PublishProjectSignature();  // unchanged: nothing
  EXPECT_EQ(PublishedSignatures(), std::vector<int32_t>{300'000'000});

  session_->GatewayConnectionChanged();  // a reconnected mixer gets the same value again
  EXPECT_EQ(PublishedSignatures(), (std::vector<int32_t>{300'000'000, 300'000'000}));

  gateway_.connected = false;
  // The new generation makes the signature differ from the one last sent, so the only thing that
  // can hold the publication back is the link, and after it the batch.
  session_->SetProjectGeneration(4);
  session_->PublishProjectSignature();
  EXPECT_EQ(PublishedSignatures().size(), 2u);  // link down: nothing
  gateway_.connected = true;

  session_->BeginFrameBatch(false);
  session_->PublishProjectSignature();
  EXPECT_EQ(PublishedSignatures().size(), 2u);  // never inside a batch
  // Closing the batch publishes what was held back, with no further call by the test: generation 4
  // without project nodes gives 400'000'000.
  session_->EndFrameBatch();
  EXPECT_EQ(PublishedSignatures().back(), 400'000'000);
}

TEST_F(SysexCueSessionTest, SignatureCountsProjectChildren) {
  Start(0);
  const struct {
    const char* path;
    // Each kind of node has its own decimal place: subcues count 1, cues 1'000, cue lists 100'000,
    // maps 1'000'000 and trajectories 10'000'000. The six nodes below end at 300'000'000 +
    // 11'101'002 = 311'101'002.
    int32_t weight;
  } nodes[] = {{"subcues/1/scd", 1},    {"subcues/2/scd", 1},      {"cues/1", 1'000},
               {"cuelists/1", 100'000}, {"maps/1", 1'000'000},     {"traj/1", 10'000'000}};
  int32_t expected = 300'000'000;
  for (const auto& node : nodes) {
    SCOPED_TRACE(node.path);
    ASSERT_EQ(session_->StoreDataNode(String("svproj/default/") + node.path, GetMessageFromPool(), true, true, false,
                                      false, nullptr),
              0);
    expected += node.weight;
    EXPECT_EQ(session_->ComputeProjectSignature(), expected);
  }
  // Nothing in this test asks for a publication, so the values found here were sent by the session
  // in reaction to the stores.
  ASSERT_FALSE(PublishedSignatures().empty());
  EXPECT_EQ(PublishedSignatures().back(), expected);
}

// The subcue ids a cue engine holds after these sysexes to one card: those that a
// 0x11/4 (id at bytes 8-9), 0x11/101 or 0x11/104 (id at bytes 6-7) creates.
std::set<int32_t> SubcuesCreatedBy(const std::vector<std::string>& sysexes) {
  std::set<int32_t> ids;
  for (const std::string& hex : sysexes) {
    std::vector<uint32_t> b;
    for (size_t at = 0; at + 2 <= hex.size(); at += 3) b.push_back(uint32_t(strtoul(hex.substr(at, 2).c_str(), nullptr, 16)));
    // b[3] is the class byte behind F0 1F 7E and b[5] the command. The length check comes first
    // and also keeps the id reads at positions 6 to 9 inside the sysex.
    if (b.size() < 12 || b[3] != 0x11) continue;
    // Ids travel as two 7-bit halves, low half first: 2C 02 is 44 + 2 × 128 = 300.
    const auto word = [&](size_t at) { return int32_t(b[at] | (b[at + 1] << 7)); };
    if (b[5] == 4) ids.insert(word(8));
    // In command 101 the id 0x3FFF, all 14 bits set, names no subcue and must not enter the set.
    // Collecting into a set also means that several commands for one subcue count once.
    if ((b[5] == 101 && word(6) != 0x3FFF) || b[5] == 104) ids.insert(word(6));
  }
  return ids;
}

// Subcue data of `what` whose "_zlib" block claims 64 bytes but holds no zlib stream: it
// does not inflate.
MessageRef DataThatDoesNotInflate(uint32_t what) {
  MessageRef data = GetMessageFromPool(what);
  const uint8_t block[] = {'c', 'i', 'l', 'z', 64, 0, 0, 0, 'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'};
  const ByteBufferRef bytes = ObtainByteBufferFromPool(sizeof(block), block);
  // An EXPECT, since the function returns a value and the ASSERT macros need a void function.
  EXPECT_EQ(data->AppendFlatReference(kZlibFieldName, bytes), 0);
  return data;
}

// The frame answers a signature question by its own count of the subcues it holds: a
// subcue the cue server never sends it (made without data, with data of no kind the frame
// knows, or with data that does not inflate) must not be counted, or the project is
// resent every few seconds forever.
TEST_F(SysexCueSessionTest, SignatureCountsTheSubcuesTheFrameIsSent) {
  Start(0);
  // DSP 1 has to be a delivered target before the resends below are addressed to it.
  Deliver(1);
  const struct {
    const char* name;
    int32_t id;
    // Wider than the 32-bit type code it holds, so that -1 can mean "no data node" without
    // colliding with a code.
    int64_t dataWhat;  // -1: no data node
    bool enabled;
    // Kept apart from `inflates` because the two do not always agree: a disabled subcue is sent
    // with empty data, so row 10 is held although its block cannot be read.
    bool held;  // the frame holds it after a resend
    bool inflates = true;
  } rows[] = {
      {"MixerSettings", 1, 0, true, true},      {"Externals", 2, 1, true, true},
      {"SyncMap", 3, 2, true, true},            {"PlaybackDeck", 4, 3, true, true},
      {"DisabledSendsEmptyData", 5, 0, false, true},
      {"MadeWithoutData", 6, -1, true, false},  {"DataOfNoKnownKind", 7, MakeTypeCode("zzzz"), true, false},
      {"MixerSettingsThatDoNotInflate", 8, 0, true, false, false},
      {"DeckThatDoesNotInflate", 9, 3, true, false, false},
      {"DisabledSendsEmptyDataThatNeedNoInflating", 10, 1, false, true, false},
  };
  msgkit_test::LogCapture log(kLogError);
  std::set<int32_t> expected;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const String path = String("svproj/default/subcues/") + std::to_string(row.id).c_str();
    MessageRef header = GetMessageFromPool();
    // "o_per" decides whether the subcue is enabled: -1 for enabled, 0 for disabled.
    ASSERT_EQ(header->AppendInt32("o_per", row.enabled ? -1 : 0), 0);
    ASSERT_EQ(session_->StoreDataNode(path, header, true, true, false, false, nullptr), 0);
    if (row.dataWhat >= 0) {
      const MessageRef data =
          row.inflates ? GetMessageFromPool(uint32_t(row.dataWhat)) : DataThatDoesNotInflate(uint32_t(row.dataWhat));
      ASSERT_EQ(session_->StoreDataNode(path + "/scd", data, true, true, false, false, nullptr), 0);
    }
    if (row.held) expected.insert(row.id);
  }
  // Found where it was stored, and told once with its id, not at every resend.
  for (int resend = 0; resend < 2; ++resend) session_->ResendProjectToTargets(TargetDSPSet(1), false);
  for (const char* id : {"8", "9"}) {
    const std::string told = std::string("The data of subcue ") + id + " cannot be read";
    // Unreadable data was already met when the nodes were stored and again in two resends. A count
    // of exactly 1 shows that the session remembers which subcues it has reported.
    EXPECT_EQ(std::count_if(log.lines.begin(), log.lines.end(),
                            [&](const std::string& line) { return line.find(told) != std::string::npos; }),
              1)
        << id;
  }
  (void)TakeSysexes();
  // A third resend into an emptied capture, so `held` contains what one complete resend creates
  // and nothing left from the first two.
  session_->ResendProjectToTargets(TargetDSPSet(1), false);
  const std::set<int32_t> held = SubcuesCreatedBy(TakeSysexes());
  EXPECT_EQ(held, expected);
  // Checks the count against what was really sent and not against the table. Six of the ten rows
  // are held, so both sides come to 300'000'006.
  EXPECT_EQ(session_->ComputeProjectSignature(), 300'000'000 + int32_t(held.size()));
}

// The count is kept between edits: every change that can alter it must be seen.
TEST_F(SysexCueSessionTest, TheSignatureFollowsSubcueDataAsItChanges) {
  Start(0);
  // The ASSERT returns from the lambda only. After a failed store the loop goes on, and the
  // signature check of that step fails as well.
  const auto store = [this](const char* path, uint32_t what) {
    ASSERT_EQ(session_->StoreDataNode(String("svproj/default/subcues/") + path, GetMessageFromPool(what), true, true,
                                      false, false, nullptr),
              0);
  };
  const struct {
    const char* name;
    const char* path;
    uint32_t what;
    // The expected count after the step, with the nodes of earlier steps still in place. Subcue 1
    // falls out when its data becomes an unknown kind and subcue 2 when its data no longer
    // inflates; both return once good data is stored.
    int32_t sent;
    bool inflates = true;
  } steps[] = {
      {"a mixer subcue", "1/scd", 0, 1},
      {"a subcue made without data", "2", 0, 1},
      {"that subcue given data", "2/scd", 1, 2},
      {"a cue beside them changes nothing", nullptr, 0, 2},
      {"data of no known kind", "1/scd", MakeTypeCode("zzzz"), 1},
      {"data of a known kind again", "1/scd", 3, 2},
      {"data that does not inflate", "2/scd", 0, 1, false},
      {"data that inflates again", "2/scd", 0, 2},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.path != nullptr && !step.inflates) {
      ASSERT_EQ(session_->StoreDataNode(String("svproj/default/subcues/") + step.path,
                                        DataThatDoesNotInflate(step.what), true, true, false, false, nullptr),
                0);
    } else if (step.path != nullptr) {
      store(step.path, step.what);
    } else {
      ASSERT_EQ(session_->StoreDataNode("svproj/default/cues/1", GetMessageFromPool(), true, true, false, false, nullptr),
                0);
    }
    // Modulo 1'000 leaves the subcue count alone. After the cue step the signature is 300'001'002,
    // and the 1'000 for the cue must not disturb the comparison.
    EXPECT_EQ(session_->ComputeProjectSignature() % 1'000, step.sent);
  }
}

TEST_F(SysexCueSessionTest, SignatureCountsOnlyTheSessionsOwnProject) {
  Start(0, false, "show2");
  // Both projects get a cue. Were the nodes of "default" counted as well, the result would be
  // 300'002'000 instead of 300'001'000.
  for (const char* path : {"svproj/default/subcues/1", "svproj/default/cues/1", "svproj/show2/cues/1"}) {
    ASSERT_EQ(session_->StoreDataNode(String(path), GetMessageFromPool(), true, true, false, false, nullptr), 0) << path;
  }
  EXPECT_EQ(session_->ComputeProjectSignature(), 300'001'000);
}

TEST_F(SysexCueSessionTest, OnlyTheOutermostBatchChoosesTheStreamAndSends) {
  struct Row {
    uint32_t options;
    bool wholeProject;
    uint8_t stream;
  };
  const Row rows[] = {
      {0, true, kPlainProjectStream},
      {kCueOptionCompressBatches, true, kCompressedProjectStream},
      {0, false, kPlainBatchStream},
      {kCueOptionCompressBatches, false, kCompressedBatchStream},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.options << " " << row.wholeProject);
    // The options are fixed when the session is made, so each row needs a new one. On the first
    // row there is nothing to stop yet and the call returns at once.
    Stop();
    Start(row.options);
    (void)TakeSysexes();
    session_->BeginFrameBatch(row.wholeProject);
    // Asks for the opposite kind of batch. If an inner batch could choose the stream, the tag
    // checked next would be the wrong one of the pair.
    session_->BeginFrameBatch(!row.wholeProject);  // inner: only counts
    EXPECT_EQ(session_->GetFrameSender().GetBatchTag(), row.stream);
    // Gives the batch something to hold, so that the checks on collected bytes, above zero after
    // the inner end and zero after the outer one, say something.
    session_->SendVersionToDSP(0);
    session_->EndFrameBatch();
    EXPECT_TRUE(TakeSysexes().empty());
    EXPECT_GT(session_->GetFrameSender().GetCollectedBytes(), 0u);
    session_->EndFrameBatch();
    EXPECT_EQ(session_->GetFrameSender().GetBatchDepth(), 0);
    EXPECT_EQ(session_->GetFrameSender().GetCollectedBytes(), 0u);
  }
}

TEST_F(SysexCueSessionTest, RawSysexMessagesQueueEachItem) {
  Start(0);
  // `owner` keeps the gateway alive for the whole test; the raw pointer below is only another view
  // of it and must not outlive it. The same pair of lines opens most of the tests that feed frame
  // input.
  const Ref<AbstractMessageIOGateway> owner(session_->CreateDefaultGateway());
  auto* gateway = dynamic_cast<SysexZeb9CueProjectIOGateway*>(owner.GetItem());
  ASSERT_NE(gateway, nullptr);
  // A new gateway may already have sysexes queued, so the test counts from here and not from zero.
  const uint32_t before = gateway->GetNumQueuedSysexes();
  MessageRef raw = GetMessageFromPool(kRawFrameSysexCode);
  const uint8_t sysexes[3][4] = {{0xF0, 1, 2, 0xF7}, {0xF0, 3, 4, 0xF7}, {0xF0, 5, 6, 0xF7}};
  for (const auto& sysex : sysexes) ASSERT_EQ(raw->AppendTypedData("rd", sysex, sizeof(sysex), kRawTypeCode), 0);
  EXPECT_EQ(gateway->MessageToSysexes(raw), 0);
  EXPECT_EQ(gateway->GetNumQueuedSysexes(), before + 3);
  // A Message with another what-code is not an error: the result is 0 and the queue does not grow.
  EXPECT_EQ(gateway->MessageToSysexes(GetMessageFromPool(MakeTypeCode("othr"))), 0);
  EXPECT_EQ(gateway->GetNumQueuedSysexes(), before + 3);
}

// Without the checksum and F7, for sysexes whose checksum other tests pin down.
std::string Unsummed(const std::string& sysex) { return sysex.size() > 6 ? sysex.substr(0, sysex.size() - 6) : sysex; }

TEST_F(SysexCueSessionTest, FrameLogLinesReachTheProjectLog) {
  Start(0);
  const Ref<AbstractMessageIOGateway> owner(session_->CreateDefaultGateway());
  auto* gateway = dynamic_cast<SysexZeb9CueProjectIOGateway*>(owner.GetItem());
  ASSERT_NE(gateway, nullptr);
  struct Row {
    uint8_t action;
    uint8_t declared;  // the length byte
    std::string text;  // the bytes that follow it
    const char* logged;  // null: no entry
    int32_t severity;
  };
  // Action 1 logs with severity 4 and action 0 with 5. A text that begins with & and a known
  // letter overrides this, &W with 3 and &c with 1, and loses that prefix. The length byte is
  // applied before blanks are trimmed: "&x keep" with length 6 gives "&x kee".
  const Row rows[] = {
      {1, 6, "hello ", "hello", 4},
      {0, 7, " \tdbg\r\n", "dbg", 5},
      {1, 10, "&W careful", "careful", 3},
      {0, 7, "&c crit", "crit", 1},
      {1, 6, "&x keep", "&x kee", 4},             // no severity letter: the text stays whole
      {1, 3, "abcdef", "abc", 4},                  // the length byte cuts
      {1, 50, "short", "short", 4},                // ... but never past the sysex
      {1, 9, std::string("ab\0cd", 5), "ab", 4},  // a NUL ends the text
      {1, 0, "ignored", nullptr, 0},
      {2, 5, "other", nullptr, 0},                 // no log action
  };
  int32_t source = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // A new source number for each row, so LogEntriesFrom sees that row's entry alone although the
    // log keeps all of them.
    ++source;
    std::vector<uint8_t> body = {0x1F, 0x7E, 0x00, 62, static_cast<uint8_t>(source), row.action, row.declared};
    body.insert(body.end(), row.text.begin(), row.text.end());
    gateway->HandleFrameSysex(body.data(), static_cast<uint32_t>(body.size()));
    const auto entries = LogEntriesFrom(source);
    if (row.logged == nullptr) {
      EXPECT_TRUE(entries.empty());
      continue;
    }
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].first, row.logged);
    EXPECT_EQ(entries[0].second, row.severity);
  }
  // Too short, or not a frame sysex: nothing.
  const uint8_t shortLine[] = {0x1F, 0x7E, 0x00, 62, 40, 1};
  const uint8_t foreign[] = {0x1F, 0x7D, 0x00, 62, 41, 1, 2, 'h', 'i'};
  // The first body ends before the length byte and the second has another maker byte. Sources 40
  // and 41 are not used by the loop above, so an entry from either would be noticed.
  gateway->HandleFrameSysex(shortLine, sizeof(shortLine));
  gateway->HandleFrameSysex(foreign, sizeof(foreign));
  EXPECT_TRUE(LogEntriesFrom(40).empty());
  EXPECT_TRUE(LogEntriesFrom(41).empty());
}

// A storage client of the same server that keeps what it is sent.
class WatchingSession : public StorageReflectSession {
 public:
  std::vector<uint32_t> received;
  // Replaces the sending as a whole: the Message goes to the list and not to a gateway, so a
  // watcher works without a socket. Only the what-code is kept.
  [[nodiscard]] int32_t AddOutgoingMessage(const MessageRef& msg) override {
    received.push_back(msg->what);
    return 0;
  }
};

TEST_F(SysexCueSessionTest, FrameLogLinesGoToSubscribersAtTheEndOfTheRead) {
  Start(0);
  const Ref<WatchingSession> watcher(new WatchingSession);
  ASSERT_EQ(server_->AddSessionWithSocket(AbstractReflectSessionRef(watcher.GetItem()), -1), 0);
  MessageRef subscribe = GetMessageFromPool(kCommandSetParameters);
  // The two leading wildcards match the levels above "svproj", so the subscription finds the log
  // without knowing under which session it is stored.
  ASSERT_EQ(subscribe->AppendBool(String(kParamSubscribePrefix) + "/*/*/svproj/log/*", true), 0);
  watcher->MessageReceivedFromGateway(subscribe, nullptr);
  // A subscription may be answered at once with the nodes that already exist; clearing the list
  // leaves only what follows the log line.
  watcher->received.clear();

  const Ref<AbstractMessageIOGateway> owner(session_->CreateDefaultGateway());
  auto* gateway = dynamic_cast<SysexZeb9CueProjectIOGateway*>(owner.GetItem());
  ASSERT_NE(gateway, nullptr);
  const uint8_t line[] = {0x1F, 0x7E, 0x00, 62, 7, 1, 2, 'h', 'i'};
  gateway->HandleFrameSysex(line, sizeof(line));
  // The entry is in the tree as soon as the sysex is handled, but the watcher hears of it only
  // when the input ends. Several log lines from one read can thus go out together.
  ASSERT_EQ(LogEntriesFrom(7).size(), 1u);
  // EndSysexInput needs a receiver to hand Messages to. None matter in this test, so this one
  // drops them.
  class NullReceiver : public AbstractGatewayMessageReceiver {
   public:
    void MessageReceivedFromGateway(const MessageRef&, void*) override {}
  } receiver;
  gateway->EndSysexInput(receiver);
  EXPECT_EQ(watcher->received, std::vector<uint32_t>{kResultDataItems});
  gateway->EndSysexInput(receiver);  // nothing new: nothing more
  EXPECT_EQ(watcher->received.size(), 1u);
}

TEST_F(SysexCueSessionTest, TheFrameFillsTheIPAliasTable) {
  Start(0);
  const Ref<AbstractMessageIOGateway> owner(session_->CreateDefaultGateway());
  auto* gateway = dynamic_cast<SysexZeb9CueProjectIOGateway*>(owner.GetItem());
  ASSERT_NE(gateway, nullptr);
  // After the clear flag come records of 24 characters, a name padded with blanks to 12 and an
  // address of 12 digits. A flag of 1 empties the table before the records are added; 0 adds to
  // what is there.
  auto aliasSysex = [](uint8_t clear, const std::string& records) {
    std::vector<uint8_t> body = {0x1F, 0x7E, 0x31, 0x00, 99, clear};
    body.insert(body.end(), records.begin(), records.end());
    return body;
  };
  std::vector<uint8_t> body = aliasSysex(1, "stage       192168001010");
  gateway->HandleFrameSysex(body.data(), static_cast<uint32_t>(body.size()));
  body = aliasSysex(0, "booth       192168001011");
  gateway->HandleFrameSysex(body.data(), static_cast<uint32_t>(body.size()));
  ASSERT_EQ(session_->GetIPAliases().GetNumItems(), 2u);
  // The key keeps its padding: a lookup has to use all 12 characters, blanks included.
  const String* stage = session_->GetIPAliases().GetValuePointer(String("stage       "));
  ASSERT_NE(stage, nullptr);
  EXPECT_STREQ(stage->Cstr(), "192168001010");
  // Cut short: ignored, nothing read past the end.
  for (uint32_t length : {2u, 3u, 4u, 5u}) {
    // The clear flag is the sixth byte, so all four lengths end before it. Copying into a vector
    // of the exact length means that a read past the end would leave its memory.
    const std::vector<uint8_t> cut(body.begin(), body.begin() + length);
    gateway->HandleFrameSysex(cut.data(), length);
  }
  EXPECT_EQ(session_->GetIPAliases().GetNumItems(), 2u);
  body = aliasSysex(1, "");  // a table of none
  gateway->HandleFrameSysex(body.data(), static_cast<uint32_t>(body.size()));
  EXPECT_EQ(session_->GetIPAliases().GetNumItems(), 0u);
}

TEST_F(SysexCueSessionTest, AutoStartWaitsForItsDelayThenRecallsAndShowsTheText) {
  Start(0);
  Deliver(0);
  struct Row {
    const char* name;
    int32_t delay;
    bool now;
    int32_t cue;
    int32_t cueList;
    bool autoGo;
    std::string text;
    std::vector<std::string> sent;  // without checksum and F7
  };
  const std::string x150(150, 'x');
  std::string shown = "F0 1F 7E 00 00 0B 00";
  // The character x is 0x78. The text of 150 is cut to 100 characters and closed with a NUL, which
  // is why the loop stops at 100.
  for (int i = 0; i < 100; ++i) shown += " 78";
  shown += " 00";
  // Numbers go out as 7-bit groups, low group first, so cue 200 is 48 01 00, that is 72 + 128. A
  // cue or cue list of -1 sends no command for it. The two commands 6E and 50 come with automatic
  // start, but only when a cue list is given: the second row asks for it without a list and gets
  // neither. An empty text sends nothing.
  const Row rows[] = {
      {"delayed", 5, false, 7, 2, true, x150,
       {"F0 1F 7E 11 00 1C 07 00 00", "F0 1F 7E 11 00 24 02 00 00", "F0 1F 7E 11 00 6E 00 00", "F0 1F 7E 11 00 50 00",
        shown}},
      {"now ignores the delay", 5, true, 200, -1, true, "", {"F0 1F 7E 11 00 1C 48 01 00"}},
      {"no delay", 0, false, -1, 3, false, "", {"F0 1F 7E 11 00 24 03 00 00"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MessageRef settings = GetMessageFromPool();
    ASSERT_EQ(settings->AppendInt32("startupdelay", row.delay), 0);
    ASSERT_EQ(settings->AppendInt32("startupcue", row.cue), 0);
    ASSERT_EQ(settings->AppendInt32("startupcuelist", row.cueList), 0);
    ASSERT_EQ(settings->AppendBool("autostartcuelist", row.autoGo), 0);
    ASSERT_EQ(settings->AppendString("completionmessage", String(row.text.c_str())), 0);
    (void)TakeSysexes();
    const uint64_t start = session_->nowMicros;
    session_->AutoStart(settings, row.now);
    if (row.delay > 0 && !row.now) {
      EXPECT_TRUE(TakeSysexes().empty());
      const uint64_t due = start + static_cast<uint64_t>(row.delay) * 1'000'000;
      EXPECT_EQ(session_->GetAutoStartTime(), due);
      // At most `due` and not equal to it, because the session may want an earlier pulse for other
      // work.
      EXPECT_LE(session_->NextPulseTime(start, 0), due);
      // One microsecond too early: the pulse may send other things, but no command of class 0x11.
      session_->nowMicros = due - 1;
      session_->OnPulse(session_->nowMicros, session_->nowMicros);
      for (const std::string& sysex : TakeSysexes()) EXPECT_EQ(sysex.find("F0 1F 7E 11"), std::string::npos);
      session_->nowMicros = due;
      session_->OnPulse(session_->nowMicros, session_->nowMicros);
    }
    // Back to "never" once the start has run, or at once when there was no delay, so that later
    // pulses do not start the show again.
    EXPECT_EQ(session_->GetAutoStartTime(), Zeb9CueProjectSession::kNeverMicros);
    std::vector<std::string> sent;
    for (const std::string& sysex : TakeSysexes()) {
      // Only the start commands: the delivery's own signature questions are not looked at.
      if (sysex.rfind("F0 1F 7E 11", 0) == 0 || sysex.rfind("F0 1F 7E 00", 0) == 0) sent.push_back(Unsummed(sysex));
    }
    EXPECT_EQ(sent, row.sent);
  }
  session_->AutoStart(MessageRef(), true);  // no settings: nothing
  EXPECT_TRUE(TakeSysexes().empty());
}

TEST_F(SysexCueSessionTest, BootParamsWaitForATargetAndTheMixerLink) {
  Start(0);
  MessageRef params = GetMessageFromPool(MakeTypeCode("CdIu"));
  ASSERT_EQ(params->AppendInt32("startupcue", 4), 0);
  session_->SetBootParams(params);
  session_->SendBootParams();  // no target yet
  Deliver(0);
  gateway_.connected = false;
  // A target alone is not enough. The parameters must survive this failed attempt, as the checks
  // below show, or they would be lost to a mixer that connects late.
  session_->GatewayConnectionChanged();  // the link is down
  EXPECT_TRUE(gateway_.sent.empty());
  EXPECT_TRUE(session_->GetBootParams());

  gateway_.connected = true;
  // The return of the link is itself the trigger; the test does not call SendBootParams again
  // before looking.
  session_->GatewayConnectionChanged();
  ASSERT_EQ(gateway_.sent.size(), 1u);
  EXPECT_EQ(gateway_.sent[0]->what, kCommandPing);
  MessageRef carried;
  ASSERT_EQ(gateway_.sent[0]->ReadMessage("bootparams", carried), 0);
  // The same object is carried, not a copy, so the parameters must not be altered after they have
  // been handed over.
  EXPECT_EQ(carried.GetItem(), params.GetItem());
  EXPECT_FALSE(session_->GetBootParams());
  session_->SendBootParams();  // sent once only
  EXPECT_EQ(gateway_.sent.size(), 1u);
}

TEST_F(SysexCueSessionTest, TheFirstResendAsksForTheBootScriptLaterOnesSendBootParams) {
  // A static flag shared by every session in the process. An earlier test may have cleared it with
  // its own resend, so it is set here and the outcome does not depend on the order of tests.
  SysexZeb9CueProjectSession::FirstProjectResend() = true;
  // Needs the linked form: the request is made only while no capture buffer is set, and without a
  // capture the socket is the place to see it.
  Start(0, true);
  session_->ResendProject(false);  // an unmanaged flash upload is under way: no request
  EXPECT_TRUE(SysexZeb9CueProjectSession::FirstProjectResend());
  // Taking the capture away ends the pretended upload; from here on sysexes go to the link.
  session_->SetFlashCaptureBuffer(ByteBufferRef());
  (void)TakeLinkSysexes();

  session_->ResendProject(false);
  EXPECT_FALSE(SysexZeb9CueProjectSession::FirstProjectResend());
  const std::vector<std::string> sent = TakeLinkSysexes();
  // Command 10 with file 00 asks the frame for its boot script; the same command with 01 asks for
  // the project. The other sysexes of the resend are not pinned down, so the request may stand
  // anywhere among them.
  EXPECT_NE(std::find(sent.begin(), sent.end(), "F0 1F 7E 31 3B 10 00 67 F7"), sent.end());

  Deliver(0);
  session_->SetBootParams(GetMessageFromPool(MakeTypeCode("CdIu")));
  gateway_.sent.clear();
  session_->ResendProject(false);
  ASSERT_EQ(gateway_.sent.size(), 1u);
  EXPECT_EQ(gateway_.sent[0]->what, kCommandPing);
  for (const std::string& sysex : TakeLinkSysexes()) EXPECT_NE(sysex, "F0 1F 7E 31 3B 10 00 67 F7");
}

// The read-back sysex of one flash command: class 0x31 from the report device.
std::vector<uint8_t> FlashCommand(uint8_t command, uint8_t type, uint64_t value, const std::vector<uint8_t>& data = {}) {
  std::vector<uint8_t> body = {0x1F, 0x7E, 0x31, 62, 0, command, type};
  // Five groups of 7 bits, low group first, give 35 bits, enough for a 32-bit size or checksum.
  // For 300 they are 2C 02 00 00 00.
  for (int i = 0; i < 5; ++i) body.push_back(static_cast<uint8_t>((value >> (7 * i)) & 0x7F));
  body.insert(body.end(), data.begin(), data.end());
  return body;
}

bool Logged(const msgkit_test::LogCapture& log, const std::string& text) {
  for (const std::string& line : log.lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST_F(SysexCueSessionTest, FlashFilesReadBackInChunksInAnyOrder) {
  Start(0, true);
  const Ref<AbstractMessageIOGateway> owner(session_->CreateDefaultGateway());
  auto* gateway = dynamic_cast<SysexZeb9CueProjectIOGateway*>(owner.GetItem());
  ASSERT_NE(gateway, nullptr);
  const auto send = [&](const std::vector<uint8_t>& body) {
    gateway->HandleFrameSysex(body.data(), static_cast<uint32_t>(body.size()));
  };
  // A boot script with action 1, as the frame keeps it.
  Message script(MakeTypeCode("CdIu"));
  ASSERT_EQ(script.AppendInt32("action", 1), 0);
  ASSERT_EQ(script.AppendString("completionmessage", "ready"), 0);
  std::vector<uint8_t> file(script.FlattenedSize());
  script.Flatten(file.data());
  const uint32_t checksum = BatchChecksum(file.data(), static_cast<uint32_t>(file.size()));
  const auto chunk = [&](uint32_t from, uint32_t to) {
    std::vector<uint8_t> low;
    // One byte of top bits covers seven data bytes, rounded up: 15 bytes need (15 + 6) / 7 = 3.
    std::vector<uint8_t> top((to - from + 6) / 7, 0);
    for (uint32_t i = from; i < to; ++i) {
      low.push_back(file[i] & 0x7F);
      // Bit n of a group belongs to its n-th byte: a top bit in the byte at from + 9 goes to bit 2
      // of top[1]. Data bytes in a sysex carry 7 bits, so without this second block bytes from
      // 0x80 up would come back wrong.
      if ((file[i] & 0x80) != 0) top[(i - from) / 7] |= static_cast<uint8_t>(1u << ((i - from) % 7));
    }
    send(FlashCommand(87, 0, from, low));
    send(FlashCommand(88, 0, from, top));
  };
  msgkit_test::LogCapture log(kLogInfo);
  // Command 86 opens the transfer with the total size, 87 and 88 fill it at the offsets they name,
  // and 89 closes it with the checksum. The file type in each must be that of the open transfer.
  send(FlashCommand(86, 0, file.size()));
  // Rounded down to whole groups of seven, the unit one top-bits byte covers: a file of 100 bytes
  // would split at 49.
  const uint32_t half = static_cast<uint32_t>(file.size() / 2) / 7 * 7;
  chunk(half, static_cast<uint32_t>(file.size()));  // the second half first
  send(FlashCommand(87, 1, 0, {0x55, 0x55}));       // another file type: ignored
  chunk(0, half);
  (void)TakeLinkSysexes();
  send(FlashCommand(89, 0, checksum));
  EXPECT_TRUE(Logged(log, "Retrieved Boot Script from the local DSP's FLASH memory."));
  EXPECT_TRUE(Logged(log, "FLASH Boot Script disabled, no further boot actions will be taken."));
  const DataNode* stored = session_->FindNodeByPath("svproj/bootscript");
  ASSERT_NE(stored, nullptr);
  String text;
  ASSERT_EQ(stored->GetPayload()->ReadString("completionmessage", 0, text), 0);
  EXPECT_STREQ(text.Cstr(), "ready");
  // Stored, not uploaded back, and nothing requested for action 1.
  EXPECT_TRUE(TakeLinkSysexes().empty());

  // A checksum mismatch logs both sums and closes the transfer.
  send(FlashCommand(86, 0, file.size()));
  chunk(0, static_cast<uint32_t>(file.size()));
  // All bytes are right and only the announced sum is off by one. The log names the computed sum
  // first and the announced one second.
  send(FlashCommand(89, 0, checksum + 1));
  char mismatch[120];
  std::snprintf(mismatch, sizeof(mismatch), "Error, flash data checksum of Boot Script failed!  %lu vs %lu",
                static_cast<unsigned long>(checksum), static_cast<unsigned long>(checksum + 1));
  EXPECT_TRUE(Logged(log, mismatch));
  log.lines.clear();
  send(FlashCommand(89, 0, checksum));  // no transfer open: nothing
  EXPECT_TRUE(log.lines.empty());

  // Sizes above the limit are refused before anything is allocated.
  session_->SetMaxFlashFileBytes(1024);
  // One byte above the limit. As the transfer never opens, the data and the closing command that
  // follow have nothing to act on and log no success.
  send(FlashCommand(86, 1, 1025));
  EXPECT_TRUE(Logged(log, "Refused Project File of 1025 bytes"));
  send(FlashCommand(87, 1, 0, {1, 2, 3}));
  send(FlashCommand(89, 1, 6));
  EXPECT_FALSE(Logged(log, "Retrieved"));
  // The setter clamps: a request for 0xFFFFFFFF ends at kMaxFlashFileLimit.
  session_->SetMaxFlashFileBytes(0xFFFFFFFF);
  EXPECT_EQ(session_->GetMaxFlashFileBytes(), kMaxFlashFileLimit);
}

TEST_F(SysexCueSessionTest, BootScriptActionsAndAutoStartThroughTheMixerDaemon) {
  Start(0);
  msgkit_test::LogCapture log(kLogInfo);
  const auto script = [](int32_t action) {
    MessageRef msg = GetMessageFromPool(MakeTypeCode("CdIu"));
    EXPECT_EQ(msg->AppendInt32("action", action), 0);
    return msg;
  };
  (void)TakeSysexes();
  // Static like FirstProjectResend, and set for the same reason: the first boot must be recognised
  // as the first whatever ran before.
  SysexZeb9CueProjectSession::FirstFlashBoot() = true;
  // Action 0 boots from flash. The script is kept as pending while the project file is requested,
  // which is the read command 10 with file 01 looked for below. A repeat of the action is reported
  // as an error.
  session_->MessageReceivedFromSession(*session_, script(0), nullptr);
  EXPECT_TRUE(session_->GetPendingBootScript());
  const std::vector<std::string> asked = TakeSysexes();
  EXPECT_NE(std::find(asked.begin(), asked.end(), "F0 1F 7E 31 3B 10 01 66 F7"), asked.end());
  session_->MessageReceivedFromSession(*session_, script(0), nullptr);
  EXPECT_TRUE(Logged(log, "Attempted to boot from flash a second time!  This shouldn't ever happen!"));
  session_->MessageReceivedFromSession(*session_, script(2), nullptr);
  EXPECT_TRUE(Logged(log, "FLASH Boot Script Conflict:  DSPs set to boot in unmanaged mode, yet daemons are running!"));
  session_->MessageReceivedFromSession(*session_, script(7), nullptr);
  EXPECT_TRUE(Logged(log, "Unknown FLASH Boot Script code 7, FLASH boot disabled."));

  // The boot parameters come back from the mixer daemon as 'CdIv' and start the show.
  Deliver(0);
  (void)TakeSysexes();
  MessageRef params = GetMessageFromPool();
  ASSERT_EQ(params->AppendInt32("startupcue", 5), 0);
  MessageRef notice = GetMessageFromPool(MakeTypeCode("CdIv"));
  ASSERT_EQ(notice->AppendMessage("bootparams", params), 0);
  // There is no "startupdelay" in the parameters, so the cue is recalled at once and no pulse is
  // needed. Cue 5 is the only start setting given and hence the only command of class 0x11
  // expected.
  session_->MessageReceivedFromSession(*session_, notice, nullptr);
  std::vector<std::string> sent;
  for (const std::string& sysex : TakeSysexes()) {
    if (sysex.rfind("F0 1F 7E 11", 0) == 0) sent.push_back(Unsummed(sysex));
  }
  EXPECT_EQ(sent, std::vector<std::string>{"F0 1F 7E 11 00 1C 05 00 00"});
}

TEST_F(SysexCueSessionTest, BatchChecksumErrorsResendOnlyWholeProjects) {
  Start(0);
  const Ref<AbstractMessageIOGateway> owner(session_->CreateDefaultGateway());
  auto* gateway = dynamic_cast<SysexZeb9CueProjectIOGateway*>(owner.GetItem());
  ASSERT_NE(gateway, nullptr);
  Deliver(3);
  // 126 has to come before 124: once 124 has put DSP 3 among the pending processors, the check
  // that a stream leaves it out could no longer succeed.
  for (const uint8_t stream : {126, 124}) {
    SCOPED_TRACE(int{stream});
    msgkit_test::LogCapture log(kLogWarning);
    const uint8_t body[] = {0x1F, 0x7E, 0x31, 62, 3, 90, stream};
    gateway->HandleFrameSysex(body, sizeof(body));
    const std::string name = GetTargetDeviceName(3).Cstr();
    EXPECT_TRUE(Logged(log, name + " reported a checksum mismatch on batch-data-stream #" + std::to_string(stream)));
    EXPECT_EQ(Logged(log, "Scheduling an automatic project-resend to " + name), stream == 124);
    EXPECT_EQ(session_->GetPendingProcessors().ContainsKey(3), stream == 124);
  }
  // Commands outside 80-100, and short ones, do nothing.
  msgkit_test::LogCapture log(kLogDebug);
  const uint8_t outside[] = {0x1F, 0x7E, 0x31, 62, 3, 101, 124};
  const uint8_t cut[] = {0x1F, 0x7E, 0x31, 62, 3, 90};
  // 101 lies just past the end of the command range, and the second body stops before the stream
  // byte. With the log captured down to debug level, no trace at all may appear.
  gateway->HandleFrameSysex(outside, sizeof(outside));
  gateway->HandleFrameSysex(cut, sizeof(cut));
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(SysexCueSessionTest, TrackFromTopAsksForWhatTheFrameLeftOpen) {
  Start(0);
  const Ref<AbstractMessageIOGateway> owner(session_->CreateDefaultGateway());
  auto* gateway = dynamic_cast<SysexZeb9CueProjectIOGateway*>(owner.GetItem());
  ASSERT_NE(gateway, nullptr);
  // List 0x3FFF (none), entry 5, player 1.
  const uint8_t body[] = {0x1F, 0x7E, 0x31, 0x00, 96, 0x7F, 0x7F, 5, 0, 1};
  gateway->HandleFrameSysex(body, sizeof(body));
  // The frame left the list open, so the mixer is asked. The key carries everything needed later,
  // as player, list and entry: 1, -1 and 5; 7F 7F, the 14-bit "none", has become -1.
  ASSERT_EQ(gateway_.keys, std::vector<std::string>{"TFT_1_-1_5"});
  EXPECT_TRUE(session_->trackRequests.empty());

  // Plays the mixer's answer for player 1: the active cue list first and the next entry second, in
  // the order of the addresses.
  const auto answer = [&](const char* key, ControlPointValue list, ControlPointValue entry) {
    const ControlPointAddressSetRef addresses(new ListAddressSet(
        ControlPointAddress(component::kAutomation, component::kActive, component::kCueList, component::kID, 1),
        ControlPointAddress(component::kAutomation, component::kNext, component::kCueEntry, component::kIndex, 1)));
    const ControlPointValueSetRef values(new ListValueSet(list, entry));
    session_->KeyedValuesReceived(key, addresses, values);
  };
  // Only what the key left open is taken from the answer. The list becomes 7, but the answered
  // entry 9 is ignored because the frame had already named entry 5.
  answer("TFT_1_-1_5", ControlPointValue(7), ControlPointValue(9));
  ASSERT_EQ(session_->trackRequests.size(), 1u);
  const Message& request = *session_->trackRequests[0];
  int32_t list = 0;
  int32_t entry = 0;
  int32_t player = 0;
  ASSERT_EQ(request.ReadInt32("cuelistid", list), 0);
  ASSERT_EQ(request.ReadInt32("cueentryidx", entry), 0);
  ASSERT_EQ(request.ReadInt32("clplayerid", player), 0);
  EXPECT_EQ(list, 7);
  EXPECT_EQ(entry, 4);  // the frame's entry 5
  EXPECT_EQ(player, 1);

  msgkit_test::LogCapture log(kLogError);
  // Here the entry is open too, and 2.5 is no integer to fill it with. The numbers in the message
  // are player, list and entry as far as they are known, so the list shows as 7 and the entry as
  // -1.
  answer("TFT_1_-1_-1", ControlPointValue(7), ControlPointValue(2.5f));
  EXPECT_TRUE(Logged(log, "Couldn't track from top, target value was missing (1,7,-1)"));
  // One part is missing from the key, so it is refused before the values are looked at.
  answer("TFT_1_2", ControlPointValue(7), ControlPointValue(2));
  EXPECT_TRUE(Logged(log, "Couldn't track from top, key was malformed (TFT_1_2)"));
  EXPECT_EQ(session_->trackRequests.size(), 1u);
}

TEST(VoiceMatrixTest, OnlyTheTextAfterTheLastMarkerIsReplaced) {
  const auto bytesOf = [](const std::string& text) {
    Queue<uint8_t> bytes;
    for (const char c : text) EXPECT_EQ(bytes.AppendItem(static_cast<uint8_t>(c)), 0);
    return bytes;
  };
  // The marker occurs twice with text between. The first one and the text after it must come
  // through unchanged, which shows that the search takes the last.
  const std::string head = std::string("\xF0\x1F") + "voicematrix_1 old voicematrix_1";
  Queue<uint8_t> bytes = bytesOf(head + "old\0\x11\xF7");
  ASSERT_TRUE(SysexZeb9CueProjectSession::RewriteVoiceMatrixSysex(bytes, 1, "0 1 2"));
  std::string expected = head + "0 1 2";
  expected.push_back('\0');
  uint32_t sum = 0;
  // Starts at 1 because F0 is not part of the sum; the NUL appended just before is. The checksum
  // then brings the total to 0 modulo 128.
  for (size_t i = 1; i < expected.size(); ++i) sum += static_cast<uint8_t>(expected[i]);
  expected.push_back(static_cast<char>((0u - sum) & 0x7F));
  expected.push_back('\xF7');
  ASSERT_EQ(bytes.GetNumItems(), expected.size());
  for (uint32_t i = 0; i < bytes.GetNumItems(); ++i) EXPECT_EQ(bytes[i], static_cast<uint8_t>(expected[i])) << i;

  Queue<uint8_t> otherKind = bytesOf(head);
  // The bytes hold markers of kind 1 only, so a request for kind 2 finds no place to write and
  // returns false.
  EXPECT_FALSE(SysexZeb9CueProjectSession::RewriteVoiceMatrixSysex(otherKind, 2, "x"));
  Queue<uint8_t> tooLong = bytesOf("voicematrix_0" + std::string(250, ' '));
  EXPECT_FALSE(SysexZeb9CueProjectSession::RewriteVoiceMatrixSysex(tooLong, 0, "x"));
}

// Bytes of a hex text "F0 1F ...".
std::vector<uint8_t> HexBytes(const std::string& hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 3) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// The uploads to the flash device among `sysexes`, each turned into the read-back the
// frame answers with (upload commands 12-15 become 86-89; body without F0/checksum/F7).
std::vector<std::vector<uint8_t>> AsReadBack(const std::vector<std::string>& sysexes, int* fileId) {
  std::vector<std::vector<uint8_t>> out;
  for (const std::string& sysex : sysexes) {
    const std::vector<uint8_t> bytes = HexBytes(sysex);
    // Anything but an upload command to the flash device is passed over, so a list with other
    // traffic in it can be given as it is. `fileId` keeps its former value when nothing matches.
    if (bytes.size() < 7 || bytes[3] != 0x31 || bytes[4] != kFrameFlashDevice || bytes[5] < 12 || bytes[5] > 15) {
      continue;
    }
    *fileId = bytes[6];
    std::vector<uint8_t> body = {0x1F, 0x7E, 0x31, 62, 0, static_cast<uint8_t>(bytes[5] - 12 + 86)};
    // Copies from the file id at position 6 up to the checksum. The six bytes before it are
    // replaced by a header as the frame would send it, and the checksum and F7 are left off
    // because HandleFrameSysex takes bodies without them.
    body.insert(body.end(), bytes.begin() + 6, bytes.end() - 2);
    out.push_back(body);
  }
  return out;
}

TEST_F(SysexCueSessionTest, UploadedFlashFilesReadBackAsTheyWent) {
  Start(0);
  const Ref<AbstractMessageIOGateway> owner(session_->CreateDefaultGateway());
  auto* gateway = dynamic_cast<SysexZeb9CueProjectIOGateway*>(owner.GetItem());
  ASSERT_NE(gateway, nullptr);
  msgkit_test::LogCapture log(kLogInfo);
  (void)TakeSysexes();

  // The boot script goes as 'CdIu', file 0, keeping its own what-code.
  MessageRef script = GetMessageFromPool(MakeTypeCode("Boot"));
  ASSERT_EQ(script->AppendInt32("action", 1), 0);
  ASSERT_EQ(script->AppendString("completionmessage", std::string(300, 'z').c_str()), 0);
  session_->UploadBootScript(script);
  // The upload is labelled 'CdIu', as the stored copy below confirms, but the caller's Message
  // must look as it did before.
  EXPECT_EQ(script->what, MakeTypeCode("Boot"));
  int fileId = -1;
  const std::vector<std::vector<uint8_t>> readBack = AsReadBack(TakeSysexes(), &fileId);
  // At least one of each upload command: size, data, top bits and checksum.
  ASSERT_GE(readBack.size(), 4u);
  EXPECT_EQ(fileId, kFlashBootScript);
  EXPECT_TRUE(Logged(log, "Uploading " + std::to_string(script->FlattenedSize()) +
                              " bytes of Boot Script Zeb-9 flash storage..."));
  // Feeds the upload straight back in, so the sending and the reading side are checked against
  // each other, packing of bits and checksum included.
  for (const auto& body : readBack) gateway->HandleFrameSysex(body.data(), static_cast<uint32_t>(body.size()));
  const DataNode* stored = session_->FindNodeByPath("svproj/bootscript");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->GetPayload()->what, MakeTypeCode("CdIu"));
  String text;
  ASSERT_EQ(stored->GetPayload()->ReadString("completionmessage", 0, text), 0);
  EXPECT_EQ(text.Length(), 300u);
  // Storing a script that came from the frame does not upload it back.
  EXPECT_TRUE(AsReadBack(TakeSysexes(), &fileId).empty());

  // 'Cue]' stores the project as file 1, 'Cued' the archive as file 2.
  struct Row {
    uint32_t what;
    int file;
    const char* logged;
  };
  const Row rows[] = {{MakeTypeCode("Cue]"), kFlashProject, "bytes of managed project data to Zeb-9 flash storage"},
                      {MakeTypeCode("Cued"), kFlashHtmlArchive, "bytes of zip'd HTML data to Zeb-9 flash storage"}};
  for (const Row& row : rows) {
    MessageRef command = GetMessageFromPool(row.what);
    ASSERT_EQ(command->AppendMessage("filedata", GetMessageFromPool()), 0);
    session_->MessageReceivedFromSession(*session_, command, nullptr);
    EXPECT_FALSE(AsReadBack(TakeSysexes(), &fileId).empty());
    EXPECT_EQ(fileId, row.file);
    EXPECT_TRUE(Logged(log, row.logged));
  }
}

TEST_F(SysexCueSessionTest, UnmanagedUploadNeedsTheMixerAndStaysWithinTheLimit) {
  Start(0);
  msgkit_test::LogCapture log(kLogInfo);
  (void)TakeSysexes();
  const MessageRef command = GetMessageFromPool(MakeTypeCode("Cueg"));
  // With no mixer the command is dropped before any work: neither a sysex nor a log line may
  // appear.
  gateway_.connected = false;
  session_->MessageReceivedFromSession(*session_, command, nullptr);
  EXPECT_TRUE(TakeSysexes().empty());
  EXPECT_FALSE(Logged(log, "Uploading"));

  gateway_.connected = true;
  gateway_.sent.clear();
  session_->MessageReceivedFromSession(*session_, command, nullptr);
  int fileId = -1;
  EXPECT_FALSE(AsReadBack(TakeSysexes(), &fileId).empty());  // the test's capture is back in place
  EXPECT_EQ(fileId, kFlashUnmanagedProject);
  EXPECT_TRUE(Logged(log, "bytes of unmanaged project data to Zeb-9 flash storage..."));
  ASSERT_EQ(gateway_.sent.size(), 1u);
  EXPECT_EQ(gateway_.sent[0]->what, MakeTypeCode("ovtK"));

  // Captured sysexes beyond the limit refuse the whole upload.
  session_->SetMaxFlashFileBytes(4);
  gateway_.sent.clear();
  // 4 bytes are too few for the captured project. The refusal comes before anything goes out, so
  // neither a partial file reaches the frame nor a Message the mixer.
  session_->MessageReceivedFromSession(*session_, command, nullptr);
  EXPECT_TRUE(AsReadBack(TakeSysexes(), &fileId).empty());
  EXPECT_TRUE(gateway_.sent.empty());
  EXPECT_TRUE(Logged(log, "exceeds the flash file limit"));
}

TEST_F(SysexCueSessionTest, TrainedVoiceMatrixIsWrittenIntoItsExternal) {
  Start(0);
  const Ref<AbstractMessageIOGateway> owner(session_->CreateDefaultGateway());
  auto* gateway = dynamic_cast<SysexZeb9CueProjectIOGateway*>(owner.GetItem());
  ASSERT_NE(gateway, nullptr);
  // Subcue 300 with a Music (1) entry and a Speech (0) entry.
  SysexSubcueData data;
  // Kind 1 is stored first, so the Speech entry has index 1. A match by position would write into
  // the wrong entry.
  for (const int32_t kind : {1, 0}) {
    SysexEntryRef entry(new SysexEntry);
    entry->SetType("Voice Detect");
    entry->SetCommand("Set Voice Detect Matrix Values");
    ASSERT_EQ(entry->GetTemplateState().AppendInt32("py_matrixtype", kind), 0);
    const std::string bytes = "\xF0\x1F voicematrix_" + std::to_string(kind) + "old";
    for (const char c : bytes) ASSERT_EQ(entry->GetData().AppendItem(static_cast<uint8_t>(c)), 0);
    ASSERT_EQ(data.GetEntries().AppendItem(entry), 0);
  }
  MessageRef saved = GetMessageFromPool();
  ASSERT_EQ(data.SaveToMessage(*saved), 0);
  saved->what = 1;
  ASSERT_EQ(session_->StoreDataNode("svproj/default/subcues/300/scd", saved, true, true, false, false, nullptr), 0);

  msgkit_test::LogCapture log(kLogInfo);
  // Subcue 300 = 44 + 2 × 128; kinds 0 and 2 (Speech, Silence).
  std::vector<uint8_t> body = {0x1F, 0x7E, 0x31, 0x00, 91, 0, 44, 2, 0x05};
  for (const char c : std::string("1 2 3")) body.push_back(static_cast<uint8_t>(c));
  // The last header byte is a mask of kinds, 0x05 for bits 0 and 2. Each kind is handled by
  // itself: kind 0 finds its entry and is updated, kind 2 has none and is reported, and the
  // failure of one does not undo the other.
  gateway->HandleFrameSysex(body.data(), static_cast<uint32_t>(body.size()));
  EXPECT_TRUE(Logged(log, "Updated subcue 300 with new Speech matrix data:  1 2 3"));
  EXPECT_TRUE(Logged(log, "Couldn't update voice-training external in subcue 300 -- no \"Set Voice Detect Matrix "
                          "Values\" external exists with Matrix Type = Silence"));
  const DataNode* node = session_->FindNodeByPath("svproj/default/subcues/300/scd");
  ASSERT_NE(node, nullptr);
  // The data was stored plain, but the update writes it back deflated, so it has to be inflated
  // before it can be read.
  const MessageRef inflated = DecompressMessage(node->GetPayload());
  ASSERT_TRUE(inflated);
  SysexSubcueData reread;
  ASSERT_EQ(reread.SetFromMessage(*inflated), 0);
  ASSERT_EQ(reread.GetEntries().GetNumItems(), 2u);
  String values;
  ASSERT_EQ(reread.GetEntries()[1]->GetTemplateState().ReadString("py_matrixvals", 0, values), 0);
  EXPECT_STREQ(values.Cstr(), "1 2 3");
  // The entry of kind 1 is not in the mask and must not receive values.
  EXPECT_FALSE(reread.GetEntries()[0]->GetTemplateState().HasField(String("py_matrixvals")));
}

// A deck subcue stored under `id`: units, then one entry per (file, offset, loop start, hint).
void StoreDeck(SysexZeb9CueProjectSession& session, int32_t id, int16_t unit,
               const std::vector<std::tuple<const char*, int64_t, int64_t, int64_t>>& entries) {
  ReelixDeckData deck;
  deck.SetUnits(IndexRangeSet(unit));
  // Entry ids count up from 0 in the order of the list, which is what Hints relies on when it asks
  // for ids 0, 1 and so on.
  uint8_t entryId = 0;
  for (const auto& [file, offset, loopStart, hint] : entries) {
    ReelixDeckEntryRef entry(new ReelixDeckEntry);
    entry->SetFileName(file);
    entry->SetFileOffset(offset);
    entry->SetLoopStart(loopStart);
    // The same length for every entry, and the one the reports below use, so a test only varies
    // file, offset, loop start and unit.
    entry->SetPlayLength(1000);
    entry->SetLengthHint(hint);
    ASSERT_EQ(deck.GetEntries().PutValue(entryId++, entry), 0);
  }
  MessageRef saved = GetMessageFromPool();
  ASSERT_EQ(deck.SaveToMessage(*saved), 0);
  saved->what = 3;
  ASSERT_EQ(session.StoreDataNode(String("svproj/default/subcues/") + std::to_string(id).c_str() + "/scd", saved, true,
                                  true, false, false, nullptr),
            0);
}

std::vector<int64_t> Hints(SysexZeb9CueProjectSession& session, int32_t id, uint32_t* what = nullptr) {
  std::vector<int64_t> out;
  const DataNode* node = session.FindNodeByPath(String("svproj/default/subcues/") + std::to_string(id).c_str() + "/scd");
  if (node == nullptr) return out;
  const MessageRef inflated = DecompressMessage(node->GetPayload());
  ReelixDeckData deck;
  // A node that cannot be inflated or read gives an empty list, as a missing node does, so the
  // comparison in the test fails in a visible way.
  if (!inflated || deck.SetFromMessage(*inflated) != 0) return out;
  if (what != nullptr) *what = inflated->what;
  for (uint8_t i = 0; i < deck.GetEntries().GetNumItems(); ++i) {
    const ReelixDeckEntryRef* entry = deck.GetEntries().GetValuePointer(i);
    out.push_back(entry != nullptr && *entry ? (*entry)->GetLengthHint() : -999);
  }
  return out;
}

TEST_F(SysexCueSessionTest, ReportedLengthHintsReachDecksPlayingTheSameSegment) {
  Start(0);
  StoreDeck(*session_, 4, 2, {{"A", 0, 0, 10}, {"A", 0, 5, 10}});  // the second loops elsewhere
  StoreDeck(*session_, 5, 3, {{"A", 0, 0, 10}});                    // another unit
  StoreDeck(*session_, 6, 2, {{"A", 0, 0, 777}});                   // already holds the hint
  StoreDeck(*session_, 7, 2, {{"B", 0, 0, 10}});                    // another file
  // Keeps the payload object itself. An equal hint must cause no new store, and comparing the
  // pointers afterwards shows a rewrite even if its content were the same.
  const MessageRef before6 = session_->FindNodeByPath("svproj/default/subcues/6/scd")->GetPayload();

  ReelixDeckData reported;
  reported.SetUnits(IndexRangeSet(2));
  ReelixDeckEntryRef entry(new ReelixDeckEntry);
  entry->SetFileName("A");
  entry->SetPlayLength(1000);
  entry->SetLengthHint(777);
  // Id 9 exists in none of the stored decks, so the hint can only find its entries by what they
  // play.
  ASSERT_EQ(reported.GetEntries().PutValue(9, entry), 0);
  MessageRef report = GetMessageFromPool();
  ASSERT_EQ(reported.SaveToMessage(*report), 0);
  report->what = MakeTypeCode("rlr2");
  session_->HandlePlaybackUnitMessage(2, report);

  uint32_t what = 0;
  // Both entries play file A from offset 0, but the second has loop start 5 against the reported 0
  // and keeps its 10. Matching is by entry, not by deck.
  EXPECT_EQ(Hints(*session_, 4, &what), (std::vector<int64_t>{777, 10}));
  EXPECT_EQ(what, 3u);
  EXPECT_TRUE(session_->FindNodeByPath("svproj/default/subcues/4/scd")->GetPayload()->HasField(String(kZlibFieldName)));
  EXPECT_EQ(Hints(*session_, 5), std::vector<int64_t>{10});
  EXPECT_EQ(Hints(*session_, 7), std::vector<int64_t>{10});
  EXPECT_EQ(session_->FindNodeByPath("svproj/default/subcues/6/scd")->GetPayload().GetItem(), before6.GetItem());
}

// The users follow each store: a deck rewritten to another file no longer takes the
// old file's hints, and one rewritten onto the file takes them.
TEST_F(SysexCueSessionTest, LengthHintsFollowRewrittenDecks) {
  Start(0);
  StoreDeck(*session_, 4, 2, {{"A", 0, 0, 10}});
  StoreDeck(*session_, 5, 2, {{"B", 0, 0, 10}});
  StoreDeck(*session_, 4, 2, {{"B", 0, 0, 10}});
  // The two decks have now traded files. With users remembered from the first stores, the hint for
  // A would go to subcue 4 and leave subcue 5 at 10.
  StoreDeck(*session_, 5, 2, {{"A", 0, 0, 10}});

  ReelixDeckData reported;
  reported.SetUnits(IndexRangeSet(2));
  ReelixDeckEntryRef entry(new ReelixDeckEntry);
  entry->SetFileName("A");
  entry->SetPlayLength(1000);
  entry->SetLengthHint(555);
  ASSERT_EQ(reported.GetEntries().PutValue(0, entry), 0);
  MessageRef report = GetMessageFromPool();
  ASSERT_EQ(reported.SaveToMessage(*report), 0);
  report->what = MakeTypeCode("rlr2");
  session_->HandlePlaybackUnitMessage(2, report);

  EXPECT_EQ(Hints(*session_, 4), std::vector<int64_t>{10});
  EXPECT_EQ(Hints(*session_, 5), std::vector<int64_t>{555});
}

TEST_F(SysexCueSessionTest, UnitDeckCopyUpdatesChannelsAndOffsets) {
  Start(0);
  StoreDeck(*session_, 8, 1, {{"A", 0, 0, 10}, {"B", 5, 0, 10}});
  ReelixDeckData copy;
  ReelixDeckEntryRef entry(new ReelixDeckEntry);
  entry->SetFileName("B");
  entry->SetFileOffset(4800);
  ASSERT_EQ(entry->AddChannel(6), 0);
  // Unlike the length hints, this report is matched by entry id: 1 is the second entry of the
  // stored deck, file B with offset 5.
  ASSERT_EQ(copy.GetEntries().PutValue(1, entry), 0);
  ASSERT_EQ(copy.GetEntries().PutValue(40, ReelixDeckEntryRef(new ReelixDeckEntry)), 0);  // not stored: ignored
  MessageRef report = GetMessageFromPool();
  ASSERT_EQ(copy.SaveToMessage(*report), 0);
  report->what = MakeTypeCode("rlr0");
  session_->HandlePlaybackUnitMessage(1, report);  // no "subcueid": nothing
  ASSERT_EQ(report->AppendInt32("subcueid", 99), 0);
  session_->HandlePlaybackUnitMessage(1, report);  // no such subcue: nothing
  EXPECT_EQ(session_->FindNodeByPath("svproj/default/subcues/99/scd"), nullptr);
  // The same report as before with only the id changed, so the two silent calls above were refused
  // for their id and not for their content.
  ASSERT_EQ(report->OverwriteInt32(false, "subcueid", 8), 0);
  session_->HandlePlaybackUnitMessage(1, report);
  const DataNode* node = session_->FindNodeByPath("svproj/default/subcues/8/scd");
  ASSERT_NE(node, nullptr);
  const MessageRef inflated = DecompressMessage(node->GetPayload());
  ReelixDeckData stored;
  ASSERT_TRUE(inflated);
  ASSERT_EQ(stored.SetFromMessage(*inflated), 0);
  // Still two entries: the report updates entries the deck has and does not add its id 40.
  ASSERT_EQ(stored.GetEntries().GetNumItems(), 2u);
  const ReelixDeckEntryRef* b = stored.GetEntries().GetValuePointer(1);
  ASSERT_TRUE(b != nullptr && *b);
  EXPECT_EQ((*b)->GetFileOffset(), 4800);
  ASSERT_EQ((*b)->GetChannels().GetNumItems(), 1u);
  EXPECT_EQ((*b)->GetChannels()[0], 6);
}

TEST_F(SysexCueSessionTest, FlashRequestsOfTheFrameNeedTheirWords) {
  Start(0);
  const Ref<AbstractMessageIOGateway> owner(session_->CreateDefaultGateway());
  auto* gateway = dynamic_cast<SysexZeb9CueProjectIOGateway*>(owner.GetItem());
  ASSERT_NE(gateway, nullptr);
  struct Row {
    const char* name;
    std::vector<uint8_t> body;  // from the class byte
    // A prefix, because a save sends a whole series of sysexes and the first goes on with a size
    // this test does not know. For a load the text is the complete request.
    const char* sent;           // prefix of a sysex that must go out; null: nothing
  };
  // 79 and 101 are the nearest commands outside the range 80-100 and carry a correct word, so the
  // number alone must stop them. The other failing rows have a valid command and a wrong or short
  // word.
  const Row rows[] = {
      {"load", {0x31, 0x00, 93, 'L', 'O', 'A', 'D'}, "F0 1F 7E 31 3B 10 01 66 F7"},
      {"load misspelt", {0x31, 0x00, 93, 'L', 'O', 'A', 'X'}, nullptr},
      {"load cut short", {0x31, 0x00, 93, 'L', 'O', 'A'}, nullptr},
      {"save", {0x31, 0x00, 92, 'S', 'A', 'V', 'E'}, "F0 1F 7E 31 3B 0C 01 "},
      {"save misspelt", {0x31, 0x00, 92, 'S', 'A', 'V', 'F'}, nullptr},
      {"below the range", {0x31, 0x00, 79, 'S', 'A', 'V', 'E'}, nullptr},
      {"above the range", {0x31, 0x00, 101, 'S', 'A', 'V', 'E'}, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    (void)TakeSysexes();
    std::vector<uint8_t> body = {0x1F, 0x7E};
    body.insert(body.end(), row.body.begin(), row.body.end());
    gateway->HandleFrameSysex(body.data(), static_cast<uint32_t>(body.size()));
    const std::vector<std::string> sent = TakeSysexes();
    if (row.sent == nullptr) {
      EXPECT_TRUE(sent.empty());
      continue;
    }
    const std::string prefix = row.sent;
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
  }
}

TEST_F(SysexCueSessionTest, PlaybackUnitMessagesArriveAsMessageValues) {
  Start(0);
  const Ref<AbstractMessageIOGateway> owner(session_->CreateDefaultGateway());
  auto* gateway = dynamic_cast<SysexZeb9CueProjectIOGateway*>(owner.GetItem());
  ASSERT_NE(gateway, nullptr);
  StoreDeck(*session_, 12, 0, {{"A", 0, 0, 10}});
  ReelixDeckData copy;
  ReelixDeckEntryRef entry(new ReelixDeckEntry);
  entry->SetFileName("A");
  entry->SetFileOffset(96);
  ASSERT_EQ(copy.GetEntries().PutValue(0, entry), 0);
  MessageRef report = GetMessageFromPool();
  ASSERT_EQ(copy.SaveToMessage(*report), 0);
  report->what = MakeTypeCode("rlr0");
  ASSERT_EQ(report->AppendInt32("subcueid", 12), 0);
  const ControlPointValue value(report);
  std::vector<uint8_t> item(kSysexValueHeaderBytes + GetSysexValueSize(value));
  // The buffer is first made large enough for header and value, then cut to the number of bytes
  // actually written, so no spare bytes follow the item in the body.
  item.resize(WriteValueToSysex(item.data(), value));
  // Unit 1 reports through the report device; the value item starts at position 4.
  std::vector<uint8_t> body = {0x1F, 0x7E, 0x31, 62, 1, 95};
  body.insert(body.end(), item.begin(), item.end());
  gateway->HandleFrameSysex(body.data(), static_cast<uint32_t>(body.size()));
  const MessageRef inflated = DecompressMessage(session_->FindNodeByPath("svproj/default/subcues/12/scd")->GetPayload());
  ReelixDeckData stored;
  ASSERT_TRUE(inflated);
  ASSERT_EQ(stored.SetFromMessage(*inflated), 0);
  const ReelixDeckEntryRef* kept = stored.GetEntries().GetValuePointer(0);
  ASSERT_TRUE(kept != nullptr && *kept);
  EXPECT_EQ((*kept)->GetFileOffset(), 96);
  // Cut anywhere inside the item, the sysex changes nothing and reads nothing past its end.
  for (size_t cut = 6; cut < body.size(); cut += 7) {
    // The first cut, at 6, leaves the head without any of the item; later ones end inside it. Each
    // goes into a vector of exactly that length, so a read too far would leave the allocation.
    std::vector<uint8_t> shortBody(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut));
    gateway->HandleFrameSysex(shortBody.data(), static_cast<uint32_t>(shortBody.size()));
  }
}

TEST_F(SysexCueSessionTest, LayoutRequestsNameTheMissingFile) {
  Start(0);
  const Ref<AbstractMessageIOGateway> owner(session_->CreateDefaultGateway());
  auto* gateway = dynamic_cast<SysexZeb9CueProjectIOGateway*>(owner.GetItem());
  ASSERT_NE(gateway, nullptr);
  msgkit_test::LogCapture log(kLogError);
  std::vector<uint8_t> body = {0x1F, 0x7E, 0x31, 0x00, 98};
  // The address takes the 12 positions after the command, the flag byte follows, and the file name
  // fills the rest of the body.
  for (const char c : std::string("127000000002")) body.push_back(static_cast<uint8_t>(c));
  body.push_back(0x03);  // no more layout, load ports
  for (const char c : std::string("show.lyt")) body.push_back(static_cast<uint8_t>(c));
  gateway->HandleFrameSysex(body.data(), static_cast<uint32_t>(body.size()));
  EXPECT_TRUE(Logged(log, "TellClientToOpenLayout:  Couldn't find file [show.lyt] in the project's support files list!"));
  // Once the project holds the file, nothing is missing.
  MessageRef header = GetMessageFromPool();
  ASSERT_EQ(header->AppendString("o_name", "show.lyt"), 0);
  ASSERT_EQ(session_->StoreDataNode("svproj/default/sfiles/1", header, true, true, false, false, nullptr), 0);
  // A support file is two nodes, the header with its name and the data below it.
  // FindSupportFileData looks by name and returns the data, so both must be there.
  ASSERT_EQ(session_->StoreDataNode("svproj/default/sfiles/1/sfd", GetMessageFromPool(), true, true, false, false,
                                    nullptr),
            0);
  ASSERT_TRUE(session_->FindSupportFileData("show.lyt"));
  log.lines.clear();
  gateway->HandleFrameSysex(body.data(), static_cast<uint32_t>(body.size()));
  EXPECT_TRUE(log.lines.empty());
  // 5 bytes of head, 12 of address and the flag byte make 18, which leaves no file name.
  body.resize(18);  // below the minimum: nothing
  gateway->HandleFrameSysex(body.data(), static_cast<uint32_t>(body.size()));
  EXPECT_TRUE(log.lines.empty());
}

TEST_F(SysexCueSessionTest, HardwareReportsGoToTheClientsThatAskedForThem) {
  Start(0);
  const Ref<AbstractMessageIOGateway> owner(session_->CreateDefaultGateway());
  auto* gateway = dynamic_cast<SysexZeb9CueProjectIOGateway*>(owner.GetItem());
  ASSERT_NE(gateway, nullptr);
  const Ref<WatchingSession> asking(new WatchingSession);
  const Ref<WatchingSession> other(new WatchingSession);
  for (const auto& watcher : {asking, other}) {
    ASSERT_EQ(server_->AddSessionWithSocket(AbstractReflectSessionRef(watcher.GetItem()), -1), 0);
  }
  // The presence of this node under a client is what asks for the reports; its payload is empty.
  // Both watchers are attached in the same way, so it is the only difference between them.
  ASSERT_EQ(asking->StoreDataNode("wantshwconfig", GetMessageFromPool(), true, true, true, false, nullptr), 0);
  asking->received.clear();
  // Frame 2: positions 4-8 unused, then the three audio slots.
  const uint8_t report[] = {0x1F, 0x7E, 0x00, 62, 2, 37, 0, 0, 0, 0, 0, 3, 1, 4};
  // The body reaches past the unused positions into the audio slots, so it counts as a report and
  // gives exactly one Message to the client that asked.
  gateway->HandleFrameSysex(report, sizeof(report));
  EXPECT_EQ(asking->received, std::vector<uint32_t>{MakeTypeCode("Cre{")});
  EXPECT_TRUE(other->received.empty());
  // Frame 32 and beyond, and reports without data, are not reports.
  asking->received.clear();
  const uint8_t badFrame[] = {0x1F, 0x7E, 0x00, 62, 32, 37, 0, 0, 0, 0, 0, 3};
  const uint8_t noData[] = {0x1F, 0x7E, 0x00, 62, 2, 37, 0, 0, 0, 0};
  // 32 is the first frame number out of range, with data present; the second body has a good frame
  // number but ends before the first slot. Each fails on one condition only.
  gateway->HandleFrameSysex(badFrame, sizeof(badFrame));
  gateway->HandleFrameSysex(noData, sizeof(noData));
  EXPECT_TRUE(asking->received.empty());
}

}  // namespace
}  // namespace msgkit
