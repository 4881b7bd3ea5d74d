// TKControlIOGateway.h — the console daemon's sysex gateway on its link to the frame link hub.
#pragma once

#include "support/TKSysexMessageIOGateway.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit {

/// What-code of a Message carrying frame sysexes: each "sysx" raw value holds the bytes
/// from the 1F 7E manufacturer bytes up to (not including) the checksum.
constexpr uint32_t kTKSysexWhat = MakeTypeCode("ssyx");
constexpr const char* kTKSysexField = "sysx";

/// Turns the hub's sysex stream into 'ssyx' Messages (checksummed 1F 7E sysexes only;
/// time code and foreign sysexes are dropped) and each "sysx" value of a queued 'ssyx'
/// Message into one framed sysex, in value order. Input is parsed in slices of 20 ms, so
/// a burst from the frame never starves the module sessions. Owned by the control session
/// (counted); loop thread only.
class TKControlIOGateway : public TKSysexMessageIOGateway {
 public:
  static constexpr uint64_t kInputSliceMicros = 20000;

  TKControlIOGateway();

  /// Kind 0 only: one 'ssyx' Message with the payload, delivered to `receiver`. -1 for
  /// other kinds or out of memory.
  [[nodiscard]] int32_t SysexToMessage(AbstractGatewayMessageReceiver& receiver, const uint8_t* payload,
                                       uint32_t length, uint32_t kind, const uint64_t* receiveTime) override;
  /// One checksummed sysex per "sysx" value; a value that cannot be framed or queued
  /// makes the result -1 while the later ones are still tried. Other Messages: nothing, 0.
  [[nodiscard]] int32_t MessageToSysexes(const MessageRef& message) override;
};

}  // namespace msgkit
