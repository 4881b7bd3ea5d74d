// TapxDisplayWidgetMouseTest.cpp — timeline gestures: ruler and rows, short entries, Ctrl selections, double clicks, envelope drags.
#include "tapxd/TapxDisplayWidget.h"

#include "TapxDisplayWidgetTestSupport.h"
#include "db/ReelixGainEnvelopeList.h"

#include <gtest/gtest.h>

#include "qtsupport/OrvApplication.h"
#include "support/LogCapture.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace msgkit::tapxtest {
namespace {

// The fixture's widget is 600 pixels wide over 60 s: 4800 samples per pixel.
constexpr int64_t kSamplesPerPixel = 4800;

// Sends mouse events straight to the widget and reads its state back in between. As the cases use
// them, the numbers from GetGesture() are 0 at rest, 1 on the ruler, 2 on an entry, 3 where
// neither an entry nor a point is grabbed, and 4 on an envelope point.
class TapxDisplayWidgetMouseTest : public TimelineFixture {
 protected:
  void Send(QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier,
            Qt::MouseButton button = Qt::LeftButton) {
    // A release reports no button as still down. A move reports the left one as held even when no
    // Press() came first, and the hover checks use that same Move().
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // Qt's convention is that a move has no causing button, so button() is NoButton there and the
    // held button shows only in buttons().
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                      held, mods);
    // sendEvent() delivers before it returns, so the event can live on the stack and the widget's
    // state can be checked on the next line.
    QApplication::sendEvent(widget.get(), &event);
  }
  void Press(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) { Send(QEvent::MouseButtonPress, at, mods); }
  void Move(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) { Send(QEvent::MouseMove, at, mods); }
  void Release(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) { Send(QEvent::MouseButtonRelease, at, mods); }

  // Entry 0 (row 0) from `playAt` for `length`; with a level, one simple envelope point at 96000 into it.
  void Load(int64_t playAt, int64_t length, bool withPoint = false, float level = -6.0f) {
    ReelixDeckData data;
    ReelixDeckEntryRef e = MakeEntry("a.wav", {0}, playAt, length);
    if (withPoint) {
      ReelixGainEnvelopeListRef list(new ReelixGainEnvelopeList);
      ReelixGainEnvelopeRef envelope(new ReelixGainEnvelope);
      envelope->SetType(kGainEnvelopeSimple);
      // An ASSERT that fails here leaves Load() but not the calling test, which then goes on
      // without this deck delivered.
      ASSERT_EQ(envelope->PutPoint(0, 96000, level), 0);
      ASSERT_EQ(list->AppendItem(envelope), 0);
      e->SetGainEnvelopeList(list);
    }
    (void)data.GetEntries().PutValue(0, e);
    Deliver(data);
    widget->SetTimeCodeFormat(0);
    // Drops the calls recorded while loading, so that later checks count just what the gesture
    // sends.
    gateway.calls.clear();
  }
  int32_t RowHeight() const { return widget->GetTrackRowHeight(); }
  // Row 0's envelope band: from y 13, rowHeight - 4 pixels high.
  int32_t PointY(float level) const { return EnvelopeLevelToY(level, kRulerHeightPixels, RowHeight() - 4); }
  // Needs an entry 0 that has an envelope, as after Load() with a point; none of the pointers on
  // the way is checked. It looks the table up anew at each call, so it shows the deck as it is
  // now.
  const GainPointTable& Points() const {
    return (*widget->GetDeckData().GetEntries().GetValuePointer(0))->GetGainEnvelopeList()->GetEnvelope(0)->GetTable(0);
  }
};

TEST_F(TapxDisplayWidgetMouseTest, PressesChooseTheGestureByWhereTheyLand) {
  struct Case {
    const char* name;
    int64_t playAt, length;
    QPoint at;
    int32_t gesture;
  };
  // y 313. The cases load a single entry, so there is one row above it.
  const int32_t below = 13 + 3 * 100;  // far below the only row
  const Case cases[] = {
      {"y 12 is the ruler", 0, 480000, {50, 12}, 1},
      {"y 13 is the first row", 0, 480000, {50, 13}, 2},
      {"below the rows", 0, 480000, {50, below}, 3},
      {"a row outside its entry", 0, 480000, {300, 20}, 3},
      // 30 pixels from x 100: grabbed within 20 pixels of its middle (95..135).
      {"short entry, 20 left of its middle", 480000, 30 * kSamplesPerPixel, {95, 20}, 2},
      {"short entry, 21 left of its middle", 480000, 30 * kSamplesPerPixel, {94, 20}, 3},
      {"short entry, 20 right of its middle", 480000, 30 * kSamplesPerPixel, {135, 20}, 2},
      {"short entry, 21 right of its middle", 480000, 30 * kSamplesPerPixel, {136, 20}, 3},
  };
  for (const Case& c : cases) {
    // An entry of 480000 samples is 100 pixels wide: from play-at 0 it covers x 50 but not x 300.
    // The short one covers x 100 to 130 with its middle at 115, so its grab range of 95 to 135
    // reaches beyond the body on both sides.
    Load(c.playAt, c.length);
    Press(c.at);
    EXPECT_EQ(widget->GetGesture(), c.gesture) << c.name;
    Release(c.at);
    EXPECT_EQ(widget->GetGesture(), 0) << c.name;
  }
}

TEST_F(TapxDisplayWidgetMouseTest, AShortEntryNeverOffersItsEnvelopePoints) {
  // 144000 samples, 30 pixels. The point at 96000 is at x 20, inside the entry and 5 pixels from
  // its middle at 15, so the press could mean either and the entry must win.
  Load(0, 30 * kSamplesPerPixel, true);
  Press({20, PointY(-6.0f)});  // exactly on the point at 96000
  EXPECT_EQ(widget->GetGesture(), 2);
  Release({20, PointY(-6.0f)});
  // The same point and the same pixel again, now in an entry of 100 pixels: the length alone
  // changes the outcome.
  Load(0, 480000, true);
  Press({20, PointY(-6.0f)});
  EXPECT_EQ(widget->GetGesture(), 4) << "a wide entry grabs it";
  EXPECT_EQ(widget->GetGrabbedPointTime(), 96000);
  Release({20, PointY(-6.0f)});
}

TEST_F(TapxDisplayWidgetMouseTest, CtrlNearASelectionEndMovesItFartherStartsANewOne) {
  struct Case {
    int32_t x;
    int64_t start, end;
  };
  const Case cases[] = {
      {215, 480000, 215 * kSamplesPerPixel},                      // 15 from the end: the end follows
      {216, 216 * kSamplesPerPixel, 216 * kSamplesPerPixel},      // 16: a new selection
      {110, 200 * kSamplesPerPixel, 110 * kSamplesPerPixel},      // near the start: the ends swap
  };
  for (const Case& c : cases) {
    // 2880000 samples fill the 600 pixels, so each x of the table lies on the entry.
    Load(0, 2880000);
    TapxDisplayWidget::TrackIDSet selected;
    (void)selected.PutValue(0, true);
    widget->SetSelectedTrackIDs(selected);
    // Set anew for each case because the gesture changes it. It spans x 100 to 200; a press at 110
    // is 10 pixels from the start, so the old end at 200 becomes the fixed start and the end
    // follows the mouse. The start may therefore be later than the end.
    widget->SetTimeSelection(100 * kSamplesPerPixel, 200 * kSamplesPerPixel);
    Press({c.x, 20}, Qt::ControlModifier);
    // A move without distance: the ends checked next must already be right with the mouse still on
    // the pressed pixel.
    Move({c.x, 20}, Qt::ControlModifier);
    EXPECT_EQ(widget->GetSelectionStart(), c.start) << c.x;
    EXPECT_EQ(widget->GetSelectionEnd(), c.end) << c.x;
    Release({c.x, 20}, Qt::ControlModifier);
  }
}

TEST_F(TapxDisplayWidgetMouseTest, TwoQuickReleasesSelectTheEntrysSpan) {
  struct Case {
    int64_t gapMicros;
    bool spanSelected;
  };
  const Case cases[] = {{199999, true}, {200000, false}};
  int64_t now = 0;
  // The test sets the time itself, so the limit of 200 ms can be checked to the microsecond
  // without waiting.
  widget->SetReleaseClock([&now] { return now; });
  for (const Case& c : cases) {
    Load(96000, 480000);
    // Ten seconds on, so that this case's first release cannot pair with the last one of the case
    // before.
    now += 10000000;
    Press({50, 20}, Qt::ControlModifier);
    Release({50, 20}, Qt::ControlModifier);
    EXPECT_FALSE(widget->HasTimeSelection()) << "a single click clears it";
    // The gap runs from release to release, as the clock stands still between a press and its
    // release. 199999 is still a double click, 200000 is not.
    now += c.gapMicros;
    Press({50, 20}, Qt::ControlModifier);
    Release({50, 20}, Qt::ControlModifier);
    EXPECT_EQ(widget->HasTimeSelection(), c.spanSelected) << c.gapMicros;
    if (c.spanSelected) {
      // The whole entry, 96000 + 480000 = 576000, wherever in it the click was.
      EXPECT_EQ(widget->GetSelectionStart(), 96000);
      EXPECT_EQ(widget->GetSelectionEnd(), 576000);
    }
  }
  // The clock refers to the local `now`, which ends with this body, while the widget belongs to
  // the fixture and outlives it.
  widget->SetReleaseClock(nullptr);
}

TEST_F(TapxDisplayWidgetMouseTest, DraggingAPointSetsItsLevelOrDeletesItAndCommitsOnRelease) {
  struct Case {
    const char* name;
    float level;
    int32_t dy;  // from the point's y
    Qt::KeyboardModifiers mods;
    bool kept;
    float expected;
  };
  // The last pixel inside the band: it starts at the ruler's height and is RowHeight() - 4 high,
  // so its last y is one less than the sum.
  const int32_t bottom = kRulerHeightPixels + RowHeight() - 5;
  const Case cases[] = {
      {"ctrl 40 px down is -2 dB", -6.0f, 40, Qt::ControlModifier, true, -8.0f},
      {"ctrl up stops at +10", 9.0f, -40, Qt::ControlModifier, true, 10.0f},
      {"ctrl down stops at -90", -89.0f, 40, Qt::ControlModifier, true, -90.0f},
      {"20 px below the band keeps it", -6.0f, bottom + 20 - PointY(-6.0f), Qt::NoModifier, true, -90.0f},
      {"21 px below the band deletes it", -6.0f, bottom + 21 - PointY(-6.0f), Qt::NoModifier, false, 0.0f},
  };
  for (const Case& c : cases) {
    Load(0, 480000, true, c.level);
    const QPoint at(20, PointY(c.level));
    // Pressed without Ctrl in each case; the modifier comes with the moves and the release.
    Press(at);
    ASSERT_EQ(widget->GetGesture(), 4) << c.name;
    // A stop halfway shows that distance is not counted twice. With Ctrl a pixel is 0.05 dB, so 40
    // pixels take -6 to -8; adding 20 and then 40 would give -9.
    Move(at + QPoint(0, c.dy / 2), c.mods);
    Move(at + QPoint(0, c.dy), c.mods);
    EXPECT_TRUE(Sets().empty()) << c.name << ": nothing sent while dragging";
    Release(at + QPoint(0, c.dy), c.mods);
    // Deleting the point is a change like any other and is sent once too.
    EXPECT_EQ(Sets().size(), 1u) << c.name;
    // Null once the point is deleted. Points() relies on the envelope staying in the deck even
    // when its one point has gone.
    const float* level = Points().GetValuePointer(96000);
    EXPECT_EQ(level != nullptr, c.kept) << c.name;
    if (level != nullptr && c.expected > -90.0f) EXPECT_FLOAT_EQ(*level, c.expected) << c.name;
    // At the lower limit the check accepts -89 or less instead of an exact value.
    if (level != nullptr && c.expected <= -90.0f) EXPECT_LE(*level, -89.0f) << c.name;
  }
}

TEST_F(TapxDisplayWidgetMouseTest, DraggingAnEntryCommitsOnceAtTheRelease) {
  struct Case {
    const char* name;
    bool positionDragging;
    int64_t playAt;  // after three moves of 10 pixels
  };
  const Case cases[] = {
      {"dragging on", true, 96000 + 30 * kSamplesPerPixel},
      {"dragging off: the entry stays", false, 96000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    widget->SetEnableTrackPositionDragging(c.positionDragging);
    Load(96000, 480000);
    const int32_t y = kRulerHeightPixels + RowHeight() - 6;  // far from the 0 dB line: no point is made
    // A press close to the 0 dB line would make an envelope point and start gesture 4, so the test
    // first makes sure of its distance.
    ASSERT_GT(y - PointY(0.0f), 7);
    Press({50, y});
    ASSERT_EQ(widget->GetGesture(), 2);
    // The entry spans x 20 to 120, so x 50 grabs it. Three steps of 48000 samples bring its
    // play-at from 96000 to 240000.
    for (int32_t x : {60, 70, 80}) Move({x, y});
    EXPECT_TRUE(Sets().empty()) << "nothing sent while dragging";
    Release({80, y});
    EXPECT_EQ((*widget->GetDeckData().GetEntries().GetValuePointer(0))->GetPlayAt(), c.playAt);
    // With dragging off the release has no change to commit, so nothing at all is sent.
    ASSERT_EQ(Sets().size(), c.positionDragging ? 1u : 0u);
    if (!Sets().empty()) {
      EXPECT_EQ((*SentDeck(Sets()[0]).GetEntries().GetValuePointer(0))->GetPlayAt(), c.playAt);
    }
  }
  widget->SetEnableTrackPositionDragging(true);
}

TEST_F(TapxDisplayWidgetMouseTest, AnEnvelopeThatCannotBeMadeEndsThePressAndChangesNothing) {
  struct Case {
    const char* name;
    uint32_t failingAllocation;  // counted from the press
  };
  const Case cases[] = {{"the envelope list", 1}, {"the envelope", 2}};
  const QPoint onZeroDb(20, PointY(0.0f));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load(0, 480000);
    {
      msgkit_test::LogCapture log(kLogCritical);
      // Made after Load() and the log capture, so their allocations are not counted, and gone at
      // the end of the block, so the events after it have memory again.
      msgkit_test::FailureGuard failure(c.failingAllocation);
      Press(onZeroDb);
      EXPECT_EQ(widget->GetGesture(), 0);
      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_NE(log.lines[0].find("ERROR--OUT OF MEMORY!"), std::string::npos) << log.lines[0];
    }
    // The press ended in gesture 0, so the rest of the drag must find nothing to move or commit.
    Move(onZeroDb + QPoint(0, 10));
    Release(onZeroDb + QPoint(0, 10));
    // In the second case the list could be made and the envelope could not; even then the entry
    // must not keep an empty list.
    EXPECT_FALSE((*widget->GetDeckData().GetEntries().GetValuePointer(0))->GetGainEnvelopeList());
    EXPECT_FALSE(widget->IsDeckModified());
    EXPECT_TRUE(Sets().empty());
  }
  Press(onZeroDb);
  EXPECT_EQ(widget->GetGesture(), 4) << "with memory the press makes and grabs the first point";
  Release(onZeroDb);
  // Making the point is already a change, so it is sent without any move.
  EXPECT_EQ(Sets().size(), 1u);
}

// The widget's pixels that the label of (level, time) would cover, as the drawing
// operation alone paints it for the widget's current mouse position; empty when none.
std::vector<std::pair<QPoint, QRgb>> LabelPixels(TapxDisplayWidget& widget, float level, int64_t time) {
  QImage alone(widget.size(), QImage::Format_ARGB32_Premultiplied);
  alone.fill(Qt::transparent);
  {
    QPainter painter(&alone);
    // A painter on an image does not start with the widget's font, and other glyphs would cover
    // other pixels.
    painter.setFont(widget.font());
    widget.DrawEnvelopePointLabel(painter, level, time);
  }
  std::vector<std::pair<QPoint, QRgb>> pixels;
  for (int32_t y = 0; y < alone.height(); ++y) {
    for (int32_t x = 0; x < alone.width(); ++x) {
      // Half-transparent edge pixels blend with whatever lies below, so just the opaque ones can
      // be compared with the painted widget.
      if (qAlpha(alone.pixel(x, y)) == 255) pixels.emplace_back(QPoint(x, y), alone.pixel(x, y));
    }
  }
  return pixels;
}

// How many of the label's pixels the painted widget shows.
size_t Shown(const QImage& shot, const std::vector<std::pair<QPoint, QRgb>>& label) {
  size_t n = 0;
  // Each exact match adds one; a pixel of the same colour by chance counts as well.
  for (const auto& [at, rgb] : label) n += shot.pixel(at) == rgb;
  return n;
}

TEST_F(TapxDisplayWidgetMouseTest, ThePointLabelShowsTheHoveredOrTheDraggedPoint) {
  widget->resize(600, 300);
  widget->SetTrackDisplayHeight(300);  // a band tall enough for a label above the point
  struct Case {
    const char* name;
    bool toolTips, handles;
    int32_t dx;                 // the hover's distance from the point
    int64_t hovered;            // kNoTime: none
  };
  const Case cases[] = {
      {"on the point", true, true, 0, 96000},
      {"within the pick radius", true, true, 5, 96000},
      {"beyond it", true, true, 9, kNoTime},
      {"tool tips off", false, true, 0, kNoTime},
      {"handles hidden", true, false, 0, kNoTime},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetToolTipsEnabled(c.toolTips);
    widget->SetShowGainEnvelopeDragHandles(c.handles);
    Load(0, 480000, true);
    const QPoint at(20 + c.dx, PointY(-6.0f));
    Move(at);
    EXPECT_EQ(widget->GetHoverPointTime(), c.hovered);
    const QImage shot = widget->grab().toImage();
    // Taken after the move, since the label's place depends on the mouse position.
    const auto label = LabelPixels(*widget, -6.0f, 96000);
    // With no label pixels the whole-label check below would hold as 0 == 0.
    ASSERT_GT(label.size(), 100u) << "the label fits the widget";
    if (c.hovered != kNoTime) {
      EXPECT_EQ(Shown(shot, label), label.size()) << "the hovered point's label, whole";
    } else {
      // Half rather than none, because the background may share a few colours with the label.
      EXPECT_LT(Shown(shot, label), label.size() / 2) << "no label";
    }
  }
  // The last case leaves the handles hidden, and no point is hovered without them.
  SetToolTipsEnabled(true);
  widget->SetShowGainEnvelopeDragHandles(true);

  // While the point is dragged the label follows its level; after the release it is the
  // hovered point's again, at its new level.
  Load(0, 480000, true);
  const QPoint at(20, PointY(-6.0f));
  Move(at);
  ASSERT_EQ(widget->GetHoverPointTime(), 96000);
  Press(at);
  ASSERT_EQ(widget->GetGesture(), 4);
  Move(at + QPoint(0, 40), Qt::ControlModifier);
  const auto dragged = LabelPixels(*widget, -8.0f, 96000);
  EXPECT_EQ(Shown(widget->grab().toImage(), dragged), dragged.size()) << "-8.0dB while dragged";
  Release(at + QPoint(0, 40), Qt::ControlModifier);
  // With Ctrl the point moves less than the mouse, so the pointer is no longer on it when the
  // button comes up.
  EXPECT_EQ(widget->GetHoverPointTime(), kNoTime) << "released away from the point: no stale label";
  const auto stale = LabelPixels(*widget, -6.0f, 96000);
  EXPECT_LT(Shown(widget->grab().toImage(), stale), stale.size() / 2);
  Move(at + QPoint(30, 0));
  EXPECT_EQ(widget->GetHoverPointTime(), kNoTime);
  Move(QPoint(20, PointY(-8.0f)));
  EXPECT_EQ(widget->GetHoverPointTime(), 96000);
  const auto hovered = LabelPixels(*widget, -8.0f, 96000);
  EXPECT_EQ(Shown(widget->grab().toImage(), hovered), hovered.size());

  // Leaving the widget takes the label away.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(widget.get(), &leave);
  EXPECT_EQ(widget->GetHoverPointTime(), kNoTime);
  EXPECT_LT(Shown(widget->grab().toImage(), hovered), hovered.size() / 2);
}

}  // namespace
}  // namespace msgkit::tapxtest
