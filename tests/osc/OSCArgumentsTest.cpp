// OSCArgumentsTest.cpp — value, address and Message arguments against the Python encoder, address sets from arguments.
#include "osc/OSCArguments.h"

#include "controlpoints/Config.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "msgkit/util/TypeCodes.h"
#include "osc/OSCTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using osc_test::Bytes;
using osc_test::Hex;
using osc_test::PeerEncode;

// The argument bytes of a one-argument message "/x" from the Python encoder: after the
// address (4 bytes) and the type tags ",?" (4 bytes).
Bytes PeerArgument(const std::string& jsonArgument) {
  // For `["f", 0.5]` the packet is 2f780000 2c660000 3f000000, and the last four bytes are
  // returned. The offset of 8 holds only for a one-character address and a single tag.
  const Bytes packet = PeerEncode("{\"msg\":\"/x\",\"args\":[" + jsonArgument + "]}");
  // A packet too short to hold both headers gives no bytes, so a failed encoding shows up as a
  // mismatch and not as an out-of-range read.
  return packet.size() >= 8 ? Bytes(packet.begin() + 8, packet.end()) : Bytes{};
}

// The type code "abcd" and the field n = 3 are repeated in the JSON of the "Message" row below.
// Change both together, or the byte comparison fails.
MessageRef SmallMessage() {
  MessageRef message = GetMessageFromPool(MakeTypeCode("abcd"));
  EXPECT_EQ(message->AppendInt32("n", 3), 0);
  return message;
}

// `value` and `peerArgument` state the same thing twice, once for the code under test and once for
// the encoder, so they have to be edited as a pair.
struct ValueRow {
  const char* name;
  ControlPointValue value;
  char tag;
  std::string peerArgument;  // the same value for the Python encoder
};

// Every value kind both ways: written as the Python encoder writes it, and read back.
TEST(OSCValueArgumentTest, EveryKindIsWrittenAsThePeerWritesItAndReadBack) {
  // Unset, True and False are carried by their tag alone, so their expected bytes are empty.
  // NullMessage is written like an empty message and comes back as a real message whose `what` is
  // 0.
  const ValueRow rows[] = {
      {"Unset", ControlPointValue(), 'N', "[\"N\"]"},
      {"True", ControlPointValue(true), 'T', "[\"T\"]"},
      {"False", ControlPointValue(false), 'F', "[\"F\"]"},
      {"Float", ControlPointValue(0.5f), 'f', "[\"f\", 0.5]"},
      {"Int32", ControlPointValue(int32_t(-7)), 'i', "[\"i\", -7]"},
      {"Int64", ControlPointValue(int64_t(-5000000000LL)), 'h', "[\"h\", -5000000000]"},
      {"String", ControlPointValue("Input 1"), 's', "[\"s\", \"Input 1\"]"},
      {"EmptyString", ControlPointValue(""), 's', "[\"s\", \"\"]"},
      {"Point", ControlPointValue(Point(1.5f, -2.0f)), 'P', "[\"P\", [1.5, -2.0]]"},
      {"Address", ControlPointValue(ControlPointAddress(-114, -94, 4)), 'A', "[\"A\", [-114, -94, 4]]"},
      {"Message", ControlPointValue(SmallMessage()), 'M', "[\"M\", {\"what\": \"abcd\", \"fields\": {\"n\": [\"LONG\", [3]]}}]"},
      {"NullMessage", ControlPointValue(MessageRef()), 'M', "[\"M\", {}]"},
  };
  for (const ValueRow& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes expected = PeerArgument(row.peerArgument);
    uint8_t room[256] = {};
    uint8_t* cursor = room;
    String tags;
    // On success the writer moves `cursor` past the bytes it wrote and adds one tag, so the range
    // from `room` to `cursor` checks the content and the advance together.
    ASSERT_EQ(AppendValueArgument(cursor, room + sizeof(room), tags, row.value), 0);
    EXPECT_EQ(Bytes(room, cursor), expected);
    EXPECT_EQ(tags, String(std::string(1, row.tag).c_str()));

    // Reads the encoder's bytes and not the ones just written, so matching mistakes in the writer
    // and the parser cannot hide each other.
    const uint8_t* read = expected.data();
    ControlPointValue parsed;
    ASSERT_EQ(ParseValueArgument("x", row.tag, read, expected.data() + expected.size(), parsed), 0);
    // The parser must stop exactly at the end of the argument, padding included, since the next
    // argument would be read from there.
    EXPECT_EQ(read, expected.data() + expected.size());
    EXPECT_EQ(parsed.GetType(), row.value.GetType());
    // Messages are checked by type code and field, not with ==. For the null row the type code
    // must be 0 and reading "n" must fail with -1.
    if (row.value.GetType() == kValueTypeMessage) {
      int32_t n = 0;
      const MessageRef& message = parsed.GetMessage();
      ASSERT_TRUE(message);
      EXPECT_EQ(message->what, row.value.GetMessage() ? MakeTypeCode("abcd") : 0u);
      EXPECT_EQ(message->ReadInt32("n", n), row.value.GetMessage() ? 0 : -1);
    } else {
      EXPECT_TRUE(parsed == row.value) << parsed.ToDebugString().Cstr();
    }
  }
}

TEST(OSCValueArgumentTest, ATimeTagReadsAsAnInt64) {
  const Bytes bytes = PeerArgument("[\"t\", 9487534653230284801]");  // 0x83AA7E8000000001
  const uint8_t* cursor = bytes.data();
  ControlPointValue value;
  ASSERT_EQ(ParseValueArgument("x", 't', cursor, bytes.data() + bytes.size(), value), 0);
  EXPECT_EQ(value.GetType(), kValueTypeInt64);
  // The top bit of this tag is set, so the Int64 is negative. Casting back to unsigned compares
  // all 64 bits without a loss.
  EXPECT_EQ(uint64_t(value.GetInt64()), 0x83AA7E8000000001ULL);
}

TEST(OSCValueArgumentTest, AConfigurationTravelsAsItsArchive) {
  ConfigRef config(NewObject<Config>());
  // One mapping makes the archive non-trivial and gives the read-back something to find at the
  // end.
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(-114, -94), IndexRangeSet(int16_t(4))), 0);
  uint8_t room[1024];
  uint8_t* cursor = room;
  String tags;
  ASSERT_EQ(AppendValueArgument(cursor, room + sizeof(room), tags, ControlPointValue(config)), 0);
  EXPECT_EQ(tags, String("C"));
  // The Python peer reads the blob as a flattened Message with the four tables.
  Bytes packet = Hex("2f780000 2c430000");
  packet.insert(packet.end(), room, cursor);
  const std::string text = osc_test::PeerDecode(packet);
  for (const char* table : {"single:MSGG", "double:MSGG", "singlevr:MSGG", "doublevr:MSGG"}) {
    EXPECT_NE(text.find(table), std::string::npos) << text;
  }
  const uint8_t* read = room;
  ControlPointValue parsed;
  ASSERT_EQ(ParseValueArgument("x", 'C', read, cursor, parsed), 0);
  ASSERT_TRUE(parsed.GetConfig());
  EXPECT_NE(parsed.GetConfig()->GetSingleMappingPointer(ControlPointAddress(-114, -94)), nullptr);
}

// `levels` counts the wrappers, so the result holds one message more than that: Nested(0) is a
// single message and Nested(2) is three, each inside the next.
std::string Nested(int levels) {
  std::string json = "{\"what\": 1}";
  for (int i = 0; i < levels; ++i) json = "{\"what\": 1, \"fields\": {\"m\": [\"MSGG\", [" + json + "]]}}";
  return json;
}

// `bytes` holds the argument alone, starting at its count or value, without an address or tag
// string.
struct BadArgumentRow {
  const char* name;
  char tag;
  Bytes bytes;
};

// Each row is a lie about sizes or contents: refused, logged, nothing read past the end.
TEST(OSCValueArgumentTest, MalformedArgumentsAreRefused) {
  // Made by the encoder, so its sizes are all consistent and the depth of 67 messages is the only
  // reason to refuse it.
  Bytes deep = PeerArgument("[\"M\", " + Nested(66) + "]");
  // The counts are where the arithmetic matters. "AddressCountPastEnd" claims 8 bytes with 4
  // present. "AddressCountWraps" claims 0xfffffffe, which becomes 0 if it is rounded up to a
  // multiple of four in 32 bits, so a check made after rounding would let it through. "UnknownTag"
  // has a full eight bytes for an OSC double and is refused for its tag alone.
  const BadArgumentRow rows[] = {
      {"FloatCutShort", 'f', Hex("3f0000")},
      {"Int64CutShort", 'h', Hex("00000000")},
      {"PointCutShort", 'P', Hex("3f000000")},
      {"StringNotTerminated", 's', Hex("61626364")},
      {"StringBadlyPadded", 's', Hex("61620001")},
      {"AddressCountPastEnd", 'A', Hex("00000008 ff8effa2")},
      {"AddressCountWraps", 'A', Hex("fffffffe ff8effa2")},
      {"MessageCountPastEnd", 'M', Hex("00000100 504d3030")},
      {"MessageNotAMessage", 'M', Hex("00000004 78787878")},
      {"MessageNestedTooDeep", 'M', deep},
      {"ConfigNotAMessage", 'C', Hex("00000004 78787878")},
      {"UnknownTag", 'd', Hex("3ff00000 00000000")},
  };
  for (const BadArgumentRow& row : rows) {
    SCOPED_TRACE(row.name);
    msgkit_test::LogCapture log(kLogError);
    // An exact heap copy, so any read past the end trips AddressSanitizer.
    const std::unique_ptr<uint8_t[]> copy = std::make_unique<uint8_t[]>(row.bytes.size());
    memcpy(copy.get(), row.bytes.data(), row.bytes.size());
    const uint8_t* cursor = copy.get();
    ControlPointValue value;
    EXPECT_EQ(ParseValueArgument("x", row.tag, cursor, copy.get() + row.bytes.size(), value), -1);
    // Exactly one line for each refusal: a nested parser that logged as well would break this.
    ASSERT_EQ(log.lines.size(), 1u);
    const std::string prefix = std::string("x:  Control point value parse failed, type=[") + row.tag + "]";
    EXPECT_EQ(log.lines[0].compare(0, prefix.size(), prefix), 0) << log.lines[0];
    // The logged length is the number of bytes offered to the parser, not the count claimed inside
    // them: "FloatCutShort" must say (len=3).
    EXPECT_NE(log.lines[0].find("(len=" + std::to_string(row.bytes.size()) + ")"), std::string::npos);
  }
}

// Address blobs written by hand: Input (-114) Level (-94) index 4, i.e. Input Level 5.
TEST(OSCAddressArgumentTest, BlobsHoldTheComponentsUpToTheLastNonZeroOne) {
  // The count leaves out the padding. Input Level 5 has three 16-bit components, so it says 6 and
  // is followed by two zero bytes. In "FourComponents" the zero in third place is kept because a
  // non-zero one follows it, while "AllZero" shrinks to a count of 0 with no data.
  const struct {
    const char* name;
    ControlPointAddress address;
    Bytes blob;
  } rows[] = {
      {"InputLevel5", ControlPointAddress(-114, -94, 4), Hex("00000006 ff8effa2 00040000")},
      {"AllZero", ControlPointAddress(), Hex("00000000")},
      {"FourComponents", ControlPointAddress(-113, -91, 0, 2), Hex("00000008 ff8fffa5 00000002")},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Both tags carry the same bytes; only the tag character differs.
    for (const char tag : {'A', 'b'}) {
      uint8_t room[64];
      uint8_t* cursor = room;
      String tags;
      ASSERT_EQ(AppendAddressArgument(cursor, room + sizeof(room), tags, row.address, tag), 0);
      EXPECT_EQ(Bytes(room, cursor), row.blob);
      EXPECT_EQ(tags, String(std::string(1, tag).c_str()));
    }
    const uint8_t* read = row.blob.data();
    // Starts with non-zero components so that leftovers would show: the parser has to clear those
    // that the blob does not mention.
    ControlPointAddress parsed(1, 2, 3, 4, 5);
    ASSERT_EQ(ParseAddressArgument(read, row.blob.data() + row.blob.size(), parsed), 0);
    EXPECT_EQ(parsed, row.address);
    EXPECT_EQ(read, row.blob.data() + row.blob.size());
  }
}

TEST(OSCAddressArgumentTest, ALongBlobFillsTheFirstEightComponents) {
  // The count 0x14 is 20 bytes, which is ten components, two more than the eight checked here.
  const Bytes blob = Hex("00000014 ff8e0001 00020003 00040005 00060007 00080009");
  const uint8_t* read = blob.data();
  ControlPointAddress parsed;
  ASSERT_EQ(ParseAddressArgument(read, blob.data() + blob.size(), parsed), 0);
  const int16_t expected[8] = {-114, 1, 2, 3, 4, 5, 6, 7};  // components 8 and 9 are dropped
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(parsed[i], expected[i]) << i;
  // The cursor passes the whole blob, 4 + 20 bytes, even though part of it was dropped. Stopping
  // after the eighth component would leave the next argument misaligned.
  EXPECT_EQ(read, blob.data() + 24);
}

TEST(OSCAddressArgumentTest, WritersRefuseWhatDoesNotFitAndAddNoTag) {
  uint8_t room[8];
  uint8_t* cursor = room;
  String tags("x");
  // Needs 12 bytes, a 4-byte count and 6 bytes padded to 8, and only 8 are there. The string below
  // needs 20 with its terminator and padding, and the float needs 4 but is offered 3.
  EXPECT_EQ(AppendAddressArgument(cursor, room + 8, tags, ControlPointAddress(-114, -94, 4), 'b'), -1);
  EXPECT_EQ(AppendValueArgument(cursor, room + 8, tags, ControlPointValue("longer than eight")), -1);
  EXPECT_EQ(AppendValueArgument(cursor, room + 3, tags, ControlPointValue(1.0f)), -1);
  // A refused write leaves cursor and tags as they were, so the caller can go on with another
  // argument and the tags still match the data.
  EXPECT_EQ(cursor, room);
  EXPECT_EQ(tags, String("x"));
}

// A null set and a failed iterator both give an empty list, which lets the failing rows compare
// against `{}`. Otherwise the addresses come in the set's own iteration order, and the expected
// lists depend on that order.
std::vector<ControlPointAddress> AddressesOf(const ControlPointAddressSetRef& set) {
  std::vector<ControlPointAddress> out;
  AddressIteratorRef iterator;
  if (!set || set->GetIterator(iterator) != 0) return out;
  while (const ControlPointAddress* address = iterator->GetNextAddress()) out.push_back(*address);
  return out;
}

// `tagsRead` and `bytesLeft` are compared only when `addresses` is not empty, so they have no
// effect in the rows that expect no addresses.
struct AddressSetRow {
  const char* name;
  std::string message;  // JSON for the Python encoder
  bool blockMode;
  std::vector<ControlPointAddress> addresses;
  uint32_t tagsRead;   // tags consumed
  size_t bytesLeft;    // argument bytes after those read
  std::vector<std::string> logged;
};

// Adds nothing of its own; the tests built on it take their setup from the base class.
class AddressSetArgumentsTest : public testkit::WithFrameTranslator {};

TEST_F(AddressSetArgumentsTest, SetsComeFromTextOrBlobs) {
  const std::string blob5 = "[\"b\", \"ff8effa20004\"]";   // Input Level 5
  const std::string blob7 = "[\"b\", \"ff8effa20006\"]";   // Input Level 7
  const std::string blobOut = "[\"b\", \"ff8fffa50002\"]";  // Output Mute 3
  // Text stands alone: one string gives the whole set and the integer after it stays unread, so 4
  // bytes are left. Blobs are read until another tag appears. In block mode two blobs form the
  // corners of a range, so 5 and 7 also give 6, and a third without a partner counts as a single
  // address. "BlobPastTheEnd" passes an integer off as a blob, so its 100 is read as a count with
  // nothing behind it.
  const AddressSetRow rows[] = {
      {"TextPiecesNamesFirst", "{\"msg\":\"/get\",\"args\":[[\"s\",\"Input 1-2 Level;;Output 3 Mute\"],[\"i\",9]]}", false,
       {ControlPointAddress(-114, -94, 0), ControlPointAddress(-114, -94, 1), ControlPointAddress(-113, -91, 2)}, 1, 4, {}},
      {"PlainBlobs", "{\"msg\":\"/get\",\"args\":[" + blob5 + "," + blob7 + "," + blobOut + ",[\"f\",0.5]]}", false,
       {ControlPointAddress(-114, -94, 4), ControlPointAddress(-114, -94, 6), ControlPointAddress(-113, -91, 2)}, 3, 4, {}},
      {"BlockThenSingle", "{\"msg\":\"/get\",\"args\":[" + blob5 + "," + blob7 + "," + blobOut + "]}", true,
       {ControlPointAddress(-114, -94, 4), ControlPointAddress(-114, -94, 5), ControlPointAddress(-114, -94, 6),
        ControlPointAddress(-113, -91, 2)}, 3, 0, {}},
      {"FirstTagNotAnAddress", "{\"msg\":\"/get\",\"args\":[[\"i\",5]]}", false, {}, 0, 0,
       {"get:  Couldn't parse address set from OSC packet! (Unknown Error)"}},
      {"NoArguments", "{\"msg\":\"/get\"}", false, {}, 0, 0,
       {"get:  Couldn't parse address set from OSC packet! (Unknown Error)"}},
      {"BlobPastTheEnd", "{\"msg\":\"/get\",\"tags\":\",b\",\"args\":[[\"i\",100]]}", false, {}, 1, 0, {}},
  };
  for (const AddressSetRow& row : rows) {
    SCOPED_TRACE(row.name);
    const Bytes packet = PeerEncode(row.message);
    const std::unique_ptr<uint8_t[]> copy = std::make_unique<uint8_t[]>(packet.size());
    memcpy(copy.get(), packet.data(), packet.size());
    // An OSC string always has a terminator, so the four characters of "/get" take eight bytes.
    // `data` now stands on the comma of the type tags.
    const uint8_t* data = copy.get() + 8;  // "/get" and its padding
    // `tags` skips the comma, while `data` still points at it: the parser is given the start of
    // the tag string and has to step over it to reach the arguments.
    const char* tags = reinterpret_cast<const char*>(data) + 1;
    const char* firstTag = tags;
    msgkit_test::LogCapture log(kLogError);
    const ControlPointAddressSetRef set =
        ParseAddressSetArguments("get", data, tags, copy.get() + packet.size(), row.blockMode);
    EXPECT_EQ(AddressesOf(set), row.addresses);
    EXPECT_EQ(log.lines, row.logged);
    if (!row.addresses.empty()) {
      EXPECT_EQ(uint32_t(tags - firstTag), row.tagsRead);
      // The parser moves both `data` and `tags`. In "PlainBlobs" the packet has 56 bytes: 8
      // address, 8 tags, three blobs of 12 and a float. `data` stops at 52, leaving 4.
      EXPECT_EQ(size_t(copy.get() + packet.size() - data), row.bytesLeft);
    }
  }
}

TEST_F(AddressSetArgumentsTest, ABadTypeTagStringIsNamedInTheLine) {
  // The string is terminated, but its last padding byte is 1. The packet ends there, so the
  // failure has to come from the tags and not from an argument.
  const Bytes packet = Hex("2f676574 00000000 2c730001");  // tags "s" then a non-zero pad
  const uint8_t* data = packet.data() + 8;
  const char* tags = reinterpret_cast<const char*>(data) + 1;
  msgkit_test::LogCapture log(kLogError);
  EXPECT_FALSE(ParseAddressSetArguments("get", data, tags, packet.data() + packet.size(), false));
  EXPECT_EQ(log.lines, std::vector<std::string>{"get:  Couldn't parse address set from OSC packet! (Incorrectly padded string.)"});
}

TEST(OSCAddSingleAddressTest, MergesIntoTheAccumulator) {
  ControlPointAddressSetRef set;
  // `set` is still null here. The first call has to create it, and the second must add to it
  // without losing the first address.
  ASSERT_EQ(AddSingleAddress(ControlPointAddress(-114, -94, 4), set), 0);
  ASSERT_EQ(AddSingleAddress(ControlPointAddress(-113, -91, 2), set), 0);
  EXPECT_EQ(AddressesOf(set), (std::vector<ControlPointAddress>{ControlPointAddress(-114, -94, 4),
                                                                ControlPointAddress(-113, -91, 2)}));
}

}  // namespace
}  // namespace msgkit
