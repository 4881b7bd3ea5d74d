// SysexZeb9MixerSessionPlaybackTest.cpp — playback-unit commands from keyed-request keys, virtual drive files and their records.
#include "ravozo/SysexZeb9MixerSession.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/AbstractReflectSession.h"

#include "FrameSessionTestSupport.h"
#include "FrameSysexTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace frame_session_test {
namespace {

using msgkit::ControlPointValue;
using msgkit::MessageRef;
using msgkit::String;
using msgkit::sysexbytes::Cat;

// Playback unit 3 is target 67: the targeted form for one unit (outer device 3), the
// bitmap span 9, 1, 0x10, then the inner header for unit 3, class 0x31.
const Bytes kUnit3Header = {0x1F, 0x7E, 0x31, 0x03, 0x08, 0x09, 0x01, 0x10, 0x1F, 0x7E, 0x31, 0x03};

// Builds an expected frame as TakeFrames returns it: the unit 3 header, the command byte, then the
// data, without F0, checksum or F7.
Bytes Unit3Command(uint8_t command, const Bytes& data) {
  Bytes frame = kUnit3Header;
  frame.push_back(command);
  frame.insert(frame.end(), data.begin(), data.end());
  return frame;
}

// A 64-bit number takes ten 7-bit groups, lowest first, because nine groups hold just 63 bits.
// 1000 = 7 * 128 + 104 is therefore 68 07 followed by eight zeros.
const Bytes kU64Zero(10, 0x00);
const Bytes kU64_7 = {0x07, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kU64_1000 = {0x68, 0x07, 0, 0, 0, 0, 0, 0, 0, 0};
const Bytes kU64_2000 = {0x50, 0x0F, 0, 0, 0, 0, 0, 0, 0, 0};
// -5 in two's complement: 0x...FFFB, the tenth group holding bit 63 alone.
const Bytes kU64Minus5 = {0x7B, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x01};
const Bytes kU64Minus7 = {0x79, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x01};

// A client session of the daemon: keeps what other sessions hand it.
class RecordingClientSession : public msgkit::AbstractReflectSession {
 public:
  // The type name tells this session apart from others; its gateway handler stays empty because
  // the client is attached without a socket.
  const char* TypeName() const override { return "RecordingClientSession"; }
  void MessageReceivedFromGateway(const MessageRef&, void*) override {}
  void MessageReceivedFromSession(msgkit::AbstractReflectSession& from, const MessageRef& msg, void*) override {
    received.push_back(msg);
    // Kept for comparing identity only; the pointer does not keep the sender alive.
    senders.push_back(&from);
  }
  // The server names sessions by text, while drive file requests take a number, so the decimal
  // text is parsed here.
  [[nodiscard]] int32_t Id() const { return int32_t(std::strtol(SessionIdText(), nullptr, 10)); }

  std::vector<MessageRef> received;
  std::vector<msgkit::AbstractReflectSession*> senders;
};

class SysexZeb9MixerSessionPlaybackTest : public FrameSessionTest {
 protected:
  // Frames sent at start-up are thrown away, so the first TakeFrames in a test returns just what
  // that test caused.
  void SetUp() override {
    Start();
    (void)TakeFrames();  // registration and poll
  }

  RecordingClientSession* AttachClient() {
    msgkit::Ref<RecordingClientSession> client(msgkit::NewObject<RecordingClientSession>());
    EXPECT_NE(client.GetItem(), nullptr);
    // The socket value -1 attaches the client without a connection. The call must succeed, because
    // the local reference ends with this function and the returned pointer is valid only as long
    // as the server holds the session.
    EXPECT_EQ(server_.AddSessionWithSocket(client, -1), 0);
    return client.GetItem();  // the server holds it
  }

  // The record id carried in the last two data bytes of a drive file request.
  static uint16_t RecordIdOf(const Bytes& frame) {
    const size_t n = frame.size();
    // Two 7-bit bytes, low part first: 01 00 is 1 and 7F 7F is 16383. The frame must have at least
    // two bytes.
    return uint16_t(frame[n - 2] | (frame[n - 1] << 7));
  }

  static MessageRef DriveRecord(const char* name) {
    // The what code is arbitrary; no test here looks at it.
    MessageRef record = msgkit::ObtainMessageFromPool(1234);
    EXPECT_EQ(record->AppendString("name", String(name)), 0);
    return record;
  }
};

// A key carries a command after "__tapx_": two letters, an underscore, then the arguments; what
// stands before the mark does not matter. A key that cannot be read completely sends nothing,
// rather than a command with guessed arguments.
TEST_F(SysexZeb9MixerSessionPlaybackTest, KeyCommandsBecomeExactUnitSysexes) {
  struct Row {
    const char* name;
    // Numbers may hold several minus signs, each flipping the sign, and other characters are
    // skipped: "--7" is 7 and "x-7" is -7. For wf, empty tokens do not count, so "3__1000_" has
    // two numbers and is one short. For pr, the underscore before the text is required even when
    // the text is empty.
    std::string key;
    // Text goes out as two bytes per character: the low four bits plus 0x41, then the high four
    // bits plus 0x41. 'A' is 0x41 and becomes 42 45; '1' is 0x31 and becomes 42 44. The fr and fi
    // codes share command 64 and differ in its first data byte, 1 or 0; the token after the code
    // is not sent.
    std::vector<Bytes> frames;
  };
  const Row rows[] = {
      {"WaveformWithoutC", "meters:__tapx_wf_3_1000_2000",
       {Unit3Command(44, Cat({{0x03, 0, 0, 0, 0}, kU64_1000, kU64_2000, kU64Zero}))}},
      {"WaveformWithC", "k:__tapx_wf_3_1000_2000_7",
       {Unit3Command(44, Cat({{0x03, 0, 0, 0, 0}, kU64_1000, kU64_2000, kU64_7}))}},
      {"WaveformNegativeCountWraps32Bits", "k:__tapx_wf_-1_0_0",
       {Unit3Command(44, Cat({{0x7F, 0x7F, 0x7F, 0x7F, 0x0F}, kU64Zero, kU64Zero, kU64Zero}))}},
      {"WaveformMissingB", "k:__tapx_wf_3_1000", {}},
      {"WaveformEmptyTokensDoNotCount", "k:__tapx_wf_3__1000_", {}},
      {"FileReadText", "k:__tapx_fr_0_AB", {Unit3Command(64, {0x01, 0x42, 0x45, 0x43, 0x45})}},
      {"FileInfoKeepsUnderscoresInText", "k:__tapx_fi_9_a_b",
       {Unit3Command(64, {0x00, 0x42, 0x47, 0x50, 0x46, 0x43, 0x47})}},
      {"FileWithoutUnderscore", "k:__tapx_fr_AB", {}},
      {"PositionRangeNoText", "k:__tapx_pr_-5_7_", {Unit3Command(54, Cat({kU64Minus5, kU64_7}))}},
      {"PositionRangeSignFlipsPerMinus", "k:__tapx_pr_--7_x-7_1",
       {Unit3Command(54, Cat({kU64_7, kU64Minus7, {0x42, 0x44}}))}},
      {"PositionRangeOneUnderscore", "k:__tapx_pr_1_2", {}},
      {"EpText", "k:__tapx_ep_Hi", {Unit3Command(53, {0x49, 0x45, 0x4A, 0x47})}},
      {"TiTextOfTheByte31", "k:__tapx_ti_1", {Unit3Command(61, {0x42, 0x44})}},
      {"TiEmptyText", "k:__tapx_ti_", {Unit3Command(61, {})}},
      {"UnknownCode", "k:__tapx_zz_1_2", {}},
      {"CodeCut", "k:__tapx_wf", {}},
      {"NoMark", "k:__tapy_ti_1", {}},
      {"TextOf1023BytesIsSent", "k:__tapx_ep_" + std::string(1023, 'A'),
       {[] {
         // 1023 characters are the longest text that is sent, giving 2046 data bytes. One more
         // character and the whole command is dropped, not shortened.
         Bytes data;
         for (int i = 0; i < 1023; ++i) data.insert(data.end(), {0x42, 0x45});
         return Unit3Command(53, data);
       }()}},
      {"TextOf1024BytesIsNot", "k:__tapx_ep_" + std::string(1024, 'A'), {}},
      {"FileTextOf1024BytesIsNot", "k:__tapx_fr_0_" + std::string(1024, 'A'), {}},
      {"PositionTextOf1024BytesIsNot", "k:__tapx_pr_1_2_" + std::string(1024, 'A'), {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    session_->SendPlaybackUnitCommand(67, String(row.key.c_str()));
    const std::vector<Bytes> frames = TakeFrames();
    // Must stop the test on a mismatch, since the loop below uses the same index for both lists.
    ASSERT_EQ(frames.size(), row.frames.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(Hex(frames[i]), Hex(row.frames[i]));
  }
}

// While a batch is open, unit commands and drive file requests are collected with the rest, so
// nothing may reach the link before EndBatch. The request still returns its next tag at once.
TEST_F(SysexZeb9MixerSessionPlaybackTest, UnitCommandsJoinAnOpenBatch) {
  msgkit::BatchSysexSender& batch = session_->GetBatchSender();
  batch.BeginBatch();
  session_->SendPlaybackUnitCommand(67, String("k:__tapx_ti_1"));
  EXPECT_EQ(session_->CreateVirtualDriveFile(7, 3, 1), 2);
  EXPECT_TRUE(TakeFrames().empty());
  // Both whole sysexes (F0 to F7: 16 and 23 bytes) wait in the batch.
  EXPECT_GE(batch.GetCollectedBytes(), 16u + 23u);
  ASSERT_EQ(batch.EndBatch(), 0);
}

// A keyed request for a Deck point of playback unit 0, hosted by frame 3 (target 67):
// the unit command, when the key carries a sendable one, goes before the value request.
TEST_F(SysexZeb9MixerSessionPlaybackTest, KeyedRequestSendsTheUnitCommandThenStillAsksForValues) {
  namespace c = msgkit::component;
  ASSERT_EQ(session_->SetLocalValueAt(msgkit::ControlPointAddress(c::kSystem, c::kType), ControlPointValue(int32_t(1))),
            0);
  // Puts playback unit 0 on frame 3, which is what makes a request for unit 0 go out to target 67.
  // The set-up calls send frames of their own, so they are taken away before the rows start.
  ASSERT_EQ(session_->SetPlaybackUnitFrame(0, 3), 0);
  msgkit::Queue<uint16_t> words;
  for (int i = 0; i < 16; ++i) ASSERT_EQ(words.AppendItem(uint16_t(i == 15 ? 77 : 0)), 0);
  ASSERT_EQ(session_->SetDSPActive(67, &words, false), 0);
  (void)TakeFrames();

  struct Row {
    const char* name;
    const char* key;
    std::vector<Bytes> unitCommands;
  };
  const Row rows[] = {
      {"SendableCommand", "k1:__tapx_ti_1", {Unit3Command(61, {0x42, 0x44})}},
      {"WaveformMissingB", "k2:__tapx_wf_3_1000", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    msgkit::Ref<msgkit::ListAddressSet> addresses(msgkit::NewObject<msgkit::ListAddressSet>());
    ASSERT_NE(addresses.GetItem(), nullptr);
    ASSERT_EQ(addresses->GetAddresses().AppendItem(msgkit::ControlPointAddress(c::kReelix, c::kDeck, c::kPosition, 0, 0)),
              0);
    // Succeeds also when the key holds an incomplete command: a bad command is left out, and the
    // values are still asked for.
    ASSERT_EQ(session_->RequestKeyedValues(String(row.key), addresses, 0, nullptr), 0);
    const std::vector<Bytes> frames = TakeFrames();
    // Strictly more frames than unit commands, so at least one value request must follow.
    ASSERT_GT(frames.size(), row.unitCommands.size());
    for (size_t i = 0; i < row.unitCommands.size(); ++i) EXPECT_EQ(Hex(frames[i]), Hex(row.unitCommands[i]));
    // What follows is the value request: still to unit 3, and no unit command.
    for (size_t i = row.unitCommands.size(); i < frames.size(); ++i) {
      // Protects the read of the command byte, which sits directly behind the 12 header bytes.
      ASSERT_GT(frames[i].size(), kUnit3Header.size());
      EXPECT_TRUE(StartsWith(frames[i], kUnit3Header)) << Hex(frames[i]);
      const uint8_t command = frames[i][kUnit3Header.size()];
      // These are the command numbers the key codes lead to; finding one here would mean the unit
      // command was sent twice or too late.
      for (const uint8_t unitCommand : {44, 53, 54, 61, 64}) EXPECT_NE(command, unitCommand) << Hex(frames[i]);
    }
  }
}

// The call returns the tag the next request will use, not the one just sent, so the first call
// sends tag 1 and returns 2. Tags fill two 7-bit bytes and skip 0, which is the failure result.
TEST_F(SysexZeb9MixerSessionPlaybackTest, VirtualDriveFileRequestsCarryTagsThatWrapAfter16383) {
  EXPECT_EQ(session_->CreateVirtualDriveFile(7, 3, 1), 2);
  const std::vector<Bytes> first = TakeFrames();
  ASSERT_EQ(first.size(), 1u);
  // Unit 3 in the playback-unit form (device 63), command 42, drive 1, "VDFILE", tag 1.
  EXPECT_EQ(Hex(first[0]), Hex({0x1F, 0x7E, 0x31, 0x3F, 0x08, 0x09, 0x01, 0x10, 0x1F, 0x7E, 0x31, 0x03, 0x2A, 0x01,
                                'V', 'D', 'F', 'I', 'L', 'E', 0x01, 0x00}));

  // Uses tags 2 to 0x3FFE, which is 16381 calls. With the two calls below that makes the 0x3FFF
  // frames counted afterwards.
  for (int32_t tag = 2; tag < 0x3FFF; ++tag) ASSERT_EQ(session_->CreateVirtualDriveFile(7, 3, 1), tag + 1);
  EXPECT_EQ(session_->CreateVirtualDriveFile(7, 3, 1), 1);  // tag 0x3FFF was used
  EXPECT_EQ(session_->CreateVirtualDriveFile(7, 3, 1), 2);  // tag 1 again
  const std::vector<Bytes> frames = TakeFrames();
  ASSERT_EQ(frames.size(), 0x3FFFu);
  EXPECT_EQ(RecordIdOf(frames[frames.size() - 2]), 0x3FFF);
  EXPECT_EQ(RecordIdOf(frames.back()), 1);
}

// Limits must be checked on the full int: 259 cut to eight bits would be 3 and reach a wrong
// frame, and a drive of 128 does not fit a 7-bit data byte.
TEST_F(SysexZeb9MixerSessionPlaybackTest, VirtualDriveFileOutOfRangeSendsNothingAndKeepsTheTag) {
  struct Row {
    const char* name;
    int32_t frameId;
    int32_t driveId;
  };
  const Row rows[] = {
      {"FrameAbove56", 57, 1},
      {"FrameThatWouldWrapTo3", 259, 1},
      {"NegativeFrame", -1, 1},
      {"DriveAbove7Bits", 3, 128},
      {"NegativeDrive", 3, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(session_->CreateVirtualDriveFile(7, row.frameId, row.driveId), 0);
    EXPECT_TRUE(TakeFrames().empty());
  }
  // The highest accepted frame and drive. Tag 1 in this frame shows that the refused calls before
  // it used up no tags.
  EXPECT_EQ(session_->CreateVirtualDriveFile(7, 56, 127), 2);
  const std::vector<Bytes> frames = TakeFrames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(RecordIdOf(frames[0]), 1);
}

TEST_F(SysexZeb9MixerSessionPlaybackTest, RecordReachesTheAskingClientAsOvr7) {
  // Units 0 and 4 both on frame 3: the first entry names it. Frame 7 hosts none.
  ASSERT_EQ(session_->SetPlaybackUnitFrame(0, 5), 0);
  // Units 2 and 4 share frame 3, and the reply must name 2, the lower one. A frame that hosts no
  // unit is reported as -1.
  ASSERT_EQ(session_->SetPlaybackUnitFrame(2, 3), 0);
  ASSERT_EQ(session_->SetPlaybackUnitFrame(4, 3), 0);
  RecordingClientSession* bystander = AttachClient();
  RecordingClientSession* asker = AttachClient();
  ASSERT_TRUE(bystander != nullptr && asker != nullptr);

  struct Row {
    const char* name;
    int32_t frameId;
    int32_t driveId;
    int32_t tapxId;
  };
  const Row rows[] = {
      {"FirstUnitOfTheFrame", 3, 2, 2},
      {"OnlyUnitOfTheFrame", 5, 0, 0},
      {"FrameWithoutUnit", 7, 9, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    asker->received.clear();
    ASSERT_NE(session_->CreateVirtualDriveFile(asker->Id(), row.frameId, row.driveId), 0);
    const std::vector<Bytes> frames = TakeFrames();
    ASSERT_EQ(frames.size(), 1u);
    const MessageRef record = DriveRecord(row.name);
    // Answers the request with the tag read from the frame, as the unit would. The tag is the sole
    // link back to the asking client, its frame and its drive.
    session_->CreateDriveFileRecord(RecordIdOf(frames[0]), ControlPointValue(record));

    ASSERT_EQ(asker->received.size(), 1u);
    EXPECT_EQ(asker->senders[0], session_);
    const MessageRef& reply = asker->received[0];
    EXPECT_EQ(reply->what, msgkit::MakeTypeCode("ovr7"));
    // Starts from -99, because -1 is a valid tapxid and a field that was never read would
    // otherwise go unnoticed.
    int32_t driveId = -99, frameId = -99, tapxId = -99;
    MessageRef vdrive;
    EXPECT_EQ(reply->ReadInt32("driveid", driveId), 0);
    EXPECT_EQ(reply->ReadInt32("frameid", frameId), 0);
    EXPECT_EQ(reply->ReadInt32("tapxid", tapxId), 0);
    EXPECT_EQ(reply->ReadMessage("vdrive", vdrive), 0);
    EXPECT_EQ(driveId, row.driveId);
    EXPECT_EQ(frameId, row.frameId);
    EXPECT_EQ(tapxId, row.tapxId);
    // The very same message object is passed on, not a rebuilt one.
    EXPECT_EQ(vdrive.GetItem(), record.GetItem());
    EXPECT_EQ(reply->GetNumFields(), 4u);
  }
  // The bystander was attached before the asker, so a reply sent to everyone or to the first
  // client would end up here.
  EXPECT_TRUE(bystander->received.empty());
}

// The client's "ovtN" names one frame and any number of drives: each drive is its own
// request, and each record goes back with its own drive id.
TEST_F(SysexZeb9MixerSessionPlaybackTest, ClientRequestRoundTripsOneRecordPerDrive) {
  RecordingClientSession* asker = AttachClient();
  ASSERT_NE(asker, nullptr);
  MessageRef request = msgkit::ObtainMessageFromPool(msgkit::MakeTypeCode("ovtN"));
  ASSERT_EQ(request->AppendInt32("frameid", 3), 0);
  ASSERT_EQ(request->AppendInt32("driveid", 4), 0);
  ASSERT_EQ(request->AppendInt32("driveid", 6), 0);
  // Hands the request over as if the asking client had sent it; its session id is what the records
  // are later returned to.
  session_->MessageReceivedFromSession(*asker, request, nullptr);
  const std::vector<Bytes> frames = TakeFrames();
  ASSERT_EQ(frames.size(), 2u);

  // The unit answers in the other order.
  for (size_t i = frames.size(); i-- > 0;) {
    session_->CreateDriveFileRecord(RecordIdOf(frames[i]), ControlPointValue(DriveRecord("disk")));
  }
  ASSERT_EQ(asker->received.size(), 2u);
  // Arrival order reversed. Matching by order instead of by tag would give 4, 6.
  const int32_t expectedDrives[] = {6, 4};
  for (size_t i = 0; i < 2; ++i) {
    int32_t driveId = -1;
    EXPECT_EQ(asker->received[i]->ReadInt32("driveid", driveId), 0);
    EXPECT_EQ(driveId, expectedDrives[i]);
  }
}

TEST_F(SysexZeb9MixerSessionPlaybackTest, RecordsThatCannotBeDeliveredAreLogged) {
  RecordingClientSession* asker = AttachClient();
  ASSERT_NE(asker, nullptr);
  // A client that left: its session object exists but is no longer on the server.
  msgkit::Ref<RecordingClientSession> gone(msgkit::NewObject<RecordingClientSession>());
  // Never added to the server, so looking up its id fails in the same way as for a client that has
  // disconnected.
  ASSERT_NE(gone.GetItem(), nullptr);

  ASSERT_EQ(session_->CreateVirtualDriveFile(asker->Id(), 3, 1), 2);  // tag 1
  ASSERT_EQ(session_->CreateVirtualDriveFile(gone->Id(), 3, 1), 3);   // tag 2
  (void)TakeFrames();

  // A string is no record; the request stays, so the real record still arrives.
  session_->CreateDriveFileRecord(1, ControlPointValue("no record"));
  EXPECT_EQ(CountLog("CreateDriveFileRecord tag=1 value is wrong type! (no record)"), 1);
  EXPECT_TRUE(asker->received.empty());

  // Tag 99 was never given out, so the record has no request to belong to and is just logged.
  session_->CreateDriveFileRecord(99, ControlPointValue(DriveRecord("stray")));
  EXPECT_EQ(CountLog("Couldn't find CreateDriveFileRecord for tag 99"), 1);

  const std::string goneText = "Couldn't find session " + std::to_string(gone->Id()) +
                               " to pass back CreateDriveFileRecord (tag=2)";
  // The request is removed before the client is looked up, so it is used up even though nobody can
  // receive the record. The second record for tag 2 then finds no request at all.
  session_->CreateDriveFileRecord(2, ControlPointValue(DriveRecord("late")));
  EXPECT_EQ(CountLog(goneText), 1);
  session_->CreateDriveFileRecord(2, ControlPointValue(DriveRecord("later")));  // consumed by the first
  EXPECT_EQ(CountLog("Couldn't find CreateDriveFileRecord for tag 2"), 1);

  // Proves that the string sent under tag 1 earlier left the request in place.
  session_->CreateDriveFileRecord(1, ControlPointValue(DriveRecord("real")));
  EXPECT_EQ(asker->received.size(), 1u);
}

TEST_F(SysexZeb9MixerSessionPlaybackTest, UnitRecordOfTextFromTheLinkIsLoggedAsWrongType) {
  // Drive file record from unit 3: record id 5, text tag 1, 2 bytes "ok".
  HubSends({0x1F, 0x7E, 0x31, 0x3E, 0x43, 0x3A, 0x05, 0x00, 0x01, 0x02, 0x00, 'o', 'k'});
  // No request with tag 5 exists, yet the log complains about the type: the value is checked
  // before the tag is looked up. The frame also takes the whole way through the receiving code,
  // not a direct call.
  EXPECT_EQ(CountLog("CreateDriveFileRecord tag=5 value is wrong type! (ok)"), 1);
}

}  // namespace
}  // namespace frame_session_test
