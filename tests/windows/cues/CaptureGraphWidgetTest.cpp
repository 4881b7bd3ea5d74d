// CaptureGraphWidgetTest.cpp — the Venn preview read back as pixels: the ellipses each action and rule pair shows, the refused pair's cross, backgrounds and repaints.
#include "windows/cues/CaptureGraphWidget.h"

#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "windows/cues/CaptureRules.h"

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

#include <memory>

namespace msgkit {
namespace {

// A square preview, so that the cross runs through the centre. With w = 120:
// NEW ellipse x 3..76, OLD ellipse x 40..113.
constexpr int kVennSize = 120;
// Sample points in the 120-pixel preview. x = 12 lies in the NEW range 3..76 only, x = 105 in the
// OLD range 40..113 only, x = 58 in the overlap 40..76, and x = 116 to the right of both ellipses.
// A change of kVennSize or of the ellipse geometry means choosing them anew.
const QPoint kNewOnly(12, 40);
const QPoint kOldOnly(105, 40);  // clear of the labels
const QPoint kBoth(58, 30);
const QPoint kOutside(116, 3);

// An event filter that counts paint events. It returns false, so the widget still receives the
// event and paints as usual.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Most tests never show the widget: Grab applies the settings and renders into an image, and the
// test reads single pixels from it.
class CaptureGraphWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    owned_ = std::make_unique<CaptureGraphWidget>();
    owned_->resize(kVennSize, kVennSize);
  }
  // The colour scheme belongs to the whole application, so the light one is put back here. Without
  // this the dark test would change the palette for the tests that run after it.
  void TearDown() override { ApplyColorScheme(false); }

  QImage Grab(int32_t action, int32_t rule, int32_t values) {
    owned_->SetSettings(action, rule, values);
    return owned_->grab().toImage();
  }

  // The expected colour of a region that is shown but not kept. It is computed from the palette's
  // base colour and not written as fixed numbers, so the tests hold under any palette.
  static QColor Faded(const QColor& colour, const QColor& background) { return BlendColors(colour, background, 0.9f); }

  std::unique_ptr<CaptureGraphWidget> owned_;
};

TEST_F(CaptureGraphWidgetTest, CaptureNewShowsOnlyTheNewEllipseOnTheDisabledBase) {
  const QColor disabledBase = QApplication::palette().color(QPalette::Disabled, QPalette::Base);
  for (int32_t rule = 0; rule < kNumControlPointRules; ++rule) {
    for (int32_t values = 0; values < kNumValueRules; ++values) {
      // The trace packs both rules into one number: 21 is control point rule 2 with value rule 1.
      SCOPED_TRACE(rule * 10 + values);
      const QImage image = Grab(kCaptureNew, rule, values);
      EXPECT_EQ(QColor(image.pixel(kNewOnly)), QColor(Qt::green));
      EXPECT_EQ(QColor(image.pixel(kBoth)), QColor(Qt::green));
      EXPECT_EQ(QColor(image.pixel(kOldOnly)), disabledBase);  // no faded OLD ellipse
      EXPECT_EQ(QColor(image.pixel(kOutside)), disabledBase);
    }
  }
}

TEST_F(CaptureGraphWidgetTest, EachRulePairFillsTheKeptRegion) {
  const QColor base = QApplication::palette().color(QPalette::Active, QPalette::Base);
  const QColor green(Qt::green), blue(Qt::blue);
  const QColor fadedGreen = Faded(green, base), fadedBlue = Faded(blue, base);
  struct Row {
    const char* name;
    int32_t rule, values;
    QColor newOnly, both, oldOnly;
  };
  // Green means new values, blue old values, and a faded colour a region that the capture drops.
  // In IntersectionOldValues only the overlap is kept, and it takes the old values, so it is blue
  // between two faded sides. In UnionNewAlways even the points that only the old cue has are given
  // new values, so that side turns green too. The pair missing here, old points with old values,
  // has its own test below.
  const Row rows[] = {
      {"NewOnlyNewValues", kNewControlPointsOnly, kNewValuesPreferred, green, green, fadedBlue},
      {"IntersectionNewValues", kControlPointIntersection, kNewValuesPreferred, fadedGreen, green, fadedBlue},
      {"IntersectionOldValues", kControlPointIntersection, kOldValuesPreferred, fadedGreen, blue, fadedBlue},
      {"UnionNewValues", kControlPointUnion, kNewValuesPreferred, green, green, blue},
      {"UnionOldValues", kControlPointUnion, kOldValuesPreferred, green, blue, blue},
      {"UnionNewAlways", kControlPointUnion, kNewValuesAlways, green, green, green},
      {"OldOnlyNewValues", kOldControlPointsOnly, kNewValuesPreferred, fadedGreen, green, blue},
      {"OldOnlyNewAlways", kOldControlPointsOnly, kNewValuesAlways, fadedGreen, green, green},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QImage image = Grab(kCaptureDifferences, row.rule, row.values);
    EXPECT_EQ(QColor(image.pixel(kNewOnly)), row.newOnly);
    EXPECT_EQ(QColor(image.pixel(kBoth)), row.both);
    EXPECT_EQ(QColor(image.pixel(kOldOnly)), row.oldOnly);
    EXPECT_EQ(QColor(image.pixel(kOutside)), base);
  }
}

TEST_F(CaptureGraphWidgetTest, OldPointsWithOldValuesIsCrossedOutInRed) {
  const QColor base = QApplication::palette().color(QPalette::Active, QPalette::Base);
  const QImage image = Grab(kCaptureDifferences, kOldControlPointsOnly, kOldValuesPreferred);
  EXPECT_EQ(QColor(image.pixel(kVennSize / 2, kVennSize / 2)), QColor(Qt::red));
  EXPECT_EQ(QColor(image.pixel(20, 20)), QColor(Qt::red));
  // A point two pixels below the diagonal is about 1.4 pixels from it, measured at right angles,
  // which is inside the half width of 2.
  EXPECT_EQ(QColor(image.pixel(20, 22)), QColor(Qt::red));  // width 4: two pixels off the line
  EXPECT_EQ(QColor(image.pixel(kNewOnly)), Faded(QColor(Qt::green), base));
  EXPECT_EQ(QColor(image.pixel(kOldOnly)), Faded(QColor(Qt::blue), base));
}

TEST_F(CaptureGraphWidgetTest, UpdateSubcuesTintsTheBackgroundRed) {
  const QColor base = QApplication::palette().color(QPalette::Active, QPalette::Base);
  EXPECT_EQ(QColor(Grab(kCaptureUpdateSubcues, 0, 0).pixel(kOutside)), BlendColors(QColor(Qt::red), base, 0.8f));
  EXPECT_EQ(QColor(Grab(kCaptureDifferences, 0, 0).pixel(kOutside)), base);
}

TEST_F(CaptureGraphWidgetTest, DarkSchemeDarkensTheStateColours) {
  ApplyColorScheme(true);
  // Equal settings are ignored, so this call makes sure that the next one is a real change and has
  // an effect.
  owned_->SetSettings(kCaptureDifferences, 0, 0);
  owned_->SetSettings(kCaptureNew, 0, 0);  // re-reads the dark palette's background
  const QImage image = owned_->grab().toImage();
  EXPECT_EQ(image.pixel(kNewOnly), QColor(Qt::green).darker(140).rgb());
  const QImage cross = Grab(kCaptureDifferences, kOldControlPointsOnly, kOldValuesPreferred);
  EXPECT_EQ(cross.pixel(kVennSize / 2, kVennSize / 2), QColor(Qt::red).darker(140).rgb());
}

TEST_F(CaptureGraphWidgetTest, EqualSettingsRepaintOnce) {
  owned_->show();
  PaintCounter counter;
  owned_->installEventFilter(&counter);
  // The paints caused by showing the widget are delivered first and then dropped from the count.
  QApplication::processEvents();
  counter.paints = 0;
  owned_->SetSettings(kCaptureDifferences, 1, 1);
  owned_->SetSettings(kCaptureDifferences, 1, 1);
  QApplication::processEvents();
  EXPECT_EQ(counter.paints, 1);
  // Qt merges updates that are pending together, so the two calls above could give one paint in
  // any case. This call comes after that paint was delivered, so it is the one that shows that
  // equal settings request none.
  owned_->SetSettings(kCaptureDifferences, 1, 1);
  QApplication::processEvents();
  EXPECT_EQ(counter.paints, 1);
  owned_->removeEventFilter(&counter);
}

TEST(CaptureRuleTextsTest, ListsAndOutOfRange) {
  EXPECT_EQ(GetCaptureActionText(0), "Capture New");
  EXPECT_EQ(GetCaptureActionText(2), "Update Subcues");
  EXPECT_EQ(GetControlPointRuleText(3), "Old Control Points Only");
  EXPECT_EQ(GetValueRuleText(2), "New Values Always");
  EXPECT_EQ(GetCaptureActionText(3), "???");
  EXPECT_EQ(GetControlPointRuleText(-1), "???");
  EXPECT_EQ(GetValueRuleText(3), "???");
  const std::pair<int32_t, const char*> rules[] = {{0, "Disabled"},
                                                   {1, "Override Index Sets"},
                                                   {2, "Intersection with Index Sets"},
                                                   {3, "Union with Index Sets"},
                                                   {4, "???"},
                                                   {-1, "???"}};
  for (const auto& [rule, text] : rules) EXPECT_EQ(GetIndexSetRuleText(rule), text) << rule;
}

}  // namespace
}  // namespace msgkit
