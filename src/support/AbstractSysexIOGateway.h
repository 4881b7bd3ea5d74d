// AbstractSysexIOGateway.h — a message gateway that also takes ready-framed sysex buffers.
#pragma once

#include "msgkit/iogateway/AbstractMessageIOGateway.h"
#include "support/SysexBuffer.h"

#include <cstdint>

namespace msgkit {

/// The thin base of the sysex gateways: a message gateway with a slot for queueing
/// sysex buffers directly (the frame link daemon's high-speed gateway derives from it,
/// the others from `TKSysexMessageIOGateway`). Loop thread only.
class AbstractSysexIOGateway : public AbstractMessageIOGateway {
 public:
  AbstractSysexIOGateway() = default;
  ~AbstractSysexIOGateway() override = default;

  /// Queues a framed buffer for sending, ahead of the normal ones with `priority`.
  /// 0, or -1 for a null reference or when the queue cannot grow.
  [[nodiscard]] virtual int32_t QueueSysex(const SysexBufferRef& buffer, bool priority) = 0;
};

using AbstractSysexIOGatewayRef = Ref<AbstractSysexIOGateway>;

}  // namespace msgkit
