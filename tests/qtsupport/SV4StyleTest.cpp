// SV4StyleTest.cpp — what the program's style changes before the base style draws: header, tool button, scroll bar.
#include "qtsupport/SV4Style.h"

#include "GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCommonStyle>
#include <QPainter>
#include <QRadioButton>
#include <QImage>
#include <QStyleOption>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace msgkit {
namespace {

/// A base style that only records the options it is asked to draw with.
class RecordingStyle : public QCommonStyle {
 public:
  // Copies the whole header option, because the caller's may be a local that is gone after the
  // call. The cast reaches the header subclass, since a plain QStyleOption has no sortIndicator.
  void drawControl(ControlElement element, const QStyleOption* option, QPainter*, const QWidget*) const override {
    if (element == CE_Header) {
      header = *qstyleoption_cast<const QStyleOptionHeader*>(option);
      ++headers;
    }
  }
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter*, const QWidget*) const override {
    // The style's change arrives in the option, so keeping the state is enough to check it;
    // nothing is painted.
    if (element == PE_PanelButtonTool) toolState = option->state;
  }
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter*,
                          const QWidget*) const override {
    if (control == CC_ScrollBar) scrollPalette = option->palette;
  }
  // Mutable because QStyle declares its draw methods const and the recording happens inside them.
  // Each new matching call overwrites the last record.
  mutable QStyleOptionHeader header;
  mutable int headers = 0;
  mutable QStyle::State toolState;
  mutable QPalette scrollPalette;
};

// Fixture that puts SV4Style on top of the recorder: a test draws through style_, which hands its
// changed option to base_, where the test reads it.
class SV4StyleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    base_ = new RecordingStyle;
    style_ = std::make_unique<SV4Style>(base_);  // takes the base over
  }
  // The colour scheme belongs to the whole program, so a test that ends dark would change the
  // colours later tests see.
  void TearDown() override { ApplyColorScheme(false); }

  // Grey 100 gives the tint test an exact starting colour; the width is the one thing callers
  // vary.
  QStyleOptionHeader SortedHeader(int width) const {
    QStyleOptionHeader option;
    option.rect = QRect(0, 0, width, 20);
    option.text = QStringLiteral("Cue Name");
    option.sortIndicator = QStyleOptionHeader::SortDown;
    option.palette.setColor(QPalette::Button, QColor(100, 100, 100));
    return option;
  }

  RecordingStyle* base_ = nullptr;
  std::unique_ptr<SV4Style> style_;
  QImage pixmap_{10, 10, QImage::Format_ARGB32};  // needs no application, unlike QPixmap
};

TEST_F(SV4StyleTest, NarrowSortedHeaderDropsItsIndicator) {
  QPainter painter(&pixmap_);
  // Its width of 0 does not matter: the probe lends its font metrics and text, so the limits below
  // follow whatever font is in use.
  const QStyleOptionHeader probe = SortedHeader(0);
  const int textWidth = GetCachedTextWidth(probe.fontMetrics, probe.text);
  struct Row {
    const char* name;
    int width;
    QStyleOptionHeader::SortIndicator expected;
  };
  // The indicator needs 30 pixels beside the text: with a text 60 wide, a header of 89 loses it
  // and one of 90 keeps it.
  const Row rows[] = {
      {"TooNarrow", textWidth + 29, QStyleOptionHeader::None},
      {"JustWideEnough", textWidth + 30, QStyleOptionHeader::SortDown},
      {"Wide", textWidth + 200, QStyleOptionHeader::SortDown},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QStyleOptionHeader option = SortedHeader(row.width);
    style_->drawControl(QStyle::CE_Header, &option, &painter, nullptr);
    EXPECT_EQ(base_->header.sortIndicator, row.expected);
  }
}

TEST_F(SV4StyleTest, SortedHeaderButtonTintFollowsTheScheme) {
  QPainter painter(&pixmap_);
  // The same unchanged option serves both schemes, so each tint starts from 100: about 83 when
  // darkened, 120 when lightened, and not a tint of a tint.
  const QStyleOptionHeader option = SortedHeader(400);
  ApplyColorScheme(false);
  style_->drawControl(QStyle::CE_Header, &option, &painter, nullptr);
  EXPECT_EQ(base_->header.palette.color(QPalette::Button), QColor(100, 100, 100).darker(120));
  ApplyColorScheme(true);
  style_->drawControl(QStyle::CE_Header, &option, &painter, nullptr);
  EXPECT_EQ(base_->header.palette.color(QPalette::Button), QColor(100, 100, 100).lighter(120));
  // An unsorted header is drawn as given.
  QStyleOptionHeader plain = option;
  plain.sortIndicator = QStyleOptionHeader::None;
  style_->drawControl(QStyle::CE_Header, &plain, &painter, nullptr);
  EXPECT_EQ(base_->header.palette.color(QPalette::Button), QColor(100, 100, 100));
}

TEST_F(SV4StyleTest, ToolButtonsAlwaysLookHoveredAndScrollBarsGetTheSchemeGroove) {
  QPainter painter(&pixmap_);
  QStyleOption tool;
  // Starts without MouseOver: the style must add that flag and still keep Enabled.
  tool.state = QStyle::State_Enabled;
  style_->drawPrimitive(QStyle::PE_PanelButtonTool, &tool, &painter, nullptr);
  EXPECT_TRUE(base_->toolState & QStyle::State_MouseOver);
  EXPECT_TRUE(base_->toolState & QStyle::State_Enabled);

  QStyleOptionSlider bar;
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    ApplyColorScheme(dark);
    style_->drawComplexControl(QStyle::CC_ScrollBar, &bar, &painter, nullptr);
    const QColor expected = dark ? QColor(45, 45, 45) : QColor(Qt::darkGray);
    // Two unlike pairs of group and role are sampled, so setting the groove colour for a single
    // group or role would not pass.
    EXPECT_EQ(base_->scrollPalette.color(QPalette::Disabled, QPalette::Window), expected);
    EXPECT_EQ(base_->scrollPalette.color(QPalette::Active, QPalette::Light), expected);
  }
}

TEST(SV4StyleIndicatorTest, UncheckedBoxesStandOutOfTheDarkWindow) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  // A real style instead of the recorder, because this test measures painted pixels.
  // QWidget::setStyle takes no ownership, so the style is declared before the buttons and outlives
  // them.
  SV4Style style;
  // Has to come before the loop, which copies the application's palette into the buttons and takes
  // the window colour from it.
  ApplyColorScheme(true);
  QCheckBox box(QStringLiteral("Show Details"));
  QRadioButton radio(QStringLiteral("Public"));
  const struct {
    const char* name;
    QAbstractButton* button;
    QStyle::SubElement indicator;
  } kCases[] = {{"check box", &box, QStyle::SE_CheckBoxIndicator}, {"radio button", &radio, QStyle::SE_RadioButtonIndicator}};
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    row.button->setStyle(&style);
    row.button->setPalette(QApplication::palette());
    row.button->resize(row.button->sizeHint());
    const QImage image = row.button->grab().toImage();
    QStyleOptionButton option;
    option.initFrom(row.button);
    const QRect indicator = style.subElementRect(row.indicator, &option, row.button);
    ASSERT_FALSE(indicator.isEmpty());
    const QColor window = QApplication::palette().color(QPalette::Window);
    // The strongest contrast to the window along the indicator's middle row: its edge.
    double best = 1.0;
    // The grabbed image can have more pixels than the widget on a scaled screen, so widget
    // coordinates are converted: at double scale, row 10 of 20 becomes row 20 of 40.
    const int y = indicator.center().y() * image.height() / row.button->height();
    for (int x = indicator.left(); x <= indicator.right(); ++x) {
      // Keeps the maximum and not an average, because one clear edge pixel is enough: the inside
      // of the box may look like the window.
      best = std::max(best, msgkit_test::ContrastRatio(image.pixelColor(x * image.width() / row.button->width(), y), window));
    }
    EXPECT_GE(best, 3.0);
    // Returns the button to the application's style, so it no longer refers to the local one.
    row.button->setStyle(nullptr);
  }
  // This test has no fixture and so no TearDown; it puts the light scheme back itself.
  ApplyColorScheme(false);
}

TEST(SV4StyleDefaultTest, ApplicationWithoutStyleOptionUsesTheProgramStyleAndFont) {
  // Must come before TestApplication, which builds the application on its first call and
  // afterwards returns the same one; set later, HOME would come too late for the start.
  const msgkit_test::ScopedTemporaryFolder home("sonavo-home", "HOME");  // no "prefs": the light scheme
  ASSERT_FALSE(home.Path().empty());
  ASSERT_NE(msgkit_test::TestApplication(), nullptr);  // not pinned by the test: as the program starts
  EXPECT_NE(qobject_cast<SV4Style*>(QApplication::style()), nullptr);
  EXPECT_EQ(QApplication::font().family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(QApplication::palette(), QApplication::style()->standardPalette());
}

TEST_F(SV4StyleTest, ProgramLookIsPinned) {
  EXPECT_NE(qobject_cast<SV4Style*>(QApplication::style()), nullptr);
  EXPECT_EQ(QApplication::font().family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(QApplication::font().pixelSize(), 11);
  // Made without a base style, it must bring Fusion itself. The temporary instance below shows
  // that the palette does not depend on one particular object.
  SV4Style fusion;
  EXPECT_EQ(fusion.baseStyle()->name().toLower(), QStringLiteral("fusion"));
  EXPECT_EQ(fusion.standardPalette(), SV4Style().standardPalette());  // the same on every desktop
  SetProgramFont(0);  // no size: the size stays
  EXPECT_EQ(QApplication::font().pixelSize(), 11);
}

}  // namespace
}  // namespace msgkit
