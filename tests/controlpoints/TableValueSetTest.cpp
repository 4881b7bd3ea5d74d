// TableValueSetTest.cpp — table value sets: written as lists, never restored, own table or a view.
#include "controlpoints/TableValueSet.h"

#include "ValueTestSupport.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/ValueSetFactory.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

using testkit::A;
using testkit::Bytes;
using testkit::Flattened;
using testkit::Int;
using testkit::LogCapture;
using testkit::Values;

class TableValueSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(set_.GetTable().PutValue(A(-100, 2), Int(20)), 0);
    ASSERT_EQ(set_.GetTable().PutValue(A(-100, 0), Int(0)), 0);
    ASSERT_EQ(set_.GetTable().PutValue(A(-100, 1), Int(0)), 0);
  }
  TableValueSet<> set_;
};

TEST_F(TableValueSetTest, FlattensItsValuesInTableOrderAsAList) {
  const Bytes expected = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 3, 0, 0, 0,
                          0x03, 20,   0,    0,    0,    0x03, 0,    0,    0, 0, 0x80};
  EXPECT_EQ(set_.FlattenedSize(), expected.size());
  EXPECT_EQ(Flattened(set_), expected);
  uint32_t size = 0;
  ASSERT_EQ(set_.GetSize(size), 0);
  EXPECT_EQ(size, 3u);
}

TEST(TableValueSetFormTest, FlattensAsTheGenericWalkOfItsIterator) {
  struct Row {
    const char* name;
    std::vector<ControlPointValue> values;
  };
  std::vector<ControlPointValue> run(130, ControlPointValue(0.5f));  // past one repeat byte
  std::vector<ControlPointValue> auxBreak = {ControlPointValue(0.5f), ControlPointValue(0.5f), ControlPointValue(0.5f)};
  auxBreak[1].SetAuxiliaryWord(7);
  const Row rows[] = {
      {"empty", {}},
      {"one", {ControlPointValue(0.25f)}},
      {"mixed kinds", {Int(3), ControlPointValue("text"), ControlPointValue(true), ControlPointValue(0.25f)}},
      {"a long run", run},
      {"an auxiliary word breaks a run", auxBreak},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TableValueSet<> set;
    for (size_t i = 0; i < row.values.size(); ++i) ASSERT_EQ(set.GetTable().PutValue(A(1, int16_t(i)), row.values[i]), 0);
    // The generic walk through an iterator object, behind the same two header words.
    Bytes expected(8 + ValuesFlattenedSize(set), 0xff);
    EXPECT_EQ(FlattenValues(set, expected.data() + 8), expected.size() - 8);
    EXPECT_EQ(set.FlattenedSize(), expected.size());
    EXPECT_EQ(Flattened(set), expected);
    EXPECT_EQ(set.CheckFlattenedForm(), CheckValuesBlock(set, "TableValueSet"));
  }
}

TEST_F(TableValueSetTest, ArchivesAsAListAndRestoresAsOne) {
  Message archive;
  ASSERT_EQ(set_.SaveToMessage(archive), 0);
  EXPECT_EQ(archive.what, MakeTypeCode("cvi1"));
  ControlPointValueSetRef restored = GetControlPointValueSetFactory().GetControlPointValueSet(archive);
  ASSERT_TRUE(restored);
  EXPECT_STREQ(restored->GetTypeName(), "ListValueSet");
  EXPECT_EQ(Values(*restored, 3), (std::vector<ControlPointValue>{Int(20), Int(0), Int(0)}));
}

TEST_F(TableValueSetTest, RefusesToRestoreOrUnflatten) {
  Message archive(MakeTypeCode("cvi2"));
  EXPECT_EQ(set_.SetFromMessage(archive), -1);
  const Bytes bytes = Flattened(set_);
  EXPECT_EQ(set_.Unflatten(bytes.data(), uint32_t(bytes.size())), -1);
  LogCapture log;
  EXPECT_FALSE(GetControlPointValueSetFactory().GetControlPointValueSet(archive));
  EXPECT_TRUE(log.lines.empty());  // a known kind: refused, not logged
}

TEST_F(TableValueSetTest, IteratesSafelyWhileEntriesAreRemoved) {
  ValueIteratorRef it;
  ASSERT_EQ(set_.GetIterator(it), 0);
  EXPECT_EQ(it->GetNextValue()->GetInt32(), 20);
  ASSERT_EQ(set_.GetTable().RemoveEntry(A(-100, 0)), 0);
  const ControlPointValue* next = it->GetNextValue();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(*next, Int(0));
  EXPECT_EQ(it->GetNextValue(), nullptr);
}

TEST_F(TableValueSetTest, ViewsAnotherTableWithoutClearingIt) {
  TableValueSet<>::Table outside;
  ASSERT_EQ(outside.PutValue(A(5), Int(1)), 0);
  TableValueSet<> view(&outside);
  uint32_t size = 0;
  ASSERT_EQ(view.GetSize(size), 0);
  EXPECT_EQ(size, 1u);
  view.SetAllAuxiliaryWords(4);
  EXPECT_EQ(outside.GetValuePointer(A(5))->GetAuxiliaryWord(), 4);
  view.Clear();
  EXPECT_EQ(outside.GetNumItems(), 1u);

  set_.Clear();
  ASSERT_EQ(set_.GetSize(size), 0);
  EXPECT_EQ(size, 0u);
}

}  // namespace
}  // namespace msgkit
