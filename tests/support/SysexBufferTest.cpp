// SysexBufferTest.cpp — framing of the five sysex kinds, the checksum and the pooled buffer's life.
#include "support/SysexBuffer.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using msgkit::SysexBufferRef;

// Copies out what would be sent: GetFramedLength() bytes from GetData(). A null data pointer gives
// an empty vector, so the range constructor never sees one.
std::vector<uint8_t> Framed(const SysexBufferRef& buffer) {
  const uint8_t* data = buffer->GetData();
  return data != nullptr ? std::vector<uint8_t>(data, data + buffer->GetFramedLength()) : std::vector<uint8_t>();
}

// Worked through: 0x1F + 0x7E + 0x30 is 205, which leaves 77 modulo 128, and 128 - 77 is 51, or
// 0x33.
TEST(SysexBufferTest, ChecksumMakesThePayloadSumZeroModulo128) {
  const uint8_t payload[] = {0x1F, 0x7E, 0x30};
  EXPECT_EQ(msgkit::SysexChecksum(payload, sizeof(payload)), 0x33);
  // A sum of zero must give 0x00 and not 128 - 0 = 0x80, which has the top bit set and is no MIDI
  // data byte.
  EXPECT_EQ(msgkit::SysexChecksum(nullptr, 0), 0x00);
}

struct FramingCase {
  const char* name;
  uint32_t kind;
  std::vector<uint8_t> payload;
  std::vector<uint8_t> wire;  // hand-written expectation
};

TEST(SysexBufferTest, FinishFramingWritesEachKindsWireForm) {
  const FramingCase kCases[] = {
      {"ChecksummedFrameSysex", msgkit::kSysexKindChecksummed, {0x1F, 0x7E, 0x30}, {0xF0, 0x1F, 0x7E, 0x30, 0x33, 0xF7}},
      {"ChecksummedEmptyPayload", msgkit::kSysexKindChecksummed, {}, {0xF0, 0x00, 0xF7}},
      {"FullFrameTimeCode",
       msgkit::kSysexKindFullFrame,
       {0x7F, 0x7F, 0x01, 0x01, 0x01, 0x02, 0x03, 0x04},
       {0xF0, 0x7F, 0x7F, 0x01, 0x01, 0x01, 0x02, 0x03, 0x04, 0xF7}},
      {"QuarterFrame", msgkit::kSysexKindQuarterFrame, {0x20}, {0xF1, 0x20}},
      {"RawBytesAsTheyAre", msgkit::kSysexKindRaw, {0x90, 0x40, 0x7F}, {0x90, 0x40, 0x7F}},
      {"PlainWithoutChecksum", msgkit::kSysexKindPlain, {0x1F, 0x7E}, {0xF0, 0x1F, 0x7E, 0xF7}},
  };
  for (const FramingCase& row : kCases) {
    SCOPED_TRACE(row.name);
    SysexBufferRef buffer = msgkit::NewSysexBuffer(static_cast<uint32_t>(row.payload.size()), row.kind);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetFramedLength(), 0u);  // nothing to send before framing
    // At least, not equal: a full frame asked for 8 bytes reports 9, as the payload length test
    // below shows.
    ASSERT_GE(buffer->GetPayloadLength(), row.payload.size());
    // The payload goes in before FinishFraming, since the checksum is computed over these bytes.
    for (size_t i = 0; i < row.payload.size(); ++i) buffer->GetPayload()[i] = row.payload[i];
    buffer->FinishFraming();
    EXPECT_EQ(Framed(buffer), row.wire);
  }
}

// The rows name the kinds by bare number, 0 to 4, so renumbering the constants breaks this table
// even when the framing is unchanged.
TEST(SysexBufferTest, PayloadLengthLeavesRoomForTheFraming) {
  struct Row {
    uint32_t kind;
    uint32_t requested;
    uint32_t expected;
  };
  // A full frame's buffer is always 10 bytes; its "payload" reaches up to the F7.
  const Row kRows[] = {{0, 5, 5}, {1, 8, 9}, {2, 1, 1}, {3, 7, 7}, {4, 4, 4}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.kind);
    SysexBufferRef buffer = msgkit::NewSysexBuffer(row.requested, row.kind);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetPayloadLength(), row.expected);
  }
}

TEST(SysexBufferTest, RefusesAnUnknownKind) {
  // 5 is the first number past the known kinds. The factory reports it as a null reference, Init
  // as -1 with no payload to write to.
  EXPECT_FALSE(msgkit::NewSysexBuffer(3, 5));
  msgkit::SysexBuffer buffer;
  EXPECT_EQ(buffer.Init(3, 5, false), -1);
  EXPECT_EQ(buffer.GetPayload(), nullptr);
}

TEST(SysexBufferTest, RefusesAFramedSizePast4GiB) {
  msgkit::SysexBuffer buffer;
  // Checksummed framing adds three bytes (F0, checksum, F7), so the total is 0x100000002. In 32
  // bits that would wrap to 2 and pass for a tiny buffer.
  EXPECT_EQ(buffer.Init(0xFFFFFFFFu, msgkit::kSysexKindChecksummed, false), -1);
}

TEST(SysexBufferTest, FramingWithoutBytesSendsNothing) {
  // Init is never called here, so every accessor has to cope with a buffer that holds no bytes.
  msgkit::SysexBuffer empty;
  empty.FinishFraming();
  EXPECT_EQ(empty.GetFramedLength(), 0u);
  EXPECT_EQ(empty.GetData(), nullptr);
  EXPECT_EQ(empty.GetPayload(), nullptr);
  EXPECT_EQ(empty.GetPayloadLength(), 0u);
}

TEST(SysexBufferTest, ReuseKeepsTheBytesWhileResizing) {
  msgkit::SysexBuffer buffer;
  ASSERT_EQ(buffer.Init(2, msgkit::kSysexKindPlain, false), 0);
  buffer.GetPayload()[0] = 0x11;
  buffer.GetPayload()[1] = 0x22;
  // Held only to compare addresses; it owns no reference.
  const msgkit::ByteBuffer* before = buffer.GetByteBuffer().GetItem();
  // The last argument asks for the bytes to be kept. Growing the payload from 2 to 3 must stay in
  // the same byte buffer, and only the two bytes written earlier are checked.
  ASSERT_EQ(buffer.Init(3, msgkit::kSysexKindPlain, true), 0);
  EXPECT_EQ(buffer.GetByteBuffer().GetItem(), before);
  EXPECT_EQ(buffer.GetPayload()[0], 0x11);
  EXPECT_EQ(buffer.GetPayload()[1], 0x22);
  EXPECT_EQ(buffer.GetPayloadLength(), 3u);
}

TEST(SysexBufferTest, ExternalDataIsSentAsGivenAndKeptAliveByItsHolder) {
  msgkit::ByteBufferRef holder = msgkit::ObtainByteBufferFromPool(4);
  ASSERT_TRUE(holder);
  const uint8_t bytes[] = {0xF0, 0x01, 0x02, 0xF7};
  for (uint32_t i = 0; i < 4; ++i) holder->GetBuffer()[i] = bytes[i];
  // The count is compared with this baseline, so the test does not depend on how many references
  // the pool itself holds.
  const int32_t countBefore = holder->GetRefCount();
  // The data starts one byte into the holder and is two long, so 0x01 and 0x02 are sent without
  // the F0 and F7 around them.
  SysexBufferRef buffer = msgkit::NewSysexBufferFromData(holder, holder->GetBuffer() + 1, 2);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(holder->GetRefCount(), countBefore + 1);
  buffer->FinishFraming();  // leaves the given length alone
  EXPECT_EQ(buffer->GetKind(), msgkit::kSysexKindRaw);
  EXPECT_EQ(Framed(buffer), (std::vector<uint8_t>{0x01, 0x02}));
  buffer.ReleaseItem();  // back to the pool, which clears it and lets the holder go
  EXPECT_EQ(holder->GetRefCount(), countBefore);
}

TEST(SysexBufferTest, ByteBufferFormSendsTheWholeBuffer) {
  msgkit::ByteBufferRef bytes = msgkit::ObtainByteBufferFromPool(3);
  ASSERT_TRUE(bytes);
  bytes->GetBuffer()[0] = 0xF8;
  SysexBufferRef buffer = msgkit::NewSysexBufferFromByteBuffer(bytes);
  ASSERT_TRUE(buffer);
  // The length is ready without FinishFraming. Only the first byte was set, so the test checks
  // length and address, not contents.
  EXPECT_EQ(buffer->GetFramedLength(), 3u);
  // The same address shows that the bytes are shared, not copied.
  EXPECT_EQ(buffer->GetPayload(), bytes->GetBuffer());
}

TEST(SysexBufferTest, PoolShortageGivesANullBuffer) {
  msgkit_test::LogCapture log;
  msgkit_test::FailureGuard failNext(1);
  (void)msgkit::GetSysexBufferPool().DrainPool();
  // The pool is drained first because earlier tests return buffers to it, and one of those could
  // serve this request without a new allocation.
  EXPECT_FALSE(msgkit::NewSysexBuffer(3, msgkit::kSysexKindChecksummed));
  EXPECT_FALSE(log.lines.empty());  // the out-of-memory line
}

}  // namespace
