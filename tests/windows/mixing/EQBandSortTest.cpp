// EQBandSortTest.cpp — sorting a channel's EQ bands: one write of every band's six settings, or nothing.
#include "windows/mixing/EQBandSort.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Sorts the EQ bands of one channel by frequency or type and checks what reaches the gateway: one
// "Set" call with six values per band, or none. The fixture caches the bands' current settings in
// a recording gateway, the sort reads them from there, and WrittenLabels turns the recorded call
// back into a list of labels. Addresses stay with the band positions while the values move, so a
// label shows which original band ended up where.
constexpr int16_t kSortedChannel = 7;

// One band as the test tables list it. The fields stand in the order in which the sort writes a
// band's six values, which the band 2 comparison relies on. The bypass flag is stored unchanged
// under kBandEnable.
struct BandSettings {
  bool bypass;
  const char* label;
  float gain;
  int32_t type;
  float hertz;
  float q;
};

// The attribute is component 2 and the band component 4, the positions WrittenLabels reads back.
ControlPointAddress BandAddress(int16_t attribute, int16_t band) {
  return ControlPointAddress(kInput, kEQ, attribute, kSortedChannel, band);
}

class EQBandSortTest : public ::testing::Test {
 protected:
  // The position in the vector is the band number, and all bands go to kSortedChannel.
  void Cache(const std::vector<BandSettings>& bands) {
    for (size_t b = 0; b < bands.size(); ++b) {
      const BandSettings& s = bands[b];
      const auto band = int16_t(b);
      gateway.SetKnownValue(BandAddress(kBandEnable, band), ControlPointValue(s.bypass));
      gateway.SetKnownValue(BandAddress(kLabel, band), ControlPointValue(s.label));
      gateway.SetKnownValue(BandAddress(kLevel, band), ControlPointValue(s.gain));
      gateway.SetKnownValue(BandAddress(kType, band), ControlPointValue(s.type));
      gateway.SetKnownValue(BandAddress(kFrequency, band), ControlPointValue(s.hertz));
      gateway.SetKnownValue(BandAddress(kQ, band), ControlPointValue(s.q));
    }
  }

  // The labels the one write gives bands 0, 1, …, checking that every band gets all six settings.
  std::vector<std::string> WrittenLabels(size_t numBands) const {
    const auto sets = gateway.CallsOf("Set");
    EXPECT_EQ(sets.size(), 1u);
    // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a value, so
    // this return keeps the code below from reading a call that is not there.
    if (sets.size() != 1) return {};
    EXPECT_EQ(sets[0].flags, 0);
    EXPECT_EQ(sets[0].addresses.size(), numBands * 6);
    std::vector<std::string> labels(numBands);
    for (size_t i = 0; i < sets[0].addresses.size() && i < sets[0].values.size(); ++i) {
      const ControlPointAddress& a = sets[0].addresses[i];
      // Each run of six addresses must belong to one band: index 13 gives 13 / 6 = 2, so it has to
      // address band 2. The attribute is taken from the address itself, so its order inside the
      // run is not checked here.
      EXPECT_EQ(a, BandAddress(a[2], int16_t(i / 6)));
      if (a[2] == kLabel) labels[size_t(a[4])] = sets[0].values[i].GetString();
    }
    return labels;
  }

  RecordingGateway gateway;
};

TEST_F(EQBandSortTest, FrequencySortMovesAllSixSettingsAndKeepsEqualBandsInOrder) {
  // "a" and "b" share 100 Hz and must keep their order, while "hi" at 1000 Hz moves from band 0 to
  // band 2.
  Cache({{true, "hi", 3.0f, 8, 1000.0f, 2.0f}, {false, "a", -1.0f, 9, 100.0f, 0.7f}, {false, "b", 0.0f, 4, 100.0f, 1.0f}});
  ASSERT_EQ(SortEQBands(&gateway, kInput, kSortedChannel, 3, kFrequency), 0);
  EXPECT_EQ(WrittenLabels(3), (std::vector<std::string>{"a", "b", "hi"}));
  const auto call = gateway.CallsOf("Set").at(0);
  // Band 2 now holds band 0's bypass, gain, type, frequency and Q.
  const std::vector<ControlPointValue> band2(call.values.begin() + 12, call.values.end());
  EXPECT_EQ(band2, (std::vector<ControlPointValue>{ControlPointValue(true), ControlPointValue("hi"),
                                                   ControlPointValue(3.0f), ControlPointValue(int32_t(8)),
                                                   ControlPointValue(1000.0f), ControlPointValue(2.0f)}));
}

TEST_F(EQBandSortTest, TypeSortFollowsTheTypeTableWithUnknownTypesFirst) {
  // All bands have the same frequency and Q, so only the type can order them. The expected type
  // order is 8, 9, 10, 7, 3, 4, 6, which is not numeric, and type 5 is not in the table and comes
  // first.
  Cache({{false, "band", 0, 6, 100, 1},
         {false, "hipass", 0, 4, 100, 1},
         {false, "lopass", 0, 3, 100, 1},
         {false, "notch", 0, 7, 100, 1},
         {false, "hishelf", 0, 10, 100, 1},
         {false, "loshelf", 0, 9, 100, 1},
         {false, "param", 0, 8, 100, 1},
         {false, "five", 0, 5, 100, 1}});
  ASSERT_EQ(SortEQBands(&gateway, kInput, kSortedChannel, 8, kType), 0);
  EXPECT_EQ(WrittenLabels(8), (std::vector<std::string>{"five", "param", "loshelf", "hishelf", "notch", "lopass",
                                                        "hipass", "band"}));
}

TEST_F(EQBandSortTest, NothingIsSentUnlessEveryValueIsCachedAndWritable) {
  // The bands start out of order, 500 Hz before 50 Hz. Sorted input would not show that the write
  // was held back rather than merely unneeded.
  const std::vector<BandSettings> bands = {{false, "x", 0, 8, 500, 1}, {false, "y", 0, 8, 50, 1}};
  struct Case {
    const char* name;
    int16_t channel;
    int16_t missingAttribute;  // 0: all cached
    int16_t deniedAttribute;   // 0: all permitted
  };
  const Case cases[] = {
      {"OneQNotReceived", kSortedChannel, kQ, 0},
      {"PolicyDeniesOneBandsLabel", kSortedChannel, 0, kLabel},
      {"EmptyPage", -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gateway.calls.clear();
    // Cached again for each case, because an earlier case may have blanked one of the values.
    Cache(bands);
    // Overwriting a cached setting with an unset value is how a value that has not arrived is
    // represented.
    if (c.missingAttribute != 0) gateway.SetKnownValue(BandAddress(c.missingAttribute, 1), ControlPointValue());
    // Denies a single address on band 1. One refused setting has to stop the whole write, since
    // sending the rest would leave the bands half sorted.
    gateway.permits = [&](const ControlPointAddress& a) { return a != BandAddress(c.deniedAttribute, 1); };
    EXPECT_NE(SortEQBands(&gateway, kInput, c.channel, 2, kFrequency), 0);
    EXPECT_TRUE(gateway.CallsOf("Set").empty());
  }
}

}  // namespace
}  // namespace msgkit
