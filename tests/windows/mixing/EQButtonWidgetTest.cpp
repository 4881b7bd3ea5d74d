// EQButtonWidgetTest.cpp — the EQ jump button's face, colours, tool tip and clicks by the frame configuration.
#include "windows/mixing/EQButtonWidget.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/DoubleMapping.h"
#include "controlpoints/MappingTestSupport.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

using testkit::Range;

// Input channels 0..1 have EQ bands 0..4, dynamics and a delay; 2 only dynamics and a
// delay; 3 only a delay; 4 nothing.
ControlPointValue StripConfig() {
  ConfigRef config(new Config);
  // Gives inputs 0..last the targets of one kind. The ends 1, 2 and 3 used below make the kinds
  // drop out one at a time as the channel number rises.
  const auto put = [&](int16_t kind, int16_t last, const IndexRangeSet& targets) {
    DoubleMappingRef mapping(new DoubleMapping);
    EXPECT_EQ(mapping->PutValue(Range(0, last), targets), 0);
    EXPECT_EQ(config->PutDoubleMapping(ControlPointAddress(kInput, kind), mapping), 0);
  };
  put(kEQ, 1, Range(0, 4));
  put(kDynamics, 2, Range(0, 0));
  put(kDelay, 3, Range(0, 0));
  return ControlPointValue(config);
}

// Names a whole channel, so there is no band component. The button takes the channel it jumps to
// from this address.
ControlPointAddress Status(int16_t channel) { return ControlPointAddress(kInput, kEQ, kStatus, channel); }

class EQButtonWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  RecordingGateway gateway;
};

TEST_F(EQButtonWidgetTest, FaceAndToolTipFollowWhatTheChannelHas) {
  gateway.SetKnownValue(ControlPointAddress(kSystem, kConfig), StripConfig());
  struct Row {
    int16_t channel;
    const char* text;
    const char* tip;
    bool enabled;
  };
  // The face names the first kind the channel has, in the order EQ, dynamics, delay, and the tool
  // tip lists that kind and the ones after it. Channel 4 has none, so its button is blank and
  // disabled.
  const Row rows[] = {
      {0, "EQ", "Jump to EQ/Dynamics/Delay", true},
      {2, "DY", "Jump to Dynamics/Delay", true},
      {3, "DL", "Jump to Delay", true},
      {4, "", "Jump to EQ (disabled)", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.channel);
    // A new button for each row, so no face or tool tip can carry over from the previous channel.
    EQButtonWidget button(&gateway, nullptr, nullptr);
    button.SetBaseAddress(Status(row.channel));
    button.show();
    EXPECT_EQ(button.text(), row.text);
    EXPECT_EQ(button.GetToolTipText(QPoint()), row.tip);
    EXPECT_EQ(button.isEnabled(), row.enabled);
  }
}

TEST_F(EQButtonWidgetTest, WithoutAConfigurationTheButtonIsBlankAndDisabled) {
  // The gateway knows no configuration here. Channel 0 would have EQ under StripConfig, so the
  // blank face comes from the missing configuration alone.
  EQButtonWidget button(&gateway, nullptr, nullptr);
  button.SetBaseAddress(Status(0));
  button.show();
  EXPECT_EQ(button.text(), "");
  EXPECT_FALSE(button.isEnabled());
  EXPECT_EQ(button.GetToolTipText(QPoint()), "Jump to EQ (disabled)");
  // The button colour equals the application's own, so no status colour is applied.
  EXPECT_EQ(button.palette().color(QPalette::Button), QApplication::palette().color(QPalette::Button));
}

TEST_F(EQButtonWidgetTest, StatusWordColoursTheButtonByItsFirstSetBit) {
  gateway.SetKnownValue(ControlPointAddress(kSystem, kConfig), StripConfig());
  struct Row {
    int32_t status;
    QColor color;
  };
  // The lowest set bit decides: 12 has bits 2 and 3 set and shows the orange of bit 2, while 8 has
  // only bit 3 and shows green.
  const Row rows[] = {
      {3, QColor(Qt::red)},  // bit 0 wins over bit 1 (light scheme: not darkened)
      {2, QColor(Qt::blue).lighter(140)},
      {12, QColor(255, 192, 96)},
      {8, QColor(Qt::green).lighter(140)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.status);
    gateway.SetKnownValue(Status(1), ControlPointValue(row.status));
    EQButtonWidget button(&gateway, nullptr, nullptr);
    button.SetBaseAddress(Status(1));
    button.show();
    // The Active group is named explicitly, because a palette holds colours per group and a test
    // window need not be the active one.
    EXPECT_EQ(button.palette().color(QPalette::Active, QPalette::Button), row.color);
  }
}

TEST_F(EQButtonWidgetTest, ClickReportsTheChannelAndANegativeChannelNothing) {
  gateway.SetKnownValue(ControlPointAddress(kSystem, kConfig), StripConfig());
  EQButtonWidget button(&gateway, nullptr, nullptr);
  button.SetBaseAddress(Status(1));
  button.show();
  QSignalSpy clicked(&button, &EQButtonWidget::UserClickedEQ);
  // click() does nothing on a disabled button, so the test uses channel 1, which has EQ and is
  // enabled.
  button.click();
  ASSERT_EQ(clicked.count(), 1);
  EXPECT_EQ(clicked.at(0).at(0).value<int16_t>(), 1);
  button.SetBaseAddress(Status(-1));
  // Calls the slot directly: click() could be swallowed by a disabled button and would not reach
  // the check for a negative channel. The count stays at the 1 from before.
  button.Clicked();
  EXPECT_EQ(clicked.count(), 1);
}

}  // namespace
}  // namespace msgkit
