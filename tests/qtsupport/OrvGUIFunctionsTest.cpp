// OrvGUIFunctionsTest.cpp — placement, geometry, layouts, menus, texts, widget-tree values and colour schemes.
#include "qtsupport/OrvGUIFunctions.h"

#include "GuiTestSupport.h"
#include "msgkit/util/Rect.h"
#include "qtsupport/OrvPopupMenu.h"
#include "support/ScopedTemporaryFolder.h"
#include "util/SettingsStore.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <cstdlib>
#include <memory>
#include <string>

namespace msgkit {
namespace {

using msgkit_test::ContrastRatio;
using msgkit_test::HolderWidget;

// Cases run the OrvGUIFunctions helpers on real widgets, messages and menus and compare the
// outcome with values worked out by hand. Most use a table of rows and a loop, where SCOPED_TRACE
// names the row that failed. The application palette and the text width cache belong to the whole
// process and outlive a case, so cases that switch the scheme end in the light one, and cases that
// count cache entries clear the cache first. Screen positions are derived from the primary
// screen's free area, except where fixed coordinates are part of the case.
class OrvGUIFunctionsTest : public ::testing::Test {
 protected:
  // Qt aborts when a QWidget is built without a QApplication. A fatal failure in SetUp makes gtest
  // skip the test body, so no case reaches its first widget without one.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // QRect's right() and bottom() are inclusive: an area starting at 0 and 800 wide has right()
  // 799. The centre sums further down depend on that.
  static QRect Area() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

// ---------------------------------------------------------------- layouts

TEST_F(OrvGUIFunctionsTest, LayoutMarginAndSpacingRules) {
  // A margin or spacing of -1 means "not given". When both are missing the result is zero, not the
  // style's value; a missing margin next to a given spacing leaves the style's margin alone.
  struct Row {
    const char* name;
    char kind;  // 'v', 'h' or 'g'
    int margin, spacing;
    int expectMargin;  // -2: the style's own margin stays
    int expectSpacing;
  };
  const Row rows[] = {
      {"BothNegativeGiveZero", 'v', -1, -1, 0, 0},
      {"SpacingDefaultsToMargin", 'v', 4, -1, 4, 4},
      {"BothGiven", 'h', 2, 7, 2, 7},
      {"OnlySpacingKeepsStyleMargin", 'h', -1, 3, -2, 3},
      {"GridSpacingDefaultsToMargin", 'g', 4, -1, 4, 4},
      {"GridBothGiven", 'g', 0, 6, 0, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget widget;
    QWidget reference;
    // The style's default margin differs between platforms, so it is read from a fresh layout on a
    // second widget instead of being written as a number. The widget owns the layout and deletes
    // it.
    const QMargins styleMargins = (new QVBoxLayout(&reference))->contentsMargins();
    QLayout* layout = nullptr;
    if (row.kind == 'v') layout = NewVBoxLayout(&widget, row.margin, row.spacing);
    if (row.kind == 'h') layout = NewHBoxLayout(&widget, row.margin, row.spacing);
    if (row.kind == 'g') layout = NewGridLayout(&widget, row.margin, row.spacing);
    // The helper must install the layout on the widget, which then owns it; nothing is deleted
    // here.
    ASSERT_EQ(widget.layout(), layout);
    const QMargins expected = row.expectMargin == -2 ? styleMargins
                                                     : QMargins(row.expectMargin, row.expectMargin, row.expectMargin,
                                                                row.expectMargin);
    EXPECT_EQ(layout->contentsMargins(), expected);
    EXPECT_EQ(layout->spacing(), row.expectSpacing);
  }
}

TEST_F(OrvGUIFunctionsTest, SunkenPanelSettings) {
  QWidget parent;
  QFrame* frame = NewSunkenPanelFrame(&parent);
  // The parent link also settles ownership: the frame dies with its parent, so the test holds a
  // bare pointer.
  EXPECT_EQ(frame->parentWidget(), &parent);
  EXPECT_EQ(frame->frameShape(), QFrame::Panel);
  EXPECT_EQ(frame->frameShadow(), QFrame::Sunken);
  EXPECT_EQ(frame->lineWidth(), 1);
  EXPECT_EQ(frame->midLineWidth(), 0);
}

// ---------------------------------------------------------------- geometry

Message GeometryMessage(float left, float top, float right, float bottom) {
  Message m;
  // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so do not
  // compile in a function that returns a Message.
  EXPECT_EQ(m.AppendRect("geometry", Rect(left, top, right, bottom)), 0);
  return m;
}

// The height is 120.5 - 20 = 100.5 and also gives 101, where truncation would give 100. The
// negative left edge tells the rounding rules apart: floor(x + 0.5) would turn -2.5 into -2,
// rounding away from zero gives -3.
TEST_F(OrvGUIFunctionsTest, RestoreRoundsHalvesAwayFromZero) {
  QWidget window;
  // Width 100.5 restores to 101; a left of -2.5 to -3 (the rectangle still touches the screen).
  ASSERT_EQ(RestoreGeometryFromMessage(&window, GeometryMessage(-2.5f, 20.0f, 98.0f, 120.5f), nullptr, true), 0);
  EXPECT_EQ(window.pos(), QPoint(-3, 20));
  EXPECT_EQ(window.size(), QSize(101, 101));
}

TEST_F(OrvGUIFunctionsTest, RestoreHonoursMinimumSizeAndKeepsSizeWithoutRestoreSize) {
  QWidget window;
  window.setMinimumSize(200, 150);
  // The saved rectangle is 50 by 30, less than the minimum in both directions, so both sides grow
  // to 200 by 150.
  ASSERT_EQ(RestoreGeometryFromMessage(&window, GeometryMessage(10, 10, 60, 40), nullptr, true), 0);
  EXPECT_EQ(window.size(), QSize(200, 150));

  QWidget unsized;
  unsized.resize(333, 222);
  // With the last argument false only the position is taken: the saved 100 by 100 is ignored and
  // 333 by 222 stays.
  ASSERT_EQ(RestoreGeometryFromMessage(&unsized, GeometryMessage(30, 40, 130, 140), nullptr, false), 0);
  EXPECT_EQ(unsized.pos(), QPoint(30, 40));
  EXPECT_EQ(unsized.size(), QSize(333, 222));
}

TEST_F(OrvGUIFunctionsTest, RestoreCentresAWindowSavedOnAScreenThatIsGone) {
  QWidget window;
  const QRect area = Area();
  // The case relies on no screen reaching (5000, 5000). The size is still taken from the message,
  // 5200 - 5000 by 5100 - 5000, and only the position is replaced.
  ASSERT_EQ(RestoreGeometryFromMessage(&window, GeometryMessage(5000, 5000, 5200, 5100), nullptr, true), 0);
  EXPECT_EQ(window.size(), QSize(200, 100));
  // Both sides use QRect's inclusive edges. On an area from 0 to 799 the centre is 799 / 2 = 399,
  // and a 200 wide window centred there starts at 300, since its own centre lies 99 to the right
  // of its left edge.
  EXPECT_EQ(QRect(window.pos(), window.size()).center(),
            QPoint((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2));
}

TEST_F(OrvGUIFunctionsTest, RestoreBringsATitleBarAboveTheFreeAreaDownIntoIt) {
  const QRect area = Area();
  const struct {
    const char* name;
    int top;  // saved, from the free area's top
    int placed;
  } kCases[] = {{"title bar's height above", -20, 0}, {"one pixel above", -1, 0}, {"at the top", 0, 0}, {"below it", 30, 30}};
  // Only the top edge is corrected: a saved top 20 above the area moves to 0, while 30 below stays
  // at 30. The left offset of 50 and the size of 200 by 100 must survive the shift, so the window
  // is moved and not cropped.
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    QWidget window;
    const float top = float(area.top() + row.top);
    ASSERT_EQ(RestoreGeometryFromMessage(&window, GeometryMessage(float(area.left() + 50), top, float(area.left() + 250), top + 100),
                                         nullptr, true),
              0);
    EXPECT_EQ(window.pos(), QPoint(area.left() + 50, area.top() + row.placed));
    EXPECT_EQ(window.size(), QSize(200, 100));
  }
}

TEST_F(OrvGUIFunctionsTest, RestoreWithoutGeometryChangesNothing) {
  QWidget window;
  window.move(12, 34);
  Message empty;
  // 77 is a marker: a failed restore must leave the output value as the caller set it, as well as
  // the window.
  int32_t desktop = 77;
  EXPECT_EQ(RestoreGeometryFromMessage(&window, empty, &desktop, true), -1);
  EXPECT_EQ(window.pos(), QPoint(12, 34));
  EXPECT_EQ(desktop, 77);
}

TEST_F(OrvGUIFunctionsTest, SaveThenRestoreGivesTheSamePlace) {
  QWidget window;
  window.setGeometry(40, 50, 300, 200);
  Message m;
  ASSERT_EQ(SaveGeometryToMessage(&window, m), 0);
  Rect saved;
  ASSERT_EQ(m.ReadRect("geometry", 0, saved), 0);
  // The saved right edge is left plus width, unlike QRect::right(), which is one less. Restoring
  // takes right minus left as the width, so an inclusive edge would bring the window back at 299
  // instead of 300.
  EXPECT_FLOAT_EQ(saved.Right() - saved.Left(), 300.0f);
  EXPECT_FLOAT_EQ(saved.Bottom() - saved.Top(), 200.0f);
  QWidget other;
  ASSERT_EQ(RestoreGeometryFromMessage(&other, m, nullptr, true), 0);
  EXPECT_EQ(other.pos(), window.pos());
  EXPECT_EQ(other.size(), QSize(300, 200));
}

// A window manager frames a window after it is shown; a size change in between makes the
// toolkit ask for the client, not the frame, at the restored corner.
TEST_F(OrvGUIFunctionsTest, RestoredFrameCornerHoldsOnceTheWindowIsFramed) {
  const QRect area = Area();
  const QPoint wanted(area.left() + 120, area.top() + 80);
  // The first two places are off by exactly one decoration and have to be corrected; the third is
  // a real move and has to stand.
  enum Where { kClientAtCorner, kFrameOneDecorationLower, kMovedElsewhere };
  const struct {
    const char* name;
    Where where;
    bool backAtCorner;
  } kCases[] = {
      {"client put at the frame's corner: the title bar one frame's depth higher", kClientAtCorner, true},
      {"frame one decoration lower", kFrameOneDecorationLower, true},
      {"moved elsewhere by the user", kMovedElsewhere, false},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.name);
    QWidget window;
    ASSERT_EQ(RestoreGeometryFromMessage(&window, GeometryMessage(float(wanted.x()), float(wanted.y()),
                                                                  float(wanted.x() + 300), float(wanted.y() + 200)),
                                         nullptr, true),
              0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The depth of the frame: the distance from the frame's corner to the client's. It can only be
    // read once the window is exposed, because the window manager adds the frame after the window
    // is shown.
    const QPoint decoration = window.geometry().topLeft() - window.frameGeometry().topLeft();
    // GTEST_SKIP returns from the whole test, so the remaining rows are left out as well. Without
    // a frame the client and frame corners coincide and the misplacements cannot be produced.
    if (decoration.isNull()) GTEST_SKIP() << "this platform draws no window frames";
    ASSERT_EQ(window.frameGeometry().topLeft(), wanted);
    QPoint misplaced;
    switch (row.where) {
      case kClientAtCorner:
        // setGeometry places the client area, while move places the frame. With a decoration of
        // (4, 24), putting the client at (120, 80) leaves the frame at (116, 56).
        window.setGeometry(QRect(wanted, window.size()));
        misplaced = wanted - decoration;
        break;
      case kFrameOneDecorationLower:
        window.move(wanted + decoration);
        misplaced = wanted + decoration;
        break;
      case kMovedElsewhere:
        // An offset that belongs to neither misplacement, so the correction must not mistake it
        // for one.
        misplaced = wanted + QPoint(150, 90);
        window.move(misplaced);
        break;
    }
    // Checked before control returns to the event loop: the misplacement has to be in effect
    // first, or the wait below would prove nothing.
    ASSERT_EQ(window.frameGeometry().topLeft(), misplaced);
    const QPoint expected = row.backAtCorner ? wanted : misplaced;
    // For the two corrected rows this waits up to two seconds for the frame to come back. For the
    // moved row the condition holds at once, so the fixed wait after it is what shows that the
    // window is left alone.
    EXPECT_TRUE(msgkit_test::WaitForGui([&] { return window.frameGeometry().topLeft() == expected; }, 2000));
    QTest::qWait(300);  // past the settling time: nothing moves it again
    EXPECT_EQ(window.frameGeometry().topLeft(), expected);
    EXPECT_EQ(window.size(), QSize(300, 200));
  }
}

TEST_F(OrvGUIFunctionsTest, ShowAndRaiseFitsTheWindowIntoTheScreen) {
  const QRect area = Area();
  // Three outcomes: the frame is cut to the free area, left where it is, or moved to the middle.
  enum Expect { kFillsArea, kKeepsFrame, kCentred };
  struct Row {
    const char* name;
    QRect start;
    Expect expect;
  };
  // The second row starts 50 pixels before the right edge and is 200 wide, so most of it hangs off
  // the screen. It still keeps its place, because the top left corner alone decides. The third
  // row's corner lies 3000 pixels beyond the area.
  const Row rows[] = {
      {"LargerThanScreenAtMinusTen", QRect(-10, -10, area.width() + 100, area.height() + 100), kFillsArea},
      {"TopLeftInsideKeepsIt", QRect(area.right() - 50, area.top() + 30, 200, 100), kKeepsFrame},
      {"OffTheDesktopIsCentred", QRect(area.right() + 3000, area.bottom() + 3000, 200, 100), kCentred},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget window;
    window.setGeometry(row.start);
    window.show();
    // Read while the window is visible, so that any decoration counts; this is the frame that has
    // to return unchanged in the second row.
    const QRect frame = window.frameGeometry();
    window.hide();  // explicitly hidden: ShowAndRaiseWindow shows it again
    EXPECT_EQ(ShowAndRaiseWindow(&window), 0);
    EXPECT_TRUE(window.isVisible());
    QRect expected = frame;
    if (row.expect == kFillsArea) expected = area;
    if (row.expect == kCentred) {
      // Centred by the frame, not the client. On an area from 0 to 799 a 200 wide frame goes to
      // 399 - 100 = 299.
      expected.moveTopLeft(QPoint((area.left() + area.right()) / 2 - frame.width() / 2,
                                  (area.top() + area.bottom()) / 2 - frame.height() / 2));
    }
    EXPECT_EQ(window.frameGeometry(), expected);
  }
}

TEST_F(OrvGUIFunctionsTest, PopupCentredOnItsAnchor) {
  QWidget anchor;
  anchor.setGeometry(100, 120, 60, 40);
  anchor.show();
  QPushButton popup(QStringLiteral("A fairly long caption"));
  CenterPopupOnWidget(&anchor, &popup);
  // The popup was never shown or sized, so the helper has to give it its size hint before it can
  // work out the centre.
  EXPECT_EQ(popup.size(), popup.sizeHint());
  EXPECT_EQ(popup.geometry().center(), anchor.mapToGlobal(anchor.rect().center()));
  QWidget other;
  CenterWidgetOnWidget(&anchor, &other, QSize(20, 10));
  // The centre of a 20 by 10 rectangle lies at (19 / 2, 9 / 2) = (9, 4) from its corner in integer
  // division, so the corner is the anchor's centre less (9, 4).
  EXPECT_EQ(other.geometry(), QRect(anchor.mapToGlobal(anchor.rect().center()) - QPoint(9, 4), QSize(20, 10)));
  // A drag without data is refused with -1 and starts nothing that would block the test.
  EXPECT_EQ(StartDrag(&anchor, nullptr), -1);
}

// ---------------------------------------------------------------- texts

TEST_F(OrvGUIFunctionsTest, TextHelpers) {
  // Qt reads a single & in a caption as the mark of a shortcut key and shows && as one &. Each
  // ampersand is doubled, also those already in pairs, so escaping a text twice changes what is
  // shown.
  EXPECT_EQ(EscapeAmpersands(QStringLiteral("Save & Quit")), QStringLiteral("Save && Quit"));
  EXPECT_EQ(EscapeAmpersands("R&D &&"), QStringLiteral("R&&D &&&&"));
  EXPECT_EQ(GetDigitsSizingText(), QStringLiteral("123456789"));

  struct Suffix {
    const char* path;
    const char* suffix;
    const char* expected;
  };
  // Only the end of the name is compared, without regard to case: ".txt" in the middle does not
  // count, and an empty name becomes the bare suffix.
  const Suffix suffixes[] = {
      {"show.TXT", ".txt", "show.TXT"},  // already there, in another case
      {"show", ".txt", "show.txt"},
      {"show.txt.bak", ".txt", "show.txt.bak.txt"},
      {"", ".quilLayout", ".quilLayout"},
  };
  for (const Suffix& row : suffixes) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(EnsureFileSuffix(QString::fromUtf8(row.path), QString::fromUtf8(row.suffix)), QString::fromUtf8(row.expected));
  }
}

// Surrounding white space and letter case are ignored, and numbers count by value: "10", "2" and
// "-1" are true, "00" is false. A test of the first character alone would get "tty" and
// "yesterday" wrong.
TEST_F(OrvGUIFunctionsTest, ParseBooleanText) {
  struct Row {
    const char* text;
    bool expected;
  };
  // Whole words only: "NOT", "yesterday" and "tty" hold a T or a Y but mean no yes.
  const Row rows[] = {{" yes", true},      {"1", true},    {"false", false}, {"t", true},  {"TRUE\n", true},
                      {"no", false},       {"", false},    {"0", false},     {"\tY\t", true}, {"NOT", false},
                      {"off", false},      {"On", true},   {"2", true},      {"-1", true}, {"10", true},
                      {"00", false},       {"yesterday", false}, {"tty", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseBooleanText(QString::fromUtf8(row.text)), row.expected);
  }
}

TEST_F(OrvGUIFunctionsTest, SeverityNamesBothWays) {
  struct Row {
    const char* text;
    int32_t level;
  };
  // Names are found inside longer texts. "Critical Errors Only" holds both the word for 1 and the
  // word for 2, and the more severe level must win. Text without a known word gives 0.
  const Row rows[] = {{"Critical Errors Only", 1}, {"warnings", 3}, {"ERROR", 2}, {"debug output", 5},
                      {"trace", 6},                {"info", 4},     {"nothing", 0}, {"", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(ParseSeverityName(QString::fromUtf8(row.text)), row.level);
  }
  EXPECT_EQ(GetSeverityName(3), QStringLiteral("Warn"));
  EXPECT_EQ(GetSeverityName(0), QStringLiteral("None"));
  // Levels outside the table on either side give the placeholder instead of reading past its ends.
  EXPECT_EQ(GetSeverityName(7), QStringLiteral("???"));
  EXPECT_EQ(GetSeverityName(-1), QStringLiteral("???"));
  EXPECT_EQ(GetYesNoText(true), QStringLiteral("Yes"));
  EXPECT_EQ(GetYesNoText(false), QStringLiteral("No"));
}

TEST_F(OrvGUIFunctionsTest, EscapePatternChars) {
  struct Row {
    const char* name;
    const char* text;
    const char* specials;
    const char* expected;
  };
  // A null specials pointer selects the built-in set, in which ~ and < count only as the first
  // character: "~a~b" gains one backslash, not two. A given set replaces the built-in one
  // entirely, so with "." the star in "a*b.c" stays bare.
  const Row rows[] = {
      {"OnlyLeadingTildeEscaped", "~a~b", nullptr, "\\~a~b"},
      {"OnlyLeadingAngle", "<a<b", nullptr, "\\<a<b"},
      {"WildcardCharacters", "a*b?[c]", nullptr, "a\\*b\\?\\[c\\]"},
      {"Backslash", "a\\b", nullptr, "a\\\\b"},
      {"GivenSpecialsOnly", "a*b.c", ".", "a*b\\.c"},
      {"GivenSpecialsCaseSensitive", "aAa", "A", "a\\Aa"},
      {"Empty", "", nullptr, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    String text(row.text);
    // The text is changed in place, so each row needs its own String.
    EscapePatternChars(text, row.specials);
    EXPECT_STREQ(text.Cstr(), row.expected);
  }
}

TEST_F(OrvGUIFunctionsTest, SymbolTexts) {
  const QFontMetrics metrics(QApplication::font());  // DejaVu Sans has every symbol
  // Index 0 is only padding so that the array index equals the symbol number; symbol 0 is not
  // ASCII and is checked below.
  const char* const ascii[] = {nullptr, "^", "v", "<", ">", "^", "V", "<", ">"};
  for (int i = 1; i <= 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(GetSymbolText(i, metrics), QString::fromLatin1(ascii[i]));
  }
  // The ASCII symbols are checked before this point because they do not depend on which symbols
  // the font holds.
  if (!metrics.inFontUcs4(0x221E)) GTEST_SKIP() << "the pinned font is not installed";
  EXPECT_EQ(GetSymbolText(0, metrics), QString(QChar(0x2192)));
  EXPECT_EQ(GetSymbolText(9, metrics), QString(QChar(0x221E)));
  EXPECT_EQ(GetSymbolText(11, metrics), QString(QChar(0x2026)));
  // Numbers past either end of the symbol range give an empty string.
  EXPECT_EQ(GetSymbolText(12, metrics), QString());
  EXPECT_EQ(GetSymbolText(-1, metrics), QString());
}

TEST_F(OrvGUIFunctionsTest, TextWidthCacheKeepsRecentEntriesAndTrimsTheOldest) {
  // The cache is shared by the process; entries left by another case would shift the counts below.
  ClearCachedTextWidths();
  const QFontMetrics metrics(QApplication::font());
  const auto text = [](int i) { return QStringLiteral("t%1").arg(i); };
  // The texts t0 to t4998 go in with t0 as the oldest, one short of the number that starts a trim.
  for (int i = 0; i < 4999; ++i) (void)GetCachedTextWidth(metrics, text(i));
  ASSERT_EQ(GetCachedTextWidthCount(), 4999u);
  // A cached text costs no measurement and becomes the newest entry.
  const uint64_t before = GetTextWidthMeasurementCount();
  // This lookup moves t0 to the newest end, leaving t1 as the oldest. The direct call to
  // horizontalAdvance bypasses the cache and does not count as a measurement.
  EXPECT_EQ(GetCachedTextWidth(metrics, text(0)), metrics.horizontalAdvance(text(0)));
  EXPECT_EQ(GetTextWidthMeasurementCount(), before);
  // The 5000th distinct text trims the 100 oldest.
  (void)GetCachedTextWidth(metrics, text(4999));
  // 5000 - 100 = 4900. The trim takes t1 to t100; t0, t101 to t4998 and the new t4999 remain.
  EXPECT_EQ(GetCachedTextWidthCount(), 4900u);
  const uint64_t after = GetTextWidthMeasurementCount();
  (void)GetCachedTextWidth(metrics, text(0));  // protected by its recent use
  EXPECT_EQ(GetTextWidthMeasurementCount(), after);
  (void)GetCachedTextWidth(metrics, text(1));  // among the oldest: measured again
  // Exactly one more measurement shows that t1 was really dropped and that the lookup of t0 just
  // before cost none.
  EXPECT_EQ(GetTextWidthMeasurementCount(), after + 1);
}

TEST_F(OrvGUIFunctionsTest, TextWidthCacheKeysOnFontHeight) {
  ClearCachedTextWidths();
  QFont big = QApplication::font();
  // Tall enough to differ from the application font. If the key were the text alone, the second
  // lookup would return the small font's width and the count would stay at 1.
  big.setPixelSize(40);
  const QFontMetrics small(QApplication::font());
  const QFontMetrics large(big);
  const int32_t smallWidth = GetCachedTextWidth(small, QStringLiteral("Level"));
  const int32_t largeWidth = GetCachedTextWidth(large, QStringLiteral("Level"));
  EXPECT_LT(smallWidth, largeWidth);
  EXPECT_EQ(GetCachedTextWidthCount(), 2u);
}

// ---------------------------------------------------------------- input

TEST_F(OrvGUIFunctionsTest, ControlChangeModifierBits) {
  struct Row {
    const char* name;
    Qt::KeyboardModifiers keys;
    Qt::MouseButtons buttons;
    int32_t expected;
  };
  // Each source has its own bit: Shift 1, Ctrl 2, middle button 4, Alt 8, together 15. The left
  // and right buttons, Meta and the keypad flag add nothing, so the "All" row stays at 15 despite
  // its left button.
  const Row rows[] = {
      {"None", Qt::NoModifier, Qt::NoButton, 0},
      {"Shift", Qt::ShiftModifier, Qt::NoButton, 1},
      {"Ctrl", Qt::ControlModifier, Qt::NoButton, 2},
      {"Middle", Qt::NoModifier, Qt::MiddleButton, 4},
      {"Alt", Qt::AltModifier, Qt::NoButton, 8},
      {"All", Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, Qt::MiddleButton | Qt::LeftButton, 15},
      {"MetaAndKeypadDropped", Qt::MetaModifier | Qt::KeypadModifier, Qt::RightButton, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ToControlChangeModifiers(row.keys, row.buttons), row.expected);
  }
}

// ---------------------------------------------------------------- menus

TEST_F(OrvGUIFunctionsTest, MenuActionsFoundByIdFromTheEnd) {
  QMenu menu;
  // The arguments after the shortcut are the id, the position and whether the action can be
  // checked. A position of -1 appends, 0 puts the action in front.
  QAction* first = AddMenuAction(&menu, QStringLiteral("One"), QKeySequence(), 7, -1, true);
  QAction* other = AddMenuAction(&menu, QStringLiteral("Other"), QKeySequence(), 3);
  QAction* second = AddMenuAction(&menu, QStringLiteral("Two"), QKeySequence(), 7, -1, true);
  QAction* inserted = AddMenuAction(&menu, QStringLiteral("Front"), QKeySequence(), 9, 0);
  // The order is now Front (9), One (7), Other (3), Two (7).
  ASSERT_EQ(menu.actions().size(), 4);
  EXPECT_EQ(menu.actions().front(), inserted);
  EXPECT_EQ(menu.actions().back(), second);

  SetMenuActionChecked(&menu, 7, true);  // two actions carry 7: the later one changes
  EXPECT_TRUE(second->isChecked());
  EXPECT_FALSE(first->isChecked());
  SetMenuActionEnabled(&menu, 3, false);
  EXPECT_FALSE(other->isEnabled());
  SetMenuActionText(&menu, 9, QStringLiteral("Renamed"));
  EXPECT_EQ(inserted->text(), QStringLiteral("Renamed"));
  SetMenuActionEnabled(&menu, 42, false);  // no such id: nothing
  // After the call with an unknown id only the action with id 3 may be disabled, so the call
  // touched no other action.
  for (QAction* action : menu.actions()) EXPECT_EQ(action->isEnabled(), action != other);

  // Here 2 is a position and not an id: the actions from index 2 onwards are disabled. Other, at
  // index 2, was already off, so Two at index 3 shows the effect.
  SetMenuActionsEnabled(&menu, 2, false);
  EXPECT_TRUE(menu.actions()[0]->isEnabled());
  EXPECT_FALSE(menu.actions()[2]->isEnabled());
  EXPECT_FALSE(menu.actions()[3]->isEnabled());

  QAction plain(QStringLiteral("no data"));
  // An action without data reads as -1, so an action given -1 as its id could not be told apart
  // from one without an id.
  EXPECT_EQ(GetActionDataInt(&plain), -1);
}

TEST_F(OrvGUIFunctionsTest, NumberRangeMenuNestsByMaxItems) {
  QWidget parent;
  int connected = 0;
  // The end of the range is exclusive: 0 to 100 holds the numbers 0 to 99. The 10 is the id to be
  // checked, the two zeros are the id and label offsets, and 8 is the most entries a menu may
  // hold. The callback captures a local by reference and counts the menus handed to it.
  OrvPopupMenu* menu = NewNumberRangeMenu(&parent, 0, 100, 10, 0, 0, 8, nullptr, [&connected](OrvPopupMenu*) { ++connected; });
  // 100 / 8 = 12 > 8, so the step is 8 × 8 = 64: two sub-menus.
  const QList<QAction*> top = menu->actions();
  ASSERT_EQ(top.size(), 2);
  EXPECT_EQ(top[0]->text(), QStringLiteral("0-63"));
  EXPECT_EQ(top[1]->text(), QStringLiteral("64-99"));
  QMenu* low = top[0]->menu();
  ASSERT_NE(low, nullptr);
  // 0 to 63 splits into eight groups of eight, each a menu of its own.
  ASSERT_EQ(low->actions().size(), 8);
  EXPECT_EQ(low->actions()[1]->text(), QStringLiteral("8-15"));
  QMenu* eights = low->actions()[1]->menu();
  ASSERT_NE(eights, nullptr);
  ASSERT_EQ(eights->actions().size(), 8);
  EXPECT_EQ(eights->actions()[0]->text(), QStringLiteral("8"));
  EXPECT_TRUE(eights->actions()[2]->isChecked());  // id 10 is the current one
  EXPECT_FALSE(eights->actions()[3]->isChecked());
  // Sub-menus are of the same class as the top menu, which the cast relies on, and leaf ids go on
  // counting across groups: the last entry of 8-15 has id 15.
  EXPECT_EQ(static_cast<OrvPopupMenu*>(eights)->GetIdForAction(eights->actions()[7]), 15);
  QMenu* high = top[1]->menu();
  // 64 to 99 are 36 numbers, which at eight a group make four full groups and a last one of four.
  ASSERT_EQ(high->actions().size(), 5);  // 64-71 ... 96-99
  EXPECT_EQ(high->actions().back()->text(), QStringLiteral("96-99"));
  EXPECT_EQ(high->actions().back()->menu()->actions().size(), 4);
  // One top menu, its two sub-menus, eight groups under the first and five under the second: 16
  // calls.
  EXPECT_EQ(connected, 1 + 2 + 8 + 5);  // every menu answers the receiver
}

TEST_F(OrvGUIFunctionsTest, NumberRangeMenuWithValuesAndOffsets) {
  QWidget parent;
  Queue<int32_t> values;
  for (int32_t v : {10, 20, 30}) ASSERT_EQ(values.AppendItem(v), 0);
  // Indexes past the values queue stand for themselves; labels add 1, ids add 100.
  OrvPopupMenu* flat = NewNumberRangeMenu(&parent, 0, 5, 120, 100, 1, 8, &values, {});
  ASSERT_EQ(flat->actions().size(), 5);
  // Index 0 takes the value 10 and gets label 11 and id 110. Index 3 lies past the three values,
  // so it stands for itself and gets label 4 and id 103.
  const char* labels[] = {"11", "21", "31", "4", "5"};
  const int ids[] = {110, 120, 130, 103, 104};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(flat->actions()[i]->text(), QString::fromLatin1(labels[i]));
    EXPECT_EQ(flat->GetIdForAction(flat->actions()[i]), ids[i]);
    EXPECT_EQ(flat->actions()[i]->isChecked(), ids[i] == 120);
  }
  // Sub-menu labels past the queue use its last value.
  OrvPopupMenu* nested = NewNumberRangeMenu(&parent, 0, 5, -1, 0, 0, 2, &values, {});
  ASSERT_EQ(nested->actions().size(), 3);
  EXPECT_EQ(nested->actions()[0]->text(), QStringLiteral("10-20"));
  EXPECT_EQ(nested->actions()[1]->text(), QStringLiteral("30-30"));
  EXPECT_EQ(nested->actions()[2]->text(), QStringLiteral("30-30"));
}

// ---------------------------------------------------------------- widget-tree values

TEST_F(OrvGUIFunctionsTest, WidgetTreeValuesSaveAndRestoreInChildOrder) {
  // The tree is root, plain, a, inner on one branch and root, b on the other. The plain widget
  // holds no value but is walked through, which is how a is reached.
  HolderWidget root("root", 1);
  QWidget plain(&root);
  HolderWidget a("a", 2, &plain);
  HolderWidget inner("inner", 3, &a);  // a holder's children are not visited
  HolderWidget b("b", 4, &root);

  Message saved;
  ASSERT_EQ(SaveWidgetTreeValues(saved, 0, &root, false), 0);
  // Only a and b are stored: the root is left out by the false argument, and inner is left to its
  // holder a.
  ASSERT_EQ(saved.CountFieldItems("values"), 2u);

  Message withRoot;
  ASSERT_EQ(SaveWidgetTreeValues(withRoot, 0, &root, true), 0);
  // The holder root is saved as one object, then its children are walked as usual.
  EXPECT_EQ(withRoot.CountFieldItems("values"), 3u);

  // Cleared so that the values found later can only come from the restore. inner has no entry of
  // its own and has to stay 0.
  a.SetValue(0);
  b.SetValue(0);
  inner.SetValue(0);
  int32_t counter = 0;
  // The counter is the index of the next entry and is passed by reference through the whole walk,
  // so the caller must set it to 0 first. Restoring works only if the tree is walked in the order
  // in which it was saved.
  EXPECT_EQ(RestoreWidgetTreeValues(saved, 0, &root, counter, false), 0);
  EXPECT_EQ(counter, 2);
  EXPECT_EQ(a.Value(), 2);
  EXPECT_EQ(b.Value(), 4);
  EXPECT_EQ(inner.Value(), 0);

  // Missing entries are skipped, the counter still advances.
  Message shorter;
  MessageRef one = GetMessageFromPool(0);
  ASSERT_EQ(one->AppendInt32("v", 9), 0);
  ASSERT_EQ(shorter.AppendMessage("values", one), 0);
  counter = 0;
  EXPECT_EQ(RestoreWidgetTreeValues(shorter, 0, &root, counter, false), 0);
  // The counter follows the holders and not the entries found. If it stopped at a gap, every later
  // holder would read its neighbour's entry.
  EXPECT_EQ(counter, 2);
  EXPECT_EQ(a.Value(), 9);
  EXPECT_EQ(b.Value(), 4);
  // Still 1 from the first restore: without an entry b is not called at all, which its unchanged
  // value alone would not prove.
  EXPECT_EQ(b.restores, 1);

  // Entries that are not messages restore nothing; the counter still advances.
  Message wrongKind;
  ASSERT_EQ(wrongKind.AppendInt32("values", 7), 0);
  ASSERT_EQ(wrongKind.AppendInt32("values", 8), 0);
  counter = 0;
  EXPECT_EQ(RestoreWidgetTreeValues(wrongKind, 0, &root, counter, false), 0);
  EXPECT_EQ(counter, 2);
  EXPECT_EQ(a.Value(), 9);
  EXPECT_EQ(b.restores, 1);

  b.failSave = true;
  Message failed;
  // One failing holder makes the whole save fail, so a caller is told that the archive is
  // incomplete.
  EXPECT_EQ(SaveWidgetTreeValues(failed, 0, &root, false), -1);
}

// ---------------------------------------------------------------- colours

TEST_F(OrvGUIFunctionsTest, StripColorTables) {
  struct Row {
    int32_t kind, shade;
    QColor light, dark;
  };
  // In the rows for kinds 2 to 7 the dark colour is the light one less 100 in each component and
  // not below 0: (255, 192, 96) becomes (155, 92, 0). Kinds 0 and 1 do not follow that rule.
  const Row rows[] = {
      {0, 0, QColor(239, 239, 239), QColor(110, 110, 110)}, {0, 1, QColor(255, 255, 255), QColor(150, 150, 150)},
      {1, 1, QColor(255, 255, 255), QColor(0, 0, 0)},       {2, 0, QColor(192, 192, 255), QColor(92, 92, 155)},
      {3, 1, QColor(220, 255, 220), QColor(120, 155, 120)}, {4, 1, QColor(255, 192, 96), QColor(155, 92, 0)},
      {7, 0, QColor(235, 172, 235), QColor(135, 72, 135)},
      {8, 0, QColor(Qt::black), QColor(Qt::black)},  // kind out of range
      {0, 2, QColor(Qt::black), QColor(Qt::black)},  // shade out of range
      {-1, 0, QColor(Qt::black), QColor(Qt::black)},
  };
  for (bool dark : {false, true}) {
    ApplyColorScheme(dark);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::to_string(row.kind) + "/" + std::to_string(row.shade) + (dark ? " dark" : " light"));
      EXPECT_EQ(GetStripColor(row.kind, row.shade), dark ? row.dark : row.light);
    }
  }
  ApplyColorScheme(false);
}

TEST_F(OrvGUIFunctionsTest, SchemeDependentColours) {
  ApplyColorScheme(false);
  EXPECT_EQ(IsDarkColorSchemeEnabled(), 0);
  EXPECT_EQ(GetLogSeverityColor(4, false), QColor(Qt::white));
  EXPECT_EQ(GetLogSeverityColor(1, false), QColor(255, 100, 100));
  EXPECT_EQ(GetLogSeverityColor(3, true), QColor(129, 129, 2));
  // An unknown level falls back to a plain colour instead of reading outside a table.
  EXPECT_EQ(GetLogSeverityColor(99, true), QColor(Qt::white));
  EXPECT_EQ(GetMarkedRowColor(), QColor(255, 220, 255));
  EXPECT_EQ(GetDefaultButtonColor(), QApplication::palette().color(QPalette::Active, QPalette::Button));
  EXPECT_EQ(AdjustColorForScheme(QColor(205, 255, 205)), QColor(205, 255, 205));

  ApplyColorScheme(true);
  EXPECT_EQ(IsDarkColorSchemeEnabled(), 1);
  EXPECT_EQ(GetLogSeverityColor(4, false), QColor(Qt::black));
  EXPECT_EQ(GetLogSeverityColor(0, true), QColor(Qt::black));
  EXPECT_EQ(GetMarkedRowColor(), QColor(155, 120, 155));
  EXPECT_EQ(GetDefaultButtonColor(), QColor(118, 118, 118));
  // darker(140) divides the colour's HSV value by 1.4, so the brightest component goes from 255 to
  // about 182 while the hue stays.
  EXPECT_EQ(AdjustColorForScheme(QColor(205, 255, 205)), QColor(205, 255, 205).darker(140));
  ApplyColorScheme(false);
}

TEST_F(OrvGUIFunctionsTest, ButtonTextFollowsBrightnessAndScheme) {
  struct Row {
    const char* name;
    QColor button;
    bool dark;
    QColor text;
  };
  // The components of (50, 50, 200) average 100, which takes white text in the light scheme and
  // black in the dark one, so the switch point depends on the scheme. Red averages 133 and takes
  // black in both; (20, 20, 20) takes white even in the dark scheme.
  const Row rows[] = {
      {"RedLight", QColor(200, 100, 100), false, QColor(Qt::black)},
      {"RedDark", QColor(200, 100, 100), true, QColor(Qt::black)},
      {"BlueBrightness100Light", QColor(50, 50, 200), false, QColor(Qt::white)},
      {"BlueBrightness100Dark", QColor(50, 50, 200), true, QColor(Qt::black)},
      {"VeryDarkDark", QColor(20, 20, 20), true, QColor(Qt::white)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The scheme has to be set before the colours, because the text colour is chosen when
    // SetButtonColors runs.
    ApplyColorScheme(row.dark);
    QPushButton button;
    SetButtonColors(&button, row.button);
    const QPalette p = button.palette();
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Button), row.button);
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Button), row.button);
    // Only the active and inactive groups take the new colour; a disabled button keeps the
    // application's.
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Button), QApplication::palette().color(QPalette::Disabled, QPalette::Button));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::ButtonText), row.text);
    EXPECT_EQ(p.color(QPalette::Inactive, QPalette::ButtonText), row.text);
    // Dimmed, but readable on the disabled button it is painted on (the disabled +48v,
    // CLEAR and L of the dark scheme stood at 1.3:1): no longer the plain half-way blend.
    const QColor disabledText = p.color(QPalette::Disabled, QPalette::ButtonText);
    EXPECT_NE(disabledText, row.text);
    EXPECT_GE(ContrastRatio(disabledText, p.color(QPalette::Disabled, QPalette::Button)), 4.5)
        << disabledText.name().toStdString();
  }
  ApplyColorScheme(false);
  QPushButton given;
  const QColor red(Qt::red);
  SetButtonColors(&given, QColor(50, 50, 200), &red);
  EXPECT_EQ(given.palette().color(QPalette::Active, QPalette::ButtonText), red);
  // A text colour given by the caller is used as it is, also for the disabled state, with no
  // choice by brightness and no dimming.
  EXPECT_EQ(given.palette().color(QPalette::Disabled, QPalette::ButtonText), red);
}

TEST_F(OrvGUIFunctionsTest, BlendColorsTruncates) {
  const QColor a(10, 20, 30, 7);
  const QColor b(200, 100, 0);
  // A weight of 0 gives the first colour and 1 the second. The alpha of 7 is not carried over: the
  // result is opaque.
  EXPECT_EQ(BlendColors(a, b, 0.0f), QColor(10, 20, 30, 255));
  EXPECT_EQ(BlendColors(a, b, 1.0f), b);
  // 255 * 0.5 = 127.5 gives 127 and 3 * 0.5 = 1.5 gives 1; rounding would give 128 and 2.
  EXPECT_EQ(BlendColors(QColor(0, 0, 0), QColor(255, 255, 3), 0.5f), QColor(127, 127, 1));
}

// A holder whose restore lets go of the archive: the clipboard's message replaced while
// a paste runs. Every later holder must still find its entry.
class DroppingHolder : public HolderWidget {
 public:
  using HolderWidget::HolderWidget;
  [[nodiscard]] int32_t RestoreFromMessage(const Message& archive, uint32_t flags) override {
    // exchange empties the member before the call, so the callback fires once. It runs before the
    // base class reads the archive, so the reference passed in must stay valid after the caller's
    // last handle is gone.
    if (drop) std::exchange(drop, nullptr)();
    return HolderWidget::RestoreFromMessage(archive, flags);
  }
  // Left empty, the holder behaves like its base class.
  std::function<void()> drop;
};

TEST_F(OrvGUIFunctionsTest, WidgetTreeRestoreOutlivesAHolderDroppingTheArchive) {
  QWidget root;
  // The dropping holder is the first child, so two more holders still have to be read after the
  // archive is let go.
  DroppingHolder a("a", 2, &root);
  HolderWidget b("b", 4, &root);
  HolderWidget c("c", 5, &root);
  MessageRef archive = GetMessageFromPool(0);
  ASSERT_TRUE(archive);
  ASSERT_EQ(SaveWidgetTreeValues(*archive, 0, &root, false), 0);
  a.SetValue(0);
  b.SetValue(0);
  c.SetValue(0);
  // Taken before the restore, because the callback empties the handle. This pointer owns nothing,
  // so the walk itself has to keep the entries alive.
  const Message* read = archive.GetItem();
  a.drop = [&archive] { archive = MessageRef(); };  // the last handle: back to the pool
  int32_t counter = 0;
  EXPECT_EQ(RestoreWidgetTreeValues(*read, 0, &root, counter, false), 0);
  // Shows that the callback did run; otherwise the values below would prove nothing.
  EXPECT_FALSE(archive);
  EXPECT_EQ(counter, 3);
  EXPECT_EQ(a.Value(), 2);
  EXPECT_EQ(b.Value(), 4);
  EXPECT_EQ(c.Value(), 5);
}

TEST_F(OrvGUIFunctionsTest, DarkPaletteThenLightRestoresTheExactPalette) {
  // Kept as a copy, so the comparison at the end covers the whole palette and not just single
  // roles.
  const QPalette original = QApplication::palette();
  ApplyColorScheme(true);
  const QPalette dark = QApplication::palette();
  EXPECT_EQ(dark.color(QPalette::Active, QPalette::Window), QColor(22, 22, 22));
  EXPECT_EQ(dark.color(QPalette::Inactive, QPalette::Base), QColor(32, 32, 32));
  EXPECT_EQ(dark.color(QPalette::Active, QPalette::Highlight), QColor(Qt::cyan).darker(140));
  // Most disabled colours are the active ones passed through darker(150), which divides the
  // brightness by 1.5: white comes to 170.
  EXPECT_EQ(dark.color(QPalette::Disabled, QPalette::Window), QColor(22, 22, 22).darker(150));
  EXPECT_EQ(dark.color(QPalette::Disabled, QPalette::Text), QColor(Qt::white).darker(150));
  EXPECT_EQ(dark.color(QPalette::Disabled, QPalette::Button), QColor(67, 67, 67));  // Button keeps its colour
  EXPECT_EQ(QToolTip::palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::black));
  ApplyColorScheme(true);  // twice dark is still the same dark
  // Dark colours must not be derived from a palette that is already dark, or the second call would
  // darken them again. Nor may the second call take the dark palette as the light one to go back
  // to, which the last check would show.
  EXPECT_EQ(QApplication::palette(), dark);
  ApplyColorScheme(false);
  EXPECT_EQ(QApplication::palette(), original);
}

TEST_F(OrvGUIFunctionsTest, ColourSchemeFollowsThePreference) {
  // HOME points to a fresh folder for as long as this object lives, so the preference record is
  // written there and not into the user's own settings. It has to be created before the first
  // ApplyColorScheme, which must find no record.
  const msgkit_test::ScopedTemporaryFolder home("sonavo-home", "HOME");
  ASSERT_FALSE(home.Path().empty());
  ApplyColorScheme();  // no "prefs" record: light
  EXPECT_EQ(IsDarkColorSchemeEnabled(), 0);
  Message prefs;
  ASSERT_EQ(prefs.AppendBool("dark_enabled", true), 0);
  ASSERT_EQ(SaveMessageToRegistry("prefs", prefs), 0);
  ApplyColorScheme();
  EXPECT_EQ(IsDarkColorSchemeEnabled(), 1);
  // Overwritten in place, since a second append under the same name would leave the first item,
  // true, at index 0.
  ASSERT_EQ(prefs.OverwriteBool(false, "dark_enabled", 0, false), 0);
  ASSERT_EQ(SaveMessageToRegistry("prefs", prefs), 0);
  // The call without an argument reads the stored preference each time, so a saved change takes
  // effect at the next call.
  ApplyColorScheme();
  EXPECT_EQ(IsDarkColorSchemeEnabled(), 0);
}

TEST_F(OrvGUIFunctionsTest, WidgetColours) {
  QWidget widget;
  const QColor back(10, 200, 30);
  SetWidgetBackgroundColor(&widget, back, true);
  EXPECT_TRUE(widget.autoFillBackground());
  EXPECT_EQ(GetWidgetBackgroundColor(&widget), back);
  EXPECT_EQ(widget.palette().color(QPalette::Disabled, QPalette::Base), back);
  EXPECT_EQ(GetWidgetTextColor(&widget), QColor(Qt::black));  // largest component 200 ≥ 128
  // The largest component is 127, one below the limit, so the text turns white although the colour
  // is not much darker than others that take black.
  SetWidgetBackgroundColor(&widget, QColor(100, 20, 127), true);
  EXPECT_EQ(widget.palette().color(QPalette::Inactive, QPalette::ButtonText), QColor(Qt::white));
  SetWidgetForegroundColor(&widget, QColor(Qt::red));
  EXPECT_EQ(widget.palette().color(QPalette::Active, QPalette::Text), QColor(Qt::red));
  // Setting the text colour must leave the background set earlier untouched.
  EXPECT_EQ(GetWidgetBackgroundColor(&widget), QColor(100, 20, 127));
  ClearWidgetColors(&widget);
  EXPECT_FALSE(widget.autoFillBackground());
  // After clearing, the widget follows the application palette again, so later scheme changes can
  // reach it.
  EXPECT_EQ(GetWidgetBackgroundColor(&widget), QApplication::palette().color(QPalette::Window));
}

TEST_F(OrvGUIFunctionsTest, SelectionColoursFromTheItemBackground) {
  QStandardItemModel model(2, 1);
  // Only row 0 has a background of its own; row 1 stands for items without one.
  model.setData(model.index(0, 0), QColor(250, 100, 50), Qt::BackgroundRole);
  struct Row {
    const char* name;
    int row;
    bool current;
    bool dark;
    QColor expected;
  };
  // Read before the loop, while the light scheme is in force. The row that uses it is a light one
  // as well, so the two agree.
  const QColor base = QApplication::palette().color(QPalette::Active, QPalette::Base);
  // Red is cut to four fifths while green and blue stay: 250 becomes 200 in the rows below.
  const QColor baseScaled(base.red() * 4 / 5, base.green(), base.blue());
  // darker(100) changes nothing and darker(120) dims. Qt turns factors below 100 into lightening,
  // so 50 makes the colour twice as bright and 30 more than three times: in the dark scheme
  // selections stand out by being lighter.
  const Row rows[] = {
      {"CurrentLight", 0, true, false, QColor(200, 100, 50).darker(100)},
      {"OtherLight", 0, false, false, QColor(200, 100, 50).darker(120)},
      {"CurrentDark", 0, true, true, QColor(200, 100, 50).darker(50)},
      {"OtherDark", 0, false, true, QColor(200, 100, 50).darker(30)},
      {"NoBackgroundUsesBase", 1, false, false, baseScaled.darker(120)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ApplyColorScheme(row.dark);
    QPalette palette;
    const QModelIndex index = model.index(row.row, 0);
    // The second index is the current item. For the "other" rows it is the model's other row, 1 -
    // row.
    SetSelectionColorsForItem(index, row.current ? index : model.index(1 - row.row, 0), palette);
    EXPECT_EQ(palette.color(QPalette::Inactive, QPalette::Highlight), row.expected);
    EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::HighlightedText), GetContrastingTextColor(row.expected));
  }
  ApplyColorScheme(false);
  // Pure black becomes dark grey.
  model.setData(model.index(0, 0), QColor(0, 0, 0), Qt::BackgroundRole);
  QPalette palette;
  SetSelectionColorsForItem(model.index(0, 0), model.index(0, 0), palette);
  EXPECT_EQ(palette.color(QPalette::Active, QPalette::Highlight), QColor(Qt::darkGray));
}



// Every text role stays readable on the role it is painted on in both schemes, also when
// disabled (the dark scheme's +48v, CLEAR and L were grey on grey at 4.3:1, the light
// scheme's the toolkit's own at 1.6:1).
TEST_F(OrvGUIFunctionsTest, SchemeTextsKeepReadableContrast) {
  struct Pair {
    const char* name;
    QPalette::ColorRole text;
    QPalette::ColorRole background;
  };
  // Each text role is paired with the role it is painted on: Text belongs on Base, not on Window.
  const Pair pairs[] = {{"window text", QPalette::WindowText, QPalette::Window},
                        {"text", QPalette::Text, QPalette::Base},
                        {"button text", QPalette::ButtonText, QPalette::Button}};
  for (const bool dark : {false, true}) {
    ApplyColorScheme(dark);
    // Read anew after every switch, because a QPalette is a value and an earlier copy would still
    // hold the old scheme's colours.
    const QPalette palette = QApplication::palette();
    // Two schemes, three groups and three pairs make 18 checks. The disabled group is held to the
    // same limit as the others, so dimming may not go below 4.5:1.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      for (const Pair& pair : pairs) {
        SCOPED_TRACE(std::string(pair.name) + (dark ? " dark" : " light") + " group " + std::to_string(int(group)));
        EXPECT_GE(ContrastRatio(palette.color(group, pair.text), palette.color(group, pair.background)), 4.5);
      }
    }
  }
  ApplyColorScheme(false);
}
}  // namespace
}  // namespace msgkit
