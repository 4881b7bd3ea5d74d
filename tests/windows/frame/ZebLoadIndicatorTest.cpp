// ZebLoadIndicatorTest.cpp — the resource bars: colours, texts that shrink with the width,
// and the rows of four DSP bars.
#include "windows/frame/ZebLoadIndicator.h"

#include "qtsupport/OrvGUIFunctions.h"
#include "windows/frame/FrameConfigTestSupport.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebLoadPanel.h"
#include "windows/frame/ZebSlot.h"

#include <QImage>
#include <QLayout>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace msgkit {
namespace {

// Draws load bars off screen and checks their pixels, texts and tool tips, then checks how a panel
// arranges such bars and gathers their values. The bar tests set a load and a width and read back
// what the bar made of them. The panel tests go from explicit loads, through loads held by a fake
// owner, to loads summed from whole frames. The colour scheme is shared by all widgets, so it is
// set to light before a test and put back afterwards.
class ZebLoadIndicatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ApplyColorScheme(false);
  }
  void TearDown() override { ApplyColorScheme(false); }
};

// Claims one DSP index in the set from its constructor, standing in for a card. The count callback
// is empty because the tests read only the set. It must be destroyed before the owner of the set,
// hence declared after it.
class LoadTestDSPClaim : public ZebIndexWatcher {
 public:
  LoadTestDSPClaim(ZebIndexSet* set, int32_t index) : ZebIndexWatcher(set) { SetIndex(index); }
  void ClaimCountChanged(int32_t) override {}
};

// grab() renders the widget even when it is not shown. The coordinates are image pixels, which
// match widget coordinates at a device pixel ratio of 1.
QRgb PixelAt(QWidget& widget, int x, int y) { return widget.grab().toImage().pixel(x, y); }

TEST_F(ZebLoadIndicatorTest, BarColourFollowsTheFractionAndTheUnfilledPartIsTinted) {
  struct Row {
    uint32_t units;
    QColor fill;  // left of the split
    QColor rest;  // right of the split
  };
  // A DSP is full at 20000 units, so 10000 is 0.5 and 22000 is 1.1. Below full the bar is green,
  // from full up to 1.1 yellow, above that red. The tint is four fifths white: green's zero
  // channels become 0.8 * 255 = 204. From full upwards no unfilled part remains, so both samples
  // agree.
  const Row rows[] = {
      {0, QColor(255, 255, 255), QColor(255, 255, 255)},
      {10000, QColor(0, 255, 0), QColor(204, 255, 204)},
      {20000, QColor(255, 255, 0), QColor(255, 255, 0)},
      {22000, QColor(255, 255, 0), QColor(255, 255, 0)},  // 1.1 itself is not above the threshold
      {22001, QColor(255, 0, 0), QColor(255, 0, 0)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.units);
    ZebDSPLoadIndicator bar(nullptr);
    bar.resize(200, 24);
    bar.SetLoad(2, row.units);
    // Cleared after the load is set, so that no letter can cover a sampled pixel.
    bar.setText(QString());
    // x = 3 and x = 196 lie just inside the frame at either end, so at half load one falls left of
    // the split and the other right of it.
    EXPECT_EQ(QColor(PixelAt(bar, 3, 3)), row.fill);
    EXPECT_EQ(QColor(PixelAt(bar, 196, 3)), row.rest);
    EXPECT_EQ(QColor(PixelAt(bar, 0, 0)), QColor(Qt::black));      // sunken frame
    EXPECT_EQ(QColor(PixelAt(bar, 199, 23)), QColor(Qt::white));
  }
  EXPECT_EQ(ZebLoadIndicator::GetTintColor(QColor(255, 0, 0)), QColor(255, 204, 204));
}

TEST_F(ZebLoadIndicatorTest, DarkSchemeLeavesTheUnfilledPartBlack) {
  // Set before the bar is built and painted; TearDown() returns to the light scheme.
  ApplyColorScheme(true);
  ZebDSPLoadIndicator bar(nullptr);
  bar.resize(200, 24);
  bar.SetLoad(2, 10000);
  bar.setText(QString());
  EXPECT_EQ(QColor(PixelAt(bar, 196, 3)), QColor(Qt::black));
  // darker(170) divides the brightness by 1.7, so the green channel drops from 255 to 150.
  EXPECT_EQ(QColor(PixelAt(bar, 3, 3)), QColor(0, 255, 0).darker(170));
  EXPECT_EQ(QColor(PixelAt(bar, 199, 23)), QColor(Qt::black));
}

TEST_F(ZebLoadIndicatorTest, DSPTextShortensStepByStepAsTheBarNarrows) {
  ZebDSPLoadIndicator bar(nullptr);
  bar.resize(400, 24);
  bar.show();  // resizing a shown bar re-runs the text
  // Indices count from 0 and the text from 1, so index 11 reads "DSP 12".
  bar.SetLoad(11, 20000);
  const QString steps[] = {QStringLiteral("DSP 12: 100% load"), QStringLiteral("DSP 12: 100%"),
                           QStringLiteral("DSP 12"), QStringLiteral("12")};
  for (const QString& step : steps) {
    SCOPED_TRACE(step.toStdString());
    // Ten pixels beyond the text's own width let this step fit while the longer ones still do not.
    // Widths come from the bar's own font, so the test does not depend on the installed fonts.
    bar.resize(GetCachedTextWidth(bar.fontMetrics(), step) + 10, 24);
    EXPECT_EQ(bar.text(), step);
    // The tool tip keeps the percentage even when the bar has room for the number alone.
    EXPECT_EQ(bar.toolTip(), QStringLiteral("DSP 12: 100%"));
  }
  bar.resize(4, 24);
  EXPECT_EQ(bar.text(), QStringLiteral("12"));  // nothing fits: the shortest
}

TEST_F(ZebLoadIndicatorTest, BusBarShowsCountsOverCapacityAndTurnsRedAboveIt) {
  ZebHSBLoadIndicator bar(nullptr, 280, QStringLiteral("Primary HSB Channels"));
  bar.resize(600, 24);
  bar.show();
  // One channel above capacity: 281 / 280 is just over 1.
  bar.SetLoad(0, 281);
  EXPECT_EQ(bar.text(), QStringLiteral("281/280 Primary HSB Channels"));
  EXPECT_EQ(bar.toolTip(), QStringLiteral("281/280 Primary HSB Channels"));
  bar.resize(GetCachedTextWidth(bar.fontMetrics(), QStringLiteral("281/280")) + 10, 24);
  EXPECT_EQ(bar.text(), QStringLiteral("281/280"));
  // The bus bars turn red above full (their threshold is 1), yellow at full.
  EXPECT_EQ(ZebLoadIndicator::GetBarColor(bar.GetFraction(), 1.0f), QColor(255, 0, 0));
  // Exactly full is a fraction of 1, which is not above the threshold, so the bar stays yellow.
  bar.SetLoad(0, 280);
  EXPECT_EQ(ZebLoadIndicator::GetBarColor(bar.GetFraction(), 1.0f), QColor(255, 255, 0));
}

TEST_F(ZebLoadIndicatorTest, PanelFillsRowsOfFourAndDropsEmptiedRows) {
  ZebLoadPanel panel(nullptr);
  // The first two numbers are primary and other channels: the primary bar shows 16, the total bar
  // 16 + 8 = 24. The pairs are DSP index and load units. DSP 33 gets a bar although its load is 0,
  // and the fifth bar opens a second row.
  panel.SetLoads(16, 8, {{32, 100}, {33, 0}, {34, 5000}, {35, 20000}, {36, 22001}});
  ASSERT_EQ(panel.GetDSPBars().size(), 5);
  ASSERT_EQ(panel.GetDSPRows().size(), 2);
  EXPECT_EQ(panel.GetDSPRows()[0]->layout()->count(), 4);
  EXPECT_EQ(panel.GetDSPRows()[1]->layout()->count(), 1);
  EXPECT_EQ(panel.GetDSPBars()[4]->GetIndex(), 36);
  EXPECT_EQ(panel.GetDSPBars()[4]->GetValue(), 22001u);
  EXPECT_EQ(panel.GetPrimaryBar()->GetValue(), 16u);
  EXPECT_EQ(panel.GetTotalBar()->GetValue(), 24u);
  EXPECT_EQ(panel.GetTotalBar()->GetCapacity(), 400u);

  // The same panel is reused: without the fifth bar the second row is empty and must go, not stay
  // behind as a gap.
  panel.SetLoads(16, 8, {{32, 100}, {33, 0}, {34, 5000}, {35, 20000}});
  EXPECT_EQ(panel.GetDSPBars().size(), 4);
  EXPECT_EQ(panel.GetDSPRows().size(), 1);
  panel.SetLoads(0, 0, {});
  EXPECT_TRUE(panel.GetDSPBars().isEmpty());
  EXPECT_TRUE(panel.GetDSPRows().isEmpty());
  // A panel that has been emptied completely must still be able to start a new row.
  panel.SetLoads(0, 0, {{40, 1}});
  EXPECT_EQ(panel.GetDSPRows().size(), 1);
}

TEST_F(ZebLoadIndicatorTest, PanelRefreshTakesTheOwnersDSPIDsInAscendingOrderWithTheirLoads) {
  msgkit_test::FakeConfigOwner owner;
  ZebIndexSet* dsps = owner.GetIndexSet(kIndexKindDSPIDs);
  // Claimed in descending order, so the ascending bars below cannot simply follow the order of the
  // claims.
  LoadTestDSPClaim later(dsps, 40);
  LoadTestDSPClaim earlier(dsps, 33);
  owner.loads[33] = 9040;
  owner.loads[40] = 1;
  ZebLoadPanel panel(nullptr);
  // With no pages given, the loads can come only from the owner.
  panel.Refresh(owner, {});
  ASSERT_EQ(panel.GetDSPBars().size(), 2);
  EXPECT_EQ(panel.GetDSPBars()[0]->GetIndex(), 33);
  EXPECT_EQ(panel.GetDSPBars()[0]->GetValue(), 9040u);
  EXPECT_EQ(panel.GetDSPBars()[1]->GetIndex(), 40);
  // One unit of 20000 is 0.005%, which shows as 0%.
  EXPECT_EQ(panel.GetDSPBars()[1]->toolTip(), QStringLiteral("DSP 41: 0%"));
}

// Every card kind that loads a DSP in its own way (channel rows, processing and expansion
// modules, playback, room acoustics with its unit load, loopback, the templates' layouts):
// the one walk must give each DSP the sum that asking every page for that DSP gives.
TEST_F(ZebLoadIndicatorTest, OnePassRefreshGivesEachDSPThePagesSumOverEveryCardKind) {
  msgkit_test::FakeConfigOwner owner;
  // One list per frame; the pairs are slot and card type.
  const std::vector<std::vector<std::pair<int32_t, int32_t>>> frameCards = {
      {{0, 12}, {1, 11}, {2, 13}, {4, 15}, {5, 9}, {6, 19}, {8, 23}},
      {{0, 10}, {1, 30}, {2, 35}, {4, 15}, {5, 18}, {6, 28}},
      {{0, 36}, {1, 34}, {2, 37}, {3, 14}, {4, 17}},
  };
  std::vector<std::unique_ptr<ZebFrame>> frames;
  QList<ZebConfigDisplay*> pages;
  // Four more frames follow the listed ones and take templates 1 to 4: with three lists, f = 3
  // gives template 1 and f = 6 gives template 4.
  for (size_t f = 0; f < frameCards.size() + 4; ++f) {
    frames.push_back(std::make_unique<ZebFrame>(nullptr, &owner, int32_t(f), QStringLiteral("Frame %1").arg(f + 1)));
    Message empty;
    frames.back()->RestoreFromMessage(empty, false);
    if (f < frameCards.size()) {
      for (const auto& [slot, type] : frameCards[f]) frames.back()->GetSlots()[slot]->SelectCardType(type);
    } else {
      frames.back()->ApplyTemplate(int32_t(f - frameCards.size()) + 1);
    }
    pages.append(frames.back().get());
  }
  // Read only after all frames are filled, since their cards claim the DSP IDs.
  const std::vector<int32_t> dsps = owner.GetIndexSet(kIndexKindDSPIDs)->GetClaimedIndices();
  ASSERT_GE(dsps.size(), 8u);
  int32_t primary = 0;
  int32_t other = 0;
  // Each call adds to the running counts, so they start at 0 and are not reset between pages.
  for (ZebConfigDisplay* page : pages) page->CountChannels(primary, other);
  // The reference result: every page is asked for every DSP, and the sums go to the fake owner,
  // from which Refresh() takes them.
  for (int32_t dsp : dsps) {
    int32_t sum = 0;
    for (ZebConfigDisplay* page : pages) sum += page->GetDSPLoad(dsp);
    owner.loads[dsp] = sum;
  }
  ZebLoadPanel perDSP(nullptr);
  perDSP.Refresh(owner, pages);
  ZebLoadPanel onePass(nullptr);
  // This panel gets only the index set and the pages, so it cannot pick up the sums stored in the
  // owner.
  onePass.RefreshFromPages(*owner.GetIndexSet(kIndexKindDSPIDs), pages);

  EXPECT_EQ(onePass.GetPrimaryBar()->GetValue(), uint32_t(primary));
  EXPECT_EQ(onePass.GetTotalBar()->GetValue(), uint32_t(primary + other));
  // Equal sizes are required before the loop, which indexes both lists with one counter.
  ASSERT_EQ(onePass.GetDSPBars().size(), perDSP.GetDSPBars().size());
  // Counts bars with a real load; otherwise two panels full of zeros would agree and prove
  // nothing.
  int32_t loaded = 0;
  for (qsizetype k = 0; k < onePass.GetDSPBars().size(); ++k) {
    SCOPED_TRACE(onePass.GetDSPBars()[k]->GetIndex());
    EXPECT_EQ(onePass.GetDSPBars()[k]->GetIndex(), perDSP.GetDSPBars()[k]->GetIndex());
    EXPECT_EQ(onePass.GetDSPBars()[k]->GetValue(), perDSP.GetDSPBars()[k]->GetValue());
    loaded += onePass.GetDSPBars()[k]->GetValue() > 0 ? 1 : 0;
  }
  EXPECT_GE(loaded, 4) << "the layouts load several DSPs";
}

}  // namespace
}  // namespace msgkit
