// ModuleLogicLoopbackTest.cpp — a trivial module logic registered as a module type, driven by an independent Python module over loopback.
#include "tkd/ModuleLogicTestSupport.h"

#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "support/IPAliasTable.h"
#include "support/PeerProcess.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <memory>
#include <string>

namespace {

using msgkit::tktest::StringField;
using msgkit::tktest::TestModuleLogic;
using msgkit_test::PeerProcess;
using TestLogicMaker = msgkit::tktest::LogicMaker<msgkit::tktest::TestModuleLogic>;

const std::string kLogicFakeModule = std::string(SONAVO_SOURCE_DIR) + "/tests/tkd/fake_module.py";

// The module announces type 0, which the test logic is registered for; its key presses
// reach the logic, the logic's LED output reaches the module, and a cue assignment the
// frame loads turns a press into a cue command.
TEST(ModuleLogicLoopbackTest, AModuleTypesLogicDrivesARealModule) {
  msgkit::SetTKControlClock(nullptr);
  msgkit::SetTKModuleLogicMaker(msgkit::kTKModuleTypeFader, &TestLogicMaker::Make);
  TestLogicMaker::last = nullptr;
  PeerProcess module(kLogicFakeModule, {"--type", "0"});
  ASSERT_TRUE(module.Started());
  const std::string ports = module.LineAfter("LISTENING tcp=");
  ASSERT_FALSE(ports.empty()) << module.Output();
  const uint16_t port = uint16_t(std::stoi(ports));

  msgkit::tktest::ValueGateway values;
  msgkit::autotest::RecordingAutomationGateway cues;
  msgkit::TKModuleSessionArgs args;
  args.nodeName = "127.0.0.1";
  args.description = "127.0.0.1";
  args.typeName = "Module Session";
  args.mixerGateway = &values;
  args.automationGateway = &cues;
  msgkit::ReflectServer server;
  msgkit::test::LoopThread loop(server);
  msgkit::AbstractReflectSessionRef session(new msgkit::TKModuleSession(args));
  auto& moduleSession = static_cast<msgkit::TKModuleSession&>(*session);
  loop.Start();
  ASSERT_TRUE(loop.RunOnLoop([&] { ASSERT_EQ(server.AddNewConnectSession(session, msgkit::kLoopbackIPAddress, port), 0); }));

  // Live: brightness 2 (level 0) and the key's dark LED.
  ASSERT_TRUE(module.WaitFor("CMD tcp 2 1 02\n")) << module.Output();
  ASSERT_TRUE(module.WaitFor("CMD tcp 3 10 00\n")) << module.Output();
  ASSERT_TRUE(module.Order("send tcp 3/10/01 3/10/00"));
  EXPECT_TRUE(module.WaitFor("CMD tcp 3 10 cc\n")) << module.Output();

  // The frame binds the key's press to a go of cue 9 on player 2.
  ASSERT_TRUE(loop.RunOnLoop([&] {
    const msgkit::IPAliasTable aliases;
    const uint8_t record[8] = {10, 0, 0, 0x40, 2, 0, 9, 0};
    moduleSession.HandleControlMessage(3, msgkit::kTKModuleTypeFader, record, sizeof(record), aliases);
  }));
  ASSERT_TRUE(loop.WaitOnLoop([&] { return TestLogicMaker::last != nullptr; }));
  ASSERT_TRUE(loop.WaitOnLoop([&] { return TestLogicMaker::last->FindCueAssignment(10, false) != nullptr; }));
  // Past the debounce time of the first press.
  pollfd none{-1, 0, 0};
  (void)poll(&none, 0, 150);
  ASSERT_TRUE(module.Order("send tcp 3/10/01 3/10/00"));
  ASSERT_TRUE(loop.WaitOnLoop([&] { return !cues.messages.empty(); }));
  ASSERT_TRUE(loop.RunOnLoop([&] {
    EXPECT_EQ(cues.messages[0]->what, msgkit::TKModuleLogic::kCueGoWhat);
    EXPECT_EQ(StringField(cues.messages[0], "!SnKy"), "default/cues/9");
    EXPECT_EQ(msgkit::tktest::Int32Field(cues.messages[0], "clplayerid"), 2);
    EXPECT_TRUE(TestLogicMaker::last->button->GetNormalizedValue().GetBool(false));  // not toggled back
  }));
  // A change from outside the module's own input (here the loop itself) reaches it too.
  ASSERT_TRUE(loop.RunOnLoop([&] { TestLogicMaker::last->SetButtonValue(10, false); }));
  EXPECT_TRUE(module.WaitFor("CMD tcp 3 10 00\n", 2)) << module.Output();
  (void)loop.Stop();
  server.Cleanup();
  session.ReleaseItem();
  msgkit::SetTKModuleLogicMaker(msgkit::kTKModuleTypeFader, nullptr);
  TestLogicMaker::last = nullptr;
}

// A key pressed before the module has answered the identify request still reaches the
// logic that the answer picks: its LED lights once the module has said what it is.
TEST(ModuleLogicLoopbackTest, APressBeforeTheModuleIdentifiedItselfIsApplied) {
  msgkit::SetTKControlClock(nullptr);
  msgkit::SetTKModuleLogicMaker(msgkit::kTKModuleTypeFader, &TestLogicMaker::Make);
  TestLogicMaker::last = nullptr;
  PeerProcess module(kLogicFakeModule, {"--type", "0", "--silent"});
  ASSERT_TRUE(module.Started());
  const std::string ports = module.LineAfter("LISTENING tcp=");
  ASSERT_FALSE(ports.empty()) << module.Output();
  const uint16_t port = uint16_t(std::stoi(ports));

  msgkit::tktest::ValueGateway values;
  msgkit::autotest::RecordingAutomationGateway cues;
  msgkit::TKModuleSessionArgs args;
  args.nodeName = "127.0.0.1";
  args.description = "127.0.0.1";
  args.typeName = "Module Session";
  args.mixerGateway = &values;
  args.automationGateway = &cues;
  msgkit::ReflectServer server;
  msgkit::test::LoopThread loop(server);
  msgkit::AbstractReflectSessionRef session(new msgkit::TKModuleSession(args));
  auto& moduleSession = static_cast<msgkit::TKModuleSession&>(*session);
  loop.Start();
  ASSERT_TRUE(loop.RunOnLoop([&] { ASSERT_EQ(server.AddNewConnectSession(session, msgkit::kLoopbackIPAddress, port), 0); }));

  // Connected and asked to identify itself; the module presses its key before it answers.
  ASSERT_TRUE(module.WaitFor("CMD tcp 1 ")) << module.Output();
  ASSERT_TRUE(module.Order("send tcp 3/10/01 3/10/00"));
  ASSERT_TRUE(loop.WaitOnLoop([&] { return moduleSession.GetNumHeldReports() >= 2; }));  // with the clock record
  EXPECT_EQ(TestLogicMaker::last, nullptr);
  ASSERT_TRUE(module.Order("identify"));
  EXPECT_TRUE(module.WaitFor("CMD tcp 3 10 cc\n")) << module.Output();
  ASSERT_TRUE(loop.RunOnLoop([&] { EXPECT_EQ(moduleSession.GetNumHeldReports(), 0u); }));
  (void)loop.Stop();
  server.Cleanup();
  session.ReleaseItem();
  msgkit::SetTKModuleLogicMaker(msgkit::kTKModuleTypeFader, nullptr);
  TestLogicMaker::last = nullptr;
}

}  // namespace
