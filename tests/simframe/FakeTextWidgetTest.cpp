// FakeTextWidgetTest.cpp — the module's character display: text commands merged into its line, its subscription through the module, and its glyphs on screen.
#include "simframe/FakeTextWidget.h"

#include "qtsupport/QtTestApplication.h"
#include "simframe/HostTestModule.h"
#include "simframe/LCDCharacter.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

// Feeds text commands straight into the module's character display and checks the line it then
// holds, its subscription and its pixels. Each test puts an 8-character display on a host module,
// gives it its base address and then shows the module, since showing is what subscribes it.
// Commands go in through ControlPointValueUpdated, and LineOf reads the merged text back.
constexpr int16_t kDisplayId = 0x0A00;

std::string LineOf(const FakeTextWidget& display) {
  const ControlPointValue& value = display.GetRawValue();
  return value.GetType() == kValueTypeString ? value.GetString() : "<none>";
}

TEST(FakeTextWidgetTest, TextCommandsOverwriteTheLineFromTheirColumn) {
  (void)msgkit_test::TestApplication();
  struct Case {
    const char* name;
    const char* before;  // null: nothing shown yet
    const char* update;
    const char* after;
  };
  // The first character of an update is the line, which is ignored, and the second the column:
  // "20QR" writes at column 0. In "0/Z" the '/' is one below '0', giving column -1, and the line
  // stays as it was.
  const Case kCases[] = {
      {"Middle", "ABCDEFGH", "02xy", "ABxyEFGH"},
      {"CutAtTheWidth", "ABCDEFGH", "07xyz", "ABCDEFGx"},
      {"LineIgnored", "ABCDEFGH", "20QR", "QRCDEFGH"},
      {"PaddedToTheColumn", nullptr, "03AB", "   AB"},
      {"ShortLineKeepsItsEnd", "AB", "01x", "Ax"},
      {"TooShort", "ABCDEFGH", "0", "ABCDEFGH"},
      {"ColumnBelowZero", "ABCDEFGH", "0/Z", "ABCDEFGH"},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    HostTestModule module;
    auto* display = new FakeTextWidget(8, &module, module.centralWidget());
    display->SetBaseAddress(ControlPointAddress{kDisplayId});
    module.show();  // a display subscribes while it is shown
    const ControlPointAddress address{kDisplayId};
    if (row.before != nullptr) {
      // The "00" prefix places the starting text at column 0, through the same path as the update
      // under test.
      display->ControlPointValueUpdated(address, ControlPointValue((std::string("00") + row.before).c_str()));
      ASSERT_EQ(LineOf(*display), row.before);
    }
    display->ControlPointValueUpdated(address, ControlPointValue(row.update));
    EXPECT_EQ(LineOf(*display), row.before == nullptr && std::string(row.after).empty() ? "<none>" : row.after);
  }
}

TEST(FakeTextWidgetTest, SubscribesThroughItsModuleAndDrawsTheGlyphsAtTwiceTheirSize) {
  (void)msgkit_test::TestApplication();
  {
    HostTestModule module;
    auto* display = new FakeTextWidget(8, &module, module.centralWidget());
    display->SetBaseAddress(ControlPointAddress{kDisplayId});
    module.show();
    EXPECT_EQ(module.GetSubscriberOf(uint16_t(kDisplayId)), display);
    EXPECT_EQ(display->sizeHint(), QSize(8 * 12 + 4, 20));
    display->ControlPointValueUpdated(ControlPointAddress{kDisplayId}, ControlPointValue("00A"));
    const QImage shown = display->grab().toImage();
    // "A" row 0 is 0E: cell columns 2 to 4 lit, column 1 not; each dot 2 x 2 from (2, 2).
    EXPECT_EQ(shown.pixelColor(2 + 2 * 2, 2), QColor(Qt::black));
    // The opposite corner of the same dot, which shows that it fills its whole 2 x 2 square.
    EXPECT_EQ(shown.pixelColor(2 + 2 * 2 + 1, 3), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(2 + 1 * 2, 2), QColor(Qt::gray));
    EXPECT_EQ(shown.pixelColor(2 + 5 * 2, 2), QColor(Qt::gray));
  }
  // Runs after the inner block has destroyed the module and its display.
  ClearLCDCharacterCache();
}

}  // namespace
}  // namespace msgkit
