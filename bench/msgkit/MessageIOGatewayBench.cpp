// MessageIOGatewayBench.cpp — framed messages over a loopback TCP pair, plain and Enc5, beside raw send/recv.
#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

// Times batches of 64 equal Messages over one loopback connection, either through a pair of
// gateways or as bare bytes, so that the two rates can be set side by side. One thread plays both
// ends: each round writes what the socket will take and then reads what has arrived, which is why
// both ends must be non-blocking. RunGateway and RunRaw share the connection set-up and the sample
// Message, and both report body bytes only, leaving out the raw frame's 8 extra.
constexpr int kMessagesPerIteration = 64;

// A connected TCP pair on 127.0.0.1, both ends non-blocking.
struct LoopbackPair {
  LoopbackPair() {
    uint16_t port = 0;
    const int32_t listener = CreateListeningSocket(0, 1, &port, kLoopbackIPAddress);
    // Connecting before accepting works on one thread because the kernel completes the handshake
    // for a listening socket by itself.
    a = ConnectToAddress(kLoopbackIPAddress, port);
    b = AcceptConnection(listener);
    CloseSocketDescriptor(listener);
    (void)SetSocketBlocking(a, false);
    (void)SetSocketBlocking(b, false);
  }
  bool Ok() const { return a >= 0 && b >= 0; }
  int32_t a = -1, b = -1;
};

// Text that compresses about as well as real control data: words from a small vocabulary.
std::string SampleText(size_t n) {
  static const char* const kWords[] = {"fader", "level", "mute", "cue ", "scene", "bus", "gain", "-12.5", "on", "off"};
  std::string text;
  // A fixed non-zero seed gives the same text on each run; this shift-and-xor generator would stay
  // at 0 if started there.
  uint32_t x = 2463534242u;
  while (text.size() < n) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    text += kWords[x % 10];
    text += ' ';
  }
  text.resize(n);
  return text;
}

// A Message whose flattened form is close to `bodyBytes`.
MessageRef SampleMessage(uint32_t bodyBytes) {
  MessageRef m = ObtainMessageFromPool(0x73746174);
  // Taken off the text length to land near bodyBytes. If the empty Message took 12 bytes, overhead
  // would be 44 and a request for 64 would get 20 characters. A request at or below the overhead
  // gets 1 character, which keeps the unsigned subtraction from wrapping.
  const uint32_t overhead = m->FlattenedSize() + 32;
  (void)m->AppendString("data", SampleText(bodyBytes > overhead ? bodyBytes - overhead : 1).c_str());
  return m;
}

class CountingReceiver : public AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const MessageRef&, void*) override { ++count; }
  int count = 0;
};

void RunGateway(benchmark::State& state, uint32_t encoding) {
  LoopbackPair pair;
  if (!pair.Ok()) {
    state.SkipWithError("no loopback pair");
    return;
  }
  MessageIOGatewayRef sender(NewObject<MessageIOGateway>(encoding));
  MessageIOGatewayRef receiver(NewObject<MessageIOGateway>());
  sender->ReplaceDataIO(DataIORef(NewObject<TCPSocketDataIO>(pair.a, false)));
  receiver->ReplaceDataIO(DataIORef(NewObject<TCPSocketDataIO>(pair.b, false)));
  const MessageRef message = SampleMessage(static_cast<uint32_t>(state.range(0)));
  CountingReceiver counter;
  for (auto _ : state) {
    for (int i = 0; i < kMessagesPerIteration; ++i) (void)sender->QueueMessage(message);
    counter.count = 0;
    // Writing and reading alternate because the largest batch, 64 times 64 KiB or about 4 MiB,
    // need not fit in the socket buffers: finishing all writes first could wait for ever on data
    // this same thread has yet to read.
    while (counter.count < kMessagesPerIteration) {
      if (sender->HasPendingOutput() && sender->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit) < 0) break;
      if (receiver->ReceiveMessages(counter, AbstractMessageIOGateway::kNoByteLimit) < 0) break;
    }
    if (counter.count < kMessagesPerIteration) {
      state.SkipWithError("gateway failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kMessagesPerIteration);
  state.SetBytesProcessed(state.iterations() * kMessagesPerIteration * int64_t{message->FlattenedSize()});
}

void BM_MessageIOGateway_Plain(benchmark::State& state) { RunGateway(state, MessageIOGateway::kEncodingPlain); }
void BM_MessageIOGateway_Enc5(benchmark::State& state) { RunGateway(state, MessageIOGateway::kEncodingPlain + 5); }

// The same frame bytes moved with one send() per frame, received either per frame (one
// recv() of exactly the frame) or in bulk (recv() into a large buffer): what the framing
// costs is the difference.
void RunRaw(benchmark::State& state, bool perFrame) {
  LoopbackPair pair;
  if (!pair.Ok()) {
    state.SkipWithError("no loopback pair");
    return;
  }
  const MessageRef message = SampleMessage(static_cast<uint32_t>(state.range(0)));
  // The first 8 bytes stay zero and only add to the size.
  std::vector<uint8_t> frame(8 + message->FlattenedSize());
  message->Flatten(frame.data() + 8);
  std::vector<uint8_t> inbox(256 * 1024);
  const int64_t total = int64_t{kMessagesPerIteration} * static_cast<int64_t>(frame.size());
  for (auto _ : state) {
    int sent = 0;
    // Position within the current frame; it outlives a short send, so the next round resumes
    // mid-frame.
    uint32_t offset = 0;
    int64_t received = 0;
    while (received < total) {
      while (sent < kMessagesPerIteration) {
        const int32_t n = SendSocketData(pair.a, frame.data() + offset, static_cast<uint32_t>(frame.size()) - offset,
                                         false);
        if (n <= 0) break;
        offset += static_cast<uint32_t>(n);
        if (offset == frame.size()) {
          offset = 0;
          ++sent;
        }
      }
      // Per frame, a read never asks past the current frame's end: with 100-byte frames and 250
      // bytes received, 250 % 100 is 50, so 50 are wanted; at 200 it is a full 100. The inbox must
      // therefore hold at least one whole frame.
      const uint32_t want = perFrame ? static_cast<uint32_t>(frame.size() - received % frame.size())
                                     : static_cast<uint32_t>(inbox.size());
      const int32_t n = ReceiveSocketData(pair.b, inbox.data(), want, false);
      if (n < 0) break;
      received += n;
    }
    if (received < total) {
      state.SkipWithError("raw transfer failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kMessagesPerIteration);
  state.SetBytesProcessed(state.iterations() * kMessagesPerIteration * int64_t{message->FlattenedSize()});
  CloseSocketDescriptor(pair.a);
  CloseSocketDescriptor(pair.b);
}

void BM_RawSocket_SendRecvPerFrame(benchmark::State& state) { RunRaw(state, true); }
void BM_RawSocket_SendRecvBulk(benchmark::State& state) { RunRaw(state, false); }

BENCHMARK(BM_RawSocket_SendRecvPerFrame)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_RawSocket_SendRecvBulk)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_MessageIOGateway_Plain)->Arg(64)->Arg(1024)->Arg(65536);
BENCHMARK(BM_MessageIOGateway_Enc5)->Arg(64)->Arg(1024)->Arg(65536);

}  // namespace
}  // namespace msgkit
