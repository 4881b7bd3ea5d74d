// SysexValueHelpers.cpp — 7-bit numbers, tagged values and addresses in frame sysex payloads.
#include "support/SysexValueHelpers.h"

#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Log.h"
#include "support/IPAliasTable.h"

#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

constexpr uint32_t kMaxInt32Groups = 5;
constexpr uint32_t kMaxInt64Groups = 11;
// A Message item's size field is always 5: the five bytes of its remaining length.
constexpr uint32_t kMessageSizeField = 5;
// Remaining length and flattened length, five groups each.
constexpr uint32_t kMessageCountBytes = 10;
// Components of the 16-byte address form ride 1024 above their value.
constexpr int32_t kControlPointComponentBias = 1024;
constexpr uint8_t kEngineForcedBit = 0x40;
constexpr uint8_t kEngineKindMask = 0x3F;

uint8_t* PutSevenBitGroups(uint8_t* out, uint64_t value, uint32_t numGroups) {
  for (uint32_t i = 0; i < numGroups; ++i, value >>= 7) *out++ = uint8_t(value & 0x7F);
  return out;
}

uint8_t* PutSevenBitU14(uint8_t* out, uint32_t value) { return PutSevenBitGroups(out, value & 0x3FFF, 2); }

uint32_t ReadSevenBitU14(const uint8_t* bytes) { return uint32_t(bytes[0] & 0x7F) | uint32_t(bytes[1] & 0x7F) << 7; }

// The fewest 7-bit groups that hold `value` (0 for 0).
uint32_t SevenBitGroupsFor(uint64_t value) {
  uint32_t groups = 0;
  for (; value != 0; value >>= 7) ++groups;
  return groups;
}

// An int64 item carries one group more than its value needs, a zero counting as one:
// the engine reads the last group as the top of the number.
uint32_t Int64Groups(uint64_t value) {
  const uint32_t needed = value == 0 ? 1 : SevenBitGroupsFor(value);
  return needed + 1 > kMaxInt64Groups ? kMaxInt64Groups : needed + 1;
}

uint32_t TextItemChars(const ControlPointValue& value) {
  const size_t length = std::strlen(value.GetString());
  return uint32_t(length < kMaxSysexTextChars ? length : kMaxSysexTextChars);
}

uint32_t FlattenedMessageBytes(const ControlPointValue& value) {
  const MessageRef& message = value.GetMessage();
  return message ? message->FlattenedSize() : 0;
}

int32_t ParseMessageItem(uint32_t size, const uint8_t* payload, const uint8_t*& cursor, const uint8_t* end,
                         ControlPointValue& value) {
  if (size != kMessageSizeField) return -1;
  const uint32_t total = SevenBitBytesToValue(payload, kMessageSizeField);
  if (total > uint32_t(end - cursor)) {
    cursor = end;
    return -1;
  }
  const uint8_t* const body = cursor;
  cursor += total;
  if (total < kMessageSizeField) return -1;
  // The byte count is only a claim: its 7-bit form must fit in what the item declared.
  const uint32_t numBytes = SevenBitBytesToValue(body, kMessageSizeField);
  if (SevenBitFormBytes(numBytes) + kMessageSizeField > total) return -1;
  ByteBufferRef bytes = ObtainByteBufferFromPool(numBytes);
  MessageRef message = ObtainMessageFromPool();
  if (!bytes || !message) return -1;  // logged by the pools
  DecodeSevenBitForm(body + kMessageSizeField, numBytes, bytes->GetBuffer());
  if (message->Unflatten(bytes->GetBuffer(), numBytes) != 0) {
    (void)WriteLogLine(kLogError, "ParseNextValueFromSysex:  Error unflattening Message! %lu\n",
                       static_cast<unsigned long>(total));
    return -1;
  }
  value.SetMessage(message);
  return 0;
}

}  // namespace

void DecodeSevenBitForm(const uint8_t* in, uint32_t numBytes, uint8_t* out) {
  const uint8_t* topBits = in + numBytes;
  for (uint32_t i = 0; i < numBytes; ++i) {
    out[i] = uint8_t((in[i] & 0x7F) | (((topBits[i / 7] >> (i % 7)) & 1) << 7));
  }
}

uint64_t SevenBitBytesToValue64(const uint8_t* bytes, uint32_t count) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < count && i * 7 < 64; ++i) value |= uint64_t(bytes[i] & 0x7F) << (i * 7);
  return value;
}

uint32_t GetSysexValueSize(const ControlPointValue& value) {
  switch (value.GetType()) {
    case kValueTypeInt32: return SevenBitGroupsFor(uint32_t(value.GetInt32()));
    case kValueTypeInt64: return Int64Groups(uint64_t(value.GetInt64()));
    case kValueTypeString: return TextItemChars(value);
    case kValueTypeMessage: return uint32_t(kMessageCountBytes + SevenBitFormBytes(FlattenedMessageBytes(value)));
    default: return 0;
  }
}

uint32_t WriteValueToSysex(uint8_t* out, const ControlPointValue& value) {
  uint8_t* const start = out;
  switch (value.GetType()) {
    case kValueTypeInt32: {
      const uint32_t bits = uint32_t(value.GetInt32());
      const uint32_t groups = SevenBitGroupsFor(bits);
      *out++ = kFrameValueTagInt32;
      out = PutSevenBitU14(out, groups);
      out = PutSevenBitGroups(out, bits, groups);
      break;
    }
    case kValueTypeInt64: {
      const uint64_t bits = uint64_t(value.GetInt64());
      const uint32_t groups = Int64Groups(bits);
      *out++ = kFrameValueTagInt64;
      out = PutSevenBitU14(out, groups);
      out = PutSevenBitGroups(out, bits, groups);
      break;
    }
    case kValueTypeString: {
      const char* text = value.GetString();
      const uint32_t length = TextItemChars(value);
      *out++ = kFrameValueTagText;
      out = PutSevenBitU14(out, length);
      for (uint32_t i = 0; i < length; ++i) *out++ = uint8_t(text[i]) & 0x7F;
      break;
    }
    case kValueTypeMessage: {
      const uint32_t numBytes = FlattenedMessageBytes(value);
      *out++ = kFrameValueTagMessage;
      out = PutSevenBitU14(out, kMessageSizeField);
      out = PutSevenBitGroups(out, uint32_t(SevenBitFormBytes(numBytes) + kMessageSizeField), 5);
      out = PutSevenBitGroups(out, numBytes, 5);
      // Flatten in place, then move each top bit into the trailing bit bytes.
      if (numBytes > 0) value.GetMessage()->Flatten(out);
      uint8_t* bits = out + numBytes;
      std::memset(bits, 0, (numBytes + 6) / 7);
      for (uint32_t i = 0; i < numBytes; ++i) {
        if ((out[i] & 0x80) != 0) bits[i / 7] |= uint8_t(1u << (i % 7));
        out[i] &= 0x7F;
      }
      out = bits + (numBytes + 6) / 7;
      break;
    }
    default:
      // Kinds the frame has no item for travel as an int32 of no groups: zero.
      *out++ = kFrameValueTagInt32;
      out = PutSevenBitU14(out, 0);
      break;
  }
  return uint32_t(out - start);
}

int32_t ParseNextValueFromSysex(uint8_t tag, const uint8_t*& cursor, const uint8_t* end, ControlPointValue& value) {
  if (cursor >= end || end - cursor < 2) return -1;
  const uint32_t size = ReadSevenBitU14(cursor);
  cursor += 2;
  if (size > uint32_t(end - cursor)) {
    cursor = end;  // the rest cannot be trusted to hold another item
    return -1;
  }
  const uint8_t* const payload = cursor;
  cursor += size;
  switch (tag) {
    case kFrameValueTagText:
      value.SetString(String(reinterpret_cast<const char*>(payload), size));
      return 0;
    case kFrameValueTagInt32:
      if (size > kMaxInt32Groups) {
        (void)WriteLogLine(kLogError, "ParseNextValueFromSysex: Bad numValueBytes %u (should be 5 or less for uint32)\n",
                           size);
        return -1;
      }
      value.SetInt32(int32_t(SevenBitBytesToValue(payload, size)));
      return 0;
    case kFrameValueTagInt64:
      if (size > kMaxInt64Groups) {
        (void)WriteLogLine(kLogError,
                           "ParseNextValueFromSysex: Bad numValueBytes %u (should be 11 or less for uint64)\n", size);
        return -1;
      }
      value.SetInt64(int64_t(SevenBitBytesToValue64(payload, size)));
      return 0;
    case kFrameValueTagMessage:
      return ParseMessageItem(size, payload, cursor, end, value);
    default:
      (void)WriteLogLine(kLogError, "ParseNextValueFromSysex:  Unknown tag %02x (%lu bytes)\n", tag,
                         static_cast<unsigned long>(size));
      return -1;
  }
}

uint32_t WriteEngineAddress(uint8_t* out, const EngineAddress& address) {
  out[0] = kFrameAddressTag;
  out[1] = uint8_t(address.parameter & 0x7F);
  (void)PutSevenBitU14(out + 2, address.index1);
  (void)PutSevenBitU14(out + 4, address.index2);
  out[6] = uint8_t((address.kind & kEngineKindMask) | (address.forced ? kEngineForcedBit : 0));
  return kEngineAddressBytes;
}

int32_t ReadEngineAddress(const uint8_t*& cursor, const uint8_t* end, EngineAddress& address) {
  if (cursor >= end || end - cursor < int32_t(kEngineAddressBytes - 1)) return -1;
  address.parameter = uint8_t(cursor[0] & 0x7F);
  address.index1 = uint16_t(ReadSevenBitU14(cursor + 1));
  address.index2 = uint16_t(ReadSevenBitU14(cursor + 3));
  address.kind = uint8_t(cursor[5] & kEngineKindMask);
  address.forced = (cursor[5] & kEngineForcedBit) != 0;
  cursor += kEngineAddressBytes - 1;
  return 0;
}

void ReadControlPointAddress(ControlPointAddress& address, const uint8_t* bytes) {
  ControlPointAddress read;
  for (uint32_t i = 0; i < ControlPointAddress::kNumComponents; ++i) {
    const int32_t biased = int32_t(ReadSevenBitU14(bytes + 2 * i));
    read.SetComponent(i, int16_t(biased - kControlPointComponentBias));
  }
  read.SetFlag(0);
  address = read;
}

const char* GetFrameFileTypeName(int32_t type) {
  switch (type) {
    case 0: return "Boot Script";
    case 1: return "Project File";
    case 2: return "HTML ZIP File";
    default: return "Unknown File";
  }
}

String VoiceMatrixKey(uint64_t n) {
  char text[40];
  snprintf(text, sizeof(text), "voicematrix_%llu", static_cast<unsigned long long>(n));
  return String(text);
}

}  // namespace msgkit
