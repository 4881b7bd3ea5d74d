// FrameAddressWireTest.cpp — frame addresses in value entries: plain rows as before, Master switches kept apart.
#include "support/FrameAddressWire.h"

#include "support/FrameParameterConversion.h"

#include "FrameAddressTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using msgkit::ControlPointAddress;
using msgkit::frametest::Cp;
using msgkit::frametest::Frame;
using WireBytes = std::vector<uint8_t>;

// Hands the writer a buffer two bytes longer than the entry, so a write past the sixth byte lands
// on a guard and is reported here. The guards are then cut off, which lets callers compare the
// result directly with a six-byte row.
WireBytes WireOf(const ControlPointAddress& frame) {
  WireBytes out(msgkit::kFrameAddressWireBytes + 2, 0xA5);  // guard bytes after the six
  msgkit::WriteFrameAddressWire(frame, out.data());
  EXPECT_EQ(out[6], 0xA5);
  EXPECT_EQ(out[7], 0xA5);
  out.resize(msgkit::kFrameAddressWireBytes);
  return out;
}

// One address in both notations. The u14 values go low seven bits first: in PlainTwoIndexes, 200 =
// 1 x 128 + 72 becomes 48 01. That row also shows the order of the indexes: the last one written,
// 200, is p2 and the one before it, 3, is p3.
struct WireCase {
  const char* name;
  const char* controlPoint;
  WireBytes wire;  // p1, p2 (u14), p3 (u14), p0
};

// Bytes written by hand from the entry layout. Rows of groups 0-7 go out exactly as they
// always did; a Master switch folds each leading 6 4 into the p0 byte as 8 + group.
const WireCase kWireCases[] = {
    {"PlainLevel", "Input Level 5", {0x0E, 0x05, 0x00, 0x00, 0x00, 0x00}},
    {"PlainTwoIndexes", "Input Aux Level 3 200", {0x39, 0x48, 0x01, 0x03, 0x00, 0x00}},
    {"PlainGroupSix", "System Mute", {0x03, 0x00, 0x00, 0x00, 0x00, 0x06}},
    {"PlainReelixGroup", "Master Reelix Deck Hold 2", {0x1A, 0x02, 0x00, 0x00, 0x00, 0x05}},
    {"MasterOfChannelFive", "Master Input Level 5", {0x0E, 0x05, 0x00, 0x00, 0x00, 0x08}},
    {"MasterOfChannelSix", "Master Input Level 6", {0x0E, 0x06, 0x00, 0x00, 0x00, 0x08}},
    {"MasterKeepsBothIndexes", "Master Input Aux Level 3 200", {0x39, 0x48, 0x01, 0x03, 0x00, 0x08}},
    {"MasterOfGroupSix", "Master System Mute", {0x03, 0x00, 0x00, 0x00, 0x00, 0x0E}},
    {"MasterOfTrajectoryAxis", "Master Bus Trajectory Offset Z 9", {0x09, 0x09, 0x00, 0x02, 0x00, 0x0B}},
    {"MasterOfMaster", "Master Master Input Level 5", {0x0E, 0x05, 0x00, 0x00, 0x00, 0x10}},
};

// Runs text to control point to frame to bytes. MasterOfMaster shows the folding add up: two
// leading Master levels on group 0 give 8 + 8 + 0 = 0x10, while one level on group 6 gives 8 + 6 =
// 0x0E.
TEST(FrameAddressWireTest, WritesEachConvertedAddressAsItsEntryBytes) {
  for (const WireCase& row : kWireCases) {
    SCOPED_TRACE(row.name);
    ControlPointAddress frame;
    ASSERT_GE(msgkit::ConvertControlPointToFrame(Cp(row.controlPoint), frame, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(WireOf(frame), row.wire);
  }
}

// Starts from the handwritten bytes, not from the writer's output, so a mistake made the same way
// in writer and reader cannot cancel out.
TEST(FrameAddressWireTest, ReadsEachEntryBackToItsControlPoint) {
  for (const WireCase& row : kWireCases) {
    SCOPED_TRACE(row.name);
    ControlPointAddress frame;
    msgkit::ReadFrameAddressWire(row.wire.data(), frame);
    ControlPointAddress controlPoint;
    ASSERT_GE(msgkit::ConvertFrameToControlPoint(frame, controlPoint, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(controlPoint, Cp(row.controlPoint));
    // The highest p0 byte in the table is 0x10, below the flag's bit 0x40, so a folded Master
    // level must not show up as a flag.
    EXPECT_EQ(frame.GetFlag(), 0);
  }
}

// The collision the wire used to have: every channel's and band's switch is its own entry.
TEST(FrameAddressWireTest, MasterSwitchesOfDifferentParametersNeverShareBytes) {
  const char* const kKinds[] = {"Input", "Output", "Aux"};
  std::set<WireBytes> seen;
  // Ends at 3 x (40 x 4 + 1) = 483: 160 EQ switches and one level switch for each kind.
  uint32_t count = 0;
  for (const char* kind : kKinds) {
    for (int channel = 0; channel < 40; ++channel) {
      for (int band = 0; band < 4; ++band) {
        const std::string text = std::string("Master ") + kind + " EQ Level " + std::to_string(channel) + " " +
                                 std::to_string(band);
        ControlPointAddress frame;
        ASSERT_GE(msgkit::ConvertControlPointToFrame(Cp(text.c_str()), frame, nullptr, nullptr, nullptr), 0) << text;
        (void)seen.insert(WireOf(frame));
        ++count;
      }
    }
    const std::string level = std::string("Master ") + kind + " Level 7";
    ControlPointAddress frame;
    ASSERT_GE(msgkit::ConvertControlPointToFrame(Cp(level.c_str()), frame, nullptr, nullptr, nullptr), 0);
    (void)seen.insert(WireOf(frame));
    ++count;
  }
  // The set drops duplicates, so a size below the count means that two switches were written as
  // the same bytes.
  EXPECT_EQ(seen.size(), count);
}

TEST(FrameAddressWireTest, AddressFlagRidesInBitSixOfTheGroupByte) {
  // 0x48 is the flag 0x40 plus 0x08, one Master level on group 0. The reader has to take the flag
  // off before it unfolds the rest into 6 4 0.
  const WireBytes flagged = {0x0E, 0x05, 0x00, 0x00, 0x00, 0x48};
  ControlPointAddress frame;
  msgkit::ReadFrameAddressWire(flagged.data(), frame);
  EXPECT_EQ(frame, Frame("6 4 0 14 5"));
  // Checked apart from the address, because Frame() fills in the numbers alone and gives the
  // comparison above no flag to expect.
  EXPECT_EQ(frame.GetFlag(), 0x40);
  const WireBytes plainFlagged = {0x0E, 0x05, 0x00, 0x00, 0x00, 0x40};
  msgkit::ReadFrameAddressWire(plainFlagged.data(), frame);
  EXPECT_EQ(frame, Frame("0 14 5"));
  EXPECT_EQ(frame.GetFlag(), 0x40);
}

}  // namespace
