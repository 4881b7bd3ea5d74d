// NodeListTest.cpp — the intrusive list and the value array of the engine, by their edge cases.
#include "zeb9/subsys/NodeList.h"

#include <gtest/gtest.h>

#include <vector>

// Inside the engine's namespace: the C-style list functions read best unqualified.
namespace msgkit::engine {
namespace {

// The node must stay the first member, since a ListNode pointer is cast back to the Item around
// it.
struct Item {
  ListNode node;
  int id;
};

// Follows the next links from the head and ignores tail and count, so the tests have to check
// those two separately.
std::vector<int> Ids(const NodeList& list) {
  std::vector<int> ids;
  for (ListNode* n = list.head; n != nullptr; n = n->next) ids.push_back(reinterpret_cast<Item*>(n)->id);
  return ids;
}

class NodeListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 6; ++i) items[i].id = i;
    // Items 0 to 2 are linked in place; 3 to 5 stay outside the list, as nodes to insert or as
    // nodes that are not members.
    for (int i = 0; i < 3; ++i) NodeList_Append(&list, &items[i].node);
  }
  Item items[6];
  NodeList list;
};

// Position 5 is past the end and gives 0 1 2 3, position -1 gives 4 0 1 2 3, and position 2 puts
// item 5 before item 1.
TEST_F(NodeListTest, InsertPastTheEndAppendsAndBeforeTheStartPrepends) {
  NodeList_InsertAt(&list, 5, &items[3].node);
  NodeList_InsertAt(&list, -1, &items[4].node);
  NodeList_InsertAt(&list, 2, &items[5].node);
  EXPECT_EQ(Ids(list), (std::vector<int>{4, 0, 5, 1, 2, 3}));
  EXPECT_EQ(list.tail, &items[3].node);
  EXPECT_EQ(list.count, 6);
}

TEST_F(NodeListTest, RemovingTheTailAfterANodeMakesThatNodeTheTail) {
  NodeList_RemoveAfter(&list, &items[1].node);
  EXPECT_EQ(list.tail, &items[1].node);
  EXPECT_EQ(Ids(list), (std::vector<int>{0, 1}));
  NodeList_RemoveAfter(&list, &items[1].node);  // nothing after the tail: no change
  EXPECT_EQ(list.count, 2);
  // A null node stands for the place before the head, so the head itself is removed.
  NodeList_RemoveAfter(&list, nullptr);  // the head
  EXPECT_EQ(Ids(list), (std::vector<int>{1}));
  EXPECT_EQ(list.head, list.tail);
}

TEST_F(NodeListTest, PositionsAndRemovalByNode) {
  EXPECT_EQ(NodeList_At(&list, 2), &items[2].node);
  EXPECT_EQ(NodeList_At(&list, 3), nullptr);
  EXPECT_EQ(NodeList_At(&list, -1), nullptr);
  EXPECT_EQ(NodeList_IndexOf(&list, &items[1].node), 1);
  EXPECT_EQ(NodeList_IndexOf(&list, &items[4].node), -1);
  NodeList_Remove(&list, &items[4].node);  // not in the list
  EXPECT_EQ(list.count, 3);
  NodeList_RemoveAt(&list, 7);
  EXPECT_EQ(list.count, 3);
  // Taking out the tail must move the tail pointer back to the node before it.
  NodeList_Remove(&list, &items[2].node);
  EXPECT_EQ(list.tail, &items[1].node);
  NodeList_RemoveAt(&list, 0);
  NodeList_RemoveAt(&list, 0);
  EXPECT_EQ(list.head, nullptr);
  // The tail has to be cleared with the last node, or a later append would link onto a removed
  // one.
  EXPECT_EQ(list.tail, nullptr);
  EXPECT_EQ(list.count, 0);
}

TEST(NListTest, RemoveAtShiftsTheRestDown) {
  NList values;
  NList_Init(&values);
  for (int v : {7, 8, 9}) ASSERT_EQ(NList_Append(&values, v), 1);
  EXPECT_EQ(NList_RemoveAt(&values, 0), 7);
  EXPECT_EQ(values.count, 2);
  EXPECT_EQ(NList_Get(&values, 0), 8);
  EXPECT_EQ(NList_Get(&values, 1), 9);
  // An index out of range answers 0, the same as a stored 0 would; the values 7 to 9 keep the two
  // apart.
  EXPECT_EQ(NList_RemoveAt(&values, 5), 0);
  EXPECT_EQ(NList_Get(&values, 2), 0);
  // The result is the index at which the value was found, not a success flag: 9 stands at 1 after
  // the first removal.
  EXPECT_EQ(NList_RemoveValue(&values, 9), 1);
  EXPECT_EQ(NList_RemoveValue(&values, 9), -1);
  NList_Free(&values);
  EXPECT_EQ(values.items, nullptr);
  EXPECT_EQ(NList_Get(&values, 0), 0);
}

TEST(NListTest, AppendToAFullListDoublesItsCapacity) {
  NList values;
  NList_Init(&values);
  for (int v = 0; v < 4; ++v) ASSERT_EQ(NList_Append(&values, v), 1);
  EXPECT_EQ(values.capacity, 4);
  ASSERT_EQ(NList_Append(&values, 4), 1);
  EXPECT_EQ(values.capacity, 8);
  for (int v = 0; v < 5; ++v) EXPECT_EQ(NList_Get(&values, v), v);
  NList_Free(&values);
}

// InsertAt just opens the slot and the caller fills it through items. From 1 3 the list becomes 1
// 2 3, then 1 2 3 4 with 99 limited to 3, then 0 1 2 3 4 with -3 limited to 0. Room for 2 at the
// start means that the inserts also have to grow the list.
TEST(NListTest, InsertOpensASlotAtTheLimitedPosition) {
  NList values;
  NList_InitAndSize(&values, 2);
  ASSERT_EQ(NList_Append(&values, 1), 1);
  ASSERT_EQ(NList_Append(&values, 3), 1);
  ASSERT_EQ(NList_InsertAt(&values, 1), 1);
  values.items[1] = 2;
  ASSERT_EQ(NList_InsertAt(&values, 99), 1);  // limited to the count: appends a slot
  values.items[3] = 4;
  ASSERT_EQ(NList_InsertAt(&values, -3), 1);
  values.items[0] = 0;
  for (int v = 0; v < 5; ++v) EXPECT_EQ(NList_Get(&values, v), v);
  EXPECT_EQ(NList_IndexOf(&values, 4), 4);
  EXPECT_EQ(NList_IndexOf(&values, 5), -1);
  NList_Free(&values);
}

TEST(NListTest, SetSizeWithoutItemsTakesAtLeastFour) {
  NList values;
  EXPECT_EQ(NList_SetSize(&values, 2), 1);
  EXPECT_EQ(values.capacity, 4);
  EXPECT_EQ(NList_SetSize(&values, 10), 1);
  EXPECT_EQ(values.capacity, 10);
  EXPECT_EQ(NList_SetSize(&values, 3), 1);  // never shrinks
  EXPECT_EQ(values.capacity, 10);
  NList_Free(&values);
}

}  // namespace
}  // namespace msgkit::engine
