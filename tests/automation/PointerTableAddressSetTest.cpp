// PointerTableAddressSetTest.cpp — the table view and the record-queue view travel as plain address lists.
#include "automation/PointerTableAddressSet.h"

#include "GatewayTestSupport.h"
#include "automation/CallbackRecordListAddressSet.h"
#include "controlpoints/CallbackRecord.h"
#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/ListAddressSet.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

using gwtest::L;
using Bytes = std::vector<uint8_t>;

// Flatten is given no buffer length, so the vector must have its full size before the call.
// Comparing these bytes compares what a receiver would read.
Bytes Flat(const Flattenable& object) {
  Bytes bytes(object.FlattenedSize());
  object.Flatten(bytes.data());
  return bytes;
}

// Three records, as a gateway holds them: the keys point into the records.
struct ThreeRecords {
  // The order 4, 2, 9 is deliberately unsorted, so a view that sorted its addresses would fail.
  // Each table key points at the address inside its record, so the record must live as long as the
  // entry; both containers hold a reference to it.
  ThreeRecords() {
    for (int16_t i : {4, 2, 9}) {
      CallbackRecordRef record = CreateCallbackRecord(L(i));
      (void)queue.AppendItem(record);
      (void)table.PutValue(ControlPointAddressPointer{&record->GetAddress()}, record);
    }
  }
  Queue<CallbackRecordRef> queue;
  Hashtable<ControlPointAddressPointer, CallbackRecordRef> table;
};

// Equal bytes mean that a receiver cannot tell a view from a plain list of the same addresses in
// the same order.
TEST(PointerTableAddressSetTest, BothViewsFlattenAsTheListOfTheSameAddresses) {
  ThreeRecords records;
  const gwtest::Addresses list{L(4), L(2), L(9)};
  const PointerTableAddressSet<CallbackRecordRef> tableView(records.table);
  const CallbackRecordListAddressSet queueView(records.queue);
  EXPECT_EQ(Flat(tableView), Flat(list));
  EXPECT_EQ(Flat(queueView), Flat(list));
  EXPECT_EQ(tableView.GetSize(), 3u);
  EXPECT_EQ(queueView.GetSize(), 3u);

  // The record-queue view is archived as a list set and restores as one.
  MessageRef message = CreateAddressValueMessage(1, &queueView, nullptr);
  ASSERT_TRUE(message);
  const ControlPointAddressSetRef restored = GetArchivedAddressSet(*message, 0);
  ASSERT_TRUE(restored);
  // The type code travels with the archive and decides what is built on reading. It names the list
  // set, because a view could not be restored without its container.
  EXPECT_EQ(restored->TypeCode(), kListAddressSetTypeCode);
  EXPECT_EQ(gwtest::Names(*restored), (std::vector<std::string>{"L4", "L2", "L9"}));
}

// The views only read containers owned by somebody else, so filling one from outside is refused.
TEST(PointerTableAddressSetTest, ViewsCannotBeRestored) {
  ThreeRecords records;
  PointerTableAddressSet<CallbackRecordRef> tableView(records.table);
  CallbackRecordListAddressSet queueView(records.queue);
  // The bytes come from the view itself, so the -1 answers below cannot be blamed on malformed
  // input.
  const Bytes bytes = Flat(tableView);
  EXPECT_EQ(tableView.Unflatten(bytes.data(), uint32_t(bytes.size())), -1);
  EXPECT_EQ(queueView.Unflatten(bytes.data(), uint32_t(bytes.size())), -1);
  Message archive;
  // Saving works although restoring does not: the refusal lies in SetFromMessage, not in the
  // content of the archive.
  ASSERT_EQ(tableView.SaveToMessage(archive), 0);
  EXPECT_EQ(tableView.SetFromMessage(archive), -1);
  // Clearing a view leaves the gateway's table alone.
  tableView.Clear();
  queueView.Clear();
  EXPECT_EQ(records.table.GetNumItems(), 3u);
  EXPECT_EQ(records.queue.GetNumItems(), 3u);
}

// Covers entries being removed from the table in the middle of a walk, for iterators already
// handed out.
TEST(PointerTableAddressSetTest, TableWalkSurvivesRemovalAndCopiesContinueInPlace) {
  ThreeRecords records;
  const PointerTableAddressSet<CallbackRecordRef> view(records.table);
  AddressIteratorRef walk;
  ASSERT_EQ(view.GetIterator(walk), 0);
  ASSERT_EQ(gwtest::Name(*walk->GetNextAddress()), "L4");
  // Cloned after L4 was returned and before the removal, so the copy also has L2 ahead of it and
  // must cope with its loss by itself.
  const AddressIteratorRef copy = walk->Clone();
  ASSERT_TRUE(copy);
  // The entry the walk stands on goes: it steps on to the next one.
  const ControlPointAddress two = L(2);
  // The key is built from a separate address object, so the entry is found by the address's value
  // and not by the pointer.
  ASSERT_EQ(records.table.RemoveEntry(ControlPointAddressPointer{&two}), 0);
  EXPECT_EQ(gwtest::Name(*walk->GetNextAddress()), "L9");
  EXPECT_EQ(walk->GetNextAddress(), nullptr);
  // The first walk has already reached its end, so still getting L9 here shows that the copy keeps
  // its own position.
  EXPECT_EQ(gwtest::Name(*copy->GetNextAddress()), "L9");

  const CallbackRecordListAddressSet queueView(records.queue);
  AddressIteratorRef queueWalk;
  ASSERT_EQ(queueView.GetIterator(queueWalk), 0);
  ASSERT_NE(queueWalk->GetNextAddress(), nullptr);
  const AddressIteratorRef queueCopy = queueWalk->Clone();
  ASSERT_TRUE(queueCopy);
  // Only the table lost L2. The queue still has it, and the copy goes on after L4 instead of
  // starting again.
  EXPECT_EQ(gwtest::Name(*queueCopy->GetNextAddress()), "L2");
}

}  // namespace
}  // namespace msgkit
