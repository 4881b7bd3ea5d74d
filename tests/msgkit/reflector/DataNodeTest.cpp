// DataNodeTest.cpp — the tree database's node: paths, children, ordered indexes, subscriber counts, notifications.
#include "msgkit/reflector/DataNode.h"

#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/util/AllocationFailure.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// The number under "v" is what ValueOf reads back, so a node's payload can be recognised in the
// recorded lines.
MessageRef Payload(int32_t value) {
  MessageRef msg = ObtainMessageFromPool(0);
  EXPECT_EQ(msg->AppendInt32("v", value), 0);
  return msg;
}

// Gives -1 for an empty reference, which is how a missing old payload shows up as "old=-1" in the
// recorded lines.
int32_t ValueOf(const MessageRef& msg) {
  int32_t value = -1;
  if (msg) (void)msg->ReadInt32("v", 0, value);
  return value;
}

/// A node made directly, never recycled: its name counter starts at 0.
DataNodeRef FreshNode(const char* name, int32_t value = 0) {
  DataNodeRef node(NewObject<DataNode>());
  EXPECT_EQ(node->Reinitialize(String(name), Payload(value)), 0);
  return node;
}

// A startDepth above 0 leaves out the ancestors above that depth and the leading slash with them.
std::string PathOf(const DataNode& node, uint32_t startDepth = 0) {
  String path;
  EXPECT_EQ(node.BuildNodePath(path, startDepth), 0);
  return path.Cstr();
}

// Returns an empty list both for a node without an index and for an index with no entries; a test
// that must tell them apart has to look at GetIndex() itself.
std::vector<std::string> IndexOf(const DataNode& node) {
  std::vector<std::string> names;
  if (node.GetIndex() == nullptr) return names;
  for (uint32_t i = 0; i < node.GetIndex()->GetNumItems(); ++i) names.push_back((*node.GetIndex())[i].Cstr());
  return names;
}

/// A storage session outside any server that writes down what the nodes report to it.
class RecordingSession : public StorageReflectSession {
 public:
  // The path is built during the call, so the line shows where the node stood in the tree at the
  // moment of the report, not where it ended up.
  void NotifySubscribersNodeChanged(DataNode& node, const MessageRef& oldPayload, bool removed) override {
    changes.push_back((removed ? "removed " : "changed ") + PathOf(node) + " old=" + std::to_string(ValueOf(oldPayload)));
  }
  // Writes the operation letter, the position, the name and the path of the node owning the index:
  // "i1:I2 at /" means I2 was inserted at position 1.
  void NotifySubscribersIndexChanged(DataNode& node, char op, uint32_t position, const char* name) override {
    changes.push_back(std::string(1, op) + std::to_string(position) + ":" + name + " at " + PathOf(node));
  }
  std::vector<std::string> changes;
};

/// root / h / 7 / a / b, built with the nodes' own operations.
class NodeTreeTest : public ::testing::Test {
 protected:
  // Depths follow from the adoptions: root 0, h 1, "7" 2, a 3 and b 4. One test calls this again
  // to get a new tree, so it has to replace every node member.
  void SetUp() override {
    root = FreshNode("");
    host = FreshNode("h");
    session = FreshNode("7");
    a = FreshNode("a", 1);
    b = FreshNode("b", 2);
    ASSERT_EQ(root->AdoptChild(host, nullptr, nullptr), 0);
    ASSERT_EQ(host->AdoptChild(session, nullptr, nullptr), 0);
    ASSERT_EQ(session->AdoptChild(a, nullptr, nullptr), 0);
    ASSERT_EQ(a->AdoptChild(b, nullptr, nullptr), 0);
  }
  // These references keep the nodes alive after a detach. A test that wants a node destroyed must
  // release its member first.
  DataNodeRef root, host, session, a, b;
  RecordingSession notify;
};

TEST_F(NodeTreeTest, BuildsPathsFromEachStartDepth) {
  struct Row {
    const char* name;
    const DataNode* node;
    uint32_t startDepth;
    const char* path;
  };
  // startDepth is the depth of the first name written: b with 2 starts at "7" and gives "7/a/b". A
  // start below the node gives an empty path, not an error.
  const Row rows[] = {
      {"RootFromZero", root.GetItem(), 0, "/"},
      {"RootFromOne", root.GetItem(), 1, ""},
      {"HostFromZero", host.GetItem(), 0, "/h"},
      {"LeafFromZero", b.GetItem(), 0, "/h/7/a/b"},
      {"LeafFromSession", b.GetItem(), 2, "7/a/b"},
      {"LeafFromItself", b.GetItem(), 4, "b"},
      {"StartBelowNode", a.GetItem(), 4, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(PathOf(*row.node, row.startDepth), row.path);
  }
  EXPECT_EQ(b->GetDepth(), 4u);
}

TEST_F(NodeTreeTest, BuildsPathsLongerThanTheStackBuffer) {
  // Two such names make a path of 9 + 200 + 1 + 200 = 410 characters from the root, and 401 from
  // depth 5.
  const std::string longName(200, 'n');
  DataNodeRef deep = FreshNode(longName.c_str());
  DataNodeRef deeper = FreshNode(longName.c_str());
  ASSERT_EQ(b->AdoptChild(deep, nullptr, nullptr), 0);
  ASSERT_EQ(deep->AdoptChild(deeper, nullptr, nullptr), 0);
  EXPECT_EQ(PathOf(*deeper), "/h/7/a/b/" + longName + "/" + longName);
  EXPECT_EQ(PathOf(*deeper, 5), longName + "/" + longName);
}

TEST_F(NodeTreeTest, NamesAncestorsByDepth) {
  EXPECT_STREQ(b->AncestorAtDepth(2), "7");
  EXPECT_STREQ(b->AncestorAtDepth(4), "b");
  EXPECT_STREQ(b->AncestorAtDepth(0), "");  // the nameless root
  // A depth below the node yields a null pointer, unlike the root's empty name, so callers must
  // check before using the text as a string.
  EXPECT_EQ(b->AncestorAtDepth(5), nullptr);
  EXPECT_EQ(b->AncestorNodeAtDepth(2), session.GetItem());
}

TEST_F(NodeTreeTest, AdoptingAnExistingNameReplacesInPlaceAndReportsTheOldPayload) {
  ASSERT_EQ(a->AdoptChild(FreshNode("c", 3), nullptr, nullptr), 0);
  ASSERT_EQ(a->AdoptChild(FreshNode("d", 4), nullptr, nullptr), 0);
  DataNodeRef oldC;
  ASSERT_EQ(a->GetChild(String("c"), oldC), 0);

  // The replacement carries 30 while the report must name 3, so the test can tell the old payload
  // from the new one. The order b, c, d shows that c kept its slot instead of moving to the end.
  DataNodeRef newC = FreshNode("c", 30);
  ASSERT_EQ(a->AdoptChild(newC, nullptr, &notify), 0);
  std::vector<std::string> order;
  DataNode::ChildTable::Iterator it = a->GetChildIterator();
  for (const String* name; (name = it.NextKey()) != nullptr;) order.push_back(name->Cstr());
  EXPECT_EQ(order, (std::vector<std::string>{"b", "c", "d"}));
  EXPECT_EQ(a->FindChild(String("c")), newC.GetItem());
  EXPECT_EQ(notify.changes, std::vector<std::string>{"changed /h/7/a/c old=3"});
  EXPECT_EQ(oldC->GetParent(), nullptr);  // the replaced node no longer points into the tree
}

TEST_F(NodeTreeTest, RecursiveDetachReportsDeepestFirstAndCounts) {
  ASSERT_EQ(b->AdoptChild(FreshNode("c", 3), nullptr, nullptr), 0);
  uint32_t nodeCount = 10;
  // The recorded paths are still complete, so each node is reported before it is cut from its
  // parent. The count passed in is lowered once per removed node: 10 - 3 = 7.
  ASSERT_EQ(session->DetachChild(String("a"), &notify, true, &nodeCount), 0);
  EXPECT_EQ(notify.changes, (std::vector<std::string>{"removed /h/7/a/b/c old=3", "removed /h/7/a/b old=2",
                                                      "removed /h/7/a old=1"}));
  EXPECT_EQ(nodeCount, 7u);
  EXPECT_FALSE(session->HasAnyChildren());
  EXPECT_EQ(a->GetParent(), nullptr);
  EXPECT_EQ(a->GetDepth(), 0u);
  // The name is already gone, so a second detach fails instead of passing as an empty success.
  EXPECT_EQ(session->DetachChild(String("a"), &notify, true, nullptr), -1);
}

TEST_F(NodeTreeTest, ChildKeepsNoPointerToAParentThatIsGone) {
  DataNodeRef kept = b;
  // After these releases the tree holds the last reference to a, while kept still holds b. The
  // detach therefore destroys a and leaves its child behind.
  a.ReleaseItem();
  b.ReleaseItem();
  ASSERT_EQ(session->DetachChild(String("a"), nullptr, false, nullptr), 0);  // a goes, b stays held
  // The destroyed parent must have cleared this pointer, or building the path next would walk into
  // freed memory. Without a parent, b counts as a root and its path is "/".
  EXPECT_EQ(kept->GetParent(), nullptr);
  EXPECT_EQ(PathOf(*kept), "/");
}

TEST_F(NodeTreeTest, RefusesToAdoptItselfOrAnAncestor) {
  // Either adoption would close a loop of parent pointers, and a walk up to the root would not
  // end. The checks below show that a refused call leaves both the path and the children as they
  // were.
  EXPECT_EQ(b->AdoptChild(b, nullptr, nullptr), -1);
  EXPECT_EQ(b->AdoptChild(session, nullptr, nullptr), -1);
  EXPECT_EQ(PathOf(*b), "/h/7/a/b");
  EXPECT_FALSE(b->HasAnyChildren());
}

TEST_F(NodeTreeTest, MovingASubtreeUpdatesDepthsBelowIt) {
  DataNodeRef c = FreshNode("c");
  ASSERT_EQ(b->AdoptChild(c, nullptr, nullptr), 0);
  // Detached without recursion, b keeps its child c and becomes a root at depth 0, so c goes from
  // 5 to 1. Adoption under root then puts b at 1 and c at 2.
  ASSERT_EQ(a->DetachChild(String("b"), nullptr, false, nullptr), 0);
  EXPECT_EQ(c->GetDepth(), 1u);
  ASSERT_EQ(root->AdoptChild(b, nullptr, nullptr), 0);
  EXPECT_EQ(c->GetDepth(), 2u);
  EXPECT_EQ(PathOf(*c), "/b/c");
}

TEST_F(NodeTreeTest, TreeGenerationMovesWithEveryChangeOfPlaceOnly) {
  // A node found at a path is used again while the generation holds: every step that
  // could put another node there, or take this one away, must move it.
  struct Row {
    const char* name;
    bool movesNodes;
    // Runs between the two readings of the generation. The lambdas using spareB and spareC capture
    // them by reference, so they see the nodes made later in the loop.
    std::function<void()> step;
  };
  DataNodeRef spareB;  // made before each step: naming a node moves the generation itself
  DataNodeRef spareC;
  const Row rows[] = {
      {"NewPayload", false, [this] { b->SetPayload(Payload(5), nullptr, false); }},
      {"LookUp", false, [this] { EXPECT_NE(a->FindChild(String("b")), nullptr); }},
      {"NewChild", true, [&] { EXPECT_EQ(b->AdoptChild(spareC, nullptr, nullptr), 0); }},
      {"ReplacedChild", true, [&] { EXPECT_EQ(a->AdoptChild(spareB, nullptr, nullptr), 0); }},
      {"DetachedChild", true,
       [this] { EXPECT_EQ(a->DetachChild(String("b"), nullptr, false, nullptr), 0); }},
      {"ParentCutLoose", true, [this] { a->AttachToParent(nullptr, nullptr); }},
      {"Renamed", true,
       [] {
         DataNodeRef node(NewObject<DataNode>());
         EXPECT_EQ(node->Reinitialize(String("z"), Payload(6)), 0);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Steps such as DetachedChild leave the tree changed, so each row starts from a rebuilt one.
    TearDown();
    SetUp();
    spareB = FreshNode("b");
    spareC = FreshNode("c");
    // Read after the tree and the spare nodes are ready, because making them moves the generation
    // too and would hide what the step does.
    const uint64_t before = DataNode::GetTreeGeneration();
    row.step();
    EXPECT_EQ(DataNode::GetTreeGeneration() != before, row.movesNodes);
  }
}

TEST(DataNodeTest, GeneratedNamesSkipNamesInUse) {
  RecordingSession notify;
  DataNodeRef list = FreshNode("list");
  ASSERT_EQ(list->InsertIndexedChild(Payload(1), nullptr, nullptr, &notify, nullptr, nullptr), 0);
  // This child takes the name the counter would give next, so the following insert has to pass
  // over I1 and use I2. A plain adoption adds no index entry, which is why I2 lands at position 1.
  ASSERT_EQ(list->AdoptChild(FreshNode("I1"), nullptr, nullptr), 0);
  ASSERT_EQ(list->InsertIndexedChild(Payload(2), nullptr, nullptr, &notify, nullptr, nullptr), 0);
  ASSERT_EQ(list->InsertIndexedChild(Payload(3), nullptr, nullptr, &notify, nullptr, nullptr), 0);
  EXPECT_EQ(IndexOf(*list), (std::vector<std::string>{"I0", "I2", "I3"}));
  EXPECT_EQ(notify.changes, (std::vector<std::string>{"i0:I0 at /", "i1:I2 at /", "i2:I3 at /"}));
}

TEST(DataNodeTest, InsertsBeforeAnIndexedNameOnly) {
  struct Row {
    const char* name;
    const char* before;
    std::vector<std::string> index;
  };
  const Row rows[] = {
      {"BeforeSecond", "I1", {"I0", "I3", "I1", "I2"}},
      {"BeforeFirst", "I0", {"I3", "I0", "I1", "I2"}},
      {"NotIndexedPrefix", "x", {"I0", "I1", "I2", "I3"}},
      {"UnknownName", "I9", {"I0", "I1", "I2", "I3"}},
      {"NoName", nullptr, {"I0", "I1", "I2", "I3"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DataNodeRef list = FreshNode("list");
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(list->InsertIndexedChild(Payload(i), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    }
    // The fourth insert generates I3. Given an indexed name it goes directly in front of it; any
    // other name, or none, appends it and the call still succeeds.
    ASSERT_EQ(list->InsertIndexedChild(Payload(9), row.before, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(IndexOf(*list), row.index);
  }
}

TEST(DataNodeTest, IndexEditsReportPositionsAndRefuseBadInput) {
  RecordingSession notify;
  DataNodeRef list = FreshNode("list");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(list->InsertIndexedChild(Payload(i), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  DataNodeRef first;
  // The move below takes the node itself, not its name, so a reference to it is fetched first.
  ASSERT_EQ(list->GetChild(String("I0"), first), 0);

  EXPECT_EQ(list->MoveIndexEntryBefore(*first, nullptr, &notify), 0);  // to the end
  EXPECT_EQ(IndexOf(*list), (std::vector<std::string>{"I1", "I2", "I0"}));
  EXPECT_EQ(list->MoveIndexEntryBefore(*first, "I1", &notify), 0);
  EXPECT_EQ(IndexOf(*list), (std::vector<std::string>{"I0", "I1", "I2"}));
  // A move is reported as a removal followed by an insertion, and the second position counts the
  // list without the entry. Moving I0 to the end of three gives r0 and then i2, as two entries
  // remain in front of it.
  EXPECT_EQ(notify.changes, (std::vector<std::string>{"r0:I0 at /", "i2:I0 at /", "r2:I0 at /", "i0:I0 at /"}));

  EXPECT_EQ(list->MoveIndexEntryBefore(*first, "I0", &notify), -1);  // before itself
  // Three entries occupy positions 0 to 2, so 3 is already out of range for a removal, although it
  // is a valid place for an insertion.
  EXPECT_EQ(list->DropIndexEntryAt(3, &notify), -1);
  EXPECT_EQ(list->DropIndexEntry(String("x0"), &notify), -1);        // only "I" names are indexed
  // The name must belong to an existing child; otherwise the index would list a node that cannot
  // be looked up.
  EXPECT_EQ(list->PutIndexEntryAt(0, &notify, "missing"), -1);
  EXPECT_EQ(list->PutIndexEntryAt(5, &notify, "I1"), -1);              // past the end
  // I1 is already indexed and is accepted a second time: this call does not keep entries unique.
  EXPECT_EQ(list->PutIndexEntryAt(3, &notify, "I1"), 0);               // the count appends
  EXPECT_EQ(IndexOf(*list), (std::vector<std::string>{"I0", "I1", "I2", "I1"}));
  EXPECT_EQ(list->DropIndexEntry(String("I1"), &notify), 0);           // the last one, searched backwards
  EXPECT_EQ(IndexOf(*list), (std::vector<std::string>{"I0", "I1", "I2"}));
  EXPECT_EQ(notify.changes.back(), "r3:I1 at /");
}

TEST(DataNodeTest, IndexOutlivesAReplacedChildOfTheSameName) {
  DataNodeRef list = FreshNode("list");
  ASSERT_EQ(list->InsertIndexedChild(Payload(1), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  // The replaced child is destroyed here; the index keeps its own copy of the name.
  ASSERT_EQ(list->AdoptChild(FreshNode("I0", 2), nullptr, nullptr), 0);
  EXPECT_EQ(IndexOf(*list), std::vector<std::string>{"I0"});
  DataNodeRef child;
  ASSERT_EQ(list->GetChild(String("I0"), child), 0);
  // The move is given the replacement node and still finds the entry made for the old one, since
  // entries are matched by name.
  EXPECT_EQ(list->MoveIndexEntryBefore(*child, nullptr, nullptr), 0);
  // Detaching the child takes its index entry along, so no name without a node stays behind.
  EXPECT_EQ(list->DetachChild(String("I0"), nullptr, false, nullptr), 0);
  EXPECT_TRUE(IndexOf(*list).empty());
}

TEST(DataNodeTest, RecycledNodeContinuesItsNameCounter) {
  uint32_t firstNumber = 0;
  {
    DataNodeRef pooled = ObtainDataNode(String("p"), MessageRef());
    ASSERT_TRUE(pooled);
    ASSERT_EQ(pooled->InsertIndexedChild(Payload(1), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    // Kept as a baseline because the pool may hand out a node that earlier tests used, so its
    // first generated number need not be 0.
    firstNumber = pooled->GetLargestChildNumber();
  }  // back to the pool, last in: handed out first
  DataNodeRef again = ObtainDataNode(String("q"), MessageRef());
  ASSERT_EQ(again->GetNodeName(), "q");
  EXPECT_FALSE(again->HasAnyChildren());
  // The children are gone while the counter lives on: if the first use made I4, this reads 0, yet
  // the next insert makes I5.
  EXPECT_EQ(again->GetLargestChildNumber(), 0u);
  ASSERT_EQ(again->InsertIndexedChild(Payload(2), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(again->GetLargestChildNumber(), firstNumber + 1);
}

TEST(DataNodeTest, LargestChildNumberReadsTheNamesNumber) {
  struct Row {
    const char* child;
    uint32_t largest;
  };
  // A leading "I" is skipped and the rest read as a signed decimal number. "I 5" gives 5 despite
  // the blank, "I-1" becomes 0xFFFFFFFF when stored unsigned, 99999999999 stops at the largest
  // int32, and text without digits gives 0.
  const Row rows[] = {
      {"I17", 17}, {"abc", 0}, {"42", 42}, {"I 5", 5}, {"I-1", 0xFFFFFFFFu}, {"99999999999", 0x7FFFFFFFu},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.child);
    // A new parent for each row, since a larger number from an earlier row would mask a smaller
    // one.
    DataNodeRef parent = FreshNode("p");
    ASSERT_EQ(parent->AdoptChild(FreshNode(row.child), nullptr, nullptr), 0);
    EXPECT_EQ(parent->GetLargestChildNumber(), row.largest);
  }
}

TEST(DataNodeTest, SubscriberCountsRiseFallAndVanish) {
  DataNodeRef node = FreshNode("n");
  node->AdjustSubscriberCount("12", 1);
  node->AdjustSubscriberCount("12", 1);
  EXPECT_EQ(node->GetSubscriberCount("12"), 2u);
  node->AdjustSubscriberCount("12", -1);
  EXPECT_EQ(node->GetSubscriberCount("12"), 1u);
  node->AdjustSubscriberCount("12", 1);
  // The count is 2 again here, and taking 2 away removes the entry itself, so the table does not
  // fill up with zero counts.
  node->AdjustSubscriberCount("12", -2);
  EXPECT_EQ(node->GetSubscribers().GetNumItems(), 0u);
  node->AdjustSubscriberCount("12", -1);  // absent: nothing
  node->AdjustSubscriberCount("12", 0);
  EXPECT_EQ(node->GetSubscribers().GetNumItems(), 0u);
  node->AdjustSubscriberCount("5", 3);
  // Taking away more than the count of 3 must end at 0; an unsigned count that wrapped would look
  // like a huge number of subscriptions.
  node->AdjustSubscriberCount("5", -2147483647);
  EXPECT_EQ(node->GetSubscriberCount("5"), 0u);
}

TEST(DataNodeTest, SetPayloadReportsTheOldPayloadUnlessNew) {
  RecordingSession notify;
  DataNodeRef node = FreshNode("n", 1);
  node->SetPayload(Payload(2), &notify, false);
  // With the last argument true the report says old=-1 although the payload with 2 was still
  // stored, so subscribers see the node as newly created.
  node->SetPayload(Payload(3), &notify, true);
  // No session is passed, so this change adds no third line to the list.
  node->SetPayload(MessageRef(), nullptr, false);
  EXPECT_EQ(notify.changes, (std::vector<std::string>{"changed / old=1", "changed / old=-1"}));
  EXPECT_TRUE(node->GetPayload());  // an empty reference stores the shared empty Message
}

TEST(DataNodeTest, FailedIndexAllocationLeavesTheNodeUnchanged) {
  DataNodeRef list = FreshNode("list");
  // Made before the countdown is set, because its own allocations would otherwise use up the
  // failure meant for the insert.
  const MessageRef payload = Payload(1);
  SetAllocationFailureCountdown(1);  // the index queue
  EXPECT_EQ(list->InsertIndexedChild(payload, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
  SetAllocationFailureCountdown(0);
  // Neither half of the insert may remain: a child without its index entry, or an empty index,
  // would show that the failed call had changed the node.
  EXPECT_FALSE(list->HasAnyChildren());
  EXPECT_EQ(list->GetIndex(), nullptr);
}

}  // namespace
}  // namespace msgkit
