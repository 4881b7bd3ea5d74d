// MeterDatagramFuzz.cpp — "MT" metering datagrams from outside: decode safely into subscribed meters.
#include "support/FuzzSetup.h"

#include "automation/UDPBroadcastUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/ListAddressSet.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

using msgkit::ControlPointAddress;
namespace component = msgkit::component;

// Meters of four categories at both ends and inside the index range.
const int16_t kIndices[] = {0, 1, 2, 7, 100, 255, 256, 510, 511};

ControlPointAddress Meter(int16_t c0, int16_t c1, int16_t index) {
  return c1 == component::kMeter ? ControlPointAddress(c0, c1, index)
                                 : ControlPointAddress(c0, c1, component::kMeter, index);
}

// Checks every value it is told, and from inside some notifications drops or takes
// back a meter, as a widget closing on a meter change would.
class MeterChecker : public msgkit::IControlPointValueSubscriber {
 public:
  explicit MeterChecker(msgkit::UDPBroadcastUpdateGateway* gateway) : IControlPointValueSubscriber(gateway) {}
  void ControlPointValueUpdated(const ControlPointAddress& address, const msgkit::ControlPointValue& value) override {
    const float f = value.GetFloat(-1000.0f);
    if (!std::isfinite(f) || f < -90.0f || f > 127.0f) abort();
    if ((int32_t(f) & 7) == 3) {
      msgkit::ListAddressSet one;
      (void)one.GetAddresses().AppendItem(address);
      (void)GetGateway()->RemoveMixerSubscription(one, this);
    }
  }
};

void Subscribe(msgkit::UDPBroadcastUpdateGateway& gateway, MeterChecker& checker) {
  msgkit::ListAddressSet set;
  for (int16_t c0 : {component::kInput, component::kOutput}) {
    for (int16_t c1 : {component::kMeter, component::kDynamics}) {
      for (int16_t index : kIndices) (void)set.GetAddresses().AppendItem(Meter(c0, c1, index));
    }
  }
  if (gateway.AddMixerSubscription(set, &checker) != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const msgkit::UDPBroadcastUpdateGatewayRef gateway(msgkit::NewObject<msgkit::UDPBroadcastUpdateGateway>());
  if (!gateway) return 0;
  MeterChecker checker(gateway.GetItem());
  Subscribe(*gateway, checker);
  // The input twice in one burst under its own slot, then cut at its middle under
  // another slot: replacement by slot and truncated sections both get exercised.
  const uint32_t length = uint32_t(size);
  gateway->HandleMeteringPacket(msgkit::ObtainByteBufferFromPool(length, data));
  gateway->HandleMeteringPacket(msgkit::ObtainByteBufferFromPool(length, data));
  if (length > 6) {
    msgkit::ByteBufferRef half = msgkit::ObtainByteBufferFromPool(length / 2 + 3, data);
    if (half) half->GetBuffer()[4] = uint8_t(data[4] + 1);
    gateway->HandleMeteringPacket(half);
  }
  gateway->HandleMeteringPacket(msgkit::ByteBufferRef());
  if (gateway->GetNumKeptPackets() != 0) abort();
  // Once more after some meters left inside the first decode.
  Subscribe(*gateway, checker);
  gateway->DecodeMeteringPacket(data, length);
  checker.SetGateway(nullptr);
  if (gateway->GetNumBlocks() != 0) abort();
  return 0;
}
