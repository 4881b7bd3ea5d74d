// TKFaderModuleLogicTest.cpp — fader pack description, button pages and aux paging over the configured auxes.
#include "tkd/TKFaderModuleLogic.h"

#include "support/LogCapture.h"
#include "tkd/ModuleLogicTestSupport.h"
#include "tkd/TKFaderControl.h"
#include "tkd/TKLCDButtonControl.h"
#include "util/RangeLimitedValueNormalizer.h"
#include "util/ValueNormalizerFactory.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit::tktest {
namespace {

namespace cp = component;

// Checks how byte-coded strip descriptions and page data turn into bound faders, mutes, listen and
// select keys. A test fills in a description, encodes it with Bytes() and sends it as data 2; the
// logic then rebinds its strips, and the test reads back addresses, active states and normalizers.
// The record's length is part of its meaning, since optional blocks count only once the record is
// long enough. Page tests switch the shown keys by encoder events or data 48, and the aux tests
// need a configuration in place before the description.
struct Description {
  uint8_t group = 0;
  uint8_t first = 0;
  uint8_t last = 15;
  ControlPointAddress base;
  ControlPointAddress step;
  uint32_t length = 35;
  ControlPointAddress muteBase;
  ControlPointAddress muteStep;
  bool customRange = false;
  uint32_t rangeStart = 0;
  uint32_t rangeEnd = 0;

  std::vector<uint8_t> Bytes() const {
    // Built at 90 bytes or more so that the fixed-offset writes below fit even for a short record;
    // the final resize then cuts it to the wanted length.
    std::vector<uint8_t> b(std::max<uint32_t>(length, 90), 0);
    b[0] = group;
    b[1] = first;
    b[2] = last;
    // An address takes 16 bytes: the base fills 3 to 18 and the step 19 to 34, so 35 is the
    // shortest length that holds both.
    PutFrameAddress(b.data() + 3, base);
    PutFrameAddress(b.data() + 19, step);
    b[36] = customRange ? 1 : 0;
    // Each limit is five 7-bit groups, low group first, enough for 32 bits; 300 becomes 44, 2, 0,
    // 0, 0. The second limit ends at index 46, hence the 47 bytes a custom range needs.
    for (uint32_t i = 0; i < 5; ++i) {
      b[37 + i] = static_cast<uint8_t>((rangeStart >> (7 * i)) & 0x7F);
      b[42 + i] = static_cast<uint8_t>((rangeEnd >> (7 * i)) & 0x7F);
    }
    PutFrameAddress(b.data() + 47, muteBase);
    PutFrameAddress(b.data() + 63, muteStep);
    std::memcpy(b.data() + 84, "SILENT", 6);
    b.resize(length);
    return b;
  }
};

class TKFaderModuleLogicTest : public ConsoleLogicTest<TKFaderModuleLogic, kTKModuleTypeFader> {
 protected:
  // Fader ids are not one run, so FaderId() maps them; the other strip controls use a fixed base
  // plus the strip number.
  TKFaderControl* Fader(uint32_t s) { return Control<TKFaderControl>(TKFaderModuleLogic::FaderId(s)); }
  TKLCDButtonControl* Mute(uint32_t s) { return Control<TKLCDButtonControl>(static_cast<uint16_t>(512 + s)); }
  TKLEDButtonControl* Listen(uint32_t s) { return Control<TKLEDButtonControl>(static_cast<uint16_t>(1280 + s)); }
  ShowEQButtonControl* Select(uint32_t s) { return Control<ShowEQButtonControl>(static_cast<uint16_t>(256 + s)); }
  void Turn(int32_t steps) { logic_->ButtonEvent(kButtonEventTurn, steps, nullptr); }
};

TEST_F(TKFaderModuleLogicTest, CreatesTheControlMap) {
  EXPECT_STREQ(logic_->GetModuleTypeName(), "fader");
  for (uint32_t s = 0; s < 16; ++s) {
    SCOPED_TRACE(s);
    EXPECT_NE(Fader(s), nullptr);
    EXPECT_NE(Mute(s), nullptr);
    EXPECT_NE(Listen(s), nullptr);
    EXPECT_NE(Select(s), nullptr);
  }
  EXPECT_EQ(TKFaderModuleLogic::FaderId(7), 775);
  // Strips 0-7 count up from 768 and strips 8-15 start again at 1024.
  EXPECT_EQ(TKFaderModuleLogic::FaderId(8), 1024);
  for (uint16_t id = 528; id < 544; ++id) EXPECT_NE(Control<TKLCDButtonControl>(id), nullptr) << id;
  EXPECT_EQ(logic_->GetControl(544), nullptr);
  ASSERT_NE(Control<TKEncoderControl>(273), nullptr);
  // The page encoder works without any description, so it is active from the start.
  EXPECT_TRUE(Control<TKEncoderControl>(273)->IsWantedActive());
  EXPECT_EQ(logic_->GetAuxPageCount(), 4u);
}

TEST_F(TKFaderModuleLogicTest, PageEncoderAndPageDataClampToTheFourPages) {
  struct Case {
    int32_t from;
    int32_t kind;  // 1 turn, 0 push, 48 page data
    // For page data the first byte is the mode: 0 goes to a page number, 1 moves forward and 2
    // moves back by the second byte. Key and encoder events use just the first entry.
    std::vector<int32_t> args;
    int32_t to;
  };
  // Pages run from 0 to 3 and moves stop at the ends: five back from 1 gives 0, nine up from 0
  // gives 3. A push returns to page 0, a release changes nothing, and page data without its second
  // byte is ignored.
  const Case cases[] = {
      {1, 1, {-3}, 0}, {0, 1, {9}, 3}, {2, 0, {1}, 0}, {2, 0, {-1}, 2},
      {1, 48, {2, 5}, 0}, {1, 48, {1, 1}, 2}, {0, 48, {0, 2}, 2}, {3, 48, {0}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << " kind " << c.kind);
    logic_->SelectAuxPage(static_cast<uint32_t>(c.from), true);
    if (c.kind == 48) {
      std::vector<uint8_t> bytes;
      for (int32_t a : c.args) bytes.push_back(static_cast<uint8_t>(a));
      Data(48, bytes);
    } else {
      logic_->ButtonEvent(c.kind, c.args[0], nullptr);
    }
    EXPECT_EQ(logic_->GetAuxPage(), c.to);
  }
}

TEST_F(TKFaderModuleLogicTest, PageKeysMapBetweenModuleAndShownPage) {
  logic_->SelectAuxPage(2, false);
  (void)Flush();
  auto* shown = Control<TKLCDButtonControl>(537);
  ASSERT_NE(shown, nullptr);
  struct Counter : IButtonControlTarget {
    int presses = 0;
    // Counts presses and leaves out the release, which has a negative amount.
    void ButtonEvent(int32_t kind, int32_t amount, IButtonControlSource*) override { presses += kind == 0 && amount > 0; }
  } counter;
  shown->AddTarget(&counter);
  shown->SetActive(true);
  // With page 2 shown, the module's key 529 stands for key 537, so the press has to reach the
  // counter on 537.
  Input(3, 529, {1});
  Input(3, 529, {0});
  EXPECT_EQ(counter.presses, 1);
  // The counter is a local object, so the key must drop its pointer before the test ends.
  shown->ClearTargets();

  uint16_t id = 537;
  // The id is rewritten in place to the module's key. Key 530 is on a page not shown and gives -1;
  // 1280 is no page key and passes unchanged.
  EXPECT_EQ(logic_->MapPageButton(id), 0);
  EXPECT_EQ(id, 529);
  id = 530;
  EXPECT_EQ(logic_->MapPageButton(id), -1);
  id = 1280;
  EXPECT_EQ(logic_->MapPageButton(id), 0);
  EXPECT_EQ(id, 1280);

  const uint8_t led = 0x33;
  logic_->queued.clear();
  EXPECT_EQ(logic_->QueueCommand(3, 537, 0, &led, 1, false), 0);
  // A command for a hidden page key is accepted as well, so both calls end up in the queue.
  EXPECT_EQ(logic_->QueueCommand(3, 530, 0, &led, 1, false), 0);
  ASSERT_EQ(logic_->queued.size(), 2u);
}

TEST_F(TKFaderModuleLogicTest, DescriptionLengthsDecideWhatCounts) {
  Description d;
  d.first = 4;
  d.base = ControlPointAddress(cp::kInput, cp::kLevel, 0);
  d.step = ControlPointAddress(0, 0, 1);
  d.length = 34;
  Data(2, d.Bytes());
  EXPECT_FALSE(Fader(4)->IsWantedActive());
  d.length = 35;
  Data(2, d.Bytes());
  EXPECT_TRUE(Fader(4)->IsWantedActive());
  // Without custom mute data the mute point comes from the fader's base, with Level replaced by
  // Mute.
  EXPECT_EQ(Mute(4)->GetBaseAddress(), ControlPointAddress(cp::kInput, cp::kMute, 0));
  // Custom mute data counts from 90 bytes on.
  d.muteBase = ControlPointAddress(cp::kInput, cp::kEnable, 0);
  d.muteStep = ControlPointAddress(0, 0, 1);
  // The mute addresses end at byte 78 and are complete here, yet one byte short of 90 the logic
  // still derives the mute from the base. Strip 5 is the second bound strip, hence channel 1.
  d.length = 89;
  Data(2, d.Bytes());
  EXPECT_EQ(Mute(5)->GetBaseAddress(), ControlPointAddress(cp::kInput, cp::kMute, 1));
  d.length = 90;
  Data(2, d.Bytes());
  EXPECT_EQ(Mute(5)->GetBaseAddress(), ControlPointAddress(cp::kInput, cp::kEnable, 1));
  EXPECT_FALSE(Mute(5)->HasNoLocalAction());
  // Custom data without a mute point: the key only tells its targets.
  d.muteBase = ControlPointAddress();
  Data(2, d.Bytes());
  EXPECT_TRUE(Mute(5)->HasNoLocalAction());
}

TEST_F(TKFaderModuleLogicTest, BindsInputStripsFromBaseAndStep) {
  Description d;
  d.first = 4;
  d.base = ControlPointAddress(cp::kInput, cp::kLevel, 0);
  d.step = ControlPointAddress(0, 0, 1);
  Data(2, d.Bytes());
  for (uint32_t s = 4; s < 16; ++s) {
    SCOPED_TRACE(s);
    // The step is counted from the first bound strip, not from strip 0: strip 4 gets input 0 and
    // strip 15 input 11.
    const auto n = static_cast<int16_t>(s - 4);
    EXPECT_EQ(Fader(s)->GetSubscribedAddress(), ControlPointAddress(cp::kInput, cp::kLevel, n));
    EXPECT_EQ(Mute(s)->GetBaseAddress(), ControlPointAddress(cp::kInput, cp::kMute, n));
    EXPECT_EQ(Mute(s)->GetOffsetAddress(0), ControlPointAddress(0, 0, 1));
    // The listen point has one more component, so the channel moves from the third place to the
    // fourth.
    EXPECT_EQ(Listen(s)->GetBaseAddress(), ControlPointAddress(cp::kInput, cp::kListen, cp::kEnable, n));
    EXPECT_TRUE(Listen(s)->IsWantedActive());
    EXPECT_TRUE(Select(s)->IsWantedActive());
  }
  EXPECT_FALSE(Fader(3)->IsWantedActive());
  // The page group moves the strips together.
  StepPageGroup(0, PageIndexOffsets(0, 0, 0), PageIndexOffsets(2, 0, 0), 0);
  // Moving the group's first offset from 0 to 2 shifts strip 4 from input 0 to input 2 without a
  // new description.
  EXPECT_EQ(Fader(4)->GetSubscribedAddress(), ControlPointAddress(cp::kInput, cp::kLevel, 2));
}

TEST_F(TKFaderModuleLogicTest, RangeAndSystemRulesOfTheDescription) {
  Description d;
  d.first = 20;
  d.last = 3;
  d.base = ControlPointAddress(cp::kInput, cp::kLevel, 0);
  Data(2, d.Bytes());
  // A first strip beyond the last binds nothing; the range is neither swapped nor wrapped.
  for (uint32_t s = 0; s < 16; ++s) EXPECT_FALSE(Fader(s)->IsWantedActive()) << s;

  d.first = 0;
  d.last = 0;
  d.base = ControlPointAddress(cp::kSystem, cp::kLevel);
  Data(2, d.Bytes());
  EXPECT_TRUE(Fader(0)->IsWantedActive());
  // A system level has no channel to select or listen to, so the fader is bound alone.
  EXPECT_FALSE(Select(0)->IsWantedActive());
  EXPECT_FALSE(Listen(0)->IsWantedActive());

  // A reset leaves every strip unbound.
  Data(2, {});
  EXPECT_FALSE(Fader(0)->IsWantedActive());
}

TEST_F(TKFaderModuleLogicTest, LogsAnUnsupportedBasePoint) {
  // The capture has to be in place before the description is sent, because the message is logged
  // while the strips are bound.
  msgkit_test::LogCapture log(kLogError);
  Description d;
  d.base = ControlPointAddress(cp::kInput, cp::kInput, cp::kInput);
  Data(2, d.Bytes());
  bool logged = false;
  for (const std::string& line : log.lines) {
    logged = logged || line.find("FaderPack:  Unsupported base control point for fader: [") != std::string::npos;
  }
  EXPECT_TRUE(logged);
  // An unsupported point still leaves the strip active, but without a normalizer for its travel.
  EXPECT_TRUE(Fader(0)->IsWantedActive());
  EXPECT_FALSE(Fader(0)->GetNormalizer());
}

TEST_F(TKFaderModuleLogicTest, CustomRangeLimitsTheFaderTravel) {
  const struct {
    const char* name;
    uint32_t length;
    bool customRange;
    ControlPointAddress base;
    ControlPointValueNormalizerRef shared;  // null: a level law limited to -20..+6 dB
  } rows[] = {
      {"RangeNeeds47Bytes", 46, true, ControlPointAddress(cp::kInput, cp::kLevel, 0), GetFaderLevelNormalizer()},
      {"FlagOff", 47, false, ControlPointAddress(cp::kInput, cp::kLevel, 0), GetFaderLevelNormalizer()},
      {"CustomRange", 47, true, ControlPointAddress(cp::kInput, cp::kLevel, 0), {}},
      {"PositionPercentTakesTheShortRange", 35, false,
       ControlPointAddress(cp::kBus, cp::kTrajectory, cp::kPositionPercent, 0),
       GetCategory15Normalizer(true)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Description d;
    d.base = row.base;
    d.length = row.length;
    d.customRange = row.customRange;
    // The fields are unsigned, so limits are stored with kRangeLimitOffset added; that keeps -20
    // dB from going negative.
    d.rangeStart = kRangeLimitOffset - 20;
    d.rangeEnd = kRangeLimitOffset + 6;
    Data(2, d.Bytes());
    const ControlPointValueNormalizerRef got = Fader(0)->GetNormalizer();
    ASSERT_TRUE(got);
    if (row.shared) {
      // Compares the objects themselves: without a custom range the fader must use the shared
      // normalizer, not an equal copy.
      EXPECT_EQ(got.GetItem(), row.shared.GetItem());
      continue;
    }
    // The custom limits become the ends of the travel: -20 dB maps to 0 and +6 dB to 1.
    EXPECT_NEAR(got->Normalize(ControlPointValue(-20.0f)).GetFloat(), 0.0f, 0.0001f);
    EXPECT_NEAR(got->Normalize(ControlPointValue(6.0f)).GetFloat(), 1.0f, 0.0001f);
  }
}

TEST_F(TKFaderModuleLogicTest, InputAuxSendsPageOverTheListedAuxes) {
  // Auxes 0 (level), 1 (panned), 2 (mono), 4 (level).
  ConfigRef config(new Config());
  auto mapping = DoubleValueRangeMappingRef(new DoubleValueRangeMapping());
  ASSERT_EQ(mapping->PutValue(IndexRangeSet(IndexRange(0, 0)), MessageRef(new Message(1))), 0);
  ASSERT_EQ(mapping->PutValue(IndexRangeSet(IndexRange(1, 1)), MessageRef(new Message(2))), 0);
  ASSERT_EQ(mapping->PutValue(IndexRangeSet(IndexRange(2, 2)), MessageRef(new Message(3))), 0);
  ASSERT_EQ(mapping->PutValue(IndexRangeSet(IndexRange(4, 4)), MessageRef(new Message(1))), 0);
  ASSERT_EQ(config->PutDoubleValueRangeMapping(ControlPointAddress(cp::kAux, cp::kType), mapping), 0);
  SetConfig(config);
  // Panned aux 1 is left out and aux 3 is not configured, so positions 0, 1 and 2 stand for auxes
  // 0, 2 and 4.
  ASSERT_EQ(logic_->GetAuxLookup().GetCount(), 3u);
  EXPECT_EQ(logic_->GetAuxLookup().GetChannelIndex(1), 2);

  // One input across strips, one aux per strip: strip n shows the n-th listed aux.
  Description d;
  d.first = 0;
  d.last = 3;
  d.base = ControlPointAddress(cp::kInput, cp::kAux, cp::kLevel, 5, 0);
  // The step is in the fifth component, the aux, so the input stays 5 across the strips.
  d.step = ControlPointAddress(0, 0, 0, 0, 1);
  Data(2, d.Bytes());
  const int16_t expected[] = {0, 2, 4, -1};
  for (uint32_t s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    if (expected[s] < 0) {
      // Strip 3 finds no fourth listed aux and watches an empty address instead of repeating the
      // last one.
      EXPECT_EQ(Fader(s)->GetSubscribedAddress(), ControlPointAddress());
    } else {
      EXPECT_EQ(Fader(s)->GetSubscribedAddress(), ControlPointAddress(cp::kInput, cp::kAux, cp::kLevel, 5, expected[s]));
    }
  }
  // A first aux that is not listed starts at the next listed one.
  d.base = ControlPointAddress(cp::kInput, cp::kAux, cp::kLevel, 5, 3);
  d.last = 0;
  Data(2, d.Bytes());
  EXPECT_EQ(Fader(0)->GetSubscribedAddress(), ControlPointAddress(cp::kInput, cp::kAux, cp::kLevel, 5, 4));
}

TEST_F(TKFaderModuleLogicTest, OtherSideCrosspointsSwapThePage) {
  // The controller is tested by itself, with a sink that records the offsets it is sent.
  TKFaderModuleLogic::AuxPageController controller;
  struct Sink : IPageChangeSubscriber {
    int16_t got[3] = {0, 0, 0};
    void PageChanged(int16_t a, int16_t b, int16_t e) override {
      got[0] = a;
      got[1] = b;
      got[2] = e;
    }
  } sink;
  sink.SetPageSource(&controller);
  controller.PageChanged(3, 7, 0);
  EXPECT_EQ(sink.got[0], 3);
  controller.swapped = true;
  // The controller remembers the last page, so notifying again after the flag changes delivers 3
  // and 7 as 7 and 3.
  controller.NotifyPageSubscriber(nullptr);
  EXPECT_EQ(sink.got[0], 7);
  EXPECT_EQ(sink.got[1], 3);
  // Detaches the sink while both local objects still exist, so neither keeps a pointer to a
  // destroyed one.
  sink.SetPageSource(nullptr);
}

}  // namespace
}  // namespace msgkit::tktest
