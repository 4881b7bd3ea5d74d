// SystemSubsystemsTest.cpp — SYSSUB and DSPSUB commands of the simulated card: replies, bounds, remote shutdown, configuration cycle, matrix dump.
#include "zeb9/subsys/SystemSubsystems.h"

#include "zeb9/subsys/DSPPlugInManager.h"
#include "zeb9/subsys/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using engine_test::Bytes;
using engine_test::CardFixture;

const Bytes kDebugTextHead{0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x01};

std::string TextOf(const Bytes& reply) { return std::string(reply.begin() + 8, reply.end() - 2); }

class SyssubTest : public CardFixture {
 protected:
  void TearDown() override {
    (void)msgkit::engine::ConfigureRemoteShutdown(false, nullptr);
    msgkit::engine::SetShutdownExit(nullptr);
    CardFixture::TearDown();
  }
};

TEST_F(SyssubTest, StatusReplyCarriesTheCountsAndTheBootId) {
  msgkit::engine::GetEngineCounters().bootId = 300;
  ASSERT_EQ(SendPayload({0x1F, 0x7E, 0x00, 0x3F, 0x21, 0x00}), 0);
  const std::vector<Bytes> replies = link.Starting({0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x21});
  ASSERT_EQ(replies.size(), 1u);
  const Bytes& r = replies[0];
  ASSERT_EQ(r.size(), 9u + 2 * 16 + 2);  // head, sixteen 14-bit values, checksum and F7
  Bytes expected{0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x21, 0x00, 0x00, r[9], r[10]};  // memory share: whatever is in use
  expected.insert(expected.end(), 4 + 2 + 16, 0x00);  // two zero values, no plug-in manager, eight zeros
  expected.insert(expected.end(), {0x00, 0x00, 0x00, 0x00, 0x2C, 0x02, 0x00, 0x00});  // objects, CASL, boot 300, SV4
  EXPECT_EQ(r, engine_test::Framed(expected)) << frame_link_test::Hex(r);
  EXPECT_LE(r[9], 100);
}

TEST_F(SyssubTest, IOConfigurationReportHasNoPortsAndFourStatus127) {
  ASSERT_EQ(SendPayload({0x1F, 0x7E, 0x00, 0x3F, 0x25, 0x00}), 0);
  Bytes expected{0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x25, 0x00, 0x02, 0x18, 0x20, 0x00};  // version 4.6.1 << 8
  expected.insert(expected.end(), 13, 0x00);
  expected.insert(expected.end(), 4, 0x7F);
  expected.insert(expected.end(), 15, 0x00);
  ASSERT_EQ(link.writes.size(), 1u);
  EXPECT_EQ(link.writes[0], engine_test::Framed(expected)) << frame_link_test::Hex(link.writes[0]);
}

TEST_F(SyssubTest, MaximumDynamicsPointsFromTwoSevenBitBytes) {
  ASSERT_EQ(SendPayload({0x1F, 0x7E, 0x00, 0x3F, 0x22, 0x02, 0x10, 0x02}), 0);
  EXPECT_EQ(msgkit::engine::GetEngineCounters().maxDynamicsPoints, 272);
}

TEST_F(SyssubTest, DebugStorageReadoutSendsLinesOfTheLevelsOldestFirstAndClears) {
  msgkit::engine::LogMessage("first");
  msgkit::engine::StoreDebugText(5, "stored at five");
  msgkit::engine::LogMessage("second");
  link.writes.clear();
  ASSERT_EQ(SendPayload({0x1F, 0x7E, 0x00, 0x3F, 0x23, 0x02, 0x00, 0x00}), 0);
  const std::vector<Bytes> lines = link.Starting({0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x00});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(TextOf(lines[0]), "first");
  EXPECT_EQ(TextOf(lines[1]), "second");
  ASSERT_EQ(SendPayload({0x1F, 0x7E, 0x00, 0x3F, 0x23, 0x02, 0x7F, 0x00}), 0);
  EXPECT_TRUE(engine_test::StoredLines().empty());
}

// A stored line is the formatted text, cut to the stored length, with or without arguments.
TEST(EngineLogTest, StoredDebugTextIsTheFormattedTextCutToTheStoredLength) {
  engine_test::ScopedLogStorage log;
  const std::string longText(200, 'x');
  msgkit::engine::StoreDebugText(2, "Start IOPoint");
  msgkit::engine::StoreDebugText(2, "IO Points stored: %d", 32);
  msgkit::engine::StoreDebugText(2, "100%% done");
  msgkit::engine::StoreDebugText(2, "%s", longText.c_str());
  const std::string cut(msgkit::engine::kMaxStoredTextBytes, 'x');
  EXPECT_EQ(engine_test::StoredLines(),
            (std::vector<std::string>{"Start IOPoint", "IO Points stored: 32", "100% done", cut}));
}

TEST_F(SyssubTest, TimeCommandSendsTheLocalTime) {
  ASSERT_EQ(SendPayload({0x1F, 0x7E, 0x00, 0x3F, 0x06, 0x00}), 0);
  const std::vector<Bytes> replies = link.Starting({0x1F, 0x7E, 0x00, 0x3E, 0x38, 0x06});
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(TextOf(replies[0]).rfind("The time is ", 0), 0u);
}

TEST_F(SyssubTest, ReadsBoundedByTheMessageLengthAnswer124) {
  struct Row {
    const char* name;
    Bytes payload;
    int32_t expected;
  };
  const Row rows[] = {
      {"LogTextWithoutText", {0x1F, 0x7E, 0x00, 0x3F, 0x0B}, 124},
      {"LogTextUntilTheChecksum", {0x1F, 0x7E, 0x00, 0x3F, 0x29, 0x03, 'a', 'b', 'c'}, 0},
      {"NumberCountBelowFour", {0x1F, 0x7E, 0x00, 0x3F, 0x1D, 0x03, 1, 2, '5'}, 124},
      {"NumberClaimsMoreThanSent", {0x1F, 0x7E, 0x00, 0x3F, 0x1D, 0x10, 1, 2, '5', 0}, 124},
      {"NumberPresent", {0x1F, 0x7E, 0x00, 0x3F, 0x1D, 0x04, 1, 2, '5', 0}, 0},
      {"DynamicsCountNotTwo", {0x1F, 0x7E, 0x00, 0x3F, 0x22, 0x01, 0x10}, 124},
      {"DynamicsClaimedNotSent", {0x1F, 0x7E, 0x00, 0x3F, 0x22, 0x02}, 124},
      {"ReadoutClaimedNotSent", {0x1F, 0x7E, 0x00, 0x3F, 0x23, 0x02, 0x00}, 124},
      {"QueueClaimsMore", {0x1F, 0x7E, 0x00, 0x3F, 0x09, 0x05, 1}, 124},
      {"CheckSevenWrong", {0x1F, 0x7E, 0x00, 0x3F, 0x05, 0x06}, 124},
      {"Unrecognised", {0x1F, 0x7E, 0x00, 0x3F, 0x20, 0x00}, 126},
      {"NoAckCommand", {0x1F, 0x7E, 0x00, 0x3F, 0x01, 0x00}, -1},
      {"Reserved22", {0x1F, 0x7E, 0x00, 0x3F, 0x16, 0x00}, 124},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(SendPayload(row.payload), row.expected);
  }
  EXPECT_EQ(engine_test::CountLinesContaining("abc"), 1);
}

TEST_F(SyssubTest, RemoteShutdownIsRefusedWhileSwitchedOff) {
  bool exited = false;
  static bool* exitedFlag = nullptr;
  exitedFlag = &exited;
  msgkit::engine::SetShutdownExit([](int) { *exitedFlag = true; });
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 0x00, 0x3F, 0x18, 0x06, 'a', 'b', 'c', 'd', 'e', 'f'}), 124);
  EXPECT_EQ(engine_test::CountLinesContaining("Remote shutdown refused"), 1);
  for (int i = 0; i < 200; ++i) manager.Tick();
  EXPECT_FALSE(exited);
}

TEST_F(SyssubTest, RemoteShutdownCountsDownFiveSecondsThenExitsWithZero) {
  static std::vector<int> exits;
  exits.clear();
  msgkit::engine::SetShutdownExit([](int status) { exits.push_back(status); });
  ASSERT_TRUE(msgkit::engine::ConfigureRemoteShutdown(true, "Wq3zP8"));
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 0x00, 0x3F, 0x18, 0x06, 'W', 'q', '3', 'z', 'P', '9'}), 124);  // wrong word
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 0x00, 0x3F, 0x18, 0x06, 'W', 'q', '3', 'z', 'P', '8'}), 0);
  int ticks = 0;
  while (exits.empty() && ticks < 1000) {
    manager.Tick();
    ++ticks;
  }
  EXPECT_EQ(ticks, 126);  // 500 hundredths in steps of 4, then the tick that finds 0
  EXPECT_EQ(exits, std::vector<int>{0});
  std::vector<std::string> countdown;
  for (const std::string& line : engine_test::StoredLines()) {
    if (line.rfind("&cSELF DESTRUCT IN ", 0) == 0) countdown.push_back(line);
  }
  EXPECT_EQ(countdown, (std::vector<std::string>{"&cSELF DESTRUCT IN 4 SECONDS", "&cSELF DESTRUCT IN 3 SECONDS",
                                                  "&cSELF DESTRUCT IN 2 SECONDS", "&cSELF DESTRUCT IN 1 SECONDS",
                                                  "&cSELF DESTRUCT IN 0 SECONDS"}));
}

TEST_F(SyssubTest, SecondShutdownCommandDisarms) {
  static int exitsSeen = 0;
  exitsSeen = 0;
  msgkit::engine::SetShutdownExit([](int) { ++exitsSeen; });
  ASSERT_TRUE(msgkit::engine::ConfigureRemoteShutdown(true, "Wq3zP8"));
  const Bytes command{0x1F, 0x7E, 0x00, 0x3F, 0x18, 0x06, 'W', 'q', '3', 'z', 'P', '8'};
  EXPECT_EQ(SendPayload(command), 0);
  for (int i = 0; i < 50; ++i) manager.Tick();
  EXPECT_EQ(SendPayload(command), 0);
  for (int i = 0; i < 200; ++i) manager.Tick();
  EXPECT_EQ(exitsSeen, 0);
  const std::vector<Bytes> texts = link.Starting(kDebugTextHead);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(TextOf(texts.back()), "Self destruct sequence de-activated");
}

TEST(RemoteShutdownSettingTest, WordMustBeSixSevenBitCharacters) {
  EXPECT_FALSE(msgkit::engine::ConfigureRemoteShutdown(true, "short"));
  EXPECT_FALSE(msgkit::engine::ConfigureRemoteShutdown(true, "toolong!"));
  EXPECT_FALSE(msgkit::engine::ConfigureRemoteShutdown(true, "ab\xC3\xA9""cd"));
  EXPECT_TRUE(msgkit::engine::ConfigureRemoteShutdown(true, "abcdef"));
  EXPECT_TRUE(msgkit::engine::ConfigureRemoteShutdown(false, nullptr));
}

TEST(RingUsedCountTest, CountsModulo256) {
  msgkit::engine::ByteRing256 ring;
  ring.write = 5;
  ring.read = 250;
  EXPECT_EQ(msgkit::engine::RingUsedCount(ring), 11u);
  ring.write = ring.read = 7;
  EXPECT_EQ(msgkit::engine::RingUsedCount(ring), 0u);
}

using DspsubTest = CardFixture;

TEST_F(DspsubTest, ConfigurationCycleCreatesThePlugInManager) {
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 0x7D, 0x38, 0x03, 0x00}), 126);  // no plug-in manager yet
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 0x7D, 0x38, 0x0A, 0x00}), 124);
  for (uint8_t command : {5, 6, 0, 1}) EXPECT_EQ(SendPayload({0x1F, 0x7E, 0x7D, 0x38, command, 0x00}), 0);
  EXPECT_TRUE(msgkit::engine::PlugInManagerExists());
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 0x7D, 0x38, 0x03, 0x00}), 0);
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 0x7D, 0x38, 0x0B, 0x00}), 126);
  // Identity now reports the plug-in manager.
  ASSERT_EQ(SendPayload({0x1F, 0x7E, 0x7F, 0x3F, 0x44, 0x00}), -1);
  EXPECT_EQ(link.Starting({0x1F, 0x7E, 0x7F, 0x3E, 0x38, 0x44}).at(0).at(22), 1);
}

TEST_F(DspsubTest, MatrixDumpSendsEachAudibleGainBetweenBeginAndEnd) {
  ASSERT_EQ(SendPayload({0x1F, 0x7E, 0x7D, 0x38, 0x01, 0x00}), 0);
  msgkit::engine::GetPlugInManager()->GainRow(3)[10] = 0.5f;
  msgkit::engine::GetPlugInManager()->GainRow(0)[0] = 0.00005f;  // below the audible threshold
  link.writes.clear();
  ASSERT_EQ(SendPayload({0x1F, 0x7E, 0x7D, 0x38, 0x0A, 0x00}), 0);
  ASSERT_EQ(link.writes.size(), 2u);  // the begin marker, and the "Dump Matrix:" log line
  EXPECT_EQ(link.Starting({0x1F, 0x7E, 0x7D, 0x3E})[0], engine_test::Framed({0x1F, 0x7E, 0x7D, 0x3E, 0x38, 0x61, 0x00}));
  msgkit::engine::GetPlugInManager()->PerformPendingDump();
  const std::vector<Bytes> dump = link.Starting({0x1F, 0x7E, 0x7D, 0x3E});
  ASSERT_EQ(dump.size(), 3u);
  EXPECT_EQ(dump[1], engine_test::Framed({0x1F, 0x7E, 0x7D, 0x3E, 0x38, 0x60, 10, 0x0A, 0x00, 0x01, 0x03, 0x00, 0x00,
                                          0x00, 0x00, 0x78, 0x03}));
  EXPECT_EQ(dump[2], engine_test::Framed({0x1F, 0x7E, 0x7D, 0x3E, 0x38, 0x62, 0x00}));
  EXPECT_EQ(engine_test::CountLinesContaining("in 11  Out 4  gain=-6.020600 db"), 1);
  // Requested once, performed once.
  msgkit::engine::GetPlugInManager()->PerformPendingDump();
  EXPECT_EQ(link.Starting({0x1F, 0x7E, 0x7D, 0x3E}).size(), 3u);
}

TEST_F(DspsubTest, RecreatingThePlugInManagerLeavesOneWithAZeroMatrix) {
  ASSERT_EQ(SendPayload({0x1F, 0x7E, 0x7D, 0x38, 0x01, 0x00}), 0);
  msgkit::engine::GetPlugInManager()->GainRow(1)[1] = 1.0f;
  ASSERT_EQ(SendPayload({0x1F, 0x7E, 0x7D, 0x38, 0x01, 0x00}), 0);
  EXPECT_EQ(msgkit::engine::GetPlugInManager()->GainRow(1)[1], 0.0f);
  EXPECT_EQ(msgkit::engine::GetPlugInManager()->GainRow(32), nullptr);
}

struct ParameterWrite {
  int32_t kind, category, index0, index1, value;
  bool operator==(const ParameterWrite& o) const {
    return kind == o.kind && category == o.category && index0 == o.index0 && index1 == o.index1 && value == o.value;
  }
};
std::vector<ParameterWrite> gWrites;

TEST_F(DspsubTest, CompressorPairNamesEachPartnerAndSharesTheValue) {
  gWrites.clear();
  msgkit::engine::SetParameterStoreWriter([](int32_t k, int32_t c, int32_t i0, int32_t i1, int32_t v) {
    gWrites.push_back({k, c, i0, i1, v});
  });
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 0x7D, 0x38, 0x0C, 0x06, 1, 3, 0, 0x05, 0x01, 9}), 124);  // no plug-in manager
  ASSERT_EQ(SendPayload({0x1F, 0x7E, 0x7D, 0x38, 0x01, 0x00}), 0);
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 0x7D, 0x38, 0x0C, 0x06, 3, 3, 0, 0x05, 0x01, 9}), 126);  // channel type 3
  EXPECT_TRUE(gWrites.empty());
  EXPECT_EQ(engine_test::CountLinesContaining("DSPSUB_CMD_SET_COMPRESSOR_PAIR: Invalid channel type 3!"), 1);
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 0x7D, 0x38, 0x0C, 0x05, 1, 3, 0, 0x05, 0x01}), 124);  // count below 6
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 0x7D, 0x38, 0x0C, 0x06, 1, 3, 0}), 124);  // claims six, carries three
  EXPECT_TRUE(gWrites.empty());
  EXPECT_EQ(SendPayload({0x1F, 0x7E, 0x7D, 0x38, 0x0C, 0x06, 1, 3, 0, 0x05, 0x01, 9}), 126);
  // Channel 3 and 133 (5 + 128), categories 42 and 45.
  const std::vector<ParameterWrite> expected{{6, 42, 3, 0, 134}, {6, 42, 133, 0, 4}, {6, 45, 3, 0, 9}, {6, 45, 133, 0, 9},
                                             {6, 42, 3, 1, 134}, {6, 42, 133, 1, 4}, {6, 45, 3, 1, 9}, {6, 45, 133, 1, 9}};
  EXPECT_EQ(gWrites, expected);
  msgkit::engine::SetParameterStoreWriter(nullptr);
}

}  // namespace
