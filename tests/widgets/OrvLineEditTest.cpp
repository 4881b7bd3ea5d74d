// OrvLineEditTest.cpp — finished-edit reports, navigation keys, sizing, and the bound line edit's commits and drag.
#include "widgets/OrvLineEdit.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/LinearFloatControlPointValueNormalizer.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "WidgetTestSupport.h"
#include "widgets/OrvSimpleWidget.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace msgkit {
namespace {

using namespace component;
using testkit::RecordingGateway;

ControlPointAddress InputLevel(int16_t n) { return ControlPointAddress(kInput, kLevel, n); }


class OrvLineEditTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }

  // Flattens the values of the Set calls in call order. A call with several values adds each of
  // them, so the size counts values and not calls.
  std::vector<ControlPointValue> Sent() const {
    std::vector<ControlPointValue> sent;
    for (const auto& call : gateway.calls) {
      if (call.op == "Set") sent.insert(sent.end(), call.values.begin(), call.values.end());
    }
    return sent;
  }

  RecordingGateway gateway;
  msgkit_test::DragRecorder drags;
};

TEST_F(OrvLineEditTest, ReportsOnlyModifiedEditsAndNavigationKeys) {
  OrvLineEdit edit;
  QSignalSpy updated(&edit, &OrvLineEdit::TextUpdated);
  QSignalSpy navigation(&edit, &OrvLineEdit::NavigationKeyPressed);
  // setText() clears QLineEdit's modified flag, so the Return that follows has no edit to report.
  edit.setText(QStringLiteral("kept"));
  QTest::keyClick(&edit, Qt::Key_Return);
  EXPECT_EQ(updated.count(), 0);

  QTest::keyClicks(&edit, QStringLiteral("x"));
  QTest::keyClick(&edit, Qt::Key_Return);
  ASSERT_EQ(updated.count(), 1);
  // The cursor sits at the end after setText(), so typing x turns kept into keptx.
  EXPECT_EQ(updated.at(0).at(0).toString(), QStringLiteral("keptx"));
  // Reporting must reset the flag, or each further Return would report the same text again.
  EXPECT_FALSE(edit.isModified());
  QTest::keyClick(&edit, Qt::Key_Return);
  EXPECT_EQ(updated.count(), 1);

  for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Left, Qt::Key_Down}) QTest::keyClick(&edit, key);
  ASSERT_EQ(navigation.count(), 3);
  EXPECT_EQ(navigation.at(0).at(0).toInt(), int(Qt::Key_Tab));
  // An ordinary letter is typed into the field and leaves the navigation count at 3.
  QTest::keyClick(&edit, Qt::Key_A);
  EXPECT_EQ(navigation.count(), 3);
}

TEST_F(OrvLineEditTest, SizesItselfToItsSampleText) {
  // The sample text fixes the width: its measured width plus 10, and the font height plus 4.
  // Without a sample the edit may grow, as the other policy shows.
  OrvLineEdit sized(QStringLiteral("-888.88 dB"), nullptr);
  const QFontMetrics metrics(sized.font());
  EXPECT_EQ(sized.sizeHint(), QSize(GetCachedTextWidth(metrics, QStringLiteral("-888.88 dB")) + 10, metrics.height() + 4));
  EXPECT_EQ(sized.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
  OrvLineEdit free;
  EXPECT_EQ(free.sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
}

TEST_F(OrvLineEditTest, BoundEditShowsValueAndSendsFinishedEdits) {
  gateway.SetKnownValue(InputLevel(2), ControlPointValue(0.5f));
  OrvLineEditWidget edit(&gateway, nullptr, nullptr);
  edit.SetBaseAddress(InputLevel(2));
  // The edit works on the 0 to 10 scale of this range, not on the 0 to 1 scale: a stored 0.5 reads
  // 0.50, and a typed 3.25 is sent as 3.25. The range limits what is sent, so 42 becomes 10 and -7
  // becomes 0.
  edit.SetNormalizer(ControlPointValueNormalizerRef(NewObject<LinearFloatControlPointValueNormalizer>(
      ControlPointValue(0.0f), ControlPointValue(10.0f), 0.0f, 1.0f)));
  EXPECT_TRUE(edit.text().isEmpty());  // never shown: not subscribed
  edit.show();
  EXPECT_EQ(edit.text(), QStringLiteral("0.50"));

  QTest::keyClick(&edit, Qt::Key_Return);  // unchanged: nothing sent
  EXPECT_TRUE(Sent().empty());

  struct Case {
    const char* typed;
    float sent;
    const char* shown;
  } cases[] = {
      {"3.25", 3.25f, "3.25"},
      {"42", 10.0f, "10.00"},   // clamped to the range
      {"-7", 0.0f, "0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Dropping earlier calls makes the count below that of this round alone.
    gateway.calls.clear();
    // Selecting the old text lets the typed text replace it instead of being inserted into it.
    edit.selectAll();
    QTest::keyClicks(&edit, QString::fromLatin1(c.typed));
    QTest::keyClick(&edit, Qt::Key_Return);
    const std::vector<ControlPointValue> sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], ControlPointValue(c.sent));
    // The field shows the value that was sent, with two decimals, and not the text typed: after 42
    // it reads 10.00.
    EXPECT_EQ(edit.text(), QString::fromLatin1(c.shown));
  }

  edit.hide();
  // Hiding empties the field, so a stale value cannot be seen when it is shown again.
  EXPECT_TRUE(edit.text().isEmpty());
}

// With no normalizer there is no number to parse or clamp, so the typed text itself is sent as a
// string.
TEST_F(OrvLineEditTest, BoundEditWithoutNormalizerSendsTextAndDragsAsKind16) {
  OrvLineEditWidget edit(&gateway, nullptr, nullptr);
  edit.SetBaseAddress(InputLevel(0));
  edit.show();
  QTest::keyClicks(&edit, QStringLiteral("Lobby"));
  QTest::keyClick(&edit, Qt::Key_Return);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0], ControlPointValue("Lobby"));

  QTest::mousePress(&edit, Qt::RightButton);
  ASSERT_NE(msgkit_test::DragRecorder::Last(), nullptr);
  String description;
  // Null is passed for the parts of the drag data this test does not look at.
  ASSERT_FALSE(ParseDragMimeData(msgkit_test::DragRecorder::Last().get(), nullptr, nullptr, nullptr, &description, nullptr).isEmpty());
  EXPECT_TRUE(description == "s16");
  // Just the end is compared: the text carries the current value after a colon, and what stands
  // before it is left open.
  EXPECT_TRUE(msgkit_test::DragRecorder::Last()->text().endsWith(QStringLiteral(": Lobby"))) << msgkit_test::DragRecorder::Last()->text().toStdString();
}

}  // namespace
}  // namespace msgkit
