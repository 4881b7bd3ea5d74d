// FakeModuleProtocolTest.cpp — a software module's ports, header check, sent packet bytes and the meaning of each received command, against hand-written bytes.
#include "simframe/FakeModuleProtocol.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

// Pins the module protocol's free functions to literal numbers and bytes, with no sockets or
// windows involved. Mostly table-driven: a row's name goes into the failure trace, and its
// expected values are written by hand so that a mistake in the encoder cannot hide in the
// expectation. The tests share no state and can run in any order.
TEST(FakeModuleProtocolTest, PortFollowsInstanceAndAddress) {
  struct Case {
    const char* name;
    uint16_t id;
    uint32_t address;
    uint16_t port;
  };
  const Case kCases[] = {
      {"Id3At192.168.1.5", 3, 0xC0A80105, 29561},
      {"IdCappedAt100", 250, 0xC0A80105, 39261},
      {"Id100", 100, 0xC0A80105, 39261},
      {"LoopbackId0", 0, 0x7F000001, 29001},
      {"LastTenBitsOnly", 1, 0x0A0007FF, 29000 + 100 + 0x3FF},
      // Not the hardware port, which every instance's module would share.
      {"NoAddressId7", 7, 0, 29700},
      {"NoAddressId8", 8, 0, 29800},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FakeModulePort(row.id, row.address), row.port);
  }
}

TEST(FakeModuleProtocolTest, RepliesGoToTheDaemonsPortElseItsInstancesPort) {
  EXPECT_EQ(FakeModuleReplyPort(0, 0), 12304);
  // Instance 62's daemon, not instance 0's.
  EXPECT_EQ(FakeModuleReplyPort(62, 0), 12304 + 6200);
  // The id is capped at 100 here too, so 250 adds 10000.
  EXPECT_EQ(FakeModuleReplyPort(250, 0), 12304 + 10000);
  // A nonzero daemon port is used as it stands, with no instance offset added.
  EXPECT_EQ(FakeModuleReplyPort(62, 40123), 40123);
}

TEST(FakeModuleProtocolTest, HeaderCheckRefusesBadMagicFlagAndLength) {
  struct Case {
    const char* name;
    std::vector<uint8_t> header;
    bool valid;
  };
  // All three fields are 16-bit little-endian: magic 0xBEEF, a flag of 0 or 1, then the payload
  // length. Bytes 00 04 mean 1024, the largest length accepted, and 01 04 mean 1025.
  const Case kCases[] = {
      {"Flag1Empty", {0xEF, 0xBE, 0x01, 0x00, 0x00, 0x00}, true},
      {"Flag0", {0xEF, 0xBE, 0x00, 0x00, 0x04, 0x00}, true},
      {"Payload1024", {0xEF, 0xBE, 0x01, 0x00, 0x00, 0x04}, true},
      {"Payload1025", {0xEF, 0xBE, 0x01, 0x00, 0x01, 0x04}, false},
      {"Flag2", {0xEF, 0xBE, 0x02, 0x00, 0x04, 0x00}, false},
      {"MagicByteSwapped", {0xBE, 0xEF, 0x01, 0x00, 0x04, 0x00}, false},
      {"PayloadFFFF", {0xEF, 0xBE, 0x01, 0x00, 0xFF, 0xFF}, false},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // Only a pointer is passed, so the caller must have all six header bytes at hand.
    EXPECT_EQ(IsFakeModuleHeaderValid(row.header.data()), row.valid);
  }
}

TEST(FakeModuleProtocolTest, SentPacketsHoldOneCommand) {
  uint8_t out[64] = {};
  const uint8_t identity[4] = {3, 1, 2, 1};
  // The result is the whole packet's size: 6 header bytes + 4 command bytes + 4 data bytes = 14.
  // The length field counts only what follows the header, here 8.
  ASSERT_EQ(WriteFakeModulePacket(0, 1, identity, 4, out), 14u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 14),
            (std::vector<uint8_t>{0xEF, 0xBE, 0x01, 0x00, 0x08, 0x00, 0x00, 0x04, 0x01, 0x00, 3, 1, 2, 1}));
  // A fader at 0x0109 to position 0x0203.
  const uint8_t position[2] = {0x03, 0x02};
  ASSERT_EQ(WriteFakeModulePacket(2, 0x0109, position, 2, out), 12u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 12),
            (std::vector<uint8_t>{0xEF, 0xBE, 0x01, 0x00, 0x06, 0x00, 0x02, 0x02, 0x09, 0x01, 0x03, 0x02}));
  // A command without data may pass a null pointer with size 0; its payload is still the 4 command
  // bytes.
  ASSERT_EQ(WriteFakeModulePacket(1, 0xABCD, nullptr, 0, out), 10u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 10),
            (std::vector<uint8_t>{0xEF, 0xBE, 0x01, 0x00, 0x04, 0x00, 0x01, 0x00, 0xCD, 0xAB}));
}

TEST(FakeModuleProtocolTest, ReceivedCommandsGiveTheirValues) {
  using Kind = FakeModuleCommandEffect::Kind;
  struct Case {
    const char* name;
    uint8_t command;
    std::vector<uint8_t> data;
    Kind kind;
    int32_t intValue;
    const char* text;
    uint32_t mask;
  };
  // A picture byte b becomes -1 - b, so 255 gives -256. Text starts with two position bytes shown
  // as digits, then little-endian 16-bit characters; a lone last byte counts as a low half. Mask
  // bytes are little-endian, missing ones are zero, and bit n stands for command n.
  const Case kCases[] = {
      {"IdentifyWithoutData", 1, {}, Kind::kIdentify, 0, "", 0},
      {"ButtonState", 3, {0x55}, Kind::kInt32, 0x55, "", 0},
      {"ButtonStateHighByte", 3, {0xFF}, Kind::kInt32, 255, "", 0},
      {"ButtonStateNoData", 3, {}, Kind::kNone, 0, "", 0},
      {"PictureZero", 8, {0}, Kind::kInt32, -1, "", 0},
      {"Picture255", 8, {255}, Kind::kInt32, -256, "", 0},
      {"PictureNoData", 8, {}, Kind::kNone, 0, "", 0},
      {"Text12AB", 10, {1, 2, 65, 0, 66, 0}, Kind::kText, 0, "12AB", 0},
      {"TextOddTail", 10, {1, 3, 65, 0, 66}, Kind::kText, 0, "13AB", 0},
      {"TextPositionOnly", 10, {2, 0}, Kind::kText, 0, "20", 0},
      {"TextTooShort", 10, {2}, Kind::kNone, 0, "", 0},
      {"FaderPosition", 11, {0x34, 0x02}, Kind::kInt32, 0x0234, "", 0},
      {"FaderTooShort", 11, {0x34}, Kind::kNone, 0, "", 0},
      {"MeterSegments", 5, {0xFF, 0x00}, Kind::kMeterSegments, 0, "", 0},
      {"UDPMaskCommand0", 19, {1, 0, 0, 0}, Kind::kUDPCommandMask, 0, "", 1},
      {"UDPMaskCommand3", 19, {8, 0}, Kind::kUDPCommandMask, 0, "", 8},
      {"UDPMaskFifthByteUnused", 19, {1, 2, 3, 4, 5}, Kind::kUDPCommandMask, 0, "", 0x04030201},
      {"UDPMaskCleared", 19, {}, Kind::kUDPCommandMask, 0, "", 0},
      {"ClockIgnored", 18, {1, 2, 3, 4}, Kind::kNone, 0, "", 0},
      {"ReportCodeIgnored", 2, {1, 2}, Kind::kNone, 0, "", 0},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    const FakeModuleCommandEffect effect =
        DecodeFakeModuleCommand(row.command, row.data.data(), uint8_t(row.data.size()));
    EXPECT_EQ(effect.kind, row.kind);
    // Checked for every kind: fields that a kind doesn't use must keep their zero or empty value.
    EXPECT_EQ(effect.intValue, row.intValue);
    EXPECT_STREQ(effect.text.Cstr(), row.text);
    EXPECT_EQ(effect.commandMask, row.mask);
  }
}

}  // namespace
}  // namespace msgkit
