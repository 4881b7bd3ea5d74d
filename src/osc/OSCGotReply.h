// OSCGotReply.h — "/got" replies: address/value pairs split over messages of bounded size.
#pragma once

#include "controlpoints/IControlPointAddressSet.h"
#include "controlpoints/IControlPointValueSet.h"
#include "msgkit/util/String.h"
#include "osc/OSCPacketBuffer.h"

#include <cstdint>

namespace msgkit {

/// Bytes of pair data one "/got" may carry, less the request tag's length.
constexpr uint32_t kGotWorkAreaBytes = 1024;
/// A new "/got" is begun before a pair when less room than this is left ...
constexpr uint32_t kGotMinRoomBytes = 256;
/// ... or when this many pair tags have been collected.
constexpr uint32_t kGotMaxCollectedTags = 127;
/// Longest request tag answered: a longer one would leave no room for pairs.
constexpr uint32_t kGotMaxRequestTagLength = kGotWorkAreaBytes - kGotMinRoomBytes;

/// Where "/got" replies go: a session's outgoing packet queue. Implemented by the OSC
/// sessions; called on their loop thread.
class IOSCGotReplyTarget {
 public:
  virtual ~IOSCGotReplyTarget() = default;
  /// Queues one "/got" (see BuildGotPacket) for the return address; 0, or -1 when no
  /// packet could be had (nothing queued).
  [[nodiscard]] virtual int32_t QueueGotPacket(const char* requestTag, const String& pairTags,
                                               const uint8_t* arguments, uint32_t argumentsLength,
                                               uint32_t returnWord, uint16_t returnPort) = 0;
};

/// One "/got" message in a pooled packet buffer with the return address: "/got", the
/// type tags ",s" + `pairTags`, the request tag, then the argument bytes, each string
/// zero-padded to a multiple of 4. Null when out of memory or when it would not fit
/// (both logged).
[[nodiscard]] OSCPacketBufferRef BuildGotPacket(const char* requestTag, const String& pairTags,
                                                const uint8_t* arguments, uint32_t argumentsLength,
                                                uint32_t returnWord, uint16_t returnPort);

/// Answers with every (address, value) pair, walked in step until either set runs out:
/// each address as a 'b' blob, each value with its own tag, split over "/got" messages
/// that all carry `requestTag`. A pair whose address or value does not fit in the room
/// left is logged and left out. 0; -1 when a set gives no iterator (a set of more than
/// 1,048,576 addresses, or out of memory) or the request tag is longer than 768
/// characters (logged).
[[nodiscard]] int32_t SendGotReply(IOSCGotReplyTarget& target, const char* requestTag,
                                   const IControlPointAddressSet& addresses, const IControlPointValueSet& values,
                                   uint32_t returnWord, uint16_t returnPort);

}  // namespace msgkit
