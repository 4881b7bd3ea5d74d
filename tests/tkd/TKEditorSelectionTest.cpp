// TKEditorSelectionTest.cpp — the editor's view records, selection point, delayed apply and the configuration's index lookups.
#include "EditorTestSupport.h"

#include "controlpoints/Config.h"
#include "controlpoints/IndexRangeSet.h"
#include "tkd/TKFaderControl.h"
#include "util/IControlChangeModifiersProvider.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit::tktest {
namespace {

namespace cp = component;

// Drives the editor's logic with frame records, module keys, encoder turns and pulses on a fake
// clock, then checks which channel each side shows and what reaches the selection point. A record
// or key changes a side view; the main view follows at once or, for encoder steps, when a pulse
// reaches the apply deadline, so those tests advance fakeNowMicros before they pulse. The key
// tests extend the same fixture with a configuration of listed channels, because stepping and kind
// selection work on those lists.
const ControlPointAddress kSelectionPoint(cp::kMinimum, cp::kMaximum, 0);

// (kind + 128) and a 7-bit channel pair, low bits first, as the frame writes a side.
void PutSide(std::vector<uint8_t>& out, int16_t kind, int32_t channel) {
  // The kinds used here are negative, so adding 128 fits them in a byte: input, -114, becomes 14,
  // and -1 becomes 127.
  out.push_back(uint8_t(kind + 128));
  out.push_back(uint8_t(channel & 0x7F));
  // Two 7-bit bytes hold channels up to 16383; higher bits are dropped. Channel 300 becomes 0x2C,
  // 0x02.
  out.push_back(uint8_t((channel >> 7) & 0x7F));
}

std::vector<uint8_t> ViewRecord(int16_t kind0, int32_t channel0, int16_t kind1, int32_t channel1) {
  // Side 0 starts at index 1 and side 1 at index 4. The record ends before the editor byte (index
  // 7), so these tests expect selection point 0.
  std::vector<uint8_t> out{0};
  PutSide(out, kind0, channel0);
  PutSide(out, kind1, channel1);
  return out;
}

class TKEditorSelectionTest : public EditorTest {
 protected:
  // The selection values the logic wrote to the selection point, in order.
  std::vector<int32_t> Published() const {
    std::vector<int32_t> out;
    for (const testkit::GatewayCall& call : Sets()) {
      // Addresses and values are parallel lists of one set call; stopping at the shorter one keeps
      // a mismatched call from being read past its end.
      for (size_t i = 0; i < call.addresses.size() && i < call.values.size(); ++i) {
        if (call.addresses[i] == kSelectionPoint) out.push_back(call.values[i].GetInt32(-99999));
      }
    }
    return out;
  }
  // A side view moves as soon as a channel is picked, the main view when the pick is applied.
  // Reading them apart lets a test tell a pending step from a finished one.
  PageIndexOffsets Side(int32_t side) { return logic_->GetSideView(side).GetPage(); }
  PageIndexOffsets Main() { return logic_->GetMainView().GetPage(); }
};

TEST_F(TKEditorSelectionTest, ViewRecordSetsBothSidesAndPublishesTheEditedChannel) {
  // The link is on beforehand, so the check below shows that the record itself turns it off.
  logic_->SetStereoLink(true);
  Data(2, ViewRecord(cp::kInput, 3, cp::kOutput, 200));
  EXPECT_EQ(Side(0), ChannelPage(cp::kInput, 3));
  EXPECT_EQ(Side(1), ChannelPage(cp::kOutput, 200));  // two 7-bit bytes: 200 = 0x48, 0x01
  EXPECT_EQ(Main(), ChannelPage(cp::kInput, 3));
  EXPECT_EQ(logic_->GetCommittedView(1).GetPage(), ChannelPage(cp::kOutput, 200));
  EXPECT_FALSE(logic_->IsStereoLinked());  // seven bytes: no stereo byte, link off
  EXPECT_EQ(logic_->GetSelectionPoint().GetBaseAddress(), kSelectionPoint);
  // The kind sits in the upper 16 bits and the channel in the lower: input 3 is 0xFF8E0003. The
  // single entry also shows that side 1's output 200 is not published while side 0 is edited.
  EXPECT_EQ(Published(), std::vector<int32_t>{int32_t((uint32_t(uint16_t(cp::kInput)) << 16) | 3)});
}

TEST_F(TKEditorSelectionTest, ViewRecordFieldsKeepSidesAndSetTheLink) {
  struct Case {
    const char* name;
    std::vector<uint8_t> record;
    PageIndexOffsets side0;
    bool linkedAfter;
  };
  // Kind -1 and channel 0x3FFF, sent as three bytes of 127, leave a side as it is, so side 0 stays
  // on input 7. The record still has seven bytes and drops the link.
  std::vector<uint8_t> keep = ViewRecord(-1, 0x3FFF, cp::kOutput, 1);
  std::vector<uint8_t> withStereo = ViewRecord(cp::kAux, 2, cp::kAux, 3);
  // Index 14 is the stereo byte, so the record must have 15 bytes before it counts; the padding in
  // between stays zero.
  withStereo.resize(15, 0);
  withStereo[14] = 1;
  std::vector<uint8_t> otherStereo = withStereo;
  // A stereo byte other than 0 or 1 leaves the link alone, while the sides of the same record are
  // still taken over.
  otherStereo[14] = 5;
  std::vector<uint8_t> stereoOff = withStereo;
  stereoOff[14] = 0;
  const Case cases[] = {
      {"KindAndChannelKept", keep, ChannelPage(cp::kInput, 7), false},
      {"ShortRecordIgnored", std::vector<uint8_t>(6, 0), ChannelPage(cp::kInput, 7), true},
      {"StereoByteOn", withStereo, ChannelPage(cp::kAux, 2), true},
      {"OtherStereoValueKeepsLink", otherStereo, ChannelPage(cp::kAux, 2), true},
      {"StereoByteOff", stereoOff, ChannelPage(cp::kAux, 2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data(2, ViewRecord(cp::kInput, 7, cp::kOutput, 0));
    // The link has to be set after the starting record, because that seven-byte record switches it
    // off.
    logic_->SetStereoLink(true);
    Data(2, c.record);
    EXPECT_EQ(Side(0), c.side0);
    EXPECT_EQ(logic_->IsStereoLinked(), c.linkedAfter);
  }
}

TEST_F(TKEditorSelectionTest, ViewRecordWithoutDataSelectsInputZeroAndOutputZero) {
  Data(2, ViewRecord(cp::kAux, 4, cp::kBus, 2));
  // An empty record is a reset, unlike the six-byte one that is ignored. Starting from an aux and
  // a bus makes the change visible on both sides.
  Data(2, {});
  EXPECT_EQ(Side(0), ChannelPage(cp::kInput, 0));
  EXPECT_EQ(Side(1), ChannelPage(cp::kOutput, 0));
}

TEST_F(TKEditorSelectionTest, SelectionValueIsSentOnceAndAValueFromAnotherClientSelects) {
  Data(2, ViewRecord(cp::kInput, 3, cp::kOutput, 0));
  Data(2, ViewRecord(cp::kInput, 3, cp::kOutput, 1));  // side 0 unchanged: nothing new to publish
  ASSERT_EQ(Published().size(), 1u);

  // Another client selects aux 5 on this editor's point.
  const int32_t aux5 = int32_t((uint32_t(uint16_t(cp::kAux)) << 16) | 5);
  // Calls the point's update handler directly, the way a value arriving from the mixer would come
  // in. It must move the edited side as well as the main view.
  logic_->GetSelectionPoint().ControlPointValueUpdated(kSelectionPoint, ControlPointValue(aux5));
  EXPECT_EQ(Main(), ChannelPage(cp::kAux, 5));
  EXPECT_EQ(Side(0), ChannelPage(cp::kAux, 5));
  EXPECT_EQ(Published().size(), 1u);  // its own value is not sent back
}

TEST_F(TKEditorSelectionTest, DelayedApplyRunsAtItsDeadlineOnly) {
  Data(2, ViewRecord(cp::kInput, 0, cp::kOutput, 0));
  logic_->GetSideView(0).SelectKind(cp::kInput, 4);
  // The side is moved and the deadline set by hand, so this test covers the timing alone, without
  // the encoder.
  logic_->SetApplyDeadline(fakeNowMicros + editor::kStepApplyDelayMicros);
  EXPECT_EQ(logic_->NextPulseTime(fakeNowMicros, 0), fakeNowMicros + editor::kStepApplyDelayMicros);

  // One microsecond early must apply nothing; the pulse exactly at the deadline must apply.
  fakeNowMicros += editor::kStepApplyDelayMicros - 1;
  logic_->OnPulse(fakeNowMicros, fakeNowMicros);
  EXPECT_EQ(Main(), ChannelPage(cp::kInput, 0));
  fakeNowMicros += 1;
  logic_->OnPulse(fakeNowMicros, fakeNowMicros);
  EXPECT_EQ(Main(), ChannelPage(cp::kInput, 4));
  // A finished apply clears the deadline, so later pulses do not apply the same step again.
  EXPECT_EQ(logic_->GetApplyDeadline(), TKEditorModuleLogic::kNoDeadline);
}

TEST_F(TKEditorSelectionTest, ConfigurationBuildsTheIndexLookups) {
  EXPECT_EQ(logic_->GetIndexLookup(cp::kInput), nullptr);  // no configuration yet

  // Inputs, buses and auxes {0-3, 8-9}, the ranges listed out of order; aux 8 panned.
  IndexRangeSet listed;
  ASSERT_EQ(listed.AppendRange(IndexRange(8, 9)), 0);
  ASSERT_EQ(listed.AppendRange(IndexRange(0, 3)), 0);
  ConfigRef config(new Config());
  for (const int16_t kind : {cp::kInput, cp::kBus, cp::kAux}) {
    ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kind), listed), 0);
  }
  auto types = DoubleValueRangeMappingRef(new DoubleValueRangeMapping());
  // Aux 8 gets type message 2 and aux 9 type message 1; IsPanned tells them apart by this below.
  ASSERT_EQ(types->PutValue(IndexRangeSet(IndexRange(8, 8)), MessageRef(new Message(2))), 0);
  ASSERT_EQ(types->PutValue(IndexRangeSet(IndexRange(9, 9)), MessageRef(new Message(1))), 0);
  ASSERT_EQ(config->PutDoubleValueRangeMapping(ControlPointAddress(cp::kAux, cp::kType), types), 0);
  SetConfig(config);

  const IIndexLookup* inputs = logic_->GetIndexLookup(cp::kInput);
  ASSERT_NE(inputs, nullptr);
  EXPECT_EQ(inputs->GetCount(), 6u);
  // Positions follow ascending channel order 0, 1, 2, 3, 8, 9 even though 8-9 was appended first,
  // so position 4 is channel 8. GetPosition goes the other way and gives -1 for a channel in the
  // gap.
  EXPECT_EQ(inputs->GetChannelIndex(4), 8);
  EXPECT_EQ(inputs->GetPosition(5), -1);
  const IIndexLookup* buses = logic_->GetIndexLookup(cp::kBus);
  ASSERT_NE(buses, nullptr);
  EXPECT_EQ(buses->GetCount(), 6u);
  EXPECT_EQ(buses->GetChannelIndex(4), 4);  // trivial: positions are indices
  const IIndexLookup* auxes = logic_->GetIndexLookup(cp::kAux);
  ASSERT_NE(auxes, nullptr);
  EXPECT_TRUE(auxes->IsPanned(8));
  EXPECT_FALSE(auxes->IsPanned(9));
  EXPECT_EQ(logic_->GetIndexLookup(cp::kOutput), nullptr);  // not listed: no lookup

  // A configuration without inputs takes the input lookup away again.
  ConfigRef outputsOnly(new Config());
  ASSERT_EQ(outputsOnly->PutSingleMapping(ControlPointAddress(cp::kOutput), IndexRangeSet(IndexRange(0, 1))), 0);
  // A new configuration replaces the lookups, so the checks fetch them again instead of using the
  // pointers taken above.
  SetConfig(outputsOnly);
  EXPECT_EQ(logic_->GetIndexLookup(cp::kInput), nullptr);
  ASSERT_NE(logic_->GetIndexLookup(cp::kOutput), nullptr);
  EXPECT_EQ(logic_->GetIndexLookup(cp::kOutput)->GetCount(), 2u);
}

// Inputs, auxes and buses {0-3, 8-9}; no outputs.
class TKEditorChannelKeysTest : public TKEditorSelectionTest {
 protected:
  void SetUp() override {
    TKEditorSelectionTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this check
    // the setup would go on with a fixture that is not ready.
    if (HasFatalFailure()) return;
    IndexRangeSet listed;
    ASSERT_EQ(listed.AppendRange(IndexRange(0, 3)), 0);
    ASSERT_EQ(listed.AppendRange(IndexRange(8, 9)), 0);
    ConfigRef config(new Config());
    for (const int16_t kind : {cp::kInput, cp::kAux, cp::kBus}) {
      ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kind), listed), 0);
    }
    SetConfig(config);
  }
  // A key or encoder of the module as the logic's button target sees it.
  IButtonControlSource* Key(uint16_t id) {
    TKControl* control = logic_->GetControl(id);
    // Ids the logic has no control for get an LED button on demand, so a test can press them. The
    // cast yields null for a control that is no button source.
    if (control == nullptr) control = logic_->CreateLEDButton(id);
    return dynamic_cast<IButtonControlSource*>(control);
  }
  // The qualified name bypasses virtual dispatch, so TKEditorModuleLogic's own handler runs even
  // if the fixture's logic overrides it. Press and release share one event kind and differ in the
  // sign of the amount.
  void Press(uint16_t id) { logic_->TKEditorModuleLogic::ButtonEvent(kButtonEventPress, 1, Key(id)); }
  void Release(uint16_t id) { logic_->TKEditorModuleLogic::ButtonEvent(kButtonEventPress, -1, Key(id)); }
  void Turn(int32_t steps) { logic_->TKEditorModuleLogic::ButtonEvent(kButtonEventTurn, steps, Key(editor::kStepEncoder)); }
  void RunPulse() { logic_->OnPulse(fakeNowMicros, fakeNowMicros); }
};

TEST_F(TKEditorChannelKeysTest, StepEncoderClampsStartsFromTheFarEndAndStepsPairsWhileLinked) {
  struct Case {
    const char* name;
    int32_t from;
    bool linked;
    int32_t steps;
    int32_t side0;  // the channel side 0 shows after the step
  };
  // Steps count positions in the list {0-3, 8-9}, so one step up from 3 gives 8. Channel 5 is
  // unlisted: up enters at 0, down at 9. While linked, a single detent counts as two; a turn of
  // three reaches 3, the second half of pair 2/3, and shows 2.
  const Case cases[] = {
      {"Next", 2, false, 1, 3},
      {"NextSkipsUnlisted", 3, false, 1, 8},
      {"ClampsAtTheLast", 9, false, 5, 9},
      {"ClampsAtTheFirst", 1, false, -3, 0},
      {"UnknownUpStartsBelowTheFirst", 5, false, 1, 0},
      {"UnknownDownStartsAboveTheLast", 5, false, -1, 9},
      {"LinkedDetentMovesAPair", 0, true, 1, 2},
      {"LinkedTurnOfTwoIsNotDoubled", 0, true, 2, 2},
      {"LinkedTurnOfThreeLandsInThePair", 0, true, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Data(2, ViewRecord(cp::kInput, c.from, cp::kInput, 1));
    // Comes after the record, which would otherwise clear the link again.
    logic_->SetStereoLink(c.linked);
    Turn(c.steps);
    EXPECT_EQ(Side(0), ChannelPage(cp::kInput, int16_t(c.side0)));
    fakeNowMicros += editor::kStepApplyDelayMicros;
    RunPulse();
    EXPECT_EQ(Main(), ChannelPage(cp::kInput, int16_t(c.side0)));
  }
}

TEST_F(TKEditorChannelKeysTest, RapidDetentsApplyOnceAfterTheEncoderRests) {
  Data(2, ViewRecord(cp::kInput, 0, cp::kInput, 1));
  const size_t before = Published().size();
  // Even rounds move two up, odd rounds one down and one up. Over the list this climbs from
  // position 0 to 2, then 4, then stops at the last position, 5, which is channel 9.
  for (int32_t detent = 0; detent < 20; ++detent) {
    Turn(detent % 2 == 0 ? 1 : -1);
    Turn(1);
    fakeNowMicros += 5000;
    // A pulse 5000 microseconds after the latest detent is still too early to apply the step.
    RunPulse();
  }
  EXPECT_EQ(Main(), ChannelPage(cp::kInput, 0));  // not applied while turning
  fakeNowMicros += editor::kStepApplyDelayMicros;
  RunPulse();
  // The second pulse must publish nothing more; the count below allows one new value for all the
  // turning.
  RunPulse();
  EXPECT_EQ(Published().size(), before + 1);
  EXPECT_EQ(Main(), ChannelPage(cp::kInput, 9));
}

// Kind keys bypass the step delay, so no pulse is run between a press and its check.
TEST_F(TKEditorChannelKeysTest, KindKeysSelectOnlyListedKinds) {
  Data(2, ViewRecord(cp::kInput, 2, cp::kInput, 1));
  Press(0x1408);  // Output: not in the configuration
  EXPECT_EQ(Main(), ChannelPage(cp::kInput, 2));
  Press(0x1404);  // Aux: its first channel, at once
  EXPECT_EQ(Main(), ChannelPage(cp::kAux, 0));
  Press(0x1402);  // back to Input: the channel it had
  EXPECT_EQ(Main(), ChannelPage(cp::kInput, 2));
}

TEST_F(TKEditorChannelKeysTest, BothSideKeysToggleTheLinkOnceAndKeepTheSide) {
  Data(2, ViewRecord(cp::kInput, 2, cp::kInput, 8));
  for (const bool sideZeroFirst : {true, false}) {
    SCOPED_TRACE(sideZeroFirst ? "side 0 released first" : "side 1 released first");
    // Each round flips whatever state it finds: the record leaves the link off, the first round
    // turns it on and the second off again.
    const bool linked = logic_->IsStereoLinked();
    Press(editor::kSide0Key);
    Press(editor::kSide1Key);
    Release(sideZeroFirst ? editor::kSide0Key : editor::kSide1Key);
    Release(sideZeroFirst ? editor::kSide1Key : editor::kSide0Key);
    // With both keys held, neither release may count as a lone press: that would toggle twice or
    // change the side.
    EXPECT_EQ(logic_->IsStereoLinked(), !linked);
    EXPECT_EQ(logic_->GetCurrentSide(), 0);
  }
  // One key alone switches to its side.
  Press(editor::kSide1Key);
  Release(editor::kSide1Key);
  EXPECT_EQ(logic_->GetCurrentSide(), 1);
  EXPECT_EQ(Main(), ChannelPage(cp::kInput, 8));
}

TEST_F(TKEditorChannelKeysTest, LockedSideOneIgnoresTheStepEncoder) {
  Data(2, ViewRecord(cp::kInput, 2, cp::kInput, 8));
  Press(editor::kSide1Key);
  Release(editor::kSide1Key);
  (void)Key(editor::kSide1Lock);
  // The lock must exist before its value can be set by id, which is why the key is created first
  // and its result dropped.
  logic_->SetButtonValue(editor::kSide1Lock, true);
  Turn(-1);
  EXPECT_EQ(Side(1), ChannelPage(cp::kInput, 8));
  // No deadline means that no later pulse can apply a step made while the side was locked.
  EXPECT_EQ(logic_->GetApplyDeadline(), TKEditorModuleLogic::kNoDeadline);
}

TEST_F(TKEditorChannelKeysTest, LinkedChangesFromTheModuleAlsoGoToThePartnerChannel) {
  Data(2, ViewRecord(cp::kInput, 2, cp::kInput, 3));
  TKFaderControl* fader = logic_->CreateFader(0x1600);
  ASSERT_NE(fader, nullptr);
  fader->SetBaseAddress(ControlPointAddress(cp::kInput, cp::kLevel, 2));
  fader->SetActive(true);
  auto levelSets = [this] {
    std::vector<ControlPointAddress> out;
    for (const testkit::GatewayCall& call : Sets()) {
      for (const ControlPointAddress& address : call.addresses) {
        // Selection values pass through the same gateway, so the list is narrowed to level points.
        if (address[1] == cp::kLevel) out.push_back(address);
      }
    }
    return out;
  };
  struct Case {
    const char* name;
    bool linked;
    // Low byte first: F4 01 is 500 and 20 03 is 800, so the second case is a real move from the
    // first.
    std::vector<uint8_t> position;
    std::vector<ControlPointAddress> sent;
  };
  const Case cases[] = {
      {"Unlinked", false, {0xF4, 0x01}, {ControlPointAddress(cp::kInput, cp::kLevel, 2)}},
      {"Linked", true, {0x20, 0x03}, {ControlPointAddress(cp::kInput, cp::kLevel, 2), ControlPointAddress(cp::kInput, cp::kLevel, 3)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logic_->SetStereoLink(c.linked);
    values_.calls.clear();
    Input(2, 0x1600, c.position);
    // Order counts: the fader's own channel 2 first, then its partner 3.
    EXPECT_EQ(levelSets(), c.sent);
    EXPECT_EQ(GetControlChangeModifiersProvider(), nullptr);  // only around the module's input
  }
  // Outside the module's input the link is not in force.
  values_.calls.clear();
  // The last case left the link on, yet setting the fader directly writes channel 2 alone:
  // doubling depends on the change arriving through Input.
  fader->SetNormalizedValue(ControlPointValue(0.25f), 0);
  EXPECT_EQ(levelSets(), std::vector<ControlPointAddress>{ControlPointAddress(cp::kInput, cp::kLevel, 2)});
}

TEST(TKEditorBusSlotTest, BusAssignKeysPickTheirSlot) {
  // The first eight keys take the even slots and the next eight the odd ones: 0x1217 is key 7, so
  // 2 * 7 = 14, and 0x1219 is key 1 of the second row, so 2 * 1 + 1 = 3.
  const std::pair<uint16_t, int32_t> table[] = {{0x1210, 0}, {0x1211, 2}, {0x1217, 14}, {0x1218, 1}, {0x1219, 3}, {0x121F, 15}};
  for (const auto& [id, slot] : table) {
    SCOPED_TRACE(id);
    EXPECT_EQ(TKEditorModuleLogic::BusSlotOfKey(id), slot);
  }
}

}  // namespace
}  // namespace msgkit::tktest
