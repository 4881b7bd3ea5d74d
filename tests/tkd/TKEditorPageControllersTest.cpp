// TKEditorPageControllersTest.cpp — binding controls to the editor's pages, the channel views and the EQ, bus-assign and VGroup filters.
#include "tkd/TKEditorModuleLogic.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/RecordingGateway.h"
#include "util/SingleAddressSubscriber.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace msgkit;
namespace cp = msgkit::component;
using Editor = TKEditorModuleLogic;

// An address of six components.
ControlPointAddress Address6(int16_t c0, int16_t c1, int16_t c2, int16_t c3, int16_t c4, int16_t c5) {
  // The constructor call covers five components, so the sixth, at index 5, is set afterwards. A
  // bus-assign address with a time name in front needs all six.
  ControlPointAddress address(c0, c1, c2, c3, c4);
  address.SetComponent(5, c5);
  return address;
}

// The offsets are one more than the kind and channel, which cancels a placeholder of -1: channel 5
// gives an offset of 6, and -1 + 6 is 5 again.
PageIndexOffsets EditorPage(int16_t kind, int16_t index) {
  return PageIndexOffsets(int16_t(kind + 1), int16_t(index + 1), 0);
}

// A paged control that remembers the last page handed to it.
class EditorPageRecorder : public SingleAddressSubscriber {
 public:
  explicit EditorPageRecorder(IControlPointValueUpdateGateway* gateway) : SingleAddressSubscriber(gateway, nullptr, 0, false) {}
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override {
    last = PageIndexOffsets(index0, index1, empty);
    ++pages;
    // Forwarding is what moves the subscription. Without it the control would note the page but
    // keep its old address.
    SingleAddressSubscriber::PageChanged(index0, index1, empty);
  }
  PageIndexOffsets last{0, 0, 0};
  int32_t pages = 0;
};

// A page follower that is no single-address subscriber.
class PlainPageFollower : public IPageChangeSubscriber {
 public:
  // This follower has no address for a filter to inspect, so the page it receives shows whether a
  // filter goes by the address or by the page alone.
  void PageChanged(int16_t index0, int16_t index1, int16_t empty) override { last = PageIndexOffsets(index0, index1, empty); }
  PageIndexOffsets last{0, 0, 0};
};

// ---- binding ----

TEST(BindToPageSourceTest, TheFirstAndLastPlaceholdersTakeKindAndChannel) {
  // The first -1 in base takes the kind and a later one the channel. A lone -1 takes just the
  // kind, so the 2 in the kMaster row stays as it is, and an address without placeholders does not
  // depend on the page.
  struct Row {
    const char* name;
    ControlPointAddress base;
    ControlPointAddress shown;  // while input 5 is edited
  };
  const Row rows[] = {
      {"LabelOfTheChannel", ControlPointAddress(-1, cp::kLabel, -1), ControlPointAddress(cp::kInput, cp::kLabel, 5)},
      {"SlotAfterTheChannel", ControlPointAddress(-1, cp::kEQ, cp::kType, -1, 2),
       ControlPointAddress(cp::kInput, cp::kEQ, cp::kType, 5, 2)},
      {"ModifierFirst", ControlPointAddress(cp::kAnalog, -1, cp::kScale, -1),
       ControlPointAddress(cp::kAnalog, cp::kInput, cp::kScale, 5)},
      {"KindAloneKeepsComponentThree", ControlPointAddress(cp::kMaster, -1, cp::kListen, 2),
       ControlPointAddress(cp::kMaster, cp::kInput, cp::kListen, 2)},
      {"NotPaged", ControlPointAddress(cp::kSystem, cp::kLevel), ControlPointAddress(cp::kSystem, cp::kLevel)},
  };
  Editor::ChannelViewController view;
  // The page is set before a control is bound, so binding has to work out the final address at
  // once instead of subscribing first and moving later.
  view.PageChanged(EditorPage(cp::kInput, 5));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Declared before the control so that it is destroyed after it; the control holds a pointer to
    // this gateway.
    testkit::RecordingGateway gateway;
    EditorPageRecorder control(&gateway);
    BindToPageSource(control, row.base, &view, ControlPointValueNormalizerRef());
    EXPECT_EQ(control.GetSubscribedAddress(), row.shown);
    ASSERT_EQ(gateway.CallsOf("Subscribe").size(), 1u);  // straight to the final address
    EXPECT_EQ(gateway.CallsOf("Subscribe")[0].addresses[0], row.shown);
  }
}

TEST(BindToPageSourceTest, AControlBoundOnTheEmptyPageSubscribesNothingUntilAChannelIsShown) {
  testkit::RecordingGateway gateway;
  Editor::ChannelViewController view;
  view.PageChanged(PageIndexOffsets::Blank());
  EditorPageRecorder control(&gateway);
  BindToPageSource(control, ControlPointAddress(-1, cp::kLabel, -1), &view, ControlPointValueNormalizerRef());
  // The empty page names no kind or channel, so there is no address yet and nothing may reach the
  // gateway.
  EXPECT_TRUE(gateway.CallsOf("Subscribe").empty());
  view.PageChanged(EditorPage(cp::kOutput, 2));
  ASSERT_EQ(gateway.CallsOf("Subscribe").size(), 1u);
  EXPECT_EQ(gateway.CallsOf("Subscribe")[0].addresses[0], ControlPointAddress(cp::kOutput, cp::kLabel, 2));
  // Re-bound elsewhere: one move, the old address given up first.
  gateway.calls.clear();
  BindToPageSource(control, ControlPointAddress(-1, cp::kMute, -1), &view, ControlPointValueNormalizerRef());
  // The move takes two batches, the first giving up the label and the second taking the mute. The
  // channel stays output 2 because the page itself has not changed.
  EXPECT_EQ(gateway.Ops(), (std::vector<std::string>{"BeginBatch", "Unsubscribe", "EndBatch", "BeginBatch",
                                                     "Subscribe", "EndBatch"}));
  EXPECT_EQ(control.GetSubscribedAddress(), ControlPointAddress(cp::kOutput, cp::kMute, 2));
}

// ---- channel views ----

TEST(ChannelViewControllerTest, EachKindReturnsToTheChannelShownLast) {
  // A channel of -1 asks for the one last shown for that kind, so the steps depend on their order:
  // input returns to 5 after two output steps, and output to 3 after an input step.
  struct Step {
    int16_t kind;
    int16_t channel;
    PageIndexOffsets page;
  };
  const Step steps[] = {
      {cp::kInput, 5, EditorPage(cp::kInput, 5)},
      {cp::kOutput, -1, EditorPage(cp::kOutput, 0)},  // never shown: channel 0
      {cp::kOutput, 3, EditorPage(cp::kOutput, 3)},
      {cp::kInput, -1, EditorPage(cp::kInput, 5)},
      {cp::kOutput, -1, EditorPage(cp::kOutput, 3)},
      {cp::kOutput, 9, EditorPage(cp::kOutput, 9)},
  };
  Editor::ChannelViewController view;
  EditorPageRecorder control(nullptr);
  control.SetPageSource(&view);
  int32_t i = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(i++);
    view.SelectKind(step.kind, step.channel);
    EXPECT_EQ(view.GetPage(), step.page);
    EXPECT_EQ(control.last, step.page);
  }
}

// ---- EQ filter ----

class EQPageControllerTest : public ::testing::Test {
 protected:
  // Inputs 0-15 have bands 0-3; inputs 16-19 have bands 0-1.
  void SetUp() override {
    DoubleMappingRef bands(new DoubleMapping());
    ASSERT_EQ(bands->PutValue(IndexRangeSet(IndexRange(0, 15)), IndexRangeSet(IndexRange(0, 3))), 0);
    ASSERT_EQ(bands->PutValue(IndexRangeSet(IndexRange(16, 19)), IndexRangeSet(IndexRange(0, 1))), 0);
    ASSERT_EQ(config_->PutDoubleMapping(ControlPointAddress(cp::kInput, cp::kEQ), bands), 0);
    ASSERT_EQ(config_->PutSingleMapping(ControlPointAddress(cp::kInput, cp::kDynamics, cp::kType),
                                        IndexRangeSet(IndexRange(0, 5))),
              0);
    // Five slots are one more than the four bands configured at most, so slot 4 reveals whether
    // the count is respected. It is expected only in the row that overrides the count with 5.
    for (int16_t slot = 0; slot < 5; ++slot) {
      slots_.emplace_back(new EditorPageRecorder(nullptr));
      slots_.back()->SetBaseAddress(ControlPointAddress(-1, cp::kEQ, cp::kType, -1, slot));
      slots_.back()->SetPageSource(&filter_);
    }
  }
  // One bit per slot shown the page.
  uint32_t Shown(const PageIndexOffsets& page) const {
    // Bit i is set when slot i last received exactly this page, so slots 0 to 3 together give
    // 0x0F.
    uint32_t mask = 0;
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i]->last == page) mask |= 1u << i;
    }
    return mask;
  }

  ConfigRef config_{new Config()};
  Editor::EQPageController filter_{cp::kEQ};
  // Declared after the filter and therefore destroyed before it, which keeps the page source alive
  // as long as these followers.
  std::vector<std::unique_ptr<EditorPageRecorder>> slots_;
};

TEST_F(EQPageControllerTest, ShowsOnlyTheSlotsTheConfigurationGivesTheChannel) {
  struct Row {
    const char* name;
    bool config;
    // -1 leaves the count to the configuration. Another value takes its place even without one: 2
    // shows slots 0 and 1 on channel 30, which no mapping covers.
    int16_t countOverride;
    // The empty address adds no condition. Otherwise the channel must also be in the set stored
    // there: 0 to 5 under dynamicsType lets channel 4 through with 0x0F and stops channel 7 with
    // 0x00.
    ControlPointAddress filterAddress;
    int16_t channel;
    uint32_t shown;
  };
  const ControlPointAddress dynamicsType(cp::kInput, cp::kDynamics, cp::kType);
  const Row rows[] = {
      {"NoConfiguration", false, -1, ControlPointAddress(), 7, 0x00},
      {"FourBands", true, -1, ControlPointAddress(), 7, 0x0F},
      {"SecondPair", true, -1, ControlPointAddress(), 17, 0x03},
      {"NoPairMatches", true, -1, ControlPointAddress(), 20, 0x00},
      {"FilterSetLacksTheChannel", true, -1, dynamicsType, 7, 0x00},
      {"FilterSetHoldsTheChannel", true, -1, dynamicsType, 4, 0x0F},
      {"FilterAddressNotConfigured", true, -1, ControlPointAddress(cp::kInput, cp::kDelay), 4, 0x00},
      {"OverrideWithoutConfiguration", false, 2, ControlPointAddress(), 30, 0x03},
      {"OverrideBeatsConfiguration", true, 5, ControlPointAddress(), 20, 0x1F},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The filter is shared by the rows, so all three settings are written each time or the last
    // row's would carry over. The page comes last so that it is judged by the new settings.
    filter_.SetConfig(row.config ? config_ : ConfigRef());
    filter_.SetSlotCountOverride(row.countOverride);
    filter_.SetFilterAddress(row.filterAddress);
    const PageIndexOffsets page = EditorPage(cp::kInput, row.channel);
    filter_.PageChanged(page);
    EXPECT_EQ(Shown(page), row.shown);
    // Slots that are not shown must hold the blank page and not merely some older one: with 0x03
    // shown, the blank ones are 0x1C.
    EXPECT_EQ(Shown(PageIndexOffsets::Blank()), 0x1Fu & ~row.shown);
  }
}

TEST_F(EQPageControllerTest, AFollowerThatIsNoSingleAddressSubscriberGetsTheEmptyPage) {
  filter_.SetConfig(config_);
  PlainPageFollower follower;
  follower.SetPageSource(&filter_);
  filter_.PageChanged(EditorPage(cp::kInput, 7));
  // Slot 0 gets the real page from the same call, so the blank one here is due to the follower's
  // type and not to the configuration.
  EXPECT_EQ(follower.last, PageIndexOffsets::Blank());
  EXPECT_EQ(slots_[0]->last, EditorPage(cp::kInput, 7));
}

// ---- bus-assign filter ----

TEST(BusAssignPageControllerTest, ShowsPansAndConfiguredBusAssignsOfInputsOnly) {
  ConfigRef config(new Config());
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(cp::kAssign), IndexRangeSet(IndexRange(0, 7))), 0);
  ConfigRef withoutAssigns(new Config());
  struct Control {
    const char* name;
    ControlPointAddress base;
  };
  const Control controls[] = {
      {"Assign7", ControlPointAddress(-1, cp::kAssign, cp::kEnable, -1, 7)},
      {"Assign8", ControlPointAddress(-1, cp::kAssign, cp::kEnable, -1, 8)},
      {"Pan", ControlPointAddress(-1, cp::kPan, -1)},
      {"FadeAssign7", Address6(cp::kFadeTime, -1, cp::kAssign, cp::kEnable, -1, 7)},
      {"FadeAssign8", Address6(cp::kFadeTime, -1, cp::kAssign, cp::kEnable, -1, 8)},
      {"WaitPan", ControlPointAddress(cp::kWaitTime, -1, cp::kPan, -1)},
      {"Level", ControlPointAddress(-1, cp::kLevel, -1)},
  };
  struct Row {
    const char* name;
    ConfigRef config;
    // Counts buses, so 7 already hides bus 7 and 9 lets bus 8 in. Unlike the EQ filter's override,
    // it has no effect without a configuration.
    int16_t countOverride;
    int16_t kind;
    // 0x2D is bits 0, 2, 3 and 5: bus 7, pan, and the same two with a time name in front. 0x24
    // keeps just the two pans and 0x3F adds both controls of bus 8. Bit 6, the plain level, is not
    // set in any row.
    uint32_t shown;  // bit per control above
  };
  const Row rows[] = {
      {"InputWithEightBuses", config, -1, cp::kInput, 0x2D},
      {"OutputShowsNothing", config, -1, cp::kOutput, 0x00},
      {"AuxShowsNothing", config, -1, cp::kAux, 0x00},
      {"NoAssignMapping", withoutAssigns, -1, cp::kInput, 0x24},
      {"NoConfiguration", ConfigRef(), -1, cp::kInput, 0x24},
      {"OverrideOfSevenBuses", config, 7, cp::kInput, 0x24},
      {"OverrideNeedsAConfiguration", ConfigRef(), 9, cp::kInput, 0x24},
      {"OverrideOfNine", config, 9, cp::kInput, 0x3F},
  };
  Editor::BusAssignPageController filter;
  std::vector<std::unique_ptr<EditorPageRecorder>> followers;
  for (const Control& control : controls) {
    followers.emplace_back(new EditorPageRecorder(nullptr));
    followers.back()->SetBaseAddress(control.base);
    followers.back()->SetPageSource(&filter);
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    filter.SetConfig(row.config);
    filter.SetAssignCountOverride(row.countOverride);
    const PageIndexOffsets page = EditorPage(row.kind, 3);
    filter.PageChanged(page);
    for (size_t i = 0; i < followers.size(); ++i) {
      SCOPED_TRACE(controls[i].name);
      EXPECT_EQ(followers[i]->last, (row.shown >> i) & 1 ? page : PageIndexOffsets::Blank());
    }
  }
}

// ---- VGroup filter ----

TEST(NoVGroupsPageControllerTest, HidesVGroupControlsWhereAChannelHasNoVGroups) {
  struct Row {
    // Decides only the bus rows: a bus passes with true and is blanked with false, while VGroups
    // and the system are blanked either way.
    bool vgroupsOnBuses;
    int16_t kind;
    bool shown;
  };
  const Row rows[] = {
      {true, cp::kInput, true},     {true, cp::kBus, true},       {true, cp::kVGroup, false},
      {true, cp::kSystem, false},   {false, cp::kBus, false},     {false, cp::kVGroup, false},
      {false, cp::kSystem, false},  {false, cp::kOutput, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.vgroupsOnBuses << " " << row.kind);
    // The flag is given at construction, so each row needs a filter of its own.
    Editor::NoVGroupsPageController filter(row.vgroupsOnBuses);
    PlainPageFollower follower;
    follower.SetPageSource(&filter);
    const PageIndexOffsets page = EditorPage(row.kind, 1);
    filter.PageChanged(page);
    // A follower without an address still gets the real page here, because this filter goes by the
    // kind alone, unlike the EQ filter.
    EXPECT_EQ(follower.last, row.shown ? page : PageIndexOffsets::Blank());
  }
}

}  // namespace
