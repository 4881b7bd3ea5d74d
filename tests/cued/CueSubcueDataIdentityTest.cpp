// CueSubcueDataIdentityTest.cpp — when two subcue data nodes count as the same data.
#include "cued/CueProjectSession.h"

#include "msgkit/zlib/ZLibUtilityFunctions.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

// Builds an uncompressed node with the single string field "v", so two calls with the same text
// give separate Messages with equal content.
MessageRef Data(const char* value) {
  MessageRef data(new Message(0));
  EXPECT_EQ(data->AppendString("v", value), 0);
  return data;
}

// Holds the same content as Data(value) in compressed form, so the mixed rows below can be equal
// only if the comparison looks at the content rather than at the stored bytes.
MessageRef Packed(const char* value) { return CompressMessage(Data(value), 9, true); }

struct IdentityRow {
  const char* name;
  MessageRef a;
  MessageRef b;
  bool identical;
};

TEST(CueSubcueDataIdentityTest, SameDataOnlyWhenTheContentIsEqual) {
  const IdentityRow rows[] = {
      {"PlainEqual", Data("x"), Data("x"), true},
      // Two uncompressed blocks are not alike just because neither is compressed.
      {"PlainDifferent", Data("x"), Data("y"), false},
      {"PackedEqual", Packed("x"), Packed("x"), true},
      {"PackedDifferent", Packed("x"), Packed("y"), false},
      {"PackedAgainstPlainEqual", Packed("x"), Data("x"), true},
      {"PackedAgainstPlainDifferent", Data("x"), Packed("y"), false},
      {"Missing", Data("x"), MessageRef(), false},
  };
  for (const IdentityRow& row : rows) {
    // Names the row in a failure message, since the expectation itself shows just the two
    // booleans.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(CueProjectSession::AreSubcueDataIdentical(row.a, row.b), row.identical);
  }
}

// The two extra fields sit on opposite sides and differ in name and type, so PayloadsDiffer has to
// skip each of them when the other payload lacks it. A missing payload differs from a present one,
// but two missing payloads count as equal.
TEST(CueSubcueDataIdentityTest, InstanceFieldsDoNotMakePayloadsDiffer) {
  MessageRef a = Data("x");
  MessageRef b = Data("x");
  ASSERT_EQ(a->AppendInt32("o_uc", 3), 0);
  ASSERT_EQ(b->AppendInt64("o_cdate", 99), 0);
  EXPECT_FALSE(CueProjectSession::PayloadsDiffer(a, b));
  EXPECT_TRUE(CueProjectSession::PayloadsDiffer(a, Data("y")));
  EXPECT_TRUE(CueProjectSession::PayloadsDiffer(a, MessageRef()));
  EXPECT_FALSE(CueProjectSession::PayloadsDiffer(MessageRef(), MessageRef()));
}

}  // namespace
}  // namespace msgkit
