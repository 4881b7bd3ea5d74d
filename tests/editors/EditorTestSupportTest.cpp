// EditorTestSupportTest.cpp — the Message matcher names the first difference and reads "_zlib" through zlib itself.
#include "editors/EditorTestSupport.h"

#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <gtest/gtest.h>

#include <functional>

namespace msgkit {
namespace {

using edtest::FirstDifference;

// Builds a new message on each call, so a test can change one copy and compare it with an
// untouched one. The append order a, b, m matters: the zero-based positions in the expected texts
// come from it. With "b" deleted, "m" moves up to position 1, and an added "z" lands at position
// 3.
MessageRef Sample() {
  MessageRef m = ObtainMessageFromPool(3);
  EXPECT_EQ(m->AppendInt32("a", 1), 0);
  EXPECT_EQ(m->AppendString("b", "x"), 0);
  MessageRef inner = ObtainMessageFromPool(9);
  EXPECT_EQ(inner->AppendInt32("c", 2), 0);
  EXPECT_EQ(m->AppendMessage("m", inner), 0);
  return m;
}

TEST(EditorTestSupportTest, NamesTheFirstDifference) {
  const MessageRef base = Sample();
  EXPECT_EQ(FirstDifference(*base, *Sample()), "");
  struct Row {
    std::function<void(Message&)> change;
    const char* expected;
  } rows[] = {
      {[](Message& m) { m.what = 4; }, ": what-code"},
      {[](Message& m) { (void)m.OverwriteInt32(false, "a", 0, 5); }, ".a: "},
      {[](Message& m) { (void)m.AppendInt32("a", 5); }, ".a: 2 values, expected 1"},
      {[](Message& m) { (void)m.DeleteField("b"); }, " field #1: \"m\", expected \"b\""},
      {[](Message& m) { (void)m.AppendBool("z", true); }, " field #3: extra field \"z\""},
      {[](Message& m) {
         // The reference read here has to share the nested message with m. The overwrite goes
         // through it, and the expected path ".m[0].c" appears only if m itself has changed.
         MessageRef inner;
         (void)m.ReadMessage("m", 0, inner);
         (void)inner->OverwriteInt32(false, "c", 0, 3);
       },
       ".m[0].c: "},
  };
  for (const Row& row : rows) {
    const MessageRef changed = Sample();
    row.change(*changed);
    const std::string d = FirstDifference(*changed, *base);
    EXPECT_NE(d.find(row.expected), std::string::npos) << d;
  }
}

TEST(EditorTestSupportTest, InflatesTheProjectsCompressionWithZlib) {
  const MessageRef packed = CompressMessage(Sample(), 6, true);
  ASSERT_TRUE(packed && packed->HasField("_zlib"));
  EXPECT_EQ(FirstDifference(*packed, *Sample()), "");
  const MessageRef other = Sample();
  (void)other->OverwriteInt32(false, "a", 0, 7);
  // The comparison goes on inside the inflated message, so the path has "(inflated)" in front of
  // the field name.
  EXPECT_NE(FirstDifference(*packed, *other).find("(inflated).a"), std::string::npos);
  Message broken(3);
  // The 15 bytes passed below are 4 of tag, 4 of size and 7 of "garbage"; the literal's closing
  // zero is left out.
  static const char kBroken[] = "cilz\x10\0\0\0garbage";  // "zlic" little-endian, 16 bytes, not zlib
  ASSERT_EQ(broken.AppendTypedData("_zlib", kBroken, 15, kRawTypeCode), 0);
  EXPECT_NE(FirstDifference(broken, *Sample()).find("does not inflate"), std::string::npos);
}

}  // namespace
}  // namespace msgkit
