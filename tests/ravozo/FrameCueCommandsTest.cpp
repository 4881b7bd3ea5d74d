// FrameCueCommandsTest.cpp — exact frame sysexes of the cue-list, fade, drive and reporting commands.
#include "ravozo/FrameCueCommands.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using msgkit::DriveFileRecordTable;
using msgkit::DriveFileRequest;
using msgkit::FrameCueCommands;
using msgkit::IndexRange;
using msgkit::IndexRangeSet;
using msgkit::ISysexSender;
using msgkit::ReportingDSPSelector;
using msgkit::SysexEntry;
using msgkit::SysexEntryRef;
using msgkit::SysexSubcueData;
using msgkit::SysexWriter;

// Stands in for the frame link: keeps every sysex; can fail the n-th send.
class RecordingFrameLink : public ISysexSender {
 public:
  // Records the sysex before deciding on failure, so a failed one is still found in `sent`. The
  // size after the append is the 1-based number of this send, which is what failAt is compared
  // with. The result 5 differs from the -1 that refused arguments give, so a test can tell the two
  // apart.
  int32_t SendSysex(const SysexWriter& writer) override {
    sent.emplace_back(writer.GetData(), writer.GetData() + writer.GetLength());
    return failAt == sent.size() ? 5 : 0;
  }
  std::vector<Bytes> sent;
  size_t failAt = 0;  // 1-based; 0 never fails
};

// Ranges include both ends: {1, 3} stands for players 1, 2 and 3.
IndexRangeSet PlayerSet(std::initializer_list<IndexRange> ranges) {
  IndexRangeSet set;
  for (const IndexRange& r : ranges) EXPECT_EQ(set.AppendRange(r), 0);
  return set;
}

// The wait is given in milliseconds here, while the sysex carries tenths of a second.
SysexEntryRef Entry(uint8_t frame, uint8_t port, uint32_t waitMillis, const Bytes& data) {
  SysexEntryRef entry(new SysexEntry());
  entry->SetFrame(frame);
  entry->SetPort(port);
  entry->SetWaitTimeMillis(waitMillis);
  for (uint8_t b : data) EXPECT_EQ(entry->GetData().AppendItem(b), 0);
  return entry;
}

// Three entries: F0 43 F7 for the cue engine on MIDI after 2.5 s, one without data,
// and 12 for all frames with a wait longer than 14 bits of tenths hold.
void FillExternals(SysexSubcueData& data) {
  // The three entries cover a normal case, a skipped one and a clamped one. 2500 ms is 25 tenths,
  // sent as 19 00 with the low 7 bits first. 2000000 ms is 20000 tenths, above the 14-bit limit of
  // 16383, and is sent as 7F 7F.
  ASSERT_EQ(data.GetEntries().AppendItem(Entry(56, 5, 2500, {0xF0, 0x43, 0xF7})), 0);
  ASSERT_EQ(data.GetEntries().AppendItem(Entry(63, 1, 100, {})), 0);
  ASSERT_EQ(data.GetEntries().AppendItem(Entry(63, 1, 2000000, {0x12})), 0);
}

// The data F0 43 F7 appears as 00 0F 03 04 07 0F: each byte is split into its low and then its
// high nibble, which keeps every value below 0x80 inside the sysex. The 03 00 before it is the
// count of the original bytes, not of the nibbles.
const Bytes kExternalsFirst = {0xF0, 0x1F, 0x7E, 0x11, 0x3F, 0x5E, 0x00, 0x00, 0x14, 0x38, 0x3C,
                               0x05, 0x19, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x0F, 0x03, 0x04,
                               0x07, 0x0F, 0x55, 0x0B, 0xF7};
// The two bytes after 5E are the entry's position in the list. They read 2 here although one entry
// was skipped, so positions are not renumbered.
const Bytes kExternalsThird = {0xF0, 0x1F, 0x7E, 0x11, 0x3F, 0x5E, 0x02, 0x00, 0x14, 0x3F, 0x3C, 0x01,
                               0x7F, 0x7F, 0x00, 0x00, 0x01, 0x00, 0x02, 0x01, 0x55, 0x4C, 0xF7};
// Shows the checksum on its own: 1F + 7E + 11 + 3F + 5F is 332, which leaves 76 modulo 128, and
// 128 - 76 is 52, or 0x34.
const Bytes kExternalsEnd = {0xF0, 0x1F, 0x7E, 0x11, 0x3F, 0x5F, 0x34, 0xF7};
// A second command, starting again at 1F 7E 31, is wrapped inside the first, with one checksum
// over both. The unit is named twice: as 03 in the inner part, and in the bytes 09 01 10 before
// it. Across the expected bytes unit + 1 is split by 7: the quotient is added to 09 and the
// remainder picks a bit. Unit 3 gives 09 and bit 4 (10), unit 6 gives 0A and bit 0 (01), unit 56
// gives 11 and bit 1 (02).
const Bytes kFormatUnit3Drive1 = {0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x08, 0x09, 0x01, 0x10, 0x1F, 0x7E, 0x31,
                                  0x03, 0x16, 0x01, 0x46, 0x4F, 0x52, 0x4D, 0x41, 0x54, 0x20, 0xF7};

TEST(FrameCueCommandsTest, EachOperationSendsItsExactSysexes) {
  using Op = std::function<int32_t(ISysexSender&)>;
  // Holds the single player 4. The lambdas below capture it by reference, so it has to live until
  // the loop over the cases has finished.
  const IndexRangeSet four(int16_t(4));
  // A move by +1 or -1 has its own command byte, 4D or 4E. Other distances use 6E with 8192 added
  // and the low 7 bits first: 5 becomes 8197, sent as 05 40. The sum is held to 0 through 16383,
  // so -9000 (-808) is sent as 00 00 and 10000 (18192) as 7F 7F. INT32_MAX plus 8192 would not fit
  // in 32 bits, which is why it has a row of its own.
  const struct {
    const char* name;
    // Each call is kept as a function of the sender, so that the loop can give every case a fresh
    // recorder.
    Op op;
    // The value returned to the caller. Units up to 56 are accepted; 57, 64, 100 and 255 give -1,
    // and for those the expected list is empty because the check comes before any send.
    int32_t result;
    // Sorting happens on the full player index, before it is cut to 7 bits. That is why players 7
    // and 130 go out as 07 02: 130 - 128 is 2, yet it stays second. Record id 300 is split low
    // part first, as 2C 02, which is 44 + 2 * 128.
    std::vector<Bytes> expected;
  } cases[] = {
      {"stop players, ranges expanded ascending",
       [](ISysexSender& s) { return FrameCueCommands::StopCueListPlayers(s, PlayerSet({{5, 5}, {1, 3}})); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x10, 0x3F, 0x0D, 0x01, 0x02, 0x03, 0x05, 0x7C, 0xF7}}},
      {"go players, ascending by index, each kept to 7 bits",
       [](ISysexSender& s) { return FrameCueCommands::GoCueListPlayers(s, PlayerSet({{7, 7}, {130, 130}})); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x11, 0x3F, 0x50, 0x07, 0x02, 0x3A, 0xF7}}},
      // No player set means every player: the engine refuses a go or move without a
      // player byte, so those name every player (127); a stop without bytes stops all.
      {"go with no players names every player",
       [](ISysexSender& s) { return FrameCueCommands::GoCueListPlayers(s, IndexRangeSet()); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x11, 0x3F, 0x50, 0x7F, 0x44, 0xF7}}},
      {"move +1 with no players names every player",
       [](ISysexSender& s) { return FrameCueCommands::MoveCueListPlayers(s, IndexRangeSet(), 1); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x11, 0x3F, 0x4D, 0x7F, 0x47, 0xF7}}},
      {"move 5 with no players names every player",
       [](ISysexSender& s) { return FrameCueCommands::MoveCueListPlayers(s, IndexRangeSet(), 5); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x11, 0x3F, 0x6E, 0x05, 0x40, 0x7F, 0x61, 0xF7}}},
      {"stop with no players sends no player byte",
       [](ISysexSender& s) { return FrameCueCommands::StopCueListPlayers(s, IndexRangeSet()); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x10, 0x3F, 0x0D, 0x07, 0xF7}}},
      {"move +1", [&](ISysexSender& s) { return FrameCueCommands::MoveCueListPlayers(s, four, 1); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x11, 0x3F, 0x4D, 0x04, 0x42, 0xF7}}},
      {"move -1", [&](ISysexSender& s) { return FrameCueCommands::MoveCueListPlayers(s, four, -1); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x11, 0x3F, 0x4E, 0x04, 0x41, 0xF7}}},
      {"move 5 is 8197", [&](ISysexSender& s) { return FrameCueCommands::MoveCueListPlayers(s, four, 5); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x11, 0x3F, 0x6E, 0x05, 0x40, 0x04, 0x5C, 0xF7}}},
      {"move 0 is 8192", [&](ISysexSender& s) { return FrameCueCommands::MoveCueListPlayers(s, four, 0); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x11, 0x3F, 0x6E, 0x00, 0x40, 0x04, 0x61, 0xF7}}},
      {"move -9000 clamps to 0",
       [&](ISysexSender& s) { return FrameCueCommands::MoveCueListPlayers(s, four, -9000); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x11, 0x3F, 0x6E, 0x00, 0x00, 0x04, 0x21, 0xF7}}},
      {"move 10000 clamps to 16383",
       [&](ISysexSender& s) { return FrameCueCommands::MoveCueListPlayers(s, four, 10000); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x11, 0x3F, 0x6E, 0x7F, 0x7F, 0x04, 0x23, 0xF7}}},
      {"move INT32_MAX clamps, no overflow",
       [&](ISysexSender& s) { return FrameCueCommands::MoveCueListPlayers(s, four, INT32_MAX); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x11, 0x3F, 0x6E, 0x7F, 0x7F, 0x04, 0x23, 0xF7}}},
      {"move INT32_MIN clamps",
       [&](ISysexSender& s) { return FrameCueCommands::MoveCueListPlayers(s, four, INT32_MIN); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x11, 0x3F, 0x6E, 0x00, 0x00, 0x04, 0x21, 0xF7}}},
      {"end fades, finishing", [](ISysexSender& s) { return FrameCueCommands::EndFades(s, true); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x10, 0x3F, 0x01, 0x03, 0x10, 0xF7}}},
      {"end fades, cancelling", [](ISysexSender& s) { return FrameCueCommands::EndFades(s, false); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x10, 0x3F, 0x01, 0x02, 0x11, 0xF7}}},
      {"stop all with no players",
       [](ISysexSender& s) { return FrameCueCommands::StopAllCueListPlayers(s, IndexRangeSet()); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x10, 0x3F, 0x02, 0x12, 0xF7}}},
      {"format drive 1 of unit 3", [](ISysexSender& s) { return FrameCueCommands::FormatDrive(s, 3, 1); }, 0,
       {kFormatUnit3Drive1}},
      {"repair drive 2 of unit 0", [](ISysexSender& s) { return FrameCueCommands::RepairDrive(s, 0, 2); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x08, 0x09, 0x01, 0x02, 0x1F, 0x7E, 0x31, 0x00, 0x3F, 0x02, 0x52, 0x45,
         0x50, 0x41, 0x49, 0x52, 0x0D, 0xF7}}},
      {"back up drive 1 to 2 on unit 56",
       [](ISysexSender& s) { return FrameCueCommands::BackUpDrive(s, 56, 1, 2); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x08, 0x11, 0x01, 0x02, 0x1F, 0x7E, 0x31, 0x38, 0x19, 0x01, 0x02, 0x42,
         0x41, 0x43, 0x4B, 0x55, 0x50, 0x7F, 0xF7}}},
      {"drive status of unit 6", [](ISysexSender& s) { return FrameCueCommands::RequestDriveStatus(s, 6); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x08, 0x0A, 0x01, 0x01, 0x1F, 0x7E, 0x31, 0x06, 0x2E, 0x5D, 0xF7}}},
      {"mount on unit 5", [](ISysexSender& s) { return FrameCueCommands::SetDrivesMounted(s, 5, true); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x08, 0x09, 0x01, 0x40, 0x1F, 0x7E, 0x31, 0x05, 0x38, 0x16, 0xF7}}},
      {"unmount on unit 5", [](ISysexSender& s) { return FrameCueCommands::SetDrivesMounted(s, 5, false); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x08, 0x09, 0x01, 0x40, 0x1F, 0x7E, 0x31, 0x05, 0x39, 0x15, 0xF7}}},
      {"virtual drive file, record 300",
       [](ISysexSender& s) { return FrameCueCommands::SendVirtualDriveFileRequest(s, 3, 2, 300); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x08, 0x09, 0x01, 0x10, 0x1F, 0x7E, 0x31, 0x03, 0x2A, 0x02, 0x56, 0x44,
         0x46, 0x49, 0x4C, 0x45, 0x2C, 0x02, 0x6C, 0xF7}}},
      {"reporting DSP 5", [](ISysexSender& s) { return FrameCueCommands::SendReportingDSP(s, 5); }, 0,
       {{0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x06, 0x05, 0x68, 0xF7}}},
      {"externals: empty entry skipped, long wait clamped, end sysex last",
       [](ISysexSender& s) {
         SysexSubcueData data;
         FillExternals(data);
         return FrameCueCommands::SendSysexSubcue(s, data);
       },
       0, {kExternalsFirst, kExternalsThird, kExternalsEnd}},
      {"externals without entries sends the end sysex alone",
       [](ISysexSender& s) { return FrameCueCommands::SendSysexSubcue(s, SysexSubcueData()); }, 0,
       {kExternalsEnd}},
      {"format on unit 57 sends nothing", [](ISysexSender& s) { return FrameCueCommands::FormatDrive(s, 57, 1); },
       -1, {}},
      {"repair on unit 255 sends nothing",
       [](ISysexSender& s) { return FrameCueCommands::RepairDrive(s, 255, 1); }, -1, {}},
      {"backup on unit 57 sends nothing",
       [](ISysexSender& s) { return FrameCueCommands::BackUpDrive(s, 57, 1, 2); }, -1, {}},
      {"status of unit 64 sends nothing",
       [](ISysexSender& s) { return FrameCueCommands::RequestDriveStatus(s, 64); }, -1, {}},
      {"mount on unit 57 sends nothing",
       [](ISysexSender& s) { return FrameCueCommands::SetDrivesMounted(s, 57, true); }, -1, {}},
      {"virtual drive file on unit 100 sends nothing",
       [](ISysexSender& s) { return FrameCueCommands::SendVirtualDriveFileRequest(s, 100, 1, 1); }, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingFrameLink sender;
    EXPECT_EQ(c.op(sender), c.result);
    // Comparing the whole list checks the number and order of the sysexes as well as their bytes,
    // so an extra send fails the case too.
    EXPECT_EQ(sender.sent, c.expected);
  }
}

TEST(FrameCueCommandsTest, SendFailuresReachTheCaller) {
  RecordingFrameLink sender;
  sender.failAt = 1;
  // The link's own error code comes back unchanged, not turned into the -1 used for a refused
  // unit.
  EXPECT_EQ(FrameCueCommands::FormatDrive(sender, 3, 1), 5);

  // A failed entry stops the externals: the frame never sees the end sysex.
  RecordingFrameLink externals;
  externals.failAt = 1;
  SysexSubcueData data;
  FillExternals(data);
  // Just a nonzero result is required here, not a particular code.
  EXPECT_NE(FrameCueCommands::SendSysexSubcue(externals, data), 0);
  // The first sysex is listed because the recorder stores it before reporting the failure. Neither
  // the third entry nor the end sysex may follow it.
  EXPECT_EQ(externals.sent, std::vector<Bytes>{kExternalsFirst});
}

TEST(FrameCueCommandsTest, ExternalsEntryTooLongForItsCountIsSkipped) {
  msgkit_test::LogCapture log(msgkit::kLogWarning);
  SysexSubcueData data;
  // The count field has 14 bits, so 16383 bytes is the longest entry it can describe. This one has
  // 16384.
  ASSERT_EQ(data.GetEntries().AppendItem(Entry(56, 5, 0, Bytes(FrameCueCommands::kMaxU14 + 1, 0x01))), 0);
  RecordingFrameLink sender;
  // Skipping an overlong entry is not an error for the caller: the result stays 0 and the end
  // sysex still goes out. The single log line is the one sign that an entry was dropped.
  EXPECT_EQ(FrameCueCommands::SendSysexSubcue(sender, data), 0);
  EXPECT_EQ(sender.sent, std::vector<Bytes>{kExternalsEnd});
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST(FrameCueCommandsTest, OutOfMemoryNeverSendsAPartialSysex) {
  // A long entry makes the sysex grow several times. Failing each allocation in turn,
  // whatever goes out is a leading run of the whole sysexes.
  SysexSubcueData data;
  // 8000 data bytes become 16000 nibble bytes, so the writer's buffer cannot stay at a small
  // starting size.
  ASSERT_EQ(data.GetEntries().AppendItem(Entry(56, 5, 0, Bytes(8000, 0x5A))), 0);
  // A run without failures gives the two whole sysexes, the entry and the end, that every later
  // run is compared with.
  RecordingFrameLink reference;
  ASSERT_EQ(FrameCueCommands::SendSysexSubcue(reference, data), 0);
  ASSERT_EQ(reference.sent.size(), 2u);

  uint32_t failures = 0;
  // Each round lets a later allocation fail. Once the countdown exceeds the number of allocations
  // made, nothing fails and the full output is expected.
  for (uint32_t countdown = 1; countdown <= 12; ++countdown) {
    SCOPED_TRACE(countdown);
    msgkit_test::LogCapture log;
    RecordingFrameLink sender;
    int32_t result = 0;
    {
      // The inner block limits the failing allocation to the send itself. The recorder and the log
      // capture are made before it, and the checks run after it has ended.
      msgkit_test::FailureGuard guard(countdown);
      result = FrameCueCommands::SendSysexSubcue(sender, data);
    }
    if (result != 0) ++failures;
    ASSERT_LE(sender.sent.size(), reference.sent.size());
    // Holds in both directions: success means that everything was sent, and an error means that
    // something is missing. A sysex lost with a result of 0 would fail here.
    EXPECT_EQ(result == 0, sender.sent.size() == reference.sent.size());
    for (size_t i = 0; i < sender.sent.size(); ++i) EXPECT_EQ(sender.sent[i], reference.sent[i]);
  }
  // Guards the test itself: if no countdown had caused a failure, the checks above would have
  // shown nothing about running out of memory.
  EXPECT_GT(failures, 0u);
}

TEST(FrameCueCommandsTest, ReportingDSPIsSentOnlyWhenItChanges) {
  ReportingDSPSelector selector;
  RecordingFrameLink sender;
  EXPECT_FALSE(selector.HasPrimaryDSP());
  // A new selector has no DSP selected, so choosing "none" changes nothing and sends nothing.
  EXPECT_EQ(selector.SelectReportingDSP(sender, ReportingDSPSelector::kNoReportingDSP), 0);
  EXPECT_TRUE(sender.sent.empty());

  EXPECT_EQ(selector.SelectReportingDSP(sender, 5), 0);
  // The second call with the same DSP still returns 0, but the single sysex checked below shows
  // that it did not reach the link.
  EXPECT_EQ(selector.SelectReportingDSP(sender, 5), 0);
  EXPECT_EQ(selector.GetPrimaryDSP(), 5);
  EXPECT_EQ(sender.sent, (std::vector<Bytes>{{0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x06, 0x05, 0x68, 0xF7}}));

  EXPECT_EQ(selector.SelectReportingDSP(sender, 56), 0);
  EXPECT_EQ(sender.sent.size(), 2u);
  EXPECT_EQ(selector.GetPrimaryDSP(), 56);
}

class DriveFileRecordTableTest : public ::testing::Test {
 protected:
  // The record id the sysex carries in its last two data bytes.
  static uint16_t RecordIdOf(const Bytes& sysex) {
    // Counting from the end, the last byte is F7 and the one before it the checksum, so the id
    // stands at n - 4 (low 7 bits) and n - 3 (high 7 bits). For 2C 02 this gives 44 + 256 = 300.
    const size_t n = sysex.size();
    return uint16_t(sysex[n - 4] | (sysex[n - 3] << 7));
  }

  // The fixture is built anew for each test, so record ids start at 1 every time.
  DriveFileRecordTable table_;
  RecordingFrameLink sender_;
};

TEST_F(DriveFileRecordTableTest, RequestsAreNumberedAndMatchedOnce) {
  ASSERT_EQ(table_.CreateVirtualDriveFile(sender_, 900, 3, 2), 0);
  ASSERT_EQ(table_.CreateVirtualDriveFile(sender_, 901, 4, 1), 0);
  ASSERT_EQ(sender_.sent.size(), 2u);
  EXPECT_EQ(RecordIdOf(sender_.sent[0]), 1);
  EXPECT_EQ(RecordIdOf(sender_.sent[1]), 2);

  DriveFileRequest request;
  // The second request is taken while the first is still open, which shows that replies are
  // matched by record id and not by order of arrival.
  ASSERT_EQ(table_.TakeRequest(2, request), 0);
  EXPECT_EQ(request.clientSessionId, 901);
  EXPECT_EQ(request.frameId, 4);
  EXPECT_EQ(request.driveId, 1);
  // Taking a request removes it, so a repeated reply with the same id finds nothing. Id 7 was
  // never given out and gives the same -1.
  EXPECT_EQ(table_.TakeRequest(2, request), -1);
  EXPECT_EQ(table_.TakeRequest(7, request), -1);
  // Request 1 is still waiting: neither the failed lookups nor the taking of request 2 touched it.
  EXPECT_EQ(table_.GetNumOutstanding(), 1u);
}

TEST_F(DriveFileRecordTableTest, FailedRequestLeavesNoEntryAndKeepsItsId) {
  sender_.failAt = 1;
  // Two ways to fail are tried in turn: the link reports 5 after a real send, and unit 57 is
  // refused with -1 before any send. Neither may leave an entry behind or use up the record id.
  EXPECT_EQ(table_.CreateVirtualDriveFile(sender_, 900, 3, 2), 5);
  EXPECT_EQ(table_.CreateVirtualDriveFile(sender_, 900, 57, 2), -1);
  EXPECT_EQ(table_.GetNumOutstanding(), 0u);
  EXPECT_EQ(table_.GetNextRecordId(), 1);

  // failAt is still 1, but this is the second sysex to reach the recorder, so it goes through. It
  // carries id 1, which the failed attempts did not consume.
  ASSERT_EQ(table_.CreateVirtualDriveFile(sender_, 900, 3, 2), 0);
  EXPECT_EQ(RecordIdOf(sender_.sent.back()), 1);
}

TEST_F(DriveFileRecordTableTest, RecordIdWrapsFrom16383To1) {
  DriveFileRequest request;
  // Uses up ids 1 to 16382. Each request is taken at once, so the table does not fill up, and
  // finding it under i confirms that the ids rise by one without gaps.
  for (uint32_t i = 1; i < FrameCueCommands::kMaxU14; ++i) {
    ASSERT_EQ(table_.CreateVirtualDriveFile(sender_, 1, 0, 0), 0);
    ASSERT_EQ(table_.TakeRequest(uint16_t(i), request), 0);
  }
  // Id 16383 fills both 7-bit bytes (7F 7F) and is the largest that fits.
  ASSERT_EQ(table_.CreateVirtualDriveFile(sender_, 1, 0, 0), 0);
  EXPECT_EQ(RecordIdOf(sender_.sent.back()), 16383);
  // The next id is 1 and not 0, so 0 is left out when the numbering wraps. The request with id
  // 16383 is still outstanding at this point and does not get in the way.
  ASSERT_EQ(table_.CreateVirtualDriveFile(sender_, 1, 0, 0), 0);
  EXPECT_EQ(RecordIdOf(sender_.sent.back()), 1);
}

}  // namespace
