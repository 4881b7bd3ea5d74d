// MultiAddressButtonTest.cpp — the clear-all key: lit while any listed point is true, one request clears them all.
#include "tkd/MultiAddressButton.h"

#include "tkd/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace msgkit;
namespace cp = msgkit::component;

class MultiAddressButtonTest : public tktest::EditorTest {
 protected:
  static constexpr uint16_t kId = 5134;
  void SetUp() override {
    tktest::EditorTest::SetUp();
    for (const ControlPointAddress& solo : kSolos) values_.SetKnownValue(solo, ControlPointValue(false));
    key_ = logic_->Make<MultiAddressButton>(kId);
    ASSERT_NE(key_, nullptr);
    key_->SetOnColour(0x33);
    for (const ControlPointAddress& solo : kSolos) key_->AddAddress(solo);
  }

  const ControlPointAddress kSolos[5] = {
      ControlPointAddress(cp::kMaster, cp::kVGroup, cp::kSolo), ControlPointAddress(cp::kMaster, cp::kInput, cp::kSolo),
      ControlPointAddress(cp::kMaster, cp::kBus, cp::kSolo), ControlPointAddress(cp::kMaster, cp::kOutput, cp::kSolo),
      ControlPointAddress(cp::kMaster, cp::kAux, cp::kSolo)};
  MultiAddressButton* key_ = nullptr;
};

TEST_F(MultiAddressButtonTest, APressClearsEveryListedPointInOneRequestAndDarkensAtOnce) {
  size_t subscriptions = 0;
  for (const testkit::GatewayCall& call : values_.CallsOf("Subscribe")) subscriptions += call.subscriber == key_;
  EXPECT_EQ(subscriptions, 5u);
  EXPECT_EQ(LED(kId), 0x00);
  key_->ControlPointValueUpdated(kSolos[1], ControlPointValue(true));
  EXPECT_EQ(LED(kId), 0x33);

  values_.calls.clear();
  Click(kId);
  const std::vector<testkit::GatewayCall> sets = Sets();
  ASSERT_EQ(sets.size(), 1u);
  const testkit::GatewayCall& set = sets[0];
  ASSERT_EQ(set.addresses.size(), 5u);
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(set.addresses[i], kSolos[i]);
  ASSERT_FALSE(set.values.empty());
  for (const ControlPointValue& value : set.values) EXPECT_EQ(value, ControlPointValue(false));
  EXPECT_EQ(set.subscriber, static_cast<const IControlPointValueSubscriber*>(key_));
  EXPECT_EQ(LED(kId), 0x00);  // before the mixer answers
}

TEST_F(MultiAddressButtonTest, OnlyListedPointsReportedTrueLightTheKey) {
  struct Row {
    const char* name;
    ControlPointAddress address;
    ControlPointValue value;
    uint32_t mask;
  };
  const Row rows[] = {
      {"ListedTrue", kSolos[3], ControlPointValue(true), 1u << 3},
      {"AnotherListedTrue", kSolos[0], ControlPointValue(true), (1u << 3) | 1u},
      {"NotListed", ControlPointAddress(cp::kMaster, cp::kInput, cp::kMute), ControlPointValue(false), (1u << 3) | 1u},
      {"ListedNotABoolean", kSolos[3], ControlPointValue(int32_t{1}), 1u},
      {"ListedFalse", kSolos[0], ControlPointValue(false), 0u},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    key_->ControlPointValueUpdated(row.address, row.value);
    EXPECT_EQ(key_->GetTrueMask(), row.mask);
    EXPECT_EQ(key_->GetLEDColour(), row.mask != 0 ? 0x33 : 0x00);
  }
}

}  // namespace
