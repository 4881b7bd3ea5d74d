// ProjectChecksumWidgetTest.cpp — match, mismatch and no-value states, staleness, the server's checksum and the tool tip.
#include "widgets/ProjectChecksumWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <optional>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

// Checks a label that compares a bound checksum with an expected one and shows a match, mismatch
// or no-value text in a matching colour. The gateway records calls, and the tests play the server
// by passing values straight to ControlPointValueUpdated(). The expected number is either given to
// Make() or, when that is -1, taken from the server's own checksum address. Staleness is a
// separate input that turns a match into a mismatch.
const ControlPointAddress kBound(kDSP, kChecksum, 2);
const ControlPointAddress kServerSum(kServer, kChecksum);

class ProjectChecksumWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  // The three texts go in as match, mismatch and no value, in that order. The address is bound
  // before the widget is shown, so a test can feed values as soon as it has the pointer.
  std::unique_ptr<ProjectChecksumWidget> Make(int32_t expected) {
    auto widget = std::make_unique<ProjectChecksumWidget>(&gateway, nullptr, QStringLiteral("Ready"),
                                                          QStringLiteral("NOT READY"), QStringLiteral("Unknown"),
                                                          nullptr, expected);
    widget->SetBaseAddress(kBound);
    widget->show();
    return widget;
  }

  // Reads the Active colour group by name, so the result does not depend on whether the window has
  // focus.
  static QColor TextColour(const QWidget& w) { return w.palette().color(QPalette::Active, QPalette::WindowText); }

  RecordingGateway gateway;
};

TEST_F(ProjectChecksumWidgetTest, ShowsMatchMismatchOrNoValue) {
  const QColor green = QColor(Qt::green).darker(120);
  // The no-value state is expected to use the application's Text colour, although the label's
  // colour is read from its WindowText role.
  const QColor normal = QApplication::palette().color(QPalette::Active, QPalette::Text);
  struct Case {
    const char* name;
    int32_t expected;
    // An empty optional means that no update is delivered at all, which differs from delivering a
    // value of the wrong type.
    std::optional<ControlPointValue> value;
    bool stale;
    const char* text;
    QColor colour;
  } cases[] = {
      {"equal", 1234, ControlPointValue(int32_t(1234)), false, "Ready", green},
      {"different", 1234, ControlPointValue(int32_t(1235)), false, "NOT READY", QColor(Qt::red)},
      {"no value", 1234, std::nullopt, false, "Unknown", normal},
      {"stale and equal", 1234, ControlPointValue(int32_t(1234)), true, "NOT READY", QColor(Qt::red)},
      {"stale without value", 1234, std::nullopt, true, "Unknown", normal},
      {"other type never matches", 0, ControlPointValue("x"), false, "NOT READY", QColor(Qt::red)},
      {"missing never matches", 0, std::nullopt, false, "Unknown", normal},
      {"zero matches zero", 0, ControlPointValue(int32_t(0)), false, "Ready", green},
  };
  // The rows fix the precedence: a missing value gives Unknown even when stale, and staleness
  // beats equality. The string case expects 0, so it would wrongly match if a failed conversion to
  // int32 were compared as 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto widget = Make(c.expected);
    if (c.value) widget->ControlPointValueUpdated(kBound, *c.value);
    widget->SetStale(c.stale);
    widget->RefreshDisplay();
    EXPECT_EQ(widget->text(), QString::fromLatin1(c.text));
    EXPECT_EQ(TextColour(*widget), c.colour);
  }
}

TEST_F(ProjectChecksumWidgetTest, FollowsTheServersChecksumWhenExpectedIsMinusOne) {
  auto widget = Make(-1);
  ASSERT_FALSE(gateway.calls.empty());
  // The server's checksum has to be the first address subscribed, ahead of the bound one.
  EXPECT_EQ(gateway.calls.front().op, "Subscribe");
  EXPECT_EQ(gateway.calls.front().addresses.at(0), kServerSum);

  // The expected value is still -1 here, so 77 is a mismatch until the server publishes 77 as
  // well.
  widget->ControlPointValueUpdated(kBound, ControlPointValue(int32_t(77)));
  EXPECT_EQ(widget->text(), QStringLiteral("NOT READY"));
  widget->ControlPointValueUpdated(kServerSum, ControlPointValue(int32_t(77)));
  EXPECT_EQ(widget->GetExpectedChecksum(), 77);
  EXPECT_EQ(widget->text(), QStringLiteral("Ready"));
  widget->ControlPointValueUpdated(kServerSum, ControlPointValue(1.0f));  // not an int32: 0, and unknown
  EXPECT_EQ(widget->GetExpectedChecksum(), 0);
  // This flag tells an unknown expectation from a real 0. Both read as 0 through
  // GetExpectedChecksum(), yet a given 0 matches a bound 0 in the table of cases above.
  EXPECT_FALSE(widget->HasExpectedChecksum());
  widget->ControlPointValueUpdated(kBound, ControlPointValue(int32_t(0)));
  EXPECT_EQ(widget->text(), QStringLiteral("NOT READY"));  // no checksum published: nothing is ready

  auto given = Make(5);
  // Clearing the record leaves just the calls made for the next widget, which must not touch the
  // server's checksum because its expected value is given.
  gateway.calls.clear();
  auto another = Make(5);
  for (const auto& call : gateway.calls) {
    for (const auto& a : call.addresses) EXPECT_NE(a, kServerSum);
  }
}

TEST_F(ProjectChecksumWidgetTest, ToolTipPrintsChecksumsAsUnsigned32Bit) {
  auto widget = Make(-1);
  widget->ControlPointValueUpdated(kBound, ControlPointValue(int32_t(-2)));
  // No server checksum has arrived, so the expected value is still -1. As unsigned 32-bit numbers,
  // -2 is 4294967296 - 2 = 4294967294 and -1 is 4294967295.
  const QString tip = widget->GetToolTipText(QPoint());
  EXPECT_TRUE(tip.endsWith(QStringLiteral(" is 4294967294, expected 4294967295"))) << tip.toStdString();
}

}  // namespace
}  // namespace msgkit
