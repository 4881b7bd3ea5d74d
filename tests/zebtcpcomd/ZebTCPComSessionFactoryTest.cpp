// ZebTCPComSessionFactoryTest.cpp — which peers the hub admits, with and without the "public" option and the instance's table.
#include "zebtcpcomd/ZebTCPComSessionFactory.h"

#include "msgkit/message/Message.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "zebcpxd/ZebcpxdTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint32_t kHubListedPeer = 0x0A000007;  // 10.0.0.7
constexpr uint32_t kHubRemotePeer = 0x0A000005;  // 10.0.0.5
constexpr uint32_t kHubLoopbackPeer = 0x7F000001;

// "public" opens the hub's TCP port (and its UDP port, which follows the process's rule)
// to every peer while the instance has no allowed-client table; a table still decides.
TEST(ZebTCPComSessionFactoryTest, PublicOptionAdmitsEveryPeerOnlyWhileThereIsNoTable) {
  const struct {
    const char* name;
    const char* option;  // null: not given
    bool table;          // a table listing 10.0.0.7 only
    uint32_t peer;
    bool admitted;
  } kRows[] = {
      {"LoopbackWithoutPublic", nullptr, false, kHubLoopbackPeer, true},
      {"RemoteWithoutPublic", nullptr, false, kHubRemotePeer, false},
      {"RemoteWithPublic", "public", false, kHubRemotePeer, true},
      {"UnknownAddressWithPublic", "public", false, 0, false},
      {"UnlistedRemoteWithPublicAndTable", "public", true, kHubRemotePeer, false},
      {"ListedRemoteWithPublicAndTable", "public", true, kHubListedPeer, true},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    const zebcpxd_test::ScopedInstanceKey key("Hp");
    if (row.table) {
      ASSERT_TRUE(zebcpxd_test::WriteWords(key.Area("_allowedips"), 4, 0, {kHubListedPeer}));
    }
    msgkit::Message args(0);
    std::vector<const char*> argv{"/opt/sonavo/simframe", "zebtcpcomd"};
    if (row.option != nullptr) argv.push_back(row.option);
    ASSERT_EQ(msgkit::ParseArgumentsIntoMessage(int32_t(argv.size()), argv.data(), args), 0);
    EXPECT_EQ(msgkit::ApplyPublicOption(args), row.option != nullptr);
    const msgkit::ZebTCPComSessionFactory keyed(key.Key());
    EXPECT_EQ(keyed.IsClientAllowed(row.peer), row.admitted);
    if (!row.table) {
      const msgkit::ZebTCPComSessionFactory keyless{msgkit::String()};
      EXPECT_EQ(keyless.IsClientAllowed(row.peer), row.admitted);
      EXPECT_EQ(msgkit::IsClientAdmitted(row.peer), row.admitted);  // the UDP port's rule
    }
  }
  msgkit::SetAdmitAllClientsWithoutTable(false);
}

}  // namespace
