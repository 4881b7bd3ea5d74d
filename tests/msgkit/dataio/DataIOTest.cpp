// DataIOTest.cpp — memory, file and socket data I/O, and flattened objects through them.
#include "msgkit/dataio/DataIO.h"

#include "msgkit/dataio/FileDataIO.h"
#include "msgkit/dataio/MemoryBufferDataIO.h"
#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/dataio/UDPSocketDataIO.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/String.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace msgkit {
namespace {

// Checks the data streams against real memory, files and sockets, then sends flattened objects
// through memory streams. The tests pin down one convention for reads: a positive count is data, 0
// means a non-blocking socket has nothing yet, and -1 means end, closed or failed. Position and
// length belong to memory and file streams, while the TCP stream refuses a seek. Fixtures create a
// fresh temporary file or socket pair for each test.
TEST(MemoryBufferDataIOTest, ReadStopsAtTheRegionEnd) {
  const uint8_t source[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  MemoryBufferDataIO io(source, sizeof(source), nullptr, 0);
  uint8_t out[20] = {};
  EXPECT_EQ(io.Read(out, 20), 10);
  EXPECT_EQ(memcmp(out, source, 10), 0);
  EXPECT_EQ(io.Read(out, 20), -1);
  EXPECT_EQ(io.Write(out, 1), -1);  // no write region
}

// The limit applies to a single Read or Write, and ReadAll and WriteAll repeat calls until they
// are done or the region ends. Here Read gives 2 of 5 bytes, and ReadAll fetches the other 3 in
// more than one piece.
TEST(MemoryBufferDataIOTest, PerCallLimitCutsTransfers) {
  const uint8_t source[5] = {'a', 'b', 'c', 'd', 'e'};
  uint8_t sink[5] = {};
  MemoryBufferDataIO io(source, sizeof(source), sink, sizeof(sink));
  io.SetReadLimitPerCall(2);
  io.SetWriteLimitPerCall(3);
  uint8_t out[5];
  EXPECT_EQ(io.Read(out, 5), 2);
  EXPECT_EQ(io.ReadAll(out + 2, 3), 3u);
  EXPECT_EQ(memcmp(out, "abcde", 5), 0);
  EXPECT_EQ(io.Write(source, 5), 3);
  EXPECT_EQ(io.WriteAll(source + 3, 5), 2u);  // the region is full after two more
  EXPECT_EQ(memcmp(sink, "abcde", 5), 0);
}

TEST(MemoryBufferDataIOTest, SeekMovesEachRegionThatAcceptsThePosition) {
  const uint8_t source[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  uint8_t sink[4] = {};
  MemoryBufferDataIO io(source, sizeof(source), sink, sizeof(sink));
  // For the 10-byte read region this is 10 - 3 = 7, and for the 4-byte write region 4 - 3 = 1.
  ASSERT_EQ(io.Seek(3, DataIO::kSeekEnd), 0);  // 3 before the end of each region
  EXPECT_EQ(io.ReadPosition(), 7);
  EXPECT_EQ(io.WritePosition(), 1);
  ASSERT_EQ(io.Seek(8, DataIO::kSeekSet), 0);  // past the write region: only the read moves
  EXPECT_EQ(io.ReadPosition(), 8);
  EXPECT_EQ(io.WritePosition(), 1);
  // A seek fails only when neither region accepts it: 11 is past both ends, and going back 20 from
  // 8 or from 1 lands before both starts.
  EXPECT_EQ(io.Seek(11, DataIO::kSeekSet), -1);
  EXPECT_EQ(io.Seek(-20, DataIO::kSeekCurrent), -1);
  EXPECT_EQ(io.Seek(0, 7), -1);
  // With both regions present, the read region answers: its position is 8 while the write position
  // is 1. The three refused seeks moved nothing.
  EXPECT_EQ(io.Position(), 8);
  EXPECT_EQ(io.Length(), 10);
  EXPECT_EQ(io.Position(), 8);
  io.CloseStream();
  EXPECT_EQ(io.Position(), -1);
}

class FileDataIOTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkstemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/h5-filedataio-XXXXXX";
    const int fd = mkstemp(pattern);
    ASSERT_GE(fd, 0);
    path_ = pattern;
    std::vector<uint8_t> bytes(1000);
    // Each byte is its offset modulo 256, so a byte read back shows where the file position was:
    // offset 10 holds 10, offset 256 holds 0 again.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), 1000);
    close(fd);
  }
  void TearDown() override { unlink(path_.c_str()); }
  std::string path_;
};

TEST_F(FileDataIOTest, LengthLeavesThePositionAlone) {
  DataIORef io(NewObject<FileDataIO>(fopen(path_.c_str(), "rb")));
  ASSERT_TRUE(io);
  ASSERT_EQ(io->Seek(10, DataIO::kSeekSet), 0);
  EXPECT_EQ(io->Length(), 1000);
  EXPECT_EQ(io->Position(), 10);
  uint8_t b = 0;
  // Reading a byte checks the real file position, which a remembered number in Position could
  // hide.
  EXPECT_EQ(io->Read(&b, 1), 1);
  EXPECT_EQ(b, 10);
}

TEST_F(FileDataIOTest, ReadAtEndOfFileIsAnError) {
  FileDataIO io(fopen(path_.c_str(), "rb"));
  ASSERT_EQ(io.Seek(0, DataIO::kSeekEnd), 0);
  uint8_t b;
  EXPECT_EQ(io.Read(&b, 1), -1);
  io.CloseStream();
  EXPECT_EQ(io.Read(&b, 1), -1);
  EXPECT_EQ(io.Position(), -1);
  EXPECT_EQ(io.Seek(0, DataIO::kSeekSet), -1);
}

// A socket pair where one end is wrapped and the other is the peer.
class TCPSocketDataIOTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CreateConnectedSocketPair(&ours_, &peer_, true), 0); }
  // Closes the peer end only, because each test hands ours_ to the TCPSocketDataIO it creates.
  void TearDown() override { CloseSocketDescriptor(peer_); }
  int32_t ours_ = -1, peer_ = -1;
};

TEST_F(TCPSocketDataIOTest, NonBlockingReadOfNothingIsZeroAndClosedPeerIsError) {
  TCPSocketDataIO io(ours_, false);
  EXPECT_FALSE(io.IsBlocking());
  uint8_t buffer[8];
  EXPECT_EQ(io.Read(buffer, sizeof(buffer)), 0);
  ASSERT_EQ(SendSocketData(peer_, reinterpret_cast<const uint8_t*>("hi"), 2, true), 2);
  EXPECT_EQ(io.ReadAll(buffer, 2), 2u);
  CloseSocketDescriptor(peer_);
  // TearDown closes peer_ too. Without this reset it would close the same descriptor number twice,
  // and that number may by then belong to something else.
  peer_ = -1;
  EXPECT_EQ(io.Read(buffer, sizeof(buffer)), -1);
}

TEST_F(TCPSocketDataIOTest, StreamHasNoPositionAndAThreeMinuteStallLimit) {
  TCPSocketDataIO io(ours_, true);
  EXPECT_EQ(io.Length(), -1);
  EXPECT_EQ(io.Seek(0, DataIO::kSeekSet), -1);
  // The limit is in microseconds: 3 * 60 * 1,000,000 = 180,000,000.
  EXPECT_EQ(io.OutputStallLimit(), 180'000'000u);
  EXPECT_EQ(io.SelectSocket(), ours_);
}

TEST_F(TCPSocketDataIOTest, CloseStreamClosesTheSocketAndLaterCallsFail) {
  TCPSocketDataIO io(ours_, true);
  io.CloseStream();
  EXPECT_EQ(io.SelectSocket(), -1);
  io.FlushPendingOutput();  // does nothing on a closed stream
  uint8_t b = 0;
  EXPECT_EQ(io.Write(&b, 1), -1);
  EXPECT_EQ(io.Read(&b, 1), -1);
  // The peer sees the connection end.
  EXPECT_EQ(ReceiveSocketData(peer_, &b, 1, true), -1);
}

TEST(TCPSocketDataIOFlushTest, FlushPushesDataOutAndLeavesNagleOn) {
  uint16_t port = 0;
  // Port 0 lets the system pick a free port, which comes back in port for the client to use.
  const int32_t listener = CreateListeningSocket(0, 1, &port, kLoopbackIPAddress);
  ASSERT_GE(listener, 0);
  // Connecting before the accept works on one thread because the listening socket queues the
  // connection.
  const int32_t client = ConnectToAddress(kLoopbackIPAddress, port);
  ASSERT_GE(client, 0);
  const int32_t server = AcceptConnection(listener);
  CloseSocketDescriptor(listener);
  ASSERT_GE(server, 0);
  TCPSocketDataIO io(client, true);
  ASSERT_EQ(io.Write(reinterpret_cast<const uint8_t*>("tail"), 4), 4);
  io.FlushPendingOutput();
  // Starts at a value that is neither on nor off, so the checks cannot pass on an untouched
  // variable.
  int noDelay = -1;
  socklen_t len = sizeof(noDelay);
  ASSERT_EQ(getsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, &len), 0);
  EXPECT_EQ(noDelay, 0);  // Nagle is on again after the flush
  uint8_t buffer[4];
  EXPECT_EQ(ReceiveSocketData(server, buffer, 4, true), 4);
  ASSERT_EQ(io.SetNagleEnabled(false), 0);
  ASSERT_EQ(getsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, &len), 0);
  EXPECT_EQ(noDelay, 1);
  io.FlushPendingOutput();  // Nagle off: nothing to toggle
  ASSERT_EQ(getsockopt(client, IPPROTO_TCP, TCP_NODELAY, &noDelay, &len), 0);
  EXPECT_EQ(noDelay, 1);
  CloseSocketDescriptor(server);
}

TEST(UDPSocketDataIOTest, DatagramsGoToTheConnectedTarget) {
  const int32_t receiver = OpenUDPSocket();
  ASSERT_GE(receiver, 0);
  uint16_t port = 0;
  // The receiver is bound first because the sender needs the port number chosen here.
  ASSERT_EQ(BindDatagramSocket(receiver, 0, &port, kLoopbackIPAddress), 0);
  const int32_t sender = OpenUDPSocket();
  ASSERT_GE(sender, 0);
  ASSERT_EQ(ConnectUDPSocketTarget(sender, kLoopbackIPAddress, port), 0);
  UDPSocketDataIO out(sender, true);
  UDPSocketDataIO in(receiver, true);
  ASSERT_EQ(out.Write(reinterpret_cast<const uint8_t*>("datagram"), 8), 8);
  uint8_t buffer[64];
  // One read returns one datagram, so the count is 8 although the buffer holds 64.
  ASSERT_EQ(in.Read(buffer, sizeof(buffer)), 8);
  EXPECT_EQ(memcmp(buffer, "datagram", 8), 0);
}

TEST(FlattenableDataIOTest, WritesSizeHeaderThenFlattenedBytes) {
  const String text(std::string(299, 'x').c_str());  // flattens to 300 bytes
  // The filler is not zero, so the check of sink[303] proves that the terminating zero was really
  // written.
  std::vector<uint8_t> sink(400, 0xEE);
  MemoryBufferDataIO io(nullptr, 0, sink.data(), static_cast<uint32_t>(sink.size()));
  ASSERT_EQ(WriteFlattenableToDataIO(text, io, true), 0);
  // 4 header bytes plus 300 flattened bytes. The text fills offsets 4 to 302, and its terminating
  // zero is at 303.
  EXPECT_EQ(io.WritePosition(), 304);
  const uint8_t header[4] = {0x2C, 0x01, 0x00, 0x00};  // 300, little-endian
  EXPECT_EQ(memcmp(sink.data(), header, 4), 0);
  EXPECT_EQ(sink[4], 'x');
  EXPECT_EQ(sink[302], 'x');
  EXPECT_EQ(sink[303], 0);

  MemoryBufferDataIO back(sink.data(), 304, nullptr, 0);
  String read;
  // With -1 as the size, the length is taken from the stream's own header, and 1000 is the largest
  // length accepted.
  ASSERT_EQ(ReadFlattenableFromDataIO(read, back, -1, 1000), 0);
  EXPECT_EQ(read.Length(), 299u);
}

TEST(FlattenableDataIOTest, RefusesSizeHeaderAboveLimitWithoutReadingOn) {
  const uint8_t bytes[8] = {101, 0, 0, 0, 'a', 'b', 'c', 0};
  MemoryBufferDataIO io(bytes, sizeof(bytes), nullptr, 0);
  String read;
  EXPECT_EQ(ReadFlattenableFromDataIO(read, io, -1, 100), -1);
  // The header says 101 against a limit of 100. Position 4 shows that the header was consumed and
  // the body left unread.
  EXPECT_EQ(io.ReadPosition(), 4);
}

TEST(FlattenableDataIOTest, ShortStreamFails) {
  // The header promises 10 bytes, which the limit of 100 allows, but only 2 follow. The failure
  // therefore comes from the missing data and not from the limit.
  const uint8_t bytes[6] = {10, 0, 0, 0, 'a', 'b'};
  MemoryBufferDataIO io(bytes, sizeof(bytes), nullptr, 0);
  String read;
  EXPECT_EQ(ReadFlattenableFromDataIO(read, io, -1, 100), -1);
}

}  // namespace
}  // namespace msgkit
