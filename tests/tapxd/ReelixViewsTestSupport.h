// ReelixViewsTestSupport.h — a recording gateway that ends page-view updates as the mixer daemon does, and Reelix configurations.
#pragma once

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/RecordingGateway.h"
#include "msgkit/message/Message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace msgkit::reelixtest {

/// Answers a page view's end-of-update request ("pg<n>") at once, as the mixer daemon
/// does later; other keyed requests are only recorded.
class AnsweringGateway : public testkit::RecordingGateway {
 public:
  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef&, int32_t,
                                           IControlPointValueSubscriber* subscriber) override {
    if (std::strncmp(key.Cstr(), "pg", 2) != 0) {
      otherKeys.push_back(key.Cstr());
      return 0;
    }
    if (subscriber != nullptr) subscriber->KeyedValuesReceived(key, ControlPointAddressSetRef(), ControlPointValueSetRef());
    return 0;
  }
  std::vector<std::string> otherKeys;
};

/// Units 0 and 1 with `decks` decks each, as the mixer daemon configures playback units;
/// `chans` (when not empty) the mixer inputs of unit 1's channels.
inline ControlPointValue ReelixConfig(int16_t decks, const std::vector<int32_t>& chans = {}) {
  using namespace component;
  ConfigRef config(NewObject<Config>());
  DoubleMappingRef mapping(NewObject<DoubleMapping>());
  for (int16_t u = 0; u < 2; ++u) {
    EXPECT_EQ(mapping->PutValue(IndexRangeSet(IndexRange(u, u)), IndexRangeSet(IndexRange(0, int16_t(decks - 1)))), 0);
  }
  EXPECT_EQ(config->PutDoubleMapping(ControlPointAddress(kReelix, kDeck), mapping), 0);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kReelix), IndexRangeSet(IndexRange(0, 1))), 0);
  if (!chans.empty()) {
    DoubleValueRangeMappingRef ranges(NewObject<DoubleValueRangeMapping>());
    MessageRef list = ObtainMessageFromPool();
    for (int32_t input : chans) EXPECT_EQ(list->AppendInt32("chans", input), 0);
    EXPECT_EQ(ranges->PutValue(IndexRangeSet(IndexRange(1, 1)), list), 0);
    EXPECT_EQ(config->PutDoubleValueRangeMapping(ControlPointAddress(kReelix, kInput, kChannel), ranges), 0);
  }
  return ControlPointValue(config);
}

}  // namespace msgkit::reelixtest
