// INetworkDataGenerator.h — the source of coalesced output that a transmitter pulls when it is ready.
#pragma once

namespace msgkit {

/// Holds output back until the transmitter can take it: a transmitter that was not
/// ready calls GeneratePendingData when it becomes ready and HasPendingData is true.
/// Thread of the gateway chain.
class INetworkDataGenerator {
 public:
  INetworkDataGenerator() = default;
  INetworkDataGenerator(const INetworkDataGenerator&) = delete;
  INetworkDataGenerator& operator=(const INetworkDataGenerator&) = delete;
  virtual ~INetworkDataGenerator() = default;

  [[nodiscard]] virtual bool HasPendingData() const = 0;
  /// Sends what is pending.
  virtual void GeneratePendingData() = 0;
};

}  // namespace msgkit
