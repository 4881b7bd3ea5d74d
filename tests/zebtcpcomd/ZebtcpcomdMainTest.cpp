// ZebtcpcomdMainTest.cpp — the frame link daemon's options and the opening of its upstream links.
#include "zebtcpcomd/ZebtcpcomdMain.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "platform/TestServerPort.h"
#include "support/LogCapture.h"
#include "zebtcpcomd/FailoverDataIO.h"
#include "zebtcpcomd/ZebTCPComSettings.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

using msgkit::String;
using msgkit::UpstreamLinkSpec;

bool LogMentions(const msgkit_test::LogCapture& capture, const std::string& text) {
  for (const std::string& line : capture.lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

struct HostCase {
  const char* name;
  const char* value;
  const char* host;
  uint16_t port;
  bool serial;
};

const HostCase kHostCases[] = {
    {"DottedAddressUsesTheFramePort", "10.0.0.5", "10.0.0.5", 2980, false},
    {"DottedAddressWithPort", "10.0.0.5:3000", "10.0.0.5", 3000, false},
    {"NameWithoutDotStaysWhole", "framehost:3000", "framehost:3000", 2980, false},
    {"DottedNameWithPort", "frame.local:4000", "frame.local", 4000, false},
    {"PortZeroIsTheFramePort", "10.0.0.5:0", "10.0.0.5", 2980, false},
    {"NegativePortIsTheFramePort", "10.0.0.5:-5", "10.0.0.5", 2980, false},
    {"PortNotANumber", "10.0.0.5:abc", "10.0.0.5", 2980, false},
    {"PortAboveSixteenBits", "10.0.0.5:70000", "10.0.0.5", 2980, false},
    {"PortAboveSignedSixteenBitsIsKept", "10.0.0.5:40000", "10.0.0.5", 40000, false},
    {"SerialDevice", "serial.COM3", "COM3", 2980, true},
    {"SerialDevicePath", "serial./dev/pts/4", "/dev/pts/4", 2980, true},
    {"SerialPrefixIsCaseSensitive", "Serial.COM3", "Serial.COM3", 2980, false},
};

TEST(ZebtcpcomdMainTest, HostValuesNameATCPHostAndPortOrASerialDevice) {
  for (const HostCase& row : kHostCases) {
    SCOPED_TRACE(row.name);
    const UpstreamLinkSpec parsed = msgkit::ParseUpstreamHostValue(String(row.value));
    EXPECT_STREQ(parsed.host.Cstr(), row.host);
    EXPECT_EQ(parsed.isSerial, row.serial);
    if (!row.serial) {
      EXPECT_EQ(parsed.port, row.port);
    }
  }
}

struct PortCase {
  const char* name;
  const char* value;
  uint16_t port;
};

const PortCase kPortCases[] = {
    {"Plain", "3280", 3280},          {"Zero", "0", 2980},          {"Negative", "-5", 2980},
    {"Empty", "", 2980},              {"NotANumber", "abc", 2980},  {"Highest", "65535", 65535},
    {"AboveSixteenBits", "70000", 2980}, {"AboveSignedSixteenBits", "40000", 40000},
};

TEST(ZebtcpcomdMainTest, PortValuesOutsideOneTo65535GiveTheFramePort) {
  for (const PortCase& row : kPortCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(msgkit::ParseFrameLinkPort(String(row.value)), row.port);
  }
}

msgkit::ZebtcpcomdOptions ParseWords(std::vector<const char*> words) {
  msgkit::Message args;
  EXPECT_EQ(msgkit::ParseArgumentsIntoMessage(int32_t(words.size()), words.data(), args), 0);
  msgkit::ZebtcpcomdOptions options;
  EXPECT_EQ(msgkit::ParseZebtcpcomdOptions(args, &options), 0);
  return options;
}

TEST(ZebtcpcomdMainTest, CommandLineWithoutOptionsListensOnTheFramePortWithUDPAndNoUpstream) {
  const msgkit::ZebtcpcomdOptions options = ParseWords({"simframe"});
  EXPECT_FALSE(options.master);
  EXPECT_FALSE(options.catchSignals);
  EXPECT_FALSE(options.noUDP);
  EXPECT_EQ(options.port, 2980);
  EXPECT_EQ(options.sharedMemoryName.Length(), 0u);
  EXPECT_EQ(options.links.GetNumItems(), 0u);
}

TEST(ZebtcpcomdMainTest, RepeatedHostsKeepTheirOrderBesideTheOtherOptions) {
  const msgkit::ZebtcpcomdOptions options =
      ParseWords({"simframe", "mean", "master", "host=10.0.0.5:3000", "noudp", "host=serial./dev/ttyS0",
                  "HOST=10.0.0.6", "port=3280", "catchsignals", "shmem=Simframe-2"});
  EXPECT_TRUE(options.master);
  EXPECT_TRUE(options.catchSignals);
  EXPECT_TRUE(options.noUDP);
  EXPECT_EQ(options.port, 3280);
  EXPECT_STREQ(options.sharedMemoryName.Cstr(), "Simframe-2");
  ASSERT_EQ(options.links.GetNumItems(), 3u);
  EXPECT_STREQ(options.links[0].host.Cstr(), "10.0.0.5");
  EXPECT_EQ(options.links[0].port, 3000);
  EXPECT_TRUE(options.links[1].isSerial);
  EXPECT_STREQ(options.links[1].host.Cstr(), "/dev/ttyS0");
  EXPECT_STREQ(options.links[2].host.Cstr(), "10.0.0.6");
  EXPECT_EQ(options.links[2].port, 2980);
}

// The total of custom prefix nodes is a setting; a value that is no positive number
// keeps the default rather than lifting or zeroing the cap.
TEST(ZebtcpcomdMainTest, PrefixNodeCapIsReadFromItsOption) {
  const struct {
    const char* name;
    const char* word;
    uint64_t expected;
  } kRows[] = {
      {"Absent", nullptr, 131072},
      {"Given", "prefixnodes=5000", 5000},
      {"Zero", "prefixnodes=0", 131072},
      {"Negative", "prefixnodes=-4", 131072},
      {"NotANumber", "prefixnodes=many", 131072},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    std::vector<const char*> words = {"simframe"};
    if (row.word != nullptr) words.push_back(row.word);
    EXPECT_EQ(ParseWords(words).maxCustomPrefixNodes, row.expected);
  }
}

// Fixture: fresh daemon settings, so each test sees the link type it caused.
class UpstreamLinksTest : public ::testing::Test {
 protected:
  void SetUp() override { msgkit::ResetZebTCPComSettings(); }
  void TearDown() override { msgkit::ResetZebTCPComSettings(); }

  static UpstreamLinkSpec Tcp(uint16_t port) { return msgkit::ParseUpstreamHostValue(String(("127.0.0.1:" + std::to_string(port)).c_str())); }
  static UpstreamLinkSpec Serial(const std::string& device) {
    return msgkit::ParseUpstreamHostValue(String(("serial." + device).c_str()));
  }
};

// A pseudo-terminal pair: the daemon opens the slave as its serial device.
class OpenablePseudoTerminal {
 public:
  OpenablePseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) slave_ = ptsname(master_);
  }
  ~OpenablePseudoTerminal() {
    if (master_ >= 0) close(master_);
  }
  [[nodiscard]] const std::string& SlavePath() const { return slave_; }

 private:
  int master_ = -1;
  std::string slave_;
};

// The frames the link tests stand up listen where no outgoing connection can take their
// port, on ports no other test process picks while they live.
TEST(UpstreamListenerTest, ListensBelowTheOutgoingRangeOnAPortReservedForThisProcess) {
  frame_link_test::UpstreamListener first;
  frame_link_test::UpstreamListener second;
  const uint16_t picked = frame_link_test::ServerPort();
  for (const uint16_t port : {first.Port(), second.Port(), picked}) {
    SCOPED_TRACE(port);
    EXPECT_GE(port, test_resource::kFirstServerPort);
    EXPECT_LT(port, test_resource::kEndServerPort);
    EXPECT_FALSE(test_resource::Lock("port", port).IsValid());  // held by this process
  }
  EXPECT_NE(first.Port(), second.Port());
  EXPECT_NE(first.Port(), picked);
}

TEST_F(UpstreamLinksTest, OneTCPLinkIsUsedDirectlyAndSetsTheTCPLinkType) {
  frame_link_test::UpstreamListener frame;
  msgkit::Queue<UpstreamLinkSpec> links;
  ASSERT_EQ(links.AppendItem(Tcp(frame.Port())), 0);
  const msgkit::DataIORef combined = msgkit::OpenUpstreamLinks(links);
  ASSERT_TRUE(combined);
  EXPECT_EQ(dynamic_cast<msgkit::FailoverDataIO*>(combined.GetItem()), nullptr);
  EXPECT_EQ(msgkit::GetZebTCPComSettings().linkType, msgkit::kLinkTypeTCP);
  EXPECT_TRUE(frame.Accept().IsOpen());
}

TEST_F(UpstreamLinksTest, SeveralLinksFailOverInTheOrderWrittenSkippingThoseThatDoNotOpen) {
  frame_link_test::UpstreamListener first;
  frame_link_test::UpstreamListener second;
  OpenablePseudoTerminal terminal;
  ASSERT_FALSE(terminal.SlavePath().empty());
  msgkit_test::LogCapture capture(msgkit::kLogInfo);
  msgkit::Queue<UpstreamLinkSpec> links;
  ASSERT_EQ(links.AppendItem(Serial("/nonexistent/tty-linkprog")), 0);
  ASSERT_EQ(links.AppendItem(Tcp(first.Port())), 0);
  ASSERT_EQ(links.AppendItem(Serial(terminal.SlavePath())), 0);
  ASSERT_EQ(links.AppendItem(Tcp(second.Port())), 0);
  const msgkit::DataIORef combined = msgkit::OpenUpstreamLinks(links);
  auto* failover = dynamic_cast<msgkit::FailoverDataIO*>(combined.GetItem());
  ASSERT_NE(failover, nullptr);
  EXPECT_EQ(failover->GetNumChildren(), 3u);
  EXPECT_EQ(failover->GetFailoverLogLevel(), msgkit::kLogCritical);
  // The serial device that failed came first, while no link was open: the TCP attempt
  // after it decided the link type.
  EXPECT_EQ(msgkit::GetZebTCPComSettings().linkType, msgkit::kLinkTypeTCP);
  EXPECT_TRUE(LogMentions(capture, "Couldn't open serial device [/nonexistent/tty-linkprog]"));
  EXPECT_TRUE(LogMentions(capture, "Opened serial device [" + terminal.SlavePath() + "]"));
  // The first TCP link is the current one.
  frame_link_test::SysexPeer firstPeer = first.Accept();
  frame_link_test::SysexPeer secondPeer = second.Accept();
  ASSERT_TRUE(firstPeer.IsOpen() && secondPeer.IsOpen());
  const uint8_t byte = 0x42;
  ASSERT_EQ(combined->Write(&byte, 1), 1);
  uint8_t got = 0;
  ASSERT_EQ(read(firstPeer.Fd(), &got, 1), 1);
  EXPECT_EQ(got, 0x42);
  combined->CloseStream();
}

TEST_F(UpstreamLinksTest, AFirstSerialLinkSetsTheSerialLinkType) {
  OpenablePseudoTerminal terminal;
  ASSERT_FALSE(terminal.SlavePath().empty());
  msgkit::Queue<UpstreamLinkSpec> links;
  ASSERT_EQ(links.AppendItem(Serial(terminal.SlavePath())), 0);
  const msgkit::DataIORef combined = msgkit::OpenUpstreamLinks(links);
  ASSERT_TRUE(combined);
  EXPECT_GE(combined->SelectSocket(), 0);
  EXPECT_EQ(msgkit::GetZebTCPComSettings().linkType, msgkit::kLinkTypeSerial);
  combined->CloseStream();
}

TEST_F(UpstreamLinksTest, NoLinkOpeningGivesNone) {
  const uint16_t closedPort = frame_link_test::ServerPort();
  msgkit_test::LogCapture capture(msgkit::kLogError);
  msgkit::Queue<UpstreamLinkSpec> links;
  ASSERT_EQ(links.AppendItem(Serial("/nonexistent/tty-linkprog")), 0);
  ASSERT_EQ(links.AppendItem(Tcp(closedPort)), 0);
  EXPECT_FALSE(msgkit::OpenUpstreamLinks(links));
  EXPECT_TRUE(LogMentions(capture, "Couldn't open serial device [/nonexistent/tty-linkprog]"));
}

}  // namespace
