// FrameClientRequestsTest.cpp — GUI-client Messages built from frame requests (windows,
// selections, capture window, custom buttons) and hardware reports as frame entries.
#include "cued/FrameClientRequests.h"

#include "controlpoints/IControlPointAddressSet.h"
#include "msgkit/util/Queue.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

// A request from the class byte: class, device, command, the 12-character client list,
// then `rest` from position 15.
std::vector<uint8_t> Request(uint8_t command, const std::vector<uint8_t>& rest) {
  // Positions named in these tests count from this class byte: three header bytes at 0 to 2,
  // twelve client characters at 3 to 14, then rest[i] at 15 + i.
  std::vector<uint8_t> f = {0x31, 0x00, command};
  const char* clients = "127000000002";
  f.insert(f.end(), clients, clients + 12);
  f.insert(f.end(), rest.begin(), rest.end());
  return f;
}

// With terminate false the text runs to the end of what has been written so far, which is how a
// name without a closing zero is made.
void AppendText(std::vector<uint8_t>& bytes, const std::string& text, bool terminate = true) {
  bytes.insert(bytes.end(), text.begin(), text.end());
  if (terminate) bytes.push_back(0);
}

// Reads items until the first failed read, so a field that is absent or of another type gives an
// empty vector. Comparing the whole vector also catches surplus values.
std::vector<int32_t> Int32s(const Message& msg, const char* field) {
  std::vector<int32_t> out;
  int32_t value = 0;
  for (uint32_t i = 0; msg.ReadInt32(field, i, value) == 0; ++i) out.push_back(value);
  return out;
}

std::vector<std::string> Strings(const Message& msg, const char* field) {
  std::vector<std::string> out;
  String value;
  for (uint32_t i = 0; msg.ReadString(field, i, value) == 0; ++i) out.emplace_back(value.Cstr());
  return out;
}

TEST(FrameClientRequestsTest, OpenWindowCarriesOnlyTheIndexesGiven) {
  struct Row {
    const char* name;
    std::vector<uint8_t> tail;  // positions 21 to 30
    std::vector<std::string> fields;
  };
  // A tail is three groups, column, row and flip, each a presence byte and a value in two septets,
  // low one first, followed by the edit-mode byte. Column bytes 2, 1 mean 2 + 1 * 128 = 130. A
  // group whose presence byte is 0 adds no field, and neither does edit mode 127.
  const Row rows[] = {
      {"none, edit mode 127", {0, 0, 0, 0, 0, 0, 0, 0, 0, 127}, {}},
      {"column 130", {1, 2, 1, 0, 0, 0, 0, 0, 0, 127}, {"colidx"}},
      {"row and flip", {0, 0, 0, 1, 5, 0, 1, 3, 0, 127}, {"rowidx", "flipidx"}},
      {"edit mode 4", {0, 0, 0, 0, 0, 0, 0, 0, 0, 4}, {"emodeidx"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> rest = {2, 5, 1, 0, 0, 0};  // action 2, type 5 + 128
    rest.insert(rest.end(), row.tail.begin(), row.tail.end());
    const std::vector<uint8_t> f = Request(82, rest);
    const MessageRef msg = FrameClientRequests::BuildOpenWindow(f.data(), static_cast<uint32_t>(f.size()));
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->what, MakeTypeCode("Cret"));
    EXPECT_EQ(Int32s(*msg, "wintype"), std::vector<int32_t>{133});
    MessageRef indexes;
    if (row.fields.empty()) {
      // With no index to carry, the inner Message is left out altogether instead of going empty.
      EXPECT_NE(msg->ReadMessage("winmsg", indexes), 0);
      continue;
    }
    ASSERT_EQ(msg->ReadMessage("winmsg", indexes), 0);
    EXPECT_EQ(indexes->what, MakeTypeCode("Crew"));
    // The count is checked along with the names, so an index that was not asked for fails too.
    EXPECT_EQ(indexes->GetNumFields(), row.fields.size());
    for (const std::string& field : row.fields) EXPECT_TRUE(indexes->HasField(String(field.c_str()))) << field;
  }
  int32_t column = 0;
  int32_t flip = 0;
  std::vector<uint8_t> f = Request(82, {2, 5, 1, 0, 0, 0, 1, 2, 1, 0, 0, 0, 1, 3, 0, 127});
  MessageRef indexes;
  ASSERT_EQ(FrameClientRequests::BuildOpenWindow(f.data(), static_cast<uint32_t>(f.size()))->ReadMessage("winmsg",
                                                                                                         indexes),
            0);
  ASSERT_EQ(indexes->ReadInt32("colidx", column), 0);
  ASSERT_EQ(indexes->ReadInt32("flipidx", flip), 0);
  EXPECT_EQ(column, 130);
  EXPECT_EQ(flip, 2);  // one-based on the wire
  // Positions 0 to 25 remain, so the request breaks off inside the row group at 24 to 26, and a
  // null reference must come back.
  f.resize(26);         // below the minimum
  EXPECT_FALSE(FrameClientRequests::BuildOpenWindow(f.data(), static_cast<uint32_t>(f.size())));
}

TEST(FrameClientRequestsTest, NamedWindowTakesItsNameAfterTheOptionalFlip) {
  // Flip byte 1 at 22: the name starts at 25.
  std::vector<uint8_t> rest = {7, 1, 3, 0, 0, 0, 0, 1, 4, 0};
  // Left without a closing zero, so the name ends where the request ends. The second request below
  // does close its name; both must give the bare text.
  AppendText(rest, "Mixer", false);
  std::vector<uint8_t> f = Request(83, rest);
  MessageRef msg = FrameClientRequests::BuildOpenNamedWindow(f.data(), static_cast<uint32_t>(f.size()));
  ASSERT_TRUE(msg);
  // The window type is a string here, whereas BuildOpenWindow stores a number under the same field
  // name.
  EXPECT_EQ(Strings(*msg, "wintype"), std::vector<std::string>{"Mixer"});
  MessageRef indexes;
  ASSERT_EQ(msg->ReadMessage("winmsg", indexes), 0);
  EXPECT_EQ(Int32s(*indexes, "colidx"), std::vector<int32_t>{3});
  // Flip 4 on the wire becomes 3, by the same one-based rule as in BuildOpenWindow, while column 3
  // goes through unchanged.
  EXPECT_EQ(Int32s(*indexes, "flipidx"), std::vector<int32_t>{3});
  // No flip byte: the name starts at 22 and no index goes.
  rest = {7, 0, 0, 0, 0, 0, 0};
  // The letter 'C', 67, now stands at position 22, where the first request had its flip byte 1,
  // and has to be taken as text.
  AppendText(rest, "Cues");
  f = Request(83, rest);
  msg = FrameClientRequests::BuildOpenNamedWindow(f.data(), static_cast<uint32_t>(f.size()));
  ASSERT_TRUE(msg);
  EXPECT_EQ(Strings(*msg, "wintype"), std::vector<std::string>{"Cues"});
  EXPECT_FALSE(msg->HasField(String("winmsg")));
}

TEST(FrameClientRequestsTest, SelectionCarriesItsOneAddress) {
  std::vector<uint8_t> rest = {4};
  // Components plus 1024, low septet first: -110, 3, then zeros.
  const int16_t components[8] = {-110, 3, 0, 0, 0, 0, 0, 0};
  for (const int16_t c : components) {
    // The offset makes negative components fit into two septets: -110 + 1024 = 914 = 7 * 128 + 18
    // goes as 18, 7, and 3 + 1024 = 1027 goes as 3, 8.
    rest.push_back(static_cast<uint8_t>((c + 1024) & 0x7F));
    rest.push_back(static_cast<uint8_t>((c + 1024) >> 7));
  }
  AppendText(rest, "1-4");
  const std::vector<uint8_t> f = Request(84, rest);
  const MessageRef msg = FrameClientRequests::BuildSelect(f.data(), static_cast<uint32_t>(f.size()));
  ASSERT_TRUE(msg);
  EXPECT_EQ(Strings(*msg, "selindices"), std::vector<std::string>{"1-4"});
  Queue<ControlPointAddress> addresses;
  // The address is read back through the address function and not by field name, so the test does
  // not tie itself to how it is stored.
  ASSERT_EQ(AppendAddressesFromMessage(addresses, *msg), 0);
  ASSERT_EQ(addresses.GetNumItems(), 1u);
  EXPECT_EQ(addresses[0][0], -110);
  EXPECT_EQ(addresses[0][1], 3);
  // The eight components fill positions 16 to 31. Cutting to 31 bytes loses the high septet of the
  // last one, so the address is incomplete and no Message may come back.
  const std::vector<uint8_t> cut(f.begin(), f.begin() + 31);
  EXPECT_FALSE(FrameClientRequests::BuildSelect(cut.data(), static_cast<uint32_t>(cut.size())));
}

TEST(FrameClientRequestsTest, CaptureWindowTypesAndStates) {
  std::vector<uint8_t> rest = {1};
  AppendText(rest, " Mixer , Deck,");
  const std::vector<uint8_t> states = {127, 0x7F, 0x7F, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<uint8_t> withStates = rest;
  withStates.insert(withStates.end(), states.begin(), states.end());
  std::vector<uint8_t> f = Request(85, withStates);
  MessageRef msg = FrameClientRequests::BuildCaptureWindow(f.data(), static_cast<uint32_t>(f.size()));
  ASSERT_TRUE(msg);
  EXPECT_EQ(Int32s(*msg, "wintype"), std::vector<int32_t>{static_cast<int32_t>(MakeTypeCode("ovwE"))});
  MessageRef selection;
  ASSERT_EQ(msg->ReadMessage("winmsg", selection), 0);
  EXPECT_EQ(selection->what, MakeTypeCode("Crex"));
  // Blanks around a name are trimmed, and the trailing comma yields a last, empty name.
  EXPECT_EQ(Strings(*selection, "seltypes"), (std::vector<std::string>{"Mixer", "Deck", ""}));
  // Eleven state bytes give ten values: the three leading 127s make two values of -1, one of them
  // from a two-byte pair, and the other eight bytes map one to one.
  EXPECT_EQ(Int32s(*selection, "capstates"), (std::vector<int32_t>{-1, -1, 5, 6, 7, 8, 9, 10, 11, 12}));
  // One state byte short: no states rather than a read past the request.
  withStates.pop_back();
  f = Request(85, withStates);
  msg = FrameClientRequests::BuildCaptureWindow(f.data(), static_cast<uint32_t>(f.size()));
  // The short request is still accepted; just its states are dropped.
  ASSERT_TRUE(msg);
  ASSERT_EQ(msg->ReadMessage("winmsg", selection), 0);
  EXPECT_TRUE(Int32s(*selection, "capstates").empty());
}

TEST(FrameClientRequestsTest, CustomButtonOptions) {
  // Puts the window name and the button key in front, so afterKey[0] is the action byte and the
  // options follow it.
  const auto build = [](const std::vector<uint8_t>& afterKey) {
    std::vector<uint8_t> rest;
    AppendText(rest, "Mixer");
    AppendText(rest, "btn1");
    rest.insert(rest.end(), afterKey.begin(), afterKey.end());
    const std::vector<uint8_t> f = Request(100, rest);
    return FrameClientRequests::BuildCustomButton(f.data(), static_cast<uint32_t>(f.size()));
  };
  // Action 2 removes the button: no options even when bytes follow.
  MessageRef msg = build({2, 1, 'A', 0, 0, 1, 2, 3, 4, 5});
  ASSERT_TRUE(msg);
  EXPECT_EQ(msg->what, 0x43726582u);
  EXPECT_EQ(Strings(*msg, "btnkey"), std::vector<std::string>{"btn1"});
  EXPECT_FALSE(msg->HasField(String("cub_lab0")));

  // Labels, on-click version 1, two colours, no address, text, no match block, key.
  std::vector<uint8_t> options = {1, 1, 'O', 'n', 0, 0, 1, 4, 9, 3, 1};
  // An optional part starts with a presence byte, 1 here, followed by its zero-terminated text.
  // The parts have no tags, so their order is what keeps the reader in step.
  for (const char* colour : {"255, 128,1", "1 ,, 2"}) {
    options.push_back(1);
    AppendText(options, colour);
  }
  options.insert(options.end(), {0, 1, 'T', 0, 0, 1, 'K', 0});
  msg = build(options);
  ASSERT_TRUE(msg);
  EXPECT_EQ(Strings(*msg, "cub_lab0"), std::vector<std::string>{"On"});
  EXPECT_FALSE(msg->HasField(String("cub_lab1")));
  int8_t act = 0;
  int16_t iid = 0;
  ASSERT_EQ(msg->ReadInt8("cub_act", 0, act), 0);
  ASSERT_EQ(msg->ReadInt16("cub_iid", 0, iid), 0);
  // Both values come from the on-click block 4, 9, 3, 1 that follows its version byte: the action
  // is the 4, and the id is the last pair, 3 + 1 * 128 = 131.
  EXPECT_EQ(act, 4);
  EXPECT_EQ(iid, 131);
  EXPECT_EQ(Int32s(*msg, "cub_col0"), std::vector<int32_t>{255 * 65536 + 128 * 256 + 1});
  // The two commas in "1 ,, 2" count as one separator, so 2 is the green part and the blue part,
  // not given, is 0.
  EXPECT_EQ(Int32s(*msg, "cub_col1"), std::vector<int32_t>{1 * 65536 + 2 * 256});
  EXPECT_EQ(Strings(*msg, "cub_tstr"), std::vector<std::string>{"T"});
  EXPECT_EQ(Strings(*msg, "cub_key"), std::vector<std::string>{"K"});

  // An unknown on-click version keeps the labels read so far and stops.
  msgkit_test::LogCapture log(kLogError);
  // Both labels precede version byte 3. What follows depends on the version, so the reader cannot
  // go on past an unknown one.
  msg = build({0, 1, 'a', 0, 1, 'b', 0, 3, 0, 0, 0, 0, 0});
  ASSERT_TRUE(msg);
  EXPECT_EQ(Strings(*msg, "cub_lab0"), std::vector<std::string>{"a"});
  EXPECT_EQ(Strings(*msg, "cub_lab1"), std::vector<std::string>{"b"});
  EXPECT_FALSE(msg->HasField(String("cub_act")));
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("Unknown onClickVersion byte 3"), std::string::npos);

  EXPECT_FALSE(build({}));  // no action byte
}

TEST(FrameClientRequestsTest, ColourTexts) {
  // Commas, blanks and tabs in a row act as one separator, and parts not given are 0. A part keeps
  // its low eight bits: 256, 257, 258 become 0, 1, 2, which is 0x000102.
  const std::pair<const char*, int32_t> rows[] = {
      {"1,2,3", 0x010203}, {"  10 ,, 20\t30", 0x0A141E}, {"256,257,258", 0x000102}, {"5", 0x050000}, {"", 0},
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(FrameClientRequests::ParseColourText(text), expected) << text;
}

struct Card {
  int32_t type;
  std::vector<int32_t> meters;  // "meteron" of each row
  std::string ip;
  // Marks a card that carried no id; the tests expect the value itself for the link card.
  int32_t dspid = -1000;
};

// Flattens a report into plain values in card order, so cards[i] matches item i of "card". It also
// checks for each card that its what code repeats the card type.
std::vector<Card> Cards(const Message& report) {
  std::vector<Card> out;
  MessageRef card;
  for (uint32_t i = 0; report.ReadMessage("card", i, card) == 0; ++i) {
    Card c{};
    EXPECT_EQ(card->ReadInt32("cardType", c.type), 0);
    EXPECT_EQ(card->what, static_cast<uint32_t>(c.type));
    MessageRef row;
    for (uint32_t r = 0; card->ReadMessage("row", r, row) == 0; ++r) c.meters.push_back(Int32s(*row, "meteron")[0]);
    String ip;
    if (card->ReadString("ip", 0, ip) == 0) c.ip = ip.Cstr();
    int8_t small = 0;
    // The id may be stored as an int32 or as an int8, so the second type is tried when the first
    // read fails. If both fail the marker stays.
    if (card->ReadInt32("dspid", c.dspid) != 0 && card->ReadInt8("dspid", 0, small) == 0) c.dspid = small;
    out.push_back(c);
  }
  return out;
}

TEST(FrameClientRequestsTest, HardwareReportBecomesAFrameEntry) {
  // Only three slot bytes: the audio cards and the system DSP.
  const uint8_t audio[] = {3, 1, 4};
  // Slot bytes 3, 1, 4 become cards of types 4, 12 and 37. A fourth card for the system DSP
  // follows, with the frame number 2 as its id.
  MessageRef report = FrameClientRequests::BuildHardwareReport(2, audio, sizeof(audio));
  ASSERT_TRUE(report);
  std::vector<Card> cards = Cards(*report);
  ASSERT_EQ(cards.size(), 4u);
  EXPECT_EQ(cards[0].type, 4);
  // The three slot bytes hold no address, so this one does not come from the report data.
  EXPECT_EQ(cards[0].ip, "192.168.0.3");
  EXPECT_EQ(cards[0].meters.size(), 2u);
  EXPECT_EQ(cards[1].type, 12);
  EXPECT_EQ(cards[2].type, 37);  // ADAT in the third slot
  EXPECT_EQ(cards[3].type, 14);
  EXPECT_EQ(cards[3].dspid, 2);

  // A full report: meters at positions 0 and 3, a room DSP with id 5 in slot 5 (card
  // 5), a link card that takes no id, and the controller's addresses.
  std::vector<uint8_t> d = {1, 2, 0, 6, 11, 7, 0, 0, 2, 0, 0, 6, 0, 5, 5, 127, 127};
  // The three addresses go as five septets each, low one first; four would carry 28 of the 32
  // bits.
  for (const uint32_t address : {0x0A000001u, 0x0A0000FEu, 0xFFFFFF00u}) {
    for (int i = 0; i < 5; ++i) d.push_back(static_cast<uint8_t>((address >> (7 * i)) & 0x7F));
  }
  report = FrameClientRequests::BuildHardwareReport(0, d.data(), static_cast<uint32_t>(d.size()));
  ASSERT_TRUE(report);
  cards = Cards(*report);
  ASSERT_EQ(cards.size(), 9u);
  // The stored meter is one less than the position: 0 gives -1 and 3 gives 2. A card without a
  // meter has no row at all, as the third card shows.
  EXPECT_EQ(cards[0].meters, std::vector<int32_t>{-1});  // position 0
  EXPECT_EQ(cards[1].meters, std::vector<int32_t>{2});   // position 3
  EXPECT_TRUE(cards[2].meters.empty());
  EXPECT_EQ(cards[4].type, 9);
  EXPECT_EQ(cards[4].dspid, -1000);  // a link card takes no id
  EXPECT_EQ(cards[5].type, 19);
  EXPECT_EQ(cards[5].dspid, 5);
  EXPECT_EQ(cards[6].type, 16);  // the controller of frame 0
  EXPECT_EQ(cards[6].ip, "10.0.0.1");
  MessageRef controller;
  // Read straight from the report, because Card does not keep the gateway and the netmask.
  ASSERT_EQ(report->ReadMessage("card", 6, controller), 0);
  EXPECT_EQ(Strings(*controller, "gateway"), std::vector<std::string>{"10.0.0.254"});
  EXPECT_EQ(Strings(*controller, "netmask"), std::vector<std::string>{"255.255.255.0"});
}

}  // namespace
}  // namespace msgkit
