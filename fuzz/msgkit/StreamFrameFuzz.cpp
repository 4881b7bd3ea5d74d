// StreamFrameFuzz.cpp — outside bytes through the stream-frame reader, its zlib blocks and the text gateway.
#include "support/FuzzSetup.h"
#include "msgkit/dataio/MemoryBufferDataIO.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/iogateway/PlainTextMessageIOGateway.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/ObjectPool.h"
#include "msgkit/zlib/ZlibBlockCodec.h"

#include <cstdint>
#include <cstdlib>

namespace {


class Sink : public msgkit::AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const msgkit::MessageRef& message, void*) override {
    // Touch what arrived so a bad Message shows up under the sanitizers.
    (void)message->FlattenedSize();
    ++count;
  }
  uint32_t count = 0;
};

// Reads the whole input through `gateway`, `chunk` bytes per read (0: no per-read limit).
void Drain(msgkit::AbstractMessageIOGateway& gateway, const uint8_t* data, uint32_t size, int32_t chunk,
           uint32_t budget) {
  msgkit::Ref<msgkit::MemoryBufferDataIO> io(msgkit::NewObject<msgkit::MemoryBufferDataIO>(data, size, nullptr, 0));
  if (!io) return;
  if (chunk > 0) io->SetReadLimitPerCall(chunk);
  gateway.ReplaceDataIO(io);
  Sink sink;
  // Every call reads at least one byte or fails, so this ends.
  for (uint32_t rounds = 0; rounds <= size + 1; ++rounds) {
    if (gateway.ReceiveMessages(sink, budget) <= 0) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  // The first byte picks how the stream is cut into reads and how large bodies may be.
  const uint8_t control = data[0];
  const uint8_t* stream = data + 1;
  const uint32_t streamBytes = static_cast<uint32_t>(size - 1);
  const int32_t chunk = (control & 0x07) == 0 ? 0 : (1 << ((control & 0x07) - 1));
  const uint32_t budget = (control & 0x08) ? 7u : msgkit::AbstractMessageIOGateway::kNoByteLimit;

  msgkit::MessageIOGatewayRef gateway(msgkit::NewObject<msgkit::MessageIOGateway>());
  if (!gateway) return 0;
  gateway->SetMaxIncomingMessageSize((control & 0x10) ? 4096u : 1u << 20);
  Drain(*gateway, stream, streamBytes, chunk, budget);

  // The same bytes as one block, for a fresh codec and one that has seen a stream.
  msgkit::ZlibBlockCodec codec(6);
  codec.SetMaxExpandedBytes(1u << 20);
  (void)codec.ExpandBlock(stream, streamBytes);
  (void)codec.ExpandBlock(stream, streamBytes);

  msgkit::Ref<msgkit::PlainTextMessageIOGateway> text(msgkit::NewObject<msgkit::PlainTextMessageIOGateway>());
  if (!text) return 0;
  text->SetMaxIncomingLineBytes(1u << 16);
  Drain(*text, stream, streamBytes, chunk, budget);
  text.ReleaseItem();
  gateway.ReleaseItem();
  // Spare pooled objects are poisoned, which hides what they own from the leak checker.
  msgkit::FlushAllObjectPools();
  return 0;
}
