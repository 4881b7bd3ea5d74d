// IOPointsTest.cpp — I/O point configuration sysexes and the mixer configuration check, with hand-built point messages.
#include "zeb9/subsys/IOPoints.h"

#include "zeb9/subsys/DSPPlugInManager.h"
#include "zeb9/subsys/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <string>
#include <vector>

namespace {

using engine_test::Bytes;
using engine_test::CardFixture;
using msgkit::engine::IOPointRecord;

// One point message of `length` bytes (F0 to F7): class 125, command 7, the bytes from
// s[6] on as given and zero-padded, then the checksum.
Bytes PointSysex(uint32_t length, Bytes fromSix) {
  Bytes payload{0x1F, 0x7E, 0x7D, 0x38, 0x07};
  fromSix.resize(length - 8, 0);
  payload.insert(payload.end(), fromSix.begin(), fromSix.end());
  return engine_test::Framed(payload);
}

// frame, subchain, position, link channel (2), type, attenuation code, number (2), slot, ...
Bytes Point(uint8_t frame, uint8_t subchain, uint8_t position, uint8_t type, uint16_t number, uint8_t subtype) {
  Bytes b{frame, subchain, position, 0x05, 0x00, type, 0x01, uint8_t(number & 0x7F), uint8_t(number >> 7), 0x03};
  b.resize(20, 0);
  b.push_back(subtype);  // s[26]
  return b;
}

using IOPointsTest = CardFixture;

TEST_F(IOPointsTest, ShortestMessageDefaultsTheLaterFieldsAndLongestCarriesThem) {
  Bytes fields{2, 3, 4, 0x05, 0x01, 1, 2, 0x0A, 0x00, 7, 8, 9, 10, 0x0B, 0x00, 11, 0x0C, 0x00, 12, 13};
  msgkit::engine::MIDISysEx shortest;
  engine_test::Fill(&shortest, PointSysex(28, fields));
  ASSERT_EQ(points.ParseIOPointSysex(shortest), 0);
  const IOPointRecord* p = points.PointAt(2, 3, 4);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->linkChannel, 0x85);
  EXPECT_EQ(p->type, 1);
  EXPECT_EQ(p->attenuation, 26);
  EXPECT_EQ(p->number, 10);
  EXPECT_EQ(p->slot, 7);
  EXPECT_EQ(p->physicalFrame, 8);
  EXPECT_EQ(p->expansionFrame, 9);
  EXPECT_EQ(p->expansionSlot, 10);
  EXPECT_EQ(p->expansionChannel, 11);
  EXPECT_EQ(p->linkTransmitFrame, 11);
  EXPECT_EQ(p->linkTransmitChannel, 12);
  EXPECT_EQ(p->meterFrame, 12);
  EXPECT_EQ(p->meterSubchain, 13);
  EXPECT_EQ(p->subtype, 0);
  EXPECT_EQ(p->nd, 1);
  EXPECT_EQ(p->tapxMeterFrame, 127);
  EXPECT_EQ(p->dly, 0);

  Bytes longer = fields;
  longer.insert(longer.end(), {6, 0x33, 5, 21, 0x10, 0x01, 0x00});  // subtype, card channel, nd 5, Tapx 21, dly 144
  msgkit::engine::MIDISysEx s;
  engine_test::Fill(&s, PointSysex(35, longer));
  ASSERT_EQ(points.ParseIOPointSysex(s), 0);
  p = points.PointAt(2, 3, 4);
  EXPECT_EQ(p->subtype, 6);
  EXPECT_EQ(p->nd, 2);  // limited to 2
  EXPECT_EQ(p->tapxMeterFrame, 21);
  EXPECT_EQ(p->dly, 0x10 + 128);
  EXPECT_EQ(points.FindIOPoint(1, 10), p);
}

TEST_F(IOPointsTest, RefusesBadLengthsAndPositionsOutsideTheTable) {
  struct Row {
    const char* name;
    Bytes framed;
  };
  // Each row would address storage the table does not have, or is not a point message.
  const Row rows[] = {
      {"TooShort", PointSysex(27, Point(1, 1, 1, 0, 1, 0))},
      {"TooLong", PointSysex(36, Point(1, 1, 1, 0, 1, 0))},
      {"FramePast63", PointSysex(34, Point(64, 1, 1, 0, 1, 0))},
      {"SubchainPast31", PointSysex(34, Point(1, 32, 1, 0, 1, 0))},
      {"PositionPast31", PointSysex(34, Point(1, 1, 32, 0, 1, 0))},
      {"UnsetSubchainOnASetFrame", PointSysex(34, Point(1, 127, 1, 0, 1, 0))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Send(row.framed), 124);
    EXPECT_EQ(points.StoredCount(), 0);
    EXPECT_EQ(points.FindIOPoint(0, 1), nullptr);
  }
  EXPECT_EQ(engine_test::CountLinesContaining("&c[ERROR] IO Point configuration A is len 27"), 1);
  EXPECT_EQ(engine_test::CountLinesContaining("&c[ERROR] IO Point configuration A is len 36"), 1);
  EXPECT_EQ(engine_test::CountLinesContaining("out of range"), 4);
  // An unset frame or position is no point at all: accepted, nothing stored.
  EXPECT_EQ(Send(PointSysex(34, Point(127, 1, 1, 0, 1, 0))), 0);
  EXPECT_EQ(Send(PointSysex(34, Point(1, 1, 127, 0, 1, 0))), 0);
  EXPECT_EQ(points.StoredCount(), 0);
}

// Configures the card (device 56, frame 56) through DSPSUB with the given points.
class ConfigurationTest : public CardFixture {
 protected:
  void Configure(const std::vector<Bytes>& pointFields) {
    ASSERT_EQ(SendPayload({0x1F, 0x7E, 0x7D, 0x38, 0x05, 0x00}), 0);  // Start IOPoint
    for (const Bytes& f : pointFields) {
      const Bytes framed = PointSysex(34, f);
      ASSERT_EQ(Send(framed), 0);
    }
    ASSERT_EQ(SendPayload({0x1F, 0x7E, 0x7D, 0x38, 0x06, 0x00}), 0);  // End IOPoint
    ASSERT_EQ(SendPayload({0x1F, 0x7E, 0x7D, 0x38, 0x00, 0x00}), 0);  // Start Plugin List
    ASSERT_EQ(SendPayload({0x1F, 0x7E, 0x7D, 0x38, 0x01, 0x00}), 0);  // End Plugin List: the check
  }
};

TEST_F(ConfigurationTest, StereoAuxLeftWithoutRightIsReportedAndTheTableCleared) {
  Configure({Point(56, 0, 0, 1, 3, 0), Point(56, 0, 1, 2, 7, 2)});
  EXPECT_EQ(engine_test::CountLinesContaining("&e[ERROR] missing Aux Out Right"), 1);
  EXPECT_EQ(engine_test::CountLinesContaining("&e[ERROR] Please fix mixer configuration"), 1);
  EXPECT_EQ(points.StoredCount(), 0);
  EXPECT_EQ(points.FindIOPoint(1, 3), nullptr);
}

TEST_F(ConfigurationTest, SixtyFiveLocalSendsGiveOneCountLine) {
  std::vector<Bytes> sends;
  for (int i = 0; i < 65; ++i) sends.push_back(Point(56, uint8_t(i / 32), uint8_t(i % 32), 2, uint16_t(i), 0));
  Configure(sends);
  const std::vector<std::string> lines = engine_test::StoredLines();
  std::vector<std::string> errors;
  for (const std::string& line : lines) {
    if (line.find("[ERROR]") != std::string::npos) errors.push_back(line);
  }
  EXPECT_EQ(errors, (std::vector<std::string>{"&[ERROR] Too many local auxsends. Count: 1",
                                              "&e[ERROR] Please fix mixer configuration"}));
}

TEST_F(ConfigurationTest, ValidConfigurationNumbersLocalChannelsAndPairsSends) {
  Configure({Point(56, 0, 0, 1, 9, 0), Point(56, 0, 1, 1, 4, 0), Point(56, 1, 0, 2, 20, 2),
             Point(56, 1, 1, 2, 21, 3), Point(3, 0, 0, 2, 30, 7), Point(3, 0, 1, 2, 31, 15),
             Point(3, 0, 2, 2, 32, 1)});
  EXPECT_EQ(engine_test::CountLinesContaining("[ERROR]"), 0);
  EXPECT_EQ(points.LocalChannelCount(), 4);  // two channels and two sends of this frame
  EXPECT_EQ(points.LowestLocalNumber(), 4);
  EXPECT_EQ(points.HighestLocalNumber(), 9);
  EXPECT_EQ(points.FindIOPoint(1, 4)->localIndex, 1);
  EXPECT_EQ(points.StereoAuxPairCount(), 1);
  EXPECT_EQ(points.StereoAuxPairOf(20), 0);
  EXPECT_EQ(points.StereoAuxPairOf(21), 0);
  EXPECT_EQ(points.MonoAflCount(), 2);  // kinds 7 and 15 on another frame
  EXPECT_EQ(points.AflKindCount(), 2);
  EXPECT_EQ(points.MonoAuxIndexOf(32), 0);
  EXPECT_TRUE(points.IsOwnIOPoint(1, 9));
  EXPECT_FALSE(points.IsOwnIOPoint(2, 30));
}

// The configuration the mixer daemon's generator sends to card 0 for one analog card with
// one row and one plug-in, as its own tests recorded it: an independent source of
// configuration sysexes.
class MixerDaemonConfigurationTest : public CardFixture {
 protected:
  MixerDaemonConfigurationTest() { device = 0; }
  static std::vector<Bytes> Recorded() {
    std::ifstream in(std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/golden/Zeb9ConfigGeneratorSend_OneFrame.hex");
    std::vector<Bytes> frames;
    for (std::string line; std::getline(in, line);) {
      std::istringstream hex(line);
      Bytes frame;
      for (unsigned value = 0; hex >> std::hex >> value;) frame.push_back(uint8_t(value));
      if (!frame.empty()) frames.push_back(frame);
    }
    return frames;
  }
};

TEST_F(MixerDaemonConfigurationTest, RecordedConfigurationIsStoredWithoutError) {
  const std::vector<Bytes> frames = Recorded();
  ASSERT_EQ(frames.size(), 19u);
  std::vector<int32_t> results;
  for (const Bytes& f : frames) results.push_back(Send(f));
  // Class 0x29 has no subsystem here; class 0x10 belongs to the cue engine placeholder.
  const std::vector<int32_t> expected{125, 125, 125, 125, 125, 125, 125, 125, 0, 0, 0, 0, 0, 0, 0, 0, 0, 126, 126};
  EXPECT_EQ(results, expected);
  EXPECT_EQ(engine_test::CountLinesContaining("[ERROR]"), 0);
  EXPECT_EQ(points.StoredCount(), 2);
  ASSERT_NE(points.FindIOPoint(1, 1), nullptr);
  EXPECT_EQ(points.FindIOPoint(1, 1)->slot, 3);
  ASSERT_NE(points.FindIOPoint(0, 0), nullptr);
  EXPECT_EQ(points.FindIOPoint(0, 0)->attenuation, 26);
  EXPECT_EQ(points.LocalChannelCount(), 1);
  EXPECT_TRUE(msgkit::engine::PlugInManagerExists());
}

}  // namespace
