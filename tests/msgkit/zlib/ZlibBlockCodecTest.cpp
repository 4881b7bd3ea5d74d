// ZlibBlockCodecTest.cpp — "zlib"/"zlic" blocks: layout, continuing streams, hostile blocks.
#include "msgkit/zlib/ZlibBlockCodec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using Bytes = std::vector<uint8_t>;

// A null ref becomes an empty vector, so when the codec refuses a block the comparison with the
// expected bytes fails instead of dereferencing null.
Bytes ToBytes(const ByteBufferRef& buffer) {
  if (!buffer) return {};
  return Bytes(buffer->GetBuffer(), buffer->GetBuffer() + buffer->GetNumBytes());
}

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Appends whole 44-character phrases until there are at least `n`, then cuts back. For n = 100 it
// grows to 132 and is cut to 100. The repetition makes the text compress well and gives later
// blocks matches in earlier ones.
std::string RepeatedText(size_t n) {
  std::string text;
  while (text.size() < n) text += "the quick brown fox jumps over the lazy dog ";
  text.resize(n);
  return text;
}

// An independent peer: plain zlib with its own stream, used to make and read blocks
// without the codec under test.
class ReferenceStream {
 public:
  ReferenceStream() {
    // zlib reads the allocator fields during init, and null ones select its default allocators.
    // Uninitialised fields would be called as function pointers.
    memset(&def_, 0, sizeof(def_));
    memset(&inf_, 0, sizeof(inf_));
    EXPECT_EQ(deflateInit(&def_, 6), Z_OK);
    EXPECT_EQ(inflateInit(&inf_), Z_OK);
  }
  ~ReferenceStream() {
    deflateEnd(&def_);
    inflateEnd(&inf_);
  }
  // Compressed bytes of `data`, ended by a sync flush.
  Bytes Deflate(const Bytes& data) {
    // The 1024 spare bytes cover the zlib header and the flush marker when the input is short or
    // compresses well. The output has to fit in one go, because deflate is called only once.
    Bytes out(data.size() + 1024);
    def_.next_in = const_cast<Bytef*>(data.data());
    def_.avail_in = static_cast<uInt>(data.size());
    def_.next_out = out.data();
    def_.avail_out = static_cast<uInt>(out.size());
    // A sync flush ends the output on a byte boundary but keeps the stream and its history open.
    // The next call therefore continues the same stream: its output has no zlib header and may
    // refer back to earlier data.
    EXPECT_EQ(deflate(&def_, Z_SYNC_FLUSH), Z_OK);
    out.resize(out.size() - def_.avail_out);
    return out;
  }
  Bytes Inflate(const uint8_t* data, size_t n, size_t expected) {
    // The 16 spare bytes let a stream that yields more than `expected` show up as a longer result,
    // which then fails the caller's comparison.
    Bytes out(expected + 16);
    inf_.next_in = const_cast<Bytef*>(data);
    inf_.avail_in = static_cast<uInt>(n);
    inf_.next_out = out.data();
    inf_.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&inf_, Z_SYNC_FLUSH);
    // Z_BUF_ERROR only means that no further progress was possible, so it is not a data error. The
    // caller's comparison decides whether the bytes were right.
    EXPECT_TRUE(rc == Z_OK || rc == Z_BUF_ERROR) << rc;
    out.resize(out.size() - inf_.avail_out);
    return out;
  }

 private:
  // The two directions are independent, and each carries its history from call to call. A test
  // that needs data starting with a new zlib header must make a new ReferenceStream.
  z_stream def_, inf_;
};

// [magic][expanded size][data], little-endian, as a peer would build it by hand.
Bytes Block(const char* magicText, uint32_t expandedSize, const Bytes& data) {
  // The magic is a 32-bit code stored low byte first, so its letters come out reversed: "zlib"
  // becomes b, i, l, z. A size of 500 (0x1F4) becomes F4 01 00 00. `expandedSize` is written as
  // given and not compared with `data`, which lets the hostile rows lie about it.
  Bytes block = {uint8_t(magicText[3]), uint8_t(magicText[2]), uint8_t(magicText[1]), uint8_t(magicText[0]),
                 uint8_t(expandedSize), uint8_t(expandedSize >> 8), uint8_t(expandedSize >> 16),
                 uint8_t(expandedSize >> 24)};
  block.insert(block.end(), data.begin(), data.end());
  return block;
}

// Takes the codec by reference because expanding a block advances its inflate stream, so
// successive calls on one codec depend on each other.
ByteBufferRef Expand(ZlibBlockCodec& codec, const Bytes& block) {
  return codec.ExpandBlock(block.data(), static_cast<uint32_t>(block.size()));
}

TEST(ZlibBlockCodecTest, FirstBlockIsContinuingWithItsSizeAndAFreshZlibStream) {
  ZlibBlockCodec codec(5);
  const Bytes source = TextBytes(RepeatedText(500));
  // `false` asks for a continuing block. The first one is marked "zlib" too, although it has no
  // history to continue from.
  const Bytes block = ToBytes(codec.CompressBlock(source.data(), 500, false));
  ASSERT_GT(block.size(), 8u);
  const Bytes header = {'b', 'i', 'l', 'z', 0xF4, 0x01, 0x00, 0x00};  // "zlib", 500
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 8), header);
  EXPECT_EQ(block[8], 0x78);  // zlib stream header: a new stream starts here

  ReferenceStream peer;
  EXPECT_EQ(peer.Inflate(block.data() + 8, block.size() - 8, 500), source);
}

TEST(ZlibBlockCodecTest, IndependentBlockIsMarkedZlic) {
  // The block compressed first gives the codec some history. Without it, the 0x78 at byte 8 would
  // prove nothing, since a first block starts with a zlib header anyway. Here it shows that the
  // independent block restarted the stream.
  ZlibBlockCodec codec(9);
  const Bytes source = TextBytes(RepeatedText(100));
  (void)codec.CompressBlock(source.data(), 100, false);
  const Bytes block = ToBytes(codec.CompressBlock(source.data(), 100, true));
  ASSERT_GT(block.size(), 8u);
  const Bytes header = {'c', 'i', 'l', 'z', 100, 0, 0, 0};
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 8), header);
  EXPECT_EQ(block[8], 0x78);
}

TEST(ZlibBlockCodecTest, ContinuingBlocksExpandOnlyInOrder) {
  ZlibBlockCodec sender(6);
  const Bytes first = TextBytes(RepeatedText(300));
  const Bytes second = TextBytes(RepeatedText(280));
  const Bytes block1 = ToBytes(sender.CompressBlock(first.data(), 300, false));
  const Bytes block2 = ToBytes(sender.CompressBlock(second.data(), 280, false));
  ASSERT_FALSE(block2.empty());
  EXPECT_LT(block2.size(), block1.size());  // it reuses the first block's history

  ZlibBlockCodec fresh(6);
  // `block2` starts in the middle of a deflate stream, with no zlib header, so a codec that has
  // not expanded `block1` must refuse it.
  EXPECT_FALSE(Expand(fresh, block2));

  ZlibBlockCodec receiver(6);
  EXPECT_EQ(ToBytes(Expand(receiver, block1)), first);
  EXPECT_EQ(ToBytes(Expand(receiver, block2)), second);
}

TEST(ZlibBlockCodecTest, ExpandsBlocksMadeByAnotherZlibStream) {
  ReferenceStream peer;
  const Bytes a = TextBytes(RepeatedText(1000));
  const Bytes b = TextBytes("short and different");
  // Both blocks come from one peer stream, so they must be made and expanded in this order: the
  // second carries on from the first.
  const Bytes blockA = Block("zlib", 1000, peer.Deflate(a));
  const Bytes blockB = Block("zlib", static_cast<uint32_t>(b.size()), peer.Deflate(b));
  ZlibBlockCodec codec(1);  // the level does not matter for expanding
  EXPECT_EQ(ToBytes(Expand(codec, blockA)), a);
  EXPECT_EQ(ToBytes(Expand(codec, blockB)), b);

  // "zlic" restarts the inflate stream mid-way.
  ReferenceStream other;
  // `other` is a new stream, so its data begins with a zlib header. The codec's inflate state
  // still stands after `blockB` and must be reset by the magic, or that header would be read as
  // compressed data.
  EXPECT_EQ(ToBytes(Expand(codec, Block("zlic", 1000, other.Deflate(a)))), a);
}

TEST(ZlibBlockCodecTest, EmptyAndShortInputsGiveNothing) {
  ZlibBlockCodec codec(5);
  const ByteBufferRef empty = ObtainByteBufferFromPool(0);
  ASSERT_TRUE(empty);
  // No input gives a null result, not a block made of a header alone.
  EXPECT_FALSE(codec.CompressBlock(*empty, false));
  // One byte short of the 8-byte header. Both the expander and the size reader must refuse it
  // before reading the fourth size byte.
  const Bytes seven = {'b', 'i', 'l', 'z', 1, 0, 0};
  EXPECT_FALSE(Expand(codec, seven));
  EXPECT_EQ(ZlibBlockCodec::ExpandedSize(seven.data(), 7), -1);
  bool independent = false;
  const Bytes header = {'c', 'i', 'l', 'z', 9, 0, 0, 0};
  // Eight bytes are enough here: the size and the independent flag come from the header alone,
  // with no data behind it.
  EXPECT_EQ(ZlibBlockCodec::ExpandedSize(header.data(), 8, &independent), 9);
  EXPECT_TRUE(independent);
}

TEST(ZlibBlockCodecTest, RefusesEveryLyingBlock) {
  ReferenceStream maker;
  const Bytes text = TextBytes(RepeatedText(4000));
  const Bytes good = maker.Deflate(text);
  ReferenceStream maker2;
  const Bytes zeros(8u << 20, 0);  // 8 MiB of zeros: a few KiB compressed
  const Bytes bomb = maker2.Deflate(zeros);
  struct Row {
    const char* name;
    Bytes block;
  };
  // Each row spoils one thing. 4001 and 3999 sit one byte either side of the true size, so the
  // claim must match exactly. 0x80000000 is negative as a signed 32-bit size. The bomb claims 1
  // MiB but expands to 8 MiB. The last row drops the two-byte zlib header, leaving data that looks
  // like a continuation.
  const Row rows[] = {
      {"UnknownMagic", Block("zlix", 4000, good)},
      {"NegativeSize", Block("zlic", 0x80000000u, good)},
      {"ClaimAboveLimit", Block("zlic", ZlibBlockCodec::kDefaultMaxExpandedBytes + 1, good)},
      {"ClaimsMoreThanDataGives", Block("zlic", 4001, good)},
      {"ClaimsLessThanDataGives", Block("zlic", 3999, good)},
      {"BombBeyondItsClaim", Block("zlic", 1u << 20, bomb)},
      {"GarbageData", Block("zlic", 4000, Bytes(100, 0xA5))},
      {"TruncatedData", Block("zlic", 4000, Bytes(good.begin(), good.begin() + good.size() / 2))},
      {"ContinuingWithoutHistory", Block("zlib", 4000, Bytes(good.begin() + 2, good.end()))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new codec for each row keeps one row's failure from affecting the next.
    ZlibBlockCodec codec(5);
    EXPECT_FALSE(Expand(codec, row.block));
    // The codec recovers at the next independent block.
    ReferenceStream fresh;
    EXPECT_EQ(ToBytes(Expand(codec, Block("zlic", 4000, fresh.Deflate(text)))), text);
  }
}

TEST(ZlibBlockCodecTest, ExpandedSizeLimitIsSettable) {
  ReferenceStream maker;
  const Bytes zeros(2u << 20, 0);
  const Bytes block = Block("zlic", 2u << 20, maker.Deflate(zeros));
  ZlibBlockCodec codec(5);
  // The limit is inclusive: the 2 MiB claim is refused at 1 MiB and accepted at exactly 2 MiB. The
  // same codec takes the same block after refusing it, because "zlic" restarts the stream.
  codec.SetMaxExpandedBytes(1u << 20);
  EXPECT_FALSE(Expand(codec, block));
  codec.SetMaxExpandedBytes(2u << 20);
  EXPECT_EQ(ToBytes(Expand(codec, block)), zeros);
}

TEST(ZlibBlockCodecTest, IncompressibleDataFitsItsOutputBuffer) {
  Bytes noise(256 * 1024);
  uint32_t x = 12345;
  for (uint8_t& b : noise) {
    // A linear congruential generator with a fixed seed, so each run sees the same noise. The
    // unsigned multiplication wraps by definition, and the top byte is used because the low bits
    // of such a generator repeat quickly.
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 24);
  }
  // Level 0 only stores the data, so the block comes out larger than its input and the output
  // buffer must have room for that overhead.
  for (int32_t level : {0, 1, 9}) {
    SCOPED_TRACE(level);
    ZlibBlockCodec sender(level), receiver(level);
    // Repeating the same noise does not make it compressible: deflate looks back at most 32 KiB
    // and the previous copy lies 256 KiB away. Later rounds therefore test the buffer size on a
    // continuing stream.
    for (int round = 0; round < 3; ++round) {
      const Bytes block = ToBytes(sender.CompressBlock(noise.data(), static_cast<uint32_t>(noise.size()), false));
      ASSERT_FALSE(block.empty());
      EXPECT_EQ(ToBytes(Expand(receiver, block)), noise);
    }
  }
}

TEST(ZlibBlockCodecTest, LevelIsClamped) {
  // Values outside zlib's 0 to 9 go to the nearest end, so a negative level means "store" and not
  // zlib's default, which is -1.
  EXPECT_EQ(ZlibBlockCodec(-3).Level(), 0);
  EXPECT_EQ(ZlibBlockCodec(12).Level(), 9);
}

}  // namespace
}  // namespace msgkit
