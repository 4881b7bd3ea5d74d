// TKEditorCrosspointsTest.cpp — the editor's crosspoint strips: view modes, paging, the held channel, the detail section and the fader that follows it.
#include "EditorTestSupport.h"

#include "controlpoints/Config.h"
#include "controlpoints/IndexRangeSet.h"
#include "tkd/TKEncoderControl.h"
#include "tkd/TKFaderControl.h"
#include "tkd/TKLCDButtonControl.h"
#include "tkd/TKLCDButtonLinePolicy.h"
#include "tkd/TKMeterControl.h"
#include "util/ValueNormalizerFactory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit::tktest {
namespace {

namespace cp = component;
using A = ControlPointAddress;


// Both helpers follow the order kind, partner kind, parameter, then the two channels. In the strip
// labels an aux or bus is the row and an input or output the column, so Send takes column then
// row, and Matrix row then column.
A Send(int16_t parameter, int16_t input, int16_t aux) { return A(cp::kInput, cp::kAux, parameter, input, aux); }
A Matrix(int16_t bus, int16_t output) { return A(cp::kBus, cp::kOutput, cp::kLevel, bus, output); }

// 20 inputs; auxes 0-6, aux 1 panned; buses 0-3; outputs 0-2 and 5-7 (a gap); VGroups 0-1.
ConfigRef CrosspointConfig() {
  ConfigRef config(new Config());
  (void)config->PutSingleMapping(A(cp::kInput), IndexRangeSet(IndexRange(0, 19)));
  (void)config->PutSingleMapping(A(cp::kAux), IndexRangeSet(IndexRange(0, 6)));
  (void)config->PutSingleMapping(A(cp::kBus), IndexRangeSet(IndexRange(0, 3)));
  (void)config->PutSingleMapping(A(cp::kVGroup), IndexRangeSet(IndexRange(0, 1)));
  // With the gap, lookup positions and channel numbers part ways: positions 0 to 5 are outputs 0,
  // 1, 2, 5, 6 and 7. Mixing up the two would show on output 5, which sits at position 3.
  IndexRangeSet outputs(IndexRange(0, 2));
  (void)outputs.AppendRange(IndexRange(5, 7));
  (void)config->PutSingleMapping(A(cp::kOutput), outputs);
  // Aux 1 alone gets a type entry, and that entry is what makes its crosspoints show as pan. An
  // aux without one shows as level.
  auto types = DoubleValueRangeMappingRef(new DoubleValueRangeMapping());
  (void)types->PutValue(IndexRangeSet(IndexRange(1, 1)), MessageRef(new Message(2)));
  (void)config->PutDoubleValueRangeMapping(A(cp::kAux, cp::kType), types);
  return config;
}

class TKEditorCrosspointsTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    if (HasFatalFailure()) return;
    MakeCrosspointControls();
    SetConfig(CrosspointConfig());
  }

  void Press(uint16_t id) { PressKey(id); }
  A Subscribed(uint16_t id) {
    auto* control = dynamic_cast<SingleAddressSubscriber*>(logic_->GetControl(id));
    return control != nullptr ? control->GetSubscribedAddress() : A(cp::kUnknown);
  }
  A LineAddress(uint16_t id, uint32_t line) {
    auto* lcd = Control<TKLCDButtonControl>(id);
    auto* policy = lcd != nullptr ? dynamic_cast<SingleAddressSubscriber*>(lcd->GetLinePolicy(line)) : nullptr;
    return policy != nullptr ? policy->GetSubscribedAddress() : A(cp::kUnknown);
  }
  // The crosspoint each strip edits (its encoder's point); zero for a dark strip.
  std::vector<A> Strips() {
    // Strip k has its encoder at 0x1345 + k, up to 0x1354 for strip 15. The result has sixteen
    // entries in any view, which is why shorter expectations go through Padded.
    std::vector<A> out;
    for (uint16_t k = 0; k < 16; ++k) out.push_back(Subscribed(uint16_t(0x1345 + k)));
    return out;
  }
  // 0x1330 to 0x1333 as a four-character string of 0 and 1.
  std::string Navigation() {
    // In the cases below, 0x1330 and 0x1333 step the row axis back and on, 0x1331 and 0x1332 the
    // column axis. Which pair pages the strips depends on the held side: with input 3 held, a
    // column, the middle two move the input and give 0110, since all auxes fit on the strips.
    std::string out;
    for (uint16_t id = 0x1330; id <= 0x1333; ++id) out += logic_->GetControlBoolValue(id) ? '1' : '0';
    return out;
  }
};

// The wait or fade time point of a crosspoint: the name put in front; zero stays zero.
A TimeOf(int16_t name, const A& crosspoint) {
  // Tested first, or a dark strip would turn into an address with nothing but the name in it and
  // would not match a control that is dark.
  if (crosspoint == A()) return A();
  A out;
  out[0] = name;
  // Shifts each component up by one: (kInput, kAux, kLevel, 3, 2) becomes (name, kInput, kAux,
  // kLevel, 3, 2). The bound on i + 1 keeps the write inside the address; the last component is
  // lost, but a crosspoint uses only the first five.
  for (uint32_t i = 0; i + 1 < ControlPointAddress::kNumComponents; ++i) out[i + 1] = crosspoint[i];
  return out;
}

std::vector<A> Padded(std::vector<A> strips) {
  // The added entries are default addresses, equal to what a dark strip returns. A list of more
  // than sixteen would be cut.
  strips.resize(16);
  return strips;
}

// The cases share one editor, so each edit has to clear what the one before left behind. The
// VGroup case comes last and must find sixteen dark strips where the output case had four in use.
TEST_F(TKEditorCrosspointsTest, EachViewModeShowsItsCrosspointsNavigationAndLabels) {
  struct Case {
    const char* name;
    int16_t kind;
    int32_t channel;
    std::vector<A> strips;
    std::string navigation;  // 0x1330 0x1331 0x1332 0x1333
    int32_t modeKey;         // lit view-mode key, 0 for none
    // The labels count from 1, so input 3 reads "COL  4". The third line names the last channel
    // shown, not how many there are: six outputs ending at output 7 give "to   8".
    std::vector<std::string> lines;
  };
  const std::string blank(6, ' ');
  const Case cases[] = {
      // Aux 1 is panned: it skips the odd strip 1 and lands on strip 2.
      {"InputHeldAuxesOnStrips", cp::kInput, 3,
       Padded({Send(cp::kLevel, 3, 0), A(), Send(cp::kPan, 3, 1), Send(cp::kLevel, 3, 2), Send(cp::kLevel, 3, 3),
               Send(cp::kLevel, 3, 4), Send(cp::kLevel, 3, 5), Send(cp::kLevel, 3, 6)}),
       "0110", 0x1403, {"COL  4", "row  1", "to   7"}},
      {"AuxHeldInputsOnStrips", cp::kAux, 4,
       {Send(cp::kLevel, 0, 4), Send(cp::kLevel, 1, 4), Send(cp::kLevel, 2, 4), Send(cp::kLevel, 3, 4),
        Send(cp::kLevel, 4, 4), Send(cp::kLevel, 5, 4), Send(cp::kLevel, 6, 4), Send(cp::kLevel, 7, 4),
        Send(cp::kLevel, 8, 4), Send(cp::kLevel, 9, 4), Send(cp::kLevel, 10, 4), Send(cp::kLevel, 11, 4),
        Send(cp::kLevel, 12, 4), Send(cp::kLevel, 13, 4), Send(cp::kLevel, 14, 4), Send(cp::kLevel, 15, 4)},
       "1011", 0x1405, {"ROW  5", "col  1", "to  16"}},
      {"PannedAuxHeldEveryStripPans", cp::kAux, 1,
       {Send(cp::kPan, 0, 1), Send(cp::kPan, 1, 1), Send(cp::kPan, 2, 1), Send(cp::kPan, 3, 1),
        Send(cp::kPan, 4, 1), Send(cp::kPan, 5, 1), Send(cp::kPan, 6, 1), Send(cp::kPan, 7, 1),
        Send(cp::kPan, 8, 1), Send(cp::kPan, 9, 1), Send(cp::kPan, 10, 1), Send(cp::kPan, 11, 1),
        Send(cp::kPan, 12, 1), Send(cp::kPan, 13, 1), Send(cp::kPan, 14, 1), Send(cp::kPan, 15, 1)},
       "1011", 0x1405, {"ROW  2", "col  1", "to  16"}},
      // Outputs 3 and 4 do not exist: the strips step over the gap.
      {"BusHeldOutputsOnStrips", cp::kBus, 2,
       Padded({Matrix(2, 0), Matrix(2, 1), Matrix(2, 2), Matrix(2, 5), Matrix(2, 6), Matrix(2, 7)}), "1001", 0x1407,
       {"ROW  3", "col  1", "to   8"}},
      // Output 5 sits at lookup position 3: the held column is output 5, not position 5.
      {"OutputAfterAGapHeldByItsPosition", cp::kOutput, 5,
       Padded({Matrix(0, 5), Matrix(1, 5), Matrix(2, 5), Matrix(3, 5)}), "0110", 0x1409,
       {"COL  6", "row  1", "to   4"}},
      {"VGroupShowsNoCrosspoints", cp::kVGroup, 0, Padded({}), "0000", 0, {blank, blank, blank}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Edit(c.kind, c.channel);
    EXPECT_EQ(Strips(), c.strips);
    EXPECT_EQ(Navigation(), c.navigation);
    for (uint16_t key : {0x1403, 0x1405, 0x1407, 0x1409}) {
      EXPECT_EQ(logic_->GetControlBoolValue(key), key == c.modeKey) << std::hex << key;
    }
    EXPECT_EQ(Lines(0x1304), c.lines);
  }
}

TEST_F(TKEditorCrosspointsTest, StripControlsFollowPannedAndPlainCrosspoints) {
  Edit(cp::kInput, 3);
  struct Case {
    const char* name;
    // A strip is spread over parallel runs of ids: key 0x1320 + k, encoder 0x1345 + k, pre switch
    // 0x1368 + k and meter 0x1380 + k.
    uint16_t strip;
    bool lit;
    // 3 goes with the panned aux and with the odd strip it skips, 4 with a plain or empty strip.
    // The mode is checked on dark strips too, while pressValue is compared only on lit ones.
    int32_t meterMode;
    float pressValue;
    A preSwitch;
  };
  const Case cases[] = {
      {"Plain", 0, true, 4, -90.0f, Send(cp::kEffectPre, 3, 0)},
      {"SkippedOddStrip", 1, false, 3, 0.0f, A()},
      {"Panned", 2, true, 3, 0.0f, A()},
      {"BeyondTheLastAux", 8, false, 4, -90.0f, A()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Control<TKMeterControl>(uint16_t(0x1380 + c.strip))->IsWantedActive(), c.lit);
    EXPECT_EQ(Control<TKMeterControl>(uint16_t(0x1380 + c.strip))->GetMode(), c.meterMode);
    EXPECT_EQ(Subscribed(uint16_t(0x1380 + c.strip)), Subscribed(uint16_t(0x1345 + c.strip)));
    EXPECT_EQ(Subscribed(uint16_t(0x1368 + c.strip)), c.preSwitch);
    // The strip key sets its crosspoint to the centre (panned) or fully down.
    auto* key = Control<TKButtonControl>(uint16_t(0x1320 + c.strip));
    EXPECT_EQ(key->IsWantedActive(), c.lit);
    if (c.lit) {
      values_.calls.clear();
      key->Activate();
      // Fatal, as the next lines index the first call. One press has to make a single call with
      // one address and one value.
      ASSERT_EQ(Sets().size(), 1u);
      EXPECT_EQ(Sets()[0].addresses, std::vector<A>{Subscribed(uint16_t(0x1345 + c.strip))});
      EXPECT_EQ(Sets()[0].values, std::vector<ControlPointValue>{ControlPointValue(c.pressValue)});
    }
  }
  // The pair LEDs mark the panned aux's pair of strips.
  EXPECT_FALSE(logic_->GetControlBoolValue(0x1378));
  EXPECT_TRUE(logic_->GetControlBoolValue(0x1379));
  EXPECT_TRUE(logic_->GetControlBoolValue(0x1361));
}

TEST_F(TKEditorCrosspointsTest, PagingIsRefusedAtTheEndAndStopsAtZero) {
  Edit(cp::kAux, 4);  // inputs 0-19 on the strips, aux 4 held
  // Each step starts where the last one ended. The held aux goes 4, 5, 6, 6, 5 and the first input
  // 16, 16, 0, 0, so the checks after the loop begin at input 0 with aux 5.
  struct Step {
    uint16_t key;
    A firstStrip;
  };
  // A page is judged by its first channel: 16 is allowed although only inputs 16 to 19 follow,
  // while 32 lies past 19 and leaves the strips where they were.
  const Step steps[] = {
      {0x1332, Send(cp::kLevel, 16, 4)},  // the next sixteen inputs
      {0x1332, Send(cp::kLevel, 16, 4)},  // 32 would pass the last input: refused
      {0x1331, Send(cp::kLevel, 0, 4)},
      {0x1331, Send(cp::kLevel, 0, 4)},   // stops at 0
      {0x1333, Send(cp::kLevel, 0, 5)},   // the held aux moves by one
      {0x1333, Send(cp::kLevel, 0, 6)},
      {0x1333, Send(cp::kLevel, 0, 6)},   // aux 6 is the last
      {0x1330, Send(cp::kLevel, 0, 5)},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    Press(steps[i].key);
    EXPECT_EQ(Strips()[0], steps[i].firstStrip);
  }
  // On the second page only inputs 16-19 exist.
  Press(0x1332);
  EXPECT_EQ(Strips()[3], Send(cp::kLevel, 19, 5));
  EXPECT_EQ(Strips()[4], A());
  // Aux 5 can still move both ways, so the two outer keys are lit. The inputs can go back but not
  // on, so 0x1331 is lit and 0x1332 is not.
  EXPECT_EQ(Navigation(), "1101");
  EXPECT_EQ(Lines(0x1304)[2], "to  20");
}

TEST_F(TKEditorCrosspointsTest, HeldChannelFollowsANewChannelOfItsKindOnly) {
  Edit(cp::kInput, 3);
  Edit(cp::kInput, 7);
  EXPECT_EQ(Strips()[0], Send(cp::kLevel, 7, 0));

  // Auxes shown in mode 0: the held axis is the input, so a new aux moves nothing.
  Edit(cp::kAux, 2);
  Press(0x1403);
  // The aux kind has a view of its own, so the held input is 0 here and not the input 7 edited
  // before. Strip 0 starts at aux 2, the one being edited.
  EXPECT_EQ(Strips()[0], Send(cp::kLevel, 0, 2));
  Edit(cp::kAux, 5);
  EXPECT_EQ(Strips()[0], Send(cp::kLevel, 0, 2));

  // A view-mode key of the other side does nothing.
  Press(0x1407);
  // 0x1407 is the key for a held bus with outputs on the strips, which does not apply to an aux,
  // so the mode chosen with 0x1403 has to stay.
  EXPECT_EQ(logic_->GetKindView(cp::kAux).mode, 0);
}

TEST_F(TKEditorCrosspointsTest, FixedChannelKeyStepsTheHeldChannelRoundAndMarksAnotherChannel) {
  Edit(cp::kInput, 19);
  (void)Flush();
  EXPECT_EQ(Lines(0x1304)[0], "COL 20");
  EXPECT_EQ(ShownLED(0x1304), 0xCC);  // the held channel is the edited one
  Press(0x1304);
  // Input 19 is the last of twenty, so one step on wraps to 0. Only the held channel moves; input
  // 19 remains the edited one, which is why the key's colour changes below.
  EXPECT_EQ(Strips()[0], Send(cp::kLevel, 0, 0));
  EXPECT_EQ(Lines(0x1304)[0], "COL  1");
  EXPECT_EQ(ShownLED(0x1304), 0xFF);
}

TEST_F(TKEditorCrosspointsTest, DetailSectionPairsAPannedAuxWithTheNextAuxLevel) {
  Edit(cp::kInput, 3);
  struct Case {
    const char* name;
    uint16_t strip;
    A pan;
    A level;
    A preSwitch;
  };
  // Strips 2 and 3 carry aux 1's pan and aux 2's level, and selecting either must bring up the
  // same pair. The pre switch goes with the level, hence aux 2 in both cases.
  const Case cases[] = {
      {"PannedAuxTakesTheNextLevel", 2, Send(cp::kPan, 3, 1), Send(cp::kLevel, 3, 2), Send(cp::kEffectPre, 3, 2)},
      {"LevelAfterAPannedAuxTakesItsPan", 3, Send(cp::kPan, 3, 1), Send(cp::kLevel, 3, 2), Send(cp::kEffectPre, 3, 2)},
      {"PlainAuxAlone", 0, A(), Send(cp::kLevel, 3, 0), Send(cp::kEffectPre, 3, 0)},
      {"SkippedStripSelectsNothing", 1, A(), A(), A()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Press(uint16_t(0x1310 + c.strip));
    EXPECT_EQ(logic_->GetSelectedStrip(), c.strip);
    EXPECT_TRUE(logic_->GetControlBoolValue(uint16_t(0x1310 + c.strip)));
    EXPECT_EQ(LineAddress(0x1307, 0), c.pan);
    EXPECT_EQ(LineAddress(0x1309, 0), c.level);
    EXPECT_EQ(Subscribed(0x1334), c.preSwitch);
    // TimeOf passes zero through, so a strip without a pan expects an empty wait time. The wait
    // time of the pan and the fade time of the level each appear on an encoder and on an LCD line,
    // which must agree.
    const A waitOfPan = TimeOf(cp::kWaitTime, c.pan);
    const A fadeOfLevel = TimeOf(cp::kFadeTime, c.level);
    EXPECT_EQ(Subscribed(0x1355), waitOfPan);
    EXPECT_EQ(LineAddress(0x1307, 1), waitOfPan);
    EXPECT_EQ(Subscribed(0x1358), fadeOfLevel);
    EXPECT_EQ(LineAddress(0x1309, 2), fadeOfLevel);
  }
}

TEST_F(TKEditorCrosspointsTest, FaderFollowsTheSelectedCrosspointWhileThatModeIsOn) {
  Edit(cp::kInput, 3);
  Press(0x1310);
  // Strip 0 is already selected, yet the fader stays on the channel level until 0x1308 turns the
  // following on.
  EXPECT_EQ(Subscribed(0x1500), A(cp::kInput, cp::kLevel, 3));
  struct Case {
    const char* name;
    uint16_t pressed;
    A fader;
    bool panNormalizer;
    uint8_t unlit;
  };
  // The order matters because 0x1308 toggles: on with strip 0 selected, then strip 2 chosen while
  // it is on, then off again.
  const Case cases[] = {
      {"FollowsTheLevelCrosspoint", 0x1308, Send(cp::kLevel, 3, 0), false, 0xFF},
      {"FollowsAPannedAuxAsPan", 0x1312, Send(cp::kPan, 3, 1), true, 0xFF},
      {"BackToTheChannelLevel", 0x1308, A(cp::kInput, cp::kLevel, 3), false, 0xCC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Press(c.pressed);
    EXPECT_EQ(Subscribed(0x1500), c.fader);
    EXPECT_EQ(Control<TKFaderControl>(0x1500)->GetNormalizer() == GetPanNormalizer(), c.panNormalizer);
    EXPECT_EQ(Control<TKLCDButtonControl>(0x1300)->GetOffColour(), c.unlit);
    EXPECT_EQ(Control<TKLCDButtonControl>(0x1308)->GetOffColour(), c.unlit);
  }
  // Moving the fader on the module sets the crosspoint it follows.
  Press(0x1308);
  // The mode is on again and strip 2 is still selected, so the fader stands on the pan of aux 1.
  // Clearing here leaves out any sets made by the key press.
  values_.calls.clear();
  Input(2, 0x1500, {0x20, 0x03});
  ASSERT_FALSE(Sets().empty());
  EXPECT_EQ(Sets().back().addresses, std::vector<A>{Send(cp::kPan, 3, 1)});
}

}  // namespace
}  // namespace msgkit::tktest
