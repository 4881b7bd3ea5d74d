// CountingTransmitter.h — a gateway chain's output into memory: counts the messages a chain sends and drops them.
#pragma once

#include "automation/INetworkTransmitter.h"
#include "msgkit/message/Message.h"

#include <cstdint>

namespace msgkit_bench {

/// Takes each message as a connection's queue would and lets it go at once, so messages
/// return to their pool as they do behind a real connection; keeps only the count.
class CountingTransmitter : public msgkit::INetworkTransmitter {
 public:
  uint64_t sent = 0;
  [[nodiscard]] int32_t SendMessageToConnection(const msgkit::MessageRef&, int32_t) override {
    ++sent;
    return 0;
  }
  [[nodiscard]] bool IsReadyForOutput(int32_t) override { return true; }
};

}  // namespace msgkit_bench
