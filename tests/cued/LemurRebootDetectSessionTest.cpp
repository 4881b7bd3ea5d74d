// LemurRebootDetectSessionTest.cpp — Lemur restart answers, the project-upload packet, and a restart repaired over loopback.
#include "cued/LemurRebootDetectSession.h"

#include "cued/SendSupportFileSession.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace msgkit::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}
Bytes Zeros(size_t count) { return Bytes(count, 0); }
Bytes BigEndian(uint32_t value) {
  return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

// "/lemur" ",sii" "<string>" <first> <second>, as a Lemur sends it.
Bytes LemurAnswer(const std::string& text, uint32_t first, uint32_t second) {
  Bytes padded = Text(text);
  padded.resize((text.size() / 4 + 1) * 4, 0);
  return Cat({Text("/lemur"), Zeros(2), Text(",sii"), Zeros(4), padded, BigEndian(first), BigEndian(second)});
}

TEST(LemurRestartAnswerTest, TriggersOnlyOnAWellFormedAnswerWithZeroSecondInteger) {
  const Bytes answer = LemurAnswer("Lemur-1", 7, 0);
  Bytes badPadding = LemurAnswer("ab", 7, 0);
  badPadding[19] = 'x';  // "ab", its terminating zero at 18, then padding that is no zero
  struct Row {
    const char* name;
    Bytes bytes;
    bool triggers;
  };
  const std::vector<Row> rows = {
      {"Restarted", answer, true},
      {"AfterOtherBytes", Cat({Text("junk"), answer}), true},
      {"FirstIntegerIgnored", LemurAnswer("x", 0xFFFFFFFF, 0), true},
      {"StringOfFourCharacters", LemurAnswer("abcd", 1, 0), true},
      {"Running", LemurAnswer("Lemur-1", 7, 1), false},
      {"SecondIntegerHighByte", LemurAnswer("Lemur-1", 7, 0x01000000), false},
      {"OneIntegerOnly", Bytes(answer.begin(), answer.end() - 4), false},
      {"StringPastTheEnd", Cat({Text("/lemur"), Zeros(2), Text(",sii"), Zeros(4), Text("abc")}), false},
      {"PaddingNotZero", badPadding, false},
      {"OtherAddress", Cat({Text("/lemux"), Zeros(2), Text(",sii"), Zeros(4), Text("a"), Zeros(3), Zeros(8)}), false},
      {"OtherTypeTags", Cat({Text("/lemur"), Zeros(2), Text(",sif"), Zeros(4), Text("a"), Zeros(3), Zeros(8)}), false},
      {"Ping", Cat({Text("/lemur"), Zeros(2)}), false},
      {"Empty", Bytes(), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(IsLemurRestartAnswer(row.bytes.data(), static_cast<uint32_t>(row.bytes.size())), row.triggers);
  }
}

Bytes PacketBytes(const ByteBufferRef& packet) {
  return packet ? Bytes(packet->GetBuffer(), packet->GetBuffer() + packet->GetNumBytes()) : Bytes();
}

// Length word, "/jzml" and ",b" padded, the blob length, then the blob text and data padded to 4.
Bytes ExpectedPacket(const std::string& blobText, const Bytes& data) {
  const size_t unpadded = 20 + blobText.size() + data.size();
  const size_t padding = (4 - unpadded % 4) % 4;
  return Cat({BigEndian(uint32_t(unpadded + padding - 4)), Text("/jzml"), Zeros(3), Text(",b"), Zeros(2),
              BigEndian(uint32_t(blobText.size() + data.size())), Text(blobText), data, Zeros(padding)});
}

TEST(LemurProjectPacketTest, WrapsTheProjectInTheUploadMessage) {
  const std::string start = "<RESET/><OSC request=\"1\">";
  ByteBufferRef data = ObtainByteBufferFromPool(5);
  ASSERT_TRUE(data);
  memcpy(data->GetBuffer(), "\x01\x02\x03\x04\x05", 5);
  struct Row {
    const char* name;
    const char* fileName;
    const ByteBuffer* data;
    uint32_t oscAddress;
    uint16_t oscPort;
    Bytes expected;
  };
  const std::vector<Row> rows = {
      {"Probe", "(no project sent)", nullptr, 0, 0,
       ExpectedPacket(start + "<PROJECT title=\"(no project sent)\" version=\"1620\">\n", Bytes())},
      {"TitleCutAtJzml", "show.jzml", data.GetItem(), 0, 0,
       ExpectedPacket(start + "<PROJECT title=\"show\" version=\"1620\">\n", Bytes{1, 2, 3, 4, 5})},
      {"OscTarget", "pad.jzml.bak", nullptr, 0x0A000002, 14005,
       ExpectedPacket(start +
                          "<OSC target=\"0\" name=\"Default\" ip=\"10.0.0.2\" port=\"14005\" flags=\"0\"/>"
                          "<SYNCHRO mode=\"0\"/><PROJECT title=\"pad\" version=\"1620\">\n",
                      Bytes())},
      {"TargetNeedsBoth", "x", nullptr, 0x0A000002, 0,
       ExpectedPacket(start + "<PROJECT title=\"x\" version=\"1620\">\n", Bytes())},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes got = PacketBytes(BuildLemurProjectPacket(String(row.fileName), row.data, row.oscAddress, row.oscPort));
    EXPECT_EQ(got.size() % 4, 0u);
    EXPECT_EQ(got, row.expected);
  }
}

// Stands in for the project session: listed as one, and counts the Lemurs reported back.
class FakeLemurProject : public CueSession, public ILemurOnlineHandler {
 public:
  const char* TypeName() const override { return "Fake Project"; }
  int32_t OnAttachedToServer() override {
    if (CueSession::OnAttachedToServer() != 0) return -1;
    return ListAsProjectSession();
  }
  void AboutToDetachFromServer() override {
    UnlistAsProjectSession();
    CueSession::AboutToDetachFromServer();
  }
  void HandleLemurOnline(uint32_t address) override { online.push_back(address); }
  std::vector<uint32_t> online;
};

// Stands in for the mixer monitor: "mixermonitor", and keeps the resend requests.
class FakeMixerMonitor : public CueSession {
 public:
  const char* TypeName() const override { return "Fake Mixer Monitor"; }
  int32_t OnAttachedToServer() override {
    if (CueSession::OnAttachedToServer() != 0) return -1;
    return StoreDataNode("mixermonitor", SharedEmptyMessage(), true, true, false, false, nullptr);
  }
  void MessageReceivedFromSession(AbstractReflectSession&, const MessageRef& msg, void*) override {
    int32_t ip = 0;
    if (msg && msg->what == MakeTypeCode("ovtU") && msg->ReadInt32("ip", 0, ip) == 0) resendFor.push_back(ip);
  }
  std::vector<int32_t> resendFor;
};

constexpr int kLemurWaitMillis = 60'000;  // pinging starts five seconds after the first watch

bool WaitReadable(int fd) {
  pollfd entry{fd, POLLIN, 0};
  return poll(&entry, 1, kLemurWaitMillis) == 1;
}

TEST(LemurRebootDetectSessionTest, ARestartedLemurIsProbedOnceAndItsValuesResent) {
  // The Lemur: a UDP socket for pings and a listener for project uploads, on loopback.
  const int lemurUdp = OpenUDPSocket();
  ASSERT_GE(lemurUdp, 0);
  uint16_t lemurPingPort = 0;
  ASSERT_EQ(BindDatagramSocket(lemurUdp, 0, &lemurPingPort, kLoopbackIPAddress), 0);
  uint16_t uploadPort = 0;
  // On every address, so a probe to any loopback address would be seen.
  const int uploads = CreateListeningSocket(0, 20, &uploadPort, 0);
  ASSERT_GE(uploads, 0);

  ReflectServer server;
  server.SetDoLogging(false);
  Ref<FakeLemurProject> project(new FakeLemurProject);
  Ref<FakeMixerMonitor> monitor(new FakeMixerMonitor);
  LemurDetectPorts ports;
  ports.listenPort = 0;
  ports.pingAddress = kLoopbackIPAddress;
  ports.pingPort = lemurPingPort;
  ports.probePort = uploadPort;
  LemurRebootDetectSessionRef detector(new LemurRebootDetectSession(ports));
  ASSERT_EQ(server.AddSessionWithSocket(AbstractReflectSessionRef(project.GetItem()), -1), 0);
  ASSERT_EQ(server.AddSessionWithSocket(AbstractReflectSessionRef(monitor.GetItem()), -1), 0);
  ASSERT_EQ(server.AddSessionWithSocket(AbstractReflectSessionRef(detector.GetItem()), OpenUDPSocket()), 0);
  LoopThread loop(server);
  loop.Start();

  // Watched (from another session's call, as the project session makes it): pings come.
  ASSERT_TRUE(loop.RunOnLoop([&] { detector->SetLemurWatched(kLoopbackIPAddress, true, SendSupportFileSessionRef()); }));
  ASSERT_TRUE(WaitReadable(lemurUdp));
  uint8_t ping[64];
  uint32_t from = 0;
  uint16_t fromPort = 0;
  ASSERT_EQ(ReceiveUDPData(lemurUdp, ping, sizeof(ping), false, &from, &fromPort), 8);
  EXPECT_EQ(Bytes(ping, ping + 8), Cat({Text("/lemur"), Zeros(2)}));

  // A Lemur nobody registered (127.0.0.2) answers as restarted: ignored. The watched one
  // answers as running, then as restarted: one probe connects, to it.
  const Bytes running = LemurAnswer("L", 1, 1);
  const Bytes restarted = LemurAnswer("L", 1, 0);
  const int stranger = OpenUDPSocket();
  ASSERT_GE(stranger, 0);
  ASSERT_EQ(BindDatagramSocket(stranger, 0, nullptr, 0x7F000002), 0);
  ASSERT_EQ(SendUDPData(stranger, restarted.data(), uint32_t(restarted.size()), false, from, fromPort),
            int32_t(restarted.size()));
  ASSERT_EQ(SendUDPData(lemurUdp, running.data(), uint32_t(running.size()), false, from, fromPort),
            int32_t(running.size()));
  ASSERT_EQ(SendUDPData(lemurUdp, restarted.data(), uint32_t(restarted.size()), false, from, fromPort),
            int32_t(restarted.size()));
  ASSERT_TRUE(WaitReadable(uploads));
  const int probe = AcceptConnection(uploads);
  ASSERT_GE(probe, 0);
  sockaddr_in probed{};
  socklen_t probedLength = sizeof(probed);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&probed), &probedLength), 0);
  EXPECT_EQ(ntohl(probed.sin_addr.s_addr), kLoopbackIPAddress);
  // The probe's whole packet: the empty project titled "(no project sent)".
  const Bytes expected =
      ExpectedPacket("<RESET/><OSC request=\"1\"><PROJECT title=\"(no project sent)\" version=\"1620\">\n", Bytes());
  Bytes got;
  while (got.size() < expected.size() && WaitReadable(probe)) {
    uint8_t chunk[512];
    const ssize_t n = recv(probe, chunk, sizeof(chunk), 0);
    if (n <= 0) break;
    got.insert(got.end(), chunk, chunk + n);
  }
  EXPECT_EQ(got, expected);
  // Sent in full: the project session hears the Lemur is back.
  EXPECT_TRUE(loop.WaitOnLoop([&] { return project->online.size() == 1; }));
  // While the probe is open, another restart answer makes no second probe.
  ASSERT_EQ(SendUDPData(lemurUdp, restarted.data(), uint32_t(restarted.size()), false, from, fromPort),
            int32_t(restarted.size()));
  // The Lemur closes the upload: one resend request for it reaches the mixer monitor.
  close(probe);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLemurWaitMillis);
  bool resent = false;
  while (!resent && std::chrono::steady_clock::now() < deadline) {
    resent = loop.WaitOnLoop([&] { return !monitor->resendFor.empty(); });
  }
  ASSERT_TRUE(resent);
  std::vector<int32_t> requests;
  std::vector<uint32_t> online;
  ASSERT_TRUE(loop.RunOnLoop([&] {
    requests = monitor->resendFor;
    online = project->online;
  }));
  EXPECT_EQ(requests, std::vector<int32_t>{int32_t(kLoopbackIPAddress)});
  EXPECT_EQ(online, std::vector<uint32_t>{kLoopbackIPAddress});
  pollfd second{uploads, POLLIN, 0};
  EXPECT_EQ(poll(&second, 1, 0), 0) << "a second probe connected";
  EXPECT_EQ(loop.Stop(), 0);
  server.Cleanup();
  close(uploads);
  close(lemurUdp);
  close(stranger);
}

}  // namespace
}  // namespace msgkit::test
