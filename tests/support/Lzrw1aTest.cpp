// Lzrw1aTest.cpp — LZRW1-A blocks: documented vectors, a Python peer, tight rooms, hostile blocks.
#include "support/Lzrw1a.h"

#include "support/Lzrw1aPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Repeat(uint8_t value, size_t count) { return Bytes(count, value); }

// Deterministic noise that LZ finds nothing in.
Bytes Noise(size_t count, uint32_t seed) {
  Bytes out(count);
  for (uint8_t& b : out) {
    seed = seed * 1103515245u + 12345u;
    b = uint8_t(seed >> 16);
  }
  return out;
}

// Frame sysexes back to back, as a batch collects them: repeated headers, varying values.
Bytes SysexStream(size_t count) {
  Bytes out;
  uint32_t value = 7;
  while (out.size() < count) {
    value = value * 2654435761u + 1;
    const uint8_t body[] = {0x1F, 0x7E, 0x11, uint8_t(value % 8), 0x24, 0x00,
                            uint8_t((value >> 3) & 0x7F), uint8_t((value >> 10) & 0x7F), 0x00, 0x00};
    out.push_back(0xF0);
    out.insert(out.end(), body, body + sizeof(body));
    out.push_back(uint8_t((value >> 17) & 0x7F));
    out.push_back(0xF7);
  }
  out.resize(count);
  return out;
}

Bytes Compress(const Bytes& input, uint32_t room, int32_t* result) {
  Bytes out(room);
  *result = msgkit::LzrwCompress(input.data(), uint32_t(input.size()), out.data(), room);
  out.resize(*result < 0 ? 0 : size_t(*result));
  return out;
}

struct Vector {
  const char* name;
  Bytes input;
  uint32_t room;
  int32_t expectedResult;
  Bytes expected;
};

// Worked examples of the block format.
TEST(Lzrw1aTest, CompressesDocumentedVectors) {
  Bytes distinct20;
  for (uint8_t i = 0; i < 20; ++i) distinct20.push_back(uint8_t(0x30 + i));
  Bytes stored20(24, 0);
  stored20[0] = 0x01;
  std::copy(distinct20.begin(), distinct20.end(), stored20.begin() + 4);
  const Vector kVectors[] = {
      {"EmptyInputIsStored", {}, 64, 4, {0x01, 0x00, 0x00, 0x00}},
      {"FiveBytesAreStored", {1, 1, 1, 1, 1}, 64, 9, {0x01, 0, 0, 0, 1, 1, 1, 1, 1}},
      {"HundredLettersA", Repeat(0x41, 100), 300, 26,
       {0x00, 0x00, 0x00, 0x00, 0x3E, 0x80, 0x41, 0x0F, 0x01, 0x0F, 0x12, 0x0F, 0x12, 0x0F, 0x12,
        0x0F, 0x12, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41}},
      {"TwentyDistinctBytesStored", distinct20, 24, 24, stored20},
      {"TwentyDistinctBytesWithoutRoom", distinct20, 23, -1, {}},
      {"RoomBelowHeader", {}, 3, -1, {}},
  };
  for (const Vector& row : kVectors) {
    SCOPED_TRACE(row.name);
    int32_t result = 0;
    const Bytes out = Compress(row.input, row.room, &result);
    EXPECT_EQ(result, row.expectedResult);
    EXPECT_EQ(out, row.expected);
  }
}

// The Python peer compresses the same bytes to the same block, and decodes ours.
TEST(Lzrw1aTest, MatchesPythonPeerByteForByte) {
  Bytes longRepeat;  // a pattern that repeats beyond the 4095-byte window
  for (int i = 0; i < 3; ++i) {
    const Bytes chunk = Noise(5000, 99);
    longRepeat.insert(longRepeat.end(), chunk.begin(), chunk.end());
  }
  const struct {
    const char* name;
    Bytes input;
  } kInputs[] = {
      {"ShortSysexRun", SysexStream(300)},
      {"LastGroupPartial", SysexStream(1001)},
      {"ExactlyFullRunThreshold", SysexStream(288)},
      {"LargeSysexBatch", SysexStream(70000)},
      {"Noise", Noise(3000, 5)},
      {"RepeatBeyondWindow", longRepeat},
      {"ZeroRun", Repeat(0, 4096)},
  };
  for (const auto& row : kInputs) {
    SCOPED_TRACE(row.name);
    const uint32_t room = uint32_t(2 * row.input.size() + 2048);
    int32_t result = 0;
    const Bytes ours = Compress(row.input, room, &result);
    ASSERT_GE(result, 4);
    Bytes peerBlock, peerExpanded;
    ASSERT_TRUE(msgkit_test::RunLzrwPeer("compress", row.input, room, &peerBlock));
    EXPECT_EQ(ours, peerBlock);
    ASSERT_TRUE(msgkit_test::RunLzrwPeer("decompress", ours, 0, &peerExpanded));
    EXPECT_EQ(peerExpanded, row.input);
  }
}

// Every length around the group and run boundaries comes back exactly.
TEST(Lzrw1aTest, RoundTripsEveryLengthAroundGroupEnds) {
  const Bytes source = SysexStream(700);
  for (uint32_t length = 0; length <= 700; ++length) {
    SCOPED_TRACE(length);
    const Bytes input(source.begin(), source.begin() + length);
    int32_t result = 0;
    const Bytes block = Compress(input, 2 * length + 2048, &result);
    ASSERT_GE(result, 4);
    Bytes back(length + 1);
    ASSERT_EQ(msgkit::LzrwDecompress(block.data(), uint32_t(block.size()), back.data(), length),
              int32_t(length));
    back.resize(length);
    ASSERT_EQ(back, input);
  }
}

// However little room the caller gives, nothing is written past it, and what is
// returned is a valid block.
TEST(Lzrw1aTest, NeverWritesPastTightRoom) {
  const Bytes inputs[] = {SysexStream(600), Noise(400, 3), Repeat(0x55, 500)};
  constexpr uint8_t kGuard = 0xA5;
  for (const Bytes& input : inputs) {
    for (uint32_t room = 0; room <= input.size() + 80; ++room) {
      SCOPED_TRACE(room);
      Bytes out(room + 64, kGuard);
      const int32_t result = msgkit::LzrwCompress(input.data(), uint32_t(input.size()), out.data(), room);
      for (size_t i = room; i < out.size(); ++i) ASSERT_EQ(out[i], kGuard) << "byte " << i;
      if (result < 0) continue;
      ASSERT_LE(uint32_t(result), room);
      Bytes back(input.size());
      ASSERT_EQ(msgkit::LzrwDecompress(out.data(), uint32_t(result), back.data(), uint32_t(back.size())),
                int32_t(input.size()));
      ASSERT_EQ(back, input);
    }
  }
}

// The designed block comes out in any room it fits: a tight room is no reason to refuse.
TEST(Lzrw1aTest, GivesTheDocumentedBlockInEveryRoomItFits) {
  const Bytes letters = Repeat(0x41, 100);
  const Bytes block = {0x00, 0x00, 0x00, 0x00, 0x3E, 0x80, 0x41, 0x0F, 0x01, 0x0F, 0x12, 0x0F, 0x12,
                       0x0F, 0x12, 0x0F, 0x12, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41};
  for (uint32_t room = 0; room <= 120; ++room) {
    SCOPED_TRACE(room);
    int32_t result = 0;
    const Bytes out = Compress(letters, room, &result);
    if (room < block.size()) {
      EXPECT_EQ(result, -1);  // neither the block nor the 104 stored bytes fit
    } else {
      EXPECT_EQ(out, block);
    }
  }
}

// For every room, the result is the block the peer makes with ample room whenever it
// fits (compressed or stored), and -1 only when it does not.
TEST(Lzrw1aTest, GivesThePeersBlockInEveryRoomItFits) {
  // Found by fuzzing: its 16 items end exactly with the input, so the next group's
  // control word is never written and must not need room (27 bytes fit the block).
  Bytes groupEnd = {0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x01, 0x00, 0x00, 0x03};
  groupEnd.insert(groupEnd.end(), 74, 0x86);
  groupEnd.push_back(0x00);
  const struct {
    const char* name;
    Bytes input;
  } kInputs[] = {
      {"SysexRun", SysexStream(600)},
      {"FullRunsThenSingles", SysexStream(1200)},
      {"Noise", Noise(400, 3)},
      {"OneByteRepeated", Repeat(0x55, 500)},
      {"LastGroupEndsWithTheInput", groupEnd},
  };
  for (const auto& row : kInputs) {
    SCOPED_TRACE(row.name);
    Bytes peerBlock;
    ASSERT_TRUE(msgkit_test::RunLzrwPeer("compress", row.input, uint32_t(2 * row.input.size() + 2048), &peerBlock));
    ASSERT_GE(peerBlock.size(), 4u);
    for (uint32_t room = 0; room <= row.input.size() + 80; ++room) {
      SCOPED_TRACE(room);
      int32_t result = 0;
      const Bytes ours = Compress(row.input, room, &result);
      if (room < peerBlock.size()) {
        EXPECT_EQ(result, -1);
      } else {
        EXPECT_EQ(ours, peerBlock);
      }
    }
  }
}

// Stored data that fits has room for its header: refusing it would lose the batch.
TEST(Lzrw1aTest, StoresIncompressibleDataGivenRoomForIt) {
  const Bytes input = Noise(1000, 11);
  int32_t result = 0;
  const Bytes block = Compress(input, 1004, &result);
  ASSERT_EQ(result, 1004);
  EXPECT_EQ(block[0], 0x01);
  EXPECT_TRUE(std::equal(input.begin(), input.end(), block.begin() + 4));
}

struct BadBlock {
  const char* name;
  Bytes block;
  uint32_t room;
};

// Each row is one way a block lies; all must be refused without reading or writing
// outside the block and the room.
TEST(Lzrw1aTest, DecompressRefusesMalformedBlocks) {
  const BadBlock kBadBlocks[] = {
      {"EmptyBlock", {}, 16},
      {"ShorterThanHeader", {0x00, 0x00, 0x00}, 16},
      {"StoredTenBytesIntoNine", {0x01, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 9},
      // Control word 0x0001: item 0 is a copy, distance 1, with no output yet.
      {"CopyBeforeOutputStart", {0x00, 0, 0, 0, 0x01, 0x00, 0x00, 0x01}, 64},
      // One literal, then a copy reaching two bytes back.
      {"CopyDistancePastOutput", {0x00, 0, 0, 0, 0x02, 0x00, 0x41, 0x00, 0x02}, 64},
      {"CopyDistanceZero", {0x00, 0, 0, 0, 0x02, 0x00, 0x41, 0x00, 0x00}, 64},
      {"MaxDistanceIntoSmallOutput", {0x00, 0, 0, 0, 0x02, 0x00, 0x41, 0xFF, 0xFF}, 64},
      // A literal, then an 18-byte copy into 10 bytes of room.
      {"CopyPastOutputRoom", {0x00, 0, 0, 0, 0x02, 0x00, 0x41, 0x0F, 0x01}, 10},
      {"LiteralIntoFullRoom", {0x00, 0, 0, 0, 0x00, 0x00, 0x41, 0x42, 0x43}, 2},
      {"CopyItemCutOff", {0x00, 0, 0, 0, 0x02, 0x00, 0x41, 0x0F}, 64},
      {"ControlWordCutOff", {0x00, 0, 0, 0, 0x00}, 64},
      {"ControlWordWithoutItems", {0x00, 0, 0, 0, 0x00, 0x00}, 64},
      {"SecondControlWordCutOff",
       {0x00, 0, 0, 0, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0x00},
       64},
  };
  for (const BadBlock& row : kBadBlocks) {
    SCOPED_TRACE(row.name);
    // Exact-size copies: a sanitizer build catches any stray access.
    std::vector<uint8_t> block(row.block);
    std::vector<uint8_t> out(row.room);
    EXPECT_EQ(msgkit::LzrwDecompress(block.empty() ? nullptr : block.data(), uint32_t(block.size()),
                                     out.data(), row.room),
              -1);
  }
}

TEST(Lzrw1aTest, DecompressFillsRoomExactly) {
  const Bytes block = {0x00, 0x00, 0x00, 0x00, 0x3E, 0x80, 0x41, 0x0F, 0x01, 0x0F, 0x12, 0x0F, 0x12,
                       0x0F, 0x12, 0x0F, 0x12, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41, 0x41};
  Bytes out(100);
  ASSERT_EQ(msgkit::LzrwDecompress(block.data(), uint32_t(block.size()), out.data(), 100), 100);
  EXPECT_EQ(out, Repeat(0x41, 100));
  Bytes small(99);
  EXPECT_EQ(msgkit::LzrwDecompress(block.data(), uint32_t(block.size()), small.data(), 99), -1);
}

}  // namespace
