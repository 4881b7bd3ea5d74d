// PathMatcherTest.cpp — path pattern tables, filters per pattern, and the path clause helpers.
#include "msgkit/regex/PathMatcher.h"

#include "msgkit/regex/QueryFilterFactory.h"
#include "msgkit/util/Log.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

ConstQueryFilterRef WhatIs(uint32_t what) {
  return ConstQueryFilterRef(NewObject<WhatCodeQueryFilter>(what));
}

// Silences the refusal lines that some cases provoke on purpose.
class PathMatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    level_ = ConsoleLogLevel();
    (void)ChangeConsoleLogLevel(kLogNone);
  }
  void TearDown() override {
    (void)ChangeConsoleLogLevel(level_);
    SetMaxPathPatternClauses(0);
  }

 private:
  int32_t level_ = 0;
};

struct PathRow {
  const char* pattern;
  const char* path;
  bool matches;
};

TEST_F(PathMatcherTest, MatchesPathsClauseByClause) {
  const PathRow rows[] = {
      {"*/*", "a/b", true},
      {"*/*", "/a/b", true},
      {"*/*", "a", false},
      {"*/*", "a/b/c", false},
      {"*/*", "", false},
      {"*/*", "/", false},
      {"*", "", false},
      {"*", "/", false},
      {"*", "a", true},
      {"svproj/*/cues", "svproj/default/cues", true},
      {"svproj/*/cues", "svproj/default/cues/", true},
      {"svproj/*/cues", "svproj//cues", false},
      {"svproj/*/cues", "svproj/default/cues/x", false},
      {"svproj/*/cues", "svproj/default/cue", false},
      {"cues/<1-5>", "cues/3", true},
      {"cues/<1-5>", "cues/30", false},
      {"cues/~<1-5>", "cues/7", true},
      {"cues/~<1-5>", "cues/2", false},
      {"a*/b?", "abc/bx", true},
      {"a*/b?", "abc/b", false},
      {"x,y/z", "y/z", true},
      {"a.b/c", "axb/c", false},
      {"a\\*/c", "a*/c", true},
      {"a\\*/c", "ab/c", false},
      {"host/<10->", "host/4000000000", true},
      {"host/7/*", "host/7/x", true},
      {"host/7/*", "host/70/x", false},  // a clause matches whole, not as a prefix
  };
  for (const PathRow& row : rows) {
    SCOPED_TRACE(std::string("pattern '") + row.pattern + "' path '" + row.path + "'");
    PathMatcher matcher;
    ASSERT_EQ(matcher.AddPathPattern(row.pattern, ConstQueryFilterRef()), 0);
    EXPECT_EQ(matcher.TestPath(row.path, nullptr, nullptr), row.matches);
  }
}

TEST_F(PathMatcherTest, AnyPatternOfTheSetMayAccept) {
  PathMatcher matcher;
  EXPECT_FALSE(matcher.TestPath("a/b", nullptr, nullptr));
  ASSERT_EQ(matcher.AddPathPattern("x/*", ConstQueryFilterRef()), 0);
  ASSERT_EQ(matcher.AddPathPattern("*/b", ConstQueryFilterRef()), 0);
  ASSERT_EQ(matcher.AddPathPattern("*/*/*", ConstQueryFilterRef()), 0);
  EXPECT_TRUE(matcher.TestPath("a/b", nullptr, nullptr));
  EXPECT_TRUE(matcher.TestPath("x/q", nullptr, nullptr));
  EXPECT_TRUE(matcher.TestPath("1/2/3", nullptr, nullptr));
  EXPECT_FALSE(matcher.TestPath("a/c", nullptr, nullptr));
  EXPECT_FALSE(matcher.TestPath(nullptr, nullptr, nullptr));
}

TEST_F(PathMatcherTest, FilterDecidesOnlyWhenPayloadIsGiven) {
  PathMatcher matcher;
  ASSERT_EQ(matcher.AddPathPattern("a/*", WhatIs(5)), 0);
  EXPECT_EQ(matcher.FilterCount(), 1u);
  EXPECT_TRUE(matcher.TestPath("a/b", nullptr, nullptr));
  const Message five(5);
  EXPECT_TRUE(matcher.TestPath("a/b", &five, nullptr));
  const Message other(6);
  EXPECT_FALSE(matcher.TestPath("a/b", &other, nullptr));

  // A later pattern without a filter accepts what the filtered one refused.
  ASSERT_EQ(matcher.AddPathPattern("*/b", ConstQueryFilterRef()), 0);
  EXPECT_TRUE(matcher.TestPath("a/b", &other, nullptr));
  EXPECT_FALSE(matcher.TestPath("a/c", &other, nullptr));
  EXPECT_EQ(matcher.FilterCount(), 1u);
}

TEST_F(PathMatcherTest, RefusedPatternLeavesTableUnchanged) {
  PathMatcher matcher;
  ASSERT_EQ(matcher.AddPathPattern("a/b", ConstQueryFilterRef()), 0);
  const char* refused[] = {"", "a/[b", "a/(c", "x/(a)\\1"};
  for (const char* pattern : refused) {
    SCOPED_TRACE(pattern);
    EXPECT_EQ(matcher.AddPathPattern(pattern, WhatIs(1)), -1);
    EXPECT_EQ(matcher.GetNumPatterns(), 1u);
    EXPECT_EQ(matcher.FilterCount(), 0u);
  }
  EXPECT_FALSE(matcher.TestPath("a/[b", nullptr, nullptr));
}

TEST_F(PathMatcherTest, ClauseCountIsLimited) {
  std::string pattern = "a";
  for (int i = 1; i < 64; ++i) pattern += "/a";
  PathMatcher matcher;
  EXPECT_EQ(matcher.AddPathPattern(pattern.c_str(), ConstQueryFilterRef()), 0);
  EXPECT_EQ(matcher.AddPathPattern((pattern + "/a").c_str(), ConstQueryFilterRef()), -1);
  EXPECT_EQ(matcher.GetNumPatterns(), 1u);
  SetMaxPathPatternClauses(2);
  EXPECT_EQ(matcher.AddPathPattern("a/b/c", ConstQueryFilterRef()), -1);
  EXPECT_EQ(matcher.AddPathPattern("a/b", ConstQueryFilterRef()), 0);
}

TEST_F(PathMatcherTest, SamePatternTwiceKeepsOneEntryInPlace) {
  PathMatcher matcher;
  ASSERT_EQ(matcher.AddPathPattern("a/*", WhatIs(1)), 0);
  ASSERT_EQ(matcher.AddPathPattern("b/*", ConstQueryFilterRef()), 0);
  ASSERT_EQ(matcher.AddPathPattern("a/*", WhatIs(2)), 0);
  EXPECT_EQ(matcher.GetNumPatterns(), 2u);
  EXPECT_EQ(matcher.FilterCount(), 1u);
  EXPECT_STREQ(matcher.GetPatterns().GetKeyAt(0)->Cstr(), "a/*");
  const Message two(2);
  EXPECT_TRUE(matcher.TestPath("a/x", &two, nullptr));
  const Message one(1);
  EXPECT_FALSE(matcher.TestPath("a/x", &one, nullptr));

  ASSERT_EQ(matcher.AddPathPattern("a/*", ConstQueryFilterRef()), 0);
  EXPECT_EQ(matcher.FilterCount(), 0u);
}

TEST_F(PathMatcherTest, RemovesByExactStoredText) {
  PathMatcher matcher;
  ASSERT_EQ(matcher.AddPathPattern("/a/b", WhatIs(1), "*/*"), 0);
  EXPECT_STREQ(matcher.GetPatterns().GetKeyAt(0)->Cstr(), "a/b");
  EXPECT_EQ(matcher.RemovePathPattern("x/y"), -1);
  EXPECT_EQ(matcher.RemovePathPattern("/a/b"), -1);  // stored without the leading '/'
  EXPECT_EQ(matcher.FilterCount(), 1u);
  EXPECT_EQ(matcher.RemovePathPattern("a/b"), 0);
  EXPECT_EQ(matcher.FilterCount(), 0u);
  EXPECT_EQ(matcher.GetNumPatterns(), 0u);

  ASSERT_EQ(matcher.AddPathPattern("x", WhatIs(1), "*/*"), 0);
  EXPECT_STREQ(matcher.GetPatterns().GetKeyAt(0)->Cstr(), "*/*/x");
  EXPECT_TRUE(matcher.TestPath("/host/7/x", nullptr, nullptr));
  matcher.RemoveAllPatterns();
  EXPECT_EQ(matcher.GetNumPatterns(), 0u);
  EXPECT_EQ(matcher.FilterCount(), 0u);
}

TEST_F(PathMatcherTest, ClauseMatchersForTreeWalks) {
  PathMatcher matcher;
  ASSERT_EQ(matcher.AddPathPattern("svproj/*/cue?", ConstQueryFilterRef()), 0);
  const PathPatternEntry* entry = matcher.GetPatterns().GetValuePointer("svproj/*/cue?");
  ASSERT_NE(entry, nullptr);
  const StringMatcherQueue& clauses = *entry->clauseMatchers;
  ASSERT_EQ(clauses.GetNumItems(), 3u);
  ASSERT_TRUE(clauses[0].IsValid());
  EXPECT_TRUE(clauses[0]->MatchesOnlyItself());
  EXPECT_STREQ(clauses[0]->PatternText().Cstr(), "svproj");
  EXPECT_FALSE(clauses[1].IsValid());  // "*" accepts any name
  ASSERT_TRUE(clauses[2].IsValid());
  EXPECT_FALSE(clauses[2]->MatchesOnlyItself());
}

TEST_F(PathMatcherTest, CopiesEntriesFromAnotherMatcherByReference) {
  PathMatcher source;
  ASSERT_EQ(source.AddPathPattern("a/*", WhatIs(1)), 0);
  ASSERT_EQ(source.AddPathPattern("b", ConstQueryFilterRef()), 0);
  PathMatcher target;
  ASSERT_EQ(target.AddPathPattern("b", WhatIs(2)), 0);
  ASSERT_EQ(target.AddPathPattern("c", ConstQueryFilterRef()), 0);
  ASSERT_EQ(target.AddPatternsFromMatcher(source), 0);
  ASSERT_EQ(target.GetNumPatterns(), 3u);
  EXPECT_STREQ(target.GetPatterns().GetKeyAt(0)->Cstr(), "b");
  EXPECT_STREQ(target.GetPatterns().GetKeyAt(1)->Cstr(), "c");
  EXPECT_STREQ(target.GetPatterns().GetKeyAt(2)->Cstr(), "a/*");
  EXPECT_EQ(target.FilterCount(), 1u);  // "b" lost its filter, "a/*" brought one
  const PathPatternEntry* mine = target.GetPatterns().GetValuePointer("a/*");
  const PathPatternEntry* theirs = source.GetPatterns().GetValuePointer("a/*");
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(mine->clauseMatchers.GetItem(), theirs->clauseMatchers.GetItem());
  EXPECT_EQ(mine->filter.GetItem(), theirs->filter.GetItem());
  EXPECT_EQ(target.AddPatternsFromMatcher(target), 0);
  EXPECT_EQ(target.GetNumPatterns(), 3u);
}

MessageRef FilterArchive(uint32_t what) {
  MessageRef archive = ObtainMessageFromPool();
  EXPECT_EQ(WhatIs(what)->StoreIntoMessage(*archive), 0);
  return archive;
}

TEST_F(PathMatcherTest, PatternsFromMessageInheritPreviousFilter) {
  Message request;
  for (const char* path : {"a", "b", "c"}) ASSERT_EQ(request.AppendString("!SnKy", path), 0);
  ASSERT_EQ(request.AppendMessage("!SnFl", FilterArchive(7)), 0);
  PathMatcher matcher;
  ASSERT_EQ(matcher.AddPatternsFromMessage("!SnKy", "!SnFl", request, "*/*"), 0);
  ASSERT_EQ(matcher.GetNumPatterns(), 3u);
  EXPECT_EQ(matcher.FilterCount(), 3u);
  const Message seven(7);
  const Message eight(8);
  for (const char* path : {"h/1/a", "h/1/b", "h/1/c"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(matcher.TestPath(path, &seven, nullptr));
    EXPECT_FALSE(matcher.TestPath(path, &eight, nullptr));
  }
}

TEST_F(PathMatcherTest, UnbuildableFilterLeavesLaterPatternsUnfiltered) {
  Message request;
  for (const char* path : {"a", "b", "c"}) ASSERT_EQ(request.AppendString("!SnKy", path), 0);
  ASSERT_EQ(request.AppendMessage("!SnFl", FilterArchive(7)), 0);
  ASSERT_EQ(request.AppendMessage("!SnFl", ObtainMessageFromPool(MakeTypeCode("zzzz"))), 0);
  PathMatcher matcher;
  ASSERT_EQ(matcher.AddPatternsFromMessage("!SnKy", "!SnFl", request, nullptr), 0);
  EXPECT_EQ(matcher.FilterCount(), 1u);
  const Message eight(8);
  EXPECT_FALSE(matcher.TestPath("a", &eight, nullptr));
  EXPECT_TRUE(matcher.TestPath("b", &eight, nullptr));
  EXPECT_TRUE(matcher.TestPath("c", &eight, nullptr));
}

TEST_F(PathMatcherTest, PatternsFromMessageGoOnAfterRefusal) {
  Message request;
  for (const char* path : {"a", "b/[", "c"}) ASSERT_EQ(request.AppendString("!SnKy", path), 0);
  PathMatcher matcher;
  EXPECT_EQ(matcher.AddPatternsFromMessage("!SnKy", nullptr, request, nullptr), -1);
  EXPECT_EQ(matcher.GetNumPatterns(), 2u);
  EXPECT_TRUE(matcher.TestPath("c", nullptr, nullptr));
  EXPECT_EQ(matcher.AddPatternsFromMessage("absent", nullptr, request, nullptr), 0);
}

TEST_F(PathMatcherTest, PatternsFromMessageStopAtTheCap) {
  // A pattern past the cap is refused even when it is valid, and one that would not
  // compile is not looked at.
  Message request;
  for (const char* path : {"a", "b", "c", "d/["}) ASSERT_EQ(request.AppendString("!SnKy", path), 0);
  PathMatcher matcher;
  EXPECT_EQ(matcher.AddPatternsFromMessage("!SnKy", nullptr, request, nullptr, 2), -1);
  EXPECT_EQ(matcher.GetNumPatterns(), 2u);
  EXPECT_TRUE(matcher.TestPath("b", nullptr, nullptr));
  EXPECT_FALSE(matcher.TestPath("c", nullptr, nullptr));
  PathMatcher exact;
  EXPECT_EQ(exact.AddPatternsFromMessage("!SnKy", nullptr, request, nullptr, 3), -1);  // "d/[" is past it
  EXPECT_EQ(exact.GetNumPatterns(), 3u);
}

TEST_F(PathMatcherTest, CountsClauses) {
  struct Row {
    const char* path;
    uint32_t clauses;
  };
  const Row rows[] = {{"", 0},      {"/", 0},     {"a", 1},       {"/a", 1},     {"a/b/", 2},
                      {"a//b", 3},  {"//a", 2},   {"a/b/c", 3},   {"/a/b/c/", 3}, {"a///", 3}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(CountPathClauses(row.path), row.clauses);
  }
}

TEST_F(PathMatcherTest, SkipsAndCutsClauses) {
  EXPECT_STREQ(SkipPathClauses(0, "/a/b"), "/a/b");
  EXPECT_STREQ(SkipPathClauses(1, "/a/b"), "a/b");
  EXPECT_STREQ(SkipPathClauses(1, "svproj/default/cues"), "default/cues");
  EXPECT_EQ(SkipPathClauses(2, "a/b"), nullptr);
  EXPECT_EQ(SkipPathClauses(3, "a/b"), nullptr);
  EXPECT_STREQ(SkipPathClauses(1, "a/"), "");
  EXPECT_STREQ(PathClauseString(1, "svproj/default/cues").Cstr(), "default");
  EXPECT_STREQ(PathClauseString(2, "svproj/default/cues").Cstr(), "cues");
  EXPECT_STREQ(PathClauseString(0, "/a").Cstr(), "");
  EXPECT_STREQ(PathClauseString(1, "/a").Cstr(), "a");
  EXPECT_STREQ(PathClauseString(5, "a/b").Cstr(), "");
}

TEST_F(PathMatcherTest, NormalizesNodePaths) {
  struct Row {
    const char* path;
    const char* prefix;
    const char* normalized;
  };
  const Row rows[] = {
      {"/a/b", "*/*", "a/b"}, {"/a/b", nullptr, "a/b"}, {"x", "*/*", "*/*/x"},
      {"x", nullptr, "x"},    {"", "*/*", ""},          {"x", "", "x"},
      {"/", "p", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    String path(row.path);
    ASSERT_EQ(NormalizeNodePath(path, row.prefix), 0);
    EXPECT_STREQ(path.Cstr(), row.normalized);
  }
}

}  // namespace
}  // namespace msgkit
