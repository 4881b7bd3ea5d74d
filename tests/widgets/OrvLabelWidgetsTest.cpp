// OrvLabelWidgetsTest.cpp — value labels, page labels and click labels.
#include "widgets/OrvLabelWidgets.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

class OrvLabelWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  RecordingGateway gateway;
};

// The label's subscription follows its visibility: binding alone shows nothing, show() fetches the
// known value, and hide() gives the address up again.
TEST_F(OrvLabelWidgetsTest, ValueLabelShowsOnlyStringsWhileShown) {
  const ControlPointAddress name(kInput, kLevel, 3);
  gateway.SetKnownValue(name, ControlPointValue("Vocals"));
  OrvLabelWidget label(&gateway, nullptr, nullptr);
  label.SetBaseAddress(name);
  EXPECT_TRUE(label.text().isEmpty());
  label.show();
  EXPECT_EQ(label.text(), QStringLiteral("Vocals"));

  // A value that is not a string clears the text. The float is not formatted, and the old name
  // does not linger.
  label.ControlPointValueUpdated(name, ControlPointValue(0.5f));
  EXPECT_TRUE(label.text().isEmpty());

  ControlPointValueTable table;
  EXPECT_EQ(label.CollectAddressValues(table, 0), 0);
  EXPECT_EQ(table.GetNumItems(), 0u);

  label.hide();
  EXPECT_EQ(label.GetSubscribedAddress(), ControlPointAddress());
}

// The component number picks which index is shown, and one is added: component 1 with indexes 0
// and 7 shows 8. A non-zero empty flag wins over the index, so index 3 shows nothing.
TEST_F(OrvLabelWidgetsTest, PageLabelShowsOneBasedIndexOrNothing) {
  struct Case {
    int32_t component;
    int16_t index0, index1, empty;
    const char* shown;
  } cases[] = {
      {0, 0, 7, 0, "1"},
      {1, 0, 7, 0, "8"},
      {0, 41, 0, 0, "42"},
      {0, 3, 3, 1, ""},
  };
  for (const Case& c : cases) {
    OrvPageLabelWidget label(c.component, nullptr, nullptr);
    label.PageChanged(c.index0, c.index1, c.empty);
    EXPECT_EQ(label.text().toStdString(), std::string(c.shown)) << c.component << " " << c.index0;
  }
}

TEST_F(OrvLabelWidgetsTest, ClickLabelReportsPressThenDoubleClick) {
  OrvClickLabel label(7, QStringLiteral("Cue"));
  std::vector<std::string> seen;
  QObject::connect(&label, &OrvClickLabel::Clicked, [&](int id) { seen.push_back("Clicked " + std::to_string(id)); });
  QObject::connect(&label, &OrvClickLabel::DoubleClicked,
                   [&](int id) { seen.push_back("DoubleClicked " + std::to_string(id)); });
  QTest::mouseClick(&label, Qt::LeftButton);
  ASSERT_EQ(seen, std::vector<std::string>{"Clicked 7"});
  QTest::mouseDClick(&label, Qt::LeftButton);
  // A double click also delivers ordinary presses. How many clicks come before it is left open,
  // and just the last two reports are checked for order.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen.back(), "DoubleClicked 7");
  EXPECT_EQ(seen[seen.size() - 2], "Clicked 7");
  // Measured against a plain QLabel with the same text, so the 4 extra pixels hold with whatever
  // font the machine has.
  EXPECT_EQ(label.minimumSizeHint().width(), QLabel(QStringLiteral("Cue")).minimumSizeHint().width() + 4);
}

}  // namespace
}  // namespace msgkit
