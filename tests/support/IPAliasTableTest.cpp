// IPAliasTableTest.cpp — the frame's alias table: wire form, twelve-digit addresses and recursive resolution.
#include "support/IPAliasTable.h"

#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/util/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using msgkit::IPAliasTable;
using msgkit::String;

// The wire form of one table sysex: `replace` byte, then per record the name and the
// fields, continuation fields marked with 0x7F.
std::vector<uint8_t> TableBytes(bool replace, const std::vector<std::vector<std::string>>& records) {
  // This byte is sent once per table, ahead of the records, not once per record.
  std::vector<uint8_t> bytes = {static_cast<uint8_t>(replace ? 1 : 0)};
  for (const auto& record : records) {
    for (size_t i = 0; i < record.size(); ++i) {
      // Name and first field form a bare 24-byte record; later fields take 13 bytes with their
      // marker. {"A", "B", "192168001010"} is therefore 1 + 24 + 13 = 38 bytes, counting the
      // leading byte.
      if (i >= 2) bytes.push_back(0x7F);
      std::string field = record[i];
      // Pads with spaces or cuts to exactly twelve. The parser keeps the padding in its keys,
      // which is why lookups in these tests spell out the trailing spaces.
      field.resize(12, ' ');
      bytes.insert(bytes.end(), field.begin(), field.end());
    }
  }
  return bytes;
}

// Expects 0 even when nothing resolves: an unknown or looping alias shows as an empty list, not as
// an error code. The order of addresses is kept, so tests can compare it.
std::vector<uint32_t> Resolve(const char* text, const IPAliasTable& table) {
  msgkit::Queue<uint32_t> out;
  EXPECT_EQ(msgkit::ResolveIPAddressList(text, table, "module", out), 0);
  std::vector<uint32_t> result;
  for (uint32_t i = 0; i < out.GetNumItems(); ++i) result.push_back(out[i]);
  return result;
}

// The first byte holds the lowest seven bits: 0x01, 0x01 is 1 + (1 << 7) = 129. Five groups could
// hold 35 bits, so the last byte of a full 32-bit value carries just four, 0x0F.
TEST(IPAliasTableTest, SevenBitGroupsAreLeastSignificantFirst) {
  const uint8_t twoGroups[] = {0x01, 0x01};
  EXPECT_EQ(msgkit::SevenBitBytesToValue(twoGroups, 2), 129u);
  const uint8_t allOnes[] = {0x7F, 0x7F, 0x7F, 0x7F, 0x0F};
  EXPECT_EQ(msgkit::SevenBitBytesToValue(allOnes, 5), 0xFFFFFFFFu);
  const uint8_t highBitsIgnored[] = {0xFF};
  EXPECT_EQ(msgkit::SevenBitBytesToValue(highBitsIgnored, 1), 0x7Fu);
}

// Digits are read in threes: 192 168 001 010 is C0 A8 01 0A. A text of the wrong length gives 0,
// which thus serves as the "no address" result.
TEST(IPAliasTableTest, ReadsTwelveDigitAddresses) {
  struct Row {
    const char* text;
    uint32_t address;
  };
  const Row kRows[] = {
      {"192168001010", 0xC0A8010A},
      {"010000000001", 0x0A000001},
      {"255255255255", 0xFFFFFFFF},
      {"19216800101", 0},  // 11 characters
      {"", 0},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(msgkit::ParseTwelveDigitIPAddress(String(row.text)), row.address);
  }
}

TEST(IPAliasTableTest, ParsesRecordsWithContinuationFields) {
  IPAliasTable table;
  const auto bytes = TableBytes(false, {{"MIXER", "192168001010", "192168001011"}, {"DESK", "010000000001"}});
  msgkit::ParseIPAliasTableFromSysex(table, bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_EQ(table.GetNumItems(), 2u);
  const String* mixer = table.GetValuePointer(String("MIXER       "));
  ASSERT_NE(mixer, nullptr);
  // Continuation fields are joined into one string without a separator; resolving cuts it every
  // twelve characters, so each stored field must keep its full width.
  EXPECT_STREQ(mixer->Cstr(), "192168001010192168001011");
  EXPECT_EQ(Resolve("MIXER       ", table), (std::vector<uint32_t>{0xC0A8010A, 0xC0A8010B}));
}

// With a first byte of 0 tables add up, so a large table can arrive in several messages; with 1
// the earlier entries go before the new ones are read.
TEST(IPAliasTableTest, AFirstByteOfOneReplacesTheTable) {
  IPAliasTable table;
  auto bytes = TableBytes(false, {{"OLD", "192168001010"}});
  msgkit::ParseIPAliasTableFromSysex(table, bytes.data(), static_cast<uint32_t>(bytes.size()));
  bytes = TableBytes(false, {{"ADDED", "192168001011"}});
  msgkit::ParseIPAliasTableFromSysex(table, bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(table.GetNumItems(), 2u);
  bytes = TableBytes(true, {{"NEW", "192168001012"}});
  msgkit::ParseIPAliasTableFromSysex(table, bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(table.GetNumItems(), 1u);
  EXPECT_TRUE(table.ContainsKey(String("NEW         ")));
}

// Whatever was complete before the cut is kept: entry A holds its one address and B is still
// added, though 23 of the 24 bytes of a next record follow it.
TEST(IPAliasTableTest, IgnoresATrailingPartialRecordOrContinuation) {
  IPAliasTable table;
  auto bytes = TableBytes(false, {{"A", "192168001010"}});
  bytes.insert(bytes.end(), {0x7F, '1', '2'});  // a continuation field cut short
  msgkit::ParseIPAliasTableFromSysex(table, bytes.data(), static_cast<uint32_t>(bytes.size()));
  const String* entry = table.GetValuePointer(String("A           "));
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->Cstr(), "192168001010");
  bytes = TableBytes(false, {{"B", "192168001011"}});
  bytes.insert(bytes.end(), 23, 'x');  // one byte short of a further record
  msgkit::ParseIPAliasTableFromSysex(table, bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(table.GetNumItems(), 2u);
  // Zero length lacks even the replace byte, so the table must stay as it is.
  msgkit::ParseIPAliasTableFromSysex(table, bytes.data(), 0);  // nothing at all
  EXPECT_EQ(table.GetNumItems(), 2u);
}

TEST(IPAliasTableTest, RefusesAliasesPastTheLimit) {
  msgkit::test::LevelledLog log;
  IPAliasTable table;
  std::vector<std::vector<std::string>> records;
  // The <= makes one record more than the limit. Names count from N0, so the first one refused
  // carries the limit itself as its number.
  for (uint32_t i = 0; i <= msgkit::kMaxIPAliases; ++i) records.push_back({"N" + std::to_string(i), "192168001010"});
  const auto bytes = TableBytes(false, records);
  msgkit::ParseIPAliasTableFromSysex(table, bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(table.GetNumItems(), msgkit::kMaxIPAliases);
  EXPECT_FALSE(log.WaitForContaining(msgkit::kLogError, "aliases; [N4096] and the rest refused").empty());
}

// A leads to B and B back to A, yet A also holds an address. Since one address is reached, the
// repeated name is dropped quietly and the address appears once.
TEST(IPAliasTableTest, AliasesThatNameEachOtherResolveToTheAddressesTheyReach) {
  msgkit::test::LevelledLog log;
  IPAliasTable table;
  const auto bytes = TableBytes(false, {{"A", "B", "192168001010"}, {"B", "A"}});
  msgkit::ParseIPAliasTableFromSysex(table, bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(Resolve("A           ", table), (std::vector<uint32_t>{0xC0A8010A}));
  EXPECT_TRUE(log.Lines().empty());
}

// Here the same circle reaches no address, and that is what makes it an error. The count of 1 also
// rules out a line for each turn of the loop.
TEST(IPAliasTableTest, AnAliasLoopWithoutAddressesLogsTheLoop) {
  msgkit::test::LevelledLog log;
  IPAliasTable table;
  const auto bytes = TableBytes(false, {{"A", "B"}, {"B", "A"}});
  msgkit::ParseIPAliasTableFromSysex(table, bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_TRUE(Resolve("A           ", table).empty());
  EXPECT_EQ(log.Count(msgkit::kLogError,
                      "Couldn't resolve module IP Alias [A].  There may be an infinite loop in the alias table."),
            1);
}

TEST(IPAliasTableTest, AnUnknownShortNameIsLoggedAndSkipped) {
  msgkit::test::LevelledLog log;
  IPAliasTable table;
  EXPECT_TRUE(Resolve("UNKNOWNNAME", table).empty());  // 11 characters
  EXPECT_EQ(log.Count(msgkit::kLogError,
                      "Couldn't resolve module IP Alias [UNKNOWNNAME] (originally [UNKNOWNNAME]) to a valid IP address"),
            1);
}

// The table is empty, so twelve digits resolve by themselves, and the broadcast address gets no
// special treatment.
TEST(IPAliasTableTest, ResolvesAPlainAddressAndTheBroadcastAddress) {
  IPAliasTable table;
  EXPECT_EQ(Resolve("192168001007", table), (std::vector<uint32_t>{0xC0A80107}));
  EXPECT_EQ(Resolve("255255255255", table), (std::vector<uint32_t>{0xFFFFFFFF}));
  // Only the first twelve characters count.
  EXPECT_EQ(Resolve("192168001007999", table), (std::vector<uint32_t>{0xC0A80107}));
}

// The 3000 links stay under the alias limit, so the whole chain is stored; a resolver that called
// itself per link would nest that deep.
TEST(IPAliasTableTest, ADeepAliasChainResolvesWithoutRecursing) {
  IPAliasTable table;
  std::vector<std::vector<std::string>> records;
  for (int i = 0; i < 3000; ++i) {
    char name[16];
    char next[16];
    snprintf(name, sizeof(name), "L%05d", i);
    snprintf(next, sizeof(next), "L%05d", i + 1);
    // The last link holds an address in place of a next name, which gives the chain its end:
    // L00000 leads through to L02999 and then 10.0.0.9.
    records.push_back({name, i == 2999 ? "010000000009" : next});
  }
  const auto bytes = TableBytes(false, records);
  msgkit::ParseIPAliasTableFromSysex(table, bytes.data(), static_cast<uint32_t>(bytes.size()));
  EXPECT_EQ(Resolve("L00000      ", table), (std::vector<uint32_t>{0x0A000009}));
}

}  // namespace
