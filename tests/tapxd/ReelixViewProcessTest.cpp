// ReelixViewProcessTest.cpp — the Reelix units view on the mixer daemon with two playback units, beside an independent Python client.
#include "tapxd/ReelixView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "qtsupport/GuiTestSupport.h"
#include "tapxd/BlinkingTextWidget.h"
#include "tapxd/DriveSetupDialog.h"
#include "tapxd/ReelixChannelsView.h"
#include "tapxd/ReelixDecksView.h"
#include "tapxd/ReelixUnit.h"
#include "widgets/CurrentMaxTextWidget.h"
#include "widgets/LabelledDecibelsMeterWidget.h"
#include "widgets/MixerChainTestSupport.h"
#include "widgets/OrvPagerWidget.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

// Two playback units on frame 0, each with its row of channels fed by inputs.
msgkit_test::MixerCard PlaybackCard(int32_t unit, std::vector<int32_t> inputs) {
  msgkit_test::MixerCard card;
  card.cardType = 17;
  // The unit number has to be one the daemon was started with; SetUp passes 0 and 1, the same
  // numbers as its two --unit arguments.
  card.tapxid = unit;
  std::vector<msgkit_test::MixerCard::Channel> row;
  // Each input becomes a channel of its own, so {5, 6, 7} gives one row of three channels: the
  // place in the row is the channel, the value is the mixer input feeding it.
  for (int32_t input : inputs) row.push_back({input});
  card.rows = {row};
  return card;
}

// Every test gets a daemon run of its own. The views are locals of the test bodies, so they are
// destroyed before TearDown and before the chain they point to.
class ReelixViewProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    run = std::make_unique<msgkit_test::MixerChain>(std::vector<std::string>{"--unit", "0", "--unit", "1"});
    ASSERT_TRUE(run->Started()) << run->Output();
    msgkit_test::MixerCard inputs;
    inputs.rows = {{{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}}};
    ASSERT_EQ(run->connection.SendMessageToSession(msgkit_test::MixerConfig(
                  {inputs, PlaybackCard(0, {0, 1}), PlaybackCard(1, {5, 6, 7})}, 2, 1, 1)),
              0);
  }
  void TearDown() override {
    // TearDown also runs after SetUp stopped at its first assertion, and then there is no run to
    // ask for output.
    if (!run) return;
    const std::string output = run->DaemonOutput();
    // These are the phrases AddressSanitizer and UndefinedBehaviorSanitizer print in their
    // reports, so a report fails the test even when all its other checks passed.
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
  }

  // The view showing both units side by side.
  void ShowBothUnits(ReelixView& view) {
    view.RestoreState(Message());
    view.SetClock([] { return uint64_t(1000); });  // updates wait for the daemon's answers
    view.resize(1400, 600);
    view.show();
    // The pager is dereferenced without a null check, so it is touched only once a first strip
    // shows that the configuration has arrived.
    ASSERT_TRUE(WaitUntilTrue([&] { return view.GetNumStrips() >= 1; })) << run->Output();
    view.GetPagerWidget(false)->SetNumVisibleCells(2);
    ASSERT_TRUE(WaitUntilTrue([&] { return view.GetNumStrips() == 2; })) << view.GetNumStrips() << run->Output();
    // Two strips do not yet say which units they show. The tests take GetUnit(1) for the unit with
    // index 1, so its binding is awaited too.
    ASSERT_TRUE(WaitUntilTrue([&] { return view.GetUnit(1)->GetUnitIndex() == 1; }));
  }

  // Declared before the run and therefore destroyed after it: the translator stays in place for
  // the chain's whole life.
  testkit::FrameTranslatorScope translator;
  std::unique_ptr<msgkit_test::MixerChain> run;
};

TEST_F(ReelixViewProcessTest, UnitLabelBlinksOnTheDaemonsStatusUntilClicked) {
  ReelixView view(&run->chain, &run->chain, nullptr);
  ShowBothUnits(view);
  msgkit_test::PythonPeer client(msgkit_test::MixerClientScript(), "reelix_unit", run->mixerPort);
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitForLine("READY reported")) << client.Output() << run->Output();

  BlinkingTextWidget* label = view.GetUnit(0)->GetLabel();
  EXPECT_TRUE(WaitUntilTrue([&] { return label->IsBlinking(); })) << client.Output();
  // Checked once unit 1 already blinks: a status applied to all strips instead of its own unit
  // would show here.
  EXPECT_FALSE(view.GetUnit(1)->GetLabel()->IsBlinking());
  EXPECT_TRUE(WaitUntilTrue([&] { return view.GetUnit(1)->GetProcessorLoad()->GetDisplayText() == "25% CPU"; }))
      << view.GetUnit(1)->GetProcessorLoad()->GetDisplayText().toStdString();

  // The operator's click acknowledges the status: the client hears 0 and the label stops.
  ASSERT_TRUE(client.Continue());
  QTest::mouseClick(label, Qt::LeftButton);
  EXPECT_TRUE(client.WaitForLine("ACKNOWLEDGED")) << client.Output() << run->Output();
  // Not awaited: by the time the client reports the acknowledgement, the click must already have
  // stopped the label.
  EXPECT_FALSE(label->IsBlinking());
  EXPECT_EQ(client.Finish(), 0) << client.Output();
}

TEST_F(ReelixViewProcessTest, EachUnitMetersTheInputsItsCardFeeds) {
  ReelixView view(&run->chain, &run->chain, nullptr);
  ShowBothUnits(view);
  struct Row {
    const char* name;
    uint32_t unit;
    std::vector<int16_t> inputs;
  };
  // Names count units from 1, the second column from 0. The inputs repeat what SetUp gives the two
  // playback cards and must change with them.
  const Row rows[] = {{"unit 1", 0, {0, 1}}, {"unit 2", 1, {5, 6, 7}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReelixChannelsView* channels = view.GetUnit(row.unit)->GetChannelsView();
    // A fatal assertion, because the loop below dereferences one channel per expected input.
    ASSERT_TRUE(WaitUntilTrue([&] { return channels->GetNumStrips() == row.inputs.size(); }))
        << channels->GetNumStrips() << run->Output();
    for (uint32_t i = 0; i < row.inputs.size(); ++i) {
      // i is the channel's place within the unit, row.inputs[i] the mixer input: channel 0 of the
      // second unit must meter input 5, not input 0.
      EXPECT_EQ(channels->GetChannel(i)->GetMeter()->GetSubscribedAddress(),
                ControlPointAddress(component::kInput, component::kMeter, row.inputs[i]))
          << i;
    }
  }
}

TEST_F(ReelixViewProcessTest, DriveSetupOfBothUnitsOnFrameZeroIsOneDialog) {
  ReelixView view(&run->chain, &run->chain, nullptr);
  ShowBothUnits(view);
  view.GetUnit(1)->GetDriveSetupButton()->click();
  view.GetUnit(0)->GetDriveSetupButton()->click();
  EXPECT_EQ(view.GetNumDriveDialogs(), 1u);
  ASSERT_NE(view.GetDriveDialog(0), nullptr);
  EXPECT_TRUE(view.GetDriveDialog(0)->isVisible());
  int dialogs = 0;
  // Counts the application's own windows, so a second dialog that the view does not know about is
  // found as well.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<SetupDriveDialog*>(widget) != nullptr && widget->isVisible()) ++dialogs;
  }
  EXPECT_EQ(dialogs, 1);
}

TEST_F(ReelixViewProcessTest, PagingOneUnitsDecksPagesTheOtherToTheSameCells) {
  ReelixView view(&run->chain, &run->chain, nullptr);
  ShowBothUnits(view);
  OrvPagerWidget* decks[2] = {view.GetUnit(0)->GetDecksView()->GetDecksPager(),
                              view.GetUnit(1)->GetDecksView()->GetDecksPager()};
  // The table below reaches cells 10 and 11, so both pagers must have their decks before the first
  // paging.
  ASSERT_TRUE(WaitUntilTrue([&] { return decks[0]->GetNumCells() > 12 && decks[1]->GetNumCells() > 12; }))
      << decks[0]->GetNumCells() << " " << decks[1]->GetNumCells();
  struct Row {
    const char* name;
    int paged;
    int32_t first;
    int32_t count;
  };
  // The rows run on one view and build on each other: from 4 with 3 cells to 10 with 2, then to 0
  // with 5. Position and count change at each step, so an old state cannot pass for the new one.
  const Row rows[] = {{"second unit's decks", 1, 4, 3}, {"first unit's decks", 0, 10, 2}, {"back to the start", 1, 0, 5}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    decks[row.paged]->SetNumVisibleCells(row.count);
    decks[row.paged]->SetFirstVisibleCellIndex(row.first, false, true);
    // 1 - paged picks the other unit: 1 gives 0 and 0 gives 1.
    OrvPagerWidget* other = decks[1 - row.paged];
    EXPECT_TRUE(WaitUntilTrue([&] {
      return other->GetFirstVisibleCellIndex() == row.first && other->GetNumVisibleCells() == uint32_t(row.count);
    })) << other->GetFirstVisibleCellIndex() << " " << other->GetNumVisibleCells();
    // The other pager has followed by now; whatever came back from that must not have moved the
    // pager that started it.
    EXPECT_EQ(decks[row.paged]->GetFirstVisibleCellIndex(), row.first);
    // The strips are rebuilt after the pager has changed, so their number needs a wait of its own.
    EXPECT_TRUE(WaitUntilTrue([&] { return view.GetUnit(1 - row.paged)->GetDecksView()->GetNumStrips() == uint32_t(row.count); }));
  }
}

}  // namespace
}  // namespace msgkit
