// FrequencyTextWidgetTest.cpp — the band frequency cell: 1 Hz drags and steps under Alt, clamped; other steps as any cell.
#include "windows/mixing/FrequencyTextWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "util/ValueNormalizerFactory.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

const ControlPointAddress kBandFrequency(kInput, kEQ, kFrequency, 3, 1);

// Cell builds a widget on a known frequency, Mouse drives it and LastSent reads back what it wrote
// through the gateway.
class FrequencyTextWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // Override cursors form a stack that belongs to the whole application. Emptying it here keeps a
  // cursor left by one test's drag from reaching the next.
  void TearDown() override {
    while (QGuiApplication::overrideCursor() != nullptr) QGuiApplication::restoreOverrideCursor();
  }

  // Clears the log first, so LastSent cannot return a value from an earlier case. The value is
  // known before the address is bound, and the caller owns the returned cell.
  std::unique_ptr<FrequencyTextWidget> Cell(float hertz) {
    gateway.calls.clear();
    gateway.SetKnownValue(kBandFrequency, ControlPointValue(hertz));
    auto cell = std::make_unique<FrequencyTextWidget>(&gateway, nullptr, nullptr);
    cell->SetNormalizer(GetFrequencyNormalizer());
    cell->SetBaseAddress(kBandFrequency);
    cell->resize(80, 20);
    cell->show();
    return cell;
  }

  // Sends the event synchronously with its modifiers inside it, so drags do not depend on the
  // application's keyboard state. On release the button list is empty because Qt reports the
  // buttons still down after the event.
  static void Mouse(QWidget& widget, QEvent::Type type, int y, Qt::KeyboardModifiers modifiers) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const QPointF local(10, y);
    QMouseEvent event(type, local, widget.mapToGlobal(local), Qt::LeftButton, buttons, modifiers);
    QCoreApplication::sendEvent(&widget, &event);
  }

  // Gives -1 when nothing was sent or the value is not a float. That lies outside the 20 to 20000
  // Hz range and so cannot be taken for a frequency.
  float LastSent() const {
    const auto sets = gateway.CallsOf("Set");
    if (sets.empty() || sets.back().values.empty()) return -1.0f;
    EXPECT_EQ(sets.back().addresses.front(), kBandFrequency);
    return sets.back().values.back().GetFloat(-1.0f);
  }

  RecordingGateway gateway;
};

TEST_F(FrequencyTextWidgetTest, AltDragMovesOneHertzPerPixelWithinTheRange) {
  struct Case {
    const char* name;
    float start;
    int32_t up;
    float expected;
  };
  // Positive numbers are pixels upwards. Both ends are clamped: 19990 + 30 would be 20020 and
  // stops at 20000, 25 - 10 would be 15 and stops at 20.
  const Case cases[] = {
      {"ThirtyUp", 1000.0f, 30, 1030.0f},
      {"TwelveDown", 1000.0f, -12, 988.0f},
      {"StopsAtTheTop", 19990.0f, 30, 20000.0f},
      {"StopsAtTheBottom", 25.0f, -10, 20.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cell = Cell(c.start);
    Mouse(*cell, QEvent::MouseButtonPress, 10, Qt::AltModifier);
    Mouse(*cell, QEvent::MouseMove, 40, Qt::AltModifier);  // anchors the drag
    // Screen y grows downwards, so moving up 30 pixels goes from 40 to 10 and adds 30 Hz.
    Mouse(*cell, QEvent::MouseMove, 40 - c.up, Qt::AltModifier);
    Mouse(*cell, QEvent::MouseButtonRelease, 40 - c.up, Qt::AltModifier);
    EXPECT_FLOAT_EQ(LastSent(), c.expected);
  }
}

TEST_F(FrequencyTextWidgetTest, DragsWithoutAltOrWithControlMoveThePosition) {
  // Control together with Alt cancels the 1 Hz mode, so both modifier sets must give the same
  // coarse drag.
  for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier),
                                                Qt::KeyboardModifiers(Qt::AltModifier | Qt::ControlModifier)}) {
    SCOPED_TRACE(int(modifiers));
    auto cell = Cell(1000.0f);
    Mouse(*cell, QEvent::MouseButtonPress, 10, modifiers);
    Mouse(*cell, QEvent::MouseMove, 40, modifiers);
    Mouse(*cell, QEvent::MouseMove, 30, modifiers);
    Mouse(*cell, QEvent::MouseButtonRelease, 30, modifiers);
    // Ten pixels of a hundred per range move far more than 10 Hz on the exponential scale.
    EXPECT_GT(LastSent(), 1200.0f);
  }
}

TEST_F(FrequencyTextWidgetTest, StepsTakeTheApplicationsModifiers) {
  auto cell = Cell(1000.0f);
  cell->setFocus();
  // A key step has no drag event to read modifiers from; it asks the application. Pressing Alt
  // itself first sets that state, and the assertion confirms it before a step relies on it.
  QTest::keyPress(cell.get(), Qt::Key_Alt, Qt::AltModifier);
  ASSERT_TRUE(QGuiApplication::keyboardModifiers() & Qt::AltModifier);
  QTest::keyClick(cell.get(), Qt::Key_PageUp, Qt::AltModifier);
  EXPECT_FLOAT_EQ(LastSent(), 1001.0f);
  QTest::keyClick(cell.get(), Qt::Key_PageDown, Qt::AltModifier);
  EXPECT_FLOAT_EQ(LastSent(), 1000.0f);
  // Releasing Alt makes the last step an ordinary one, and leaves no held modifier behind for
  // later tests.
  QTest::keyRelease(cell.get(), Qt::Key_Alt, Qt::NoModifier);
  ASSERT_FALSE(QGuiApplication::keyboardModifiers() & Qt::AltModifier);
  QTest::keyClick(cell.get(), Qt::Key_PageUp);
  EXPECT_GT(LastSent(), 1001.0f);
}

}  // namespace
}  // namespace msgkit
