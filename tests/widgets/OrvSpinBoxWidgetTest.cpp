// OrvSpinBoxWidgetTest.cpp — entries shown by value, stepping and sending, and the analog scale's lists, typing and availability.
#include "widgets/OrvSpinBoxWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "widgets/AnalogScaleSpinBoxWidget.h"
#include "widgets/DelayFaderWidget.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

const ControlPointAddress kChoice(kInput, kPan, 1);
const ControlPointAddress kScale3(kAnalog, kInput, kLevel, 3);

// A spin box whose QSpinBox hooks the tests may call.
class TestSpinBox : public AnalogScaleSpinBoxWidget {
 public:
  using AnalogScaleSpinBoxWidget::AnalogScaleSpinBoxWidget;
  using AnalogScaleSpinBoxWidget::validate;
  using AnalogScaleSpinBoxWidget::valueFromText;
};

class OrvSpinBoxWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  std::vector<ControlPointValue> Sent() const {
    std::vector<ControlPointValue> sent;
    for (const auto& call : gateway.CallsOf("Set")) sent.insert(sent.end(), call.values.begin(), call.values.end());
    return sent;
  }

  // Inputs 0..7 have an analog scale; 2..3 the extended one.
  static ConfigRef MakeScaleConfig() {
    ConfigRef config(new Config);
    IndexRangeSet all, extended;
    EXPECT_EQ(all.AppendRange(IndexRange(0, 7)), 0);
    EXPECT_EQ(extended.AppendRange(IndexRange(2, 3)), 0);
    EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kAnalog, kInput), all), 0);
    EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(kAnalog, kAnalog, kInput), extended), 0);
    return config;
  }

  RecordingGateway gateway;
};

TEST_F(OrvSpinBoxWidgetTest, ShowsTheLastEntryOfTheValueAndSendsChoices) {
  OrvSpinBoxWidget box(QStringLiteral("none"), &gateway, nullptr, nullptr);
  box.SetBaseAddress(kChoice);
  box.show();
  EXPECT_EQ(box.text(), QStringLiteral("none"));  // no entries

  gateway.SetKnownValue(kChoice, ControlPointValue(int32_t(7)));
  ASSERT_EQ(box.AddEntry(QStringLiteral("a"), ControlPointValue(int32_t(7))), 0);
  ASSERT_EQ(box.AddEntry(QStringLiteral("b"), ControlPointValue(int32_t(9))), 0);
  ASSERT_EQ(box.AddEntry(QStringLiteral("c"), ControlPointValue(int32_t(7))), 0);
  gateway.calls.clear();
  box.ControlPointValueUpdated(kChoice, ControlPointValue(int32_t(7)));
  box.RefreshDisplay();
  EXPECT_EQ(box.value(), 2);  // two entries hold 7: the later one shows
  box.ControlPointValueUpdated(kChoice, ControlPointValue(int32_t(1)));
  EXPECT_EQ(box.value(), 0);  // matches none: the first entry
  EXPECT_TRUE(Sent().empty());

  for (Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Tab}) QTest::keyClick(&box, key);
  EXPECT_EQ(box.value(), 0);
  EXPECT_TRUE(Sent().empty());
  QTest::keyClick(&box, Qt::Key_PageDown);
  EXPECT_EQ(box.value(), 1);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0], ControlPointValue(int32_t(9)));
  QTest::keyClick(&box, Qt::Key_PageUp);
  QTest::keyClick(&box, Qt::Key_PageUp);  // already first
  EXPECT_EQ(Sent().size(), 2u);

  // Without write permission the box snaps back and sends nothing.
  gateway.permits = [](const ControlPointAddress&) { return false; };
  box.AccessPoliciesChanged();
  box.setValue(1);
  EXPECT_EQ(box.value(), 2);  // the value is 7 again, whose last entry is "c"
  EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(OrvSpinBoxWidgetTest, AnalogScaleListsFollowTheFrameConfiguration) {
  gateway.SetKnownValue(kScale3, ControlPointValue(16.0f));
  TestSpinBox box(&gateway, nullptr, nullptr);
  box.SetBaseAddress(kScale3);
  box.show();
  EXPECT_FALSE(box.isEnabled());  // no configuration yet
  EXPECT_EQ(box.GetNumEntries(), 3u);

  gateway.calls.clear();
  box.ControlPointValueUpdated(FrameConfigAddress(), ControlPointValue(MakeScaleConfig()));
  EXPECT_TRUE(box.isEnabled());
  EXPECT_TRUE(box.IsExtendedRange());  // input 4 (index 3) has the extended list
  ASSERT_EQ(box.GetNumEntries(), 75u);
  EXPECT_EQ(box.text(), QStringLiteral("+16"));
  box.setValue(0);
  EXPECT_EQ(box.text(), QStringLiteral("-57"));
  EXPECT_TRUE(Sent().size() == 1u && Sent()[0] == ControlPointValue(-57.0f));

  // Paged to a channel with the normal list, then to one without an analog scale.
  box.SetBaseAddress(ControlPointAddress(kAnalog, kInput, kLevel, 6));
  box.UpdateEnabledState();
  EXPECT_FALSE(box.IsExtendedRange());
  EXPECT_EQ(box.GetNumEntries(), 3u);
  box.SetBaseAddress(ControlPointAddress(kAnalog, kInput, kLevel, 9));
  box.UpdateEnabledState();
  EXPECT_FALSE(box.isEnabled());
  EXPECT_EQ(Sent().size(), 1u);  // rebuilding the lists sent nothing
}

TEST_F(OrvSpinBoxWidgetTest, AnalogScaleTypingPicksTheNearestEntry) {
  TestSpinBox box(&gateway, nullptr, nullptr);
  struct Typed {
    const char* text;
    QValidator::State state;
    int index;  // in the normal list +6, +16, +26
  };
  const Typed cases[] = {
      {"16", QValidator::Acceptable, 1}, {"+6", QValidator::Acceptable, 0},
      {"20", QValidator::Intermediate, 1},  // 4 from +16, 6 from +26
      {"21", QValidator::Intermediate, 2},  // 5 from each: the later entry
      {"-3", QValidator::Intermediate, 0}, {"123", QValidator::Invalid, 0},
      {"1-", QValidator::Invalid, 0},
  };
  for (const Typed& t : cases) {
    SCOPED_TRACE(t.text);
    QString text = QString::fromLatin1(t.text);
    int position = 0;
    EXPECT_EQ(box.validate(text, position), t.state);
    if (t.state != QValidator::Invalid) EXPECT_EQ(box.valueFromText(text), t.index);
  }
  box.SetExtendedRange(true);
  QString text = QStringLiteral("-3");
  int position = 0;
  EXPECT_EQ(box.validate(text, position), QValidator::Acceptable);
  EXPECT_EQ(box.valueFromText(text), 54);  // -57 + 54
}

}  // namespace
}  // namespace msgkit
