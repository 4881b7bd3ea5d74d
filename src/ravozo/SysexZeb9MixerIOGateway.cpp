// SysexZeb9MixerIOGateway.cpp — control-point commands and raw sysex data sent to the frame.
#include "ravozo/SysexZeb9MixerIOGateway.h"

#include "controlpoints/ControlPointSetUtilities.h"
#include "controlpoints/MultiAddressSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/OutOfMemory.h"
#include "support/ClockSkewDetector.h"
#include "support/FrameAddressWire.h"
#include "support/FrameParameterConversion.h"
#include "support/SysexWriter.h"

#include <cmath>
#include <cstring>

namespace msgkit {

namespace {

constexpr uint8_t kFrameCommandClass = 0x31;
constexpr uint8_t kTargetedCommand = 0x08;
constexpr uint32_t kPrefixBytes = 8;
// One tag byte plus the six wire bytes that PutFrameAddress writes; FlushValueGroup reserves space
// with this figure, so the two have to agree.
constexpr uint32_t kFrameAddressBytes = 7;
// Closes an entry that has no auxiliary word. An entry with a word closes with kEntryAuxiliaryWord
// and the word's five bytes instead, so an entry has one or the other.
constexpr uint8_t kEntryEnd = 0x7F;
constexpr uint8_t kEntryAuxiliaryWord = 0x7E;
constexpr uint32_t kAuxiliaryWordBytes = 5;
// Six header bytes (the last one the announced command's type) followed by the address count as
// five 7-bit groups.
constexpr uint32_t kCountBodyBytes = 11;
// The largest value that fits in two 7-bit groups, 2^14 - 1, which is 1638.3 seconds.
constexpr uint16_t kMaxTenths = 16383;


// Appends `numGroups` 7-bit groups of `value`, least significant first.
uint8_t* PutGroups(uint8_t* out, uint64_t value, uint32_t numGroups) {
  // Masking to seven bits keeps the top bit of each data byte clear. 300 in two groups becomes
  // 0x2C, 0x02 (44 + 2 * 128).
  for (uint32_t i = 0; i < numGroups; ++i, value >>= 7) *out++ = uint8_t(value & 0x7F);
  return out;
}

uint8_t* PutU14(uint8_t* out, uint32_t value) { return PutGroups(out, value & 0x3FFF, 2); }
// Five groups give 35 bits, so all 32 bits fit and the last byte carries just the top four.
uint8_t* PutU32(uint8_t* out, uint32_t value) { return PutGroups(out, value, 5); }

// These three types go out on the priority lane, get no count sysex and end with a trailer.
bool IsValueCommand(uint8_t type) {
  return type == kFrameCommandSetValues || type == kFrameCommandAdjustValues || type == kFrameCommandAdjustNegative;
}

// A frame address as seven bytes: the address tag, then p1, p2 as u14, p3 as u14, p0.
uint8_t* PutFrameAddress(uint8_t* out, const ControlPointAddress& frame) {
  *out++ = kFrameAddressTag;
  WriteFrameAddressWire(frame, out);
  return out + kFrameAddressWireBytes;
}

}  // namespace

SysexZeb9MixerIOGateway::SysexZeb9MixerIOGateway(IFrameSysexSession* session) : session_(session) {}
SysexZeb9MixerIOGateway::~SysexZeb9MixerIOGateway() = default;

// Must match WriteCommandHeader byte for byte: OpenSysex starts the entries at this offset and the
// trailer is queued with this length. The longest case is a set with times to a playback unit, 10
// + 8 = 18 bytes.
uint32_t SysexZeb9MixerIOGateway::GetCommandHeaderLength(uint8_t target, uint8_t type, uint8_t flags) {
  uint32_t length = 6;
  if (type == kFrameCommandRequestValues) {
    length = 8;
  } else if (type == kFrameCommandSetValues && (flags & kFrameCommandFlagTimes) != 0) {
    length = 10;
  }
  return target >= kFirstPlaybackUnitTarget ? length + kPrefixBytes : length;
}

uint16_t SysexZeb9MixerIOGateway::TimeToTenths(float seconds) {
  const double tenths = double(seconds) * 10.0;
  // Written as a negated comparison because a comparison with NaN is false, so NaN takes this exit
  // too.
  if (!(tenths > 0.0)) return 0;  // negative, zero and NaN
  if (tenths >= kMaxTenths) return kMaxTenths;
  // 1.25 s gives 12.5 tenths and is sent as 13; 2.54 s gives 25.4 and is sent as 25.
  return uint16_t(std::floor(tenths + 0.5));
}

// `out` needs room for GetCommandHeaderLength bytes with the same arguments. The flags position is
// returned so that a flag found out later, while entries are collected, can still be set in the
// finished header.
uint32_t SysexZeb9MixerIOGateway::WriteCommandHeader(uint8_t* out, uint8_t target, uint8_t type, uint16_t requestId,
                                                     uint8_t flags) const {
  uint8_t* const start = out;
  uint8_t device = target;
  if (target >= kFirstPlaybackUnitTarget) {
    // The header carries the unit number, while the bitmap in the prefix is indexed with the full
    // target byte. Target 66 gives device 2, bitmap byte 9 and bit 3 (0x08).
    device = uint8_t(target - kFirstPlaybackUnitTarget);
    // One-unit device bitmap: byte target / 7, bit target % 7.
    const uint8_t prefix[kPrefixBytes] = {kFrameSysexId0, kFrameSysexId1, kFrameCommandClass, uint8_t(device & 0x7F),
                                          kTargetedCommand, uint8_t(target / 7), 0x01, uint8_t(1u << (target % 7))};
    std::memcpy(out, prefix, kPrefixBytes);
    out += kPrefixBytes;
  }
  *out++ = kFrameSysexId0;
  *out++ = kFrameSysexId1;
  *out++ = kFrameCommandClass;
  *out++ = uint8_t(device & 0x7F);
  *out++ = uint8_t(type & 0x7F);
  // Position 5 for a DSP target, 13 behind a playback unit's prefix.
  const uint32_t flagsPosition = uint32_t(out - start);
  *out++ = uint8_t(flags & 0x7F);
  if (type == kFrameCommandRequestValues) {
    out = PutU14(out, requestId);
  } else if (type == kFrameCommandSetValues && (flags & kFrameCommandFlagTimes) != 0) {
    out = PutU14(out, TimeToTenths(waitSeconds_));
    out = PutU14(out, TimeToTenths(fadeSeconds_));
  }
  return flagsPosition;
}

int32_t SysexZeb9MixerIOGateway::QueueBody(const uint8_t* bytes, uint32_t length, bool priority) {
  SysexBufferRef buffer = NewSysexBuffer(length, kSysexKindChecksummed);
  if (!buffer) return -1;
  std::memcpy(buffer->GetPayload(), bytes, length);
  buffer->FinishFraming();
  return QueueSysex(buffer, priority);
}

// `capacity` has to cover the header as well as the entries. A sysex that is still open is
// replaced without being queued, so callers finish it first.
int32_t SysexZeb9MixerIOGateway::OpenSysex(uint32_t capacity, uint8_t target, uint8_t type, uint16_t requestId,
                                           uint8_t flags) {
  openSysex_ = NewSysexBuffer(capacity, kSysexKindChecksummed);
  if (!openSysex_) return -1;
  flagsPosition_ = int32_t(WriteCommandHeader(openSysex_->GetPayload(), target, type, requestId, flags));
  // From here on openLength_ is both the write position and the final payload length.
  openLength_ = GetCommandHeaderLength(target, type, flags);
  openType_ = type;
  valueWritten_ = false;
  return 0;
}

// The open state is taken over and reset before anything can fail, so no exit leaves a
// half-finished sysex open. With nothing open it does nothing and returns 0.
int32_t SysexZeb9MixerIOGateway::FinishAndQueueSysex(bool priority) {
  SysexBufferRef buffer = openSysex_;
  openSysex_.ReleaseItem();
  const uint32_t length = openLength_;
  openLength_ = 0;
  const int32_t flagsPosition = flagsPosition_;
  flagsPosition_ = -1;
  if (!buffer) return 0;
  // A buffer that cannot be cut to size is dropped, and the command fails with it: the
  // frame would otherwise take a partial command for a complete one.
  if (buffer->Init(length, kSysexKindChecksummed, true) != 0) {
    mergedBlocks_.RemoveAllItems();
    return -1;
  }
  // The flag is used up by the sysex it is set in, while kindFiveForTrailer_ stays set until the
  // command's trailer. It has to be in the payload before FinishFraming runs.
  if (kindFiveForNextSysex_) {
    kindFiveForNextSysex_ = false;
    if (flagsPosition >= 0 && uint32_t(flagsPosition) < length) {
      buffer->GetPayload()[flagsPosition] |= kFrameCommandFlagKindFive;
    }
  }
  buffer->FinishFraming();
  if (QueueSysex(buffer, priority) != 0) {
    mergedBlocks_.RemoveAllItems();
    return -1;
  }
  return 0;
}

void SysexZeb9MixerIOGateway::NoteFrameAddress(const ControlPointAddress& frameAddress) {
  if (frameAddress[0] == 5) {
    kindFiveForNextSysex_ = true;
    kindFiveForTrailer_ = true;
  }
}

int32_t SysexZeb9MixerIOGateway::AddPendingAddress(const ControlPointAddress& frameAddress) {
  if (pendingBlocks_.HasItems()) {
    // Just the last block is tried, so addresses that arrive in sequence collapse here into one
    // block; merging across the rest of the list is left to CompactBlockQueue in FlushValueGroup.
    BlockAddressSetRef& last = pendingBlocks_.Tail();
    if (last->MergeWith(BlockAddressSet(frameAddress), true) == 0) return 0;
  }
  BlockAddressSetRef block(NewObject<BlockAddressSet>(frameAddress));
  if (!block || pendingBlocks_.AppendItem(block) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  return 0;
}

void SysexZeb9MixerIOGateway::CheckClockSkew(int32_t word) const {
  // Any negative threshold turns the check off, not just kSkewLoggingOff.
  if (skewThresholdMs_ < 0) return;
  const uint32_t stamp = uint32_t(word);
  // Shifting by 6 gives units of 64 µs; cut to 16 bits, the local time wraps about every 4.19
  // seconds (65536 * 64 µs).
  const uint16_t localTime = uint16_t(CurrentRunTimeMicros() >> 6);
  (void)ClockSkewDetector::ForSource(uint8_t(stamp >> 24)).Check(stamp, localTime, nullptr, uint32_t(skewThresholdMs_));
}

// Compacts the pending blocks and appends one entry per block to the open sysex, starting further
// ones when space runs out. The last sysex is left open so the next group can share it;
// SendControlPointCommand closes it at the end.
int32_t SysexZeb9MixerIOGateway::FlushValueGroup(const ControlPointValue* value, uint8_t target, uint8_t type,
                                                 uint16_t requestId, uint8_t flags) {
  mergedBlocks_.RemoveAllItems();
  if (CompactBlockQueue(pendingBlocks_, mergedBlocks_, false, false) != 0) {
    pendingBlocks_.RemoveAllItems();
    mergedBlocks_.RemoveAllItems();
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  pendingBlocks_.RemoveAllItems();
  // An empty group writes nothing, which makes it harmless to flush before the first address has
  // been collected.
  if (!mergedBlocks_.HasItems()) return 0;

  // Adjusting by a negative amount is its own command carrying the magnitude; computed
  // in 64 bits so the most negative int32 keeps its magnitude.
  const ControlPointValue* groupValue = value;
  if (value != nullptr && type == kFrameCommandAdjustValues && value->GetType() == kValueTypeInt32 &&
      value->GetInt32() < 0) {
    currentValue_ = *value;
    // An adjust by -5 goes out as kFrameCommandAdjustNegative with 5. For -2147483648 the
    // magnitude 2147483648 is kept as the bit pattern 0x80000000.
    currentValue_.SetInt32(int32_t(uint32_t(-int64_t(value->GetInt32()))));
    groupValue = &currentValue_;
    type = kFrameCommandAdjustNegative;
  }
  const bool priority = IsValueCommand(type);
  const int32_t word = groupValue != nullptr ? groupValue->GetAuxiliaryWord() : 0;
  const uint32_t itemBytes = groupValue != nullptr ? kSysexValueHeaderBytes + GetSysexValueSize(*groupValue) : 0;
  // A sysex opened for another type (an adjust turned negative) cannot take this group.
  if (openSysex_ && openType_ != type && FinishAndQueueSysex(IsValueCommand(openType_)) != 0) return -1;
  // A new group must write its own value even when it continues in a sysex that already holds
  // another group's.
  valueWritten_ = false;

  for (uint32_t i = 0; i < mergedBlocks_.GetNumItems(); ++i) {
    const BlockAddressSet& block = *mergedBlocks_[i];
    const bool range = block.GetCorner0() != block.GetCorner1();
    // Counts the value for each entry, even when it is already in the sysex, so the estimate can
    // be too large but not too small. A single address without value or word needs 7 + 1 = 8
    // bytes, a range with a word 14 + 1 + 5 = 20.
    const uint32_t entryBytes = kFrameAddressBytes * (range ? 2 : 1) + 1 + itemBytes +
                                (word != 0 ? kAuxiliaryWordBytes : 0);
    // With a 6-byte header, 384 bytes leave 378 for entries: 47 entries of 8 bytes fit, and the
    // 48th opens a new sysex.
    if (!openSysex_ || openSysex_->GetPayloadLength() - openLength_ < entryBytes) {
      if (openSysex_ && FinishAndQueueSysex(priority) != 0) return -1;
      // An entry too big for the usual buffer gets one of its own size: 500 entry bytes and a
      // 6-byte header open a buffer of 506.
      const uint32_t needed = entryBytes + GetCommandHeaderLength(target, type, flags);
      if (OpenSysex(needed > kMinSysexBytes ? needed : kMinSysexBytes, target, type, requestId, flags) != 0) {
        mergedBlocks_.RemoveAllItems();
        return -1;
      }
    }
    uint8_t* out = openSysex_->GetPayload() + openLength_;
    out = PutFrameAddress(out, block.GetCorner0());
    if (range) out = PutFrameAddress(out, block.GetCorner1());
    // The value follows the first address entry of its group, and later entries carry addresses
    // alone. OpenSysex clears valueWritten_, so a group that spills into another sysex repeats its
    // value there.
    if (groupValue != nullptr && !valueWritten_) {
      out += WriteValueToSysex(out, *groupValue);
      valueWritten_ = true;
    }
    // Unlike the value, the word is repeated in each entry of the group; zero stands for no word.
    if (word != 0) {
      *out++ = kEntryAuxiliaryWord;
      out = PutU32(out, uint32_t(word));
    } else {
      *out++ = kEntryEnd;
    }
    openLength_ = uint32_t(out - openSysex_->GetPayload());
  }
  mergedBlocks_.RemoveAllItems();
  if (word != 0) CheckClockSkew(word);
  return 0;
}

int32_t SysexZeb9MixerIOGateway::SendControlPointCommand(uint8_t target, uint8_t type,
                                                         const ControlPointAddressSetRef& addresses,
                                                         const ControlPointValueSetRef& values, uint16_t requestId,
                                                         uint8_t flags) {
  // A command that failed midway can leave an open sysex and pending blocks behind, so the
  // building state is cleared here. previousValue_ is not cleared, and the first comparison below
  // may see the last command's value.
  kindFiveForNextSysex_ = false;
  kindFiveForTrailer_ = false;
  flagsPosition_ = -1;
  openSysex_.ReleaseItem();
  openLength_ = 0;
  pendingBlocks_.RemoveAllItems();
  mergedBlocks_.RemoveAllItems();
  const bool priority = IsValueCommand(type);

  if (addresses) {
    MultiAddressSet flat;
    if (AddToMultiAddressSet(flat, addresses, false) != 0) return -1;

    // The count is the size of the caller's set, taken before conversion, so it includes addresses
    // that are skipped later. A subscribe to 40 addresses announces 40, 0, 0, 0, 0.
    if (!IsValueCommand(type) && target < kFirstPlaybackUnitTarget) {
      uint8_t count[kCountBodyBytes] = {kFrameSysexId0, kFrameSysexId1, kFrameCommandClass, target,
                                        kFrameCommandCountAnnouncement, uint8_t(type & 0x7F)};
      (void)PutU32(count + 6, addresses->GetSize());
      if (QueueBody(count, kCountBodyBytes, false) != 0) return -1;
    }

    ValueIteratorRef valueIterator;
    if (values && values->GetIterator(valueIterator) != 0) return -1;

    const Queue<ControlPointAddressSetRef>& members = flat.GetSubsets();
    for (uint32_t m = 0; m < members.GetNumItems(); ++m) {
      const IControlPointAddressSet& member = *members[m];
      // Without values there is nothing to pair per address, so a block is converted by its
      // corners instead of being walked. If either corner of a piece fails to convert, the whole
      // piece is skipped.
      if (!values && member.TypeCode() == kBlockAddressSetTypeCode) {
        if (SplitBlockByNamePrefix(static_cast<const BlockAddressSet&>(member), blockScratch_) != 0) return -1;
        for (uint32_t b = 0; b < blockScratch_.GetNumItems(); ++b) {
          const BlockAddressSet& block = blockScratch_[b];
          if (ConvertControlPointToFrame(block.GetCorner0(), frameAddresses_[0], nullptr, nullptr, nullptr) < 0 ||
              ConvertControlPointToFrame(block.GetCorner1(), frameAddresses_[1], nullptr, nullptr, nullptr) < 0) {
            continue;
          }
          NoteFrameAddress(frameAddresses_[0]);
          NoteFrameAddress(frameAddresses_[1]);
          BlockAddressSetRef frameBlock(NewObject<BlockAddressSet>(frameAddresses_[0], frameAddresses_[1]));
          if (!frameBlock || pendingBlocks_.AppendItem(frameBlock) != 0) {
            MSGKIT_WARN_OUT_OF_MEMORY;
            blockScratch_.RemoveAllItems();
            return -1;
          }
        }
        blockScratch_.RemoveAllItems();
        continue;
      }

      AddressIteratorRef addressIterator;
      if (member.GetIterator(addressIterator) != 0) return -1;
      for (const ControlPointAddress* address = addressIterator->GetNextAddress(); address != nullptr;
           address = addressIterator->GetNextAddress()) {
        const ControlPointValue* value = nullptr;
        if (values) {
          // The value is fetched before the address is converted, so a skipped address still uses
          // up its value and the following pairs stay aligned.
          value = valueIterator->GetNextValue();
          if (value == nullptr) break;  // the values ran out: nothing to set the rest to
        }
        if (ConvertControlPointToFrame(*address, frameAddresses_[0], value, value ? &convertedValue_ : nullptr,
                                       nullptr) < 0) {
          continue;
        }
        // The conversion builds a new value; the time-stamp word rides along with it.
        if (value != nullptr) convertedValue_.SetAuxiliaryWord(value->GetAuxiliaryWord());
        // A group ends when the value or the word changes, since a group is written with one of
        // each. For values 10, 10, 20 the third address first flushes the two pending ones with
        // 10, then starts a group that goes out with the final flush.
        if (value != nullptr && (!(convertedValue_ == previousValue_) ||
                                 convertedValue_.GetAuxiliaryWord() != previousAuxiliaryWord_)) {
          // The flush must come before previousValue_ is overwritten and before the new address is
          // added, or the pending addresses would be sent with the wrong value.
          if (FlushValueGroup(&previousValue_, target, type, requestId, flags) != 0) return -1;
          previousValue_ = convertedValue_;
          previousAuxiliaryWord_ = convertedValue_.GetAuxiliaryWord();
        }
        if (AddPendingAddress(frameAddresses_[0]) != 0) return -1;
        NoteFrameAddress(frameAddresses_[0]);
      }
    }

    // Writes the last group, which the loop leaves pending. Without values all addresses form this
    // single group.
    if (FlushValueGroup(values ? &previousValue_ : nullptr, target, type, requestId, flags) != 0) return -1;
    // Uses openType_ because the flush may have opened the sysex as a negative adjust.
    if (openSysex_ && FinishAndQueueSysex(IsValueCommand(openType_)) != 0) return -1;
    pendingBlocks_.RemoveAllItems();
  }

  // Reached only when the entries were queued without error, so a command that failed midway gets
  // no trailer. It also goes out when each address was skipped, and it carries the caller's type
  // even if groups went out as negative adjusts.
  if (!addresses || priority || type == kFrameCommandRequestValues) {
    uint8_t trailer[18];
    // The 18 bytes above are exactly the longest header. The trailer takes the same lane as the
    // entries and is queued after them.
    const uint32_t flagsPosition = WriteCommandHeader(trailer, target, type, requestId, flags);
    if (kindFiveForTrailer_) trailer[flagsPosition] |= kFrameCommandFlagKindFive;
    if (QueueBody(trailer, GetCommandHeaderLength(target, type, flags), priority) != 0) return -1;
  }
  return 0;
}

int32_t SysexZeb9MixerIOGateway::ConvertMessageToSysexes(const MessageRef& message) {
  if (!message || message->what != kMixerSendSysexDataCode) return 0;
  bool verbatim = false;
  (void)message->ReadBool("vb", verbatim);  // absent: framed here
  int32_t result = 0;
  const void* data = nullptr;
  uint32_t size = 0;
  // Item indexes run from 0 until the lookup fails; a message without "d" items queues nothing and
  // returns 0.
  for (uint32_t i = 0; message->LocateItemData("d", kRawTypeCode, i, data, &size) == 0; ++i) {
    SysexBufferRef buffer;
    if (verbatim) {
      // The item's bytes belong to the message, so a reference to it goes along with the pointer.
      buffer = NewSysexBufferFromData(Ref<RefCountable>(message), static_cast<const uint8_t*>(data), size);
    } else {
      buffer = NewSysexBuffer(size, kSysexKindChecksummed);
      if (buffer) {
        // An empty item skips the copy but is still framed and queued.
        if (size > 0) std::memcpy(buffer->GetPayload(), data, size);
        buffer->FinishFraming();
      }
    }
    // A failure is remembered but does not end the loop, so one bad item does not hold back those
    // after it.
    if (!buffer || QueueSysex(buffer, false) != 0) result = -1;
  }
  return result;
}

}  // namespace msgkit
