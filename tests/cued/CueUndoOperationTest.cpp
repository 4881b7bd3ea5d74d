// CueUndoOperationTest.cpp — the size estimate and the archived form of one undo step.
#include "cued/CueUndoOperation.h"

#include "msgkit/util/TypeCodes.h"

#include <gtest/gtest.h>

namespace msgkit::test {
namespace {

MessageRef OneIntMessage() {
  MessageRef m = ObtainMessageFromPool(0);
  EXPECT_EQ(m->AppendInt32("a", 7), 0);
  return m;
}

TEST(CueUndoOperationTest, EstimateCountsOwnerTitleAndFlattenedPayloadsIntoTheTotal) {
  uint32_t total = 0;
  {
    CueUndoOperationRef step(new CueUndoOperation(&total, 1, String("127.0.0.2"), String("Edit")));
    EXPECT_EQ(total, 208u + 9u + 4u);
    // A Message with one int32 "a" flattens to 12 header bytes + 4 + "a\0" + 4 + 4 + 4 = 30.
    ASSERT_EQ(step->AddOp(CueUndoOp::kPayload, String("svproj/default/cues/1"), OneIntMessage()), 0);
    ASSERT_EQ(step->AddOp(CueUndoOp::kPayload, String("svproj/default/cues/2"), MessageRef()), 0);
    EXPECT_EQ(step->GetByteEstimate(), 208u + 9u + 4u + 30u);
    EXPECT_EQ(total, step->GetByteEstimate());
  }
  EXPECT_EQ(total, 0u);  // taken back when the step goes
}

TEST(CueUndoOperationTest, ArchiveKeepsNodesThatHadNoFieldsApartFromNodesThatDidNotExist) {
  uint32_t total = 0;
  CueUndoOperation step(&total, 1, String("h"), String("T"));
  ASSERT_EQ(step.AddOp(CueUndoOp::kPayload, String("svproj/default/cues/1"), ObtainMessageFromPool(0)), 0);
  ASSERT_EQ(step.AddOp(CueUndoOp::kPayload, String("svproj/default/cues/2"), MessageRef()), 0);
  ASSERT_EQ(step.AddOp(CueUndoOp::kIndexRemoved, String("svproj/default/cuelists/1"), OneIntMessage()), 0);
  Message archive;
  ASSERT_EQ(step.SaveToMessage(archive), 0);
  EXPECT_EQ(archive.what, MakeTypeCode("Undo"));
  EXPECT_EQ(archive.CountFieldItems("opc"), 3u);
  EXPECT_EQ(archive.CountFieldItems("opm"), 3u);  // a missing payload as an empty Message
  CueUndoOperation back(&total, 2, String("h"), String());
  ASSERT_EQ(back.SetFromMessage(archive), 0);
  EXPECT_STREQ(back.GetTitle().Cstr(), "T");
  ASSERT_EQ(back.GetOps().GetNumItems(), 3u);
  EXPECT_TRUE(back.GetOps()[0].payload);  // had no fields: still a payload
  EXPECT_FALSE(back.GetOps()[1].payload);  // did not exist
  EXPECT_EQ(back.GetOps()[2].opcode, CueUndoOp::kIndexRemoved);
  EXPECT_STREQ(back.GetOps()[2].path.Cstr(), "svproj/default/cuelists/1");

  // Hand-written archive of an older writer: no marks, so an empty payload is "did not exist".
  Message old(MakeTypeCode("Undo"));
  ASSERT_EQ(old.AppendInt32("opc", 0), 0);
  ASSERT_EQ(old.AppendString("opp", String("svproj/default/cues/1")), 0);
  ASSERT_EQ(old.AppendMessage("opm", ObtainMessageFromPool(0)), 0);
  ASSERT_EQ(old.AppendString("uop_lab", String("Old")), 0);
  ASSERT_EQ(back.SetFromMessage(old), 0);
  ASSERT_EQ(back.GetOps().GetNumItems(), 1u);
  EXPECT_FALSE(back.GetOps()[0].payload);

  const struct {
    uint32_t what;
    bool title;
  } refused[] = {{MakeTypeCode("Undx"), true}, {MakeTypeCode("Undo"), false}};
  for (const auto& c : refused) {
    Message m(c.what);
    if (c.title) ASSERT_EQ(m.AppendString("uop_lab", String("x")), 0);
    EXPECT_EQ(back.SetFromMessage(m), -1);
  }
}

}  // namespace
}  // namespace msgkit::test
