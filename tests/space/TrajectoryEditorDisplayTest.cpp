// TrajectoryEditorDisplayTest.cpp — the trajectory editor's normalizers, axes, visible range, scroll bar, labels, saved range and picture.
#include "space/TrajectoryEditorWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "space/SpaceTestApplication.h"
#include "space/TrajectoryEditorNormalizers.h"
#include "space/TrajectoryEditorTestSupport.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::FeedTrajectory;
using msgkit_test::ShownEditor;
using msgkit_test::TrajectoryNodeRow;

// Floats of this size lie 64 apart. The week and the range limits near it in the tests below are
// multiples of 64, so they are held exactly.
constexpr float kWeek = 604800000.0f;
// A value delivered here, an int32 in milliseconds, moves the editor's playhead.
const ControlPointAddress kPlayerPosition(component::kBus, component::kTrajectory, component::kPosition, 0);

TEST(TrajectoryEditorDisplayTest, NormalizersConvertPositionsAndPercentTexts) {
  struct Row {
    const char* name;
    ControlPointValueNormalizerRef normalizer;
    // True sends in through Normalize, false through Denormalize, so one table covers both
    // directions.
    bool normalize;
    ControlPointValue in;
    ControlPointValue out;
  };
  // A pan v becomes (v + 1) / 2, and a position p becomes 2p - 1. A value that is not a float
  // counts as -1 before the formula runs, so it gives 0 one way and 2 * -1 - 1 = -3 the other.
  const ControlPointValueNormalizerRef pan = GetTEPanNormalizer();
  // Turns a fraction into a signed percent text and back. Reading accepts a number with or without
  // sign and percent mark and limits the result to -1 to 1; input without a number gives 0.
  const ControlPointValueNormalizerRef delta = GetDivergenceDeltaDisplayNormalizer();
  const Row rows[] = {
      {"PanLeftEdgeIsBottom", pan, true, ControlPointValue(-1.0f), ControlPointValue(0.0f)},
      {"PanCentreIsHalfway", pan, true, ControlPointValue(0.0f), ControlPointValue(0.5f)},
      {"PanRightEdgeIsTop", pan, true, ControlPointValue(1.0f), ControlPointValue(1.0f)},
      {"PanNonFloatCountsAsMinusOne", pan, true, ControlPointValue(int32_t(1)), ControlPointValue(0.0f)},
      {"PanPositionBack", pan, false, ControlPointValue(0.75f), ControlPointValue(0.5f)},
      {"PanNonFloatPositionBack", pan, false, ControlPointValue("x"), ControlPointValue(-3.0f)},
      {"QuarterShowsPlus", delta, true, ControlPointValue(0.25f), ControlPointValue("+25%")},
      {"NegativeShowsMinus", delta, true, ControlPointValue(-0.4f), ControlPointValue("-40%")},
      {"ZeroHasNoSign", delta, true, ControlPointValue(0.0f), ControlPointValue("0%")},
      {"NonFloatShowsZero", delta, true, ControlPointValue(int32_t(7)), ControlPointValue("0%")},
      {"SignedPercentReads", delta, false, ControlPointValue("+30%"), ControlPointValue(0.3f)},
      {"BareNumberReads", delta, false, ControlPointValue("30"), ControlPointValue(0.3f)},
      {"AboveHundredIsLimited", delta, false, ControlPointValue("250%"), ControlPointValue(1.0f)},
      {"BelowMinusHundredIsLimited", delta, false, ControlPointValue("-150%"), ControlPointValue(-1.0f)},
      {"TextWithoutNumberIsZero", delta, false, ControlPointValue("wide"), ControlPointValue(0.0f)},
      {"NonStringIsZero", delta, false, ControlPointValue(0.5f), ControlPointValue(0.0f)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ControlPointValue got = row.normalize ? row.normalizer->Normalize(row.in) : row.normalizer->Denormalize(row.in);
    // The type is checked first, with a fatal assertion, because it decides which getter the
    // comparison below may use.
    ASSERT_EQ(got.GetType(), row.out.GetType());
    if (row.out.GetType() == kValueTypeFloat) {
      EXPECT_FLOAT_EQ(got.GetFloat(), row.out.GetFloat());
    } else {
      EXPECT_STREQ(got.GetString(), row.out.GetString());
    }
  }
  EXPECT_EQ(pan->GetCategory(), -1);
  EXPECT_EQ(delta->GetCategory(), -1);
}

TEST(TrajectoryEditorDisplayTest, ValuesMapToRowsOfThePlot) {
  ShownEditor shown(400, 213);  // 200 plot rows below the 13-row strip
  TrajectoryEditorWidget& editor = shown.editor;
  struct Row {
    const char* name;
    int mode;
    float value;
    int32_t row;
  };
  // For pan and divergence the value goes to a position p from 0 to 1, drawn on row 12 + 200 * (1
  // - p). Pan 0 has p = 0.5 and lands on 112. The scale thus runs from row 12 at the top to 212.
  const Row rows[] = {
      {"LevelTopOfScale", 0, 10.0f, 12},       {"LevelBottomOfScale", 0, -90.0f, 212},
      {"PanRightAtTop", 1, 1.0f, 12},          {"PanCentreHalfway", 1, 0.0f, 112},
      {"PanLeftAtBottom", 1, -1.0f, 212},      {"DivergenceZeroHalfway", 2, 0.0f, 112},
      {"DivergenceFullAtTop", 2, 1.0f, 12},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    editor.SetViewModeInt(row.mode);
    EXPECT_EQ(editor.ValueToY(row.value), row.row);
  }
  editor.SetViewModeInt(1);
  // Reading a row starts at 13 and not at 12: pan 0 is drawn on row 112, but row 113 reads as 0.
  // Writing back a value read from its own drawn row therefore shifts it by one row, which is 0.01
  // for pan.
  EXPECT_FLOAT_EQ(editor.YToValue(13), 1.0f);
  EXPECT_FLOAT_EQ(editor.YToValue(113), 0.0f);
  editor.SetViewModeInt(0);
  // Between its two ends the level scale is checked for order alone: a louder level must lie on a
  // smaller row.
  EXPECT_LT(editor.ValueToY(10.0f), editor.ValueToY(0.0f));
  EXPECT_LT(editor.ValueToY(0.0f), editor.ValueToY(-20.0f));
}

TEST(TrajectoryEditorDisplayTest, MoveAndZoomSlotsSetTheRangeOfTheTable) {
  using Slot = void (TrajectoryEditorWidget::*)();
  struct Row {
    const char* name;
    Slot slot;
    float start, end, total;
    // -1 stands for no playhead. Nothing is delivered then, and the editor must report -1 by
    // itself.
    int32_t playhead;
    float wantStart, wantEnd;
  };
  // Zooming halves or doubles the span around the playhead or, without one, the middle; a range
  // that starts at 0 stays there. With the playhead at 1000 a 5000 ms span would start at -1500
  // and is moved to 0. Moves shift by a quarter of the span. Near the week's end, 604096000 +
  // 160000 would end too late, so the start becomes 604800000 - 640000 = 604160000.
  const Row rows[] = {
      {"ZoomInOnPlayheadNearStart", &TrajectoryEditorWidget::ZoomDisplayIn, 0, 10000, 0, 1000, 0, 5000},
      {"ZoomInCentresOnPlayhead", &TrajectoryEditorWidget::ZoomDisplayIn, 0, 10000, 0, 5000, 2500, 7500},
      {"ZoomInOnMiddleWithoutPlayhead", &TrajectoryEditorWidget::ZoomDisplayIn, 2000, 6000, 0, -1, 3000, 5000},
      {"ZoomInAtStartWithoutPlayhead", &TrajectoryEditorWidget::ZoomDisplayIn, 0, 10000, 0, -1, 0, 5000},
      {"ZoomInStopsAtSpanFour", &TrajectoryEditorWidget::ZoomDisplayIn, 0, 4, 0, 1, 0, 4},
      {"ZoomOutFromStart", &TrajectoryEditorWidget::ZoomDisplayOut, 0, 10000, 0, -1, 0, 20000},
      {"ZoomOutAroundMiddle", &TrajectoryEditorWidget::ZoomDisplayOut, 4000, 8000, 0, -1, 2000, 10000},
      {"ZoomOutStopsAtAWeek", &TrajectoryEditorWidget::ZoomDisplayOut, 0, kWeek, 0, -1, 0, kWeek},
      {"ZoomAllOfShortTrajectory", &TrajectoryEditorWidget::ZoomDisplayAll, 0, 10000, 0, -1, 0, 150},
      {"ZoomAllAddsAnEightieth", &TrajectoryEditorWidget::ZoomDisplayAll, 0, 10000, 30000, -1, 0, 30375},
      {"MoveToStartKeepsSpan", &TrajectoryEditorWidget::MoveDisplayToStart, 5000, 15000, 0, -1, 0, 10000},
      {"MoveBackwardNeverBelowZero", &TrajectoryEditorWidget::MoveDisplayBackward, 1000, 11000, 0, -1, 0, 10000},
      {"MoveBackwardByAQuarter", &TrajectoryEditorWidget::MoveDisplayBackward, 8000, 12000, 0, -1, 7000, 11000},
      {"MoveForwardByAQuarter", &TrajectoryEditorWidget::MoveDisplayForward, 0, 4000, 0, -1, 1000, 5000},
      {"MoveForwardNeverPastAWeek", &TrajectoryEditorWidget::MoveDisplayForward, 604096000, 604736000, 0, -1,
       604160000, 604800000},
      {"MoveToEndOfTrajectory", &TrajectoryEditorWidget::MoveDisplayToEnd, 0, 10000, 30000, -1, 20125, 30125},
      {"MoveToEndOfShortTrajectory", &TrajectoryEditorWidget::MoveDisplayToEnd, 5000, 15000, 0, -1, 0, 10000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ShownEditor shown;
    TrajectoryEditorWidget& editor = shown.editor;
    // Two halves and a final node of duration 0 add up to the wanted total. Rows with total 0 feed
    // nothing and test an editor without nodes.
    if (row.total > 0) FeedTrajectory(editor, 3, {{row.total / 2}, {row.total / 2}, {0}});
    ASSERT_FLOAT_EQ(editor.GetTotalDuration(), row.total);
    if (row.playhead >= 0) shown.Deliver(kPlayerPosition, ControlPointValue(row.playhead));
    ASSERT_EQ(editor.GetPlayheadMillis(), row.playhead);
    editor.SetDisplayRange(row.start, row.end, false);
    int layouts = 0;
    // Connected after SetDisplayRange, so the signal count covers the slot under test and not the
    // preparation.
    QObject::connect(&editor, &TrajectoryEditorWidget::LayoutChanged, &editor, [&] { ++layouts; });
    (editor.*row.slot)();
    EXPECT_FLOAT_EQ(editor.GetViewStart(), row.wantStart);
    EXPECT_FLOAT_EQ(editor.GetViewEnd(), row.wantEnd);
    // A slot that runs into a limit and leaves the range as it was, such as zooming in at a span
    // of 4, must not report a layout change.
    const bool moved = row.wantStart != row.start || row.wantEnd != row.end;
    EXPECT_EQ(layouts, moved ? 1 : 0);
  }
}

TEST(TrajectoryEditorDisplayTest, DisplayLimitsFollowTheTotalDurationUpToAWeek) {
  ShownEditor shown;
  TrajectoryEditorWidget& editor = shown.editor;
  EXPECT_FLOAT_EQ(TrajectoryEditorWidget::GetMaximumDisplaySpan(), kWeek);
  // With no nodes the limit is the margin alone. 100 is an eightieth of the 8000 passed in, the
  // same share that lets MoveDisplayToEnd show 10000 / 80 = 125 ms beyond the end.
  EXPECT_FLOAT_EQ(editor.GetDisplayEndLimit(8000), 100.0f);
  FeedTrajectory(editor, 3, {{4000}, {0}});
  EXPECT_FLOAT_EQ(editor.GetDisplayEndLimit(8000), 4100.0f);
  FeedTrajectory(editor, 4, {{kWeek}, {kWeek}});
  // The total of two weeks is cut to one week first, and the margin is added after that, so the
  // limit may lie slightly beyond the week.
  EXPECT_FLOAT_EQ(editor.GetDisplayEndLimit(8000), kWeek + 100.0f);
}

TEST(TrajectoryEditorDisplayTest, ScrollBarShowsTheRangeAndHidesWhenAllFits) {
  // The page is handed to the scroll bar as its parent. Declared before the editor, it is
  // destroyed after it, so the bar is still there while the editor goes away.
  QWidget page;
  ShownEditor shown(400, 213);
  TrajectoryEditorWidget& editor = shown.editor;
  TrajectoryEditorWidgetScrollBar* bar = editor.CreateScrollBar(&page);
  page.show();
  FeedTrajectory(editor, 3, {{15000}, {15000}, {0}});
  // New nodes alone show the bar: the range did not change, the total did.
  EXPECT_FALSE(bar->isHidden());
  // The bar's range of 100000 stands for the 20000 ms beyond the visible 10000. A page is 100000 *
  // 10000 / 20000 = 50000, so the handle fills 50000 / 150000, a third of the bar, just as the
  // view shows a third of the trajectory.
  EXPECT_EQ(bar->pageStep(), 50000);
  editor.UpdateScrollBar();
  EXPECT_FALSE(bar->isHidden());
  EXPECT_EQ(bar->maximum(), 100000);
  EXPECT_EQ(bar->pageStep(), 50000);
  EXPECT_EQ(bar->singleStep(), 5000);
  EXPECT_EQ(bar->value(), 0);

  // Dragging the bar to the middle shows the middle of what lies beyond the span.
  bar->setValue(50000);
  // Half of the 20000 ms beyond the span is 10000, which becomes the start; the span stays at
  // 10000.
  EXPECT_FLOAT_EQ(editor.GetViewStart(), 10000.0f);
  EXPECT_FLOAT_EQ(editor.GetViewEnd(), 20000.0f);

  // The bar's truncated echo of a range set elsewhere must not move that range.
  editor.SetDisplayRange(3333.3f, 13333.3f, true);
  // 3333.3 / 20000 * 100000 is 16666.5, cut to 16666. Turned back into a time that would be
  // 3333.2, so a range taken from the bar's own signal would drift a little with every update.
  EXPECT_EQ(bar->value(), 16666);
  EXPECT_FLOAT_EQ(editor.GetViewStart(), 3333.3f);
  EXPECT_FLOAT_EQ(editor.GetViewEnd(), 13333.3f);

  FeedTrajectory(editor, 4, {{2000}, {0}});
  // 2000 ms fit into the visible 10000, so there is nothing to scroll to.
  EXPECT_TRUE(bar->isHidden());
  // An empty trajectory after a long one hides the bar too.
  FeedTrajectory(editor, 5, {{30000}, {0}});
  ASSERT_FALSE(bar->isHidden());
  msgkit_test::FollowTrajectory(editor, 6);
  // Closes a burst that brought no nodes. The bar must be brought up to date here as well, or it
  // would keep the state of the 30000 ms trajectory.
  editor.NodeUpdatesDone();
  EXPECT_TRUE(bar->isHidden());
}

TEST(TrajectoryEditorDisplayTest, GridStepIsTheLargestUnitWithinTheSpan) {
  // Pairs of span and expected step: a millisecond, second, minute, hour, day, week and a year of
  // 365 days. A span equal to a unit already gets that unit, as 1000 does, and a span below 1
  // still gets a step of 1, so the step is never 0.
  const std::pair<float, float> rows[] = {{0.5f, 1.0f},          {999.0f, 1.0f},       {1000.0f, 1000.0f},
                                          {10000.0f, 1000.0f},   {60000.0f, 60000.0f}, {1.0e7f, 3600000.0f},
                                          {9.0e7f, 86400000.0f}, {7.0e8f, kWeek},      {4.0e10f, 31536000000.0f}};
  for (const auto& [span, step] : rows) {
    SCOPED_TRACE(span);
    EXPECT_FLOAT_EQ(TrajectoryEditorWidget::GetGridStep(span), step);
  }
}

TEST(TrajectoryEditorDisplayTest, TimeLabelsFitTheStrip) {
  ShownEditor shown;
  TrajectoryEditorWidget& editor = shown.editor;
  // Measured with the editor's own font, so the limits in the rows hold whatever font the platform
  // supplies.
  const int32_t w8 = QFontMetrics(editor.font()).horizontalAdvance(QStringLiteral("88888ms"));
  struct Row {
    const char* name;
    int32_t length;
    std::vector<std::pair<QString, int32_t>> labels;
  };
  const int32_t wide = 400;
  // Labels come in the order start, end, middle, and the outer two keep 3 pixels from the edges.
  // The 6 in the other lengths is that margin on both sides. Both lengths are one pixel short, of
  // room for one label and for two, so they test the last width before the next label appears.
  const Row rows[] = {
      {"WideStripHasStartEndMiddle", wide, {{"0ms", 3}, {"10000ms", wide - 3}, {"5000ms", wide / 2}}},
      {"NarrowerThanOneLabelHasNone", 6 + w8 - 1, {}},
      {"UpToTwiceAsWideHasTheStart", 6 + 2 * w8 - 1, {{"0ms", 3}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QString text;
    int32_t position = 0;
    for (size_t i = 0; i < row.labels.size(); ++i) {
      ASSERT_EQ(editor.GetLabelInfoImpl(0, int32_t(i), row.length, text, position), 0);
      EXPECT_EQ(text, row.labels[i].first);
      EXPECT_EQ(position, row.labels[i].second);
    }
    // The first index without a label returns -1, which is how a caller that counts upwards finds
    // the end.
    EXPECT_EQ(editor.GetLabelInfoImpl(0, int32_t(row.labels.size()), row.length, text, position), -1);
  }
  QString text;
  int32_t position = 0;
  // Axis 0 is the time and axis 1 the value; any label of axis 2 is refused.
  EXPECT_EQ(editor.GetLabelInfoImpl(2, 0, wide, text, position), -1);
}

TEST(TrajectoryEditorDisplayTest, ValueLabelsOfEachViewMode) {
  ShownEditor shown;
  TrajectoryEditorWidget& editor = shown.editor;
  struct Row {
    const char* name;
    int mode;
    std::vector<QString> texts;
  };
  const Row rows[] = {
      {"Levels", 0, {"10", "5", "0", "-5", "-10", "-15", "-20", "-25", "-30", "-35", "-45", "-60", "-80"}},
      {"Divergences",
       2,
       {"-100%", "-80%", "-60%", "-40%", "-20%", "0%", "+20%", "+40%", "+60%", "+80%", "+100%"}},
  };
  const int32_t length = 200;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    editor.SetViewModeInt(row.mode);
    QString text;
    int32_t position = 0;
    // Starts just outside the strip on the side where the labels begin, so the strict comparison
    // also holds for the first one: -1 allows position 0 for levels, and 201 allows 200 for
    // divergences.
    int32_t previous = row.mode == 0 ? -1 : length + 1;
    for (size_t i = 0; i < row.texts.size(); ++i) {
      ASSERT_EQ(editor.GetLabelInfoImpl(1, int32_t(i), length, text, position), 0);
      EXPECT_EQ(text, row.texts[i]);
      // Levels run down from +10 dB, the others up from -1.
      if (row.mode == 0) EXPECT_GT(position, previous);
      else EXPECT_LT(position, previous);
      previous = position;
    }
    EXPECT_EQ(editor.GetLabelInfoImpl(1, int32_t(row.texts.size()), length, text, position), -1);
  }
  // Pan and divergence 0 sit halfway; pans have the same eleven stops.
  editor.SetViewModeInt(1);
  QString text;
  int32_t position = 0;
  // Index 5 is the middle one of the eleven stops from -1 to 1, so it is the label of value 0.
  ASSERT_EQ(editor.GetLabelInfoImpl(1, 5, length, text, position), 0);
  EXPECT_EQ(position, length / 2);
  EXPECT_EQ(editor.GetLabelInfoImpl(1, 11, length, text, position), -1);
  editor.SetViewModeInt(0);
  ASSERT_EQ(editor.GetLabelInfoImpl(1, 0, length, text, position), 0);
  EXPECT_EQ(position, 0);  // +10 dB is the top of the scale
}

TEST(TrajectoryEditorDisplayTest, RestoredRangeStartsAtZero) {
  struct Row {
    const char* name;
    // The floats are appended to one field in this order, so the length of the list decides
    // whether the start, the end or both are missing.
    std::vector<float> saved;
    float start, end;
  };
  const Row rows[] = {
      {"SpanMovesToTheStart", {5000, 15000}, 0, 10000},
      {"TinySpanKeepsATenthOfAMillisecond", {5000, 5000.05f}, 0, 0.1f},
      {"MissingFieldGivesTheDefault", {}, 0, 10000},
      {"StartOnlyKeepsTheDefaultEnd", {0}, 0, 10000},
      {"RangeFromZeroAsSaved", {0, 2500}, 0, 2500},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ShownEditor shown;
    TrajectoryEditorWidget& editor = shown.editor;
    // Differs from the default and from every saved range, so a restore that did nothing could not
    // pass, not even in the rows that expect the default.
    editor.SetDisplayRange(100, 200, false);
    Message state;
    for (const float value : row.saved) ASSERT_EQ(state.AppendFloat("tje_range", value), 0);
    int layouts = 0;
    QObject::connect(&editor, &TrajectoryEditorWidget::LayoutChanged, &editor, [&] { ++layouts; });
    EXPECT_EQ(editor.RestoreState(state), 0);
    // The saved range supplies its length and not its place: 5000 to 15000 becomes 0 to 10000. A
    // length of 0.05 is raised to 0.1, so the span cannot shrink to nothing.
    EXPECT_FLOAT_EQ(editor.GetViewStart(), row.start);
    EXPECT_FLOAT_EQ(editor.GetViewEnd(), row.end);
    // A restore sets the range without the signal, unlike the move and zoom slots. A listener to
    // LayoutChanged does not hear of it.
    EXPECT_EQ(layouts, 0);
  }
}

TEST(TrajectoryEditorDisplayTest, SavedStateHoldsStartThenEnd) {
  ShownEditor shown;
  shown.editor.SetDisplayRange(250, 4250, false);
  Message state;
  ASSERT_EQ(shown.editor.SaveState(state), 0);
  float first = 0, second = 0;
  ASSERT_EQ(state.ReadFloat("tje_range", 0, first), 0);
  ASSERT_EQ(state.ReadFloat("tje_range", 1, second), 0);
  EXPECT_FLOAT_EQ(first, 250.0f);
  EXPECT_FLOAT_EQ(second, 4250.0f);
  // A third value must not exist: the field holds exactly start and end. The read goes into first,
  // so it has to stay behind the checks of first.
  EXPECT_NE(state.ReadFloat("tje_range", 2, first), 0);
}

TEST(TrajectoryEditorDisplayTest, PaintsPlayheadCurveAndEdgeClippedLiveCurve) {
  ShownEditor shown(400, 213);
  TrajectoryEditorWidget& editor = shown.editor;
  editor.SetViewModeInt(1);
  // The third number of each node is its pan. Equal pans give a level line, and 2 * 5000 ms fill
  // the visible range, so the curve can be checked at any column away from the playhead.
  FeedTrajectory(editor, 3, {{5000, 0, 0.5f}, {5000, 0, 0.5f}, {0, 0, 0.5f}});
  shown.Deliver(kPlayerPosition, ControlPointValue(int32_t(1000)));
  // Before the player reports a live value there is no live curve at all.
  const QImage before = editor.grab().toImage();
  // (The playhead's exclusive-or stem at column 40 turns the green zero line cyan.)
  for (int y = 0; y < before.height(); ++y) {
    for (int x = 0; x < before.width(); ++x) {
      // Leaves out the playhead at column 1000 / 10000 * 400 = 40 with two columns on either side,
      // as its stem can produce cyan by itself.
      if (x >= 38 && x <= 42) continue;
      ASSERT_NE(QColor(before.pixel(x, y)).rgb(), QColor(Qt::cyan).rgb()) << x << "," << y;
    }
  }
  const ControlPointAddress livePan(component::kBus, component::kTrajectory, component::kPan, 0);
  shown.Deliver(livePan, ControlPointValue(0.9f));  // pushes the live curve past +1
  // The live value must have reached the editor before the picture is taken; otherwise the missing
  // cyan line below would look like a drawing error.
  ASSERT_FLOAT_EQ(editor.GetLiveModeValue(), 0.9f);
  const QImage image = editor.grab().toImage();
  const QColor text = editor.palette().color(QPalette::Active, QPalette::Text);
  const QColor base = editor.palette().color(QPalette::Active, QPalette::Base);
  // The stored curve at pan 0.5, row 12 + 200 * 0.25 = 62.
  EXPECT_EQ(QColor(image.pixel(100, editor.ValueToY(0.5f))), text);
  // Fixes the row that the check above got from ValueToY, so a shift in the mapping and the
  // drawing together is noticed as well.
  EXPECT_EQ(editor.ValueToY(0.5f), 62);
  // The live curve (0.5 + 0.9) runs along the top edge of the range, row 12.
  EXPECT_EQ(QColor(image.pixel(100, 12)).rgb(), QColor(Qt::cyan).rgb());
  // The playhead's marker at 1000 ms of 10000 over 400 pixels: column 40.
  const QColor marker(image.pixel(40, 2));
  // Thresholds instead of one exact colour: clearly blue and not red is enough. The same strip row
  // at column 200 must show the plain base colour, so the blue belongs to the marker.
  EXPECT_GT(marker.blue(), 200);
  EXPECT_LT(marker.red(), 100);
  EXPECT_EQ(QColor(image.pixel(200, 2)), base);
}

TEST(TrajectoryEditorDisplayTest, DenseCurveDrawsTheSamePixelsAsEverySegmentAndSquare) {
  // Many nodes over 300 columns: the batched pass must cover exactly what drawing each
  // segment and then each square covers.
  struct Row {
    const char* name;
    float millisPerStep;  // durations are 0 to 3 steps; 10 ms is one column
    float wave;           // pan change per node
    int flatRun;          // nodes that keep one pan
  };
  const Row rows[] = {
      {"SeveralNodesPerColumn", 0.5f, 0.013f, 1},
      {"OneToThreeColumnsApart", 10.0f, 0.02f, 1},
      {"SmallStepsUpAndDown", 7.0f, 0.05f, 1},
      {"FlatStretches", 5.0f, 0.3f, 40},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ShownEditor shown(300, 213);
    TrajectoryEditorWidget& editor = shown.editor;
    editor.SetViewModeInt(1);
    FeedTrajectory(editor, 3, {{0, 0, 0}});
    // Together with the lines around it, this loads one node and takes it away again. The
    // trajectory then counts as loaded but has no nodes, so the next picture has the background
    // and no curve.
    editor.NodeDataUpdated(String("default/traj/3/I0"), MessageRef());  // loaded, no nodes
    editor.IndexCleared(String("default/traj/3"));
    editor.NodeUpdatesDone();
    editor.SetDisplayRange(0, 3000, false);
    // The background is taken from the widget itself, and the curve is painted over it by hand
    // below. The range is set before this, so the grid is the same in both pictures.
    QImage expected = editor.grab().toImage();
    std::vector<msgkit_test::TrajectoryNodeRow> nodes;
    // A fixed seed and unsigned arithmetic, which wraps around in a defined way, give the same
    // nodes on every run, so a difference can be reproduced.
    uint32_t seed = 12345;
    float millis = 0;
    // 3200 ms go beyond the visible 3000, so segments also cross the right edge. The limit of 4000
    // ends the loop should many durations be 0.
    for (int i = 0; millis < 3200 && i < 4000; ++i) {
      seed = seed * 1103515245u + 12345u;
      const float jump = (seed >> 16) % 97 == 0 ? 0.9f : 0.0f;  // now and then a steep step
      const int phase = i / row.flatRun;
      // The wave reaches 0.7 and a jump adds or takes 0.9, so the sum can pass 1; it is limited to
      // the pan range below, before it becomes a node.
      const float pan = std::sin(float(phase) * row.wave) * 0.7f + jump * (((seed >> 8) & 1) ? 1.0f : -1.0f);
      const float duration = float((seed >> 4) % 4) * row.millisPerStep;
      nodes.push_back({duration, 0, std::clamp(pan, -1.0f, 1.0f)});
      millis += duration;
    }
    FeedTrajectory(editor, 3, nodes);
    const QImage got = editor.grab().toImage();
    {
      const QColor text = editor.palette().color(QPalette::Active, QPalette::Text);
      QPainter painter(&expected);
      painter.setPen(text);
      float t = 0;
      std::vector<QPoint> points;
      for (const msgkit_test::TrajectoryNodeRow& node : nodes) {
        // Uses the editor's own mapping from time and value to pixels, so the comparison tests how
        // the curve is drawn and not where a node belongs.
        const QPoint point(editor.TimeToX(t), editor.ValueToY(node.pan));
        if (!points.empty()) painter.drawLine(points.back(), point);
        points.push_back(point);
        t += node.duration;
      }
      // QRect made from two points includes both corners, so from -2 to +1 is a square of 4 by 4
      // pixels. Lines and squares share one colour, so it does not matter which is painted first.
      for (const QPoint& p : points) painter.fillRect(QRect(QPoint(p.x() - 2, p.y() - 2), QPoint(p.x() + 1, p.y() + 1)), text);
    }
    // Counting the pixels gives one failure with the size of the difference instead of up to 300 *
    // 213 separate ones.
    int differing = 0;
    for (int y = 0; y < got.height(); ++y) {
      for (int x = 0; x < got.width(); ++x) differing += got.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST(TrajectoryEditorDisplayTest, NodeNamesStayInsideTheWidget) {
  ShownEditor shown(400, 213);
  TrajectoryEditorWidget& editor = shown.editor;
  editor.SetViewModeInt(1);
  // The same name on the first node (column 0) and on one in the middle (column 200).
  FeedTrajectory(editor, 3, {{5000, 0, 0, 0, "Wide"}, {5000, 0, 0, 0, "Wide"}, {0, 0, 0, 0}});
  const QImage image = editor.grab().toImage();
  // Dark ink of the (black, anti-aliased) names above the curve; the grid is light.
  auto inkIn = [&](int left, int right) {
    int count = 0;
    for (int y = 13; y < 111; ++y) {
      // The left bound is raised to 0 because pixels outside the image cannot be read. Lightness
      // below 128 counts the dark core of the letters and leaves out their pale edges and the
      // grid.
      for (int x = std::max(left, 0); x < right; ++x) count += QColor(image.pixel(x, y)).lightness() < 128 ? 1 : 0;
    }
    return count;
  };
  const int middle = inkIn(150, 250);
  // Without this check two names that were not drawn at all would have equal ink and pass the
  // comparison below.
  ASSERT_GT(middle, 10);
  // A name cut off by the left edge would lose part of its ink. The 15 percent leave room for
  // letters that are smoothed differently at another position.
  EXPECT_NEAR(inkIn(0, 60), middle, middle * 0.15);
}

}  // namespace
}  // namespace msgkit
