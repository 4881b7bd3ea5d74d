// QueryFilterFactoryTest.cpp — built-in defaults, replacement factories and the nesting limit.
#include "msgkit/regex/QueryFilterFactory.h"

#include "ArchiveBytes.h"
#include "msgkit/regex/NumericQueryFilter.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using qftest::Archive;
using qftest::Bytes;
using qftest::Code;
using qftest::Long;
using qftest::Messages;
using qftest::Strings;

// Brings back the built-in factory and the default depth after every test.
class QueryFilterFactoryTest : public ::testing::Test {
 protected:
  // The installed factory and the depth limit outlive the test that sets them, so one test could
  // change the outcome of the next. The reset belongs here because TearDown also runs after a
  // fatal assertion has cut a test short.
  void TearDown() override {
    InstallQueryFilterFactory(QueryFilterFactoryRef());
    SetMaxQueryFilterDepth(0);
  }
};

TEST_F(QueryFilterFactoryTest, BuildsEveryKindWithItsDefaults) {
  // Called directly and not installed, so the results do not depend on which factory is current.
  MsgkitQueryFilterFactory factory;
  // Seventeen codes in a row: in ASCII the characters from ':' to '@' follow directly after '9',
  // so the last byte runs from 0x30 to 0x40.
  const char* codes[] = {"qfl0", "qfl1", "qfl2", "qfl3", "qfl4", "qfl5", "qfl6", "qfl7", "qfl8",
                         "qfl9", "qfl:", "qfl;", "qfl<", "qfl=", "qfl>", "qfl?", "qfl@"};
  for (const char* code : codes) {
    SCOPED_TRACE(code);
    QueryFilterRef filter = factory.BuildFilter(Code(code));
    ASSERT_TRUE(filter.IsValid());
    EXPECT_EQ(filter->GetTypeCode(), Code(code));
    EXPECT_TRUE(filter->TakesTypeCode(Code(code)));
    EXPECT_EQ(filter->GetRefCount(), 1);  // the returned reference is the only one
  }
  // The code check in the loop relies on what the filter says of itself, while the cast looks at
  // its real class. The temporary reference keeps the filter alive until the comparison is done.
  EXPECT_NE(dynamic_cast<RectQueryFilter*>(factory.BuildFilter(Code("qfl:")).GetItem()), nullptr);
  // 'A' comes right after '@' and '/' right before '0', so this line and the next probe the first
  // code beyond each end of the range.
  EXPECT_FALSE(factory.BuildFilter(Code("qflA")).IsValid());
  EXPECT_FALSE(factory.BuildFilter(Code("qfl/")).IsValid());
  EXPECT_FALSE(factory.BuildFilter(Code("qsv4")).IsValid());

  // Defaults: an AND of no children, a NOT, "ANYT" types, what-codes 0.
  Ref<AndOrQueryFilter> andOr(factory.BuildFilter(Code("qfl?")));
  ASSERT_TRUE(andOr.IsValid());
  // No real child count reaches this minimum, so it stands for all children, however many are
  // added later.
  EXPECT_EQ(andOr->MinMatches(), 0xFFFFFFFFu);
  Ref<NandNotQueryFilter> nand(factory.BuildFilter(Code("qfl>")));
  ASSERT_TRUE(nand.IsValid());
  // At most zero children may pass, which for a single child is a plain NOT.
  EXPECT_EQ(nand->MaxMatches(), 0u);
  Ref<ValueExistsQueryFilter> exists(factory.BuildFilter(Code("qfl1")));
  ASSERT_TRUE(exists.IsValid());
  EXPECT_EQ(exists->ValueTypeCode(), kAnyTypeCode);
  Ref<RawDataQueryFilter> raw(factory.BuildFilter(Code("qfl=")));
  ASSERT_TRUE(raw.IsValid());
  EXPECT_EQ(raw->ValueTypeCode(), kAnyTypeCode);
  EXPECT_FALSE(raw->Value().IsValid());
  Ref<WhatCodeQueryFilter> what(factory.BuildFilter(Code("qfl0")));
  ASSERT_TRUE(what.IsValid());
  // With both bounds at 0 and the range inclusive, a filter that has not been loaded accepts
  // what-code 0.
  EXPECT_EQ(what->MinWhat(), 0u);
  EXPECT_EQ(what->MaxWhat(), 0u);
}

TEST_F(QueryFilterFactoryTest, OutOfMemoryGivesNullFilter) {
  // Kept so that the console level can be put back after the failure has been provoked in silence.
  const int32_t level = ConsoleLogLevel();
  (void)ChangeConsoleLogLevel(kLogNone);
  MsgkitQueryFilterFactory factory;
  // Armed only once the factory exists, so that the failure falls on creating the filter. The
  // result must be a null reference that the caller can test.
  SetAllocationFailureCountdown(1);
  EXPECT_FALSE(factory.BuildFilter(Code("qfl6")).IsValid());
  SetAllocationFailureCountdown(0);
  (void)ChangeConsoleLogLevel(level);
}

// A filter kind of the client's own: passes payloads holding a field named "cue".
constexpr uint32_t kCueFilterCode = MakeTypeCode("tst1");
// Overrides just the code and the test. Loading is inherited, so an archive with this what-code
// and no fields is enough to restore one.
class CueQueryFilter : public QueryFilter {
 public:
  uint32_t GetTypeCode() const override { return kCueFilterCode; }
  bool TestMessage(const Message& payload, const DataNode*) const override {
    return payload.HasField("cue");
  }
};

class CueQueryFilterFactory : public MsgkitQueryFilterFactory {
 public:
  // The only method replaced. The inherited FilterFromMessage reaches it, which is how archives
  // with the new code get restored.
  QueryFilterRef BuildFilter(uint32_t typeCode) override {
    if (typeCode == kCueFilterCode) return QueryFilterRef(NewObject<CueQueryFilter>());
    // Passing on each other code keeps the built-in kinds available and leaves unknown codes with
    // a null filter.
    return MsgkitQueryFilterFactory::BuildFilter(typeCode);
  }
};


TEST_F(QueryFilterFactoryTest, ReplacementHandlesItsCodeAndDelegatesTheRest) {
  Message cueArchive(kCueFilterCode);
  // The control case: before the replacement is installed, the code is unknown and the archive is
  // refused.
  EXPECT_FALSE(CurrentQueryFilterFactory()->FilterFromMessage(cueArchive).IsValid());

  QueryFilterFactoryRef custom(NewObject<CueQueryFilterFactory>());
  ASSERT_TRUE(custom.IsValid());
  InstallQueryFilterFactory(custom);
  EXPECT_EQ(CurrentQueryFilterFactory().GetItem(), custom.GetItem());

  QueryFilterRef cue = CurrentQueryFilterFactory()->FilterFromMessage(cueArchive);
  ASSERT_TRUE(cue.IsValid());
  EXPECT_EQ(cue->GetTypeCode(), kCueFilterCode);

  // A combination restores its children through the installed factory too.
  const Bytes golden = Archive("qfl?", {{"kid", "MSGG", Messages({Archive("tst1", {}),
                                                                  Archive("qfl0", {{"min", "LONG", Long(3)}})})}});
  Message archive;
  ASSERT_EQ(archive.Unflatten(golden.data(), uint32_t(golden.size())), 0);
  // The archive has no "min", so this is an AND of the custom child and the what-code child.
  QueryFilterRef both = CurrentQueryFilterFactory()->FilterFromMessage(archive);
  ASSERT_TRUE(both.IsValid());
  // What-code 3 satisfies one child, but there is no "cue" field yet, so the AND fails. Adding the
  // field in the next step turns the result.
  Message payload(3);
  EXPECT_FALSE(both->TestMessage(payload, nullptr));
  ASSERT_EQ(payload.AppendInt32("cue", 1), 0);
  EXPECT_TRUE(both->TestMessage(payload, nullptr));

  InstallQueryFilterFactory(QueryFilterFactoryRef());
  // The local reference still holds the custom factory, so its address cannot have been reused and
  // the comparison means something.
  EXPECT_NE(CurrentQueryFilterFactory().GetItem(), custom.GetItem());
  EXPECT_FALSE(CurrentQueryFilterFactory()->FilterFromMessage(cueArchive).IsValid());
  // The outer kind and the second child are built in, yet the custom child alone makes the whole
  // combination fail to restore.
  EXPECT_FALSE(CurrentQueryFilterFactory()->FilterFromMessage(archive).IsValid());
}

TEST_F(QueryFilterFactoryTest, BuiltInFactoryIsHeldWithoutCounting) {
  QueryFilterFactoryRef builtIn = CurrentQueryFilterFactory();
  ASSERT_TRUE(builtIn.IsValid());
  // The reference does not count, so dropping the last copy of it does not destroy the built-in
  // factory.
  EXPECT_FALSE(builtIn.IsCounting());
  EXPECT_EQ(CurrentQueryFilterFactory().GetItem(), builtIn.GetItem());
}

// "qfl>" filters nested `levels` deep (the top one included) around a "qfl0" for what 1.
Message NestedNotArchive(uint32_t levels) {
  // Built from the inside out, and the innermost filter counts as a level. For 3 levels the loop
  // runs twice and gives two "qfl>" around one "qfl0".
  MessageRef inner = ObtainMessageFromPool(Code("qfl0"));
  EXPECT_EQ(inner->AppendInt32("min", 1), 0);
  for (uint32_t i = 1; i < levels; ++i) {
    MessageRef outer = ObtainMessageFromPool(Code("qfl>"));
    EXPECT_EQ(outer->AppendMessage("kid", inner), 0);
    inner = outer;
  }
  // Returned by value, so callers can pass the result straight to FilterFromMessage.
  return *inner;
}

TEST_F(QueryFilterFactoryTest, NestingStopsAtLimit) {
  const int32_t level = ConsoleLogLevel();
  (void)ChangeConsoleLogLevel(kLogNone);
  EXPECT_EQ(MaxQueryFilterDepth(), 64u);
  // Exactly at the default limit: 63 NOT filters and the what-code filter inside them make 64.
  QueryFilterRef deepest = CurrentQueryFilterFactory()->FilterFromMessage(NestedNotArchive(64));
  ASSERT_TRUE(deepest.IsValid());
  // 63 negations of a passing filter: the payload fails.
  EXPECT_FALSE(deepest->TestMessage(Message(1), nullptr));
  // One level more is refused as a whole, with no filter cut off at the limit.
  EXPECT_FALSE(CurrentQueryFilterFactory()->FilterFromMessage(NestedNotArchive(65)).IsValid());
  EXPECT_FALSE(CurrentQueryFilterFactory()->FilterFromMessage(NestedNotArchive(5000)).IsValid());

  // The limit is inclusive: with 3, two NOTs around a what-code filter restore, and three do not.
  SetMaxQueryFilterDepth(3);
  EXPECT_TRUE(CurrentQueryFilterFactory()->FilterFromMessage(NestedNotArchive(3)).IsValid());
  EXPECT_FALSE(CurrentQueryFilterFactory()->FilterFromMessage(NestedNotArchive(4)).IsValid());
  // Zero selects the default limit and does not forbid nesting.
  SetMaxQueryFilterDepth(0);
  EXPECT_EQ(MaxQueryFilterDepth(), kDefaultMaxQueryFilterDepth);
  // A refused restore leaves no depth behind: shallow filters restore afterwards.
  EXPECT_TRUE(CurrentQueryFilterFactory()->FilterFromMessage(NestedNotArchive(64)).IsValid());
  (void)ChangeConsoleLogLevel(level);
}

TEST_F(QueryFilterFactoryTest, MessageFilterChildrenCountTowardsLimit) {
  const int32_t level = ConsoleLogLevel();
  (void)ChangeConsoleLogLevel(kLogNone);
  // Leaves room for a message filter and one child, so a child not counted as a level would let
  // the three-level archive through.
  SetMaxQueryFilterDepth(2);
  const Bytes twoLevels = Archive("qfl<", {{"fn", "CSTR", Strings({"s"})},
                                           {"kid", "MSGG", Messages({Archive("qfl0", {{"min", "LONG", Long(1)}})})}});
  // Wraps the accepted two-level archive as the child of another message filter, so only the added
  // level can cause the refusal.
  const Bytes threeLevels = Archive("qfl<", {{"fn", "CSTR", Strings({"s"})}, {"kid", "MSGG", Messages({twoLevels})}});
  Message archive;
  ASSERT_EQ(archive.Unflatten(twoLevels.data(), uint32_t(twoLevels.size())), 0);
  EXPECT_TRUE(CurrentQueryFilterFactory()->FilterFromMessage(archive).IsValid());
  ASSERT_EQ(archive.Unflatten(threeLevels.data(), uint32_t(threeLevels.size())), 0);
  EXPECT_FALSE(CurrentQueryFilterFactory()->FilterFromMessage(archive).IsValid());
  SetMaxQueryFilterDepth(0);
  (void)ChangeConsoleLogLevel(level);
}

}  // namespace
}  // namespace msgkit
