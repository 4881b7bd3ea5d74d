// DBObjectNodeCacheTest.cpp — ids read from node paths, and objects kept in id order.
#include "widgets/DBObjectNodeCache.h"

#include <gtest/gtest.h>

#include <memory>

namespace msgkit {
namespace {

// One test feeds node paths to the id parser; the other stores, replaces and removes objects in
// the cache and follows their places. Store and Remove report the index concerned, or -1 on
// failure, so each expected number shows where the id sits in ascending order at that moment.
TEST(DBObjectNodeCacheTest, ReadsTheIdOfTheLastPathComponent) {
  struct Row {
    const char* path;
    int32_t id;
  };
  // Leading digits of the last component count, so "3abc" gives 3, while a sign, a leading letter
  // or an empty component gives -1. The last row exceeds the int32_t maximum of 2147483647 and is
  // refused, not wrapped.
  const Row rows[] = {
      {"default/cuelists/12", 12},   {"default/cuelists/0", 0},  {"7", 7},
      {"default/stypes/3abc", 3},    {"default/cuelists/", -1},  {"default/cuelists/x1", -1},
      {"default/cuelists/-4", -1},   {"default/12/name", -1},    {"default/cuelists/99999999999", -1},
  };
  for (const Row& row : rows) EXPECT_EQ(DBObjectNodeCache::ParseObjectIdFromPath(row.path), row.id) << row.path;
}

TEST(DBObjectNodeCacheTest, KeepsObjectsInIdOrderAndReplacesById) {
  DBObjectNodeCache cache;
  MessageRef node = ObtainMessageFromPool(0);
  ASSERT_EQ(node->AppendString("o_name", "first"), 0);
  bool wasNew = false;
  EXPECT_EQ(cache.Store(9, std::make_unique<OrvStub>(), *node, wasNew), 0);
  EXPECT_TRUE(wasNew);
  EXPECT_EQ(cache.Store(2, std::make_unique<OrvStub>(), *node, wasNew), 0);
  // The ids are now 2, 5, 9: the 5 lands between the others at index 1 and pushes 9 to index 2.
  EXPECT_EQ(cache.Store(5, std::make_unique<OrvStub>(), *node, wasNew), 1);
  MessageRef renamed = ObtainMessageFromPool(0);
  ASSERT_EQ(renamed->AppendString("o_name", "second"), 0);
  // A known id keeps its place and takes the new node's name; the count does not grow.
  EXPECT_EQ(cache.Store(9, std::make_unique<OrvStub>(), *renamed, wasNew), 2);
  EXPECT_FALSE(wasNew);
  EXPECT_STREQ(cache.GetObject(9)->GetName().Cstr(), "second");
  EXPECT_EQ(cache.Store(4, nullptr, *node, wasNew), -1) << "no object (out of memory)";
  EXPECT_EQ(cache.GetNumObjects(), 3u);

  EXPECT_EQ(cache.Remove(5), 1);
  EXPECT_EQ(cache.Remove(5), -1);
  EXPECT_EQ(cache.GetIdAt(0), 2);
  EXPECT_EQ(cache.GetIdAt(1), 9);
  // Only 2 and 9 remain, so index 2 is just past the end.
  EXPECT_EQ(cache.GetIdAt(2), -1);
  EXPECT_EQ(cache.IndexOf(9), 1);
  EXPECT_EQ(cache.GetObject(5), nullptr);
}

}  // namespace
}  // namespace msgkit
