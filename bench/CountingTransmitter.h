// CountingTransmitter.h — a gateway chain's output into memory: counts the messages a chain sends and lets them go.
#pragma once

#include "automation/INetworkTransmitter.h"
#include "msgkit/message/Message.h"

#include <cstdint>

namespace msgkit_bench {

/// Takes each message as a connection's queue would and lets it go once written: it keeps
/// only the count and the last one, so messages return to their pool as they do behind a
/// real connection. With `countBytes` it also adds up their flattened sizes.
class CountingTransmitter : public msgkit::INetworkTransmitter {
 public:
  uint64_t sent = 0;
  uint64_t bytes = 0;
  bool countBytes = false;
  msgkit::MessageRef last;
  [[nodiscard]] int32_t SendMessageToConnection(const msgkit::MessageRef& message, int32_t) override {
    ++sent;
    if (countBytes) bytes += message->FlattenedSize();
    last = message;
    return 0;
  }
  [[nodiscard]] bool IsReadyForOutput(int32_t) override { return true; }
};

}  // namespace msgkit_bench
