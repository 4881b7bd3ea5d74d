// ZLibUtilityFunctionsTest.cpp — "_zlib" compressed Messages: when they are made, Python as peer, hostile blocks.
#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include "msgkit/message/Message.h"
#include "msgkit/system/ProcessMutex.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZlibBlockCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using msgkit::ByteBufferRef;
using msgkit::Message;
using msgkit::MessageRef;
using msgkit::MakeTypeCode;

constexpr uint32_t kQgui = MakeTypeCode("qgui");

// Three tiny fields leave compression nothing to gain, so CompressMessage hands this Message back
// unless it is forced.
MessageRef SmallMessage() {
  MessageRef message = msgkit::ObtainMessageFromPool(kQgui);
  // The ASSERT macros return without a value and can't be used in a function that returns one, so
  // the helpers here check with EXPECT.
  EXPECT_EQ(message->AppendInt32("a", 1), 0);
  EXPECT_EQ(message->AppendString("b", "two"), 0);
  EXPECT_EQ(message->AppendBool("c", true), 0);
  return message;
}

// A Message that compresses well: repeated text and a run of zero bytes.
MessageRef LargeMessage() {
  MessageRef message = msgkit::ObtainMessageFromPool(MakeTypeCode("sub1"));
  // 200 strings of 22 characters and the 20000 zeros below make at least 24400 bytes before any
  // field overhead.
  for (int i = 0; i < 200; ++i) EXPECT_EQ(message->AppendString("names", "channel strip settings"), 0);
  std::vector<uint8_t> zeros(20000, 0);
  EXPECT_EQ(message->AppendTypedData("blob", zeros.data(), static_cast<uint32_t>(zeros.size()), msgkit::kRawTypeCode), 0);
  MessageRef inner = msgkit::ObtainMessageFromPool(7);
  EXPECT_EQ(inner->AppendInt64("when", 1234567890123ll), 0);
  EXPECT_EQ(message->AppendMessage("inner", inner), 0);
  return message;
}

// Wraps arbitrary bytes as the "_zlib" field without going through CompressMessage, so tests can
// hand DecompressMessage damaged blocks or ones that Python wrote.
MessageRef CarrierOf(uint32_t what, const std::string& blockBytes) {
  MessageRef carrier = msgkit::ObtainMessageFromPool(what);
  const ByteBufferRef block = msgkit::ObtainByteBufferFromPool(
      static_cast<uint32_t>(blockBytes.size()), reinterpret_cast<const uint8_t*>(blockBytes.data()));
  EXPECT_TRUE(block);
  EXPECT_EQ(carrier->AppendFlatReference(msgkit::kZlibFieldName, block), 0);
  return carrier;
}

// Copies the raw "_zlib" value out, so the result may outlive the Message it came from. A Message
// without such a value gives an empty string.
std::string ZlibBytes(const Message& compressed) {
  const void* data = nullptr;
  uint32_t size = 0;
  if (compressed.LocateItemData(msgkit::kZlibFieldName, msgkit::kRawTypeCode, data, &size) != 0) return {};
  return std::string(static_cast<const char*>(data), size);
}

// The flattened form of a Message, which is exactly what the zlib stream in a block has to expand
// to. The string gets its full size first, as Flatten writes straight into it.
std::string FlattenedText(const Message& message) {
  std::string bytes(message.FlattenedSize(), '\0');
  message.Flatten(reinterpret_cast<uint8_t*>(bytes.data()));
  return bytes;
}

// Scratch files for the Python peer, removed with the fixture.
class ZLibUtilityFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/h6-zlib-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    const std::string command = "rm -rf '" + folder_ + "'";
    (void)system(command.c_str());  // best effort cleanup
  }
  std::string Path(const char* leaf) const { return folder_ + "/" + leaf; }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    // The stream closes when the function returns, so the bytes are in the file before a script or
    // a later read opens it. Binary mode keeps them unaltered.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static std::string ReadFile(const std::string& path) {
    // A file that can't be opened reads as an empty string. A test that expects a refusal must
    // therefore first assert that the script which makes the file succeeded.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Runs a Python 3 script with the scratch folder as its only argument; its exit code.
  int RunPython(const std::string& script) const {
    // Each run overwrites the same peer.py, which stays in the scratch folder until TearDown.
    const std::string scriptPath = Path("peer.py");
    WriteFile(scriptPath, script);
    const std::string command = std::string(SONAVO_PYTHON3) + " '" + scriptPath + "' '" + folder_ + "'";
    const int status = system(command.c_str());
    // A failed Python assert ends the script with a nonzero code. A shell that did not exit
    // normally gives -1, so 0 means that the script ran to its end.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string folder_;
};

TEST_F(ZLibUtilityFunctionsTest, KeepsSmallMessageUnlessForced) {
  const MessageRef message = SmallMessage();
  EXPECT_EQ(msgkit::CompressMessage(message, 9, false), message);  // not smaller: the same Message

  const MessageRef forced = msgkit::CompressMessage(message, 9, true);
  ASSERT_TRUE(forced);
  EXPECT_NE(forced, message);
  EXPECT_EQ(forced->what, kQgui);
  EXPECT_EQ(forced->GetNumFields(), 1u);
  EXPECT_TRUE(forced->HasField(msgkit::kZlibFieldName, msgkit::kRawTypeCode));
}

TEST_F(ZLibUtilityFunctionsTest, CompressesLargeMessageAndExpandsItBack) {
  const MessageRef message = LargeMessage();
  // -3 behaves as 0 and 42 as 9. Compression is not forced here, so the result may be the original
  // Message, and the round trip has to hold for that too.
  for (int32_t level : {-3, 0, 1, 6, 9, 42}) {  // levels outside 0..9 are clamped
    SCOPED_TRACE(level);
    const MessageRef compressed = msgkit::CompressMessage(message, level, false);
    ASSERT_TRUE(compressed);
    // Level 0 stores the data without shrinking it, so neither a new Message nor a smaller size
    // can be expected for -3 and 0.
    if (level > 0) {
      EXPECT_NE(compressed, message);
      // The original is at least 24400 bytes, so the bound is never tighter than 6100 bytes.
      EXPECT_LT(compressed->FlattenedSize(), message->FlattenedSize() / 4);
    }
    const MessageRef expanded = msgkit::DecompressMessage(compressed);
    ASSERT_TRUE(expanded);
    EXPECT_TRUE(expanded->EqualsMessage(*message));
  }
}

TEST_F(ZLibUtilityFunctionsTest, PassesThroughWhatItNeedNotTouch) {
  // An empty reference gives an empty reference back, even when compression is forced.
  EXPECT_FALSE(msgkit::CompressMessage(MessageRef(), 6, true));
  EXPECT_FALSE(msgkit::DecompressMessage(MessageRef()));

  const MessageRef plain = SmallMessage();
  EXPECT_EQ(msgkit::DecompressMessage(plain), plain);

  const MessageRef compressed = msgkit::CompressMessage(LargeMessage(), 6, true);
  ASSERT_TRUE(compressed);
  EXPECT_EQ(msgkit::CompressMessage(compressed, 6, true), compressed);  // already has "_zlib"

  // The two directions look at different things. The field name alone stops CompressMessage,
  // whatever its type, while DecompressMessage looks for a value it can read as raw bytes and
  // otherwise returns its input.
  MessageRef stringZlib = SmallMessage();
  ASSERT_EQ(stringZlib->AppendString(msgkit::kZlibFieldName, "not a block"), 0);
  EXPECT_EQ(msgkit::CompressMessage(stringZlib, 6, true), stringZlib);
  EXPECT_EQ(msgkit::DecompressMessage(stringZlib), stringZlib);  // no raw value to expand
}

TEST_F(ZLibUtilityFunctionsTest, UsesCarriersWhatCodeAndDropsItsOtherFields) {
  // The inner Message says what-code 0; the carrier's "qgui" wins.
  MessageRef inner = LargeMessage();
  // The code is changed before compressing, so 0 is what gets packed into the block. The carrier's
  // code is then set afterwards, outside the compressed bytes.
  inner->what = 0;
  MessageRef carrier = msgkit::CompressMessage(inner, 6, true);
  ASSERT_TRUE(carrier);
  carrier->what = kQgui;
  ASSERT_EQ(carrier->AppendString("extra", "dropped"), 0);

  const MessageRef expanded = msgkit::DecompressMessage(carrier);
  ASSERT_TRUE(expanded);
  EXPECT_EQ(expanded->what, kQgui);
  EXPECT_FALSE(expanded->HasField("extra"));
  EXPECT_TRUE(expanded->HasField("blob", msgkit::kRawTypeCode));
}

TEST_F(ZLibUtilityFunctionsTest, RefusesBadCarriers) {
  // The compressed Message is a temporary that is gone after this statement; the string holds its
  // own copy of the block.
  const std::string good = ZlibBytes(*msgkit::CompressMessage(LargeMessage(), 6, true));
  // Makes sure the edits below hit real data. With 41 bytes the damage loop would change offsets
  // 12, 19, 26, 33 and 40, and half the block would still hold the 8-byte header and some of the
  // stream.
  ASSERT_GT(good.size(), 40u);
  std::string damaged = good;
  // Starting at 12 leaves the magic, the size claim and the first four stream bytes intact, so the
  // damage lies in the compressed data and not in the header.
  for (size_t i = 12; i < damaged.size(); i += 7) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
  std::string truncated = good.substr(0, good.size() / 2);
  std::string overclaim = good;
  // Byte 4 is the lowest byte of the little-endian size. Adding 1 claims one byte more, or 255
  // fewer if it was 255 and wraps; the claim is wrong either way.
  overclaim[4] = static_cast<char>(overclaim[4] + 1);  // expanded size off by one
  std::string noMagic = good;
  noMagic[0] = 'X';

  // A block that inflates fine but to bytes that are no flattened Message.
  const std::string text = "this is not a flattened message";
  msgkit::ZlibBlockCodec codec(6);
  const ByteBufferRef notMessage =
      codec.CompressBlock(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), true);
  // The table below dereferences this buffer, so the test must stop here if it is missing.
  ASSERT_TRUE(notMessage);

  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case kCases[] = {
      {"DamagedData", damaged},
      {"Truncated", truncated},
      {"SizeClaimWrong", overclaim},
      {"NoMagic", noMagic},
      {"HeaderOnly", good.substr(0, 8)},
      {"Empty", ""},
      {"NotAMessage", std::string(reinterpret_cast<const char*>(notMessage->GetBuffer()), notMessage->GetNumBytes())},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(msgkit::DecompressMessage(CarrierOf(kQgui, row.bytes)));
  }

  // Unlike the string under "_zlib", which passes through unchanged, a Message stored there makes
  // the call fail with an empty reference.
  MessageRef messageValue = msgkit::ObtainMessageFromPool(kQgui);
  ASSERT_EQ(messageValue->AppendMessage(msgkit::kZlibFieldName, SmallMessage()), 0);
  EXPECT_FALSE(msgkit::DecompressMessage(messageValue));  // a value, but no byte buffer
}

TEST_F(ZLibUtilityFunctionsTest, RefusesExpansionPastTheLimit) {
  const MessageRef message = LargeMessage();
  const MessageRef compressed = msgkit::CompressMessage(message, 9, true);
  ASSERT_TRUE(compressed);
  // The limit is shared state outside this test, so it is saved and put back. The checks in
  // between are EXPECTs, which do not return early and skip the restore.
  const uint32_t saved = msgkit::MaxExpandedMessageBytes();
  msgkit::SetMaxExpandedMessageBytes(message->FlattenedSize() - 1);
  EXPECT_FALSE(msgkit::DecompressMessage(compressed));
  // The limit is inclusive: a Message of exactly that many bytes still expands, and the call above
  // shows that one byte less refuses it.
  msgkit::SetMaxExpandedMessageBytes(message->FlattenedSize());
  EXPECT_TRUE(msgkit::DecompressMessage(compressed));
  msgkit::SetMaxExpandedMessageBytes(saved);
}

TEST_F(ZLibUtilityFunctionsTest, RefusesDecompressionBombs) {
  // Python deflates 200 MiB of zeros (about 200 KB): once with an honest size claim and
  // once claiming 100 bytes. Neither may be inflated past the 64 MiB limit.
  ASSERT_EQ(RunPython(R"PY(
import sys, zlib, struct
folder = sys.argv[1]
c = zlib.compressobj(9)
data = b''.join(c.compress(bytes(1 << 20)) for _ in range(200)) + c.flush(zlib.Z_SYNC_FLUSH)
open(folder + '/honest', 'wb').write(b'cilz' + struct.pack('<i', 200 << 20) + data)
open(folder + '/liar', 'wb').write(b'cilz' + struct.pack('<i', 100) + data)
)PY"),
            0);
  // "honest" claims 209715200 bytes, over the limit of 67108864, so its header is enough to refuse
  // it. "liar" claims 100, which is within the limit, so only the data it inflates to can give it
  // away.
  for (const char* leaf : {"honest", "liar"}) {
    SCOPED_TRACE(leaf);
    EXPECT_FALSE(msgkit::DecompressMessage(CarrierOf(kQgui, ReadFile(Path(leaf)))));
  }
}

TEST_F(ZLibUtilityFunctionsTest, PythonInflatesOurPayload) {
  const MessageRef message = LargeMessage();
  const MessageRef compressed = msgkit::CompressMessage(message, 9, true);
  ASSERT_TRUE(compressed);
  // Both files must exist before the script starts. It reads the stream with decompressobj, which
  // unlike zlib.decompress does not insist on a finished stream.
  WriteFile(Path("block"), ZlibBytes(*compressed));
  WriteFile(Path("flat"), FlattenedText(*message));
  // The block is "zlic" (little-endian, so "cilz" in bytes), the expanded size, then a
  // zlib stream that Python inflates to exactly the flattened Message.
  EXPECT_EQ(RunPython(R"PY(
import sys, zlib, struct
folder = sys.argv[1]
block = open(folder + '/block', 'rb').read()
flat = open(folder + '/flat', 'rb').read()
assert block[:4] == b'cilz', block[:4]
assert struct.unpack('<i', block[4:8])[0] == len(flat)
assert flat[:4] == b'00MP'
d = zlib.decompressobj()
out = d.decompress(block[8:])
assert out == flat, (len(out), len(flat))
)PY"),
            0);
}

TEST_F(ZLibUtilityFunctionsTest, ReadsPayloadPythonCompressed) {
  const MessageRef message = LargeMessage();
  WriteFile(Path("flat"), FlattenedText(*message));
  // Z_SYNC_FLUSH pushes out all data but writes no end-of-stream mark, so DecompressMessage has to
  // accept a stream that stops once the claimed size is reached.
  ASSERT_EQ(RunPython(R"PY(
import sys, zlib, struct
folder = sys.argv[1]
flat = open(folder + '/flat', 'rb').read()
c = zlib.compressobj(3)
data = c.compress(flat) + c.flush(zlib.Z_SYNC_FLUSH)
open(folder + '/block', 'wb').write(b'cilz' + struct.pack('<i', len(flat)) + data)
)PY"),
            0);
  // Expansion takes the what-code from the carrier, so the carrier needs the original's code to
  // give the same Message back.
  const MessageRef expanded = msgkit::DecompressMessage(CarrierOf(message->what, ReadFile(Path("block"))));
  ASSERT_TRUE(expanded);
  EXPECT_TRUE(expanded->EqualsMessage(*message));
}

TEST_F(ZLibUtilityFunctionsTest, SharedCodecsServeManyThreads) {
  constexpr int kThreads = 6;
  // Each thread counts in its own slot and the main thread reads the slots only after the joins,
  // so no lock is needed.
  int failures[kThreads] = {};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      const MessageRef message = LargeMessage();  // Messages are used by one thread at a time
      for (int i = 0; i < 20; ++i) {
        // The six threads use levels 1, 2, 3, 1, 2, 3, so two threads work at each level.
        const MessageRef compressed = msgkit::CompressMessage(message, t % 3 + 1, true);
        const MessageRef expanded = msgkit::DecompressMessage(compressed);
        // The empty reference is tested first, because EqualsMessage is called through it.
        if (!expanded || !expanded->EqualsMessage(*message)) ++failures[t];
      }
    });
  }
  // Joining comes before the counters are read and before they go out of scope. Destroying a
  // thread that is still joinable would end the whole program.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
