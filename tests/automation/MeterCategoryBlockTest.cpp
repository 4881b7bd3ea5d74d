// MeterCategoryBlockTest.cpp — stride links, meter byte values and range-limited decoding of a meter block.
#include "automation/MeterCategoryBlock.h"

#include "automation/GatewayTestSupport.h"
#include "controlpoints/ComponentCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using gwtest::RecordingSubscriber;

// The third component is the meter index, zero here because the block fills it in per meter. In
// the dynamics address below, the index sits in the fourth component instead.
const ControlPointAddress kInputMeters(component::kInput, component::kMeter, 0);
const ControlPointAddress kDynamicsMeters(component::kInput, component::kDynamics, component::kMeter, 0);

// The subscribed indices from the lowest along the next strides, and back from the
// highest along the previous strides: both walks must agree with the set.
std::vector<int> Forward(const MeterCategoryBlock& block) {
  std::vector<int> out;
  // An empty block has no lowest index to start from, so it is answered before asking for one.
  if (block.GetCount() == 0) return out;
  int i = block.GetLowestIndex();
  while (true) {
    out.push_back(i);
    // A stride of 0 marks the end of the chain. The size limit stops a chain that runs in circles;
    // a correct one has at most 512 entries, for indices 0 to 511, and never reaches it.
    if (block.GetNextStride(uint32_t(i)) == 0 || out.size() > 512) break;
    // Strides are distances, not indices: with 5 and 7 subscribed, the stride at 5 is 2.
    i += block.GetNextStride(uint32_t(i));
  }
  return out;
}
std::vector<int> Backward(const MeterCategoryBlock& block) {
  std::vector<int> out;
  if (block.GetCount() == 0) return out;
  int i = block.GetHighestIndex();
  while (true) {
    // Inserting at the front turns the downward walk into ascending order, so the result compares
    // directly with Forward.
    out.insert(out.begin(), i);
    if (block.GetPreviousStride(uint32_t(i)) == 0 || out.size() > 512) break;
    i -= block.GetPreviousStride(uint32_t(i));
  }
  return out;
}

class MeterCategoryBlockTest : public ::testing::Test {
 protected:
  MeterCategoryBlockTest() : block_(NewObject<MeterCategoryBlock>(kInputMeters)) {}
  void Subscribe(std::initializer_list<int> indices, RecordingSubscriber* who = nullptr) {
    // Without an explicit subscriber the call is made for a_. A failed ASSERT leaves only this
    // helper, and the test itself goes on.
    for (int i : indices) ASSERT_EQ(block_->SetSubscription(uint32_t(i), who ? who : &a_, true), 0) << i;
  }
  void Unsubscribe(std::initializer_list<int> indices, RecordingSubscriber* who = nullptr) {
    for (int i : indices) ASSERT_EQ(block_->SetSubscription(uint32_t(i), who ? who : &a_, false), 0) << i;
  }

  MeterCategoryBlockRef block_;
  RecordingSubscriber a_{nullptr};
  RecordingSubscriber b_{nullptr};
};

TEST_F(MeterCategoryBlockTest, LinksIndicesSubscribedInAnyOrder) {
  Subscribe({5, 9, 7});
  EXPECT_EQ(Forward(*block_), (std::vector<int>{5, 7, 9}));
  EXPECT_EQ(Backward(*block_), (std::vector<int>{5, 7, 9}));
  Unsubscribe({7});
  // With 7 gone, the strides 5 to 7 and 7 to 9, 2 each, merge into one of 4, seen from both
  // neighbours.
  EXPECT_EQ(block_->GetNextStride(5), 4);
  EXPECT_EQ(block_->GetPreviousStride(9), 4);
  EXPECT_EQ(block_->GetCount(), 2u);
}

TEST_F(MeterCategoryBlockTest, KeepsLinksWhenEndsAndInnerIndicesComeAndGo) {
  struct Step {
    bool add;
    int index;
    std::vector<int> expected;
  };
  // Every step builds on the state left by the one before, so the rows cannot be reordered.
  // Together they cover a new lowest, highest and inner index, the removal of each, an emptied
  // block and its reuse.
  const Step steps[] = {
      {true, 100, {100}},          {true, 3, {3, 100}},         {true, 511, {3, 100, 511}},
      {true, 0, {0, 3, 100, 511}}, {true, 50, {0, 3, 50, 100, 511}},
      {false, 0, {3, 50, 100, 511}},   // lowest leaves
      {false, 511, {3, 50, 100}},      // highest leaves
      {false, 50, {3, 100}},           // inner leaves
      {false, 3, {100}},           {false, 100, {}},            {true, 42, {42}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.add ? "add " : "remove ") + std::to_string(step.index));
    ASSERT_EQ(block_->SetSubscription(uint32_t(step.index), &a_, step.add), 0);
    EXPECT_EQ(Forward(*block_), step.expected);
    EXPECT_EQ(Backward(*block_), step.expected);
    EXPECT_EQ(block_->GetCount(), step.expected.size());
  }
}

// Valid indices are 0 to 511. The refused one leaves no trace: the count afterwards is 1, from
// index 511 alone.
TEST_F(MeterCategoryBlockTest, RefusesIndexAboveLast) {
  EXPECT_EQ(block_->SetSubscription(512, &a_, true), -1);
  EXPECT_EQ(block_->SetSubscription(511, &a_, true), 0);
  EXPECT_EQ(block_->GetCount(), 1u);
}

// Subscriptions are counted: a_ holds two and b_ one. Each removal takes off one, so after two
// removals the meter is still there, and only the third one drops its record.
TEST_F(MeterCategoryBlockTest, KeepsMeterUntilLastSubscriptionGoes) {
  Subscribe({4});
  Subscribe({4});
  Subscribe({4}, &b_);
  Unsubscribe({4});
  Unsubscribe({4}, &b_);
  EXPECT_EQ(block_->GetCount(), 1u);
  Unsubscribe({4});
  EXPECT_EQ(block_->GetCount(), 0u);
  EXPECT_EQ(block_->GetRecord(4), nullptr);
}

TEST_F(MeterCategoryBlockTest, RemoveSubscriberLeavesOtherSubscribersMeters) {
  Subscribe({1, 2, 3, 8});
  Subscribe({2, 9}, &b_);
  // Meters 1, 3 and 8 belonged to a_ alone and go, while 2 stays because b_ also holds it.
  block_->RemoveSubscriber(&a_);
  EXPECT_EQ(Forward(*block_), (std::vector<int>{2, 9}));
  // A null subscriber means everyone, so this empties the block.
  block_->RemoveSubscriber(nullptr);
  EXPECT_EQ(block_->GetCount(), 0u);
  EXPECT_EQ(block_->GetRecord(2), nullptr);
}

TEST_F(MeterCategoryBlockTest, RemoveSubscriberDropsRepeatedSubscriptionsToo) {
  // Three subscriptions to 6 by one subscriber would take three single removals; RemoveSubscriber
  // drops them in one call.
  Subscribe({6, 6, 6, 8});
  block_->RemoveSubscriber(&a_);
  EXPECT_EQ(block_->GetCount(), 0u);
  EXPECT_EQ(block_->GetRecord(6), nullptr);
}

TEST_F(MeterCategoryBlockTest, GivesRecordTheMeterAddress) {
  Subscribe({17});
  ASSERT_NE(block_->GetRecord(17), nullptr);
  EXPECT_EQ(block_->GetRecord(17)->GetAddress(),
            ControlPointAddress(component::kInput, component::kMeter, 17));
  const MeterCategoryBlockRef dynamics(NewObject<MeterCategoryBlock>(kDynamicsMeters));
  // For dynamics the index goes into the fourth component, so the record's address must end in
  // kMeter and 6.
  ASSERT_EQ(dynamics->SetSubscription(6, &a_, true), 0);
  EXPECT_EQ(dynamics->GetRecord(6)->GetAddress(),
            ControlPointAddress(component::kInput, component::kDynamics, component::kMeter, 6));
}

TEST(MeterCategoryBlockValueTest, TurnsBytesIntoMeterValues) {
  struct Row {
    const char* name;
    bool dynamics;
    uint8_t byte;
    float expected;
  };
  // A level byte loses its top bit and has 127 subtracted; a dynamics byte is read as signed. Both
  // are limited to -90 from below. So 0xF6 as dynamics is 246 - 256 = -10, and 0x80 is -128,
  // raised to -90.
  const Row rows[] = {
      {"LevelTopIsZero", false, 0x7F, 0.0f},
      {"LevelZeroIsFloor", false, 0x00, -90.0f},     // -127 limited
      {"LevelTopBitIgnored", false, 0x80, -90.0f},   // -127 limited
      {"LevelTopBitIgnoredHigh", false, 0xFF, 0.0f},
      {"LevelMiddle", false, 0x50, -47.0f},          // 80 - 127
      {"LevelJustAboveFloor", false, 0x26, -89.0f},  // 38 - 127
      {"DynamicsSigned", true, 0xF6, -10.0f},
      {"DynamicsPositive", true, 0x05, 5.0f},
      {"DynamicsMostNegativeIsFloor", true, 0x80, -90.0f},
  };
  const MeterCategoryBlockRef level(NewObject<MeterCategoryBlock>(kInputMeters));
  const MeterCategoryBlockRef dynamics(NewObject<MeterCategoryBlock>(kDynamicsMeters));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Exact comparison works because all the expected values are whole numbers, which a float
    // holds exactly.
    EXPECT_EQ((row.dynamics ? dynamics : level)->MeterValueOfByte(row.byte), row.expected);
  }
}

TEST_F(MeterCategoryBlockTest, UpdatesOnlySubscribedMetersInsidePayload) {
  Subscribe({2, 5, 9});
  // The byte for index n is at n - 4: meter 5 gets 0x7E, 126 - 127 = -1, and meter 9 gets 0x7A,
  // 122 - 127 = -5. Meter 2 lies before the payload and hears nothing.
  const uint8_t bytes[] = {0x7F, 0x7E, 0x7D, 0x7C, 0x7B, 0x7A};  // indices 4..9
  block_->UpdateMeters(4, bytes, sizeof(bytes));
  EXPECT_EQ(a_.events, (std::vector<std::string>{"M5=-1.00", "M9=-5.00"}));
}

TEST_F(MeterCategoryBlockTest, IgnoresPayloadOutsideSubscribedRange) {
  Subscribe({10, 20});
  const uint8_t bytes[] = {0x7F, 0x7F, 0x7F};
  block_->UpdateMeters(21, bytes, sizeof(bytes));  // above the highest
  block_->UpdateMeters(7, bytes, sizeof(bytes));   // 7..9, below the lowest
  block_->UpdateMeters(11, bytes, sizeof(bytes));  // 11..13, between the two
  block_->UpdateMeters(65535, bytes, sizeof(bytes));
  EXPECT_TRUE(a_.events.empty());
}

TEST_F(MeterCategoryBlockTest, TellsNobodyOfUnchangedValue) {
  Subscribe({0});
  const uint8_t bytes[] = {0x40};
  block_->UpdateMeters(0, bytes, 1);
  // 0x40 is 64, so the first call reports 64 - 127 = -63. The second brings the same value and
  // stays silent.
  block_->UpdateMeters(0, bytes, 1);
  EXPECT_EQ(a_.events, (std::vector<std::string>{"M0=-63.00"}));
}

TEST_F(MeterCategoryBlockTest, SurvivesSubscribersLeavingDuringUpdate) {
  Subscribe({1, 3, 5, 7});
  // Told of meter 1, the subscriber drops 1 and 5: the walk must skip the gone 5.
  a_.onUpdate = [this](const ControlPointAddress& address, const ControlPointValue&) {
    // For input meters the third component is the index. The hook runs inside UpdateMeters, so it
    // removes both the meter the walk is standing on and one still ahead.
    if (address[2] == 1) {
      (void)block_->SetSubscription(1, &a_, false);
      (void)block_->SetSubscription(5, &a_, false);
    }
  };
  const uint8_t bytes[] = {0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78};
  block_->UpdateMeters(0, bytes, sizeof(bytes));
  // The payload starts at index 0, so meter 1 reads 0x72, 114 - 127 = -13, and meter 7 reads 0x78,
  // which gives -7. Meter 3 is still reached although meter 1, from which the walk came, has left
  // the chain.
  EXPECT_EQ(a_.events, (std::vector<std::string>{"M1=-13.00", "M3=-11.00", "M7=-7.00"}));
  EXPECT_EQ(Forward(*block_), (std::vector<int>{3, 7}));
}

}  // namespace
}  // namespace msgkit
