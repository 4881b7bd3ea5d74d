// TKEditorButtonsTest.cpp — the editor's keys pressed on the module: bus-assign mode, solo enable, clear clips, centre pan, the side-1 lock and the step encoder's push.
#include "EditorTestSupport.h"

#include "controlpoints/Config.h"
#include "controlpoints/IndexRangeSet.h"
#include "tkd/TKEditorControls.h"
#include "tkd/TKEncoderControl.h"
#include "tkd/TKLCDButtonControl.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit::tktest {
namespace {

namespace cp = component;
using A = ControlPointAddress;

// Inputs 0-7 with assigns 0-15, outputs 0-3, buses 0-15; no auxes.
ConfigRef Console() {
  // The mappings are checked with EXPECT rather than ASSERT because gtest's fatal assertions
  // cannot be used in a function that returns a value; a failed mapping is reported and the test
  // goes on. Leaving out the auxes matters: KeysOfTheModuleChooseTheChannel relies on the aux key
  // finding none.
  ConfigRef config(new Config());
  EXPECT_EQ(config->PutSingleMapping(A(cp::kInput), IndexRangeSet(IndexRange(0, 7))), 0);
  EXPECT_EQ(config->PutSingleMapping(A(cp::kOutput), IndexRangeSet(IndexRange(0, 3))), 0);
  EXPECT_EQ(config->PutSingleMapping(A(cp::kBus), IndexRangeSet(IndexRange(0, 15))), 0);
  EXPECT_EQ(config->PutSingleMapping(A(cp::kAssign), IndexRangeSet(IndexRange(0, 15))), 0);
  return config;
}

// Builds the seven-byte channel record, side 0 first and side 1 second. The signed kind is shifted
// up by 128 to fit an unsigned byte, so a kind of -3 would travel as 125; the channel number goes
// in unshifted.
std::vector<uint8_t> Record(int16_t kind0, uint8_t channel0, int16_t kind1, uint8_t channel1) {
  return {0, uint8_t(kind0 + 128), channel0, 0, uint8_t(kind1 + 128), channel1, 0};
}

// Every test here starts with input 4 on side 0 and output 1 on side 1, with the call log empty,
// so expectations can name channel 4 directly.
class TKEditorButtonsTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // lines below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    SetConfig(Console());
    Data(2, Record(cp::kInput, 4, cp::kOutput, 1));
    logic_->dispatch = true;
    // Sets() is judged by exact size in the tests, so calls made while the configuration and
    // record were applied must not remain in the log.
    values_.calls.clear();
  }
  template <class C = TKButtonControl>
  C* Key(uint16_t id) {
    // Gives null both for an unknown id and for a control of another class, so a wrong type shows
    // up as a null pointer instead of a bad cast.
    return dynamic_cast<C*>(logic_->GetControl(id));
  }
  bool On(uint16_t id) { return logic_->GetControlBoolValue(id); }
};

TEST_F(TKEditorButtonsTest, InBusAssignModeTheBusKeysPickTheSlotTheEncoderEdits) {
  Click(editor::kBusAssignModeKey);
  ASSERT_TRUE(On(editor::kBusAssignModeKey));
  // The first key row holds the even slots and the second the odd ones: 0x1217 is seven keys into
  // its row, so slot 2 * 7 = 14, and 0x121F is 2 * 7 + 1 = 15.
  const struct {
    uint16_t key;
    int32_t slot;
  } cases[] = {{0x1210, 0}, {0x1218, 1}, {0x1211, 2}, {0x1219, 3}, {0x1217, 14}, {0x121F, 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Click(c.key);
    EXPECT_EQ(logic_->GetSelectedBusSlot(), c.slot);
    EXPECT_EQ(Key<TKEncoderControl>(editor::kBusAssignEncoder)->GetSubscribedAddress(),
              A(cp::kInput, cp::kAssign, cp::kIndex, 4, int16_t(c.slot)));
    // All sixteen keys are checked after each click: the mode overrides every one of them, yet
    // only the key just clicked may be lit, so the previous pick has to go dark.
    for (uint16_t id = 0x1210; id <= 0x121F; ++id) {
      auto* key = Key<BusAssignButton>(id);
      ASSERT_NE(key, nullptr);
      EXPECT_TRUE(key->IsOverridden());
      EXPECT_EQ(key->GetLEDColour() != 0, id == c.key) << id;
    }
  }
  EXPECT_TRUE(Sets().empty());  // picking a slot assigns nothing

  // Mode off: the keys toggle their own assigns again and the encoder rests.
  Click(editor::kBusAssignModeKey);
  EXPECT_FALSE(Key<BusAssignButton>(0x1210)->IsOverridden());
  EXPECT_TRUE(Key<TKEncoderControl>(editor::kBusAssignEncoder)->HasNoLocalAction());
  // The same key picked slot 1 while the mode was on; now it writes the enable point of assign 1
  // on input 4.
  Click(0x1218);
  ASSERT_EQ(Sets().size(), 1u);
  EXPECT_EQ(Sets()[0].addresses, std::vector<A>{A(cp::kInput, cp::kAssign, cp::kEnable, 4, 1)});
}

TEST_F(TKEditorButtonsTest, SoloEnableDecidesWhetherTheSoloKeySolos) {
  const struct {
    const char* name;
    bool enabled;
    uint8_t lit;
    size_t sets;
  } cases[] = {{"Disabled", false, 0xFF, 0}, {"Enabled", true, 0xCC, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The enable key toggles, so it is clicked only when its state differs from the one the row
    // needs.
    if (On(editor::kSoloEnableKey) != c.enabled) Click(editor::kSoloEnableKey);
    // Drops whatever the enable key caused, leaving only the solo key's own press to be counted.
    values_.calls.clear();
    Click(editor::kSoloKey);
    EXPECT_EQ(Key(editor::kSoloKey)->GetOnColour(), c.lit);
    ASSERT_EQ(Sets().size(), c.sets);
    if (c.sets == 1) EXPECT_EQ(Sets()[0].addresses, std::vector<A>{A(cp::kInput, cp::kSolo, 4)});
  }
}

TEST_F(TKEditorButtonsTest, ClearClipsClearsTheChannelAndEveryMasterClipInOneRequest) {
  Click(editor::kClearClipsKey);
  const std::vector<testkit::GatewayCall> sets = Sets();
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].addresses, std::vector<A>{A(cp::kInput, cp::kClip, 4)});  // the key's own press value
  EXPECT_EQ(sets[0].values, std::vector<ControlPointValue>{ControlPointValue(false)});
  // The vectors are compared element by element, so the order input, output, aux is part of the
  // expectation. The aux master is cleared even though this console has no auxes.
  const std::vector<A> masters = {A(cp::kMaster, cp::kInput, cp::kClip), A(cp::kMaster, cp::kOutput, cp::kClip),
                                  A(cp::kMaster, cp::kAux, cp::kClip)};
  EXPECT_EQ(sets[1].addresses, masters);
  for (const ControlPointValue& value : sets[1].values) EXPECT_EQ(value, ControlPointValue(false));
}

TEST_F(TKEditorButtonsTest, ThePanKeyCentresTheShownPanOnly) {
  const struct {
    const char* name;
    std::vector<uint8_t> record;
    std::vector<A> centred;
  } cases[] = {
      {"Input", Record(cp::kInput, 6, cp::kOutput, 1), {A(cp::kInput, cp::kPan, 6)}},
      {"OutputHasNoPanHere", Record(cp::kOutput, 2, cp::kInput, 1), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Data(2, c.record);
    values_.calls.clear();
    Click(editor::kPanKey);
    // Addresses are gathered over all the sets, so one comparison proves both that the shown pan
    // was written and that nothing else was. For the output row the list must stay empty.
    std::vector<A> centred;
    for (const testkit::GatewayCall& set : Sets()) {
      ASSERT_EQ(set.values.size(), 1u);
      EXPECT_EQ(set.values[0], ControlPointValue(0.0f));
      centred.insert(centred.end(), set.addresses.begin(), set.addresses.end());
    }
    EXPECT_EQ(centred, c.centred);
  }
}

TEST_F(TKEditorButtonsTest, TheSide1LockBrightensTheSide1KeyWhileUnlinked) {
  auto* side1 = Key<TKLCDButtonControl>(editor::kSide1Key);
  ASSERT_NE(side1, nullptr);
  EXPECT_EQ(side1->GetOnColour(), 0xCC);
  Click(editor::kSide1Lock);
  EXPECT_EQ(side1->GetOnColour(), 0xFF);
  // The lock stays on through both passes. The first chord links the sides and the key shows
  // kStereoDim; the second unlinks them and the lock's 0xFF returns. The braces around 0xFF keep
  // both list elements the same type, which the deduced initializer list needs.
  for (const uint8_t linked : {editor::kStereoDim, uint8_t{0xFF}}) {
    // Both side keys held and let go toggle the link; linked, the pair's colours rule.
    Input(3, editor::kSide0Key, {1});
    Input(3, editor::kSide1Key, {1});
    Input(3, editor::kSide0Key, {0});
    Input(3, editor::kSide1Key, {0});
    EXPECT_EQ(side1->GetOnColour(), linked);
    fakeNowMicros += 1000000;
  }
  Click(editor::kSide1Lock);
  EXPECT_EQ(side1->GetOnColour(), 0xCC);
}

TEST_F(TKEditorButtonsTest, TheSideKeysLightTheCurrentSide) {
  // The side 1 key comes first so that the second row has to bring the module back to side 0.
  const struct {
    uint16_t released;
    int32_t side;
  } cases[] = {{editor::kSide1Key, 1}, {editor::kSide0Key, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.released);
    Click(c.released);
    EXPECT_EQ(logic_->GetCurrentSide(), c.side);
    EXPECT_EQ(On(editor::kSide0Key), c.side == 0);
    EXPECT_EQ(On(editor::kSide1Key), c.side == 1);
  }
}

TEST_F(TKEditorButtonsTest, KeysOfTheModuleChooseTheChannel) {
  // The rows run in order and each starts from the page the one before left. The aux row therefore
  // still expects output 0, and the input key returns to input 0, chosen by the step push, not to
  // input 4 from SetUp.
  const struct {
    const char* name;
    uint16_t key;
    PageIndexOffsets main;
  } cases[] = {
      {"StepPushGoesToTheFirstInput", editor::kStepEncoder, ChannelPage(cp::kInput, 0)},
      {"OutputKeyFirstTimeOnThisSide", editor::kKindKeyOutput, ChannelPage(cp::kOutput, 0)},
      {"AuxKeyWithoutAuxesDoesNothing", editor::kKindKeyAux, ChannelPage(cp::kOutput, 0)},
      {"InputKeyGoesBackToTheLastInput", editor::kKindKeyInput, ChannelPage(cp::kInput, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Click(c.key);
    fakeNowMicros += editor::kStepApplyDelayMicros;  // a step applies once the encoder rests
    logic_->OnPulse(fakeNowMicros, fakeNowMicros);
    EXPECT_EQ(logic_->GetMainView().GetPage(), c.main);
  }
  // The last row ended on an input, so the kind keys must have followed the page and the output
  // key must have gone out again.
  EXPECT_TRUE(On(editor::kKindKeyInput));
  EXPECT_FALSE(On(editor::kKindKeyOutput));
}

}  // namespace
}  // namespace msgkit::tktest
