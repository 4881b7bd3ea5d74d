// SharedAllowedClientTableTest.cpp — the "_allowedips" area: its bytes, who it admits, the commands and the notification.
#include "zebcpxd/SharedAllowedClientTable.h"

#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "support/LogCapture.h"
#include "zebcpxd/ZebcpxdTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using zebcpxd_test::AreaBytes;
using zebcpxd_test::ScopedInstanceKey;
using zebcpxd_test::WriteWords;

// Builds the options the way a command line would. Words such as "simframe" and
// "setallowedclients" may stay in the list, because the table takes only the words that are
// addresses.
MessageRef Options(const std::vector<const char*>& words) {
  MessageRef options = ObtainMessageFromPool(0);
  EXPECT_EQ(ParseArgumentsIntoMessage(int32_t(words.size()), words.data(), *options), 0);
  return options;
}

// Looks for a part of a line, so a prefix or suffix around the expected text does not matter.
bool LogHas(const msgkit_test::LogCapture& log, const std::string& text) {
  for (const std::string& line : log.lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// An instance number whose notification ports no other test process uses.
uint32_t QuietInstance() { return 30 + uint32_t(getpid()) % 60; }

TEST(SharedAllowedClientTableTest, SetWritesTheAddressesThenLoopbackLittleEndian) {
  const ScopedInstanceKey key("Ips");
  msgkit_test::LogCapture log(kLogInfo);
  ASSERT_EQ(SetAllowedClients(key.Key(), *Options({"simframe", "setallowedclients", "10.0.0.7"}), QuietInstance()), 0);
  EXPECT_EQ(AreaBytes(key.Area("_allowedips")), (std::vector<uint8_t>{0x07, 0x00, 0x00, 0x0A, 0x01, 0x00, 0x00, 0x7F}));
  EXPECT_TRUE(LogHas(log, "   #1:    10.0.0.7"));
  EXPECT_TRUE(LogHas(log, "   #2:    127.0.0.1"));
}

TEST(SharedAllowedClientTableTest, SetKeepsArgumentOrderOnceEachAndSkipsOtherOptions) {
  const ScopedInstanceKey key("Ips");
  const MessageRef options = Options({"simframe", "setallowedclients", "10.0.0.9", "port=5", "10.0.0.7", "10.0.0.9",
                                      "127.0.0.1", "1.2.3.4", "instance=3", "shmem=x"});
  ASSERT_EQ(SetAllowedClients(key.Key(), *options, QuietInstance()), 0);
  EXPECT_EQ(AreaBytes(key.Area("_allowedips")),
            (std::vector<uint8_t>{9, 0, 0, 10, 7, 0, 0, 10, 1, 0, 0, 127, 4, 3, 2, 1}));
}

TEST(SharedAllowedClientTableTest, SetWithoutAddressesDeletesTheTableAndListSaysSo) {
  const ScopedInstanceKey key("Ips");
  ASSERT_EQ(SetAllowedClients(key.Key(), *Options({"setallowedclients", "10.1.1.1"}), QuietInstance()), 0);
  // The capture starts after the first call, so the lines checked below come from the listing and
  // not from setting the table.
  msgkit_test::LogCapture log(kLogInfo);
  ListAllowedClients(key.Key());
  EXPECT_TRUE(LogHas(log, "only the following IP addresses may connect:"));
  EXPECT_TRUE(LogHas(log, "   #1:  10.1.1.1"));
  EXPECT_TRUE(LogHas(log, "   #2:  127.0.0.1"));
  // An empty list means no restriction: the area is deleted, not written with zero entries,
  // because an existing table without a match refuses every known address.
  ASSERT_EQ(SetAllowedClients(key.Key(), *Options({"setallowedclients"}), QuietInstance()), 0);
  EXPECT_TRUE(AreaBytes(key.Area("_allowedips")).empty());
  EXPECT_TRUE(LogHas(log, "Cleared allowed-clients table [" + key.Area("_allowedips") +
                              "]; now any IP address is allowed to connect."));
  // Emptied so that the count below proves that listing without a table logs a single line.
  log.lines.clear();
  ListAllowedClients(key.Key());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_TRUE(LogHas(log, "According to shared memory area [" + key.Area("_allowedips") +
                              "], there are no restrictions on which IP addresses can connect."));
}

TEST(SharedAllowedClientTableTest, ATableStillInUseIsOverwrittenAndItsSurplusZeroed) {
  const ScopedInstanceKey key("Ips");
  ASSERT_TRUE(WriteWords(key.Area("_allowedips"), 16, 0, {0x01010101, 0x02020202, 0x03030303, 0x04040404}));
  SharedMemoryArea holder;  // another process would hold it like this: it cannot be deleted
  // Size 0 opens the existing area as it is and creates nothing. The handle must stay open across
  // the call below, or the old table could simply be deleted and made anew at 8 bytes.
  ASSERT_EQ(holder.Open(key.Area("_allowedips").c_str(), 0, false), 0);
  msgkit_test::LogCapture log(kLogError);
  ASSERT_EQ(SetAllowedClients(key.Key(), *Options({"setallowedclients", "10.0.0.7"}), QuietInstance()), 0);
  EXPECT_TRUE(LogHas(log, "was the wrong size (expected 8 bytes, got 16 bytes)"));
  // Two entries fill 8 of the 16 bytes. The other 8 become zero, and a zero entry matches nobody,
  // so the old addresses lose their access even though the area keeps its size.
  EXPECT_EQ(AreaBytes(key.Area("_allowedips")),
            (std::vector<uint8_t>{7, 0, 0, 10, 1, 0, 0, 127, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(SharedAllowedClientTableTest, DecidesByTheEntriesOfTheTable) {
  const uint32_t ownAddress = LocalIPAddressAt(0) != 0 ? LocalIPAddressAt(0) : 0x7F000002;
  struct Row {
    const char* name;
    std::vector<uint32_t> entries;  // empty: no table
    uint32_t address;
    // True: the entries are those who may connect. False: the entries are those who may not, and
    // the rest are admitted.
    bool grantList;
    bool expected;
  };
  const Row rows[] = {
      {"ListedAddress", {0x0A000007, 0x7F000001}, 0x0A000007, true, true},
      {"UnlistedAddress", {0x0A000007, 0x7F000001}, 0x0A000008, true, false},
      {"LoopbackEntryAdmitsOwnAddress", {0x7F000001}, ownAddress, true, true},
      {"LoopbackEntryAdmitsLoopback", {0x7F000001}, 0x7F000001, true, true},
      {"LoopbackEntryRefusesOtherHost", {0x7F000001}, 0xC6336401, true, false},
      {"ZeroEntryMatchesNothing", {0}, 0x0A000007, true, false},
      {"DenyListInverts", {0x0A000007}, 0x0A000007, false, false},
      {"DenyListAdmitsTheRest", {0x0A000007}, 0x0A000008, false, true},
      {"NoTableUsesTheDefault", {}, 0x0A000007, true, true},
      {"UnknownPeerUsesTheDefault", {0x0A000007}, 0, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The key lives for one row only, so a table written for one row is not found by the next.
    // NoTableUsesTheDefault depends on this.
    const ScopedInstanceKey key("Ips");
    const std::string table = key.Area("_allowedips");
    if (!row.entries.empty()) {
      ASSERT_TRUE(WriteWords(table, uint32_t(4 * row.entries.size()), 0, row.entries));
    }
    // The default passed is true, so a row that expects false can get it only from its table. The
    // default answers when there is no table or when the address is 0, even if a table exists.
    EXPECT_EQ(IsConnectionAllowed(table.c_str(), row.address, row.grantList, true), row.expected);
  }
}

TEST(SharedAllowedClientTableTest, ATableTooShortOrUnreadableAdmitsNobody) {
  const ScopedInstanceKey key("Ips");
  const std::string table = key.Area("_allowedips");
  {
    SharedMemoryArea area;
    // Two bytes cannot hold one 4-byte entry. The area exists, though, so the default of true is
    // not used and nobody matches.
    ASSERT_EQ(area.Open(table.c_str(), 2, false), 0);
  }
  EXPECT_FALSE(IsConnectionAllowed(table.c_str(), 0x7F000001, true, true));
  EXPECT_FALSE(IsConnectionAllowed("not/a/plain/name", 0x7F000001, true, true));  // cannot be read: closed
}

TEST(SharedAllowedClientTableTest, WithoutATableADaemonAdmitsLoopbackOnlyUnlessOpened) {
  const ScopedInstanceKey key("Ips");
  // One object serves the whole test: each question reads the area again, so a table written later
  // takes effect without a restart.
  const SharedAllowedClientTable table(AllowedClientsAreaName(key.Key()));
  EXPECT_TRUE(table.IsClientAllowed(0x7F000001));
  EXPECT_FALSE(table.IsClientAllowed(0x0A000007));
  SetAdmitAllClientsWithoutTable(true);
  EXPECT_TRUE(table.IsClientAllowed(0x0A000007));
  // The switch is global to the process. It is turned off again here so that it neither decides
  // the checks below nor leaks into later tests.
  SetAdmitAllClientsWithoutTable(false);
  ASSERT_TRUE(WriteWords(key.Area("_allowedips"), 4, 0, {0x0A000007}));
  EXPECT_TRUE(table.IsClientAllowed(0x0A000007));
  EXPECT_FALSE(table.IsClientAllowed(0x7F000001));  // the table, not the default, decides now
}

// Listens on one loopback port and returns what one connection sent before closing.
class OneShotListener {
 public:
  explicit OneShotListener(uint16_t port) {
    socket_ = CreateListeningSocket(port, 20, nullptr, kLoopbackIPAddress);
  }
  ~OneShotListener() { CloseSocketDescriptor(socket_); }
  [[nodiscard]] bool IsListening() const { return socket_ >= 0; }
  // Can be called after the sender has finished: the system queues the connection and its bytes on
  // the listening socket, so the test needs no second thread. Reading goes on until the sender
  // closes. A failed accept gives an empty result, which then fails the comparison.
  std::vector<uint8_t> Received() {
    std::vector<uint8_t> bytes;
    const int32_t peer = AcceptConnection(socket_);
    if (peer < 0) return bytes;
    uint8_t buffer[256];
    int32_t got;
    while ((got = ReceiveSocketData(peer, buffer, sizeof(buffer), true)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    CloseSocketDescriptor(peer);
    return bytes;
  }

 private:
  int32_t socket_ = -1;
};

TEST(SharedAllowedClientTableTest, NotifiesTheCueMixerAndFrameLinkDaemonsOfTheInstance) {
  const uint32_t instance = QuietInstance();
  // The instance is between 30 and 89, below the cap of 100, so the plain formula holds: instance
  // 30 gives ports 17002, 17001 and 5980.
  OneShotListener cued(uint16_t(14002 + 100 * instance));
  OneShotListener ravozo(uint16_t(14001 + 100 * instance));
  OneShotListener frameLink(uint16_t(2980 + 100 * instance));
  // A port taken by another program says nothing about the notification, so the test is skipped
  // and not failed.
  if (!cued.IsListening() || !ravozo.IsListening() || !frameLink.IsListening()) {
    GTEST_SKIP() << "a port of instance " << instance << " is in use";
  }
  NotifyAllowedClientsChanged(instance);
  // [size 12][encoding "Enc0"] then the empty Message: "PM00", what code, no fields.
  EXPECT_EQ(cued.Received(), (std::vector<uint8_t>{12, 0, 0, 0, 0x30, 0x63, 0x6E, 0x45, 0x30, 0x30, 0x4D, 0x50, 0x71,
                                                   0x65, 0x75, 0x43, 0, 0, 0, 0}));
  // The same 20 bytes as for cued, apart from the four of the what code. The size field, 12,
  // counts only the message after the 8-byte header.
  EXPECT_EQ(ravozo.Received(), (std::vector<uint8_t>{12, 0, 0, 0, 0x30, 0x63, 0x6E, 0x45, 0x30, 0x30, 0x4D, 0x50, 0x54,
                                                     0x74, 0x76, 0x6F, 0, 0, 0, 0}));
  // This daemon gets 8 raw bytes, with neither the size and encoding header nor a Message.
  EXPECT_EQ(frameLink.Received(), (std::vector<uint8_t>{0xF0, 0x1F, 0x7E, 0x30, 0x7F, 0x14, 0x20, 0xF7}));
}

TEST(SharedAllowedClientTableTest, NotifyingAnInstanceWithoutDaemonsDoesNothing) {
  // Instance numbers above 100 use the ports of instance 100: still nobody listening there
  // in a test run is the usual case; the call must simply return.
  NotifyAllowedClientsChanged(65536 + QuietInstance());
  // Sending to a port where nobody listens reports -1. The notification has no result to pass this
  // on with, so its caller cannot tell who was reached.
  EXPECT_EQ(SendMessageToLocalPort(1, ObtainMessageFromPool(1)), -1);
}

}  // namespace
}  // namespace msgkit
