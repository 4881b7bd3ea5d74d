// TKControlSessionTest.cpp — the hub link session as the control logic's master: sessions made once per peer, database commands answered.
#include "tkd/TKControlSession.h"

#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "tkd/TKControlIOGateway.h"
#include "tkd/TKModuleSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using msgkit::test::LoopThread;

// 1F 7E 32, every device, sub-command 6 for logic 0, then a twelve-character target.
std::vector<uint8_t> ForwardTo(const std::string& target) {
  std::vector<uint8_t> payload{0x1F, 0x7E, 0x32, 0x3F, 0x06, 0x00};
  payload.insert(payload.end(), target.begin(), target.end());
  return payload;
}

class TKControlSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Nobody listens on the daemons' or the module's ports: every session keeps retrying.
    uint16_t unused = 0;
    const int32_t probe = msgkit::CreateListeningSocket(0, 1, &unused, msgkit::kLoopbackIPAddress);
    msgkit::CloseSocketDescriptor(probe);
    control_.SetItem(new msgkit::TKControlSession("/opt/sonavo/simframe", nullptr, unused, unused, false, 100));
    int32_t a = -1;
    ASSERT_EQ(msgkit::CreateConnectedSocketPair(&a, &hubEnd_), 0);
    ASSERT_EQ(server_.AddSessionWithSocket(control_, a), 0);
    loop_.Start();
  }
  void TearDown() override {
    (void)loop_.Stop();
    server_.Cleanup();
    msgkit::CloseSocketDescriptor(hubEnd_);
  }
  msgkit::TKControlSession& Control() { return static_cast<msgkit::TKControlSession&>(*control_); }
  // Sessions of the server by type name.
  std::vector<std::string> SessionTypes() {
    std::vector<std::string> types;
    EXPECT_TRUE(loop_.RunOnLoop([&] {
      auto it = server_.GetSessions();
      for (msgkit::AbstractReflectSessionRef* s = it.NextValue(); s != nullptr; s = it.NextValue()) {
        types.emplace_back((*s)->TypeName());
      }
    }));
    return types;
  }

  msgkit::ReflectServer server_;
  LoopThread loop_{server_};
  msgkit::AbstractReflectSessionRef control_;
  int32_t hubEnd_ = -1;
};

TEST_F(TKControlSessionTest, SysexesNamingOneModuleMakeItsSessionOnceAfterTheDaemonSessions) {
  const std::vector<uint8_t> forward = ForwardTo("010000001005");
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(loop_.RunOnLoop([&] { Control().HandleControlSysex(forward.data(), uint32_t(forward.size())); }));
  }
  const std::vector<std::string> types = SessionTypes();
  int modules = 0;
  for (const std::string& type : types) modules += type.rfind("Module Session", 0) == 0 ? 1 : 0;
  EXPECT_EQ(modules, 1);
  // Made in this order after the loop's and the control session.
  ASSERT_GE(types.size(), 5u);
  EXPECT_EQ(types[types.size() - 3], "Mixer Session");
  EXPECT_EQ(types[types.size() - 2], "Automation Session");
  EXPECT_EQ(types[types.size() - 1], "Module Session");
}

}  // namespace
