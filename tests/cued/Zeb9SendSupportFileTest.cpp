// Zeb9SendSupportFileTest.cpp — 'Cuek': support files sent to devices, and what Lemur controllers show.
#include "cued/Zeb9CueTestSupport.h"

#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/zlib/ZlibBlockCodec.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace msgkit::test {
namespace {

// Sends 'Cuek' requests to a session and checks both ends: the bytes that reach a loopback device,
// and the log lines and Lemur table the session is left with. StoreFile puts a file into the
// project, Request and Lemur build the command, and SendWithLoop lets the test play the device
// while the server's loop runs. In these requests "proto" 0 goes out by TCP, 1 by UDP, and 2 is
// the form that changes the Lemur table. Tests that look at logs or the table alone call Command
// directly, without a loop.
constexpr int kWaitMillis = 20'000;

// Byte i is (i * 7 + 3) mod 256, a pattern that repeats after 256 bytes. 1500 is no multiple of
// 256, so the second datagram starts with 7 where the first starts with 3, and swapped datagrams
// would show.
std::string FileBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 7 + 3);
  return bytes;
}

ByteBufferRef BytesBuffer(const std::string& bytes) {
  ByteBufferRef buffer = ObtainByteBufferFromPool(uint32_t(bytes.size()));
  EXPECT_TRUE(buffer);
  memcpy(buffer->GetBuffer(), bytes.data(), bytes.size());
  return buffer;
}

// poll also returns 1 when the peer has hung up, so a closed connection counts as readable and the
// recv after it returns 0. A timeout or an error gives false, which keeps a test from hanging.
bool DeviceReadable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, kWaitMillis) == 1;
}

bool LoggedLine(const msgkit_test::LogCapture& log, const std::string& text) {
  for (const std::string& line : log.lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

class SendSupportFileTest : public Zeb9CueProjectSessionTest {
 protected:
  // The content is stored compressed in the "sfd" node below the header, while the device is
  // expected to get the plain bytes. An ASSERT that fails here leaves this helper, not the calling
  // test.
  void StoreFile(int32_t id, const char* name, const std::string& content) {
    MessageRef header = ObtainMessageFromPool(kOrvSupportFileHeaderTypeCode);
    ASSERT_EQ(header->AppendString("o_name", String(name)), 0);
    Store("sfiles/" + std::to_string(id), header);
    ZlibBlockCodec codec(6);
    MessageRef sfd = ObtainMessageFromPool(0);
    ASSERT_EQ(sfd->AppendFlatReference("filedata", FlatCountableRef(codec.CompressBlock(*BytesBuffer(content), true))), 0);
    Store("sfiles/" + std::to_string(id) + "/sfd", sfd);
  }
  // Address and port travel as signed fields with the same bits: port 50000 is stored as -15536.
  // The title may be a wildcard pattern for a stored file's name.
  static MessageRef Request(int32_t protocol, uint32_t ip, uint16_t port, const char* title) {
    MessageRef m = ObtainMessageFromPool(MakeTypeCode("Cuek"));
    EXPECT_EQ(m->AppendInt32("proto", protocol), 0);
    EXPECT_EQ(m->AppendInt32("ip", int32_t(ip)), 0);
    EXPECT_EQ(m->AppendInt16("port", int16_t(port)), 0);
    EXPECT_EQ(m->AppendString("title", String(title)), 0);
    return m;
  }
  // The data comes inline, so no file has to be stored first. Kind 1 makes id a cue number, kind 2
  // a subcue number.
  static MessageRef Lemur(uint16_t port, int8_t kind, int16_t id) {
    MessageRef m = Request(2, kLoopbackIPAddress, port, "show.jzml");
    EXPECT_EQ(m->AppendInt8("lemura", kind), 0);
    EXPECT_EQ(m->AppendInt16("lemurid", id), 0);
    EXPECT_EQ(m->AppendFlatReference("filedata", FlatCountableRef(BytesBuffer("<JZML/>"))), 0);
    return m;
  }
  // Runs `command` with the server's loop running, until `done` says the device has it all.
  void SendWithLoop(const MessageRef& command, const std::function<void()>& receive) {
    LoopThread loop(*server_);
    loop.Start();
    ASSERT_TRUE(loop.RunOnLoop([&] { Command(command); }));
    // Runs on the test's own thread. An ASSERT that fails inside it returns from the lambda alone,
    // so the loop is still stopped below.
    receive();
    (void)loop.Stop();
  }
  // Port 0 lets the system pick a free port, which is returned for use in the request. The caller
  // closes the listener.
  uint16_t Listen(int* listener) {
    uint16_t port = 0;
    *listener = CreateListeningSocket(0, 20, &port, kLoopbackIPAddress);
    EXPECT_GE(*listener, 0);
    return port;
  }
};

TEST_F(SendSupportFileTest, StoredFileGoesOutByUdpInDatagramsOfAtMost1500Bytes) {
  const std::string content = FileBytes(3000);
  // Both names match "*.txt"; A.txt has to win by name although B.txt has the lower id.
  StoreFile(1, "B.txt", "other");
  StoreFile(2, "A.txt", content);
  const int receiver = OpenUDPSocket();
  ASSERT_GE(receiver, 0);
  uint16_t port = 0;
  // Bound before the command goes out, so that datagrams wait in the socket until they are read.
  ASSERT_EQ(BindDatagramSocket(receiver, 0, &port, kLoopbackIPAddress), 0);
  std::vector<size_t> sizes;
  std::string received;
  SendWithLoop(Request(1, kLoopbackIPAddress, port, "*.txt"), [&] {
    while (received.size() < content.size() && DeviceReadable(receiver)) {
      // Larger than 1500, so a datagram over the limit shows in sizes instead of being cut to a
      // length that looks right.
      char datagram[2048];
      const ssize_t got = recv(receiver, datagram, sizeof(datagram), 0);
      ASSERT_GT(got, 0);
      sizes.push_back(size_t(got));
      received.append(datagram, size_t(got));
    }
  });
  EXPECT_EQ(sizes, (std::vector<size_t>{1500, 1500}));
  EXPECT_EQ(received, content);
  CloseSocketDescriptor(receiver);
}

TEST_F(SendSupportFileTest, InlineDataGoesOutByTcpUnchangedAndTheConnectionCloses) {
  int listener = -1;
  const uint16_t port = Listen(&listener);
  const std::string content = FileBytes(5000);
  // No file of this name is stored, so the bytes have to come from "filedata".
  MessageRef command = Request(0, kLoopbackIPAddress, port, "absent.bin");
  ASSERT_EQ(command->AppendFlatReference("filedata", FlatCountableRef(BytesBuffer(content))), 0);
  std::string received;
  SendWithLoop(command, [&] {
    ASSERT_TRUE(DeviceReadable(listener));
    const int connection = AcceptConnection(listener);
    ASSERT_GE(connection, 0);
    // 5000 bytes don't fit into one chunk, so the body takes at least two reads.
    char chunk[4096];
    while (DeviceReadable(connection)) {
      const ssize_t got = recv(connection, chunk, sizeof(chunk), 0);
      if (got <= 0) break;  // closed after the last byte
      received.append(chunk, size_t(got));
    }
    close(connection);
  });
  EXPECT_EQ(received, content);
  CloseSocketDescriptor(listener);
}

TEST_F(SendSupportFileTest, RequestsThatSendNothingSayWhy) {
  StoreFile(1, "A.txt", "a");
  struct Case {
    const char* name;
    MessageRef command;
    const char* logged;
  };
  MessageRef missingTitle = Request(1, kLoopbackIPAddress, 9, "x");
  ASSERT_EQ(missingTitle->DeleteField(String("title")), 0);
  const Case cases[] = {
      {"no such file", Request(1, kLoopbackIPAddress, 9, "*.none"),
       "couldn't find support file to send (proto=1 ip=127.0.0.1 sendPort=9 fileName=[*.none])"},
      {"not an allowed client", Request(0, 0x08080808u, 9, "A.txt"), "not an allowed client address"},
      {"required field missing", missingTitle, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture per case keeps one case's lines from satisfying the next.
    msgkit_test::LogCapture log(kLogError);
    Command(c.command);
    if (c.logged != nullptr) EXPECT_TRUE(LoggedLine(log, c.logged));
    EXPECT_TRUE(session_->GetLemurTable().IsEmpty());
  }
}

// File and type names in these errors come from the client: each logs as one line, with
// what would end the line or drive a terminal written out.
TEST_F(SendSupportFileTest, ClientNamesInErrorsLogAsOneEscapedLine) {
  // The newline must come out as the four characters \x0a and the escape character as \x1b, with
  // the rest of the text unchanged.
  const char* const hostile = "x\n12:00:00 [C] forged\x1b[2J";
  const std::string escaped = "x\\x0a12:00:00 [C] forged\\x1b[2J";
  MessageRef unknownType = ObtainMessageFromPool(MakeTypeCode("Cueb"));
  ASSERT_EQ(unknownType->AppendString("ststr", String(hostile)), 0);
  struct Case {
    const char* name;
    MessageRef command;
    std::string logged;
  };
  const Case cases[] = {
      {"support file not found", Request(1, kLoopbackIPAddress, 9, hostile), "fileName=[" + escaped + "])"},
      {"support file for a stranger", Request(0, 0x08080808u, 9, hostile),
       "Refusing to send support file [" + escaped + "] to 8.8.8.8"},
      {"unknown subcue type", unknownType, "Couldn't find subcue type with name [" + escaped + "]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    msgkit_test::LogCapture log(kLogError);
    Command(c.command);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].find(c.logged), std::string::npos) << log.lines[0];
  }
}

TEST_F(SendSupportFileTest, LemurTableFollowsTheKindOfEachRequest) {
  int listener = -1;
  const uint16_t port = Listen(&listener);
  struct Step {
    int32_t protocol;
    int8_t kind;
    int16_t id;
    bool held;
    // The kind is in the upper 16 bits and the id in the lower: subcue 7 is (2 << 16) | 7 =
    // 131079.
    uint32_t value;
  };
  // The rows share one session and build on each other, so their order counts.
  const Step steps[] = {
      {2, 1, 12, true, (1u << 16) | 12},  // shows cue 12
      {2, 127, 99, true, (1u << 16) | 12},  // unchanged
      {2, 2, 7, true, (2u << 16) | 7},   // now subcue 7
      {1, 0, 0, true, (2u << 16) | 7},   // UDP never touches the table
      {2, 0, 0, false, 0},               // forgotten
  };
  for (const Step& s : steps) {
    MessageRef command = Lemur(port, s.kind, s.id);
    // Lemur sets "proto" to 2. The UDP row needs 1, and its kind 0 would remove the entry if it
    // were sent with 2.
    ASSERT_EQ(command->OverwriteInt32(false, "proto", s.protocol), 0);
    Command(command);
    const uint32_t* value = session_->GetLemurTable().GetValuePointer(kLoopbackIPAddress);
    ASSERT_EQ(value != nullptr, s.held) << int(s.kind);
    if (value != nullptr) EXPECT_EQ(*value, s.value);
  }
  CloseSocketDescriptor(listener);
}

TEST_F(SendSupportFileTest, ARestartedLemurRecallsWhatItShows) {
  int listener = -1;
  const uint16_t port = Listen(&listener);
  Command(Lemur(port, 1, 12));
  msgkit_test::LogCapture log(kLogInfo);
  session_->HandleLemurOnline(kLoopbackIPAddress);
  EXPECT_TRUE(LoggedLine(log, "A Lemur has come online at 127.0.0.1."));
  EXPECT_TRUE(LoggedLine(log, "Lemur at 127.0.0.1 has been restarted, recalling cue #12"));

  Command(Lemur(port, 2, 7));
  log.lines.clear();
  session_->HandleLemurOnline(kLoopbackIPAddress);
  EXPECT_TRUE(LoggedLine(log, "recalling subcue #7"));

  // Without this the recall lines from above would still be there and the check for no "recalling"
  // would fail.
  log.lines.clear();
  session_->HandleLemurOnline(0x7F000002u);  // not in the table
  EXPECT_TRUE(LoggedLine(log, "A Lemur has come online at 127.0.0.2."));
  EXPECT_FALSE(LoggedLine(log, "recalling"));
  CloseSocketDescriptor(listener);
}

}  // namespace
}  // namespace msgkit::test
