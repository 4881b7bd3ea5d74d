// IControlPointAddressSetTest.cpp — the address-list byte form, archives, the iteration limit and listings.
#include "controlpoints/IControlPointAddressSet.h"

#include "ControlPointTestSupport.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "msgkit/util/ByteBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using namespace component;
using testkit::A;
using testkit::Bytes;
using testkit::Flattened;
using testkit::Items;
using testkit::LogCapture;
using testkit::Make;

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a function that returns void.
// A failed append is reported, but the list is still returned.
ListAddressSet ListOf(std::initializer_list<ControlPointAddress> addresses) {
  ListAddressSet set;
  for (const ControlPointAddress& a : addresses) EXPECT_EQ(set.GetAddresses().AppendItem(a), 0);
  return set;
}

// One case of the byte form: the addresses that go in and the exact bytes that must come out, used
// for writing and for reading back.
struct AddressListFormRow {
  const char* name;
  std::vector<ControlPointAddress> addresses;
  Bytes bytes;
};

TEST(IControlPointAddressSetTest, FlattensTheAddressListForm) {
  // The bytes are a little-endian 32-bit count, then for each address a header and its components.
  // The header's high four bits give the bytes per component, 1 or 2, and the low four bits the
  // number of components. Each component is stored plus 128, so -114 becomes 0x0e, and 300 becomes
  // 428, stored as 0xac 0x01. One component outside -128 to 127 makes its whole address use two
  // bytes per component.
  const AddressListFormRow rows[] = {
      {"empty set", {}, {0, 0, 0, 0}},
      {"worked example", {A(-114, -94, 5), A(300)}, {2, 0, 0, 0, 0x13, 0x0e, 0x22, 0x85, 0x21, 0xac, 0x01}},
      {"all-zero address", {A()}, {1, 0, 0, 0, 0x10}},
      {"one wide component widens all", {A(1, 200)}, {1, 0, 0, 0, 0x22, 0x81, 0x00, 0x48, 0x01}},
      {"below -128", {A(-129)}, {1, 0, 0, 0, 0x21, 0xff, 0xff}},
      {"127 still narrow", {A(127, -128)}, {1, 0, 0, 0, 0x12, 0xff, 0x00}},
      {"32767 wraps in 16 bits", {A(32767)}, {1, 0, 0, 0, 0x21, 0x7f, 0x80}},
      {"-32768", {A(-32768)}, {1, 0, 0, 0, 0x21, 0x80, 0x80}},
      {"trailing zeros not stored", {A(0, 5, 0, 0)}, {1, 0, 0, 0, 0x12, 0x80, 0x85}},
      {"eight components", {Make({1, 2, 3, 4, 5, 6, 7, 8})},
       {1, 0, 0, 0, 0x18, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88}},
      {"eight wide components", {Make({-200, 0, 0, 0, 0, 0, 0, 1})},
       {1, 0, 0, 0, 0x28, 0xb8, 0xff, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0x81,
        0x00}},
      {"128 is wide, inner zeros stored", {A(5, 0, 128)}, {1, 0, 0, 0, 0x23, 0x85, 0x00, 0x80, 0x00, 0x00, 0x01}},
  };
  for (const AddressListFormRow& row : rows) {
    SCOPED_TRACE(row.name);
    ListAddressSet set;
    for (const ControlPointAddress& a : row.addresses) ASSERT_EQ(set.GetAddresses().AppendItem(a), 0);
    // The size must be exact because it is what a caller allocates. The worked example takes 4
    // bytes for the count, 4 for the first address and 3 for the second, 11 in all.
    EXPECT_EQ(set.FlattenedSize(), row.bytes.size());
    EXPECT_EQ(Flattened(set), row.bytes);
    // One address at a time into room for the longest form: the same bytes.
    Bytes bySlack(row.bytes.begin(), row.bytes.begin() + 4);
    for (const ControlPointAddress& a : row.addresses) {
      // The buffer has the full maximum for each address, however short its form is, since the
      // writer may count on that room. Just the returned number of bytes belongs to the form; the
      // rest is not copied. The row with eight wide components needs 17 bytes: one header and
      // eight times two.
      uint8_t room[kMaxAddressFormBytes];
      const uint32_t size = FlattenAddressWithSlack(a, room);
      ASSERT_LE(size, kMaxAddressFormBytes);
      EXPECT_EQ(size, GetAddressFlattenedSize(a));
      bySlack.insert(bySlack.end(), room, room + size);
    }
    EXPECT_EQ(bySlack, row.bytes);
    Queue<ControlPointAddress> decoded;
    ASSERT_EQ(UnflattenAddressList(decoded, row.bytes.data(), uint32_t(row.bytes.size())), 0);
    EXPECT_EQ(Items(decoded), row.addresses);
    // Bytes to spare after the list, which a reader may load whole with each address,
    // never reach the components.
    Bytes padded(row.bytes);
    // The extra bytes are 0xff rather than zero so that any of them leaking into a component or
    // into the flag would show up in the checks below.
    padded.insert(padded.end(), 16, 0xff);
    Queue<ControlPointAddress> wide;
    ASSERT_EQ(UnflattenAddressList(wide, padded.data(), uint32_t(padded.size())), 0);
    EXPECT_EQ(Items(wide), row.addresses);
    for (uint32_t i = 0; i < wide.GetNumItems(); ++i) EXPECT_EQ(wide[i].GetFlag(), 0);
  }
}

// A list that must be refused, with the state its queue is left in.
struct BadAddressListRow {
  const char* name;
  Bytes bytes;
  uint32_t appended;  // items the queue holds after the refusal
};

TEST(IControlPointAddressSetTest, RefusesMalformedAddressLists) {
  // An address gets its slot in the queue before its bytes are checked, so the refused one is
  // counted: with a bad second address the queue ends with two items. The count itself is checked
  // first, against one header byte per address at least. A count of 3 with two bytes left is
  // refused with nothing appended. A width of 3 is refused even when the header announces no
  // components, as 0x30 does.
  const BadAddressListRow rows[] = {
      {"nine components", {1, 0, 0, 0, 0x19, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1},
      {"header 0x31", {1, 0, 0, 0, 0x31, 0x80}, 1},
      {"header 0x30", {1, 0, 0, 0, 0x30}, 1},
      {"components cut short", {1, 0, 0, 0, 0x13, 0x80, 0x80}, 1},
      {"wide components cut short", {1, 0, 0, 0, 0x21, 0x80}, 1},
      {"second address cut short", {2, 0, 0, 0, 0x10, 0x12}, 2},
      {"second address bad", {2, 0, 0, 0, 0x11, 0x85, 0x31}, 2},
      // A count the bytes cannot back is refused before anything is reserved for it.
      {"count past the bytes", {0xff, 0xff, 0xff, 0xff, 0x10}, 0},
      {"count one past", {3, 0, 0, 0, 0x10, 0x10}, 0},
  };
  for (const BadAddressListRow& row : rows) {
    SCOPED_TRACE(row.name);
    Queue<ControlPointAddress> decoded;
    EXPECT_EQ(UnflattenAddressList(decoded, row.bytes.data(), uint32_t(row.bytes.size())), -1);
    // Callers that get -1 must not use the queue as it stands, since its last item is the address
    // that failed.
    EXPECT_EQ(decoded.GetNumItems(), row.appended);
  }
}

TEST(IControlPointAddressSetTest, ReadsShortAndOddButValidForms) {
  Queue<ControlPointAddress> decoded;
  // Too few bytes for a count are read as an empty list, not as an error, and so is a null pointer
  // with length 0.
  const uint8_t three[] = {1, 0, 0};
  EXPECT_EQ(UnflattenAddressList(decoded, three, 3), 0);
  EXPECT_EQ(UnflattenAddressList(decoded, nullptr, 0), 0);
  EXPECT_TRUE(decoded.IsEmpty());
  // Width 0 stores no component bytes whatever n says; bytes after the last item are ignored.
  const uint8_t widthless[] = {2, 0, 0, 0, 0x05, 0x11, 0x85, 0xEE, 0xEE};
  // Header 0x05 says five components of width 0, which gives the all-zero address and uses no
  // further bytes. The next header, 0x11, therefore follows at once and 0x85 decodes to 5.
  ASSERT_EQ(UnflattenAddressList(decoded, widthless, sizeof(widthless)), 0);
  EXPECT_EQ(Items(decoded), (std::vector<ControlPointAddress>{A(), A(5)}));
  // Appends after what the queue held.
  ASSERT_EQ(UnflattenAddressList(decoded, widthless, sizeof(widthless)), 0);
  EXPECT_EQ(decoded.GetNumItems(), 4u);
}

TEST(IControlPointAddressSetTest, SavesAndRestoresArchives) {
  const ListAddressSet set = ListOf({A(-114, -94, 5), A(300)});
  Message archive;
  ASSERT_EQ(set.SaveToMessage(archive), 0);
  // The type code marks which kind of set an archive belongs to; restoring checks it, as the next
  // test shows.
  EXPECT_EQ(archive.what, MakeTypeCode("csi1"));
  const void* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(archive.LocateItemData("cpas", kRawTypeCode, 0, data, &size), 0);
  const Bytes expected = {2, 0, 0, 0, 0x13, 0x0e, 0x22, 0x85, 0x21, 0xac, 0x01};
  EXPECT_EQ(Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size), expected);

  // Starts with an unrelated address to show that restoring replaces the contents instead of
  // appending to them.
  ListAddressSet restored = ListOf({A(9)});
  ASSERT_EQ(restored.SetFromMessage(archive), 0);
  EXPECT_EQ(Items(restored.GetAddresses()), Items(set.GetAddresses()));
}

TEST(IControlPointAddressSetTest, RefusesArchivesOfAnotherKindOrShape) {
  ListAddressSet set = ListOf({A(9)});
  // The kind is checked before anything is changed, so the set still holds its one address after
  // this refusal.
  Message blockArchive(MakeTypeCode("csi2"));
  EXPECT_EQ(set.SetFromMessage(blockArchive), -1);
  EXPECT_EQ(set.GetSize(), 1u);

  Message bare(MakeTypeCode("csi1"));
  EXPECT_EQ(set.SetFromMessage(bare), 0);  // no "cpas": zero bytes, an empty list
  EXPECT_EQ(set.GetSize(), 0u);

  // The field exists under the right name but holds a string instead of raw bytes, which is
  // refused, unlike a missing field.
  Message text(MakeTypeCode("csi1"));
  ASSERT_EQ(text.AppendString("cpas", "not bytes"), 0);
  EXPECT_EQ(set.SetFromMessage(text), -1);

  Message corrupt(MakeTypeCode("csi1"));
  // The right type with bad contents: one address is announced, but its header 0x31 has a width of
  // 3.
  const uint8_t bad[] = {1, 0, 0, 0, 0x31};
  ASSERT_EQ(corrupt.AppendFlatReference("cpas", FlatCountableRef(ObtainByteBufferFromPool(sizeof(bad), bad))), 0);
  EXPECT_EQ(set.SetFromMessage(corrupt), -1);
}

TEST(IControlPointAddressSetTest, RefusesToIterateMoreThanAMillionAddresses) {
  // The limit is inclusive: 1024 × 1024 addresses are accepted, while one more column below, 1024
  // × 1025 = 1,049,600, is refused.
  const BlockAddressSet limit(A(0, 0), A(1023, 1023));
  AddressIteratorRef iterator;
  {
    // This capture has its own scope so that the refusal further down is counted by a fresh one.
    LogCapture log;
    EXPECT_EQ(limit.GetIterator(iterator), 0);  // exactly 1,048,576
    EXPECT_TRUE(log.lines.empty());
  }
  const BlockAddressSet tooLarge(A(0, 0), A(1023, 1024));
  LogCapture log;
  EXPECT_EQ(tooLarge.GetIterator(iterator), -1);
  // An ASSERT, because the next check reads the first line and must not run on an empty vector.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0],
            "BlockAddressSet::GetIterator:  AddressSet size (1049600) is too large to iterate over, "
            "GetIterator() failing to avoid denial of service!");
}

TEST(IControlPointAddressSetTest, RefusesABlockWhoseSizeOverflows) {
  // 65536 × 65536 does not fit in 32 bits: size 0, yet far too large to walk.
  const BlockAddressSet huge(A(-32768, -32768), A(32767, 32767));
  // A size of 0 is therefore no proof that a block is empty. The iteration check works with the
  // full product, as the 4294967296 in its log line shows.
  EXPECT_EQ(huge.GetSize(), 0u);
  LogCapture log;
  AddressIteratorRef iterator;
  EXPECT_EQ(huge.GetIterator(iterator), -1);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("AddressSet size (4294967296) is too large"), std::string::npos);
  // Without an iterator the first address falls back to the default one, the same answer an empty
  // set gives.
  EXPECT_EQ(huge.GetFirstAddress(), A());
}

TEST(IControlPointAddressSetTest, CarriesAddressListsInProtocolMessages) {
  const ListAddressSet set = ListOf({A(-114, -94, 5), A(300)});
  Message message;
  ASSERT_EQ(AddAddressListToMessage(set, message), 0);
  // The second call adds another item to the same field and does not replace the first; the reader
  // below joins the items in order.
  ASSERT_EQ(AddAddressListToMessage(ListOf({A(7)}), message), 0);
  const void* data = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(message.LocateItemData("a_n", kRawTypeCode, 0, data, &size), 0);
  EXPECT_EQ(size, 11u);  // cut to the bytes written

  Queue<ControlPointAddress> addresses;
  ASSERT_EQ(AppendAddressesFromMessage(addresses, message), 0);
  EXPECT_EQ(Items(addresses), (std::vector<ControlPointAddress>{A(-114, -94, 5), A(300), A(7)}));

  const uint8_t bad[] = {1, 0, 0, 0, 0x31};
  // One bad item fails the whole read, although the two lists before it are well formed.
  ASSERT_EQ(message.AppendFlatReference("a_n", FlatCountableRef(ObtainByteBufferFromPool(sizeof(bad), bad))), 0);
  Queue<ControlPointAddress> again;
  EXPECT_EQ(AppendAddressesFromMessage(again, message), -1);
  Queue<ControlPointAddress> none;
  // A message without the field is a success with no addresses, not an error.
  EXPECT_EQ(AppendAddressesFromMessage(none, Message()), 0);
  EXPECT_TRUE(none.IsEmpty());
}

TEST(IControlPointAddressSetTest, ListsItsAddresses) {
  const ListAddressSet set = ListOf({A(1), A(2)});
  ::testing::internal::CaptureStdout();
  set.PrintToStream();
  const std::string out = ::testing::internal::GetCapturedStdout();
  char head[96];
  // The heading contains the object's own address in memory, so the expected text has to be built
  // at run time.
  std::snprintf(head, sizeof(head), "ListAddressSet %p:  contains 2 addresses. Addresses are:\n",
                static_cast<const void*>(&set));
  // Searching backwards from position 0 can match just at the start, which makes this a test for a
  // prefix.
  EXPECT_EQ(out.rfind(head, 0), 0u);
  // Looks at the join between the two lines, where the first ends with its address and the next
  // begins, and leaves the rest of each line unchecked.
  EXPECT_NE(out.find(": 1\nCPA "), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 4), ": 2\n");

  const ListAddressSet empty;
  ::testing::internal::CaptureStdout();
  empty.PrintToStream();
  // An empty set ends its heading after the count and does not announce a list.
  std::snprintf(head, sizeof(head), "ListAddressSet %p:  contains 0 addresses.\n", static_cast<const void*>(&empty));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), head);
}

TEST(IControlPointAddressSetTest, GivesTheFirstAddress) {
  EXPECT_EQ(ListOf({A(4), A(5)}).GetFirstAddress(), A(4));
  EXPECT_EQ(ListAddressSet().GetFirstAddress(), A());
}

}  // namespace
}  // namespace msgkit
