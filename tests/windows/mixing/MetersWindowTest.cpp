// MetersWindowTest.cpp — the meters windows' state and Display switches, dB scale, peak labels, tablet colours and label refits.
#include "windows/mixing/MetersWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/MappingTestSupport.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/LabelledDecibelsMeterWidget.h"
#include "widgets/PageGroupView.h"
#include "widgets/AxisLabelsWidget.h"
#include "windows/mixing/MetersHeaderStrip.h"
#include "windows/mixing/MetersView.h"
#include "windows/mixing/TabletControlsView.h"

#include <QAction>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace msgkit {
namespace {

using namespace component;
using testkit::ConfigOf;
using Item = MetersWindow::DisplayItem;

class MetersWindowTest : public ::testing::Test {
 protected:
  // Later steps depend on both checks, hence ASSERT: widgets need the application, and windows
  // must be opened with HOME pointing at the temporary folder.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-meters", "HOME"), 0);  // HOME comes back when the folder goes
  }
  // Takes the state by value because the window's type code is written into it below. The caller's
  // message keeps its own what code and can be used for several windows.
  template <class Window>
  std::unique_ptr<Window> Open(Message state = Message()) {
    auto window = std::make_unique<Window>(Queue<String>(), 0xFFFFFFFFu);
    window->SetHostDaemonPort(1);  // nobody there
    window->SetConnectionMaster(&pool_);
    window->InitializeWindow();
    // The type is known once the window exists, so it is stamped here, just before the restore.
    // This lets tests build states without naming a type code.
    state.what = window->GetWindowType();
    uint32_t mode = 0;
    // EXPECT, not ASSERT, because the function returns a value; a failed restore is reported and
    // the window is still handed back.
    EXPECT_EQ(window->RestoreState(state, mode), 0);
    return window;
  }
  // Shown with `channels` inputs configured.
  std::unique_ptr<InputMetersWindow> ShowInputs(int16_t channels, const Message& state = Message()) {
    // The window is sized and shown, and its events processed, before the configuration arrives.
    // The second event pass lets the view build its columns.
    auto window = Open<InputMetersWindow>(state);
    window->resize(900, 500);
    window->show();
    QCoreApplication::processEvents();
    // The range is inclusive: 8 channels give inputs 0..7. The update is delivered directly to the
    // view because no daemon answers.
    window->GetView()->ControlPointValueUpdated(FrameConfigAddress(), ConfigOf({{kInput, 0, int16_t(channels - 1)}}));
    QCoreApplication::processEvents();
    return window;
  }
  // Declared before the pool, so it is destroyed after it. Both outlive the windows that the test
  // bodies own.
  msgkit_test::ScopedTemporaryFolder home_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
};

TEST_F(MetersWindowTest, EmptyStateGivesTheDefaultsAndSavesThemBack) {
  struct Row {
    const char* name;
    std::unique_ptr<MetersWindow> window;
    uint32_t type;
    bool aux;
  };
  // The three windows live together in this array, each restored from an empty message. `aux`
  // marks the one that has the two extra switches.
  Row rows[] = {{"inputs", Open<InputMetersWindow>(), MakeTypeCode("ovwH"), false},
                {"outputs", Open<OutputMetersWindow>(), MakeTypeCode("ovwI"), false},
                {"auxes", Open<AuxOutMetersWindow>(), MakeTypeCode("ovwJ"), true}};
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    MetersWindow& window = *row.window;
    EXPECT_EQ(window.GetWindowType(), row.type);
    const MetersView& view = *window.GetView();
    EXPECT_TRUE(view.ShowsLevels());
    EXPECT_TRUE(view.ShowsCompression());
    EXPECT_TRUE(view.ShowsPeakHold());
    EXPECT_FALSE(view.ShowsPeakText());
    EXPECT_TRUE(view.ShowsLabels());
    EXPECT_FALSE(view.IsTabletMode());
    EXPECT_TRUE(window.GetTabletControls()->isHidden());
    EXPECT_TRUE(window.GetPageGroupView()->isHidden());
    EXPECT_EQ(window.GetTabletControls()->GetMode(), 0);
    // 1'200'000 microseconds is a hold of 1.2 seconds. The same number is expected under "mtv_pk"
    // in the saved state below.
    EXPECT_EQ(view.GetPeakHoldDuration(), 1'200'000u);
    EXPECT_EQ(window.GetDisplayAction(Item::kAux) != nullptr, row.aux);
    EXPECT_EQ(view.GetMeterAddress(), ControlPointAddress(window.GetKind()));

    Message saved;
    // Saving right after an empty restore must write the defaults out explicitly, so a saved state
    // does not depend on what a missing key means.
    ASSERT_EQ(window.SaveState(saved), 0);
    const std::pair<const char*, bool> keys[] = {{"mt_sl", true}, {"mt_sc", true}, {"mt_sh", true},
                                                 {"mt_sv", false}, {"mt_sb", true}, {"mt_st", false},
                                                 {"mt_sp", false}, {"mt_ax", true}, {"mt_pf", false}};
    for (const auto& [key, expected] : keys) {
      // Starts as the opposite of the expected value, so a read that reports success without
      // writing `on` fails the comparison.
      bool on = !expected;
      const bool present = saved.ReadBool(key, on) == 0;
      const bool auxKey = std::string(key) == "mt_ax" || std::string(key) == "mt_pf";
      // "mt_ax" and "mt_pf" must be present for the aux window and absent for the other two; the
      // remaining keys are present in all three. For inputs and "mt_ax", `auxKey` is true and
      // `aux` false, so `present` must be false.
      EXPECT_EQ(present, !auxKey || row.aux) << key;
      if (present) EXPECT_EQ(on, expected) << key;
    }
    int64_t micros = 0;
    EXPECT_EQ(saved.ReadInt64("mtv_pk", micros), 0);
    EXPECT_EQ(micros, 1'200'000);
    // The tablet row keeps its settings in a nested message of its own, under "mt_tc".
    MessageRef tablet;
    ASSERT_EQ(saved.ReadMessage("mt_tc", tablet), 0);
    int32_t mode = -1;
    EXPECT_EQ(tablet->ReadInt32("tcv_mode", mode), 0);
    EXPECT_EQ(mode, 0);
  }
}

TEST_F(MetersWindowTest, WindowStretchesItsMetersInsteadOfCappingItsSize) {
  // One channel is the case where a view sized by its content would be narrowest; eight fill a
  // page.
  for (int16_t channels : {int16_t(1), int16_t(8)}) {
    SCOPED_TRACE(channels);
    auto window = ShowInputs(channels);
    QCoreApplication::processEvents();
    // QWIDGETSIZE_MAX is Qt's value for no maximum, so the view must not have set a limit of its
    // own.
    EXPECT_EQ(window->GetView()->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_GE(window->maximumWidth(), 560);
    window->resize(1200, 700);
    QCoreApplication::processEvents();
    // The window grew from 900 to 1200 pixels wide. A view wider than 1000 has followed it beyond
    // its former width.
    EXPECT_GT(window->GetView()->width(), 1000);
  }
}

TEST_F(MetersWindowTest, RestoredStateSetsSwitchesTabletAndAClampedPeakHold) {
  struct Row {
    const char* name;
    int64_t stored;
    uint64_t applied;
  };
  // A stored hold inside the limits is applied as it is: 250'000 stays 250'000. Below zero it
  // becomes 0, so -5 does not wrap to a huge unsigned duration, and 700'000'000'000 is cut to the
  // upper limit of 604'800'000.
  const Row rows[] = {{"250 ms", 250'000, 250'000}, {"negative", -5, 0}, {"too long", 700'000'000'000, 604'800'000}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Message state;
    ASSERT_EQ(state.AppendInt64("mtv_pk", row.stored), 0);
    // Tablet mode on and compression off are both the reverse of the defaults, so the checks below
    // can pass only if the stored values were read.
    ASSERT_EQ(state.AppendBool("mt_st", true), 0);
    ASSERT_EQ(state.AppendBool("mt_sc", false), 0);
    MessageRef tablet = GetMessageFromPool(0);
    ASSERT_EQ(tablet->AppendInt32("tcv_mode", 3), 0);
    ASSERT_EQ(state.AppendMessage("mt_tc", tablet), 0);
    auto window = Open<OutputMetersWindow>(state);
    EXPECT_EQ(window->GetView()->GetPeakHoldDuration(), row.applied);
    // One stored switch, "mt_st", has two effects: it shows the tablet row and puts the view into
    // tablet mode.
    EXPECT_FALSE(window->GetTabletControls()->isHidden());
    EXPECT_TRUE(window->GetView()->IsTabletMode());
    EXPECT_FALSE(window->GetView()->ShowsCompression());
    EXPECT_EQ(window->GetTabletControls()->GetMode(), 3);
  }
}

TEST_F(MetersWindowTest, AuxWindowPagesWhatItsTwoSwitchesChoose) {
  auto window = Open<AuxOutMetersWindow>();
  struct Row {
    bool aux;
    bool listen;
    ControlPointAddress paged;
  };
  // The paged address follows from the two switches: both on pages Aux Listen, one alone pages its
  // own kind, and neither gives an empty address.
  const Row rows[] = {{true, true, ControlPointAddress(kAux, kListen)},
                      {true, false, ControlPointAddress(kAux)},
                      {false, true, ControlPointAddress(kListen)},
                      {false, false, ControlPointAddress()}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.aux) + std::to_string(row.listen));
    // setChecked() does not emit triggered(), so these two calls only put the switches into the
    // row's position.
    window->GetDisplayAction(Item::kAux)->setChecked(row.aux);
    window->GetDisplayAction(Item::kListen)->setChecked(row.listen);
    // Two triggers run the handler twice and bring the switch back to the row's value. With listen
    // true it goes false, then true, and the address is read in that final state.
    window->GetDisplayAction(Item::kListen)->trigger();  // the user's pick toggles it once more
    window->GetDisplayAction(Item::kListen)->trigger();
    EXPECT_EQ(window->GetView()->GetMeterAddress(), row.paged);
  }
  // Listen meters are aux meters at the listed indices.
  window->show();
  // Listen covers indices 2..3 and Aux 0..7, so an address built from the column number instead of
  // the listed index would give 0 and fail below.
  window->GetView()->ControlPointValueUpdated(FrameConfigAddress(), ConfigOf({{kListen, 2, 3}, {kAux, 0, 7}}));
  // The last row left both switches off, so the view now pages Listen alone. UpdateDisplaySettings
  // applies the change, since setChecked() does not act as a user's pick.
  window->GetDisplayAction(Item::kListen)->setChecked(true);
  window->UpdateDisplaySettings();
  QCoreApplication::processEvents();
  ASSERT_GT(window->GetView()->GetNumStrips(), 0u);
  MetersColumn* column = window->GetView()->GetColumn(0);
  ASSERT_NE(column, nullptr);
  // Column 0 shows the first listen index, 2, and subscribes to the meter under kAux, not under
  // kListen.
  EXPECT_EQ(column->GetMeter()->GetSubscribedAddress(), ControlPointAddress(kAux, kMeter, 2));
}

// Each scale mark sits where the example meter draws that level, in every display mode
// that moves the meter's bar: peak text above it, tablet margins around it.
TEST_F(MetersWindowTest, ScaleBesideTheColumnsLinesUpWithTheMeterBars) {
  struct Row {
    const char* name;
    bool peakText;
    bool tablet;
  };
  const Row rows[] = {{"plain", false, false}, {"peak text", true, false}, {"tablet", false, true}, {"both", true, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Peak text and tablet mode are stored in the state, so the window opens in the row's display
    // mode and the first layout already includes them.
    Message state;
    ASSERT_EQ(state.AppendBool("mt_sv", row.peakText), 0);
    ASSERT_EQ(state.AppendBool("mt_st", row.tablet), 0);
    auto window = ShowInputs(8, state);
    MetersView& view = *window->GetView();
    ASSERT_EQ(view.GetNumStrips(), 8u);
    QCoreApplication::processEvents();
    MetersHeaderStrip* header = view.GetHeader();
    ASSERT_NE(header, nullptr);
    // The scale takes its geometry from the first column, so that column's meter is the one to
    // compare with.
    EXPECT_EQ(header->GetExample(), view.GetColumn(0));
    QWidget* scale = header->GetScale();
    const LabelledDecibelsMeterWidget* meter = view.GetColumn(0)->GetMeter();
    // In front of the columns, on the black of the view.
    EXPECT_LT(header->mapToGlobal(QPoint(0, 0)).x(), view.GetColumn(0)->mapToGlobal(QPoint(0, 0)).x());
    EXPECT_EQ(scale->grab().toImage().pixelColor(0, 0), QColor(Qt::black));
    const auto labels = header->GetScale()->ComputeLabelRects();
    ASSERT_GE(labels.size(), 4u);
    // Label rectangles are relative to the scale and mark positions relative to the meter, so the
    // two are joined through global coordinates. With the meter's top at 130 and the scale's at
    // 110 the offset is 20, and a mark 50 pixels down the meter belongs at 70 on the scale.
    const int meterTop = meter->mapToGlobal(QPoint(0, 0)).y() - scale->mapToGlobal(QPoint(0, 0)).y();
    // Counts the labels that were compared, since the loop skips some.
    int checked = 0;
    for (const auto& [rect, text] : labels) {
      // Marks pushed inside the scale at its ends are not where the level is.
      if (rect.top() == 0 || rect.bottom() == scale->height() - 1) continue;
      QString meterText;
      int32_t position = -1;
      // Walks the meter's marks by index until the text matches or GetLabelInfo returns an error,
      // which is how the list ends. `position` then belongs to the matching mark.
      for (int32_t i = 0; meter->GetLabelInfo(nullptr, 1, i, meter->height(), meterText, position) == 0; ++i) {
        if (meterText == text) break;
      }
      // Fatal when no mark of the meter has this text, because `position` would then say nothing
      // about the label.
      ASSERT_EQ(meterText, text);
      // One pixel of tolerance, as QRect::center() rounds to whole pixels.
      EXPECT_NEAR(rect.center().y(), meterTop + position, 1) << text.toStdString();
      ++checked;
    }
    // Without this the test would pass when the labels were skipped as pushed to the ends.
    EXPECT_GE(checked, 3);
  }
}

// F8 pages eight meters on, F7 back; other function keys leave the page alone.
TEST_F(MetersWindowTest, F7AndF8PageEightMetersAtATime) {
  // 20 inputs at eight to a page give pages that start at 0, 8 and 16.
  auto window = ShowInputs(20);
  MetersView& view = *window->GetView();
  ASSERT_EQ(view.GetNumStrips(), 8u);
  struct Row {
    const char* name;
    Qt::Key key;
    int16_t first;
  };
  // Each row continues from the page the previous one left. The second F8 lands on 16 although
  // just inputs 16..19 remain: the page is not pulled back to 12 to stay full.
  const Row rows[] = {{"F8", Qt::Key_F8, 8}, {"F8 again", Qt::Key_F8, 16}, {"F6 is not the meters' key", Qt::Key_F6, 16},
                      {"F7", Qt::Key_F7, 8}, {"F7 again", Qt::Key_F7, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTest::keyClick(window.get(), row.key);
    // Paging may take several event passes, so the address is polled for up to ten seconds.
    // steady_clock keeps the limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (view.GetColumn(0)->GetMeter()->GetSubscribedAddress() != ControlPointAddress(kInput, kMeter, row.first) &&
           std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Repeats the loop's condition as a check, because the loop also ends when the deadline
    // passes.
    EXPECT_EQ(view.GetColumn(0)->GetMeter()->GetSubscribedAddress(), ControlPointAddress(kInput, kMeter, row.first));
  }
}

TEST_F(MetersWindowTest, PeakLabelShowsTheHeldPeakOnlyWithPeakHoldAndText) {
  Message state;
  ASSERT_EQ(state.AppendBool("mt_sv", true), 0);
  auto window = ShowInputs(8, state);
  ASSERT_EQ(window->GetView()->GetNumStrips(), 8u);
  MetersColumn* column = window->GetView()->GetColumn(0);
  ASSERT_NE(column, nullptr);
  EXPECT_EQ(column->GetMeter()->GetSubscribedAddress(), ControlPointAddress(kInput, kMeter, 0));
  struct Row {
    float peak;
    const char* text;
  };
  // The text is the peak rounded to whole decibels, blank at -90 and below. The limit applies to
  // the value before rounding: -89.6 still shows "-90", while exactly -90.0 shows nothing.
  for (const Row& row : {Row{-12.4f, "-12"}, Row{-89.6f, "-90"}, Row{-90.0f, ""}, Row{-120.0f, ""}, Row{3.0f, "3"}}) {
    SCOPED_TRACE(row.text);
    column->PeakValueChanged(row.peak);
    EXPECT_EQ(column->GetPeakLabel()->text().toStdString(), row.text);
  }
  struct Visible {
    bool peakHold;
    bool peakText;
    bool shown;
  };
  // The label needs both switches; turning off either one hides it.
  for (const Visible& v : {Visible{true, true, true}, Visible{false, true, false}, Visible{true, false, false}}) {
    window->GetDisplayAction(Item::kPeakHold)->setChecked(v.peakHold);
    window->GetDisplayAction(Item::kPeakText)->setChecked(v.peakText);
    window->UpdateDisplaySettings();
    // isHidden() reports the label's own hidden flag, so the result does not depend on whether its
    // parents are on screen.
    EXPECT_EQ(!column->GetPeakLabel()->isHidden(), v.shown) << v.peakHold << v.peakText;
  }
  // Font pixel size: container width / columns / 2, within 8..35.
  const int pixel = column->GetPeakLabel()->font().pixelSize();
  // By that formula a 900-pixel container with 8 columns gives 900 / 8 / 2 = 56, which the upper
  // limit cuts to 35.
  EXPECT_GE(pixel, 8);
  EXPECT_LE(pixel, 35);
}

TEST_F(MetersWindowTest, TabletModeColoursColumnsAndWatchesMuteAndIsolateOnlyWhileOn) {
  auto window = ShowInputs(4);
  MetersColumn* column = window->GetView()->GetColumn(1);
  ASSERT_NE(column, nullptr);
  // Tablet mode off: neither is subscribed.
  EXPECT_NE(column->GetMuteSubscriber().GetFlags() & 1, 0);
  // Bit 0 of the flags is set while a subscriber is switched off. Once tablet mode is on, the
  // flags must be 0 altogether.
  EXPECT_NE(column->GetIsolateSubscriber().GetFlags() & 1, 0);
  window->GetDisplayAction(Item::kTablet)->setChecked(true);
  window->UpdateDisplaySettings();
  EXPECT_EQ(column->GetMuteSubscriber().GetFlags(), 0);
  EXPECT_EQ(column->GetIsolateSubscriber().GetFlags(), 0);
  // Column 1 of the first page is input 1, so both subscribers carry index 1.
  EXPECT_EQ(column->GetMuteSubscriber().GetSubscribedAddress(), ControlPointAddress(kInput, kMute, 1));
  EXPECT_EQ(column->GetIsolateSubscriber().GetSubscribedAddress(), ControlPointAddress(kInput, kIsolate, 1));
  struct Row {
    const char* name;
    ControlPointValue mute;
    ControlPointValue isolate;
    QColor color;
  };
  // Types count as well as values: mute must be a bool and isolate a nonzero int32. An int32 1 for
  // mute leaves the column black, and so does a bool true for isolate.
  const Row rows[] = {{"both", ControlPointValue(true), ControlPointValue(int32_t(2)), QColor(Qt::white)},
                      {"mute", ControlPointValue(true), ControlPointValue(int32_t(0)), QColor(Qt::red)},
                      {"isolate", ControlPointValue(false), ControlPointValue(int32_t(1)), QColor(Qt::yellow)},
                      {"neither", ControlPointValue(false), ControlPointValue(true), QColor(Qt::black)},
                      {"mute not bool", ControlPointValue(int32_t(1)), ControlPointValue(int32_t(0)), QColor(Qt::black)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both values are sent for each row, so nothing carries over from the row before. The column
    // tells them apart by address.
    column->ControlPointValueUpdated(ControlPointAddress(kInput, kMute, 1), row.mute);
    column->ControlPointValueUpdated(ControlPointAddress(kInput, kIsolate, 1), row.isolate);
    EXPECT_EQ(column->palette().color(QPalette::Window), row.color);
  }
  // A meter click reaches the tablet row with the column's channel.
  QSignalSpy shown(window->GetTabletControls(), &TabletControlsView::ShowWindowForTablet);
  // Emits the meter's signal directly in place of a mouse click, which tests the path from the
  // column to the tablet row without depending on pixel positions.
  Q_EMIT column->GetMeter()->MeterClicked();
  // Exactly one request per click. The check is fatal because the recorded arguments are read
  // next: the type code of the window to open, then channel 1.
  ASSERT_EQ(shown.count(), 1);
  EXPECT_EQ(shown[0][0].value<uint32_t>(), MakeTypeCode("ovw5"));
  EXPECT_EQ(shown[0][1].value<int16_t>(), 1);
  window->GetDisplayAction(Item::kTablet)->setChecked(false);
  window->UpdateDisplaySettings();
  // Turning tablet mode off must switch the subscription off again, not just reset the colours.
  EXPECT_NE(column->GetMuteSubscriber().GetFlags() & 1, 0);
}

TEST_F(MetersWindowTest, LabelRefitRunsAtMostOncePerTenthOfASecond) {
  auto window = ShowInputs(8);
  MetersView* view = window->GetView();
  uint64_t now = CurrentRunTimeMicros() + 1'000'000'000;  // past any deadline taken before
  // The clock reads `now` by reference, so the loop moves the view's time by hand and the test
  // does not wait in real time.
  view->SetRefitClock([&now] { return now; });
  QCoreApplication::processEvents();
  // Counted after an event pass, so refits still pending from opening the window are not charged
  // to the loop.
  const uint64_t before = view->GetLabelRefitCount();
  // Two seconds of resizes and text changes, one every 5 ms.
  for (int i = 0; i < 400; ++i) {
    // 400 steps of 5'000 microseconds add up to two seconds, or 20 steps to each tenth of a
    // second.
    now += 5'000;
    // The width runs from 700 to 896 in steps of 4 and then starts over, so it differs from the
    // previous one at each step and causes a real resize.
    window->resize(700 + (i % 50) * 4, 500);
    view->InvalidateCellFontSize();
    // Runs the timer's check directly on each pass, so it is the deadline, not the pace of a real
    // timer, that holds the refits back.
    view->DoCellResizeCheckTimer();
    QCoreApplication::processEvents();
  }
  const uint64_t refits = view->GetLabelRefitCount() - before;
  // The lower bound shows that refits go on during a steady stream of changes and are not put off
  // until it ends.
  EXPECT_GE(refits, 10u);
  // Two seconds hold 20 intervals of 100 ms, plus one refit at the start: 21. A refit on each step
  // would give 400.
  EXPECT_LE(refits, 21u);  // one per 100 ms deadline
}

}  // namespace
}  // namespace msgkit
