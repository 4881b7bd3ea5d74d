// ValueSetFactoryTest.cpp — restoring archives by kind, refused codes, and the per-kind pools of 100.
#include "controlpoints/ValueSetFactory.h"

#include "ValueTestSupport.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/MultiValueSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/util/ByteBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using testkit::FillList;
using testkit::Int;
using testkit::LogCapture;
using testkit::Values;

ControlPointValueSetFactory& Factory() { return GetControlPointValueSetFactory(); }

TEST(ValueSetFactoryTest, RestoresEachKindFromItsArchive) {
  const SingleValueSet single(Int(3), 2);
  ListValueSet list;
  FillList(list, {Int(1), Int(2)});
  const IControlPointValueSet* sets[] = {&single, &list};
  for (const IControlPointValueSet* set : sets) {
    SCOPED_TRACE(set->GetTypeName());
    Message archive;
    ASSERT_EQ(set->SaveToMessage(archive), 0);
    ControlPointValueSetRef restored = Factory().GetControlPointValueSet(archive);
    ASSERT_TRUE(restored);
    EXPECT_STREQ(restored->GetTypeName(), set->GetTypeName());
    uint32_t size = 0;
    ASSERT_EQ(restored->GetSize(size), 0);
    EXPECT_EQ(Values(*restored, size), Values(*set, size));
  }
}

struct CodeRow {
  const char* name;
  uint32_t code;
  const char* logged;  // null: nothing logged
};

TEST(ValueSetFactoryTest, RefusesCodesWithoutARestorableKind) {
  const CodeRow rows[] = {
      {"table", MakeTypeCode("cvi2"), nullptr},
      {"zero", 0, "GetControlPointValueSet():  Unknown type code 0"},
      {"address set", MakeTypeCode("csi1"), "GetControlPointValueSet():  Unknown type code 1668507953"},
      {"just past the kinds", MakeTypeCode("cvi6"), "GetControlPointValueSet():  Unknown type code 1668704566"},
  };
  for (const CodeRow& row : rows) {
    SCOPED_TRACE(row.name);
    LogCapture log;
    EXPECT_FALSE(Factory().GetControlPointValueSet(Message(row.code)));
    if (row.logged == nullptr) {
      EXPECT_TRUE(log.lines.empty());
    } else {
      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_NE(log.lines[0].find(row.logged), std::string::npos) << log.lines[0];
    }
  }
}

TEST(ValueSetFactoryTest, HandsOutFreshEmptySetsForACode) {
  ControlPointValueSetRef multi = Factory().GetControlPointValueSetForCode(MakeTypeCode("cvi3"));
  ASSERT_TRUE(multi);
  EXPECT_STREQ(multi->GetTypeName(), "MultiValueSet");
  uint32_t size = 1;
  ASSERT_EQ(multi->GetSize(size), 0);
  EXPECT_EQ(size, 0u);
  ControlPointValueSetRef single = Factory().GetControlPointValueSetForCode(MakeTypeCode("cvi4"));
  ASSERT_TRUE(single);
  ASSERT_EQ(single->GetSize(size), 0);
  EXPECT_EQ(size, 1u);
}

TEST(ValueSetFactoryTest, RecyclesSetsClearedThroughTheirPool) {
  ListValueSet* first = nullptr;
  {
    ControlPointValueSetRef set = Factory().GetControlPointValueSetForCode(MakeTypeCode("cvi1"));
    ASSERT_TRUE(set);
    auto* list = dynamic_cast<ListValueSet*>(set.GetItem());
    ASSERT_NE(list, nullptr);
    FillList(*list, {Int(1), Int(2)});
    list->SetRepeatStart(1);
    list->SetVirtualCount(5);
    first = list;
  }
  ControlPointValueSetRef again = Factory().GetControlPointValueSet(Message(MakeTypeCode("cvi1")));
  ASSERT_TRUE(again);
  EXPECT_EQ(again.GetItem(), first);  // the same object, back from the pool
  auto* list = dynamic_cast<ListValueSet*>(again.GetItem());
  EXPECT_EQ(list->GetValues().GetNumItems(), 0u);
  EXPECT_EQ(list->GetRepeatStart(), -1);
  EXPECT_EQ(list->GetVirtualCount(), -1);
}

TEST(ValueSetFactoryTest, KeepsAtMostAHundredFreeSetsPerKind) {
  const uint32_t code = MakeTypeCode("cvi4");
  {
    std::vector<ControlPointValueSetRef> held;
    for (int k = 0; k < 150; ++k) held.push_back(Factory().GetControlPointValueSetForCode(code));
    for (const ControlPointValueSetRef& set : held) ASSERT_TRUE(set);
  }
  EXPECT_EQ(Factory().GetNumCachedSets(code), kValueSetPoolKeep);
}

TEST(ValueSetFactoryTest, GivesBackASetThatRefusesItsArchive) {
  Message archive(MakeTypeCode("cvi4"));
  const uint8_t bad[] = {1, 0, 0, 0, 0x0a};
  ByteBufferRef buffer = ObtainByteBufferFromPool(sizeof(bad), bad);
  ASSERT_TRUE(buffer);
  ASSERT_EQ(archive.AppendFlatReference("cpvs", FlatCountableRef(buffer)), 0);
  (void)Factory().GetControlPointValueSetForCode(MakeTypeCode("cvi4"));  // the pool exists
  const uint32_t before = Factory().GetNumCachedSets(MakeTypeCode("cvi4"));
  EXPECT_FALSE(Factory().GetControlPointValueSet(archive));
  EXPECT_EQ(Factory().GetNumCachedSets(MakeTypeCode("cvi4")), before);
}

class FilterStandIn : public ListValueSet {
 public:
  [[nodiscard]] const char* GetTypeName() const override { return "FilterStandIn"; }
  [[nodiscard]] uint32_t TypeCode() const override { return kFilterValueSetTypeCode; }
};

AbstractObjectManager* MakeFilterPool() { return NewObject<ValueObjectPool<FilterStandIn>>(); }

TEST(ValueSetFactoryTest, KnowsTheFilterKindAndTakesAReplacementUntilItsPoolExists) {
  const uint32_t code = MakeTypeCode("cvi5");
  EXPECT_TRUE(Factory().GetControlPointValueSetForCode(code));
  ControlPointValueSetFactory factory;
  EXPECT_EQ(factory.RegisterValueSetKind(MakeTypeCode("abcd"), &MakeFilterPool), -1);
  ASSERT_EQ(factory.RegisterValueSetKind(code, &MakeFilterPool), 0);
  ControlPointValueSetRef filter = factory.GetControlPointValueSetForCode(code);
  ASSERT_TRUE(filter);
  EXPECT_STREQ(filter->GetTypeName(), "FilterStandIn");
  EXPECT_EQ(factory.RegisterValueSetKind(code, &MakeFilterPool), -1);  // its pool exists now
}

TEST(ValueSetFactoryTest, DeletesItsPoolsAndMakesThemAgain) {
  ControlPointValueSetFactory factory;
  ASSERT_TRUE(factory.GetControlPointValueSetForCode(MakeTypeCode("cvi1")));
  ASSERT_TRUE(factory.GetControlPointValueSetForCode(MakeTypeCode("cvi3")));
  EXPECT_EQ(factory.GetNumPools(), 2u);
  factory.DeletePools();
  EXPECT_EQ(factory.GetNumPools(), 0u);
  EXPECT_TRUE(factory.GetControlPointValueSetForCode(MakeTypeCode("cvi1")));
  EXPECT_EQ(factory.GetNumPools(), 1u);
}

}  // namespace
}  // namespace msgkit
