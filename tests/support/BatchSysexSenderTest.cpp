// BatchSysexSenderTest.cpp — batches of frame sysexes reach the frame as (compressed) file uploads.
#include "support/BatchSysexSender.h"

#include "support/CheckpointCapture.h"
#include "support/LogCapture.h"
#include "support/Lzrw1aPeer.h"
#include "support/SysexTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using msgkit::BatchSysexSender;
using msgkit::SysexWriter;
using msgkit::TargetDSPSet;
using msgkit::sysextest::BytesOf;

constexpr uint8_t kCard = 5;

// The frame session's own sender: keeps every message; can fail the n-th send.
class NthFailingSender : public msgkit::ISysexSender {
 public:
  int32_t SendSysex(const SysexWriter& writer) override {
    sent.push_back(BytesOf(writer));
    return failAt == sent.size() ? -1 : passResult;
  }
  std::vector<Bytes> sent;
  size_t failAt = 0;  // 1-based; 0 never fails
  int32_t passResult = 0;
};

// Five 7-bit groups, least significant first.
uint32_t ReadU32(const Bytes& m, size_t at) {
  uint32_t v = 0;
  for (int i = 4; i >= 0; --i) v = (v << 7) | m[at + i];
  return v;
}

uint32_t SumOfLittleWords(const Bytes& data) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= data.size(); i += 4) {
    sum += uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 |
           uint32_t(data[i + 3]) << 24;
  }
  for (; i < data.size(); ++i) sum += data[i];
  return sum;
}

// The frame's side of an upload to one card: reassembles data from byte and bit chunks
// and checks framing, checksums and the final sum.
struct Upload {
  uint8_t fileId = 0;
  Bytes data;
  bool complete = false;
};

std::vector<Upload> Reassemble(const std::vector<Bytes>& messages) {
  std::vector<Upload> uploads;
  for (const Bytes& m : messages) {
    EXPECT_GE(m.size(), 14u);
    if (m.size() < 14) break;
    uint32_t sum = 0;
    for (size_t i = 1; i + 1 < m.size(); ++i) sum += m[i];
    EXPECT_EQ(sum % 128, 0u) << "checksum";
    EXPECT_EQ(Bytes(m.begin(), m.begin() + 5), (Bytes{0xF0, 0x1F, 0x7E, 0x31, kCard}));
    EXPECT_EQ(m.back(), 0xF7);
    const uint8_t command = m[5];
    const uint32_t value = ReadU32(m, 7);
    const Bytes payload(m.begin() + 12, m.end() - 2);
    if (command == 0x0C) {
      uploads.push_back(Upload{m[6], Bytes(value, 0), false});
      continue;
    }
    EXPECT_FALSE(uploads.empty());
    if (uploads.empty()) break;
    Upload& up = uploads.back();
    EXPECT_EQ(m[6], up.fileId);
    if (command == 0x0D) {
      for (size_t i = 0; i < payload.size(); ++i) {
        EXPECT_LT(payload[i], 0x80);
        if (value + i < up.data.size()) up.data[value + i] |= payload[i];
      }
    } else if (command == 0x0E) {
      for (size_t j = 0; j < payload.size(); ++j) {
        for (int b = 0; b < 7; ++b) {
          if ((payload[j] >> b & 1) != 0 && value + 7 * j + b < up.data.size()) up.data[value + 7 * j + b] |= 0x80;
        }
      }
    } else {
      EXPECT_EQ(command, 0x0F);
      EXPECT_EQ(value, SumOfLittleWords(up.data));
      up.complete = true;
    }
  }
  return uploads;
}

// A plain card message of `n` bytes in all, F0 to F7.
SysexWriter CardMessage(uint8_t command, uint32_t n) {
  SysexWriter w;
  EXPECT_EQ(w.BeginMessage(1, 0x11, command), 0);
  for (uint32_t i = 0; i + 8 < n; ++i) EXPECT_EQ(w.AppendByte(uint8_t(i)), 0);
  EXPECT_EQ(w.Finish(), 0);
  return w;
}

class BatchSysexSenderTest : public ::testing::Test {
 protected:
  BatchSysexSenderTest() { batch.SetTargets(TargetDSPSet(kCard)); }
  NthFailingSender session;
  BatchSysexSender batch{session, 116, false};
};

TEST(BatchChecksumTest, SumsLittleEndianWordsThenTrailingBytes) {
  const struct {
    const char* name;
    Bytes data;
    uint32_t expected;
  } kRows[] = {
      {"Empty", {}, 0},
      {"OneWord", {0x01, 0x02, 0x03, 0x04}, 0x04030201u},
      {"TrailingByteAddedAlone", {0x01, 0x02, 0x03, 0x04, 0x05}, 0x04030206u},
      {"ThreeTrailingBytes", {0x80, 0x90, 0xA0}, 0x1B0u},
      {"WrapsModulo32Bits", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xFEu},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(msgkit::BatchChecksum(row.data.data(), uint32_t(row.data.size())), row.expected);
  }
}

// Exact bytes of a three-byte upload: begin, bytes, bits, end.
TEST_F(BatchSysexSenderTest, UploadsSmallBlockAsFourMessages) {
  const uint8_t data[] = {0x81, 0x02, 0xFF};
  ASSERT_EQ(batch.SendBatch(TargetDSPSet(kCard), data, 3, 116), 0);
  const std::vector<Bytes> expected = {
      {0xF0, 0x1F, 0x7E, 0x31, 0x05, 0x0C, 0x74, 0x03, 0x00, 0x00, 0x00, 0x00, 0x2A, 0xF7},
      {0xF0, 0x1F, 0x7E, 0x31, 0x05, 0x0D, 0x74, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x7F, 0x2A, 0xF7},
      {0xF0, 0x1F, 0x7E, 0x31, 0x05, 0x0E, 0x74, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x26, 0xF7},
      {0xF0, 0x1F, 0x7E, 0x31, 0x05, 0x0F, 0x74, 0x02, 0x03, 0x00, 0x00, 0x00, 0x25, 0xF7},
  };
  EXPECT_EQ(session.sent, expected);
}

// 1000 bytes: begin, byte chunks at 0 and 512 (512 and 488 bytes), one bit chunk of
// 143 packed bytes whose last holds 6 bits, end. Byte 0xC1 at offset 7 travels as 0x41
// and as bit 0 of the second packed byte.
TEST_F(BatchSysexSenderTest, SplitsThousandBytesIntoChunks) {
  Bytes data(1000, 0x80);
  data[7] = 0xC1;
  ASSERT_EQ(batch.SendBatch(TargetDSPSet(kCard), data.data(), 1000, 116), 0);
  ASSERT_EQ(session.sent.size(), 5u);
  const struct {
    uint8_t command;
    uint32_t value;
    size_t payloadBytes;
  } kShape[] = {{0x0C, 1000, 0}, {0x0D, 0, 512}, {0x0D, 512, 488}, {0x0E, 0, 143}, {0x0F, 0, 0}};
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const Bytes& m = session.sent[i];
    EXPECT_EQ(m[5], kShape[i].command);
    EXPECT_EQ(m[6], 116);
    if (i < 4) {
      EXPECT_EQ(ReadU32(m, 7), kShape[i].value);
    }
    EXPECT_EQ(m.size(), 14 + kShape[i].payloadBytes);
  }
  EXPECT_EQ(session.sent[1][12 + 7], 0x41);
  EXPECT_EQ(session.sent[1][12 + 8], 0x00);
  EXPECT_EQ(session.sent[3][12 + 1], 0x7F);
  EXPECT_EQ(session.sent[3][12 + 142], 0x3F);
  const std::vector<Upload> uploads = Reassemble(session.sent);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_TRUE(uploads[0].complete);
  EXPECT_EQ(uploads[0].data, data);
}

TEST_F(BatchSysexSenderTest, EmptyBlockSendsBeginAndEndOnly) {
  ASSERT_EQ(batch.SendBatch(TargetDSPSet(kCard), nullptr, 0, 116), 0);
  ASSERT_EQ(session.sent.size(), 2u);
  EXPECT_EQ(session.sent[0][5], 0x0C);
  EXPECT_EQ(session.sent[1][5], 0x0F);
  EXPECT_EQ(ReadU32(session.sent[1], 7), 0u);
}

TEST_F(BatchSysexSenderTest, UploadsToSeveralCardsInFoldedForm) {
  TargetDSPSet two;
  two.SetDSP(0, true);
  two.SetDSP(8, true);
  const uint8_t data[] = {0x01};
  ASSERT_EQ(batch.SendBatch(two, data, 1, 0x7F), 0);
  ASSERT_EQ(session.sent.size(), 4u);
  const Bytes head = {0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x08, 0x00, 0x02, 0x01, 0x02, 0x1F, 0x7E, 0x31, 0x3F, 0x0C, 0x7F};
  EXPECT_EQ(Bytes(session.sent[0].begin(), session.sent[0].begin() + 16), head);
}

TEST_F(BatchSysexSenderTest, EmptyTargetSetSendsNothing) {
  const uint8_t data[] = {1, 2, 3};
  EXPECT_EQ(batch.SendBatch(TargetDSPSet(), data, 3, 116), 0);
  EXPECT_TRUE(session.sent.empty());
}

// A chunk the session refuses ends the upload there.
TEST_F(BatchSysexSenderTest, StopsAtFirstRefusedMessage) {
  const Bytes data(2000, 0x33);
  session.failAt = 3;
  EXPECT_EQ(batch.SendBatch(TargetDSPSet(kCard), data.data(), 2000, 116), -1);
  EXPECT_EQ(session.sent.size(), 3u);
}

TEST_F(BatchSysexSenderTest, PassesMessagesThroughOutsideBatch) {
  session.passResult = 7;
  SysexWriter m = CardMessage(0x24, 12);
  EXPECT_EQ(batch.SendSysex(m), 7);
  ASSERT_EQ(session.sent.size(), 1u);
  EXPECT_EQ(session.sent[0], BytesOf(m));
}

// Nested batches collect until the outer end, then go as one upload of the messages
// back to back behind their total length.
TEST_F(BatchSysexSenderTest, OuterEndUploadsCollectedMessages) {
  const SysexWriter a = CardMessage(0x01, 10), b = CardMessage(0x02, 300), c = CardMessage(0x03, 9);
  batch.BeginBatch();
  batch.BeginBatch();
  ASSERT_EQ(batch.SendSysex(a), 0);
  ASSERT_EQ(batch.SendSysex(b), 0);
  ASSERT_EQ(batch.EndBatch(), 0);
  ASSERT_EQ(batch.SendSysex(c), 0);
  EXPECT_TRUE(session.sent.empty());
  ASSERT_EQ(batch.EndBatch(), 0);
  const std::vector<Upload> uploads = Reassemble(session.sent);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_TRUE(uploads[0].complete);
  EXPECT_EQ(uploads[0].fileId, 116);
  Bytes expected = {0x3F, 0x01, 0x00, 0x00};  // 319 bytes, little-endian
  for (const SysexWriter* w : {&a, &b, &c}) {
    const Bytes bytes = BytesOf(*w);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  EXPECT_EQ(uploads[0].data, expected);
  EXPECT_EQ(batch.GetCollectedBytes(), 0u);
}

// With compression the upload holds the length word and an LZRW1-A block that the
// Python peer expands back to the messages.
TEST(BatchSysexSenderCompressTest, CompressedUploadExpandsToMessages) {
  NthFailingSender session;
  BatchSysexSender batch(session, 127, true);
  batch.SetTargets(TargetDSPSet(kCard));
  Bytes collected;
  batch.BeginBatch();
  for (uint32_t i = 0; i < 200; ++i) {
    const SysexWriter m = CardMessage(uint8_t(i & 0x7F), 12 + i % 5);
    ASSERT_EQ(batch.SendSysex(m), 0);
    const Bytes bytes = BytesOf(m);
    collected.insert(collected.end(), bytes.begin(), bytes.end());
  }
  ASSERT_EQ(batch.EndBatch(), 0);
  const std::vector<Upload> uploads = Reassemble(session.sent);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].fileId, 127);
  const Bytes& data = uploads[0].data;
  ASSERT_GT(data.size(), 8u);
  EXPECT_EQ(SumOfLittleWords(Bytes(data.begin(), data.begin() + 4)), uint32_t(collected.size()));
  EXPECT_LT(data.size(), collected.size() / 2);  // sysex streams compress well
  Bytes expanded;
  ASSERT_TRUE(msgkit_test::RunLzrwPeer("decompress", Bytes(data.begin() + 4, data.end()), 0, &expanded));
  EXPECT_EQ(expanded, collected);
}

// A message that does not fit the remaining room flushes what is collected first.
TEST_F(BatchSysexSenderTest, FullBufferFlushesBeforeNextMessage) {
  const SysexWriter m = CardMessage(0x10, 1000);
  batch.BeginBatch();
  for (int i = 0; i < 132; ++i) ASSERT_EQ(batch.SendSysex(m), 0);
  std::vector<Upload> uploads = Reassemble(session.sent);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].data.size(), 4u + 131u * 1000u);
  EXPECT_EQ(batch.GetCollectedBytes(), 1000u);
  ASSERT_EQ(batch.EndBatch(), 0);
  uploads = Reassemble(session.sent);
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[1].data.size(), 4u + 1000u);
}

// Larger than a whole batch buffer: the collected messages go first, then it alone.
TEST_F(BatchSysexSenderTest, OversizedMessageIsUploadedOnItsOwn) {
  const SysexWriter small = CardMessage(0x01, 10);
  const SysexWriter huge = CardMessage(0x02, msgkit::kBatchBufferBytes + 100);
  batch.BeginBatch();
  ASSERT_EQ(batch.SendSysex(small), 0);
  ASSERT_EQ(batch.SendSysex(huge), 0);
  ASSERT_EQ(batch.EndBatch(), 0);
  const std::vector<Upload> uploads = Reassemble(session.sent);
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].data.size(), 4u + 10u);
  EXPECT_EQ(uploads[1].data.size(), 4u + msgkit::kBatchBufferBytes + 100u);
  EXPECT_EQ(Bytes(uploads[1].data.begin() + 4, uploads[1].data.end()), BytesOf(huge));
}

TEST_F(BatchSysexSenderTest, FlushWithNothingCollectedSendsNothing) {
  EXPECT_EQ(batch.FlushBatch(116), 0);
  batch.BeginBatch();
  EXPECT_EQ(batch.EndBatch(), 0);
  EXPECT_TRUE(session.sent.empty());
}

TEST_F(BatchSysexSenderTest, TagOverrideAppliesInsideBatchOnly) {
  EXPECT_EQ(batch.GetBatchTag(), 116);
  batch.SetTagOverride(114);
  EXPECT_EQ(batch.GetBatchTag(), 116);
  batch.BeginBatch();
  EXPECT_EQ(batch.GetBatchTag(), 114);
  ASSERT_EQ(batch.SendSysex(CardMessage(0x01, 10)), 0);
  ASSERT_EQ(batch.EndBatch(), 0);
  ASSERT_FALSE(session.sent.empty());
  EXPECT_EQ(session.sent[0][6], 114);
  batch.SetTagOverride(msgkit::kNoBatchTagOverride);
  batch.BeginBatch();
  EXPECT_EQ(batch.GetBatchTag(), 116);
  ASSERT_EQ(batch.EndBatch(), 0);
}

// A batch whose upload the session refused goes again, whole, before the next batch
// and when the session retries; the frame then holds every batch once, in order.
TEST_F(BatchSysexSenderTest, FailedUploadIsSentAgainWholeAndInOrder) {
  const SysexWriter a = CardMessage(0x01, 10), b = CardMessage(0x02, 11), c = CardMessage(0x03, 12);
  auto upload = [&](const SysexWriter& m) {
    batch.BeginBatch();
    EXPECT_EQ(batch.SendSysex(m), 0);
    return batch.EndBatch();
  };
  msgkit_test::LogCapture log(msgkit::kLogError);
  session.failAt = 2;  // the first batch's data chunk
  EXPECT_EQ(upload(a), -1);
  EXPECT_TRUE(batch.HasHeldUploads());
  session.failAt = session.sent.size() + 1;  // the retry's begin message
  EXPECT_EQ(upload(b), -1);                  // b waits behind a
  session.failAt = 0;
  EXPECT_EQ(batch.RetryHeldUploads(), 0);
  EXPECT_FALSE(batch.HasHeldUploads());
  EXPECT_EQ(upload(c), 0);
  std::vector<Bytes> whole;
  for (const Upload& u : Reassemble(session.sent)) {
    if (u.complete) whole.push_back(Bytes(u.data.begin() + 4, u.data.end()));
  }
  EXPECT_EQ(whole, (std::vector<Bytes>{BytesOf(a), BytesOf(b), BytesOf(c)}));
  EXPECT_EQ(batch.RetryHeldUploads(), 0);  // nothing held: nothing sent
}

// An unbalanced end must not drive the depth negative, which would make a later
// BeginBatch open nothing and send every message unbatched.
TEST_F(BatchSysexSenderTest, RefusesEndWithoutOpenBatch) {
  msgkit_test::LogCapture log(msgkit::kLogError);
  EXPECT_EQ(batch.EndBatch(), -1);
  EXPECT_EQ(log.lines.size(), 1u);
  batch.BeginBatch();
  ASSERT_EQ(batch.SendSysex(CardMessage(0x01, 10)), 0);
  EXPECT_TRUE(session.sent.empty());
  EXPECT_EQ(batch.GetBatchDepth(), 1);
}

TEST_F(BatchSysexSenderTest, BatchBufferOutOfMemoryLosesOnlyThatMessage) {
  const SysexWriter m = CardMessage(0x01, 10);
  batch.BeginBatch();
  // No spare buffer (a spare may keep a batch-sized block): the next one is allocated.
  ASSERT_EQ(msgkit::GetByteBufferPool().DrainPool(), 0);
  {
    msgkit_test::LogCapture log(msgkit::kLogError);
    msgkit_test::FailureGuard fail(1);
    EXPECT_EQ(batch.SendSysex(m), -1);
    ASSERT_EQ(log.lines.size(), 2u);
    EXPECT_NE(log.lines[0].find("ERROR--OUT OF MEMORY!"), std::string::npos);
    EXPECT_NE(log.lines[1].find("BatchSysexSender: Couldn't compress sysex!"), std::string::npos);
  }
  ASSERT_EQ(batch.SendSysex(m), 0);
  ASSERT_EQ(batch.EndBatch(), 0);
  const std::vector<Upload> uploads = Reassemble(session.sent);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].data.size(), 14u);
}

// A daemon's trace ring shows which batch step it was in: each step records a checkpoint
// from a line of its own body (read back from the source file).
TEST_F(BatchSysexSenderTest, EachBatchStepRecordsACheckpointFromItsOwnBody) {
  const std::vector<std::string> source = checkpointtest::SourceLines("src/support/BatchSysexSender.cpp");
  ASSERT_GT(source.size(), 100u);
  const uint8_t block[] = {0x81, 0x02, 0xFF};
  const struct {
    const char* name;
    std::function<void(BatchSysexSender&)> step;
    std::set<std::string> functions;
  } kRows[] = {
      {"CollectingInsideABatch", [](BatchSysexSender& b) { EXPECT_EQ(b.SendSysex(CardMessage(0x01, 10)), 0); },
       {"AddToBatch"}},
      {"ClosingTheOuterBatch", [](BatchSysexSender& b) { EXPECT_EQ(b.EndBatch(), 0); }, {"FlushBatch", "SendBatch"}},
      {"UploadingABlock",
       [&block](BatchSysexSender& b) { EXPECT_EQ(b.SendBatch(TargetDSPSet(kCard), block, 3, 116), 0); },
       {"SendBatch"}},
  };
  checkpointtest::CheckpointCapture capture;
  batch.BeginBatch();
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    capture.Clear();
    row.step(batch);
    EXPECT_EQ(checkpointtest::CheckpointedFunctions(capture.Taken(), source), row.functions);
  }
}

// Dropping an open batch sends nothing.
TEST(BatchSysexSenderLifetimeTest, DestructionDropsOpenBatch) {
  NthFailingSender session;
  {
    BatchSysexSender batch(session, 116, false);
    batch.SetTargets(TargetDSPSet(kCard));
    batch.BeginBatch();
    ASSERT_EQ(batch.SendSysex(CardMessage(0x01, 10)), 0);
  }
  EXPECT_TRUE(session.sent.empty());
}

}  // namespace
