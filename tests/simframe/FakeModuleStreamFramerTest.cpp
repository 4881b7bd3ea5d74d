// FakeModuleStreamFramerTest.cpp — a module's TCP input cut into packets: split and joined packets delivered once and whole, and bad headers refused with their log line.
#include "simframe/FakeModuleStreamFramer.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

using Bytes = std::vector<uint8_t>;

// An identity request, then a text command "12AB" for control 0x1234.
const Bytes kIdentify = {0xEF, 0xBE, 0x01, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00};
const Bytes kText = {0xEF, 0xBE, 0x01, 0x00, 0x0A, 0x00, 0x0A, 0x06, 0x34, 0x12, 1, 2, 65, 0, 66, 0};

// Feeds `stream` in pieces of `piece` bytes and collects the packets handed over.
int32_t FeedInPieces(FakeModuleStreamFramer& framer, const Bytes& stream, size_t piece, std::vector<Bytes>* packets) {
  for (size_t at = 0; at < stream.size(); at += piece) {
    const size_t length = std::min(piece, stream.size() - at);
    const int32_t status = framer.Feed(stream.data() + at, uint32_t(length), [&](const uint8_t* bytes, uint32_t size) {
      packets->emplace_back(bytes, bytes + size);
    });
    if (status != 0) return status;
  }
  return 0;
}

TEST(FakeModuleStreamFramerTest, DeliversEachPacketOnceWhateverTheSplit) {
  Bytes stream = kIdentify;
  stream.insert(stream.end(), kText.begin(), kText.end());
  // A header alone: a packet with an empty payload.
  const Bytes empty = {0xEF, 0xBE, 0x00, 0x00, 0x00, 0x00};
  stream.insert(stream.end(), empty.begin(), empty.end());
  for (size_t piece : {size_t(1), size_t(3), size_t(6), size_t(7), size_t(10), stream.size()}) {
    SCOPED_TRACE(piece);
    FakeModuleStreamFramer framer;
    std::vector<Bytes> packets;
    ASSERT_EQ(FeedInPieces(framer, stream, piece, &packets), 0);
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0], kIdentify);
    EXPECT_EQ(packets[1], kText);
    EXPECT_EQ(packets[2], empty);
  }
}

TEST(FakeModuleStreamFramerTest, TakesTheLargestPayload) {
  Bytes stream = {0xEF, 0xBE, 0x01, 0x00, 0x00, 0x04};
  stream.resize(6 + 1024, 0x11);
  FakeModuleStreamFramer framer;
  std::vector<Bytes> packets;
  ASSERT_EQ(FeedInPieces(framer, stream, 100, &packets), 0);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].size(), 1030u);
}

TEST(FakeModuleStreamFramerTest, RefusesBadHeadersAndStaysRefused) {
  struct Case {
    const char* name;
    Bytes header;
    const char* line;
  };
  const Case kCases[] = {
      {"Payload1025", {0xEF, 0xBE, 0x01, 0x00, 0x01, 0x04}, "FakeModuleIOGateway:  Bad TK2 header!  48879 1 1025"},
      {"Flag2", {0xEF, 0xBE, 0x02, 0x00, 0x04, 0x00}, "FakeModuleIOGateway:  Bad TK2 header!  48879 2 4"},
      {"WrongMagic", {0x00, 0x00, 0x01, 0x00, 0x04, 0x00}, "FakeModuleIOGateway:  Bad TK2 header!  0 1 4"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    msgkit_test::LogCapture log(kLogError);
    FakeModuleStreamFramer framer;
    std::vector<Bytes> packets;
    // A good packet first: delivered; the bad header after it ends the stream.
    Bytes stream = kIdentify;
    stream.insert(stream.end(), row.header.begin(), row.header.end());
    EXPECT_EQ(FeedInPieces(framer, stream, stream.size(), &packets), -1);
    EXPECT_EQ(packets.size(), 1u);
    EXPECT_TRUE(framer.IsInError());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(row.line), std::string::npos) << log.lines[0];
    EXPECT_EQ(FeedInPieces(framer, kIdentify, kIdentify.size(), &packets), -1);
    EXPECT_EQ(packets.size(), 1u);
  }
}

}  // namespace
}  // namespace msgkit
