// TapxDisplayWidgetDrawingTest.cpp — labels, drawing operations, the painted widget, cursor, focus and the grouped layout's column.
#include "TapxDisplayWidgetTestSupport.h"

namespace msgkit {
namespace {

using namespace tapxtest;
using namespace component;

// Checks what the timeline widget computes and paints, on a widget 600 pixels wide supplied by the
// fixture. Some tests call the label and layout functions directly, some paint into an image and
// read back single pixels, and others grab the whole widget after feeding it deck data or a
// control point value. The pixel checks rest on one scale: time 1440000 falls on pixel 300, which
// is 4800 time units per pixel.
class TapxDisplayWidgetDrawingTest : public TimelineFixture {};

TEST_F(TapxDisplayWidgetDrawingTest, EnvelopePointLabelsShowLevelAndTime) {
  struct Case {
    float level;
    int64_t time;
    const char* prefix;
  };
  widget->SetTimeCodeFormat(5);
  // The infinity symbol depends on the font and may be more than one character, so its length is
  // measured. The compared prefix is that length plus two, for the minus sign and the "d".
  const QString infinity = GetSymbolText(9, widget->fontMetrics());
  EXPECT_EQ(widget->EnvelopePointLabelText(-90.0f, 0).left(2 + infinity.size()),
            QStringLiteral("-") + infinity + QStringLiteral("d"));
  EXPECT_EQ(widget->EnvelopePointLabelText(-120.0f, 0).left(2 + infinity.size()),
            QStringLiteral("-") + infinity + QStringLiteral("d"));
  // This level rounds to -90.0 but lies above the limit, so it must print as a number. The
  // infinity test therefore has to use the level itself and not its rounded text.
  EXPECT_TRUE(widget->EnvelopePointLabelText(-89.96f, 0).startsWith(QStringLiteral("-90.0dB @ ")));
  // At 48000 units per second a frame of 1600 is a thirtieth of a second, so 67200 reads as one
  // second and 12 frames.
  EXPECT_EQ(widget->EnvelopePointLabelText(-6.0f, 48000 + 12 * 1600), QStringLiteral("-6.0dB @ 00:00:01:12.00"));

  struct Box {
    QPoint mouse;
    QRect expected;
  };
  const QSize size(100, 20);
  // The box sits 10 pixels beside the mouse and 5 above it: 200 + 10 = 210 and 100 - 5 - 20 = 75.
  // At x 550 the right edge would reach 660, past 600, so it flips to 550 - 10 - 100 = 440. At y
  // 10 the top would be -15, so it drops to 10 + 5 = 15.
  const Box boxes[] = {
      {{200, 100}, QRect(210, 75, 100, 20)},   // right and above
      {{550, 100}, QRect(440, 75, 100, 20)},   // left and above
      {{200, 10}, QRect(210, 15, 100, 20)},    // right and below
      {{580, 10}, QRect(470, 15, 100, 20)},    // near the top right corner: left and below
  };
  for (const Box& b : boxes) {
    widget->SetLastMousePos(b.mouse);
    EXPECT_EQ(widget->EnvelopePointLabelBox(size), b.expected) << b.mouse.x() << "," << b.mouse.y();
  }
  EXPECT_TRUE(widget->EnvelopePointLabelBox(QSize(700, 20)).isNull()) << "wider than the widget";
}

TEST_F(TapxDisplayWidgetDrawingTest, DrawingOperationsMarkTheirPixels) {
  QImage image(600, 100, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    // The inner scope ends the painter before the pixels are read, so all drawing has reached the
    // image by then.
    QPainter painter(&image);
    widget->DrawPositionMarker(painter, 1440000, Qt::red, 100);
    widget->DrawPositionMarker(painter, -1, Qt::green, 100);
    widget->DrawPositionMarker(painter, kNoTime, Qt::green, 100);
  }
  EXPECT_EQ(QColor(image.pixel(300, 1)), QColor(Qt::red)) << "triangle";
  // Five pixels left of the marker is still red near the top, which tells the triangle from the
  // thin line further down.
  EXPECT_EQ(QColor(image.pixel(295, 1)), QColor(Qt::red));
  EXPECT_EQ(QColor(image.pixel(300, 50)), QColor(Qt::red)) << "line";
  EXPECT_EQ(QColor(image.pixel(310, 50)), QColor(Qt::black));
  EXPECT_EQ(QColor(image.pixel(0, 50)), QColor(Qt::black)) << "negative and no times draw nothing";

  image.fill(Qt::black);
  {
    QPainter painter(&image);
    // A handle counts as grabbed only when its point matches the one stored here. The second call
    // differs just in its time, 96000 against 48000, and returns false.
    widget->SetGesture(4);
    widget->SetGrabbedPoint(3, -1, 48000);
    EXPECT_TRUE(widget->DrawEnvelopeHandle(painter, 50, 50, 3, -1, 48000, Qt::blue));
    EXPECT_FALSE(widget->DrawEnvelopeHandle(painter, 80, 50, 3, -1, 96000, Qt::blue));
    widget->SetShowGainEnvelopeDragHandles(false);
    // The result reports the match and not the drawing: with handles switched off it is still
    // true, though nothing is painted.
    EXPECT_TRUE(widget->DrawEnvelopeHandle(painter, 110, 50, 3, -1, 48000, Qt::blue));
  }
  // The handle is centred on the given point, so 47 is three pixels out, within the square's
  // corner. Grabbing swaps the colours from blue with a white centre to white with a red one.
  EXPECT_EQ(QColor(image.pixel(47, 47)), QColor(Qt::white)) << "grabbed: white square";
  EXPECT_EQ(QColor(image.pixel(50, 50)), QColor(Qt::red)) << "grabbed: red centre";
  EXPECT_EQ(QColor(image.pixel(77, 47)), QColor(Qt::blue));
  EXPECT_EQ(QColor(image.pixel(80, 50)), QColor(Qt::white));
  EXPECT_EQ(QColor(image.pixel(110, 50)), QColor(Qt::black)) << "handles off: nothing drawn";

  int32_t y = 20;
  // A null painter is accepted and y still advances by 4, so the separator's height can be counted
  // without painting.
  widget->DrawTrackSeparator(nullptr, y);
  EXPECT_EQ(y, 24);
}

/// An entry editor's clipboard that records what it was asked.

TEST_F(TapxDisplayWidgetDrawingTest, CursorFollowsTheGesture) {
  struct Case {
    int32_t gesture;
    bool dragging;
    Qt::CursorShape shape;  // ArrowCursor: the widget's own removed
  };
  // The rows share one widget and run in order. The row for gesture 0 follows one that set a
  // cross, so it passes only if the earlier cursor is really removed. Gesture 2 is the one tried
  // with dragging both on and off.
  const Case cases[] = {
      {1, true, Qt::SplitHCursor},      {2, true, Qt::SizeHorCursor}, {2, false, Qt::ForbiddenCursor},
      {3, true, Qt::ClosedHandCursor},  {4, true, Qt::CrossCursor},   {0, true, Qt::ArrowCursor},
      {9, true, Qt::ArrowCursor},
  };
  for (const Case& c : cases) {
    widget->SetEnableTrackPositionDragging(c.dragging);
    widget->SetGesture(c.gesture);
    widget->UpdateCursor();
    EXPECT_EQ(widget->cursor().shape(), c.shape) << c.gesture;
  }
}

TEST_F(TapxDisplayWidgetDrawingTest, GrabFocusAnnouncesTheFocusOnlyWhenItTakesIt) {
  widget->activateWindow();
  // A widget has focus only while its window is active, and activation happens asynchronously, so
  // the test waits before it touches the focus.
  ASSERT_TRUE(QTest::qWaitForWindowActive(widget.get()));
  widget->clearFocus();  // the active window may have handed it the focus
  ASSERT_FALSE(widget->hasFocus());
  QSignalSpy spy(widget.get(), &TapxDisplayWidget::FocusStateChanged);
  widget->GrabFocus();
  EXPECT_TRUE(widget->hasFocus());
  // More than one announcement is tolerated when focus is gained, provided each says true. Losing
  // it must announce exactly once.
  ASSERT_GE(spy.count(), 1);
  for (const QList<QVariant>& args : spy) EXPECT_TRUE(args[0].toBool());
  spy.clear();
  widget->GrabFocus();
  EXPECT_EQ(spy.count(), 0) << "already focused";
  widget->clearFocus();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_FALSE(spy[0][0].toBool());
}

TEST_F(TapxDisplayWidgetDrawingTest, GroupedLayoutMakesRoomForChannelNumbers) {
  widget->SetPerTrackModeEnabled(false);
  // The column is as wide as two digits in the current font plus 10 pixels, and the time area
  // gives up that same width.
  EXPECT_EQ(widget->GetLabelColumnWidth(), widget->fontMetrics().horizontalAdvance(QStringLiteral("88")) + 10);
  EXPECT_EQ(widget->GetTimeAreaWidth(), 600 - widget->GetLabelColumnWidth());
  widget->SetPerTrackModeEnabled(true);
  EXPECT_EQ(widget->GetLabelColumnWidth(), 0);
}

TEST_F(TapxDisplayWidgetDrawingTest, RulerLabelsAddTheLockOffset) {
  ReelixDeckData data;
  data.SetLockedToTimeCode(true);
  // This is one hour at 48000 units per second, so the label for ruler time 0 reads
  // 01:00:00:00.00.
  data.SetLockTime(48000 * 3600);
  Deliver(data);
  widget->SetTimeCodeFormat(5);
  QString text;
  int32_t position = 0;
  ASSERT_EQ(widget->GetLabelInfoImpl(0, 0, 2000, text, position), 0);
  EXPECT_EQ(position, 3);
  EXPECT_EQ(text, QStringLiteral("01:00:00:00.00"));
  EXPECT_NE(widget->GetLabelInfoImpl(1, 0, 2000, text, position), 0) << "no vertical labels";
  EXPECT_NE(widget->GetLabelInfoImpl(0, 0, 10, text, position), 0) << "too narrow for one";
}

TEST_F(TapxDisplayWidgetDrawingTest, PaintedWidgetShowsTheRulerAndThePlayPosition) {
  // Grouped layout: the position marker sits right of the channel-number column.
  widget->SetPerTrackModeEnabled(false);
  widget->ControlPointValueUpdated(DeckAt(kPosition), ControlPointValue(int64_t(1440000)));
  const QImage shot = widget->grab().toImage();
  // The column shifts the time area without changing its scale, so time 1440000 is still 300
  // pixels in, counted from the column's right edge.
  const int32_t x = widget->GetLabelColumnWidth() + 300;
  // The whole widget adapts its marker colour to the colour scheme, unlike the direct drawing
  // call, which used the red it was given.
  const QColor marker = AdjustColorForScheme(QColor(Qt::red));
  EXPECT_EQ(QColor(shot.pixel(x, 100)), marker);
  EXPECT_EQ(QColor(shot.pixel(x, 2)), marker) << "the triangle on the ruler";
  EXPECT_NE(QColor(shot.pixel(x + 20, 100)), marker);
  EXPECT_NE(QColor(shot.pixel(x + 20, 5)), QColor(shot.pixel(x + 20, 100))) << "the ruler stands out";

  // Past the visible end the marker is off the widget.
  widget->ControlPointValueUpdated(DeckAt(kPosition), ControlPointValue(int64_t(2880000 * 2)));
  const QImage later = widget->grab().toImage();
  for (int32_t px = 0; px < later.width(); px += 7) EXPECT_NE(QColor(later.pixel(px, 100)), marker) << px;
}


}  // namespace
}  // namespace msgkit
