// TKControlTest.cpp — console controls on a live module logic: buttons and LED rules, faders, encoders, LCD keys, text displays.
#include "tkd/ModuleLogicTestSupport.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "support/IPAliasTable.h"

#include <gtest/gtest.h>

namespace {

namespace component = msgkit::component;
using msgkit::ControlPointAddress;
using msgkit::ControlPointValue;
using msgkit::tktest::fakeNowMicros;
using msgkit::tktest::ModuleLogicTest;
using msgkit::tktest::Queued;
using msgkit::tktest::TestModuleLogic;

// Records the events a control tells its targets.
struct ControlEventTarget : msgkit::IButtonControlTarget {
  void ButtonEvent(int32_t kind, int32_t amount, msgkit::IButtonControlSource*) override {
    events.emplace_back(kind, amount);
  }
  std::vector<std::pair<int32_t, int32_t>> events;
};

using TKControlTest = ModuleLogicTest;

std::vector<uint8_t> LogicBytes(std::initializer_list<uint8_t> bytes) { return bytes; }

// ---- buttons ----

TEST_F(TKControlTest, APressWithinTheDebounceTimeIsDroppedWithItsRelease) {
  ControlEventTarget target;
  logic_->button->AddTarget(&target);
  const uint16_t id = TestModuleLogic::kButton;
  Press(id);
  Release(id);
  fakeNowMicros += 60000;  // a bounce
  Press(id);
  Release(id);
  fakeNowMicros += 100000;  // 100 ms after the first accepted press... and more
  Press(id);
  Release(id);
  EXPECT_EQ(target.events, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {0, -1}, {0, 1}, {0, -1}}));
  EXPECT_FALSE(logic_->button->GetNormalizedValue().GetBool(true));  // toggled twice
}

TEST_F(TKControlTest, AButtonWithoutAddressTogglesLocallyAndItsLEDFollows) {
  values_.calls.clear();
  Press(TestModuleLogic::kButton);
  EXPECT_TRUE(values_.CallsOf("Set").empty());  // stored only
  std::vector<Queued> out = logic_->Flush();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].data, LogicBytes({0xCC}));
  fakeNowMicros += 100000;
  Press(TestModuleLogic::kButton);
  out = logic_->Flush();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].data, LogicBytes({0x00}));
}

TEST_F(TKControlTest, APressValueIsWrittenInsteadOfToggling) {
  logic_->button->SetBaseAddress(ControlPointAddress(component::kInput, component::kMute, 3));
  logic_->button->SetPressValue(ControlPointValue(int32_t{7}));
  values_.calls.clear();
  Press(TestModuleLogic::kButton);
  const auto sets = values_.CallsOf("Set");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].values.at(0).GetInt32(), 7);
}

TEST_F(TKControlTest, WithoutLocalActionAPressOnlyTellsTheTargets) {
  ControlEventTarget target;
  logic_->button->AddTarget(&target);
  logic_->button->SetNoLocalAction(true);
  Press(TestModuleLogic::kButton);
  EXPECT_FALSE(logic_->button->GetNormalizedValue().GetBool(false));
  EXPECT_EQ(target.events.size(), 1u);
}

TEST(TKLEDColourTest, BrightnessStepsAndTheConsoleLockChangeLEDBytes) {
  const struct {
    const char* name;
    int32_t steps;
    bool locked;
    bool adjustable;
    uint8_t colour, shown;
  } cases[] = {
      {"two steps brighter", 2, false, true, 0x41, 0xC3},
      {"one step dimmer", -1, false, true, 0xCC, 0x88},
      {"ends stay", 1, false, true, 0xFF, 0xFF},
      {"no steps", 0, false, true, 0x41, 0x41},
      {"plain buttons keep their colour", 2, false, false, 0x41, 0x41},
      {"locked: lit shows full", 0, true, false, 0x41, 0xFF},
      {"locked: dark stays dark", 2, true, true, 0x00, 0x00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    msgkit::SetLEDBrightnessSteps(c.steps);
    msgkit::SetConsoleLocked(c.locked);
    EXPECT_EQ(msgkit::AdjustLEDColour(c.colour, c.adjustable), c.shown);
  }
  msgkit::SetLEDBrightnessSteps(0);
  msgkit::SetConsoleLocked(false);
}

TEST(TKDebounceSettingTest, TheDefaultDebounceTimeIsLoggedInMilliseconds) {
  msgkit::test::LevelledLog log;
  msgkit::SetDefaultDebounceTime(~uint64_t{0});
  EXPECT_EQ(msgkit::GetDefaultDebounceTime(), msgkit::kDefaultDebounceMicros);
  msgkit::SetDefaultDebounceTime(250000);
  EXPECT_EQ(msgkit::GetDefaultDebounceTime(), 250000u);
  msgkit::SetDefaultDebounceTime(msgkit::kDefaultDebounceMicros);
  EXPECT_EQ(log.Count(msgkit::kLogInfo, "Set Tactora control debounce time to 100ms"), 2);
  EXPECT_EQ(log.Count(msgkit::kLogInfo, "Set Tactora control debounce time to 250ms"), 1);
}

// ---- faders ----

class TKFaderTest : public ModuleLogicTest {
 protected:
  void SetUp() override {
    ModuleLogicTest::SetUp();
    fader_ = logic_->fader;
    fader_->SetNormalizer(msgkit::ControlPointValueNormalizerRef());  // raw = position fraction
    fader_->SetBaseAddress(channel_);
    (void)logic_->Flush(true);
  }
  void Value(float v) { fader_->ControlPointValueUpdated(channel_, ControlPointValue(v)); }

  const ControlPointAddress channel_{component::kInput, component::kLevel, 5};
  msgkit::TKFaderControl* fader_ = nullptr;
};

TEST_F(TKFaderTest, AReportedPositionIsRecordedAsShownAndWritten) {
  Value(0.5f);
  (void)logic_->Flush();
  values_.calls.clear();
  logic_->queued.clear();
  Input(2, TestModuleLogic::kFader, {0xF4, 0x01});  // 500: where the value already is
  ASSERT_EQ(logic_->Of(11).size(), 1u);
  EXPECT_TRUE(logic_->Of(11)[0].transient);
  EXPECT_EQ(logic_->Of(11)[0].data, LogicBytes({0xF4, 0x01}));
  EXPECT_TRUE(values_.CallsOf("Set").empty());
  Input(2, TestModuleLogic::kFader, {0xE7, 0x03});  // 999
  const auto sets = values_.CallsOf("Set");
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_FLOAT_EQ(sets[0].values.at(0).GetFloat(), 0.999f);
}

TEST_F(TKFaderTest, TheMotorIsDrivenToTheRoundedValueOrToZeroWhenInactive) {
  const struct {
    float value;
    bool active;
    uint16_t position;
  } cases[] = {{0.9996f, true, 1000}, {0.25f, true, 250}, {1.5f, true, 1000}, {0.7f, false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    fader_->SetActive(c.active);
    Value(c.value);
    fader_->RequestUpdate(0x80);
    const std::vector<Queued> out = logic_->Flush();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.back().command, 11);
    EXPECT_EQ(out.back().data, LogicBytes({uint8_t(c.position), uint8_t(c.position >> 8)}));
  }
}

TEST_F(TKFaderTest, TouchingCountsOnTheChannelsTouchPoint) {
  const ControlPointAddress touch(component::kInput, component::kIsolate, 5, 1);
  Input(3, TestModuleLogic::kFader, {1});
  Input(3, TestModuleLogic::kFader, {1});  // no change
  Input(3, TestModuleLogic::kFader, {0});
  ASSERT_EQ(values_.adjustments.size(), 2u);
  EXPECT_EQ(values_.adjustments[0], std::make_pair(touch, 1));
  EXPECT_EQ(values_.adjustments[1], std::make_pair(touch, -1));

  values_.adjustments.clear();
  Input(3, TestModuleLogic::kFader, {1});
  fader_->SetBaseAddress(ControlPointAddress(component::kInput, component::kLevel, 6));
  ASSERT_EQ(values_.adjustments.size(), 3u);
  EXPECT_EQ(values_.adjustments[1], std::make_pair(touch, -1));
  EXPECT_EQ(values_.adjustments[2], std::make_pair(ControlPointAddress(component::kInput, component::kIsolate, 6, 1), 1));
  fader_->SetActive(false);  // an inactive fader withdraws its touch
  EXPECT_EQ(values_.adjustments.back().second, -1);
}

// ---- encoders ----

class TKEncoderTest : public ModuleLogicTest {
 protected:
  void Turn(int8_t counts, uint16_t clock, uint64_t afterMicros = 10000) {
    fakeNowMicros += afterMicros;
    Input(4, TestModuleLogic::kEncoder, {uint8_t(counts)});
    (void)clock;
  }
  float Value() const { return logic_->encoder->GetNormalizedValue().GetFloat(-1.0f); }
};

TEST_F(TKEncoderTest, ADetentMovesOneSeventySecondOfTheRangeUpToItsEnd) {
  logic_->encoder->ControlPointValueUpdated(ControlPointAddress(), ControlPointValue(0.0f));
  logic_->encoder->SetNormalizedValue(ControlPointValue(0.0f), msgkit::kSendFlagStoreOnly);
  Turn(1, 0);
  EXPECT_NEAR(Value(), 1.0f / 72, 1e-6);
  for (int i = 0; i < 80; ++i) Turn(1, 0, 300000);
  EXPECT_FLOAT_EQ(Value(), 1.0f);
}

TEST_F(TKEncoderTest, CountsGatherIntoStepsAndAPauseDiscardsThem) {
  ControlEventTarget target;
  auto* encoder = new msgkit::TKEncoderControl(logic_, 30, logic_->GetValueGateway(), 4, false);
  ASSERT_NE(logic_->AddControl(msgkit::TKControlRef(encoder)), nullptr);
  encoder->SetActive(true);
  encoder->AddTarget(&target);
  encoder->SetNormalizedValue(ControlPointValue(0.0f), msgkit::kSendFlagStoreOnly);
  auto turn = [&](uint64_t after) {
    fakeNowMicros += after;
    Input(4, 30, {1});
  };
  turn(10000);
  turn(10000);
  turn(10000);
  EXPECT_TRUE(target.events.empty());
  turn(10000);
  EXPECT_EQ(target.events, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
  EXPECT_NEAR(encoder->GetNormalizedValue().GetFloat(), 4.0f / 72, 1e-6);
  turn(10000);
  turn(10000);
  turn(10000);
  turn(250000);  // after a pause the three counts are gone
  EXPECT_EQ(target.events.size(), 1u);
  EXPECT_EQ(encoder->GetAccumulatedCounts(), 1);
}

TEST_F(TKEncoderTest, FastTurnsAreAccelerated) {
  msgkit::TKEncoderControl* encoder = logic_->encoder;
  encoder->SetAcceleration(3.0f, 100);
  encoder->SetNoLocalAction(true);
  // 24 counts over 2,500 ticks of 64 µs: 150 steps per second.
  const uint8_t first = 12;
  fakeNowMicros += 1000;
  encoder->HandleModuleCommand(4, &first, 1, 1000);
  fakeNowMicros += 100000;
  encoder->HandleModuleCommand(4, &first, 1, 3500);
  EXPECT_FLOAT_EQ(encoder->GetSpeed(), 150.0f);
  EXPECT_EQ(encoder->Accelerate(4), 8);
  encoder->SetAcceleration(3.0f, 200);  // below the threshold: unchanged
  EXPECT_EQ(encoder->Accelerate(4), 4);
  fakeNowMicros += 300000;  // a fresh history has no speed
  encoder->HandleModuleCommand(4, &first, 1, 9000);
  EXPECT_EQ(encoder->GetSpeed(), 0.0f);
}

TEST_F(TKEncoderTest, SnappingToAnIntegerStepKeepsSlowCounts) {
  const struct {
    const char* name;
    int32_t step;
  } cases[] = {{"step 1", 1}, {"step 0 divides nothing", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* encoder = new msgkit::TKEncoderControl(logic_, 31, logic_->GetValueGateway(), 1, true);
    ASSERT_NE(logic_->AddControl(msgkit::TKControlRef(encoder)), nullptr);
    encoder->SetActive(true);
    msgkit::ControlPointValueNormalizerRef normalizer(new msgkit::LinearFloatControlPointValueNormalizer(
        ControlPointValue(int32_t{0}), ControlPointValue(int32_t{c.step == 0 ? 0 : 10}), 0.0f, 1.0f));
    static_cast<msgkit::FloatControlPointValueNormalizer*>(normalizer.GetItem())->SetStep(ControlPointValue(c.step));
    encoder->SetNormalizer(normalizer);
    encoder->SetRawValue(ControlPointValue(int32_t{0}), msgkit::kSendFlagStoreOnly);
    // A count moves 10/72 of the range: the first three round back to 0 and are kept.
    for (int32_t i = 1; i <= 3; ++i) {
      fakeNowMicros += 10000;
      Input(4, 31, {1});
      EXPECT_EQ(encoder->GetRawValue().GetInt32(), 0);
      EXPECT_EQ(encoder->GetAccumulatedCounts(), i);
    }
    fakeNowMicros += 10000;
    Input(4, 31, {1});
    EXPECT_EQ(encoder->GetRawValue().GetInt32(), c.step == 0 ? 0 : 1);
  }
}

// ---- LCD keys and text displays ----

class TKLCDTest : public ModuleLogicTest {
 protected:
  void SetUp() override {
    msgkit::SetAddressProtocolTranslator(&translator_);
    ModuleLogicTest::SetUp();
    lcd_ = logic_->lcd;
  }
  void TearDown() override {
    ModuleLogicTest::TearDown();
    msgkit::SetAddressProtocolTranslator(nullptr);
  }
  // The text (six characters) and attribute bits the key shows on `line` after every
  // change so far has been sent.
  std::pair<std::string, uint8_t> Line(uint32_t line) {
    fakeNowMicros += 200000;
    (void)logic_->Flush();
    for (const Queued& q : logic_->queued) {
      if (q.command != 10 || q.controlId != TestModuleLogic::kLCD || q.subKey > 2) continue;
      EXPECT_EQ(q.data.size(), 14u);
      std::pair<std::string, uint8_t> shown;
      for (uint32_t k = 0; k < 6; ++k) {
        shown.first += char(q.data[2 + 2 * k]);
        shown.second |= uint8_t(q.data[3 + 2 * k] << k);
      }
      shown_[q.subKey] = shown;
    }
    return shown_[line];
  }

  std::pair<std::string, uint8_t> shown_[3];
  const msgkit::Zeb9AddressProtocolTranslator translator_;
  msgkit::TKLCDButtonControl* lcd_ = nullptr;
};

TEST_F(TKLCDTest, AValuePolicyShowsTheValueRightAligned) {
  const struct {
    uint32_t skip;
    const char* shown;
  } cases[] = {{0, "  3.14"}, {2, "    14"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.skip);
    msgkit::Ref<msgkit::TKSingleAddressLinePolicy> policy(
        new msgkit::TKSingleAddressLinePolicy(logic_->GetValueGateway(), true, c.skip));
    lcd_->SetLinePolicy(0, msgkit::TKLCDButtonLinePolicyRef(policy.GetItem()));
    policy->SetBaseAddress(ControlPointAddress(component::kInput, component::kLevel, 1));
    policy->ControlPointValueUpdated(policy->GetSubscribedAddress(), ControlPointValue(3.14159f));
    EXPECT_EQ(Line(0).first, c.shown);
  }
}

TEST_F(TKLCDTest, ALabelPolicyStandsInForMissingChannelsAndSystemPoints) {
  const struct {
    const char* name;
    ControlPointAddress address;
    uint32_t skip;
    const char* shown;
  } cases[] = {
      {"missing input 5", ControlPointAddress(component::kInput, component::kLevel, 4), 0, "INP  5"},
      {"missing, skip 6", ControlPointAddress(component::kInput, component::kLevel, 4), 6, "IS NUL"},
      {"system point", ControlPointAddress(component::kSystem, component::kLevel, 0), 0, "SysLvl"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    msgkit::TKLCDButtonLinePolicyRef policy(new msgkit::TKLabelLinePolicy(logic_->GetValueGateway(), 0, c.skip));
    lcd_->SetLinePolicy(0, policy);
    lcd_->SetBaseAddress(c.address);
    EXPECT_EQ(Line(0).first, c.shown);
  }
}

TEST_F(TKLCDTest, MutePoliciesShowTheMuteStateInverted) {
  const struct {
    bool channelEnable;
    bool value;
    const char* shown;
  } cases[] = {{false, true, " MUTE "}, {true, false, "CH OFF"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    msgkit::Ref<msgkit::TKMuteLabelLinePolicy> policy(
        new msgkit::TKMuteLabelLinePolicy(logic_->GetValueGateway(), c.channelEnable, 0, 0));
    lcd_->SetLinePolicy(2, msgkit::TKLCDButtonLinePolicyRef(policy.GetItem()));
    lcd_->SetBaseAddress(ControlPointAddress(component::kInput, component::kLevel, 2));
    ASSERT_NE(policy->GetMuteAddress().GetComponent(0), 0);
    policy->ControlPointValueUpdated(policy->GetMuteAddress(), ControlPointValue(c.value));
    EXPECT_EQ(Line(2), std::make_pair(std::string(c.shown), uint8_t(0x3F)));
    EXPECT_FALSE(lcd_->AllowsOverrideText(2));
  }
}

TEST_F(TKLCDTest, MuteAddressesReplaceTheLabelComponent) {
  const struct {
    const char* name;
    bool channelEnable;
    ControlPointAddress key;
    ControlPointAddress mute;
  } cases[] = {
      {"mute", false, ControlPointAddress(component::kInput, component::kLevel, 2),
       ControlPointAddress(component::kInput, component::kMute, 2)},
      {"channel enable", true, ControlPointAddress(component::kOutput, component::kLevel, 7),
       ControlPointAddress(component::kOutput, component::kChannel, component::kEnable, 7)},
      {"no key address", false, ControlPointAddress(), ControlPointAddress()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    msgkit::Ref<msgkit::TKMuteLabelLinePolicy> policy(
        new msgkit::TKMuteLabelLinePolicy(logic_->GetValueGateway(), c.channelEnable, 0, 0));
    lcd_->SetLinePolicy(2, msgkit::TKLCDButtonLinePolicyRef(policy.GetItem()));
    lcd_->SetBaseAddress(c.key);
    EXPECT_EQ(policy->GetMuteAddress(), c.mute);
  }
}

TEST_F(TKLCDTest, LineChangesAreGatheredForATenthOfASecond) {
  msgkit::Ref<msgkit::TKStringLinePolicy> policy(new msgkit::TKStringLinePolicy("ONE"));
  lcd_->SetLinePolicy(0, msgkit::TKLCDButtonLinePolicyRef(policy.GetItem()));
  (void)Line(0);
  policy->SetText("TWO");
  fakeNowMicros += 50000;
  policy->SetText("THREE");  // joins the waiting update
  (void)logic_->Flush();
  EXPECT_TRUE(logic_->Of(10).empty());
  fakeNowMicros += 60000;  // 110 ms after the first change: only the pulse sends it
  logic_->OnPulse(fakeNowMicros, logic_->GetNextDueTime());
  ASSERT_EQ(logic_->Of(10).size(), 1u);
  EXPECT_EQ(logic_->Of(10)[0].data[2], 'T');
  EXPECT_EQ(logic_->Of(10)[0].data[4], 'H');
}

TEST_F(TKLCDTest, AMuteKeyShowsTheChannelLabelOrTheMuteText) {
  const struct {
    const char* name;
    ControlPointAddress channel;
    const char* label;
  } cases[] = {
      {"reverb time", ControlPointAddress(component::kAmbra, component::kReverb, component::kDuration), "RT MAX"},
      {"a level has no label", ControlPointAddress(component::kInput, component::kLevel, 3), ""},
      {"one name: the kind", ControlPointAddress(component::kInput, 3), "Input"},
      {"two names: the second", ControlPointAddress(component::kAux, component::kMute, 2), "Mute"},
  };
  const ControlPointAddress mute(component::kInput, component::kMute, 3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logic_->SetUpMuteButton(lcd_, c.channel, mute, ControlPointAddress(), "MUTED", false, 0, 0, false);
    auto* line = dynamic_cast<msgkit::TKBooleanLabelLinePolicy*>(lcd_->GetLinePolicy(1));
    ASSERT_NE(line, nullptr);
    ASSERT_NE(dynamic_cast<msgkit::TKLabelLinePolicy*>(lcd_->GetLinePolicy(0)), nullptr);
    EXPECT_EQ(lcd_->GetOnColour(), 0x33);
    EXPECT_EQ(lcd_->GetOffColour(), 0xCC);
    EXPECT_EQ(lcd_->GetBaseAddress(), mute);
    char text[7] = {};
    uint8_t attributes = 0;
    line->GetProxy().SetRawValue(ControlPointValue(false), msgkit::kSendFlagStoreOnly);
    line->FormatLine(text, attributes);
    if (c.label[0] != '\0') EXPECT_EQ(std::string(text), std::string(c.label).substr(0, 6));
    char muted[7] = {};
    line->GetProxy().SetRawValue(ControlPointValue(true), msgkit::kSendFlagStoreOnly);
    line->FormatLine(muted, attributes);
    EXPECT_EQ(std::string(muted), "MUTED");
    EXPECT_EQ(attributes, 0xFF);
  }
}

TEST_F(TKLCDTest, AnEmptyInactiveKeyShowsItsCueBinding) {
  lcd_->SetActive(false);
  Data(3, {uint8_t(TestModuleLogic::kLCD), 0, 1, 0, 0, 12, 0});  // release recalls cue 12
  EXPECT_EQ(Line(0).first, "RECALL");
  EXPECT_EQ(Line(1).first, "CUE#12");
  Data(3, {uint8_t(TestModuleLogic::kLCD), 0, 0, 1, 1, 5, 0});  // press updates subcue 5
  EXPECT_EQ(Line(0).first, "UPDATE");
  EXPECT_EQ(Line(1).first, "SUB #5");
}

TEST_F(TKLCDTest, APictureReplacesTheTextUntilItIsWithdrawn) {
  lcd_->SetExplicitPicture(3);
  fakeNowMicros += 200000;
  std::vector<Queued> out = logic_->Flush();
  ASSERT_EQ(logic_->Of(8).size(), 1u);
  EXPECT_EQ(logic_->Of(8)[0].data, LogicBytes({3}));
  EXPECT_TRUE(logic_->Of(10).empty());
  lcd_->SetActive(false);
  (void)logic_->Flush(true);
  ASSERT_EQ(logic_->Of(8).size(), 1u);
  EXPECT_EQ(logic_->Of(8)[0].data, LogicBytes({7}));
  lcd_->SetActive(true);
  lcd_->SetExplicitPicture(-1);
  (void)logic_->Flush(true);
  EXPECT_EQ(logic_->Of(10).size(), 3u);  // the forgotten lines go again
}

TEST_F(TKLCDTest, KeysArchiveTheirSingleAddressPoliciesAsSubMessages) {
  msgkit::Ref<msgkit::TKSingleAddressLinePolicy> policy(
      new msgkit::TKSingleAddressLinePolicy(logic_->GetValueGateway(), true, 0));
  lcd_->SetLinePolicy(1, msgkit::TKLCDButtonLinePolicyRef(policy.GetItem()));
  lcd_->SetLinePolicy(2, msgkit::TKLCDButtonLinePolicyRef(new msgkit::TKStringLinePolicy("abc")));
  msgkit::Message archive;
  ASSERT_EQ(lcd_->SaveToMessage(archive, 0), 0);
  msgkit::MessageRef sub;
  EXPECT_EQ(archive.ReadMessage("p1", 0, sub), 0);
  EXPECT_NE(archive.ReadMessage("p0", 0, sub), 0);
  EXPECT_NE(archive.ReadMessage("p2", 0, sub), 0);
  // Without any "p" field the key restores its own value and the policy keeps its own.
  policy->SetRawValue(ControlPointValue(int32_t{4}), msgkit::kSendFlagStoreOnly);
  msgkit::Message own;
  ASSERT_EQ(static_cast<msgkit::SingleAddressSubscriber*>(lcd_)->SaveToMessage(own, 0), 0);
  (void)lcd_->RestoreFromMessage(own, 0);
  EXPECT_EQ(policy->GetRawValue().GetInt32(), 4);
}

TEST_F(TKLCDTest, ATwentyCharacterDisplaySendsThreeBlocks) {
  msgkit::TKTextDisplayControl* display = logic_->display;
  display->ControlPointValueUpdated(ControlPointAddress(), ControlPointValue(true));
  display->SetRawValue(ControlPointValue(true), msgkit::kSendFlagStoreOnly);
  display->RequestUpdate(0x80);
  (void)logic_->Flush();
  const std::vector<Queued> blocks = logic_->Of(10, TestModuleLogic::kDisplay);
  ASSERT_EQ(blocks.size(), 3u);
  std::string text;
  for (const Queued& b : blocks) {
    EXPECT_EQ(b.data[1], b.subKey * 8);
    for (size_t k = 2; k < b.data.size(); k += 2) text += char(b.data[k]);
  }
  EXPECT_EQ(blocks[2].data.size(), 10u);
  EXPECT_EQ(text.size(), 20u);
  EXPECT_EQ(text, std::string(16, ' ') + "true");
  EXPECT_EQ(display->SendTextBlock(3, msgkit::String()), -1);
}

TEST_F(TKLCDTest, TheEQKeyOpensTheChannelsWindowAndMarksItSelected) {
  auto* eq = new msgkit::ShowEQButtonControl(logic_, 40, logic_->GetValueGateway(), logic_->GetValueGateway());
  ASSERT_NE(logic_->AddControl(msgkit::TKControlRef(eq)), nullptr);
  eq->SetActive(true);
  eq->SetSelectionIndex(0);
  eq->SetBaseAddress(ControlPointAddress(component::kInput, 2));
  const msgkit::IPAliasTable aliases;
  const char all[13] = "255255255255";
  module_->HandleControlMessage(14, 0, reinterpret_cast<const uint8_t*>(all), 12, aliases);
  cues_.Clear();
  Press(40);
  ASSERT_EQ(cues_.messages.size(), 1u);
  msgkit::MessageRef request;
  ASSERT_EQ(cues_.messages[0]->ReadMessage("msgs", 0, request), 0);
  EXPECT_EQ(request->what, 0x43726574u);  // 'Cret'
  EXPECT_EQ(msgkit::tktest::Int32Field(request, "wintype"), 0x6F767735);  // 'ovw5'
  int8_t action = 0;
  EXPECT_EQ(request->ReadInt8("winaction", action), 0);
  EXPECT_EQ(action, 3);
  msgkit::MessageRef column;
  ASSERT_EQ(request->ReadMessage("winmsg", 0, column), 0);
  EXPECT_EQ(msgkit::tktest::Int32Field(column, "colidx"), 2);
  EXPECT_EQ(eq->GetSelection().GetRawValue().GetInt32(), int32_t((uint32_t(uint16_t(-114)) << 16) | 2));
  EXPECT_EQ(eq->GetLEDColour(), eq->GetOnColour());
}

}  // namespace
