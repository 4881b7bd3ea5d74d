// ReelixDecksViewTest.cpp — a unit's decks view and its deck strips on a recording gateway: transport, navigation buttons, rights, regions, formats, state and paging.
#include "tapxd/ReelixDecksView.h"

#include "automation/AutomationTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/RecordingGateway.h"
#include "db/ReelixDeckData.h"
#include "editors/ReelixDeckSubcueEditor.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvSplitter.h"
#include "qtsupport/WindowTypes.h"
#include "tapxd/PositionTextWidget.h"
#include "tapxd/RedBracketsTextWidget.h"
#include "tapxd/ReelixDeck.h"
#include "tapxd/TapxDisplayWidget.h"
#include "ReelixViewsTestSupport.h"
#include "util/SimplePageController.h"
#include "widgets/OrvLabelWidgets.h"
#include "widgets/OrvPagerWidget.h"
#include "widgets/OrvSetValueButtonWidget.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "windows/standard/OrvStandardWindow.h"

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QTest>
#include <QToolButton>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

constexpr int16_t kDecksUnit = 1;
// As a duration, the largest int64_t marks a deck with nothing loaded. The navigation test keeps
// it apart from a duration that was never received, which is a default ControlPointValue.
constexpr int64_t kDecksNoMedia = std::numeric_limits<int64_t>::max();
const ControlPointAddress kDecksConfigAddress(kSystem, kConfig);

// The deck number is zero-based, unlike the number shown on the deck's head button: deck 2 here is
// labelled "3".
ControlPointAddress DeckPoint(int16_t kind, int16_t deck) { return ControlPointAddress(kReelix, kDeck, kind, kDecksUnit, deck); }

/// A decks view of unit 1 with three configured decks, shown, `visible` decks at once.
class DecksViewFixture {
 public:
  // `decks` is how many the unit is configured with and `visible` how many are shown, so a test
  // can leave decks in reserve for paging or for strips made later. The gateway gets its known
  // values before the view is built on it.
  explicit DecksViewFixture(uint32_t visible = 3, int16_t decks = 3) {
    gateway.SetKnownValue(kDecksConfigAddress, reelixtest::ReelixConfig(decks));
    // Transport buttons act once the deck's status is known.
    for (int16_t d = 0; d < decks; ++d) gateway.SetKnownValue(DeckPoint(kStatus, d), ControlPointValue(int32_t(0)));
    view = std::make_unique<ReelixDecksView>(nullptr, &gateway, &gateway, &nodes, &unitPage, nullptr);
    unitPage.PageChanged(kDecksUnit, 0, 0);
    // The window grows with the number of strips so that each deck has height to lay out its
    // parts.
    view->resize(900, 300 * int(visible));
    view->show();
    view->GetDecksPager()->SetNumVisibleCells(int32_t(visible));
    Settle(visible);
  }
  // Waits for an exact strip count, since changing the pager or restoring state need not rebuild
  // the strips before the call returns. False means the count was not reached in time.
  bool Settle(uint32_t strips) {
    return msgkit_test::WaitForGui([&] { return view->GetNumStrips() == strips; }, 10000);
  }
  ReelixDeck* Deck(uint32_t i) const { return view->GetDeck(i); }
  // Picks the recorded "Set" calls whose first address is the given one; the address may stand
  // later in a call without being counted. The empty check comes first because addresses[0] needs
  // an element. The result is a copy, so it survives clearing the gateway's calls.
  std::vector<testkit::GatewayCall> SetsTo(const ControlPointAddress& address) const {
    std::vector<testkit::GatewayCall> out;
    for (const testkit::GatewayCall& call : gateway.CallsOf("Set")) {
      if (!call.addresses.empty() && call.addresses[0] == address) out.push_back(call);
    }
    return out;
  }

  // The view is built on the three objects above it and must be destroyed before them, which
  // reverse member order does as long as it stays last.
  reelixtest::AnsweringGateway gateway;
  autotest::RecordingAutomationGateway nodes;
  SimplePageController unitPage;
  std::unique_ptr<ReelixDecksView> view;
};

class ReelixDecksViewTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
};

TEST_F(ReelixDecksViewTest, ShowsTheUnitsDecksWithTheirAddresses) {
  DecksViewFixture f;
  ASSERT_EQ(f.view->GetNumStrips(), 3u);
  for (uint32_t d = 0; d < 3; ++d) {
    SCOPED_TRACE(d);
    ReelixDeck* deck = f.Deck(d);
    EXPECT_EQ(deck->GetUnitIndex(), kDecksUnit);
    EXPECT_EQ(deck->GetDeckIndex(), int16_t(d));
    EXPECT_EQ(deck->GetDisplay()->GetSubscribedAddress(), DeckPoint(kMedia, int16_t(d)));
    EXPECT_EQ(deck->GetEditor()->GetSubscribedAddress(), DeckPoint(kMedia, int16_t(d)));
    EXPECT_EQ(deck->GetLabelCell()->GetSubscribedAddress(), DeckPoint(kLabel, int16_t(d)));
    EXPECT_EQ(deck->GetPositionCell()->GetSubscribedAddress(), DeckPoint(kPosition, int16_t(d)));
    // The position cell listens at two addresses: its own value and, through a second subscriber,
    // the deck's duration as the maximum.
    EXPECT_EQ(deck->GetPositionCell()->GetMaximumSubscriber().GetSubscribedAddress(), DeckPoint(kDuration, int16_t(d)));
    EXPECT_EQ(deck->GetDurationLabel()->GetSubscribedAddress(), DeckPoint(kDuration, int16_t(d)));
    EXPECT_EQ(deck->GetHoldButton()->GetSubscribedAddress(), DeckPoint(kHold, int16_t(d)));
    EXPECT_EQ(deck->GetIsolateButton()->GetSubscribedAddress(), DeckPoint(kIsolate, int16_t(d)));
    // The head button names the deck, not the unit, and selects (Reelix, Deck, Select, u, d).
    auto* head = qobject_cast<QToolButton*>(deck->GetPageLabelButton());
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->text().toStdString(), std::to_string(d + 1));
    // This casts sideways from the Qt button to the subscriber base, which works because the
    // button's class derives from both; the result would be null otherwise.
    EXPECT_EQ(dynamic_cast<SingleAddressSubscriber*>(head)->GetSubscribedAddress(), DeckPoint(kSelect, int16_t(d)));
    // kCount is the end of the enumeration, so a transport button added before it is checked here
    // without changing the test.
    for (int t = 0; t < int(ReelixDeckTransport::kCount); ++t) {
      EXPECT_FALSE(deck->GetTransportButton(ReelixDeckTransport(t))->icon().isNull()) << "transport " << t;
      EXPECT_EQ(deck->GetTransportButton(ReelixDeckTransport(t))->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }
  }
  // Another unit's page rebinds every deck to it.
  f.unitPage.PageChanged(0, 0, 0);
  // The strips stay and are bound to new addresses, so the wait looks at a deck's unit instead of
  // the strip count. The next line checks the last deck to show that the change reached beyond the
  // first.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return f.Deck(0)->GetUnitIndex() == 0; }, 10000));
  EXPECT_EQ(f.Deck(2)->GetDisplay()->GetSubscribedAddress(), ControlPointAddress(kReelix, kDeck, kMedia, 0, 2));
}

TEST_F(ReelixDecksViewTest, TransportButtonsWriteTheDeckStatus) {
  struct Case {
    ReelixDeckTransport button;
    const char* tip;
    int32_t status;
  };
  // The four buttons write to one address and differ only in the value: 0 stops, 1 pauses, 2 plays
  // and 3 records.
  const Case cases[] = {
      {ReelixDeckTransport::kPlay, "Play Audio", 2},
      {ReelixDeckTransport::kPause, "Pause Audio", 1},
      {ReelixDeckTransport::kStopAndRewind, "Stop and Rewind Audio", 0},
      {ReelixDeckTransport::kRecord, "Record Audio", 3},
  };
  DecksViewFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tip);
    // Drops the calls from setup and from the previous row, so the single write expected below
    // must come from this click.
    f.gateway.calls.clear();
    OrvSetValueButtonWidget* button = f.Deck(2)->GetTransportButton(c.button);
    EXPECT_EQ(button->toolTip().toStdString(), c.tip);
    EXPECT_TRUE(button->text().isEmpty());
    QTest::mouseClick(button, Qt::LeftButton);
    const auto sets = f.SetsTo(DeckPoint(kStatus, 2));
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].values[0], ControlPointValue(c.status));
  }
}

TEST_F(ReelixDecksViewTest, SpacePausesWhilePlayingOrRecordingElsePlays) {
  struct Case {
    const char* name;
    ControlPointValue status;
    int32_t written;
  };
  // Space depends on the current status: 0 and 1 lead to a write of 2, while 2 and 3 lead to a
  // write of 1. Recording is therefore paused, not stopped.
  const Case cases[] = {
      {"Stopped", ControlPointValue(int32_t(0)), 2},
      {"Paused", ControlPointValue(int32_t(1)), 2},
      {"Playing", ControlPointValue(int32_t(2)), 1},
      {"Recording", ControlPointValue(int32_t(3)), 1},
  };
  DecksViewFixture f;
  TapxDisplayWidget* display = f.Deck(1)->GetDisplay();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The display and both buttons are given the same status before the key is sent, so none of
    // them still holds the previous row's state.
    display->ControlPointValueUpdated(DeckPoint(kStatus, 1), c.status);
    for (auto b : {ReelixDeckTransport::kPlay, ReelixDeckTransport::kPause}) {
      f.Deck(1)->GetTransportButton(b)->ControlPointValueUpdated(DeckPoint(kStatus, 1), c.status);
    }
    f.gateway.calls.clear();
    QTest::keyClick(display, Qt::Key_Space);
    // The write may come after keyClick has returned, so the test waits for it before reading the
    // first entry.
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return !f.SetsTo(DeckPoint(kStatus, 1)).empty(); }, 10000));
    EXPECT_EQ(f.SetsTo(DeckPoint(kStatus, 1))[0].values[0], ControlPointValue(c.written));
  }
}

TEST_F(ReelixDecksViewTest, NavigationButtonsFollowTheVisibleRangeAndDuration) {
  using B = ReelixDeckToolButton;
  struct Case {
    const char* name;
    int64_t start, end;
    ControlPointValue duration;
    bool toStart, left, right, toEnd, zoomIn, fit, zoomOut;
  };
  // This is 2^62 - 1, the end of the widest range in the table. At that span there is nothing
  // further to scroll right to or to zoom out to.
  const int64_t far = (int64_t(1) << 62) - 1;
  // A start of 0 disables both ways back, and a span of one sample, 1000 to 1001, disables zooming
  // in. Without a received duration only zoom to fit is off, but with the nothing-loaded value
  // scrolling to the end is off as well.
  const Case cases[] = {
      {"FromZeroWithoutDuration", 0, 480000, ControlPointValue(), false, false, true, true, true, false, true},
      {"ScrolledRight", 120000, 600000, ControlPointValue(int64_t(960000)), true, true, true, true, true, true, true},
      {"SpanOfOneSample", 1000, 1001, ControlPointValue(int64_t(960000)), true, true, true, true, false, true, true},
      {"NothingLoaded", 0, 480000, ControlPointValue(kDecksNoMedia), false, false, true, false, true, false, true},
      {"WidestSpan", 0, far, ControlPointValue(int64_t(960000)), false, false, false, true, true, true, false},
  };
  DecksViewFixture f(1);
  ReelixDeck* deck = f.Deck(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    deck->GetDisplay()->ControlPointValueUpdated(ControlPointAddress(kReelix, kDeck, kDuration, kDecksUnit, 0), c.duration);
    deck->GetDisplay()->SetVisibleRange(c.start, c.end, true);
    // Evaluates the buttons right after the new duration and range are in place, so the checks do
    // not depend on a later update.
    deck->UpdateGraphButtons();
    EXPECT_EQ(deck->GetToolButton(B::kScrollToStart)->isEnabled(), c.toStart);
    EXPECT_EQ(deck->GetToolButton(B::kScrollLeft)->isEnabled(), c.left);
    EXPECT_EQ(deck->GetToolButton(B::kScrollRight)->isEnabled(), c.right);
    EXPECT_EQ(deck->GetToolButton(B::kScrollToEnd)->isEnabled(), c.toEnd);
    EXPECT_EQ(deck->GetToolButton(B::kZoomIn)->isEnabled(), c.zoomIn);
    EXPECT_EQ(deck->GetToolButton(B::kZoomToFit)->isEnabled(), c.fit);
    EXPECT_EQ(deck->GetToolButton(B::kZoomOut)->isEnabled(), c.zoomOut);
  }
  // A scroll to the right from time 0 enables the way back.
  deck->GetDisplay()->SetVisibleRange(0, 480000, true);
  deck->UpdateGraphButtons();
  ASSERT_FALSE(deck->GetToolButton(B::kScrollLeft)->isEnabled());
  QTest::mouseClick(deck->GetToolButton(B::kScrollRight), Qt::LeftButton);
  EXPECT_GT(deck->GetDisplay()->GetVisibleStart(), 0);
  // UpdateGraphButtons is not called after the click: the scroll itself has to refresh the
  // buttons.
  EXPECT_TRUE(deck->GetToolButton(B::kScrollLeft)->isEnabled());
  EXPECT_TRUE(deck->GetToolButton(B::kScrollToStart)->isEnabled());
}

TEST_F(ReelixDecksViewTest, DeckCellsRefuseWithoutTheRightToWriteTheirAddress) {
  DecksViewFixture f(1);
  ReelixDeck* deck = f.Deck(0);
  // Times run at 48000 samples a second, so this duration is ten seconds. The one second typed
  // below lies inside it, which leaves the missing right as the reason for refusing it.
  f.gateway.SetKnownValue(ControlPointAddress(kReelix, kDeck, kDuration, kDecksUnit, 0), ControlPointValue(int64_t(480000)));
  // The rights change: writes to the deck's points are no longer permitted.
  f.gateway.permits = [](const ControlPointAddress& a) { return !(a.GetComponent(0) == kReelix && a.GetComponent(1) == kDeck); };
  for (QWidget* w : std::vector<QWidget*>{deck->GetTransportButton(ReelixDeckTransport::kPlay), deck->GetHoldButton(),
                                          deck->GetIsolateButton(), deck->GetPositionCell()}) {
    // Replacing the permits function tells the widgets nothing; they look at their rights again
    // when AccessPoliciesChanged is called.
    dynamic_cast<SingleAddressSubscriber*>(w)->AccessPoliciesChanged();
  }
  // Cleared once the rights have changed, so the final check covers just the clicks and keys that
  // follow.
  f.gateway.calls.clear();
  struct Case {
    const char* name;
    QWidget* widget;
  };
  const Case cases[] = {
      {"Play", deck->GetTransportButton(ReelixDeckTransport::kPlay)},
      {"Pause", deck->GetTransportButton(ReelixDeckTransport::kPause)},
      {"StopAndRewind", deck->GetTransportButton(ReelixDeckTransport::kStopAndRewind)},
      {"Record", deck->GetTransportButton(ReelixDeckTransport::kRecord)},
      {"Hold", deck->GetHoldButton()},
      {"Isolate", deck->GetIsolateButton()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dynamic_cast<SingleAddressSubscriber*>(c.widget)->AccessPoliciesChanged();
    // Being disabled is checked per widget; that the click wrote nothing is checked once for all
    // of them at the end.
    EXPECT_FALSE(c.widget->isEnabled());
    QTest::mouseClick(c.widget, Qt::LeftButton);
  }
  deck->GetPositionCell()->AccessPoliciesChanged();
  deck->GetPositionCell()->setFocus();
  QTest::keyClicks(deck->GetPositionCell(), QStringLiteral("00:00:01:00.00"));
  // Return commits the typed time, so this is the moment at which a permitted cell would write.
  QTest::keyClick(deck->GetPositionCell(), Qt::Key_Return);
  EXPECT_TRUE(f.gateway.CallsOf("Set").empty());
}

TEST_F(ReelixDecksViewTest, VisibleRegionsShowAndHideTheDeckParts) {
  struct Case {
    uint32_t mask;
    bool editor, graphics;
  };
  // Bit 1 of the mask controls the editor and bit 2 the graphics. Each is cleared alone to show
  // that neither takes the other with it, and 0 hides both.
  const Case cases[] = {
      {kDefaultReelixVisibleRegions, true, true},
      {kDefaultReelixVisibleRegions & ~(1u << 1), false, true},
      {kDefaultReelixVisibleRegions & ~(1u << 2), true, false},
      {0, false, false},
  };
  DecksViewFixture f(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    f.view->SetVisibleRegions(c.mask);
    for (uint32_t d = 0; d < 2; ++d) {
      EXPECT_EQ(!f.Deck(d)->GetEditor()->isHidden(), c.editor);
      EXPECT_EQ(!f.Deck(d)->GetGraphics()->isHidden(), c.graphics);
    }
  }
  // A deck made later takes the view's mask.
  f.view->SetVisibleRegions(kDefaultReelixVisibleRegions & ~(1u << 1));
  // The fixture has three decks configured but shows two, so raising the count creates a third
  // strip after the mask was set.
  f.view->GetDecksPager()->SetNumVisibleCells(3);
  ASSERT_TRUE(f.Settle(3));
  EXPECT_TRUE(f.Deck(2)->GetEditor()->isHidden());
}

TEST_F(ReelixDecksViewTest, SamplesFormatReachesPositionDurationAndTimelineAtOnce) {
  DecksViewFixture f(1);
  ReelixDeck* deck = f.Deck(0);
  deck->GetPositionCell()->ControlPointValueUpdated(ControlPointAddress(kReelix, kDeck, kPosition, kDecksUnit, 0),
                                                    ControlPointValue(int64_t(90000)));
  deck->GetDurationLabel()->ControlPointValueUpdated(ControlPointAddress(kReelix, kDeck, kDuration, kDecksUnit, 0),
                                                     ControlPointValue(int64_t(96000)));
  // Kept only for the failure message, to show what the cell displayed before the format changed.
  const std::string before = deck->GetPositionCell()->GetDisplayText().toStdString();
  f.view->SetSMPTEDisplayFormat(0);
  EXPECT_EQ(f.view->GetSMPTEDisplayFormat(), 0u);
  EXPECT_EQ(deck->GetDisplay()->GetTimeCodeFormat(), 0);
  // Format 0 writes whole seconds and the remaining samples: 90000 is 1 x 48000 + 42000, and the
  // duration of 96000 is exactly 2 x 48000. The values are not sent again, so the cells must
  // redraw what they already hold.
  EXPECT_EQ(deck->GetPositionCell()->GetDisplayText().toStdString(), "00:00:01.42000") << "was " << before;
  EXPECT_EQ(deck->GetDurationLabel()->text().toStdString(), "00:00:02.00000");
  // A format from a damaged file is held to the last one there is (30 fps drop frame).
  f.view->SetSMPTEDisplayFormat(99);
  // The view and the timeline must both hold 6; if only the view's value were limited, the
  // timeline would still be given 99.
  EXPECT_EQ(f.view->GetSMPTEDisplayFormat(), 6u);
  EXPECT_EQ(deck->GetDisplay()->GetTimeCodeFormat(), 6);
}

/// A subcue library window that records what it is handed.
class LibraryWindow : public OrvStandardWindow {
 public:
  LibraryWindow() : OrvStandardWindow(Queue<String>(), kAllWindowTypesAllowed) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return MakeTypeCode("ovw8"); }
  // Keeps the message and does not pass it to the base class, so the test sees what was handed
  // over and nothing else acts on it.
  void MessageReceivedFromHost(const MessageRef& message) override { received.push_back(message); }
  std::vector<MessageRef> received;
};

TEST_F(ReelixDecksViewTest, DoubleClickOnABracketedDeckLabelOpensTheSubcueInItsWindow) {
  reelixtest::AnsweringGateway gateway;
  autotest::RecordingAutomationGateway nodes;
  SimplePageController unitPage;
  gateway.SetKnownValue(kDecksConfigAddress, reelixtest::ReelixConfig(3));
  // The label carries the subcue's number after "[#"; the double click has to turn that text into
  // the integer 12.
  gateway.SetKnownValue(DeckPoint(kLabel, 0), ControlPointValue(String("[#12 Intro]")));
  LibraryWindow window;
  // The window is needed as the last argument, where DecksViewFixture passes null, so the view is
  // built by hand. setCentralWidget gives the window ownership. The window is declared after the
  // gateways and page controller and so destroys the view before they go.
  auto* view = new ReelixDecksView(nullptr, &gateway, &gateway, &nodes, &unitPage, &window);
  window.setCentralWidget(view);
  unitPage.PageChanged(kDecksUnit, 0, 0);
  window.resize(900, 400);
  window.show();
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return view->GetNumStrips() == 1; }, 10000));
  RedBracketsTextWidget* label = view->GetDeck(0)->GetLabelCell();
  EXPECT_EQ(label->GetBaseColor(), QColor(255, 200, 200));
  QTest::mouseDClick(label, Qt::LeftButton);
  ASSERT_EQ(window.received.size(), 1u);
  EXPECT_EQ(window.received[0]->what, MakeTypeCode("Scl0"));
  // Starts at a value no expected result has, so a read that failed to fill it could not pass as
  // 12.
  int32_t id = -1;
  EXPECT_EQ(window.received[0]->ReadInt32("subcueID", id), 0);
  EXPECT_EQ(id, 12);
}

TEST_F(ReelixDecksViewTest, StateKeepsEachDecksLayoutAndNewDecksTakeTheLastOne) {
  Message saved;
  {
    DecksViewFixture f(2);
    // The two decks get opposite proportions, so a restored splitter shows which layout it came
    // from. A splitter fits sizes to the space it has, which is why the checks further down
    // compare the two parts and not exact numbers.
    f.Deck(0)->GetSplitter()->setSizes({150, 50});
    f.Deck(1)->GetSplitter()->setSizes({60, 140});
    
    ASSERT_EQ(f.view->SaveState(saved), 0);
  }
  MessageRef deck0, deck1, extra;
  ASSERT_EQ(saved.ReadMessage("rldv_dk", 0, deck0), 0);
  ASSERT_EQ(saved.ReadMessage("rldv_dk", 1, deck1), 0);
  // There is one message per visible deck, in strip order, so with two decks a third read must
  // fail.
  EXPECT_NE(saved.ReadMessage("rldv_dk", 2, extra), 0);
  // A deck's state: the splitter's fields first, then the timeline's and the editor's.
  std::vector<std::string> names;
  MessageFieldIterator fields(*deck0);
  for (const String* name = fields.NextName(); name != nullptr; name = fields.NextName()) names.push_back(name->Cstr());
  ASSERT_GT(names.size(), 1u);
  EXPECT_EQ(names[0].rfind("rld_spl", 0), 0u) << names[0];
  // Finds the last splitter field, then requires every field before it to be one too. Together
  // they prove the splitter's fields form one block at the front; for example, splitter, editor,
  // splitter would fail at index 1.
  size_t lastSplitter = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].rfind("rld_spl", 0) == 0) lastSplitter = i;
  }
  for (size_t i = 0; i < lastSplitter; ++i) EXPECT_EQ(names[i].rfind("rld_spl", 0), 0u) << "interleaved: " << names[i];
  EXPECT_LT(lastSplitter + 1, names.size()) << "the timeline and editor follow the splitter";

  // The first fixture is gone by now, so the saved message is the only thing that can carry the
  // layouts over. This one starts with a single strip, which means the second must come from the
  // restored pager count.
  DecksViewFixture g(1);
  ASSERT_EQ(g.view->RestoreDecksState(saved), 0);
  ASSERT_TRUE(g.Settle(2)) << "the pager's saved count came back";
  g.view->GetDecksPager()->SetNumVisibleCells(3);
  ASSERT_TRUE(g.Settle(3));
  const QList<int> restored = g.Deck(1)->GetSplitter()->sizes();
  const QList<int> fallback = g.Deck(2)->GetSplitter()->sizes();
  EXPECT_GT(restored[1], restored[0]) << "deck 2 keeps its own layout";
  // Deck 2 was saved as 60 to 140 and deck 1 as 150 to 50, so a larger second part shows that the
  // new strip took the last layout and not the first.
  EXPECT_GT(fallback[1], fallback[0]) << "deck 3 was never saved: it takes deck 2's";
}

TEST_F(ReelixDecksViewTest, DecksPageByKeysAndShowAtMostSixteen) {
  // With 32 decks configured, the limit of 16 seen below comes from the pager's maximum and not
  // from running out of decks.
  DecksViewFixture f(1, 32);
  OrvPagerWidget* pager = f.view->GetDecksPager();
  EXPECT_EQ(pager->GetMaxVisibleCells(), 16u);
  pager->SetNumVisibleCells(40);
  EXPECT_EQ(pager->GetNumVisibleCells(), 16u);
  pager->SetNumVisibleCells(1);
  ASSERT_TRUE(f.Settle(1));
  // The window installs the view's paging keys on itself; here the view holds them.
  f.view->InstallPagingKeyFilter(f.view.get());
  QTest::keyClick(f.view.get(), Qt::Key_F6);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return f.Deck(0)->GetDeckIndex() == 1; }, 10000));
  QTest::keyClick(f.view.get(), Qt::Key_F7);  // the units' keys are not the decks'
  // If F7 had moved the decks forward to index 2, F5 would lead back to 1 and the wait for 0 would
  // fail.
  QTest::keyClick(f.view.get(), Qt::Key_F5);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return f.Deck(0)->GetDeckIndex() == 0; }, 10000));

  // A saved count from a damaged file is held to the maximum too.
  Message state;
  // The pager's state is written by hand because a pager holds its own count to 16 and could not
  // save 99. The state has no deck messages, and the restore must still succeed.
  MessageRef pagerState = GetMessageFromPool(0);
  ASSERT_EQ(pagerState->AppendInt32("firstcell", 0), 0);
  ASSERT_EQ(pagerState->AppendInt32("visiblecells", 99), 0);
  ASSERT_EQ(state.AppendMessage("vpager", pagerState), 0);
  ASSERT_EQ(f.view->RestoreDecksState(state), 0);
  ASSERT_TRUE(f.Settle(16));
  EXPECT_EQ(pager->GetNumVisibleCells(), 16u);
}

TEST_F(ReelixDecksViewTest, PagingOneUnitsDecksPagesEveryOtherUnitInOnePass) {
  DecksViewFixture a(1, 32), b(1, 32), c(1, 32);
  std::vector<ReelixDecksView*> views{a.view.get(), b.view.get(), c.view.get()};
  ReelixDeckPagingLink link;
  int passes = 0;
  // Each view's page change comes back to the link, as the units view wires it.
  for (ReelixDecksView* v : views) {
    // The view pointer is captured by value because the loop variable changes with each turn. The
    // handler hands this view's paging to the others, whose own changes call it again; the link
    // has to refuse those inner calls or the views would keep answering each other.
    QObject::connect(v, &OrvPageView::VisiblePagesChanged, v, [&, v] {
      ++passes;
      link.Synchronize(views, *v, false);
    });
  }
  // Both the count and the first deck are changed on the middle view, so the change has to travel
  // to a view before it in the list and one after it.
  b.view->GetDecksPager()->SetNumVisibleCells(2);
  b.view->GetDecksPager()->SetFirstVisibleCellIndex(5, false, true);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] {
    return a.view->GetDecksPager()->GetFirstVisibleCellIndex() == 5 && c.view->GetDecksPager()->GetFirstVisibleCellIndex() == 5;
  }, 10000));
  EXPECT_EQ(a.view->GetDecksPager()->GetNumVisibleCells(), 2u);
  EXPECT_EQ(c.view->GetDecksPager()->GetNumVisibleCells(), 2u);
  ASSERT_TRUE(a.Settle(2) && c.Settle(2));
  EXPECT_EQ(a.Deck(0)->GetDeckIndex(), 5);
  // Two strips from index 5 show decks 5 and 6, which checks the strips themselves and not just
  // the pager's numbers.
  EXPECT_EQ(c.Deck(1)->GetDeckIndex(), 6);

  // A nested call while one runs is refused.
  bool nestedRan = true;
  // Plays a view that answers a change during the pass: it notes whether the link is running, then
  // tries to start a pass with itself as the source.
  QObject::connect(a.view->GetDecksPager(), &OrvPagerWidget::StateChanged, a.view.get(), [&] {
    nestedRan = link.IsRunning();
    link.Synchronize(views, *a.view, false);
  });
  link.Synchronize(views, *c.view, true);  // adopt: c takes b's paging (the last other view)
  c.view->GetDecksPager()->SetFirstVisibleCellIndex(9, false, false);
  // Now c is the source and its index 9 goes to a and b. The change to a sets off the handler
  // above in the middle of the pass, and both views must still end at 9.
  link.Synchronize(views, *c.view, false);
  EXPECT_TRUE(nestedRan) << "the target's change arrived while the pass ran";
  EXPECT_EQ(a.view->GetDecksPager()->GetFirstVisibleCellIndex(), 9);
  EXPECT_EQ(b.view->GetDecksPager()->GetFirstVisibleCellIndex(), 9);
  EXPECT_GT(passes, 0);
}

}  // namespace
}  // namespace msgkit
