// SV4SubsystemTest.cpp — SV4SUB's command table: answer codes, echoes and fences, stored values, versions, forwarding.
#include "zeb9/subsys/SV4TestSupport.h"

#include "zebtcpcomd/FrameLinkTestSupport.h"

namespace {

using namespace sv4_test;
using engine_test::CountLinesContaining;

bool Wrote(const engine_test::LinkCapture& link, const Bytes& framed) {
  for (const Bytes& w : link.writes) {
    if (w == framed) return true;
  }
  return false;
}

using SV4SubsystemTest = SV4Fixture;

TEST_F(SV4SubsystemTest, AnswersCodesByTheCommandTable) {
  struct Row {
    const char* name;
    uint8_t command;
    Bytes payload;
    int32_t expected;
  };
  const Row rows[] = {
      {"Unlisted19", 19, {0}, 126},    {"Unlisted63", 63, {0}, 126},   {"Unlisted127", 127, {}, 126},
      {"Ignored7", 7, {1, 2, 3}, 0},   {"Ignored29", 29, {9}, 0},      {"UnsubscribeAll", 2, {}, 0},
      {"ShortStandby", 45, {1}, 0},    {"SetSystemPort", 5, {}, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Sv4(row.command, row.payload), row.expected);
  }
  // None of them answered anything or sent to a port.
  EXPECT_TRUE(link.Starting({0x1F, 0x7E, 0x31}).empty());
  EXPECT_TRUE(sent.empty());
}

struct StandbyCall {
  int32_t player, cueList, entry, time;
  bool operator==(const StandbyCall&) const = default;
};
std::vector<StandbyCall>& StandbyCalls() {
  static std::vector<StandbyCall> calls;
  return calls;
}
void RecordStandby(int32_t player, int32_t cueList, int32_t entry, int32_t time) {
  StandbyCalls().push_back({player, cueList, entry, time});
}

TEST_F(SV4SubsystemTest, PlayerStandbyDecodesItsFieldsForTheCueEngine) {
  StandbyCalls().clear();
  msgkit::engine::SetSV4PendingEntrySink(&RecordStandby);
  // list 300, entry 0x3FFF, time 0x12345678 in five 7-bit bytes, player 2
  EXPECT_EQ(Sv4(45, {0x2C, 0x02, 0x7F, 0x7F, 0x78, 0x2C, 0x51, 0x11, 0x01, 2}), 0);
  EXPECT_EQ(Sv4(45, {0x2C, 0x02, 0x7F, 0x7F, 0x78, 0x2C, 0x51, 0x11, 0x01}), 0) << "without its player byte";
  msgkit::engine::SetSV4PendingEntrySink(nullptr);
  EXPECT_EQ(Sv4(45, {5, 0, 1, 0, 0, 0, 0, 0, 0, 0}), 0) << "no sink: nothing";
  EXPECT_EQ(StandbyCalls(), (std::vector<StandbyCall>{{2, 300, 0x3FFF, 0x12345678}}));
}

TEST_F(SV4SubsystemTest, SetSystemPortSelectsTheEnginesSystemPort) {
  EXPECT_EQ(msgkit::engine::SyssubSelectedPort(), -1);
  engine_test::Fill(&input, engine_test::Framed(Command(5, {})));
  (void)manager.DispatchMidiMessage(&input, input.Data(), 2, msgkit::engine::kLinkMarkerLocal);
  EXPECT_EQ(sv4->SystemPort(), 2);
  EXPECT_EQ(msgkit::engine::SyssubSelectedPort(), 2);
}

TEST_F(SV4SubsystemTest, EchoesPingsAndFencesWithTheirReplyCommand) {
  struct Row {
    const char* name;
    uint8_t command;
    Bytes payload;
    uint8_t reply;
  };
  const Row rows[] = {
      {"Ping", 30, {0x05, 0x01, 0x11, 0x22}, 54}, {"Echo", 33, {1, 2, 3}, 55}, {"Fence47", 47, {1, 2}, 62},
      {"Fence48", 48, {1, 2}, 63},                {"Fence49", 49, {1, 2}, 64}, {"Fence52", 52, {1, 2}, 65},
      {"Fence58", 58, {1, 2}, 66},                {"Fence60", 60, {1, 2}, 67}, {"Fence65", 65, {1, 2}, 68},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    link.writes.clear();
    EXPECT_EQ(Sv4(row.command, row.payload), 0);
    EXPECT_TRUE(Wrote(link, Answer(row.reply, row.payload))) << (link.writes.empty() ? "" : frame_link_test::Hex(link.writes[0]));
  }
}

TEST_F(SV4SubsystemTest, RebroadcastSendsTheFixedMessageOnlyWhenSwitchedOn) {
  EXPECT_EQ(Sv4(27, {0}), 0);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(Sv4(27, {1}), 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, 63);
  EXPECT_EQ(sent[0].second, Bytes({0xF0, 0x1F, 0x7E, 0x31, 0x3F, 0x1B, 0x00, 0x58, 0xF7})) << frame_link_test::Hex(sent[0].second);
}

TEST_F(SV4SubsystemTest, StoresAValueAndAnswersItAfterTheEchoedBytes) {
  EXPECT_EQ(Sv4(38, Five(300)), 0);  // length 12: the value only
  EXPECT_EQ(sv4->StoredValue(), 300u);
  EXPECT_TRUE(table.sets.empty());
  EXPECT_EQ(Sv4(37, {1, 2, 3, 4, 5}), 0);
  EXPECT_TRUE(Wrote(link, Answer(56, {1, 2, 3, 4, 5, 0x2C, 0x02, 0, 0, 0})));
}

TEST_F(SV4SubsystemTest, StoredValueWithTwoAddressesSetsSystemItem29Text) {
  const Bytes payload = Cat({Five(7), Five(0xC0A80102), {9}, Five(0x0A000001)});
  EXPECT_EQ(Sv4(38, payload), 0);
  ASSERT_EQ(table.sets.size(), 1u);
  EXPECT_EQ(table.sets[0].key, Key(6, 29, 0, 0));
  EXPECT_EQ(table.sets[0].text, "192.168.1.2:10.0.0.1");
  EXPECT_EQ(sv4->StoredValue(), 7u);
  EXPECT_EQ(sv4->StoredValuePort(), 127);  // back to idle afterwards
}

TEST_F(SV4SubsystemTest, LogsAVersionMismatchButNotTheEnginesOwnVersion) {
  EXPECT_EQ(Sv4(24, Five(0x40601)), 0);
  EXPECT_EQ(CountLinesContaining("VERSION MISMATCH"), 0);
  EXPECT_EQ(Sv4(24, Five(0)), 0);
  EXPECT_EQ(CountLinesContaining("Servers are running (Unspecified), Firmware is running v4.6.1"), 1);
  EXPECT_EQ(Sv4(24, Five(0x30200)), 0);
  EXPECT_EQ(CountLinesContaining("Servers are running v3.2.0,"), 1);
}

int confirmedProjects = 0;
void CountConfirmedProject() { ++confirmedProjects; }

// A match also tells the engine that its project is confirmed; a mismatch does not.
TEST_F(SV4SubsystemTest, AnswersWhetherTheProjectSignatureMatches) {
  confirmedProjects = 0;
  msgkit::engine::SetProjectConfirmedHandler(&CountConfirmedProject);
  table.signature = 100123;
  EXPECT_EQ(Sv4(34, Cat({{1, 2, 3, 4, 5}, Five(100123)})), 0);
  EXPECT_TRUE(Wrote(link, Answer(94, {1, 2, 3, 4, 5, 1})));
  EXPECT_EQ(confirmedProjects, 1);
  EXPECT_EQ(Sv4(34, Cat({{1, 2, 3, 4, 5}, Five(100124)})), 0);
  EXPECT_TRUE(Wrote(link, Answer(94, {1, 2, 3, 4, 5, 0})));
  EXPECT_EQ(confirmedProjects, 1);
  msgkit::engine::SetProjectConfirmedHandler(nullptr);
}

TEST_F(SV4SubsystemTest, ExpectedSubscribeCountGrowsTheTableToTwiceTheSum) {
  for (uint8_t p = 1; p <= 4; ++p) ASSERT_EQ(Sv4(0, Cat({{0}, Addr(0, p, 0, 0), {kEnd}})), 0);
  ASSERT_EQ(sv4->SubscriptionCount(), 4u);
  ASSERT_EQ(sv4->SubscriptionCapacity(), 7u);
  EXPECT_EQ(Sv4(9, Cat({{3}, Five(10)})), 0);  // kind 3: nothing
  EXPECT_EQ(sv4->SubscriptionCapacity(), 7u);
  EXPECT_EQ(Sv4(9, Cat({{0}, Five(10)})), 0);
  EXPECT_GE(sv4->SubscriptionCapacity(), 28u);  // (4 + 10) x 2, rounded up to the table's prime
  EXPECT_LT(sv4->SubscriptionCapacity(), 32u);
  // A count no engine could hold only grows the table to its bound.
  EXPECT_EQ(Sv4(9, Cat({{0}, Five(0xFFFFFFFF)})), 0);
  EXPECT_LE(sv4->SubscriptionCapacity(), (1u << 20) + 100);
}

TEST_F(SV4SubsystemTest, AcceleratorCommandLogsItsUseCount) {
  sv4->CountAcceleration();
  sv4->CountAcceleration();
  EXPECT_EQ(Sv4(10, {0, 1}), 0);
  EXPECT_TRUE(sv4->AcceleratorOn());
  EXPECT_EQ(CountLinesContaining("Accelerator 0 is now 1 - 2 accelerations,"), 1);
  EXPECT_EQ(Sv4(10, {3, 1}), 0);
  EXPECT_EQ(CountLinesContaining("Bad accelerator number"), 1);
  EXPECT_EQ(Sv4(10, {0, 0}), 0);
  EXPECT_FALSE(sv4->AcceleratorOn());
  EXPECT_EQ(CountLinesContaining("Accelerator 0 is now 0 - 0 accelerations,"), 1);
}

TEST_F(SV4SubsystemTest, ShowControlReceptionLogsOnlyChanges) {
  EXPECT_EQ(Sv4(62, {1, 127, 5}), 0);
  EXPECT_EQ(CountLinesContaining("MSC sysex reception enabled:  deviceID=Any formatID=5"), 1);
  EXPECT_EQ(Sv4(62, {1, 127, 5}), 0);
  EXPECT_EQ(CountLinesContaining("MSC sysex reception enabled"), 1);
  EXPECT_EQ(Sv4(62, {0, 127, 5}), 0);
  EXPECT_EQ(CountLinesContaining("MSC sysex reception disabled."), 1);
  EXPECT_FALSE(sv4->MscEnabled());
}

TEST_F(SV4SubsystemTest, NotificationsGoOutWhenTheirBatchEnds) {
  sv4->BeginAllNotificationBatches();
  sv4->NotifyCueRecalled(2, 300);
  sv4->NotifySubcueRecalled(-1, 5);
  EXPECT_TRUE(sent.empty());
  sv4->EndAllNotificationBatches();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, 58);  // the notification port is not this engine's
  EXPECT_EQ(sent[0].second, Answer(50, {5, 0, 127}));
  EXPECT_EQ(sent[1].second, Answer(51, {0x2C, 0x02, 2}));
  // Outside a batch each record goes at once.
  sv4->NotifySubcueRecalled(0, 1);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].second, Answer(50, {1, 0, 0}));
}

TEST_F(SV4SubsystemTest, PlayersStoppedIsForwardedToDSPsAndAnswered) {
  sv4->NotifyPlayersStopped(-1);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, 58);
  // Group (56 + 64) / 7 = 17, bit 120 mod 7 = 1.
  EXPECT_EQ(sent[0].second,
            engine_test::Framed({0x1F, 0x7E, 0x31, 0x3F, 0x08, 17, 1, 0x02, 0x1F, 0x7E, 0x31, 0x3F, 21, 127}));
  EXPECT_TRUE(Wrote(link, Answer(61, {127})));
}

class SV4ForwardTest : public SV4Fixture {
 protected:
  SV4ForwardTest() { device = 9; }
};

TEST_F(SV4ForwardTest, ForwardsTheEmbeddedMessageOnlyWhenItsBitNamesThisDSP) {
  const Bytes embedded{0x1F, 0x7E, 0x31, 0x3F, 33, 0x01, 0x02};  // an echo
  Bytes carrier{1, 1, 0x04};                                       // group 1, one bitmap byte, bit 2: DSP 9
  carrier.insert(carrier.end(), embedded.begin(), embedded.end());
  EXPECT_EQ(Sv4(8, carrier), 0);
  EXPECT_EQ(link.Starting({0x1F, 0x7E, 0x31, 0x3E, 0x09, 55}).size(), 1u);
  carrier[0] = 2;  // group 2 starts at DSP 14
  link.writes.clear();
  EXPECT_EQ(Sv4(8, carrier), 0);
  EXPECT_TRUE(link.Starting({0x1F, 0x7E, 0x31, 0x3E, 0x09, 55}).empty());
}

}  // namespace
