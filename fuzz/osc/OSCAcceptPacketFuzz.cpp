// OSCAcceptPacketFuzz.cpp — outside OSC packets through the checks, bundles, aliases and the time-tag queue.
#include "support/FuzzSetup.h"
#include "msgkit/util/AllocationFailure.h"
#include "osc/OSCReceiveContext.h"
#include "osc/OSCTimeTag.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The packet being dispatched: every method must get argument bytes inside it.
const uint8_t* packetStart = nullptr;
const uint8_t* packetEnd = nullptr;
uint32_t calls = 0;

void RecordCall(void*, int32_t argumentsLength, const uint8_t* arguments, uint64_t, uint32_t, uint16_t) {
  ++calls;
  if (argumentsLength < 0 || arguments < packetStart || arguments + argumentsLength > packetEnd) abort();
  volatile uint8_t sink = 0;
  for (int32_t i = 0; i < argumentsLength; ++i) sink = sink ^ arguments[i];  // ASan checks every byte
}

msgkit::OSCContainer& Root() {
  static msgkit::Ref<msgkit::OSCContainer> root;
  if (!root) {
    root = msgkit::Ref<msgkit::OSCContainer>(msgkit::NewObject<msgkit::OSCContainer>());
    for (const char* name : {"go", "get", "set", "setwf", "setblock", "setblockwf", "getblock", "subscribe",
                             "unsubscribe", "ping"}) {
      (void)root->AddMethod(name, "", &RecordCall, nullptr);
    }
  }
  return *root;
}

uint64_t FixedWallClock() { return 0xE000000000000000ULL; }
uint64_t FixedRunClock() { return 100000000; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  (void)Root();
  return 0;
}

// Input: one flags byte (bit 0: define aliases; bits 1-2: how the queue is drained), then
// the packet (at most 2,048 bytes, as a datagram would be).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size - 1 > size_t(msgkit::kOSCPacketBufferSize)) return 0;
  const uint8_t flags = data[0];
  std::unique_ptr<msgkit::OSCReceiveContext> context = msgkit::NewOSCReceiveContext();
  if (!context) return 0;
  context->SetClocks(&FixedRunClock, &FixedWallClock);
  if (flags & 1) {
    (void)context->SetAddressAlias("fader1", "set");
    (void)context->SetAddressAlias("a", "b");
    (void)context->SetAddressAlias("b", "a");
    (void)context->SetAddressAlias("x", "x.x");
    (void)context->SetAddressAlias("mute", "null");
    (void)context->SetAddressAlias("/g", "go");
  }
  msgkit::OSCPacketBufferRef packet = msgkit::AllocateOSCPacketBuffer(int32_t(size - 1), 0x7F000001, 9000);
  if (!packet) return 0;
  memcpy(packet->GetData(), data + 1, size - 1);
  packetStart = packet->GetData();
  packetEnd = packetStart + size - 1;
  msgkit::OSCAcceptPacket(*context, Root(), packet);
  // Later tags wait; move the time so that everything runs, in steps or at once.
  const uint64_t later = (flags & 2) ? FixedWallClock() + (uint64_t(30) << 32) : msgkit::OSCTimeTagBiggestPossible();
  msgkit::OSCInvokeAllReadyMessages(*context, Root(), later);
  if (flags & 4) msgkit::OSCInvokeAllReadyMessages(*context, Root(), msgkit::OSCTimeTagBiggestPossible());
  if (context->GetNumQueuedItems() == 0 && context->GetNumQueuedBytes() != 0) abort();
  if (!(flags & 2) || (flags & 4)) {
    if (context->GetNumQueuedItems() != 0) abort();  // everything was due
  }
  return 0;
}
