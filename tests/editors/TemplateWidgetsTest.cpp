// TemplateWidgetsTest.cpp — the template text and range controls: values in and out of Messages, bias and ratio display, change reports.
#include "editors/OrvTemplateLineEdit.h"
#include "editors/OrvTemplateNumericRange.h"
#include "editors/OrvTemplateTextEdit.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

namespace msgkit {
namespace {

class TemplateWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
};

// Types `text` into the range's number field and commits it with Enter.
void TypeIntoRange(OrvTemplateNumericRange& range, const char* text) {
  QTest::keyClicks(range.GetNumberField(), QString::fromLatin1(text));
  QTest::keyClick(range.GetNumberField(), Qt::Key_Return);
}

int32_t StoredRangeValue(OrvTemplateNumericRange& range) {
  MessageRef m = ObtainMessageFromPool(0);
  EXPECT_EQ(range.WriteValueToMessage(*m, "v"), 0);
  int32_t v = -99999;
  EXPECT_EQ(m->ReadInt32("v", v), 0);
  return v;
}

TEST_F(TemplateWidgetsTest, RangeShowsBiasOrRatioAndStoresTypedValuesWithoutBias) {
  struct Case {
    int32_t min, max, bias;
    float ratio;
    int32_t start;
    const char* shownAtStart;
    const char* typed;
    int32_t stored;
    const char* shownAfter;
  };
  const Case cases[] = {
      {0, 127, -64, 0.0f, 64, "0", "10", 74, "10"},
      {-100, 100, 0, 10.0f, 5, "0.50", "1.26", 13, "1.30"},
      {-100, 100, 0, 10.0f, 5, "0.50", "-1.25", -13, "-1.30"},  // the half goes away from zero
      {0, 127, -64, 0.0f, 0, "-64", "500", 127, "63"},          // typed values clamp to the range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    OrvTemplateNumericRange range(Qt::Horizontal, c.min, c.max, c.bias, c.ratio, nullptr);
    range.show();
    range.GetSlider()->setValue(c.start);
    EXPECT_EQ(range.GetNumberField()->GetDisplayText(), QString::fromLatin1(c.shownAtStart));
    QSignalSpy changed(&range, &OrvTemplateNumericRange::ValueChanged);
    TypeIntoRange(range, c.typed);
    EXPECT_EQ(range.GetSlider()->value(), c.stored);
    EXPECT_EQ(StoredRangeValue(range), c.stored);
    EXPECT_EQ(range.GetNumberField()->GetDisplayText(), QString::fromLatin1(c.shownAfter));
    EXPECT_EQ(changed.count(), 1);
  }
}

TEST_F(TemplateWidgetsTest, RangeReportsADragOnlyWhenItEndsAwayFromItsStart) {
  OrvTemplateNumericRange range(Qt::Vertical, 0, 100, 0, 0.0f, nullptr);
  range.GetSlider()->setValue(10);
  QSignalSpy changed(&range, &OrvTemplateNumericRange::ValueChanged);

  range.pressed();
  range.GetSlider()->setValue(20);
  range.GetSlider()->setValue(10);
  range.released();
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(range.GetNumberField()->GetDisplayText(), QStringLiteral("10"));

  range.pressed();
  range.GetSlider()->setValue(30);
  range.released();
  EXPECT_EQ(changed.count(), 1);

  range.GetSlider()->triggerAction(QAbstractSlider::SliderPageStepAdd);  // a click beside the handle
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(range.GetSlider()->value(), 40);
}

TEST_F(TemplateWidgetsTest, ReadingAValueReportsNothingAndAnotherTypeLeavesTheControlAlone) {
  MessageRef m = ObtainMessageFromPool(0);
  ASSERT_EQ(m->AppendString("s", "hello"), 0);
  ASSERT_EQ(m->AppendInt32("n", 42), 0);

  OrvTemplateNumericRange range(Qt::Horizontal, 0, 100, 0, 0.0f, nullptr);
  OrvTemplateLineEdit line(nullptr);
  OrvTemplateTextEdit text(nullptr);
  QSignalSpy rangeChanged(&range, &OrvTemplateNumericRange::ValueChanged);
  QSignalSpy textChanged(&text, &OrvTemplateTextEdit::TextChanged);

  EXPECT_EQ(range.ReadValueFromMessage(*m, "n", 0), 0);
  EXPECT_EQ(range.GetSlider()->value(), 42);
  EXPECT_EQ(range.GetNumberField()->GetDisplayText(), QStringLiteral("42"));
  EXPECT_EQ(text.ReadValueFromMessage(*m, "s", 0), 0);
  EXPECT_EQ(text.toPlainText(), QStringLiteral("hello"));
  EXPECT_FALSE(text.document()->isModified());
  EXPECT_EQ(rangeChanged.count(), 0);
  EXPECT_EQ(textChanged.count(), 0);
  EXPECT_FALSE(text.GetTickTimer()->isActive());

  line.setText(QStringLiteral("keep"));
  EXPECT_EQ(line.ReadValueFromMessage(*m, "n", 0), -1);
  EXPECT_EQ(line.ReadValueFromMessage(*m, "s", 1), -1);
  EXPECT_EQ(line.text(), QStringLiteral("keep"));
  EXPECT_EQ(range.ReadValueFromMessage(*m, "s", 0), -1);
  EXPECT_EQ(range.GetSlider()->value(), 42);
  EXPECT_EQ(text.ReadValueFromMessage(*m, "n", 0), -1);
  EXPECT_EQ(text.toPlainText(), QStringLiteral("hello"));

  EXPECT_EQ(line.GetValueTypeCode(), kStringTypeCode);
  EXPECT_EQ(text.GetValueTypeCode(), kStringTypeCode);
  EXPECT_EQ(range.GetValueTypeCode(), kInt32TypeCode);
}

TEST_F(TemplateWidgetsTest, LineEditTintsAPendingEditAndStoresEvenAnEmptyText) {
  OrvTemplateLineEdit line(nullptr);
  const QColor plain = line.palette().color(QPalette::Active, QPalette::Base);
  line.setText(QStringLiteral("x"));
  EXPECT_EQ(line.palette().color(QPalette::Active, QPalette::Base), QColor(255, 230, 230));
  EXPECT_EQ(line.palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));
  line.clear();

  MessageRef m = ObtainMessageFromPool(0);
  ASSERT_EQ(line.WriteValueToMessage(*m, "s"), 0);
  String stored("unset");
  ASSERT_EQ(m->ReadString("s", stored), 0);
  EXPECT_EQ(stored.Length(), 0u);
  EXPECT_EQ(line.palette().color(QPalette::Active, QPalette::Base), plain);
  ASSERT_EQ(m->AppendInt32("n", 1), 0);
  EXPECT_EQ(line.WriteValueToMessage(*m, "n"), -1);  // the field holds another type
}

uint64_t gFakeNowMicros = 0;
uint64_t FakeNow() { return gFakeNowMicros; }

TEST_F(TemplateWidgetsTest, TextEditReportsOnceAtTheFirstTickHalfASecondAfterTheLastChange) {
  OrvTemplateTextEdit text(nullptr);
  text.SetClock(&FakeNow);
  QSignalSpy changed(&text, &OrvTemplateTextEdit::TextChanged);
  std::vector<uint64_t> reportTimes;
  QObject::connect(&text, &OrvTemplateTextEdit::TextChanged, [&] { reportTimes.push_back(gFakeNowMicros); });

  // Runs the due tick, if any, at `micros`.
  auto tickAt = [&](uint64_t micros) {
    gFakeNowMicros = micros;
    if (!text.GetTickTimer()->isActive()) return;
    text.GetTickTimer()->stop();
    text.TimerExpired();
  };
  gFakeNowMicros = 0;
  text.insertPlainText(QStringLiteral("a"));
  EXPECT_TRUE(text.GetTickTimer()->isActive());
  EXPECT_EQ(text.palette().color(QPalette::Active, QPalette::Base), QColor(255, 230, 230));
  gFakeNowMicros = 200000;
  text.insertPlainText(QStringLiteral("b"));
  gFakeNowMicros = 400000;
  text.insertPlainText(QStringLiteral("c"));
  tickAt(500000);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_TRUE(text.GetTickTimer()->isActive());
  tickAt(1000000);
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(reportTimes[0], 1000000u);
  EXPECT_FALSE(text.GetTickTimer()->isActive());
  EXPECT_FALSE(text.document()->isModified());

  // Losing the focus reports a pending change at once, and only once.
  text.show();
  text.activateWindow();
  text.setFocus();
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return text.hasFocus(); }, 5000));
  gFakeNowMicros = 2000000;
  text.insertPlainText(QStringLiteral("d"));
  text.clearFocus();
  EXPECT_EQ(changed.count(), 2);
  tickAt(3000000);
  EXPECT_EQ(changed.count(), 2);
}

}  // namespace
}  // namespace msgkit
