// FrameSessionCommandsTest.cpp — recall sysexes byte for byte, and the frame session's
// commands and subcue data as the frame hears them.
#include "cued/FrameSessionCommands.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "cued/SubcueTestSupport.h"
#include "cued/SysexZeb9CueProjectSession.h"
#include "cued/Zeb9CueTestSupport.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace msgkit::test {
namespace {

using namespace component;

// Numbers travel as 7-bit groups, low group first, so cue 130 is 02 01 (2 + 1 × 128). For subcues,
// cues and list entries the immediate form is the delayed command plus 5, such as 1A and 1F. A
// whole cue list uses 24, and the last byte is the player or, for a trajectory, the bus.
TEST(FrameSessionCommandsTest, EachRecalledItemSendsItsCommand) {
  struct Row {
    const char* path;
    bool noDelay;
    std::vector<std::string> bodies;
  };
  // Player 2; trajectories with map 3 and, without "bus", the player as bus.
  const Row rows[] = {
      {"svproj/default/subcues/5", true, {"1F 7E 11 00 1F 05 00 00 00 02"}},
      {"svproj/default/subcues/5", false, {"1F 7E 11 00 1A 05 00 00 00 00 00 00 00 02"}},
      {"/svproj/default/cues/130/4", false, {"1F 7E 11 00 1B 02 01 04 00 02"}},
      {"svproj/default/cues/130/4", true, {"1F 7E 11 00 20 02 01 04 00 02"}},
      {"svproj/default/cues/9", false, {"1F 7E 11 00 1C 09 00 02"}},
      {"svproj/default/cues/9", true, {"1F 7E 11 00 21 09 00 02"}},
      {"svproj/default/cuelists/3/I7", false, {"1F 7E 11 00 1D 03 00 07 00 02"}},
      {"svproj/default/cuelists/3/I7", true, {"1F 7E 11 00 22 03 00 07 00 02"}},
      {"svproj/default/cuelists/3/X7", false, {}},  // not a list entry
      {"svproj/default/cuelists/3", true, {"1F 7E 11 00 24 03 00 02"}},
      {"svproj/default/traj/6", false, {"1F 7E 12 00 19 06 00 03 00 02"}},
      {"svproj/default/cues", false, {}},  // too short to name an item
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.path) + (row.noDelay ? " now" : ""));
    RecordingSysexSender sender;
    int32_t subcue = 0;
    bool isCueEntry = false;
    // The result is 0 even for the rows that send nothing: a path that names no item is skipped,
    // not reported as a failure.
    ASSERT_EQ(FrameSessionCommands::RecallItem(sender, TargetDSPSet(0), String(row.path), 2, row.noDelay, 3, 2,
                                               subcue, isCueEntry),
              0);
    std::vector<std::string> expected;
    for (const std::string& body : row.bodies) expected.push_back(Framed(body));
    EXPECT_EQ(sender.sent, expected);
  }
}

// An unknown folder is not an error to the caller either. The result stays 0, and the single log
// line is the only trace that the item was not executed.
TEST(FrameSessionCommandsTest, UnknownFoldersAreLoggedAndSendNothing) {
  msgkit_test::LogCapture log(kLogError);
  RecordingSysexSender sender;
  int32_t subcue = 0;
  bool isCueEntry = false;
  ASSERT_EQ(FrameSessionCommands::RecallItem(sender, TargetDSPSet(0), String("svproj/default/maps/4"), 0, false, 0,
                                             0, subcue, isCueEntry),
            0);
  EXPECT_TRUE(sender.sent.empty());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("cued:  Couldn't execute item 4 of type maps"), std::string::npos);
}

TEST(FrameSessionCommandsTest, FrameQueriesMatchTheirBytes) {
  RecordingSysexSender sender;
  ASSERT_EQ(FrameSessionCommands::SendHardwareConfigRequest(sender), 0);
  ASSERT_EQ(FrameSessionCommands::SendDeckVerification(sender, TargetDSPSet(64)), 0);
  // An empty target set succeeds without sending, so the count below stays at two.
  ASSERT_EQ(FrameSessionCommands::SendDeckVerification(sender, TargetDSPSet()), 0);  // no target: nothing
  ASSERT_EQ(sender.sent.size(), 2u);
  // The byte before F7 is a checksum that brings the low seven bits of the body's sum to zero: 1F
  // + 7E + 00 + 3F + 25 is 257, or 1 modulo 128, and 127 makes up the rest.
  EXPECT_EQ(sender.sent[0], "F0 1F 7E 00 3F 25 7F F7");
  // A playback unit takes the targeted form around 0x31/55.
  EXPECT_EQ(sender.sent[1].substr(0, 18), "F0 1F 7E 31 00 08 ");
  EXPECT_NE(sender.sent[1].find("1F 7E 31 00 37"), std::string::npos);
}

// The frame session on a test clock, with every finished sysex captured.
class ClockedFrameSession : public SysexZeb9CueProjectSession {
 public:
  using SysexZeb9CueProjectSession::SysexZeb9CueProjectSession;
  // Tests move this value by hand, so timed behaviour runs without real waiting. Time stands still
  // between changes.
  uint64_t nowMicros = 1'000'000'000;

 protected:
  uint64_t CurrentTimeMicros() const override { return nowMicros; }
};

// Reports a live connection and keeps what the session sends to the server. The list holds
// references, not copies, so a test can check by pointer that the very same Message was passed on.
class ConnectedGateway : public testkit::RecordingGateway {
 public:
  std::vector<MessageRef> sent;
  [[nodiscard]] bool IsConnected() const override { return true; }
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber*) override {
    sent.push_back(message);
    return 0;
  }
};

// Runs a real session inside a server whose event loop is not started: tests call the session's
// handlers directly and read the resulting sysexes from capture_. Each test should empty that
// buffer before the step it checks, or earlier output mixes in.
class FrameSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = Ref<ClockedFrameSession>(new ClockedFrameSession(String(), 1, 2, preserved_, log_, "default",
                                                                kCueOptionAutoSendProject));
    // The call is qualified because the session has two kinds of gateway: this one for control
    // points, and the message gateway of AbstractReflectSession that the flash test installs.
    session_->IControlPointValueSubscriber::SetGateway(&gateway_);
    capture_ = ObtainByteBufferFromPool(0);
    ASSERT_TRUE(capture_);
    // Set before the session joins the server, so that what it sends on registration is captured
    // and can be dropped at the end of SetUp.
    session_->SetFlashCaptureBuffer(capture_);
    server_ = std::make_unique<ReflectServer>();
    server_->SetDoLogging(false);
    ASSERT_EQ(server_->AddSessionWithSocket(AbstractReflectSessionRef(session_.GetItem()), -1), 0);
    client_ = Ref<ReplyCollector>(new ReplyCollector);
    (void)TakeSysexes();  // registration
  }
  // The order matters: the server lets go of its sessions first, then the session loses its
  // pointer to gateway_, and only then are the session and the server released.
  void TearDown() override {
    server_->Cleanup();
    session_->IControlPointValueSubscriber::SetGateway(nullptr);
    session_.ReleaseItem();
    server_.reset();
  }
  // Processor `dsp` comes up and receives the project; what it was sent is dropped.
  void Deliver(uint8_t dsp) {
    session_->ControlPointValueUpdated(ControlPointAddress(kFrame, kID, dsp), ControlPointValue(1));
    // The clock moves five seconds past the announcement before the pulse, and the pulse is given
    // that same time. No event loop would otherwise call OnPulse, and the project would not go
    // out.
    session_->nowMicros += 5'000'000;
    session_->OnPulse(session_->nowMicros, 0);
    (void)TakeSysexes();
  }
  // Splits the captured bytes after each F7 and empties the buffer, so a second call returns only
  // what was sent since. This works because MIDI data bytes stay below 0x80, so F7 can only be the
  // end of a sysex. Bytes after the last F7 are discarded.
  std::vector<std::string> TakeSysexes() {
    std::vector<std::string> out;
    uint32_t start = 0;
    for (uint32_t i = 0; i < capture_->GetNumBytes(); ++i) {
      if (capture_->GetBuffer()[i] != 0xF7) continue;
      out.push_back(Hex(capture_->GetBuffer() + start, i + 1 - start));
      start = i + 1;
    }
    (void)capture_->Resize(0, false);
    return out;
  }
  // A failed ASSERT here leaves only this helper. The test goes on, so a refused store can also
  // show up as later failures.
  void Store(const std::string& path, const MessageRef& payload) {
    ASSERT_EQ(session_->StoreDataNode(String(("svproj/default/" + path).c_str()), payload, true, true, false, false,
                                      nullptr),
              0);
  }
  // Gives an empty reference when the node does not exist, so callers check the result before they
  // use it.
  MessageRef Payload(const std::string& path) {
    const DataNode* node = session_->FindNodeByPath(String(("svproj/default/" + path).c_str()));
    return node != nullptr ? node->GetPayload() : MessageRef();
  }
  MessageRef Recall(const char* path, int32_t player, bool noDelay) {
    MessageRef msg = GetMessageFromPool(kCommandRecallItems);
    EXPECT_EQ(msg->AppendString("!SnKy", String(path)), 0);
    EXPECT_EQ(msg->AppendInt32("clplayerid", player), 0);
    // The field is added only when wanted, so the other recalls also check that a missing
    // "nodelay" means the delayed command.
    if (noDelay) EXPECT_EQ(msg->AppendBool("nodelay", true), 0);
    return msg;
  }
  // Walks the log node's index, so the texts come in the order of the index. Before anything is
  // logged the node or its index may be missing, and the result is then empty.
  std::vector<std::string> LogTexts() {
    std::vector<std::string> texts;
    const DataNode* log = session_->FindNodeByPath(String("svproj/log"));
    const DataNode::IndexQueue* index = log != nullptr ? log->GetIndex() : nullptr;
    for (uint32_t i = 0; index != nullptr && i < index->GetNumItems(); ++i) {
      String text;
      const DataNode* entry = log->FindChild((*index)[i]);
      if (entry != nullptr && entry->GetPayload()->ReadString("o_name", 0, text) == 0) texts.emplace_back(text.Cstr());
    }
    return texts;
  }
  // Builds subcue data with two entries and a selection of inputs 0 to 7. The entry count comes
  // back in the header sysex as 02 00, and the selections are what a simulator target gets
  // precomputed.
  MessageRef MixerData() {
    MixerParameterSubcueData data;
    EXPECT_EQ(data.GetEntries().AppendItem(MakeEntry({Name(kInput), Name(kEQ), Name(kType), SetOf({{2, 2}}),
                                                      SetOf({{3, 3}})},
                                                     ControlPointValue(9), 100, 0)),
              0);
    EXPECT_EQ(data.GetEntries().AppendItem(MakeEntry({Name(kInput), Name(kLevel), SetOf({{0, 0}})},
                                                     ControlPointValue(0.0f), 500, 1000)),
              0);
    EXPECT_EQ(data.GetSelectionTable().PutValue(ControlPointAddress(kInput), Ref<IndexRangeSet>(new IndexRangeSet(
                                                                                  SetOf({{0, 7}})))),
              0);
    MessageRef msg = GetMessageFromPool();
    EXPECT_EQ(data.SaveToMessage(*msg), 0);
    // The Message code travels inside the entry sysex, as the deck test shows with its value 3, so
    // it is given a known value here.
    msg->what = 0;
    return msg;
  }

  // Members are destroyed in reverse order, so the gateway and the two Messages handed to the
  // session outlive session_ even without TearDown.
  ConnectedGateway gateway_;
  Message preserved_;
  Message log_;
  Ref<ClockedFrameSession> session_;
  std::unique_ptr<ReflectServer> server_;
  Ref<ReplyCollector> client_;
  ByteBufferRef capture_;
};

TEST_F(FrameSessionTest, RecallReachesTheFrameAndLogsTheSubcue) {
  Deliver(0);
  MessageRef named = GetMessageFromPool();
  ASSERT_EQ(named->AppendString("o_name", String("Intro")), 0);
  Store("subcues/5", named);
  (void)TakeSysexes();
  session_->MessageReceivedFromSession(*client_, Recall("svproj/default/subcues/5", 2, true), nullptr);
  // The checksum 2C follows from the body: its bytes add up to 212, which is 84 modulo 128, and
  // 128 - 84 = 44 = 0x2C.
  EXPECT_EQ(TakeSysexes(), std::vector<std::string>{"F0 1F 7E 11 00 1F 05 00 00 00 02 2C F7"});
  const std::vector<std::string> texts = LogTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Recalled Subcue #5: Intro"), texts.end());

  // Three paths: three sysexes in their order; a missing subcue is recalled but not logged.
  MessageRef three = Recall("svproj/default/cues/2", 1, false);
  // The same field name holds several paths, and one Message can mix folders. "nodelay" is absent,
  // so the subcue goes out as 1A.
  ASSERT_EQ(three->AppendString("!SnKy", String("svproj/default/subcues/77")), 0);
  ASSERT_EQ(three->AppendString("!SnKy", String("svproj/default/cuelists/4")), 0);
  session_->MessageReceivedFromSession(*client_, three, nullptr);
  const std::vector<std::string> sent = TakeSysexes();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].substr(0, 17), "F0 1F 7E 11 00 1C");
  EXPECT_EQ(sent[1].substr(0, 17), "F0 1F 7E 11 00 1A");
  EXPECT_EQ(sent[2].substr(0, 17), "F0 1F 7E 11 00 24");
  // The count is unchanged, so neither the unknown subcue 77 nor the cue and the cue list added a
  // "Recalled" text.
  EXPECT_EQ(LogTexts().size(), texts.size());

  // A trajectory without "bus" plays on the player's bus; "map" defaults to 0.
  session_->MessageReceivedFromSession(*client_, Recall("svproj/default/traj/6", 3, false), nullptr);
  // 06 00 is the trajectory, 00 00 the default map and 03 the player used as bus.
  EXPECT_EQ(TakeSysexes(), std::vector<std::string>{Framed("1F 7E 12 00 19 06 00 00 00 03")});
}

TEST_F(FrameSessionTest, RecallNeedsTheRecallPrivilegeOfItsFolder) {
  Deliver(0);
  client_->denied = {22};  // Recall Cues
  session_->MessageReceivedFromSession(*client_, Recall("svproj/default/cues/2", 0, false), nullptr);
  EXPECT_TRUE(TakeSysexes().empty());
  ASSERT_FALSE(client_->replies.empty());
  EXPECT_EQ(client_->replies.back()->what, kResultNoPrivilege);
  // The privilege is chosen by the folder in the path, so a client barred from cues can still
  // recall subcues. Subcue 2 was not stored, yet it is sent: the session leaves it to the frame to
  // know the item.
  session_->MessageReceivedFromSession(*client_, Recall("svproj/default/subcues/2", 0, false), nullptr);
  EXPECT_EQ(TakeSysexes().size(), 1u);
  client_->denied = {23};  // Recall Subcues
  session_->MessageReceivedFromSession(*client_, Recall("svproj/default/subcues/2", 0, false), nullptr);
  EXPECT_TRUE(TakeSysexes().empty());
}

TEST_F(FrameSessionTest, PathsThatDoNotExpandLeaveTheMessageUnprocessed) {
  Deliver(0);
  msgkit_test::LogCapture log(kLogCritical);
  // Storing and delivery may already have made calls, so they are forgotten here and the check for
  // "Set" covers this recall alone.
  gateway_.calls.clear();
  // A last-generated-id token outside a command batch cannot be expanded.
  session_->MessageReceivedFromSession(
      *client_, Recall("svproj/default/subcues/%lgid=svproj_default_subcues%", 0, false), nullptr);
  EXPECT_TRUE(TakeSysexes().empty());
  EXPECT_TRUE(gateway_.CallsOf("Set").empty());  // no signature either
  char expected[128];
  std::snprintf(expected, sizeof(expected),
                "SysexZeb9CueProjectSession::MessageReceivedFromSession:  Error expanding paths, msg %lu not processed!",
                static_cast<unsigned long>(kCommandRecallItems));
  bool logged = false;
  // Other critical lines may be captured as well, so one matching line is enough.
  for (const std::string& line : log.lines) logged |= line.find(expected) != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(FrameSessionTest, ExpandedPathsLeaveTheSendersMessageAsItWasSent) {
  Deliver(0);
  // With 0, 1 and 2 taken, the create below has to pick 3. A token that wrongly became 0 would
  // then be noticed.
  for (const char* taken : {"subcues/0", "subcues/1", "subcues/2"}) Store(taken, GetMessageFromPool());
  // The last generated id is remembered only within a command batch, so the batch is opened before
  // the create and closed after the recall.
  session_->MessageReceivedFromSession(*client_, GetMessageFromPool(MakeTypeCode("CdIo")), nullptr);
  MessageRef create = GetMessageFromPool(MakeTypeCode("CueB"));
  // The path ends in a slash with no id, which leaves the choice of the new subcue's number to the
  // session.
  ASSERT_EQ(create->AppendMessage("svproj/default/subcues/", GetMessageFromPool()), 0);
  session_->MessageReceivedFromSession(*client_, create, nullptr);
  (void)TakeSysexes();
  const char* token = "svproj/default/subcues/%lgid=default_subcues%";
  const MessageRef recall = Recall(token, 0, true);
  session_->MessageReceivedFromSession(*client_, recall, nullptr);
  EXPECT_EQ(TakeSysexes(), std::vector<std::string>{Framed("1F 7E 11 00 1F 03 00 00 00 00")});  // subcue 3
  // The sender may send its Message again, or to others: the token stays.
  String key;
  // Expansion has to work on a copy. Written back into this Message, the 3 would be recalled again
  // on a later send, even if another subcue had been created by then.
  ASSERT_EQ(recall->ReadString("!SnKy", 0, key), 0);
  EXPECT_STREQ(key.Cstr(), token);
  session_->MessageReceivedFromSession(*client_, GetMessageFromPool(MakeTypeCode("CdIp")), nullptr);
}

TEST_F(FrameSessionTest, HardwareRequestGoesToEveryProcessor) {
  // No processor has been delivered to in this test: the request is sent without waiting for one
  // to report.
  session_->MessageReceivedFromSession(*client_, GetMessageFromPool(kCommandHardwareConfig), nullptr);
  EXPECT_EQ(TakeSysexes(), std::vector<std::string>{"F0 1F 7E 00 3F 25 7F F7"});
}

TEST_F(FrameSessionTest, LoadingAProjectStartsANewGeneration) {
  // The generation runs from 0 to 19 and wraps, so 19 is followed by 0. The test compares with the
  // value read here and does not assume a start.
  const int32_t before = session_->GetProjectGeneration();
  MessageRef project = GetMessageFromPool(MakeTypeCode("CueJ"));
  MessageRef title = GetMessageFromPool();
  MessageRef kids = GetMessageFromPool();
  // The smallest tree that is accepted: "kids" with a title node that holds an empty "data"
  // payload.
  ASSERT_EQ(title->AppendMessage("data", GetMessageFromPool()), 0);
  ASSERT_EQ(kids->AppendMessage("title", title), 0);
  ASSERT_EQ(project->AppendMessage("kids", kids), 0);
  session_->MessageReceivedFromSession(*session_, project, nullptr);
  EXPECT_EQ(session_->GetProjectGeneration(), (before + 1) % 20);
  // One that is refused, its tree missing, changes nothing the processors hold.
  session_->MessageReceivedFromSession(*session_, GetMessageFromPool(MakeTypeCode("CueJ")), nullptr);
  EXPECT_EQ(session_->GetProjectGeneration(), (before + 1) % 20);
}

TEST_F(FrameSessionTest, AProjectFromFlashSendsTheWaitingBootParameters) {
  Deliver(0);
  MessageRef script = GetMessageFromPool(MakeTypeCode("boot"));
  session_->SetPendingBootScript(script);
  // From a GUI client the boot script keeps waiting.
  session_->MessageReceivedFromSession(*client_, GetMessageFromPool(MakeTypeCode("CueJ")), nullptr);
  EXPECT_EQ(session_->GetPendingBootScript().GetItem(), script.GetItem());
  // Whatever went to the server before is dropped, so the single Message expected below belongs to
  // the flash load.
  gateway_.sent.clear();
  // Read back from the frame's flash (the session's own gateway hands it over): its
  // parameters go to the mixer daemon.
  session_->InstallGateway(AbstractMessageIOGatewayRef(session_->CreateDefaultGateway()));
  session_->MessageReceivedFromSession(*session_, GetMessageFromPool(MakeTypeCode("CueJ")),
                                       session_->AbstractReflectSession::GetGateway().GetItem());
  // The script is used up by the load, so a second project read from flash does not send the same
  // parameters again.
  EXPECT_FALSE(session_->GetPendingBootScript());
  ASSERT_EQ(gateway_.sent.size(), 1u);
  MessageRef params;
  ASSERT_EQ(gateway_.sent[0]->ReadMessage("bootparams", 0, params), 0);
  EXPECT_EQ(params.GetItem(), script.GetItem());
}

TEST_F(FrameSessionTest, ReadingTheProjectFromFlashAsksTheLocalProcessor) {
  // The client's request only makes the session ask the frame. The project itself would come back
  // later as a separate Message.
  session_->MessageReceivedFromSession(*client_, GetMessageFromPool(0x4375655C), nullptr);
  const std::vector<std::string> sent = TakeSysexes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], Framed("1F 7E 31 3B 10 01"));  // device 59, command 16, file type 1
}

TEST_F(FrameSessionTest, SubcueDataFollowsItsNode) {
  Deliver(0);
  Store("subcues/3", GetMessageFromPool());
  (void)TakeSysexes();
  Store("subcues/3/scd", MixerData());
  std::vector<std::string> sent = TakeSysexes();
  ASSERT_GE(sent.size(), 2u);
  // Each byte prints as two digits and a space, so 47 characters cover 16 bytes. 03 00 is the
  // subcue and 02 00 the number of entries, while the 69 sysexes after it carry the entries.
  EXPECT_EQ(sent[0].substr(0, 47), "F0 1F 7E 11 00 68 03 00 02 00 00 00 00 00 00 00");
  EXPECT_EQ(sent[1].substr(0, 23), "F0 1F 7E 11 00 69 03 00");
  // Not a frame engine simulator target: the stored data gains nothing.
  const MessageRef stored = DecompressMessage(Payload("subcues/3/scd"));
  ASSERT_TRUE(stored);
  EXPECT_FALSE(stored->HasField(String("__wf")));

  session_->MessageReceivedFromSession(*session_, [] {
    MessageRef remove = GetMessageFromPool(MakeTypeCode("CueH"));
    EXPECT_EQ(remove->AppendString("!SnKy", String("svproj/default/subcues/3/scd")), 0);
    return remove;
  }(), nullptr);
  sent = TakeSysexes();
  // Removing the data node tells the frame to clear subcue 3 with command 64. Other sysexes may go
  // out as well, so it is searched for and not expected at a fixed place.
  EXPECT_NE(std::find(sent.begin(), sent.end(), Framed("1F 7E 11 00 64 03 00")), sent.end());
}

TEST_F(FrameSessionTest, SimulatorTargetsGetPrecomputedWaitFadeAndSelections) {
  // This device id is what makes the session add the extra fields. It appears as 38 in the sysexes
  // of the deck test, where processor 0 shows 00.
  Deliver(kFrameSimulatorDeviceId);
  Store("subcues/3", GetMessageFromPool());
  Store("subcues/3/scd", MixerData());
  const MessageRef stored = DecompressMessage(Payload("subcues/3/scd"));
  ASSERT_TRUE(stored);
  MessageRef waitFade;
  ASSERT_EQ(stored->ReadMessage("__wf", 0, waitFade), 0);
  // The wait and fade table is packed on its own inside the stored data, so it needs a second
  // unpacking step.
  EXPECT_EQ(DecompressMessage(waitFade)->what, kWaitFadeMessageCode);
  MessageRef selections;
  ASSERT_EQ(stored->ReadMessage("__as", 0, selections), 0);
  EXPECT_EQ(selections->what, kSelectMessageCode);
}

TEST_F(FrameSessionTest, DecksTravelAsOneMixerEntryHoldingTheDeck) {
  Deliver(kFrameSimulatorDeviceId);
  Store("subcues/6", GetMessageFromPool());
  (void)TakeSysexes();
  ReelixDeckData deck;
  deck.SetUnits(SetOf({{1, 1}}));  // no decks: every deck (511)
  ASSERT_EQ(deck.GetSelectionTable().PutValue(ControlPointAddress(kOutput),
                                              Ref<IndexRangeSet>(new IndexRangeSet(SetOf({{2, 2}})))),
            0);
  MessageRef data = GetMessageFromPool();
  ASSERT_EQ(deck.SaveToMessage(*data), 0);
  data->what = 3;
  ASSERT_EQ(data->AppendMessage("__as", GetMessageFromPool(kSelectMessageCode)), 0);  // stale: replaced
  Store("subcues/6/scd", data);
  const std::vector<std::string> sent = TakeSysexes();
  // Exactly two sysexes are expected: a header and one entry. Deck 511 is split as 7F 03, because
  // 127 + 3 × 128 = 511.
  ASSERT_EQ(sent.size(), 2u);
  // One entry of layout 0; the simulator is one card, so the plain header.
  EXPECT_EQ(sent[0], Framed("1F 7E 11 38 68 06 00 01 00 00 00 00 00 00 00"));
  // Message value (3), layout 0, group 5 parameter 1, unit 1, deck 511 (7F 03), no times.
  EXPECT_EQ(sent[1].substr(0, 65), "F0 1F 7E 11 38 69 06 00 03 00 05 01 01 00 01 00 01 00 7F 03 00 00");
  const MessageRef stored = DecompressMessage(Payload("subcues/6/scd"));
  ASSERT_TRUE(stored);
  MessageRef selections;
  ASSERT_EQ(stored->ReadMessage("__as", 0, selections), 0);
  const MessageRef inflated = DecompressMessage(selections);
  ASSERT_TRUE(inflated);
  EXPECT_GT(inflated->GetNumFields(), 0u);  // the deck's own selections
  EXPECT_TRUE(stored->HasField(String("__wf")));
}

// Storing old data makes the session convert it and keep the new form in the node. That second
// write must not send the subcue again, so the header sysexes are counted.
TEST_F(FrameSessionTest, AnUpgradedSubcueIsStoredOnceAndSentOnce) {
  Deliver(0);
  Store("subcues/4", GetMessageFromPool());
  // The old entry form: a readable pattern beside the old per-attribute value field.
  MessageRef current = MixerData();
  MessageRef oldEntry;
  ASSERT_EQ(current->ReadMessage("mpsd_ae", 0, oldEntry), 0);
  // The entry read above is shared with the Message that holds it, so the old field is added to a
  // copy, which then takes the place of entry 0.
  MessageRef oldForm = ObtainMessageCopyFromPool(*oldEntry);
  ASSERT_EQ(oldForm->AppendInt32("mpae_vt", 9), 0);
  ASSERT_EQ(current->OverwriteMessage(false, "mpsd_ae", 0, oldForm), 0);
  (void)TakeSysexes();
  msgkit_test::LogCapture log(kLogInfo);
  Store("subcues/4/scd", current);
  const std::vector<std::string> sent = TakeSysexes();
  // Only the start of a header is compared, up to the subcue number, since the rest depends on the
  // entries.
  const auto headers = std::count_if(sent.begin(), sent.end(),
                                     [](const std::string& s) { return s.rfind("F0 1F 7E 11 00 68 04 00", 0) == 0; });
  EXPECT_EQ(headers, 1);
  const MessageRef stored = DecompressMessage(Payload("subcues/4/scd"));
  ASSERT_TRUE(stored);
  MessageRef first;
  ASSERT_EQ(stored->ReadMessage("mpsd_ae", 0, first), 0);
  // The old field has to be gone from the stored entry, or the data would be taken for the old
  // form and converted again on the next store.
  EXPECT_FALSE(first->HasField(String("mpae_vt")));
  bool logged = false;
  for (const std::string& line : log.lines) logged |= line.find("Auto-converted subcue 4 to flattened") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace msgkit::test
