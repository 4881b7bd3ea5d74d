// ReelixChannelsViewTest.cpp — a unit's channels view on a recording gateway: the channel list, status buttons, deck paging, drops and meter settings.
#include "tapxd/ReelixChannelsView.h"

#include "ReelixViewsTestSupport.h"
#include "automation/AutomationTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "tapxd/ChannelStatusButton.h"
#include "tapxd/ReelixDeck.h"
#include "tapxd/ReelixDecksView.h"
#include "tapxd/TapxDisplayWidget.h"
#include "util/SimplePageController.h"
#include "widgets/AxisLabelsWidget.h"
#include "widgets/LabelledDecibelsMeterWidget.h"
#include "widgets/MasterSectionToggleButtons.h"
#include "widgets/OrvPagerWidget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPalette>
#include <QTest>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;

// The fixture turns the view to this unit and ChannelPoint builds its addresses from it, so both
// must keep using the same number for the expected subscriptions to match.
constexpr int16_t kChannelsUnit = 1;
const ControlPointAddress kChannelsConfigAddress(kSystem, kConfig);

// The position is the strip's zero-based place in the unit's channel list, not the input number:
// with the list {5, 6, 7}, input 7 sits at position 2.
ControlPointAddress ChannelPoint(int16_t kind, int16_t position) {
  return ControlPointAddress(kReelix, kChannel, kind, kChannelsUnit, position);
}

/// Unit 1's channels view with the given channel list, shown.
class ChannelsFixture {
 public:
  // The gateway knows the configuration before the view exists, and the page change comes once the
  // view is built on unitPage. The strips may appear later, so a test calls Settle before it
  // touches a channel.
  explicit ChannelsFixture(const std::vector<int32_t>& chans, int16_t decks = 3) {
    gateway.SetKnownValue(kChannelsConfigAddress, reelixtest::ReelixConfig(decks, chans));
    view = std::make_unique<ReelixChannelsView>(&gateway, &gateway, &unitPage, nullptr);
    unitPage.PageChanged(kChannelsUnit, 0, 0);
    view->resize(600, 200);
    view->show();
  }
  // Waits for exactly this number of strips and returns false if it is not reached in time.
  // Callers wrap it in ASSERT_TRUE because GetChannel(p) needs the strip to be there. Zero strips
  // can match before the configuration has arrived, so that case needs a wait of its own first.
  bool Settle(uint32_t strips) {
    return msgkit_test::WaitForGui([&] { return view->GetNumStrips() == strips; }, 10000);
  }
  ChannelStatusButton* Status(uint32_t p) const { return view->GetChannel(p)->GetStatusButton(); }
  // Calls the button's handlers directly instead of going through the gateway, so the result can
  // be checked on the next line. Position p must be an existing strip.
  void Feed(uint32_t p, const ControlPointValue& count, const ControlPointValue& mask) {
    Status(p)->ControlPointValueUpdated(ChannelPoint(kCount, int16_t(p)), count);
    // The mask reaches the button through its own subscriber, as the gateway delivers it.
    Status(p)->GetDeckMaskSubscriber().ControlPointValueUpdated(ChannelPoint(kDeck, int16_t(p)), mask);
  }

  // The view holds pointers to the gateway and the page controller. Members are destroyed in
  // reverse order, so the view has to stay declared last.
  reelixtest::AnsweringGateway gateway;
  SimplePageController unitPage;
  std::unique_ptr<ReelixChannelsView> view;
};

class ReelixChannelsViewTest : public ::testing::Test {
 protected:
  // Widgets cannot be made without a QApplication; a fatal failure in SetUp keeps the test body
  // from running.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
};

TEST_F(ReelixChannelsViewTest, ChannelListGivesOneStripPerInputLabelledByPosition) {
  ChannelsFixture f({5, 6, 7});
  ASSERT_TRUE(f.Settle(3));
  for (uint32_t p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    ReelixChannel* channel = f.view->GetChannel(p);
    // Two numberings meet here. The meter and listen button follow the input from the list, while
    // the count and deck mask follow the position. For p = 2 that is input 7, position 2 and the
    // label "3".
    const int16_t input = int16_t(5 + p);
    EXPECT_EQ(channel->GetPosition(), int32_t(p));
    EXPECT_EQ(channel->GetMeter()->GetSubscribedAddress(), ControlPointAddress(kInput, kMeter, input));
    EXPECT_EQ(channel->GetListenButton()->GetSubscribedAddress(), ControlPointAddress(kInput, kListen, kEnable, input));
    EXPECT_EQ(channel->GetListenButton()->text().toStdString(), std::to_string(p + 1));
    EXPECT_EQ(channel->GetStatusButton()->GetSubscribedAddress(), ChannelPoint(kCount, int16_t(p)));
    EXPECT_EQ(channel->GetStatusButton()->GetDeckMaskSubscriber().GetSubscribedAddress(), ChannelPoint(kDeck, int16_t(p)));
    // Qt offers a drag to the nearest parent that accepts drops, so the meter has to decline for
    // its channel to receive it.
    EXPECT_FALSE(channel->GetMeter()->acceptDrops());
    EXPECT_TRUE(channel->acceptDrops());
  }
}

TEST_F(ReelixChannelsViewTest, ChannelListsFromTheConfigurationAreCheckedBeforeUse) {
  // Inputs 0 to 39 are all usable numbers, so only the length of this list can reduce the strip
  // count.
  std::vector<int32_t> forty;
  for (int32_t i = 0; i < 40; ++i) forty.push_back(i);
  struct Case {
    const char* name;
    std::vector<int32_t> chans;
    uint32_t strips;
  };
  // A bad entry ends the list instead of being skipped: {3, -1, 4} gives one strip although 4
  // would be usable. 70000 does not fit the int16_t that addresses are built from, whose largest
  // value is 32767.
  const Case cases[] = {
      {"NoListForTheUnit", {}, 0},
      {"MorePositionsThanAUnitHas", forty, 32},
      {"NegativeInputEndsTheList", {3, -1, 4}, 1},
      {"InputPastAnyAddressEndsTheList", {3, 70000}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChannelsFixture f(c.chans);
    // Without this wait the case that expects no strips could pass before the view had read
    // anything.
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return f.view->HasConfiguration(); }, 10000));
    QCoreApplication::processEvents();  // runs the update the configuration scheduled
    EXPECT_TRUE(f.Settle(c.strips)) << f.view->GetNumStrips();
  }
}

TEST_F(ReelixChannelsViewTest, StatusButtonShowsTheFeedingDecksAndTracks) {
  // The unlit colour depends on the platform style, so it is read from the application palette,
  // not written as a constant.
  const QColor button = QApplication::palette().color(QPalette::Current, QPalette::Button);
  struct Case {
    const char* name;
    uint32_t position;
    ControlPointValue count, mask;
    const char* text;
    bool enabled;
    QColor color;
    const char* tip;
  };
  // Bit d of the mask stands for deck d + 1: 0x9 has bits 0 and 3 set, giving decks 1 and 4, and
  // 0x11 gives 1 and 5. The text names the lowest deck and adds "+" when there are more. In the
  // last row the float counts as no tracks, yet the mask alone still supplies the text and enables
  // the button.
  const Case cases[] = {
      {"OneTrackFromDeck1", 0, ControlPointValue(int32_t(1)), ControlPointValue(int32_t(1)), "D1", true,
       QColor(Qt::green), "Channel 1 (1 track) (Deck 1)"},
      {"TwoDecks", 1, ControlPointValue(int32_t(2)), ControlPointValue(int32_t(0x9)), "D1+", true, QColor(Qt::yellow),
       "Channel 2 (2 tracks) (Decks 1, 4)"},
      {"ThreeTracksFromDecks1And5", 2, ControlPointValue(int32_t(3)), ControlPointValue(int32_t(0x11)), "D1+", true,
       QColor(Qt::yellow), "Channel 3 (3 tracks) (Decks 1, 5)"},
      {"Idle", 0, ControlPointValue(int32_t(0)), ControlPointValue(int32_t(0)), "", false, button, "Channel 1 (idle)"},
      {"CountNotAnInt32", 1, ControlPointValue(1.0f), ControlPointValue(int32_t(4)), "D3", true, button,
       "Channel 2 (idle)"},
  };
  // One fixture serves all rows, so later rows also test clearing: "Idle" reuses the button the
  // first row turned green, and "CountNotAnInt32" the one that showed two tracks.
  ChannelsFixture f({5, 6, 7});
  ASSERT_TRUE(f.Settle(3));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.Feed(c.position, c.count, c.mask);
    ChannelStatusButton* status = f.Status(c.position);
    EXPECT_EQ(status->text().toStdString(), c.text);
    EXPECT_EQ(status->isEnabled(), c.enabled);
    EXPECT_EQ(status->palette().color(QPalette::Button), c.color);
    EXPECT_EQ(status->GetToolTipText(QPoint()).toStdString(), c.tip);
  }
}

TEST_F(ReelixChannelsViewTest, StatusClicksCycleThroughTheFeedingDecks) {
  ChannelsFixture f({5, 6, 7});
  ASSERT_TRUE(f.Settle(3));
  OrvPagerWidget pager(true, 1, 16);
  pager.SetNumCells(32);
  pager.SetFirstVisibleCellIndex(7);
  f.view->SetDecksPager(&pager);
  // Decks 2 and 5 feed channel 1 while deck 7 is shown.
  f.Feed(0, ControlPointValue(int32_t(2)), ControlPointValue(int32_t((1 << 2) | (1 << 5))));
  // Each click starts from the deck the previous one paged to: 7 to 5, 5 to 2, then 2 back to 5.
  // These are zero-based indices equal to the mask's bit numbers.
  const int32_t expected[] = {5, 2, 5};
  for (int32_t deck : expected) {
    QTest::mouseClick(f.Status(0), Qt::LeftButton);
    EXPECT_EQ(pager.GetFirstVisibleCellIndex(), deck);
  }
  // No deck feeds channel 2: its button is blank, disabled and pages nothing.
  f.Feed(1, ControlPointValue(int32_t(0)), ControlPointValue(int32_t(0)));
  EXPECT_FALSE(f.Status(1)->isEnabled());
  QTest::mouseClick(f.Status(1), Qt::LeftButton);
  EXPECT_EQ(pager.GetFirstVisibleCellIndex(), 5);
  bool more = true;
  // The click above never reaches a disabled button's handler, so the lookup is also called
  // directly; -1 means there is no deck to page to.
  EXPECT_EQ(f.Status(1)->GetNextDeckIndex(more, &pager), -1);
}

TEST_F(ReelixChannelsViewTest, AFileDroppedOnAChannelLandsInTheFirstDeckAtThatChannel) {
  ChannelsFixture f({5, 6, 7});
  ASSERT_TRUE(f.Settle(3));
  autotest::RecordingAutomationGateway nodes;
  f.gateway.SetKnownValue(ControlPointAddress(kReelix, kDeck, kMedia, kChannelsUnit, 0), ControlPointValue());
  // Shares the gateway and page controller with the channels view. The controller was already
  // turned to the unit in the fixture, so this view has to take the unit from it without another
  // PageChanged.
  ReelixDecksView decks(nullptr, &f.gateway, &f.gateway, &nodes, &f.unitPage, nullptr);
  decks.resize(800, 300);
  decks.show();
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return decks.GetNumStrips() == 1; }, 10000));
  ReelixChannel* channel = f.view->GetChannel(2);

  // Qt's drag and drop events keep a pointer to the mime data, not a copy, so it must outlive all
  // the events below.
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/drive/tapxaudio/intro.wav"))});
  // Without the decks view the channel takes no file drop.
  QDragEnterEvent refused(QPoint(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // sendEvent delivers before it returns, so the event's accepted flag can be read straight away.
  QApplication::sendEvent(channel, &refused);
  EXPECT_FALSE(refused.isAccepted());

  f.view->SetDecksView(&decks);
  QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(channel, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(channel, &drop);
  EXPECT_TRUE(drop.isAccepted());

  const ReelixDeckData& data = decks.GetDeck(0)->GetDisplay()->GetDeckData();
  ASSERT_EQ(data.GetEntries().GetNumItems(), 1u);
  const ReelixDeckEntryRef* entry = data.GetEntries().GetValuePointer(0);
  ASSERT_NE(entry, nullptr);
  // Only the first channel matters here, so an entry with more channels passes too. The value 2 is
  // the zero-based position of the third strip.
  ASSERT_GE((*entry)->GetChannels().GetNumItems(), 1u);
  EXPECT_EQ((*entry)->GetChannels()[0], 2) << "the dropped file plays from the channel it was dropped on";
  // Setting the decks view also hands over its pager, which the status clicks page.
  EXPECT_EQ(f.view->GetDecksPager(), decks.GetDecksPager());
}

TEST_F(ReelixChannelsViewTest, RegionsAndPeakHoldReachEveryMeter) {
  struct Case {
    uint32_t mask;
    bool numbers, compression, peak, labels;
  };
  // Bits 9 to 12 switch level numbers, compression markers, peak hold and meter labels in that
  // order. Each row clears one bit of the default, so the part hidden by the previous row must
  // also come back.
  const Case cases[] = {
      {kDefaultReelixVisibleRegions, true, true, true, true},
      {kDefaultReelixVisibleRegions & ~(1u << 9), false, true, true, true},
      {kDefaultReelixVisibleRegions & ~(1u << 10), true, false, true, true},
      {kDefaultReelixVisibleRegions & ~(1u << 11), true, true, false, true},
      {kDefaultReelixVisibleRegions & ~(1u << 12), true, true, true, false},
  };
  ChannelsFixture f({5, 6});
  ASSERT_TRUE(f.Settle(2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    f.view->SetVisibleRegions(c.mask);
    for (uint32_t p = 0; p < 2; ++p) {
      ReelixChannel* channel = f.view->GetChannel(p);
      // isHidden reports the widget's own hide state and does not depend on whether its parents
      // are on screen.
      EXPECT_EQ(!channel->GetLevelNumbers()->isHidden(), c.numbers);
      EXPECT_EQ(channel->GetMeter()->AreMarkersEnabled(), c.compression);
      EXPECT_EQ(channel->GetMeter()->IsPeakHoldEnabled(), c.peak);
      EXPECT_EQ(channel->GetMeter()->IsLabelEnabled(), c.labels);
    }
  }
  EXPECT_GT(f.view->GetChannel(0)->GetLevelNumbers()->sizeHint().width(), 0) << "the meter's decibel labels";
  EXPECT_EQ(f.view->GetChannel(0)->GetMeter()->GetPeakHoldTime(), 1200000u);
  f.view->SetPeakHoldDuration(1500000);
  // The default was read from channel 0 and the new value from channel 1, so one call on the view
  // has to reach beyond the first strip.
  EXPECT_EQ(f.view->GetChannel(1)->GetMeter()->GetPeakHoldTime(), 1500000u);
}

}  // namespace
}  // namespace msgkit
