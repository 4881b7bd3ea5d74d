// IndexTextWidgetTest.cpp — zero-based indices shown and typed one-based.
#include "widgets/IndexTextWidget.h"

#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

// Feeds values and typed text through one IndexTextWidget and checks that the shift by one goes up
// for display and down for input.
TEST(IndexTextWidgetTest, ShowsAndReadsOneBasedNumbers) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  testkit::RecordingGateway gateway;
  IndexTextWidget cell(&gateway, nullptr, nullptr);
  struct Shown {
    ControlPointValue value;
    const char* text;
  };
  // An index of 41 reads "42"; a negative index and a float have no number to show and give a
  // single space.
  for (const Shown& s : {Shown{ControlPointValue(int32_t(0)), "1"}, Shown{ControlPointValue(int32_t(41)), "42"},
                         Shown{ControlPointValue(int32_t(-1)), " "}, Shown{ControlPointValue(2.0f), " "}}) {
    EXPECT_EQ(cell.FormatValue(s.value).toStdString(), s.text);
  }
  struct Read {
    const char* text;
    int32_t index;
  };
  // Surrounding blanks are ignored: " 12\t" gives 12 - 1 = 11.
  for (const Read& r : {Read{"5", 4}, Read{" 12\t", 11}, Read{"x", -1}, Read{"", -1}}) {
    EXPECT_EQ(cell.ParseText(QString::fromLatin1(r.text)), ControlPointValue(r.index)) << r.text;
  }
  EXPECT_EQ(std::string(cell.GetArchiveKey().Cstr()), "s10");
}

}  // namespace
}  // namespace msgkit
