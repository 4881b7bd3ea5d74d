// NodePathMatcherTest.cpp — tree walks with path patterns: visiting order, named look-ups, filters and going back.
#include "msgkit/reflector/NodePathMatcher.h"

#include "msgkit/reflector/DataNode.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/regex/QueryFilterFactory.h"
#include "msgkit/util/AllocationFailure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

// Stores the value in field "v", the same field name that IntFilter puts in its archive, so a
// filter can test a node by the number given to Node().
MessageRef MatcherPayload(int32_t value) {
  MessageRef msg = ObtainMessageFromPool(0);
  EXPECT_EQ(msg->AppendInt32("v", value), 0);
  return msg;
}

DataNodeRef Node(const char* name, int32_t value) {
  DataNodeRef node(NewObject<DataNode>());
  EXPECT_EQ(node->Reinitialize(String(name), MatcherPayload(value)), 0);
  return node;
}

// A filter archive as clients send it: field "v" compared with `value` by `op`.
ConstQueryFilterRef IntFilter(int8_t op, int32_t value) {
  Message archive(kInt32QueryFilterCode);
  EXPECT_EQ(archive.AppendString("fn", "v"), 0);
  EXPECT_EQ(archive.AppendInt8("op", op), 0);
  EXPECT_EQ(archive.AppendInt32("val", value), 0);
  return CurrentQueryFilterFactory()->FilterFromMessage(archive);
}

// Works in both directions: the test sets stopAt and stopDepth before the walk, and RecordVisit
// appends to paths during it.
struct Visits {
  std::vector<std::string> paths;
  std::string stopAt;      // path at which the visitor returns `stopDepth`
  int32_t stopDepth = 0;
};

// Returning the node's own depth lets the walk go on as normal; a smaller number, given at stopAt,
// sends it back up the tree.
int32_t RecordVisit(StorageReflectSession&, DataNode& node, void* userData) {
  Visits& visits = *static_cast<Visits*>(userData);
  String path;
  EXPECT_EQ(node.BuildNodePath(path, 0), 0);
  visits.paths.emplace_back(path.Cstr());
  // The path is recorded before this check, so the node at stopAt is itself part of the expected
  // list.
  if (visits.paths.back() == visits.stopAt) return visits.stopDepth;
  return static_cast<int32_t>(node.GetDepth());
}

/// root / h / { 1 / { a(1) / {x(5), y(6)}, b(2) }, 2 / a(3) / z(7) }
class NodePathMatcherTest : public ::testing::Test {
 protected:
  // Parents must be added before their children, because Find() returns null for a missing node
  // and Add() dereferences what it gets. The order of siblings matters too: the expected lists
  // rely on "1" before "2", "a" before "b" and "x" before "y".
  void SetUp() override {
    root = Node("", 0);
    Add(root.GetItem(), "h", 0);
    Add(Find("/h"), "1", 0);
    Add(Find("/h"), "2", 0);
    Add(Find("/h/1"), "a", 1);
    Add(Find("/h/1"), "b", 2);
    Add(Find("/h/1/a"), "x", 5);
    Add(Find("/h/1/a"), "y", 6);
    Add(Find("/h/2"), "a", 3);
    Add(Find("/h/2/a"), "z", 7);
  }
  // Returns void because ASSERT_EQ needs that. A failed assertion leaves just this function, so
  // SetUp would still run its next line.
  void Add(DataNode* parent, const char* name, int32_t value) {
    ASSERT_EQ(parent->AdoptChild(Node(name, value), nullptr, nullptr), 0);
  }
  // Starts at 1 to skip the leading slash. For "/h/1" it takes "h" from index 1, then "1" from
  // index 3, and ends with start at 5, past the size of 4. A missing name gives null; "/" gives
  // the root.
  DataNode* Find(const std::string& path) {
    DataNode* node = root.GetItem();
    size_t start = 1;
    while (node != nullptr && start < path.size()) {
      size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      node = node->FindChild(String(path.substr(start, end - start).c_str()));
      start = end + 1;
    }
    return node;
  }
  // Builds a new matcher for each call and takes visits by value, so neither patterns nor recorded
  // paths carry over from one walk to the next.
  std::vector<std::string> Walk(std::vector<std::pair<const char*, ConstQueryFilterRef>> patterns, bool useFilters,
                                Visits visits = {}) {
    NodePathMatcher matcher;
    for (const auto& [pattern, filter] : patterns) EXPECT_EQ(matcher.AddPathPattern(String(pattern), filter), 0);
    (void)matcher.VisitMatchingNodes(RecordVisit, session, *root, useFilters, &visits);
    return visits.paths;
  }

  DataNodeRef root;
  StorageReflectSession session;  // handed to the visitor only
};

using Paths = std::vector<std::string>;

TEST_F(NodePathMatcherTest, VisitsMatchesDepthFirstInChildOrder) {
  struct Row {
    const char* name;
    std::vector<const char*> patterns;
    Paths visited;
  };
  // Patterns have no leading slash and match at their exact depth: three clauses reach nodes three
  // levels below the root. TwoNamedChildren expects "/h/2" first although "1" is the earlier
  // child, since clauses without wildcards are looked up by name in pattern order.
  const Row rows[] = {
      {"AnyAtDepthThree", {"*/*/a"}, {"/h/1/a", "/h/2/a"}},
      {"NamedClauses", {"h/1/*"}, {"/h/1/a", "/h/1/b"}},
      {"Leaves", {"*/*/a/*"}, {"/h/1/a/x", "/h/1/a/y", "/h/2/a/z"}},
      {"TwoPatternsOneNodeOnce", {"*/*/a", "h/*/a"}, {"/h/1/a", "/h/2/a"}},
      {"NodeAndItsChild", {"h/1/a", "h/1/a/y"}, {"/h/1/a", "/h/1/a/y"}},
      {"TwoNamedChildren", {"h/2", "h/1"}, {"/h/2", "/h/1"}},
      {"WildcardClause", {"h/<1-1>/?"}, {"/h/1/a", "/h/1/b"}},
      {"NoSuchName", {"h/3/*"}, {}},
      // "*/2/b" ends at b, but b was reached through the other pattern and its own path
      // does not match "*/2/b": not visited.
      {"EndingClauseAloneIsNotEnough", {"*/2/b", "*/1/*/x"}, {"/h/1/a/x"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::pair<const char*, ConstQueryFilterRef>> patterns;
    for (const char* pattern : row.patterns) patterns.emplace_back(pattern, ConstQueryFilterRef());
    EXPECT_EQ(Walk(patterns, false), row.visited);
  }
}

TEST_F(NodePathMatcherTest, FiltersApplyOnlyWhenAsked) {
  // Accepts b(2) and the a(3) under "/h/2", and refuses the a(1) under "/h/1".
  const ConstQueryFilterRef atLeastTwo = IntFilter(4, 2);
  ASSERT_TRUE(atLeastTwo);
  EXPECT_EQ(Walk({{"*/*/*", atLeastTwo}}, true), (Paths{"/h/1/b", "/h/2/a"}));
  // Same pattern and filter, but with useFilters false a(1) is visited again.
  EXPECT_EQ(Walk({{"*/*/*", atLeastTwo}}, false), (Paths{"/h/1/a", "/h/1/b", "/h/2/a"}));
  // With two patterns each node passes when one of them (path and filter) accepts it.
  EXPECT_EQ(Walk({{"*/*/*", atLeastTwo}, {"*/1/a", ConstQueryFilterRef()}}, true),
            (Paths{"/h/1/a", "/h/1/b", "/h/2/a"}));
}

TEST_F(NodePathMatcherTest, VisitorGoesBackToTheAncestorBelowItsDepth) {
  struct Row {
    const char* name;
    const char* stopAt;
    int32_t stopDepth;
    Paths visited;
  };
  // x is at depth 4. Returning 2 goes on with the next child of "/h/1", so y is skipped; returning
  // 1 goes on with the next child of "/h". Both rows list the same paths because b, which 2 still
  // reaches, has no children. Returning 0 goes back to the root, which has no child after h.
  const Row rows[] = {
      {"OwnDepthGoesOn", "/h/1/a/x", 4, {"/h/1/a/x", "/h/1/a/y", "/h/2/a/z"}},
      {"DepthMinusOneGoesOn", "/h/1/a/x", 3, {"/h/1/a/x", "/h/1/a/y", "/h/2/a/z"}},
      {"TwoSkipsTheBranchUnderDepthThree", "/h/1/a/x", 2, {"/h/1/a/x", "/h/2/a/z"}},
      {"OneSkipsTheSessionsRest", "/h/1/a/x", 1, {"/h/1/a/x", "/h/2/a/z"}},
      {"ZeroSkipsTheHostsRest", "/h/1/a/x", 0, {"/h/1/a/x"}},
      {"MinusOneStops", "/h/1/a/x", -1, {"/h/1/a/x"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Visits visits;
    visits.stopAt = row.stopAt;
    visits.stopDepth = row.stopDepth;
    EXPECT_EQ(Walk({{"*/*/*/*", ConstQueryFilterRef()}}, false, visits), row.visited);
  }
}

TEST_F(NodePathMatcherTest, CountsMatchingPatternsOfANode) {
  NodePathMatcher matcher;
  ASSERT_EQ(matcher.AddPathPattern(String("*/*/a"), ConstQueryFilterRef()), 0);
  ASSERT_EQ(matcher.AddPathPattern(String("h/1/*"), ConstQueryFilterRef()), 0);
  ASSERT_EQ(matcher.AddPathPattern(String("*/*/a"), IntFilter(0, 99)), 0);  // replaces the first, filtered
  DataNode* a1 = Find("/h/1/a");
  // Three patterns were added but two are held, since the repeated text took the place of the
  // first. With a null payload the filter is not consulted, so both count.
  EXPECT_EQ(matcher.CountMatchingPatterns(*a1, nullptr, 0), 2u);
  EXPECT_EQ(matcher.CountMatchingPatterns(*a1, a1->GetPayload().GetItem(), 0), 1u);
  EXPECT_TRUE(matcher.MatchesNode(*a1, a1->GetPayload().GetItem(), 0));
  EXPECT_FALSE(matcher.MatchesNode(*Find("/h/2/a"), Find("/h/2/a")->GetPayload().GetItem(), 0));
  EXPECT_TRUE(matcher.MatchesNode(*Find("/h/2/a"), nullptr, 0));
  // Counted from a deeper start: "a" one level below "/h/1".
  NodePathMatcher relative;
  ASSERT_EQ(relative.AddPathPattern(String("a"), ConstQueryFilterRef()), 0);
  // Start depth 2 leaves out "h" and "1", so the single clause is compared with "a". From depth 0
  // the path has three names and one clause cannot match it.
  EXPECT_EQ(relative.CountMatchingPatterns(*a1, nullptr, 2), 1u);
  EXPECT_EQ(relative.CountMatchingPatterns(*a1, nullptr, 0), 0u);
}

TEST_F(NodePathMatcherTest, VisitorMayRemoveTheNodeItStandsOn) {
  NodePathMatcher matcher;
  ASSERT_EQ(matcher.AddPathPattern(String("*/*/a"), ConstQueryFilterRef()), 0);
  // This pattern would bring x, y and z into the list if the walk still entered a removed subtree.
  ASSERT_EQ(matcher.AddPathPattern(String("*/*/a/*"), ConstQueryFilterRef()), 0);
  std::vector<std::string> seen;
  // The visitor captures nothing, so that it converts to a plain function pointer; its state
  // travels through userData instead.
  struct Context {
    std::vector<std::string>* seen;
  } context{&seen};
  (void)matcher.VisitMatchingNodes(
      [](StorageReflectSession&, DataNode& node, void* userData) -> int32_t {
        static_cast<Context*>(userData)->seen->emplace_back(node.GetNodeName().Cstr());
        // Read before the removal, while the node still has its place in the tree.
        const int32_t depth = static_cast<int32_t>(node.GetDepth());
        DataNode* parent = node.GetParent();
        // Removing the node under the walk: its subtree is not walked any more.
        if (parent != nullptr) {
          EXPECT_EQ(parent->DetachChild(node.GetNodeName(), nullptr, true, nullptr), 0);
        }
        return depth;
      },
      session, *root, false, &context);
  // The two entries are "/h/1/a" and "/h/2/a": removing the first did not stop the walk from
  // reaching the second.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "a"}));
  EXPECT_FALSE(Find("/h/1")->ContainsChild(String("a")));
}

}  // namespace
}  // namespace msgkit
