// OrvTextWidgetTest.cpp — typing, presets, commits, steps and drags of the text cell, its picture key and pixels.
#include "widgets/OrvTextWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "util/IControlChangeModifiersProvider.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmapCache>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Cell() gives this address to both the gateway and the widget, and the echo test sends its
// updates to it. The three must agree, or the cell would show or ignore the wrong point.
const ControlPointAddress kCellAddress(kInput, kLevel, 4);

// Maps minimum to 0 and maximum to 1. The type of the two values also selects how a cell edits:
// int32_t, float and bool ranges take different characters.
ControlPointValueNormalizerRef Linear(const ControlPointValue& minimum, const ControlPointValue& maximum) {
  return ControlPointValueNormalizerRef(
      NewObject<LinearFloatControlPointValueNormalizer>(minimum, maximum, 0.0f, 1.0f));
}

// Stands in as the modifiers provider from construction to destruction, when it puts null back.
// Registration is one global slot, so two of these must not overlap, and it has to live as long as
// the key events that depend on it.
class HeldModifiers : public IControlChangeModifiersProvider {
 public:
  HeldModifiers() { SetControlChangeModifiersProvider(this); }
  ~HeldModifiers() override { SetControlChangeModifiersProvider(nullptr); }
  [[nodiscard]] uint32_t GetControlChangeModifiers() const override { return bits; }
  uint32_t bits = 0;
};

class OrvTextWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // The pixmap cache is shared by the whole process, so a picture stored by an earlier test
    // could otherwise be found under an equal key.
    QPixmapCache::clear();
  }
  // Override cursors form a stack in the application, not in the widget. A test that stops between
  // press and release may leave entries behind, so this pops until none is left and the next test
  // starts with a null cursor.
  void TearDown() override {
    while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
  }

  // A shown 80 × 20 cell on kCellAddress at `value` with `normalizer` (may be null).
  std::unique_ptr<OrvTextWidget> Cell(const ControlPointValue& value, const ControlPointValueNormalizerRef& normalizer) {
    // The value is known to the gateway, and the normalizer set, before the cell gets its address,
    // so both are there when the cell attaches to the point.
    gateway.SetKnownValue(kCellAddress, value);
    auto cell = std::make_unique<OrvTextWidget>(&gateway, nullptr, nullptr);
    if (normalizer) cell->SetNormalizer(normalizer);
    cell->SetBaseAddress(kCellAddress);
    cell->resize(80, 20);
    cell->show();
    return cell;
  }

  // Delivers the event synchronously, so the effects can be checked on the next line. The x
  // position stays at 10, which makes each drag purely vertical. A release reports no buttons
  // held, as Qt does once the last one is up.
  static void Mouse(QWidget& widget, QEvent::Type type, int y, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const QPointF local(10, y);
    QMouseEvent event(type, local, widget.mapToGlobal(local), Qt::LeftButton, buttons, modifiers);
    QCoreApplication::sendEvent(&widget, &event);
  }

  // Joins the values of the recorded "Set" calls in call order. It counts values and not calls, so
  // one call with two values adds two entries.
  std::vector<ControlPointValue> Sent() const {
    std::vector<ControlPointValue> sent;
    for (const auto& call : gateway.CallsOf("Set")) sent.insert(sent.end(), call.values.begin(), call.values.end());
    return sent;
  }

  // As a fixture member it outlives the cells, which are locals of the test bodies and were given
  // a pointer to it.
  RecordingGateway gateway;
};

TEST_F(OrvTextWidgetTest, TypedCharactersEditByValueType) {
  struct Case {
    const char* name;
    ControlPointValue minimum, maximum;
    const char* typed;
    const char* edit;
  };
  const Case cases[] = {
      {"MinusMovesToTheFront", ControlPointValue(int32_t(-100)), ControlPointValue(int32_t(100)), "12-", "-12"},
      {"PlusReplacesTheMinus", ControlPointValue(int32_t(-100)), ControlPointValue(int32_t(100)), "12-+", "+12"},
      {"FullStopIgnoredInIntegers", ControlPointValue(int32_t(-100)), ControlPointValue(int32_t(100)), "1.2", "12"},
      {"SecondFullStopIgnored", ControlPointValue(0.0f), ControlPointValue(10.0f), "1.2.5", "1.25"},
      {"LettersIgnoredInNumbers", ControlPointValue(0.0f), ControlPointValue(10.0f), "4a", "4"},
      {"BoolFromLetters", ControlPointValue(false), ControlPointValue(true), "1f", "false"},
      {"BlankTogglesBool", ControlPointValue(false), ControlPointValue(true), "f ", "true"},
      {"FixedBoolShowsItsValue", ControlPointValue(true), ControlPointValue(true), "q", "true"},
  };
  // The edit text starts empty and not from the shown value. In "12-+" the minus moves to the
  // front, giving "-12", and the plus then takes its place, giving "+12".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cell = Cell(c.minimum, Linear(c.minimum, c.maximum));
    QTest::keyClicks(cell.get(), QString::fromLatin1(c.typed));
    EXPECT_EQ(cell->GetEditText().toStdString(), c.edit);
    // Typing alone must not send. The recorded calls are not cleared between cases, so this also
    // covers the cases already run.
    EXPECT_TRUE(Sent().empty());
  }

  // Without a value normalizer every character is text, N included.
  auto plain = Cell(ControlPointValue(String("Vox")), ControlPointValueNormalizerRef());
  QTest::keyClicks(plain.get(), QStringLiteral("Nx_"));
  EXPECT_EQ(plain->GetEditText(), QStringLiteral("Nx_"));
  QTest::keyClick(plain.get(), Qt::Key_Backspace);
  EXPECT_EQ(plain->GetEditText(), QStringLiteral("Nx"));
}

TEST_F(OrvTextWidgetTest, PresetKeysFillTheEditTextWithoutSending) {
  // The middle of -20..40 is (-20 + 40) / 2 = 10. The cells start at 3, which is none of the
  // expected texts, so a key that did nothing cannot pass.
  auto normalizer = Linear(ControlPointValue(int32_t(-20)), ControlPointValue(int32_t(40)));
  struct Case {
    Qt::Key key;
    const char* edit;
  };
  // The default is the middle of the range when the normalizer stores none.
  for (const Case c : {Case{Qt::Key_End, "-20"}, Case{Qt::Key_N, "-20"}, Case{Qt::Key_X, "40"},
                       Case{Qt::Key_Home, "10"}, Case{Qt::Key_Z, "10"}}) {
    SCOPED_TRACE(c.edit);
    auto cell = Cell(ControlPointValue(int32_t(3)), normalizer);
    QTest::keyClick(cell.get(), c.key);
    EXPECT_EQ(cell->GetEditText().toStdString(), c.edit);
    EXPECT_TRUE(Sent().empty());
  }
}

// Follows one cell through its ways of ending an edit. The counts of sent values and of signals
// add up over the whole test, so an inserted step shifts the later expectations.
TEST_F(OrvTextWidgetTest, EnterCommitsForcedFocusLossAndPagingUnforced) {
  HeldModifiers modifiers;
  modifiers.bits = 1;  // Shift: an unchanged value may be sent again, when forced
  auto cell = Cell(ControlPointValue(int32_t(5)), Linear(ControlPointValue(int32_t(0)), ControlPointValue(int32_t(100))));
  QSignalSpy changed(cell.get(), &OrvTextWidget::UserChangedValue);

  QTest::keyClicks(cell.get(), QStringLiteral("5"));
  QFocusEvent focusOut(QEvent::FocusOut);
  QCoreApplication::sendEvent(cell.get(), &focusOut);
  EXPECT_TRUE(Sent().empty());  // unchanged, unforced
  // Null means that no edit is in progress. An edit whose characters were all deleted is empty but
  // not null, and Enter treats the two differently.
  EXPECT_TRUE(cell->GetEditText().isNull());
  // The signal reports the commit, not the sending: it is emitted here although no value went out.
  EXPECT_EQ(changed.count(), 1);

  QTest::keyClicks(cell.get(), QStringLiteral("5"));
  QTest::keyClick(cell.get(), Qt::Key_Return);
  ASSERT_EQ(Sent().size(), 1u);  // unchanged, forced
  EXPECT_EQ(Sent()[0], ControlPointValue(int32_t(5)));

  // 250 lies above the range 0..100, so the commit sends 100. This differs from the current 5 and
  // therefore goes out without being forced.
  QTest::keyClicks(cell.get(), QStringLiteral("250"));
  cell->PageChanged(0, 0, 0);  // a page change commits what was typed, clamped
  ASSERT_EQ(Sent().size(), 2u);
  EXPECT_EQ(Sent()[1], ControlPointValue(int32_t(100)));
  EXPECT_EQ(cell->GetDisplayText(), QStringLiteral("100"));

  QTest::keyClicks(cell.get(), QStringLiteral("7"));
  QTest::keyClick(cell.get(), Qt::Key_Escape);
  EXPECT_TRUE(cell->GetEditText().isNull());
  QTest::keyClick(cell.get(), Qt::Key_Return);  // nothing to commit
  EXPECT_EQ(Sent().size(), 2u);
  // The three are the focus loss, the first Return and the page change. Escape drops its edit
  // silently, and the Return after it finds none to commit.
  EXPECT_EQ(changed.count(), 3);
}

TEST_F(OrvTextWidgetTest, EnterOnAnEmptyEditSendsTheParsedEmptyText) {
  auto cell = Cell(ControlPointValue(4.0f), Linear(ControlPointValue(-2.0f), ControlPointValue(8.0f)));
  QTest::keyClicks(cell.get(), QStringLiteral("3"));
  QTest::keyClick(cell.get(), Qt::Key_Backspace);
  EXPECT_TRUE(cell->GetEditText().isEmpty());
  EXPECT_FALSE(cell->GetEditText().isNull());
  QTest::keyClick(cell.get(), Qt::Key_Enter);
  // The empty text parses as 0, which lies within -2..8. The value was 4, the minimum is -2 and
  // the middle is 3, so the 0 cannot come from any of those.
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0], ControlPointValue(0.0f));
}

TEST_F(OrvTextWidgetTest, PageKeysStepWithinTheRange) {
  auto cell = Cell(ControlPointValue(int32_t(99)), Linear(ControlPointValue(int32_t(0)), ControlPointValue(int32_t(100))));
  // Three keys give two sends: 99 steps to 100, the second step up is stopped by the maximum and
  // sends nothing, and the step down returns to 99.
  QTest::keyClick(cell.get(), Qt::Key_PageUp);
  QTest::keyClick(cell.get(), Qt::Key_PageUp);  // already at the top: nothing new
  QTest::keyClick(cell.get(), Qt::Key_PageDown);
  const std::vector<ControlPointValue> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], ControlPointValue(int32_t(100)));
  EXPECT_EQ(sent[1], ControlPointValue(int32_t(99)));
  EXPECT_EQ(cell->GetDisplayText(), QStringLiteral("99"));

  // A disabled cell takes no keys.
  gateway.permits = [](const ControlPointAddress&) { return false; };
  // The predicate was exchanged behind the cell's back, so the cell has to be told before the next
  // key.
  cell->AccessPoliciesChanged();
  QTest::keyClick(cell.get(), Qt::Key_PageUp);
  EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(OrvTextWidgetTest, VerticalDragMovesTheValueAHundredPixelsPerRange) {
  struct Case {
    const char* name;
    // Pixels upward, so a positive number lowers y: 50 moves the pointer from 10 to -40, outside
    // the cell, and the drag still counts.
    int32_t up;
    Qt::KeyboardModifiers modifiers;
    float expected;
  };
  const Case cases[] = {
      {"FiftyUp", 50, Qt::NoModifier, 0.8f},
      {"FineWithAlt", 50, Qt::AltModifier, 0.35f},
      {"AltWithControlIsNotFine", 50, Qt::AltModifier | Qt::ControlModifier, 0.8f},
      {"StopsAtTheTop", 300, Qt::NoModifier, 1.0f},
      {"StopsAtTheBottom", -80, Qt::NoModifier, 0.0f},
  };
  // At 100 pixels per range, 50 up adds 0.5 to 0.3. With Alt alone the step is a tenth, 0.05,
  // giving 0.35. The last two cases would reach 3.3 and -0.5 and are held at 1 and 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The gateway is shared by the cases, so without this an earlier case's value could satisfy
    // the check for a non-empty list.
    gateway.calls.clear();
    auto cell = Cell(ControlPointValue(0.3f), Linear(ControlPointValue(0.0f), ControlPointValue(1.0f)));
    QSignalSpy begin(cell.get(), &OrvTextWidget::BeginMouseDrag);
    QSignalSpy end(cell.get(), &OrvTextWidget::EndMouseDrag);
    Mouse(*cell, QEvent::MouseButtonPress, 10);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    Mouse(*cell, QEvent::MouseMove, 10, c.modifiers);  // anchors the drag
    Mouse(*cell, QEvent::MouseMove, 10 - c.up, c.modifiers);
    Mouse(*cell, QEvent::MouseButtonRelease, 10 - c.up);
    ASSERT_FALSE(Sent().empty());
    // The fallback of -9 lies far from each expected result, so a value that is not a float fails
    // here. The tolerance allows for float rounding.
    EXPECT_NEAR(Sent().back().GetFloat(-9.0f), c.expected, 1e-5f);
    EXPECT_EQ(begin.count(), 1);
    EXPECT_EQ(end.count(), 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  }
}

TEST_F(OrvTextWidgetTest, IgnoresEchoesOfItsOwnPointWhilePressed) {
  auto cell = Cell(ControlPointValue(0.25f), Linear(ControlPointValue(0.0f), ControlPointValue(1.0f)));
  Mouse(*cell, QEvent::MouseButtonPress, 10);
  // While the button is down, the user's hand owns the value. An update for the same point would
  // otherwise make the display jump away from the drag.
  cell->ControlPointValueUpdated(kCellAddress, ControlPointValue(0.75f));
  EXPECT_EQ(cell->GetDisplayText(), QStringLiteral("0.25"));
  Mouse(*cell, QEvent::MouseButtonRelease, 10);
  // The same update is taken once the release has ended the press, which shows that the press and
  // not the value caused it to be ignored.
  cell->ControlPointValueUpdated(kCellAddress, ControlPointValue(0.75f));
  EXPECT_EQ(cell->GetDisplayText(), QStringLiteral("0.75"));
}

TEST_F(OrvTextWidgetTest, HidingOrDeletingAPressedCellRestoresTheCursor) {
  auto cell = Cell(ControlPointValue(0.5f), Linear(ControlPointValue(0.0f), ControlPointValue(1.0f)));
  QSignalSpy end(cell.get(), &OrvTextWidget::EndMouseDrag);
  Mouse(*cell, QEvent::MouseButtonPress, 10);
  // Anchors the drag, so that there is a drag for hide() to end and EndMouseDrag to report.
  Mouse(*cell, QEvent::MouseMove, 10);
  Mouse(*cell, QEvent::MouseButtonPress, 10);  // a second button stacks no second cursor
  cell->hide();
  // Null here proves that the stack is empty. Had the second press pushed another blank cursor,
  // restoring one would leave the other in force.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(cell->IsPressActive());
  EXPECT_EQ(end.count(), 1);

  cell->show();
  Mouse(*cell, QEvent::MouseButtonPress, 10);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  // Destroys the cell in mid-press. The blank cursor belongs to the application, so the cell must
  // restore it on its way out or the pointer would stay invisible everywhere.
  cell.reset();
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(OrvTextWidgetTest, PictureKeyHoldsEveryInputOfThePicture) {
  auto cell = Cell(ControlPointValue(1.004f), ControlPointValueNormalizerRef());
  cell->SetExplicitColor(QColor(200, 10, 20));
  QFont font = cell->GetDisplayFont();
  font.setPixelSize(11);
  cell->SetTextFont(font);
  const QColor base = cell->GetBaseColor();
  QColor fill, background;
  cell->GetColors(fill, background);
  EXPECT_EQ(fill, QColor(200, 10, 20));
  EXPECT_EQ(background, base);
  // The fields are divided by \x01. The level 1.00 stands fifth, the display flags sixth, then
  // later the fill and background colours, the font with its pixel size, and the text last. The
  // literals are split after each \x01 because a hex escape swallows following hex digits: "\x010"
  // would be one character.
  const std::string expected = "tw\x01" "0\x01" "0\x01" "0\x01" "1.00\x01" "2\x01" "0\x01" "130\x01" "200\x01" "10\x01"
                               "20\x01" + std::to_string(base.red()) + "\x01" + std::to_string(base.green()) + "\x01" +
                               std::to_string(base.blue()) + "\x01" "x11.000000\x01" "1.00";
  EXPECT_EQ(std::string(cell->BuildPictureKey(fill, background).Cstr()), expected);

  // 1.004 and 1.0 draw one picture: the level is clamped and rounded in the key.
  auto other = Cell(ControlPointValue(1.0f), ControlPointValueNormalizerRef());
  other->SetExplicitColor(QColor(200, 10, 20));
  other->SetTextFont(font);
  EXPECT_EQ(std::string(other->BuildPictureKey(fill, background).Cstr()), expected);

  // A non-float value and 0.0 are one level too.
  auto unset = Cell(ControlPointValue(String("a_b")), ControlPointValueNormalizerRef());
  unset->SetTextFont(font);
  const std::string key = unset->BuildPictureKey(fill, background).Cstr();
  // Both separators are part of the search, so the match has to be a whole field. The text at the
  // end of the key has no separator after it and cannot match.
  EXPECT_NE(key.find("\x01" "0.00\x01"), std::string::npos) << key;
  EXPECT_EQ(key.substr(key.size() - 4), "\x01" "a_b");  // the text keeps its underscore

  QPixmap pixmap(10, 10);
  // A key that does not have the expected fields is refused with -1 instead of being drawn.
  EXPECT_EQ(cell->GeneratePixmap(String("xx_1"), pixmap), -1);
}

TEST_F(OrvTextWidgetTest, DrawsTheLevelIndicatorTheFlagsAsk) {
  // The same colours are written out as numbers in the key below, 200, 0, 0 and 0, 0, 200. Change
  // both together.
  const QColor fill(200, 0, 0), background(0, 0, 200);
  struct Case {
    const char* name;
    int32_t flags, width, height;
    float level;
    std::vector<std::pair<QPoint, QColor>> pixels;
  };
  const Case cases[] = {
      // F = 100 × 0.5 = 50: fill 1..50, background from 51 (row 1 is above the text).
      {"HorizontalBar", 0, 101, 20, 0.5f, {{{1, 1}, fill}, {{50, 1}, fill}, {{51, 1}, background}}},
      // H = 40 / 10 = 4 columns; F = 19 - 9 = 10 counted from the bottom.
      {"VerticalBar", 2, 41, 20, 0.5f, {{{4, 11}, fill}, {{4, 10}, background}, {{5, 18}, background}}},
      {"NarrowCellHasNoBar", 2, 10, 20, 1.0f, {{{1, 18}, background}}},
      // H = 10: the band spans 40..60 around F = 50.
      {"HorizontalMarker", 4, 101, 20, 0.5f, {{{40, 1}, background}, {{41, 1}, fill}, {{60, 1}, fill}, {{61, 1}, background}}},
      {"NoIndicator", 1, 101, 20, 0.5f, {{{10, 1}, background}}},
      {"FrameEdges", 1, 101, 20, 0.5f, {{{0, 0}, QColor(Qt::black)}, {{100, 19}, QColor(Qt::white)}}},
  };
  // Has no address and no value: what it draws comes from the key, and the size from the pixmap.
  // One widget can therefore serve all the cases.
  OrvTextWidget painter(&gateway, nullptr, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char head[160];
    // The level is printed with two decimals, as in the keys that the cell builds. The key stops
    // after its last separator, so no text covers the pixels that are probed.
    std::snprintf(head, sizeof(head), "tw\x01" "0\x01" "0\x01" "0\x01" "%.02f\x01" "%i\x01" "0\x01" "130\x01"
                  "200\x01" "0\x01" "0\x01" "0\x01" "0\x01" "200\x01" "x11.000000\x01", double(c.level), c.flags);
    QPixmap pixmap(c.width, c.height);
    ASSERT_EQ(painter.GeneratePixmap(String(head), pixmap), 0);
    const QImage image = pixmap.toImage();
    for (const auto& [point, colour] : c.pixels) {
      EXPECT_EQ(QColor(image.pixel(point)), colour) << point.x() << "," << point.y();
    }
  }
}

TEST_F(OrvTextWidgetTest, SizesToTheWidestFormOfTheRange) {
  auto cell = Cell(ControlPointValue(0.0f), Linear(ControlPointValue(-90.0f), ControlPointValue(10.0f)));
  const QFontMetrics metrics(cell->font());
  // Both candidates have six characters, and which one is wider depends on the font of the
  // machine, so the expectation is worked out from the metrics and not fixed.
  const bool eightsWider =
      metrics.horizontalAdvance(QStringLiteral("888888")) > metrics.horizontalAdvance(QStringLiteral("-90.00"));
  EXPECT_EQ(cell->GetSizingText(), eightsWider ? QStringLiteral("888888") : QStringLiteral("-90.00"));

  cell->SetFixedSizingText(QStringLiteral("1360.0ms"));
  const int w = QFontMetrics(cell->GetDisplayFont()).horizontalAdvance(QStringLiteral("1360.0ms"));
  const int h = QFontMetrics(cell->GetDisplayFont()).height();
  // The bar adds a tenth of the padded text width plus 2 pixels. With w = 54 the hint is 54 + 6 +
  // 8 = 68 wide, and without the bar, below, 54 + 6 = 60.
  EXPECT_EQ(cell->sizeHint(), QSize(w + (w + 6) / 10 + 8, h + 6));  // flags 2: room for the bar
  cell->SetDisplayFlags(8);
  EXPECT_EQ(cell->sizeHint(), QSize(w + 6, h + 6));
  EXPECT_EQ(cell->minimumSizeHint(), cell->sizeHint());
}

TEST_F(OrvTextWidgetTest, GreyedCellDrawsTheEditTextRed) {
  // Set before the cell exists, so it is greyed from the start and needs no AccessPoliciesChanged
  // call.
  gateway.permits = [](const ControlPointAddress&) { return false; };
  auto cell = Cell(ControlPointValue(String("x")), ControlPointValueNormalizerRef());
  EXPECT_TRUE(cell->IsGreyed());
  QPixmap pixmap(120, 40);
  // The fill is black and the background white, so a red pixel can come from neither. Large, thick
  // letters are used because smoothed edges blend with the background, and a stroke needs some
  // width to contain pure red.
  const char key[] = "tw\x01" "0\x01" "1\x01" "1\x01" "0.00\x01" "1\x01" "0\x01" "129\x01" "0\x01" "0\x01" "0\x01"
                     "255\x01" "255\x01" "255\x01" "x30.000000\x01" "MMMM";
  ASSERT_EQ(cell->GeneratePixmap(String(key), pixmap), 0);
  const QImage image = pixmap.toImage();
  bool red = false;
  for (int x = 0; x < 120 && !red; ++x) {
    // Rows 3 to 36 keep the search away from the top and bottom frame edges. One exact match is
    // enough, and both loops then stop.
    for (int y = 3; y < 37 && !red; ++y) red = QColor(image.pixel(x, y)) == QColor(Qt::red);
  }
  EXPECT_TRUE(red);
}

}  // namespace
}  // namespace msgkit
