// AmbraWindowTest.cpp — the Ambra window: saved sections, Display switches reaching every column, paging, input choice.
#include "windows/mixing/AmbraWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/MappingTestSupport.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/DelayFaderWidget.h"
#include "windows/mixing/AmbraERDampingDisplayWidget.h"

#include <QAction>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace msgkit {
namespace {

using namespace component;
using testkit::ConfigOf;

// Tests the window without a daemon: the fixture opens it against a port where nobody listens,
// restores a state message and hands frame configurations straight to the view. Restored flags set
// the Display actions, the view's settings follow them, and SaveState writes them back under the
// same keys. Columns appear some time after a configuration arrives, so tests that look at them
// wait first. HOME points to a temporary folder for the length of each test.
class AmbraWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-ambra", "HOME"), 0);  // HOME comes back when the folder goes
  }

  // Takes the state by value, so stamping the type code on it below leaves the caller's message as
  // it was. The default empty message stands for a window with nothing saved.
  std::unique_ptr<AmbraWindow> Open(Message state = Message()) {
    auto window = std::make_unique<AmbraWindow>(Queue<String>(), 0xFFFFFFFFu);
    window->SetHostDaemonPort(1);  // nobody there
    // The window gets a pointer to the fixture's pool and must be gone before the fixture is; a
    // unique_ptr local to the test body sees to that.
    window->SetConnectionMaster(&pool_);
    window->InitializeWindow();
    state.what = window->GetWindowType();
    uint32_t mode = 0;
    EXPECT_EQ(window->RestoreState(state, mode), 0);
    return window;
  }

  // Shown with Ambra units 0..units-1 configured.
  std::unique_ptr<AmbraWindow> ShowUnits(int16_t units, const Message& state = Message()) {
    auto window = Open(state);
    window->resize(1800, 750);
    window->show();
    QCoreApplication::processEvents();
    // The range is inclusive, so 3 units give 0 .. 2 and units has to be at least 1.
    window->GetView()->ControlPointValueUpdated(FrameConfigAddress(), ConfigOf({{kAmbra, 0, int16_t(units - 1)}}));
    // Returns at the first strip and does not wait for the rest, so callers can count on one
    // column and no more.
    EXPECT_TRUE(msgkit_test::WaitForGui([&] { return window->GetView()->GetNumStrips() > 0; }, 5000));
    return window;
  }

  // Members are destroyed in reverse order, so the pool goes before HOME is put back and the
  // folder removed.
  msgkit_test::ScopedTemporaryFolder home_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
};

TEST_F(AmbraWindowTest, MissingStateShowsEverySectionAndSavesThemBack) {
  auto window = Open();
  EXPECT_EQ(window->GetWindowType(), MakeTypeCode("ovw="));
  QSize size;
  window->GetDefaultSize(size);
  EXPECT_EQ(size, QSize(600, 750));
  const char* texts[] = {"Show Graphs", "Show Channel Assignments", "Show ER Delays"};
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(texts[i]);
    ASSERT_NE(window->GetShowAction(i), nullptr);
    EXPECT_EQ(window->GetShowAction(i)->text().toStdString(), texts[i]);
    EXPECT_TRUE(window->GetShowAction(i)->isChecked());
  }
  Message saved;
  ASSERT_EQ(window->SaveState(saved), 0);
  for (const char* key : {"vr_sg", "vr_sc", "vr_dl"}) {
    // Starts as the opposite of the expected value, so an output that was never filled in cannot
    // pass.
    bool on = false;
    EXPECT_EQ(saved.ReadBool(key, on), 0) << key;
    EXPECT_TRUE(on) << key;
  }
}

TEST_F(AmbraWindowTest, SavedSectionsComeBackAndReachTheView) {
  struct Row {
    const char* key;
    bool graphs, channels, delays;
  };
  // Each row stores one key as false and leaves the other two out. That checks that the flag lands
  // on its own setting and that absent keys default to on: vr_sc must give graphs on, channels
  // off, delays on.
  const Row rows[] = {{"vr_sg", false, true, true}, {"vr_sc", true, false, true}, {"vr_dl", true, true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    Message state;
    ASSERT_EQ(state.AppendBool(row.key, false), 0);
    auto window = Open(state);
    // The window is never shown in this test, so restoring the state has to reach the view by
    // itself.
    const AmbraShowSettings& show = window->GetView()->GetShowSettings();
    EXPECT_EQ(show.graphs, row.graphs);
    EXPECT_EQ(show.channels, row.channels);
    EXPECT_EQ(show.delays, row.delays);
    Message saved;
    ASSERT_EQ(window->SaveState(saved), 0);
    bool on = true;
    ASSERT_EQ(saved.ReadBool(row.key, on), 0);
    EXPECT_FALSE(on);
  }
}

TEST_F(AmbraWindowTest, ShowGraphsOffHidesEveryColumnsGraphs) {
  auto window = ShowUnits(3);
  window->GetShowAction(0)->trigger();  // checked -> unchecked
  EXPECT_FALSE(window->GetView()->GetShowSettings().graphs);
  // With no columns the loop below would pass without checking anything.
  ASSERT_GT(window->GetView()->GetNumStrips(), 0u);
  for (uint32_t i = 0; i < window->GetView()->GetNumStrips(); ++i) {
    SCOPED_TRACE(i);
    auto* column = qobject_cast<AmbraColumn*>(window->GetView()->GetStrip(i));
    ASSERT_NE(column, nullptr);
    // isVisibleTo asks whether the widget would show if its frame did. Plain isVisible would also
    // be false for a frame hidden by the column's mode, and would then prove nothing about the
    // switch.
    EXPECT_FALSE(column->GetReverbGraphArea()->isVisibleTo(column->GetReverbFrame()));
    EXPECT_FALSE(column->GetDampingGraphBox()->isVisibleTo(column->GetERFrame()));
  }
  Message saved;
  ASSERT_EQ(window->SaveState(saved), 0);
  bool on = true;
  ASSERT_EQ(saved.ReadBool("vr_sg", on), 0);
  EXPECT_FALSE(on);
}

TEST_F(AmbraWindowTest, ColumnsFollowTheirUnitsAndAtMostEightShow) {
  auto window = ShowUnits(12);
  IPagerAxis* pager = window->GetView()->GetPrimaryPager();
  ASSERT_NE(pager, nullptr);
  // Puts the first column on unit 0, which the last check relies on.
  pager->SetFirstVisibleCellIndex(0);
  // Upper bounds, not exact counts, because ShowUnits may return before the remaining columns
  // exist. The 12 units exceed the limit of 8, so the cap is what holds the number down.
  EXPECT_LE(pager->GetNumVisibleCells(), 8u);
  EXPECT_LE(window->GetView()->GetNumStrips(), 8u);
  auto* first = qobject_cast<AmbraColumn*>(window->GetView()->GetStrip(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetDampingGraph()->GetUnit(), 0);
}

TEST_F(AmbraWindowTest, ChannelInputChoiceStepsThroughTheConfiguredInputs) {
  auto window = Open();
  // Built by hand because the inputs need a gap, with nothing between 3 and 8. The Ambra units are
  // mapped too, since the wait below looks for columns.
  ConfigRef config(new Config);
  IndexRangeSet inputs;
  ASSERT_EQ(inputs.AppendRange(IndexRange(0, 3)), 0);
  ASSERT_EQ(inputs.AppendRange(IndexRange(8, 8)), 0);
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kInput), inputs), 0);
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kAmbra), IndexRangeSet(IndexRange(0, 1))), 0);
  window->show();
  window->GetView()->ControlPointValueUpdated(FrameConfigAddress(), ControlPointValue(config));
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window->GetView()->GetNumStrips() > 0; }, 5000));
  const ControlPointValueNormalizerRef normalizer = window->GetView()->GetInputNormalizer();
  ASSERT_TRUE(normalizer);
  // Six choices lie evenly over 0 .. 1, position p at p / 5: 0.0 is -1 for no input, 0.8 is input
  // 3 and 1.0 is input 8. The fallback -99 differs from -1, so a failed conversion does not look
  // like no input.
  const int32_t want[] = {-1, 0, 1, 2, 3, 8};
  for (int32_t p = 0; p < 6; ++p) {
    EXPECT_EQ(normalizer->Denormalize(ControlPointValue(float(p) / 5.0f)).GetInt32(-99), want[p]) << p;
  }
  // Input 6 lies in the gap and lands on position 0, the same as no input; the fallback -1.0f
  // keeps a missing float from matching.
  EXPECT_FLOAT_EQ(normalizer->Normalize(ControlPointValue(int32_t(6))).GetFloat(-1.0f), 0.0f);  // unknown input
}

}  // namespace
}  // namespace msgkit
