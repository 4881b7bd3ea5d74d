// TKControlLogicTest.cpp — console-control sysexes through the control logic, with a fake owner and fake sessions.
#include "support/TKControlLogic.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "support/ConsoleControlSettings.h"
#include "support/LogCapture.h"
#include "support/TKControlLogicTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using msgkit::ControlPointAddress;
using msgkit::ControlPointValue;
using msgkit::PageGroupPoint;
using msgkit::TKControlLogic;
using msgkit_test::FakeMaster;
using msgkit_test::FakeModuleSession;
using msgkit::AbstractReflectSessionRef;

// Different numbers for the two daemons, so a recorded connect tells which of them it was meant
// for.
constexpr uint16_t kCuedPort = 24010;
constexpr uint16_t kMixerdPort = 24020;
const uint32_t kModuleA = 0xC0A80107;  // 192.168.1.7

// A console-control payload: 1F 7E 32, an unread byte, the sub-command, then `rest`.
Bytes ControlSysex(uint8_t subCommand, const Bytes& rest = {}) {
  // Handlers get the message without the 0xF0 in front and without checksum and 0xF7 behind. The
  // sub-command is therefore byte 4 and `rest` begins at byte 5.
  Bytes bytes = {0x1F, 0x7E, 0x32, 0x00, subCommand};
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return bytes;
}
Bytes Field(const std::string& text) {
  std::string padded = text;
  padded.resize(12, ' ');
  return Bytes(padded.begin(), padded.end());
}
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}
// A 14-bit field, low 7 bits first.
Bytes Fourteen(uint32_t value) { return {static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>((value >> 7) & 0x7F)}; }
// Signed fields are shifted up by 8192 so that they never go negative on the wire. -3 becomes
// 8189, sent as 0x7D 0x3F; the field can hold -8192 to 8191.
Bytes Signed14(int32_t value) { return Fourteen(static_cast<uint32_t>(value + 8192)); }
// Five 7-bit groups, lowest first: 250000 is 16 + 33 · 128 + 15 · 16384, so it goes out as 0x10
// 0x21 0x0F 0x00 0x00.
Bytes ThirtyFive(uint32_t value) {
  Bytes out;
  for (int i = 0; i < 5; ++i) out.push_back(static_cast<uint8_t>((value >> (7 * i)) & 0x7F));
  return out;
}

// Drives one logic object through raw payloads and looks at what the fake owner recorded:
// connects, created sessions and the calls each module session received. Brightness, lock state
// and debounce time are set through free functions and outlive the logic, so they are put back
// before and after each test.
class ControlLogicFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    msgkit::SetLEDBrightnessSteps(0);
    msgkit::SetConsoleLocked(false);
    msgkit::SetDefaultDebounceTime(msgkit::kDefaultDebounceMicros);
    Make(-1, nullptr);
  }
  void TearDown() override {
    // The logic goes first, while the owner it points to still exists and before the shared
    // settings are put back.
    logic_.reset();
    msgkit::SetLEDBrightnessSteps(0);
    msgkit::SetConsoleLocked(false);
    msgkit::SetDefaultDebounceTime(msgkit::kDefaultDebounceMicros);
  }
  void Make(int32_t instance, msgkit::IControlPointValueUpdateGateway* mixerGateway) {
    // Without this the assignment below would build the new logic while the old one was still
    // alive, and both would be using the same owner.
    logic_.reset();
    logic_ = std::make_unique<TKControlLogic>("/opt/sonavo/zebcpxd", &master_, mixerGateway, nullptr, nullptr,
                                              kCuedPort, kMixerdPort, true, true, instance);
  }
  void Send(const Bytes& payload) { logic_->HandleControlSysex(payload.data(), static_cast<uint32_t>(payload.size())); }
  // A forwarded module-data sysex (sub-command 6) for `target` with `body`.
  void Forward(const std::string& target, const Bytes& body, uint8_t logic = 2) {
    // The byte after the sub-command is the logic number; the module session receives it beside
    // the body, not as part of it.
    Send(Join({ControlSysex(6, {logic}), Field(target), body}));
  }
  // Counts modules in the order the owner made them, including any that were since detached, and
  // gives null past the end so that a test can assert on it.
  FakeModuleSession* Module(size_t index) { return index < master_.modules.size() ? master_.modules[index].GetItem() : nullptr; }
  // Usable only once a mixer session has been made, since it goes straight through the owner's
  // pointer to it.
  msgkit::testkit::RecordingGateway& MixerGateway() { return master_.mixer->gateway; }

  // Declared before the logic, which keeps its address, so that it is destroyed after it.
  FakeMaster master_;
  std::unique_ptr<TKControlLogic> logic_;
};

// Two sessions publishing one name are a muddle: the logic neither picks one nor uses
// none silently; it finds a session only when exactly one has the name, and otherwise
// makes its own.
TEST(TKControlLogicSessionTest, FindsASessionByNameOnlyWhenExactlyOnePublishesIt) {
  const struct {
    const char* name;
    std::vector<std::string> published;  // "mixer" sessions are mixer sessions
    int found;                           // index into published, -1 for none
  } kRows[] = {
      {"NoneOfThatName", {"auto", "10.0.0.5"}, -1},
      {"ExactlyOne", {"mixer"}, 0},
      {"OneAmongOthers", {"auto", "mixer", "10.0.0.5"}, 1},
      {"Two", {"mixer", "mixer"}, -1},
      {"ThreeAmongOthers", {"mixer", "auto", "mixer", "mixer"}, -1},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    FakeMaster master;
    std::vector<AbstractReflectSessionRef> sessions;
    for (const std::string& name : row.published) {
      AbstractReflectSessionRef session(name == "mixer" ? static_cast<msgkit_test::NamedSession*>(new msgkit_test::FakeMixerSession)
                                                        : new msgkit_test::NamedSession(name));
      // All sessions are attached before the logic is built, so the search finds the complete set
      // of names from the start.
      ASSERT_EQ(master.server.AttachSession(session), 0);
      sessions.push_back(session);
    }
    TKControlLogic logic("/opt/sonavo/zebcpxd", &master, nullptr, nullptr, nullptr, kCuedPort, kMixerdPort, true, true, -1);
    const AbstractReflectSessionRef found = logic.FindSessionByName("mixer");
    if (row.found < 0) {
      EXPECT_FALSE(found);
    } else {
      EXPECT_EQ(found.GetItem(), sessions[size_t(row.found)].GetItem());
    }
    // The mixer gateway comes from the one session found, else from a session of its own.
    ASSERT_NE(logic.GetMixerGateway(), nullptr);
    // A duplicate name counts as no match: with two "mixer" sessions the logic ignores both and
    // has the owner create one more.
    EXPECT_EQ(master.mixerCreates.size(), row.found < 0 ? 1u : 0u);
  }
}

TEST_F(ControlLogicFixture, IgnoresWhatIsNotAConsoleControlSysex) {
  // One byte short of the sub-command, so there is nothing to dispatch on.
  Send({0x1F, 0x7E, 0x32, 0x00});                  // four bytes
  // Apart from 0x31 in place of 0x32 this is a valid brightness command that would set the steps
  // to 2, so the check for 0 below would notice if the class byte were ignored.
  Send({0x1F, 0x7E, 0x31, 0x00, 0x09, 0x00, 0x50});  // another class
  Send(ControlSysex(9, {0x00}));                     // shorter than sub-command 9 needs
  Send(ControlSysex(6, {0x02}));                     // shorter than a forward needs
  EXPECT_EQ(msgkit::GetLEDBrightnessSteps(), 0);
  EXPECT_TRUE(master_.connects.empty());
  // A null payload with a length that looks plausible must be turned away before any byte is read;
  // the check is simply that the call returns.
  logic_->HandleControlSysex(nullptr, 7);
}

TEST_F(ControlLogicFixture, BrightnessStepsStayWithinMinusTwoToTwo) {
  Forward("192168001007", {});  // one module session to refresh
  FakeModuleSession* module = Module(0);
  ASSERT_NE(module, nullptr);
  struct Row {
    const char* name;
    int32_t before;
    uint8_t relative;
    uint8_t offset;
    int32_t after;
  };
  // The offset byte is centred on 0x40: 0x50 means +16 and 0x3F means -1. With a zero first byte
  // the offset is the new setting, with any other value used here (1 or 5) it is added to the
  // current one, and the sum is then held within the limits. So -1 with 0x3F gives -2.
  const Row kRows[] = {
      {"AbsoluteZero", 0, 0, 0x40, 0},       {"AbsoluteOffset16HeldAtTwo", 0, 0, 0x50, 2},
      {"AbsoluteMinus64HeldAtMinusTwo", 0, 0, 0x00, -2}, {"RelativeUpOne", 1, 1, 0x41, 2},
      {"RelativeUpAtTheTop", 2, 1, 0x41, 2}, {"RelativeDown", -1, 5, 0x3F, -2},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    msgkit::SetLEDBrightnessSteps(row.before);
    // Drops the refreshes of earlier rows, so the counts below belong to this row alone.
    module->refreshes.clear();
    Send(ControlSysex(9, {row.relative, row.offset}));
    EXPECT_EQ(msgkit::GetLEDBrightnessSteps(), row.after);
    // What counts is the setting after the limits are applied. Going up from 2 gives 3, held at 2,
    // which is no change, so the modules are left alone.
    if (row.after == row.before) {
      EXPECT_TRUE(module->refreshes.empty());
    } else {
      ASSERT_EQ(module->refreshes.size(), 1u);
      EXPECT_FALSE(module->refreshes[0].allModules);
      EXPECT_FALSE(module->refreshes[0].faders);
      EXPECT_EQ(module->refreshes[0].value, 0x80u);
    }
  }
}

TEST_F(ControlLogicFixture, LockCommandsLockUnlockAndToggle) {
  Forward("192168001007", {});
  FakeModuleSession* module = Module(0);
  ASSERT_NE(module, nullptr);
  Send(ControlSysex(10, {1}));
  EXPECT_TRUE(msgkit::IsConsoleLocked());
  ASSERT_EQ(module->refreshes.size(), 1u);
  EXPECT_FALSE(module->refreshes[0].faders);  // faders refresh only on unlocking
  Send(ControlSysex(10, {1}));                // already locked: nothing
  // The list is never cleared in this test, so the counts are running totals: still 1 here means
  // the repeated lock caused no second refresh.
  EXPECT_EQ(module->refreshes.size(), 1u);
  Send(ControlSysex(10, {2}));
  EXPECT_FALSE(msgkit::IsConsoleLocked());
  ASSERT_EQ(module->refreshes.size(), 2u);
  EXPECT_TRUE(module->refreshes[1].faders);
  Send(ControlSysex(10, {3}));  // no change, no refresh
  EXPECT_FALSE(msgkit::IsConsoleLocked());
  EXPECT_EQ(module->refreshes.size(), 2u);
}

TEST_F(ControlLogicFixture, DebounceTimeIsSetAndAllOnesRestoresTheDefault) {
  // Moves the time away from its default first; otherwise the restore below could not be told from
  // a command that did nothing.
  Send(ControlSysex(7, ThirtyFive(250000)));
  EXPECT_EQ(msgkit::GetDefaultDebounceTime(), 250000u);
  // These groups spell 0xFFFFFFFF: four full ones cover 28 bits and 0x0F the remaining four.
  Send(ControlSysex(7, {0x7F, 0x7F, 0x7F, 0x7F, 0x0F}));
  EXPECT_EQ(msgkit::GetDefaultDebounceTime(), 100000u);
}

TEST_F(ControlLogicFixture, ForwardingMakesTheDaemonSessionsThenTheModuleSession) {
  msgkit::test::LevelledLog log;
  Forward("192168001007", {0x11, 0x22}, 3);
  // The order matters: mixer daemon, then cue daemon, then the module, because a module session is
  // handed the mixer gateway when it is made and that gateway has to exist by then.
  ASSERT_EQ(master_.connects.size(), 3u);
  EXPECT_EQ(master_.mixerCreates, std::vector<bool>{true});       // the broadcast-metering flag
  EXPECT_EQ(master_.automationCreates, std::vector<bool>{true});  // log forwarding
  // 0x0A000005 is 10.0.0.5. Both daemons are reached there and differ only by port.
  EXPECT_EQ(master_.connects[0].address, 0x0A000005u);
  EXPECT_EQ(master_.connects[0].port, kMixerdPort);
  EXPECT_EQ(master_.connects[1].address, 0x0A000005u);
  EXPECT_EQ(master_.connects[1].port, kCuedPort);
  EXPECT_EQ(master_.connects[2].address, kModuleA);
  EXPECT_EQ(master_.connects[2].port, 12304);

  FakeModuleSession* module = Module(0);
  ASSERT_NE(module, nullptr);
  EXPECT_STREQ(module->args.nodeName.Cstr(), "192.168.1.7");
  EXPECT_STREQ(module->args.description.Cstr(), "192.168.1.7");  // a plain address is no alias
  EXPECT_STREQ(module->args.typeName.Cstr(), "Module Session");
  EXPECT_STREQ(module->args.alias.Cstr(), "");
  EXPECT_STREQ(module->args.programPath.Cstr(), "/opt/sonavo/zebcpxd");
  EXPECT_EQ(module->args.address, kModuleA);
  EXPECT_EQ(module->args.mixerGateway, &MixerGateway());
  EXPECT_EQ(module->args.consoleGateway, logic_.get());  // the owner gave no console gateway
  // A new session is given the default peak hold time straight away, once, before any command has
  // set one.
  EXPECT_EQ(module->peakHold, std::vector<uint64_t>{1200000});
  // The message is recorded as kind, logic and data: the sub-command 6, the logic byte 3, and only
  // the bytes after the target field.
  EXPECT_EQ(module->messages, (std::vector<msgkit_test::ControlMessage>{{6, 3, {0x11, 0x22}}}));
  // UDP both ways is the default: the new module is switched and that is logged.
  EXPECT_TRUE(module->upstreamUDP);
  EXPECT_TRUE(module->downstreamUDP);
  EXPECT_EQ(log.Count(msgkit::kLogInfo, "Changed communications method for 192.168.1.7 to downstream=UDP, upstream=UDP"),
            1);
  EXPECT_NE(logic_->GetPageGroupWatcher(), nullptr);

  // The session is looked up again, not created again: the connect count stays at 3 while the same
  // module object receives its second message.
  Forward("192168001007", {0x33});  // reuses everything by node name
  EXPECT_EQ(master_.connects.size(), 3u);
  EXPECT_EQ(module->messages.size(), 2u);
}

TEST_F(ControlLogicFixture, AnAliasTargetNamesTheSessionAndReachesEveryAddress) {
  // The table puts the two addresses under the one name DESK. It has to be sent before the
  // forward, because the name is resolved when the forward is handled.
  const Bytes table = Join({{0x01}, Field("DESK"), Field("192168001007"), {0x7F}, Field("192168001008")});
  Send(Join({ControlSysex(12), table}));
  Forward("DESK", {0x44});
  // One target field produces one session per address, in the order of the table. Each has its own
  // address in the description, while both carry the same alias.
  ASSERT_EQ(master_.modules.size(), 2u);
  EXPECT_STREQ(Module(0)->args.description.Cstr(), "DESK (192.168.1.7)");
  EXPECT_STREQ(Module(0)->args.typeName.Cstr(), "Module Session (DESK)");
  EXPECT_STREQ(Module(0)->args.alias.Cstr(), "DESK");
  EXPECT_STREQ(Module(1)->args.description.Cstr(), "DESK (192.168.1.8)");
  EXPECT_EQ(Module(1)->messages.size(), 1u);
}

TEST_F(ControlLogicFixture, FurtherTargetsAreServedBeforeTheFirst) {
  // Five header bytes, the logic byte and the first target end at byte 18. The next 12 bytes, 0x55
  // and eleven zeros, sit between the first target and the further ones, which start at byte 30
  // and take 12 bytes each.
  Bytes payload = Join({ControlSysex(14, {0x01}), Field("192168001007"), {0x55}, Bytes(11, 0x00),
                        Field("192168001009"), Field("192168001010")});
  Send(payload);
  ASSERT_EQ(master_.modules.size(), 3u);
  EXPECT_STREQ(Module(0)->args.nodeName.Cstr(), "192.168.1.9");
  EXPECT_STREQ(Module(1)->args.nodeName.Cstr(), "192.168.1.10");
  EXPECT_STREQ(Module(2)->args.nodeName.Cstr(), "192.168.1.7");
  // Every module gets the same body: everything from byte 18 on.
  EXPECT_EQ(Module(0)->messages[0].data.size(), payload.size() - 18);
  EXPECT_EQ(Module(2)->messages[0].kind, 14);
}

TEST_F(ControlLogicFixture, SoftwareModulesAreReachedOnLoopbackAtTheirOwnPort) {
  Make(2, nullptr);
  Forward("192168001007", {});
  ASSERT_EQ(master_.connects.size(), 3u);
  // With a software instance the target's address no longer says where to connect. The session
  // goes to loopback, and the port is the one GetModulePort gives for that address rather than the
  // 12304 of a hardware module.
  EXPECT_EQ(master_.connects[2].address, msgkit::kLoopbackIPAddress);
  EXPECT_EQ(master_.connects[2].port, 29463);
  EXPECT_EQ(logic_->GetModulePort(kModuleA), 29463);
  EXPECT_EQ(Module(0)->args.softwareModuleInstance, 2);
}

TEST_F(ControlLogicFixture, NoModuleSessionBeforeTheDaemonsAreReachable) {
  // Makes the connect to the mixer session fail. The module step must then be skipped altogether,
  // not tried without a gateway.
  master_.failConnectTo["mixer"] = 1;
  Forward("192168001007", {0x01});
  EXPECT_TRUE(master_.modules.empty());
  // Asking for the gateway is itself another attempt to make the session, which matters for the
  // count further down.
  EXPECT_EQ(logic_->GetMixerGateway(), nullptr);
  master_.failConnectTo.clear();
  Forward("192168001007", {0x01});  // the next sysex tries again
  // Three attempts: the first forward, the direct question for the gateway, and the second
  // forward, which succeeds.
  EXPECT_EQ(master_.mixerCreates.size(), 3u);
  ASSERT_EQ(master_.modules.size(), 1u);
  EXPECT_EQ(Module(0)->messages.size(), 1u);
}

TEST_F(ControlLogicFixture, AModuleThatCannotBeConnectedIsDroppedAndRetried) {
  master_.failConnectTo["192.168.1.7"] = 1;
  Forward("192168001007", {0x01});
  // The owner's list still holds the failed session, so it shows up as one created module even
  // though it is detached and got no message.
  ASSERT_EQ(master_.modules.size(), 1u);
  EXPECT_TRUE(Module(0)->messages.empty());
  EXPECT_FALSE(Module(0)->IsAttachedToServer());
  master_.failConnectTo.clear();
  Forward("192168001007", {0x01});
  // The retry builds a new session instead of reviving the detached one, so the message arrives at
  // index 1.
  ASSERT_EQ(master_.modules.size(), 2u);
  EXPECT_EQ(Module(1)->messages.size(), 1u);
}

TEST_F(ControlLogicFixture, SessionsThatCannotBeMadeAreLoggedAsOutOfMemory) {
  msgkit_test::LogCapture log;
  // The owner now refuses to create sessions at all, unlike the tests above where a session is
  // created but its connect fails.
  master_.failCreates = true;
  Forward("192168001007", {0x01});
  EXPECT_TRUE(master_.modules.empty());
  ASSERT_FALSE(log.lines.empty());
  EXPECT_NE(log.lines[0].find("ERROR--OUT OF MEMORY!"), std::string::npos);
}

TEST_F(ControlLogicFixture, CommunicationsMethodChangesDefaultsAndNamedModules) {
  msgkit::test::LevelledLog log;
  Forward("192168001007", {});
  Forward("192168001008", {});
  FakeModuleSession* a = Module(0);
  FakeModuleSession* b = Module(1);
  // Flags 0 for every module (all ones): TCP both ways; the defaults stay.
  Send(Join({ControlSysex(11, {0x00}), Fourteen(0), Field("255255255255")}));
  // The all-ones address picks out every module session, so both change with one command.
  EXPECT_FALSE(a->upstreamUDP || a->downstreamUDP || b->upstreamUDP || b->downstreamUDP);
  // Without the store part of the flags, only existing sessions are switched; a module made after
  // this would still start on UDP.
  EXPECT_TRUE(logic_->GetDefaultDownstreamUDP());
  EXPECT_EQ(log.Count(msgkit::kLogInfo, "Changed communications method for 192.168.1.8 to downstream=TCP, upstream=TCP"),
            1);
  // Flags 7: UDP both ways, and the new default.
  Send(Join({ControlSysex(11, {0x00}), Fourteen(7), Field("192168001007")}));
  EXPECT_TRUE(a->upstreamUDP && a->downstreamUDP);
  // A new default does not reach back to sessions that already exist: the second module was not
  // named, so it stays on the TCP set before.
  EXPECT_FALSE(b->upstreamUDP);
  EXPECT_EQ(log.Count(msgkit::kLogInfo, "Default communications method is now downstream=UDP, upstream=UDP"), 1);
  // Flags 1 (downstream only), no new default.
  Send(Join({ControlSysex(11, {0x00}), Fourteen(1), Field("192168001008")}));
  EXPECT_TRUE(b->downstreamUDP);
  EXPECT_FALSE(b->upstreamUDP);
  // A module already on the requested methods logs nothing.
  const size_t lines = log.Lines().size();
  Send(Join({ControlSysex(11, {0x00}), Fourteen(1), Field("192168001008")}));
  EXPECT_EQ(log.Lines().size(), lines);
  // Without a packet gateway nothing changes.
  a->hasGateway = false;
  Send(Join({ControlSysex(11, {0x00}), Fourteen(0), Field("192168001007")}));
  // The command asked for TCP both ways, yet the recorded state is still the UDP set by the
  // earlier flags of 7.
  EXPECT_TRUE(a->upstreamUDP);
}

TEST_F(ControlLogicFixture, DiagnosticsAndPeakHoldReachTheNamedModules) {
  Forward("192168001007", {});
  Forward("192168001008", {});
  Send(ControlSysex(13, {0x01}));  // cumulative counts only
  // The cumulative log is written by the owner and not per module, so this command carries no
  // target field.
  EXPECT_EQ(master_.cumulativeLogs, 1);
  Send(Join({ControlSysex(13, {0x06}), Field("192168001008")}));
  EXPECT_TRUE(Module(0)->eventLogs.empty());
  // Flags 0x06 lack the lowest bit, so the named module logs its events with both options on while
  // the owner's cumulative count stays at 1.
  EXPECT_EQ(Module(1)->eventLogs, (std::vector<std::pair<bool, bool>>{{true, true}}));
  EXPECT_EQ(master_.cumulativeLogs, 1);

  // Store flag 0: only the named module changes.
  Send(Join({ControlSysex(15, {0x00}), ThirtyFive(2500), Field("192168001007")}));
  // The command carries milliseconds and the sessions take microseconds: 2500 becomes 2500000.
  EXPECT_EQ(Module(0)->peakHold.back(), 2500000u);
  EXPECT_EQ(logic_->GetDefaultPeakHoldTime(), 1200000u);
  // Store flag set, every module.
  Send(Join({ControlSysex(15, {0x01}), ThirtyFive(800), Field("255255255255")}));
  EXPECT_EQ(Module(0)->peakHold.back(), 800000u);
  EXPECT_EQ(Module(1)->peakHold.back(), 800000u);
  EXPECT_EQ(logic_->GetDefaultPeakHoldTime(), 800000u);
  Forward("192168001009", {});
  // The only entry is the stored 800000, so a later module starts with the new default right away
  // and is never given the old 1200000.
  EXPECT_EQ(Module(2)->peakHold, std::vector<uint64_t>{800000});
}

TEST_F(ControlLogicFixture, ControlKindsReachEveryLogicBitAndKindBit) {
  Forward("192168001007", {});
  FakeModuleSession* module = Module(0);
  // Removes the message from the forward that created the session, leaving only what the control
  // command sends.
  module->messages.clear();
  // Kinds 0 and 3 (mask 0x0009), logics 1 and 2 (mask 0x06).
  Send(Join({ControlSysex(1, {0x06}), Fourteen(0x0009), Field("192168001007")}));
  // Each set bit stands for its own number, and every kind is combined with every logic: kind 0
  // goes to both logics before kind 3 does. The messages carry no data.
  const std::vector<msgkit_test::ControlMessage> expected = {{0, 1, {}}, {0, 2, {}}, {3, 1, {}}, {3, 2, {}}};
  EXPECT_EQ(module->messages, expected);
}

TEST_F(ControlLogicFixture, ControlKindBitOneEndsTheModuleSession) {
  Forward("192168001007", {});
  FakeModuleSession* module = Module(0);
  msgkit::test::LoopThread loop(master_.server);
  // Ending a session is finished by the server's loop, so the loop has to run, and the command is
  // sent from inside it rather than from the test's own thread.
  loop.Start();
  ASSERT_TRUE(loop.RunOnLoop([&] { Send(Join({ControlSysex(1, {0x01}), Fourteen(0x0002), Field("192168001007")})); }));
  // Waits instead of checking at once, because the session need not be detached yet when the
  // command returns. The owner's list holds a reference, so the module pointer stays valid
  // afterwards.
  EXPECT_TRUE(loop.WaitOnLoop([&] { return !module->IsAttachedToServer(); }));
  EXPECT_EQ(module->messages.size(), 1u);  // only the forward that made it
  EXPECT_EQ(loop.Stop(), 0);
}

// ---- page groups ----

class PageGroupFixture : public ControlLogicFixture {
 protected:
  void SetUp() override {
    ControlLogicFixture::SetUp();
    // Replaces the logic that the base set-up made without a gateway, so the base has to run
    // first.
    Make(-1, &mixer_);  // the mixer daemon's own gateway: no session to make
    master_.groups[4].page = PageGroupPoint{3, 4, 7};
  }
  // The last write to the mixer: per address its components 1 to 3 and its value.
  std::vector<std::vector<int32_t>> LastPublish() {
    // Looks at the last Set call only and leaves out component 0 of each address. The result is
    // empty when nothing was written, so comparing it with an expected list also fails if no write
    // took place.
    std::vector<std::vector<int32_t>> out;
    const auto sets = mixer_.CallsOf("Set");
    if (sets.empty()) return out;
    const auto& call = sets.back();
    for (size_t i = 0; i < call.addresses.size(); ++i) {
      out.push_back({call.addresses[i][1], call.addresses[i][2], call.addresses[i][3], call.values[i].GetInt32()});
    }
    return out;
  }

  // As a member of the derived class this is destroyed before the base's logic_. The reset in the
  // base TearDown is therefore what keeps the logic from outliving a gateway it still points to.
  msgkit::testkit::RecordingGateway mixer_;
};

TEST_F(PageGroupFixture, MovesAGroupAbsolutelyOrRelatively) {
  struct Row {
    const char* name;
    uint8_t mode;
    uint32_t xField;
    uint32_t yField;
    Bytes wrap;  // byte 11, when present
    PageGroupPoint page;
    PageGroupPoint delta;
    uint8_t wrapBits;
  };
  // A field of 0 means "leave this axis"; any other is the value plus 8192, so 8192 - 2 is -2.
  // Relative moves pass the page unchanged and put the step in the delta. Absolute moves write the
  // page itself, set its third axis to 0 and pass a zero delta. An X of 9 with a Y field of 0 thus
  // gives page 9, 4, 0.
  const Row kRows[] = {
      {"RelativeOneStepAlongX", 0, 8192 + 1, 0, {}, {3, 4, 7}, {1, 0, 0}, 0},
      {"RelativeXFieldZeroLeavesX", 0, 0, 8192 - 2, {}, {3, 4, 7}, {0, -2, 0}, 0},
      {"AbsoluteBothZeroReclampsAndZeroesTheThirdAxis", 1, 0, 0, {}, {3, 4, 0}, {0, 0, 0}, 0},
      {"AbsoluteX", 1, 8192 + 9, 0, {}, {9, 4, 0}, {0, 0, 0}, 0},
      {"WrapBitsFromByte11", 0, 8192 + 1, 0, {0x03}, {3, 4, 7}, {1, 0, 0}, 3},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Put back for each row, since an absolute move changes the page the next row would start
    // from.
    master_.groups[4].page = PageGroupPoint{3, 4, 7};
    master_.steps.clear();
    Send(Join({ControlSysex(0, {0x04, row.mode}), Fourteen(row.xField), Fourteen(row.yField), row.wrap}));
    ASSERT_EQ(master_.steps.size(), 1u);
    EXPECT_EQ(master_.steps[0].group, 4);
    EXPECT_EQ(master_.steps[0].page, row.page);
    EXPECT_EQ(master_.steps[0].delta, row.delta);
    EXPECT_EQ(master_.steps[0].wrap, row.wrapBits);
  }
}

TEST_F(PageGroupFixture, PublishesTheMovedGroupToTheMixer) {
  master_.groups[4].scale = PageGroupPoint{8, 2, 1};
  Send(Join({ControlSysex(0, {0x04, 0x00}), Fourteen(8192 + 1), Fourteen(0)}));
  using namespace msgkit::component;
  // X goes from 3 to 4 and Y stays at 4. Position and size are both published, each for axes 0 and
  // 1 only, so the third axis never reaches the mixer.
  const std::vector<std::vector<int32_t>> expected = {
      {kPosition, 4, 0, 4}, {kPosition, 4, 1, 4}, {kSize, 4, 0, 8}, {kSize, 4, 1, 2}};
  EXPECT_EQ(LastPublish(), expected);
  const auto sets = mixer_.CallsOf("Set");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].batchDepth, 1);  // inside one batch
  EXPECT_EQ(sets[0].subscriber, logic_->GetPageGroupWatcher());
  // A depth of 0 again shows that the batch opened for the write was also closed.
  EXPECT_EQ(mixer_.batchDepth, 0);
}

TEST_F(PageGroupFixture, RangeCommandSetsLimitsWithDefaultSizes) {
  Send(Join({ControlSysex(5, {0x02}), Signed14(-3), Signed14(0), Signed14(10), Signed14(5)}));
  ASSERT_EQ(master_.limits.size(), 1u);
  // The fields come as both minimums, then both maximums. The recorded call holds the minimums in
  // page and the maximums in delta, with the third axis at 0 in each.
  EXPECT_EQ(master_.limits[0].page, (PageGroupPoint{-3, 0, 0}));
  EXPECT_EQ(master_.limits[0].delta, (PageGroupPoint{10, 5, 0}));
  // The size fields are optional and are read one at a time: none gives 1 for both axes, one sets
  // X and leaves Y at 1, two set both.
  EXPECT_EQ(master_.groups[2].scale, (PageGroupPoint{1, 1, 1}));
  EXPECT_EQ(mixer_.CallsOf("Set").size(), 1u);
  Send(Join({ControlSysex(5, {0x02}), Signed14(-3), Signed14(0), Signed14(10), Signed14(5), Signed14(4)}));
  EXPECT_EQ(master_.groups[2].scale, (PageGroupPoint{4, 1, 1}));
  Send(Join({ControlSysex(5, {0x02}), Signed14(-3), Signed14(0), Signed14(10), Signed14(5), Signed14(4),
             Signed14(6)}));
  EXPECT_EQ(master_.groups[2].scale, (PageGroupPoint{4, 6, 1}));
}

TEST_F(PageGroupFixture, TheWatcherSubscribesToEveryGroupPosition) {
  ASSERT_NE(logic_->GetPageGroupWatcher(), nullptr);
  const auto subscriptions = mixer_.CallsOf("Subscribe");
  // One call covers all 128 groups with two axes each, 128 · 2 = 256, rather than one call per
  // address.
  ASSERT_EQ(subscriptions.size(), 1u);
  EXPECT_EQ(subscriptions[0].addresses.size(), 256u);  // groups 0..127, axes 0..1
  EXPECT_EQ(subscriptions[0].addresses.front(),
            ControlPointAddress(msgkit::component::kPageGroup, msgkit::component::kPosition, 0, 0));
  EXPECT_EQ(subscriptions[0].addresses.back(),
            ControlPointAddress(msgkit::component::kPageGroup, msgkit::component::kPosition, 127, 1));
}

TEST_F(PageGroupFixture, APositionBeyondTheMaximumIsWrittenBackClamped) {
  // Only the maximum is lowered; group 6 otherwise keeps its starting page and scale, which is
  // where the 0 and the 1s in the expected list come from.
  master_.groups[6].maximum = PageGroupPoint{10, 10, 10};
  TKControlLogic::PageGroupWatcher* watcher = logic_->GetPageGroupWatcher();
  ASSERT_NE(watcher, nullptr);
  using namespace msgkit::component;
  // Calls the watcher directly, as if another client had written the position 25 to the mixer.
  watcher->ControlPointValueUpdated(ControlPointAddress(kPageGroup, kPosition, 6, 0), ControlPointValue(int32_t{25}));
  EXPECT_EQ(master_.groups[6].page.x, 10);
  const std::vector<std::vector<int32_t>> expected = {
      {kPosition, 6, 0, 10}, {kPosition, 6, 1, 0}, {kSize, 6, 0, 1}, {kSize, 6, 1, 1}};
  // The clamped 10 has to go back, or the mixer would go on holding 25 while the group stands at
  // 10. The write covers the whole group, so Y and both sizes go with it.
  EXPECT_EQ(LastPublish(), expected);

  // Within the range: moved, and nothing to write back.
  const size_t sets = mixer_.CallsOf("Set").size();
  watcher->ControlPointValueUpdated(ControlPointAddress(kPageGroup, kPosition, 6, 1), ControlPointValue(int32_t{7}));
  EXPECT_EQ(master_.groups[6].page.y, 7);
  // An accepted position is not written back, so a change coming from the mixer does not cause
  // another write to it.
  EXPECT_EQ(mixer_.CallsOf("Set").size(), sets);
  // Other addresses and other value types do not count.
  watcher->ControlPointValueUpdated(ControlPointAddress(kPageGroup, kSize, 6, 1), ControlPointValue(int32_t{3}));
  watcher->ControlPointValueUpdated(ControlPointAddress(kPageGroup, kPosition, 6, 1), ControlPointValue(2.5f));
  // Both calls carry a number other than 7, so the unchanged 7 proves that the size address and
  // the float value were ignored.
  EXPECT_EQ(master_.groups[6].page.y, 7);
}

TEST_F(ControlLogicFixture, PageSysexesWithoutAMixerGatewayMakeNoSession) {
  Send(Join({ControlSysex(0, {0x04, 0x00}), Fourteen(8192 + 1), Fourteen(0)}));
  // The group still moves at the owner; only the publishing is left out. Unlike a forward, a page
  // command never creates the mixer session just to have somewhere to write.
  EXPECT_EQ(master_.steps.size(), 1u);
  EXPECT_TRUE(master_.mixerCreates.empty());
  EXPECT_EQ(logic_->GetPageGroupWatcher(), nullptr);
}

// ---- the console's own control points ----

TEST_F(ControlLogicFixture, StoresConsoleValuesAndHandsThemToLaterSubscribers) {
  const ControlPointAddress a(msgkit::component::kSystem, 5);
  const ControlPointAddress b(msgkit::component::kSystem, 6);
  msgkit::ListAddressSet addresses(a, b);
  msgkit::ListValueSet values(ControlPointValue(int32_t{1}), ControlPointValue(int32_t{2}));
  // Addresses and values pair up by position, so the second address, system 6, gets the value 2.
  ASSERT_EQ(logic_->SetControlPointValues(addresses, values, nullptr, 0), 0);
  ASSERT_NE(logic_->GetCachedValue(b), nullptr);
  EXPECT_EQ(logic_->GetCachedValue(b)->GetInt32(), 2);

  struct Recorder : msgkit::IControlPointValueSubscriber {
    void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override {
      seen.emplace_back(address, value.GetInt32());
    }
    std::vector<std::pair<ControlPointAddress, int32_t>> seen;
  } recorder;
  // Never given a value and asked for first: it must be passed over without a callback, and the
  // known address after it must still be delivered.
  const ControlPointAddress unknown(msgkit::component::kSystem, 7);
  msgkit::ListAddressSet asked(unknown, a);
  ASSERT_EQ(logic_->AddMixerSubscription(asked, &recorder), 0);
  // The stored value arrives during the subscribe call itself, with no new write needed to trigger
  // it.
  ASSERT_EQ(recorder.seen.size(), 1u);
  EXPECT_EQ(recorder.seen[0].first, a);
  EXPECT_EQ(recorder.seen[0].second, 1);
  EXPECT_EQ(logic_->SendMessageToServer(msgkit::MessageRef(), nullptr), -1);
  EXPECT_EQ(logic_->RequestKeyedValues("k", msgkit::ControlPointAddressSetRef(), 0, nullptr), -1);
  EXPECT_TRUE(logic_->IsConnected());
  EXPECT_FALSE(logic_->IsEchoingLocalChange());
}

TEST_F(ControlLogicFixture, AdjustsValuesWithinBoundsThatKeepTheirLastValue) {
  using msgkit::component::kSystem;
  const ControlPointAddress a(kSystem, 1);
  const ControlPointAddress b(kSystem, 2);
  // Left out of the starting values so that one of the adjusted addresses has nothing stored.
  const ControlPointAddress c(kSystem, 3);
  msgkit::ListAddressSet initial(a, b);
  msgkit::ListValueSet start(ControlPointValue(int32_t{5}), ControlPointValue(int32_t{5}));
  ASSERT_EQ(logic_->SetControlPointValues(initial, start, nullptr, 0), 0);

  msgkit::ListAddressSet addresses(a, b);
  ASSERT_EQ(addresses.GetAddresses().AppendItem(c), 0);
  msgkit::ListValueSet deltas(3);
  ControlPointValue up(int32_t{10});
  // Only this delta carries an auxiliary word. It must end up on the stored result, even though
  // the sum itself is replaced by the maximum.
  up.SetAuxiliaryWord(42);
  ASSERT_EQ(deltas.GetValues().AppendItem(up), 0);
  ASSERT_EQ(deltas.GetValues().AppendItem(ControlPointValue(int32_t{-10})), 0);
  ASSERT_EQ(deltas.GetValues().AppendItem(ControlPointValue(int32_t{4})), 0);
  msgkit::ListValueSet minimums(ControlPointValue(int32_t{0}));  // one value: it keeps applying
  msgkit::ListValueSet maximums(ControlPointValue(int32_t{12}));
  // Three addresses meet one minimum and one maximum, so the second and third are checked against
  // the same 0 and 12 as the first. The value 5 - 10 = -5 can be raised to 0 only if the minimum
  // still applies to the second address.
  ASSERT_EQ(logic_->AdjustControlPointValues(addresses, deltas, &minimums, &maximums, nullptr), 0);
  EXPECT_EQ(logic_->GetCachedValue(a)->GetInt32(), 12);  // 15 lowered to the maximum
  EXPECT_EQ(logic_->GetCachedValue(a)->GetAuxiliaryWord(), 42);
  EXPECT_EQ(logic_->GetCachedValue(b)->GetInt32(), 0);  // -5 raised to the minimum
  EXPECT_EQ(logic_->GetCachedValue(c)->GetInt32(), 4);  // no value yet: the delta itself
}

}  // namespace
