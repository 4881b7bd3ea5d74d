// OSCDispatchBench.cpp — decoding and dispatching OSC packets beside liblo on the same bytes (report only).
//
// Both sides get the same packet bytes in memory, look the address up among the same ten
// method names and decode the same arguments to typed values (an address blob and a
// float): ours through OSCAcceptPacket and the argument readers, liblo through
// lo_server_dispatch_data with handlers of any type string. Items are messages delivered.
#include "msgkit/util/AllocationFailure.h"
#include "osc/OSCArguments.h"
#include "osc/OSCReceiveContext.h"
#include "osc/OSCStrings.h"

#include <benchmark/benchmark.h>

#if defined(SONAVO_HAVE_LIBLO)
#include <lo/lo.h>
#endif

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Packet = std::vector<uint8_t>;

const char* const kMethodNames[] = {"go", "get", "set", "setwf", "setblock", "setblockwf",
                                    "getblock", "subscribe", "unsubscribe", "ping"};

void PutString(Packet& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
  out.resize((out.size() + 4) & ~size_t(3), 0);  // the zero and its padding
}

void PutWord(Packet& out, uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(word >> shift));
}

// "/set" (or another address) with an address blob (Input Level n) and a float.
Packet SetMessage(const std::string& address, int16_t index) {
  Packet out;
  PutString(out, address);
  PutString(out, ",bf");
  PutWord(out, 6);
  PutWord(out, 0xFF8EFFA2);                       // Input, Level
  PutWord(out, uint32_t(uint16_t(index)) << 16);  // index, padding
  PutWord(out, 0x3F000000);                       // 0.5
  return out;
}

// A bundle tagged "immediately" holding as many /set messages as a 2,048-byte datagram can.
Packet SetBundle(uint32_t* messages) {
  Packet out;
  PutString(out, "#bundle");
  PutWord(out, 0);
  PutWord(out, 1);
  *messages = 0;
  while (true) {
    const Packet element = SetMessage("/set", int16_t(*messages));
    if (out.size() + 4 + element.size() > 2048) break;
    PutWord(out, uint32_t(element.size()));
    out.insert(out.end(), element.begin(), element.end());
    ++*messages;
  }
  return out;
}

uint64_t delivered = 0;

void DecodeSet(void*, int32_t length, const uint8_t* arguments, uint64_t, uint32_t, uint16_t) {
  const uint8_t* end = arguments + length;
  const char* tags = reinterpret_cast<const char*>(arguments) + 1;
  const uint8_t* data = msgkit::DataAfterAlignedString(arguments, end, nullptr);
  if (data == nullptr) return;
  msgkit::ControlPointAddress address;
  msgkit::ControlPointValue value;
  if (tags[0] == 'b' && msgkit::ParseAddressArgument(data, end, address) == 0 &&
      msgkit::ParseValueArgument("set", tags[1], data, end, value) == 0) {
    benchmark::DoNotOptimize(address);
    benchmark::DoNotOptimize(value);
    ++delivered;
  }
}

void DecodeSetWithAddressSet(void*, int32_t length, const uint8_t* arguments, uint64_t, uint32_t, uint16_t) {
  const uint8_t* end = arguments + length;
  const char* tags = reinterpret_cast<const char*>(arguments) + 1;
  const uint8_t* data = arguments;
  const msgkit::ControlPointAddressSetRef set = msgkit::ParseAddressSetArguments("set", data, tags, end, false);
  msgkit::ControlPointValue value;
  if (set && msgkit::ParseValueArgument("set", *tags, data, end, value) == 0) {
    benchmark::DoNotOptimize(value);
    ++delivered;
  }
}

struct Ours {
  explicit Ours(msgkit::OSCMethodCallback callback) {
    root = msgkit::Ref<msgkit::OSCContainer>(msgkit::NewObject<msgkit::OSCContainer>());
    for (const char* name : kMethodNames) (void)root->AddMethod(name, "", callback, nullptr);
    context = msgkit::NewOSCReceiveContext();
  }
  // The bytes wait in a receive buffer, as liblo's are handed over in memory.
  void Load(const Packet& packet) {
    buffer = msgkit::AllocateOSCPacketBuffer(int32_t(packet.size()), 0x7F000001, 9000);
    memcpy(buffer->GetData(), packet.data(), packet.size());
  }
  void Dispatch() { msgkit::OSCAcceptPacket(*context, *root, buffer); }
  msgkit::OSCPacketBufferRef buffer;
  msgkit::Ref<msgkit::OSCContainer> root;
  std::unique_ptr<msgkit::OSCReceiveContext> context;
};

void RunOurs(benchmark::State& state, const Packet& packet, uint32_t messages, msgkit::OSCMethodCallback callback) {
  Ours ours(callback);
  ours.Load(packet);
  delivered = 0;
  for (auto _ : state) ours.Dispatch();
  if (delivered != uint64_t(state.iterations()) * messages) state.SkipWithError("not every message was delivered");
  state.SetItemsProcessed(int64_t(delivered));
}

void BM_Ours_PlainSet(benchmark::State& state) { RunOurs(state, SetMessage("/set", 4), 1, &DecodeSet); }
BENCHMARK(BM_Ours_PlainSet);

void BM_Ours_PlainSetAsAddressSet(benchmark::State& state) {
  RunOurs(state, SetMessage("/set", 4), 1, &DecodeSetWithAddressSet);
}
BENCHMARK(BM_Ours_PlainSetAsAddressSet);

void BM_Ours_SetBundle(benchmark::State& state) {
  uint32_t messages = 0;
  const Packet bundle = SetBundle(&messages);
  RunOurs(state, bundle, messages, &DecodeSet);
  state.counters["bundle_bytes"] = double(bundle.size());
}
BENCHMARK(BM_Ours_SetBundle);

// Patterns: the one every method matches, and the costliest we could find for a name of
// this table (stars between lists of overlapping alternatives, ending in a miss).
void BM_Ours_PatternStar(benchmark::State& state) { RunOurs(state, SetMessage("/se*", 4), 4, &DecodeSet); }
BENCHMARK(BM_Ours_PatternStar);

const char kWorstPattern[] = "/*{s,se,set}*{e,et,t}*{b,bl,blo}*{c,ck,k}*{w,wf}*f*x";
void BM_Ours_WorstPattern(benchmark::State& state) {
  Ours ours(&DecodeSet);
  ours.Load(SetMessage(kWorstPattern, 4));
  for (auto _ : state) ours.Dispatch();
  state.SetItemsProcessed(int64_t(state.iterations()));  // lookups: the pattern matches nothing
}
BENCHMARK(BM_Ours_WorstPattern);

#if defined(SONAVO_HAVE_LIBLO)

int LibloDecodeSet(const char*, const char* types, lo_arg** argv, int argc, lo_message, void*) {
  if (argc == 2 && types[0] == 'b' && types[1] == 'f') {
    benchmark::DoNotOptimize(lo_blob_dataptr(reinterpret_cast<lo_blob>(argv[0])));
    benchmark::DoNotOptimize(argv[1]->f);
    ++delivered;
  }
  return 0;
}

void LibloError(int, const char*, const char*) {}

struct Liblo {
  Liblo() {
    server = lo_server_new(nullptr, &LibloError);
    for (const char* name : kMethodNames) {
      const std::string path = std::string("/") + name;
      lo_server_add_method(server, path.c_str(), nullptr, &LibloDecodeSet, nullptr);
    }
  }
  ~Liblo() {
    if (server != nullptr) lo_server_free(server);
  }
  lo_server server = nullptr;
};

void RunLiblo(benchmark::State& state, Packet packet, uint32_t messages) {
  Liblo liblo;
  if (liblo.server == nullptr) {
    state.SkipWithError("liblo server could not be made");
    return;
  }
  delivered = 0;
  for (auto _ : state) lo_server_dispatch_data(liblo.server, packet.data(), packet.size());
  if (delivered != uint64_t(state.iterations()) * messages) state.SkipWithError("not every message was delivered");
  state.SetItemsProcessed(int64_t(delivered));
}

void BM_Liblo_PlainSet(benchmark::State& state) { RunLiblo(state, SetMessage("/set", 4), 1); }
BENCHMARK(BM_Liblo_PlainSet);

void BM_Liblo_SetBundle(benchmark::State& state) {
  uint32_t messages = 0;
  const Packet bundle = SetBundle(&messages);
  RunLiblo(state, bundle, messages);
  state.counters["bundle_bytes"] = double(bundle.size());
}
BENCHMARK(BM_Liblo_SetBundle);

void BM_Liblo_PatternStar(benchmark::State& state) { RunLiblo(state, SetMessage("/se*", 4), 4); }
BENCHMARK(BM_Liblo_PatternStar);

void BM_Liblo_WorstPattern(benchmark::State& state) {
  Liblo liblo;
  Packet packet = SetMessage(kWorstPattern, 4);
  for (auto _ : state) lo_server_dispatch_data(liblo.server, packet.data(), packet.size());
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_Liblo_WorstPattern);

#endif

}  // namespace
