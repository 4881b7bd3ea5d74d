// OrvFaderTest.cpp — fader geometry, thumb pictures, press and drag, decibel groove ticks.
#include "widgets/OrvFader.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "util/ValueNormalizerFactory.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QPixmapCache>

#include <string>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

const ControlPointAddress kFaderAddress(kInput, kLevel, 3);

// Counts the pictures the fader really paints (cache misses).
class CountingFader : public OrvFaderWidget {
 public:
  using OrvFaderWidget::OrvFaderWidget;
  // Counts before handing on to the real painter, so a refused key would count too.
  int32_t GeneratePixmap(const String& key, QPixmap& pixmap) override {
    ++generated;
    return OrvFaderWidget::GeneratePixmap(key, pixmap);
  }
  int generated = 0;
};

class OrvFaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // The pixmap cache is shared by the whole process. A thumb left by an earlier test would be
    // found there and upset the counts of painted pictures.
    QPixmapCache::clear();
  }

  // A shown vertical fader, 21 × 145, at normalized `value`, painted once.
  void ShowAt(OrvFaderWidget& fader, float value) {
    // The value is set before the address, so the first painting already has the thumb in place.
    // The size fixes the numbers used in these tests: a length of 145 gives a thumb of 23 and a
    // travel of 145 - 23 = 122 pixels.
    gateway.SetKnownValue(kFaderAddress, ControlPointValue(value));
    fader.SetBaseAddress(kFaderAddress);
    fader.resize(21, 145);
    fader.show();
    (void)fader.grab();
  }

  static void Mouse(QWidget& widget, QEvent::Type type, int x, int y) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    // The position may lie outside the widget; the drag tests use this to pull past both ends.
    QMouseEvent event(type, QPointF(x, y), widget.mapToGlobal(QPointF(x, y)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
  }

  size_t Sets() const { return gateway.CallsOf("Set").size(); }
  float LastSent() const {
    const auto sets = gateway.CallsOf("Set");
    // Normalized values lie between 0 and 1, so -99 cannot be mistaken for one when nothing was
    // sent.
    return sets.empty() || sets.back().values.empty() ? -99.0f : sets.back().values[0].GetFloat(-99.0f);
  }

  RecordingGateway gateway;
};

TEST_F(OrvFaderTest, ThumbLengthIsOddAndPositionsKeepTheThumbInside) {
  struct Case {
    int32_t length, thumb;
  };
  // The thumb length is kept odd so that it has a middle pixel: 23 is 11 + 1 + 11. That is why one
  // pixel more, from 144 to 145, lengthens the thumb by two.
  for (const Case c : {Case{145, 23}, Case{144, 21}, Case{100, 15}, Case{40, 7}, Case{21, 3}}) {
    EXPECT_EQ(OrvFaderWidget::GetThumbLength(c.length), c.thumb) << c.length;
  }
  OrvFaderWidget vertical(false, &gateway, nullptr, nullptr);
  // Half a thumb, 11 pixels, is kept free at both ends, so the centre moves between 11 and 144 -
  // 11 = 133, and 0.5 lands on 11 + 61 = 72. A vertical fader has its maximum at the top, a
  // horizontal one at the right.
  EXPECT_EQ(vertical.ValueToPosition(1.0f, 145), 11);
  EXPECT_EQ(vertical.ValueToPosition(0.0f, 145), 133);
  EXPECT_EQ(vertical.ValueToPosition(0.5f, 145), 72);
  OrvFaderWidget horizontal(true, &gateway, nullptr, nullptr);
  EXPECT_EQ(horizontal.ValueToPosition(0.0f, 145), 11);
  EXPECT_EQ(horizontal.ValueToPosition(1.0f, 145), 133);

  EXPECT_EQ(vertical.sizeHint(), QSize(21, 40));
  EXPECT_EQ(vertical.minimumSizeHint(), QSize(21, 40));
  EXPECT_EQ(horizontal.sizeHint(), QSize(40, 21));
  EXPECT_EQ(horizontal.minimumSizeHint(), QSize(40, 21));
}

TEST_F(OrvFaderTest, PaintsTheCachedThumbAtTheValue) {
  struct Case {
    float value;
    int32_t centre;
  };
  for (const Case c : {Case{1.0f, 11}, Case{0.0f, 133}}) {
    QPixmapCache::clear();
    OrvFaderWidget fader(false, &gateway, nullptr, nullptr);
    ShowAt(fader, c.value);
    // Corner points are inclusive. At 1.0 the thumb covers rows 0 to 22 and at 0.0 rows 122 to
    // 144, so it touches the end of the widget without leaving it.
    EXPECT_EQ(fader.GetThumbRect(21, 145), QRect(QPoint(0, c.centre - 11), QPoint(20, c.centre + 11)));
    const QImage image = fader.grab().toImage();
    // The white centre mark across the thumb, the two-pixel shadow at its right edge.
    EXPECT_EQ(image.pixel(5, c.centre), QColor(Qt::white).rgb()) << c.value;
    EXPECT_EQ(image.pixel(20, c.centre - 5), QColor(95, 95, 95).darker(228).rgb()) << c.value;
    EXPECT_EQ(image.pixel(5, c.centre + 8), QColor(95, 95, 95).rgb()) << c.value;
    QPixmap cached;
    // The key carries the size, the kind of thumb, a 1 for a fader that may be changed and the
    // colour. A picture is shared only where all of these agree.
    EXPECT_TRUE(QPixmapCache::find(QStringLiteral("ipg_21x23_vfaderthumb_1_95_95_95"), &cached));
  }
}

TEST_F(OrvFaderTest, FadersOfOneLookShareOneThumbPicture) {
  CountingFader first(false, &gateway, nullptr, nullptr);
  CountingFader second(false, &gateway, nullptr, nullptr);
  ShowAt(first, 0.3f);
  ShowAt(second, 0.7f);
  (void)second.grab();
  // The two faders stand at different values, so a total of one also shows that the value is not
  // part of the key. The counts are added because it does not matter which of the two paints.
  EXPECT_EQ(first.generated + second.generated, 1);

  // A control the user may not change gets the pale thumb under its own key.
  gateway.permits = [](const ControlPointAddress&) { return false; };
  CountingFader locked(false, &gateway, nullptr, nullptr);
  ShowAt(locked, 0.5f);
  QPixmap cached;
  EXPECT_TRUE(QPixmapCache::find(QStringLiteral("ipg_21x23_vfaderthumb_0_95_95_95"), &cached));
  EXPECT_EQ(locked.generated, 1);
}

TEST_F(OrvFaderTest, UnknownPictureKeysAreRefused) {
  OrvFaderWidget fader(false, &gateway, nullptr, nullptr);
  QPixmap pixmap(10, 10);
  EXPECT_EQ(fader.GeneratePixmap(String("knob_1"), pixmap), -1);
  // The prefix alone decides whether a key is known. With no state or colour after it, the key is
  // still accepted, and a vertical fader also paints the horizontal thumb.
  EXPECT_EQ(fader.GeneratePixmap(String("hfaderthumb_"), pixmap), 0);
}

TEST_F(OrvFaderTest, DraggingPastEitherEndGivesExactlyTheEndValue) {
  OrvFaderWidget fader(false, &gateway, nullptr, nullptr);
  ShowAt(fader, 0.5f);
  // At 0.5 the thumb covers rows 61 to 83, so row 72 takes hold of it at its centre and the drag
  // starts without a jump.
  Mouse(fader, QEvent::MouseButtonPress, 10, 72);
  Mouse(fader, QEvent::MouseMove, 10, -60);
  // Compared exactly, not nearly: positions past the end must be clamped to the end value itself.
  EXPECT_EQ(LastSent(), 1.0f);
  Mouse(fader, QEvent::MouseMove, 10, 400);
  EXPECT_EQ(LastSent(), 0.0f);
  Mouse(fader, QEvent::MouseMove, 10, 72);
  // The tolerance is one and a half pixels of the 122-pixel travel, about 0.012.
  EXPECT_NEAR(LastSent(), 0.5f, 1.5f / 122.0f);

  // After the release a move changes nothing.
  Mouse(fader, QEvent::MouseButtonRelease, 10, 72);
  const size_t before = Sets();
  Mouse(fader, QEvent::MouseMove, 10, 20);
  EXPECT_EQ(Sets(), before);
}

TEST_F(OrvFaderTest, PressBesideTheThumbJumpsEndZonePressDoesNothing) {
  {
    OrvFaderWidget fader(false, &gateway, nullptr, nullptr);
    ShowAt(fader, 0.5f);
    Mouse(fader, QEvent::MouseButtonPress, 10, 100);
    // Row 100 is below the thumb, so the fader jumps there. Half of the 23-pixel thumb is taken as
    // 11.5, which gives 1 - 88.5 / 122, about 0.275.
    EXPECT_NEAR(LastSent(), 1.0f - (100.0f - 11.5f) / 122.0f, 1e-5f);
    Mouse(fader, QEvent::MouseButtonRelease, 10, 100);
  }
  {
    // The blocks share one gateway, so the calls of the block before must go, or the count of zero
    // could not hold.
    gateway.calls.clear();
    OrvFaderWidget fader(false, &gateway, nullptr, nullptr);
    ShowAt(fader, 0.5f);
    // Row 3 lies in the 11 pixels that the thumb's centre cannot reach, and the thumb itself is at
    // rows 61 to 83. Such a press starts no drag, so the move after it is ignored as well.
    Mouse(fader, QEvent::MouseButtonPress, 10, 3);
    Mouse(fader, QEvent::MouseMove, 10, 60);
    EXPECT_EQ(Sets(), 0u);
    Mouse(fader, QEvent::MouseButtonRelease, 10, 60);
  }
  {
    // In the end zone but on the thumb: the drag starts.
    OrvFaderWidget fader(false, &gateway, nullptr, nullptr);
    // At 1.0 the thumb covers rows 0 to 22, so a press on row 0 hits it. The thumb has to be
    // tested before the end zone, or a fader at its end could not be pulled away.
    ShowAt(fader, 1.0f);
    Mouse(fader, QEvent::MouseButtonPress, 10, 0);
    Mouse(fader, QEvent::MouseMove, 10, 200);
    EXPECT_EQ(LastSent(), 0.0f);
    Mouse(fader, QEvent::MouseButtonRelease, 10, 200);
  }
}

TEST_F(OrvFaderTest, ControlTheUserMayNotChangeIgnoresPresses) {
  gateway.permits = [](const ControlPointAddress&) { return false; };
  OrvFaderWidget fader(false, &gateway, nullptr, nullptr);
  ShowAt(fader, 0.5f);
  Mouse(fader, QEvent::MouseButtonPress, 10, 100);
  Mouse(fader, QEvent::MouseMove, 10, 120);
  EXPECT_EQ(Sets(), 0u);
}

TEST_F(OrvFaderTest, DecibelGrooveTicksFollowTheNormalizer) {
  OrvDecibelFaderWidget fader(false, &gateway, nullptr, nullptr);
  fader.resize(21, 145);
  EXPECT_EQ(fader.GetGrooveRect(21, 145), QRect(0, 0, 21, 145));
  // The first colour in the key is the ground and the second the ink, as the pixel checks below
  // show. Painting straight from the key gives the groove without a thumb over it.
  const String key("vfaderdbgroove_1_200_200_200_0_0_0");
  const auto tickRows = [&] {
    QPixmap pixmap(21, 145);
    EXPECT_EQ(fader.GeneratePixmap(key, pixmap), 0);
    const QImage image = pixmap.toImage();
    std::vector<int> rows;
    for (int y = 0; y < 145; ++y) {
      // Column 4 is clear of the groove line in column 10, so black there can only be a tick.
      if (image.pixelColor(4, y) == QColor(Qt::black)) rows.push_back(y);
    }
    EXPECT_EQ(image.pixelColor(10, 60), QColor(Qt::black));  // the groove line
    EXPECT_EQ(image.pixelColor(1, 60), QColor(200, 200, 200));
    return rows;
  };
  EXPECT_TRUE(tickRows().empty());

  fader.SetNormalizer(GetFaderLevelNormalizer());
  const std::vector<int> rows = tickRows();
  EXPECT_GE(rows.size(), 8u);
  const auto rowOf = [&](float decibels) {
    // Decibels are normalized first and then placed by the same function that places the thumb, so
    // a tick lies where the thumb's centre stands at that level.
    return fader.ValueToPosition(GetFaderLevelNormalizer()->Normalize(ControlPointValue(decibels)).GetFloat(), 145);
  };
  EXPECT_EQ(rowOf(10.0f), 11);  // +10 dB is the top of the travel
  for (const float decibels : {10.0f, 0.0f, -10.0f, -40.0f}) {
    EXPECT_NE(std::find(rows.begin(), rows.end(), rowOf(decibels)), rows.end()) << decibels;
  }
  // The level fader's thumb is half as wide, centred.
  ShowAt(fader, 0.0f);
  const QRect thumb = fader.GetThumbRect(21, 145);
  // Columns 5 to 15 are 11 pixels wide around the middle column 10 of 21. The length stays 23, so
  // the travel does not change.
  EXPECT_EQ(thumb.left(), 5);
  EXPECT_EQ(thumb.right(), 15);
  EXPECT_EQ(thumb.height(), 23);
}

// The track stands out from its ground in both schemes, enabled and disabled (3:1, the bar
// for controls): in the dark scheme it was painted in the dark window colour itself.
TEST_F(OrvFaderTest, TheDecibelTrackIsVisibleInBothSchemes) {
  for (const bool dark : {false, true}) {
    ApplyColorScheme(dark);
    for (const bool enabled : {true, false}) {
      SCOPED_TRACE(std::string(dark ? "dark" : "light") + (enabled ? " enabled" : " disabled"));
      // Without this, a round could be given pictures painted in an earlier one.
      QPixmapCache::clear();
      OrvDecibelFaderWidget fader(false, &gateway, nullptr, nullptr);
      fader.SetSuppressed(!enabled);
      ShowAt(fader, 1.0f);  // the thumb at the top, clear of the rows looked at
      const QImage image = fader.grab().toImage();
      // Column 10 is on the groove line and column 1 on the ground beside it. Row 100 is far below
      // the thumb, which covers rows 0 to 22 here.
      const QColor track = image.pixelColor(10, 100);
      const QColor ground = image.pixelColor(1, 100);
      EXPECT_GE(msgkit_test::ContrastRatio(track, ground), 3.0) << track.name().toStdString() << " on "
                                                                 << ground.name().toStdString();
    }
  }
  // Puts the light scheme back, since the change would otherwise carry over to later tests.
  ApplyColorScheme(false);
}

}  // namespace
}  // namespace msgkit
