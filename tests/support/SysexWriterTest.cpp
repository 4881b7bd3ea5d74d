// SysexWriterTest.cpp — frame sysex bytes: headers, targeted forms, value groups, checksums, sending.
#include "support/SysexWriter.h"

#include "support/LogCapture.h"
#include "support/SysexTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using msgkit::SysexWriter;
using msgkit::TargetDSPSet;
using msgkit::sysextest::BytesOf;
using msgkit::sysextest::SetOf;

// Keeps what it is given and answers with a chosen result.
class ChosenResultSender : public msgkit::ISysexSender {
 public:
  // Copies the bytes at the moment of the call, so a test can compare them whatever later happens
  // to the writer.
  int32_t SendSysex(const SysexWriter& writer) override {
    sent.push_back(BytesOf(writer));
    return result;
  }
  std::vector<Bytes> sent;
  int32_t result = 0;
};

struct Row {
  const char* name;
  std::function<int32_t(SysexWriter&)> build;  // returns the OR of the call results
  Bytes expected;
};

// Exact bytes of worked examples; the class, device and command bytes in the targeted
// rows are 0x10/0x0D so the inner header is visible.
TEST(SysexWriterTest, BuildsDocumentedBytes) {
  // In a header the second argument comes before the first: (0x3F, 0x10, 0x0D) becomes 0x10 0x3F
  // 0x0D. The folded form adds a bitmap with seven ids to a byte, stating the first byte used and
  // the number of bytes. Id 70 is byte 10, bit 0, hence 0x0A 0x01 0x01, and its target byte is 70
  // - 64 = 6. Several ids share the target 0x3F.
  const Row kRows[] = {
      {"PlainHeaderFinished",
       [](SysexWriter& w) { return w.BeginMessage(0x3F, 0x10, 0x0D) | w.Finish(); },
       {0xF0, 0x1F, 0x7E, 0x10, 0x3F, 0x0D, 0x07, 0xF7}},
      {"UInt32Max", [](SysexWriter& w) { return w.AppendUInt32(4294967295u); },
       {0x7F, 0x7F, 0x7F, 0x7F, 0x0F}},
      {"UInt32Of128", [](SysexWriter& w) { return w.AppendUInt32(128); },
       {0x00, 0x01, 0x00, 0x00, 0x00}},
      {"TwoGroupValue", [](SysexWriter& w) { return w.AppendValue(300, 2); }, {0x2C, 0x02}},
      {"ThreeGroupsOfLargeValue", [](SysexWriter& w) { return w.AppendValue(0xFFFFFFFFu, 3); },
       {0x7F, 0x7F, 0x7F}},
      {"ByteMaskedToSevenBits", [](SysexWriter& w) { return w.AppendByte(0xC1); }, {0x41}},
      {"RawBytesUnchanged",
       [](SysexWriter& w) {
         // Both bytes have the top bit set to show that AppendBytes copies as is, while AppendByte
         // masks to seven bits.
         const uint8_t raw[] = {0x80, 0xFF};
         return w.AppendBytes(raw, 2);
       },
       {0x80, 0xFF}},
      {"HeaderWithoutStart",
       [](SysexWriter& w) { return w.WriteHeader(0x05, 0x12, 0x23, false); },
       {0x1F, 0x7E, 0x12, 0x05, 0x23}},
      {"OneCardIsPlain",
       [](SysexWriter& w) { return w.BeginTargetedMessage(SetOf({5}), 0x10, 0x0D); },
       {0xF0, 0x1F, 0x7E, 0x10, 0x05, 0x0D}},
      {"OnePlaybackUnitIsFolded",
       [](SysexWriter& w) { return w.BeginTargetedMessage(SetOf({70}), 0x10, 0x0D); },
       {0xF0, 0x1F, 0x7E, 0x31, 0x06, 0x08, 0x0A, 0x01, 0x01, 0x1F, 0x7E, 0x10, 0x06, 0x0D}},
      {"TwoCardsAreFolded",
       [](SysexWriter& w) { return w.BeginTargetedMessage(SetOf({0, 8}), 0x10, 0x0D); },
       {0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x08, 0x00, 0x02, 0x01, 0x02, 0x1F, 0x7E, 0x10, 0x3F, 0x0D}},
      {"EmulatedPlaybackUnit",  // 120 = byte 17, bit 1
       [](SysexWriter& w) { return w.BeginTargetedMessage(SetOf({120}), 0x10, 0x0D); },
       {0xF0, 0x1F, 0x7E, 0x31, 0x38, 0x08, 0x11, 0x01, 0x02, 0x1F, 0x7E, 0x10, 0x38, 0x0D}},
      {"WholeBitmapSpan",  // 132 = byte 18, bit 6
       [](SysexWriter& w) { return w.BeginTargetedMessage(SetOf({0, 132}), 0x10, 0x0D); },
       {0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x08, 0x00, 0x13, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0x40, 0x1F, 0x7E, 0x10, 0x3F, 0x0D}},
      {"FoldedMessageFinished",
       [](SysexWriter& w) {
         return w.BeginTargetedMessage(SetOf({70}), 0x10, 0x0D) | w.AppendByte(0x12) | w.Finish();
       },
       {0xF0, 0x1F, 0x7E, 0x31, 0x06, 0x08, 0x0A, 0x01, 0x01, 0x1F, 0x7E, 0x10, 0x06, 0x0D, 0x12,
        0x46, 0xF7}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Each row gets its own empty writer, so the rows that only append show that appending needs
    // no header first.
    SysexWriter writer;
    EXPECT_EQ(row.build(writer), 0);
    EXPECT_EQ(BytesOf(writer), row.expected);
  }
}

// The checksum makes bytes 1 through the checksum sum to 0 modulo 128, however long the
// message grows (past several buffer doublings).
TEST(SysexWriterTest, ChecksumZeroesSumOfLongMessage) {
  SysexWriter writer;
  ASSERT_EQ(writer.BeginMessage(0x01, 0x11, 0x24), 0);
  // i * 37 soon passes 127, so the loop also feeds bytes whose top bit has to be masked off.
  for (uint32_t i = 0; i < 3000; ++i) ASSERT_EQ(writer.AppendByte(uint8_t(i * 37)), 0);
  ASSERT_EQ(writer.Finish(), 0);
  const Bytes bytes = BytesOf(writer);
  // Six header bytes, the 3000 appended ones, then the checksum and the closing 0xF7.
  ASSERT_EQ(bytes.size(), 6u + 3000u + 2u);
  EXPECT_EQ(bytes.back(), 0xF7);
  uint32_t sum = 0;
  // The sum starts after the 0xF0 and stops before the 0xF7, so it takes in the checksum itself.
  // In the plain header row the bytes before the checksum add up to 249, and 249 + 7 = 256 is a
  // multiple of 128.
  for (size_t i = 1; i + 1 < bytes.size(); ++i) sum += bytes[i];
  EXPECT_EQ(sum % 128, 0u);
  EXPECT_LT(bytes[bytes.size() - 2], 0x80);
  for (uint32_t i = 0; i < 3000; ++i) ASSERT_EQ(bytes[6 + i], uint8_t(i * 37) & 0x7F);
}

TEST(SysexWriterTest, EmptyTargetSetSendsNothing) {
  ChosenResultSender sender;
  // An empty set leaves the writer inactive. Appending to it still reports success, so callers can
  // build a message without first asking whether it has a target.
  SysexWriter writer(TargetDSPSet(), 0x10, 0x0D);
  EXPECT_FALSE(writer.IsActive());
  ASSERT_EQ(writer.AppendByte(0x01), 0);
  // The result is 0, the same as a successful send, although the sender is never called.
  EXPECT_EQ(msgkit::FinishAndSendSysex(sender, writer), 0);
  EXPECT_TRUE(sender.sent.empty());
}

TEST(SysexWriterTest, FinishAndSendPassesFinishedBytesAndSenderResult) {
  ChosenResultSender sender;
  // A non-zero result that is not an error code used elsewhere here, so seeing 3 come back proves
  // it is the sender's own answer.
  sender.result = 3;
  SysexWriter writer(SetOf({5}), 0x10, 0x0D);
  EXPECT_EQ(msgkit::FinishAndSendSysex(sender, writer), 3);
  ASSERT_EQ(sender.sent.size(), 1u);
  // The five bytes after 0xF0 add up to 191, which is 63 modulo 128, so the checksum is 128 - 63 =
  // 65, or 0x41.
  EXPECT_EQ(sender.sent[0], (Bytes{0xF0, 0x1F, 0x7E, 0x10, 0x05, 0x0D, 0x41, 0xF7}));
}

// An empty writer is nothing to send, not an error; Finish alone refuses it.
TEST(SysexWriterTest, EmptyWriterIsNotSentAndCannotFinish) {
  ChosenResultSender sender;
  SysexWriter writer;
  EXPECT_EQ(msgkit::FinishAndSendSysex(sender, writer), 0);
  EXPECT_TRUE(sender.sent.empty());
  // The refusal leaves the writer untouched: the length stays 0 and there is still no data
  // pointer, so no stray checksum or end byte is left behind.
  EXPECT_EQ(writer.Finish(), -1);
  EXPECT_EQ(writer.GetLength(), 0u);
  EXPECT_EQ(writer.GetData(), nullptr);
}

TEST(SysexWriterTest, RemovedMemberLeavesPlainHeaderForTheOther) {
  TargetDSPSet set = SetOf({3, 9});
  // The header form depends on the members present when the writer is built, not on how many were
  // ever set. With 9 gone a single id below 64 remains, which needs no bitmap.
  set.SetDSP(9, false);
  SysexWriter writer(set, 0x10, 0x0D);
  EXPECT_EQ(BytesOf(writer), (Bytes{0xF0, 0x1F, 0x7E, 0x10, 0x03, 0x0D}));
}

TEST(SysexWriterTest, BeginDiscardsEarlierBytesAndReactivates) {
  // Starts from an inactive writer, so the one BeginMessage call has to do two things: drop the
  // 0x55 and make the writer active again.
  SysexWriter writer(TargetDSPSet(), 0x10, 0x0D);
  ASSERT_EQ(writer.AppendByte(0x55), 0);
  ASSERT_EQ(writer.BeginMessage(0x02, 0x30, 0x0A), 0);
  EXPECT_TRUE(writer.IsActive());
  EXPECT_EQ(BytesOf(writer), (Bytes{0xF0, 0x1F, 0x7E, 0x30, 0x02, 0x0A}));
  writer.Reset();
  EXPECT_EQ(writer.GetLength(), 0u);
}

TEST(SysexWriterTest, CopyTakesBytesAndFlagIndependently) {
  SysexWriter original(SetOf({5}), 0x10, 0x0D);
  SysexWriter copy;
  copy = original;
  // Changing the original after the assignment shows whether the copy shares its storage; the copy
  // must still have the six header bytes.
  ASSERT_EQ(original.AppendByte(0x01), 0);
  EXPECT_EQ(BytesOf(copy), (Bytes{0xF0, 0x1F, 0x7E, 0x10, 0x05, 0x0D}));
  SysexWriter inactive(TargetDSPSet(), 0x10, 0x0D);
  SysexWriter inactiveCopy(inactive);
  EXPECT_FALSE(inactiveCopy.IsActive());
  const SysexWriter& self = copy;
  copy = self;  // self-assignment keeps the bytes
  EXPECT_EQ(copy.GetLength(), 6u);
}

TEST(SysexWriterTest, ByteAccessPastEndIsZero) {
  SysexWriter writer;
  EXPECT_EQ(writer.GetByte(0), 0);
  ASSERT_EQ(writer.BeginMessage(1, 2, 3), 0);
  EXPECT_EQ(writer.GetByte(5), 3);
  // Six bytes are held, so index 6 is the first one past the end. UINT32_MAX covers the largest
  // index, where a bounds check that added one would wrap to 0.
  EXPECT_EQ(writer.GetByte(6), 0);
  EXPECT_EQ(writer.GetByte(UINT32_MAX), 0);
}

TEST(SysexWriterTest, RefusesMoreValueGroupsThanAWordHolds) {
  msgkit_test::LogCapture log(msgkit::kLogError);
  SysexWriter writer;
  // Five groups carry 35 bits, already more than a 32-bit word has, so a sixth is refused. The
  // call logs once and writes nothing, not even the groups that would fit.
  EXPECT_EQ(writer.AppendValue(1, 6), -1);
  EXPECT_EQ(writer.GetLength(), 0u);
  EXPECT_EQ(log.lines.size(), 1u);
}

// Growth that cannot be had fails the append and keeps what was there.
TEST(SysexWriterTest, FailedGrowthKeepsBytesSoFar) {
  ASSERT_EQ(msgkit::GetByteBufferPool().DrainPool(), 0);  // no spare with a large block
  SysexWriter writer;
  ASSERT_EQ(writer.BeginMessage(0x01, 0x10, 0x02), 0);
  // Large enough that the append has to grow the buffer, which is the step made to fail below.
  const Bytes big(1000, 0x11);
  {
    // The inner scope ends the forced failure. The same append is then repeated outside it and
    // succeeds, which shows that the writer stays usable after a failed growth.
    msgkit_test::LogCapture log;
    msgkit_test::FailureGuard fail(1);
    EXPECT_EQ(writer.AppendBytes(big.data(), uint32_t(big.size())), -1);
    EXPECT_EQ(log.lines.size(), 1u);
  }
  EXPECT_EQ(BytesOf(writer), (Bytes{0xF0, 0x1F, 0x7E, 0x10, 0x01, 0x02}));
  EXPECT_EQ(writer.AppendBytes(big.data(), uint32_t(big.size())), 0);
  EXPECT_EQ(writer.GetLength(), 1006u);
}

TEST(SysexWriterTest, PrintsDebugDump) {
  SysexWriter writer;
  ASSERT_EQ(writer.BeginMessage(0x3F, 0x10, 0x0D), 0);
  testing::internal::CaptureStdout();
  writer.PrintToStream();
  const std::string text = testing::internal::GetCapturedStdout();
  // A result of 0 from this search means the text starts with the prefix. Whatever stands between
  // "0x" and the colon is not checked.
  EXPECT_EQ(text.rfind("LegacySysex 0x", 0), 0u) << text;
  EXPECT_NE(text.find(": readPos=0 [f0 1f 7e 10 3f 0d ]\n"), std::string::npos) << text;
}

}  // namespace
