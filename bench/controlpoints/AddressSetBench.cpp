// AddressSetBench.cpp — address-set byte forms and block iteration, in nanoseconds per address.
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"

#include <benchmark/benchmark.h>

#ifdef SONAVO_HAVE_MSGPACK
#include <msgpack.hpp>
#endif

#include <vector>

namespace {

using msgkit::ControlPointAddress;
namespace component = msgkit::component;

// A typical update: the aux send levels of 32 inputs to 16 auxes, 512 addresses.
constexpr int kUpdateAddresses = 512;

msgkit::ListAddressSet MakeUpdate() {
  msgkit::ListAddressSet set(kUpdateAddresses);
  for (int16_t input = 0; input < 32; ++input) {
    for (int16_t aux = 0; aux < 16; ++aux) {
      (void)set.GetAddresses().AppendItem(ControlPointAddress(component::kInput, component::kAux, component::kLevel, input, aux));
    }
  }
  return set;
}

const msgkit::BlockAddressSet kUpdateBlock(ControlPointAddress(component::kInput, component::kAux, component::kLevel, 0, 0),
                                           ControlPointAddress(component::kInput, component::kAux, component::kLevel, 31, 15));

void PerAddress(benchmark::State& state, int64_t addresses) {
  state.SetItemsProcessed(state.iterations() * addresses);
  // Seconds per address, shown with an SI prefix (n for nanoseconds).
  state.counters["time_per_address"] =
      benchmark::Counter(double(addresses), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ListAddressSet_Flatten(benchmark::State& state) {
  const msgkit::ListAddressSet set = MakeUpdate();
  std::vector<uint8_t> bytes(set.FlattenedSize());
  for (auto _ : state) {
    bytes.resize(set.FlattenedSize());
    set.Flatten(bytes.data());
    benchmark::DoNotOptimize(bytes.data());
  }
  PerAddress(state, kUpdateAddresses);
}
BENCHMARK(BM_ListAddressSet_Flatten);

void BM_ListAddressSet_Unflatten(benchmark::State& state) {
  const msgkit::ListAddressSet source = MakeUpdate();
  std::vector<uint8_t> bytes(source.FlattenedSize());
  source.Flatten(bytes.data());
  msgkit::ListAddressSet set;
  for (auto _ : state) {
    if (set.Unflatten(bytes.data(), uint32_t(bytes.size())) != 0) state.SkipWithError("unflatten failed");
    benchmark::DoNotOptimize(set.GetSize());
  }
  PerAddress(state, kUpdateAddresses);
}
BENCHMARK(BM_ListAddressSet_Unflatten);

void BM_BlockAddressSet_Flatten(benchmark::State& state) {
  std::vector<uint8_t> bytes(kUpdateBlock.FlattenedSize());
  for (auto _ : state) {
    bytes.resize(kUpdateBlock.FlattenedSize());
    kUpdateBlock.Flatten(bytes.data());
    benchmark::DoNotOptimize(bytes.data());
  }
  PerAddress(state, kUpdateAddresses);
}
BENCHMARK(BM_BlockAddressSet_Flatten);

void BM_BlockAddressSet_Unflatten(benchmark::State& state) {
  std::vector<uint8_t> bytes(kUpdateBlock.FlattenedSize());
  kUpdateBlock.Flatten(bytes.data());
  msgkit::BlockAddressSet set;
  for (auto _ : state) {
    if (set.Unflatten(bytes.data(), uint32_t(bytes.size())) != 0) state.SkipWithError("unflatten failed");
    benchmark::DoNotOptimize(set.GetSize());
  }
  PerAddress(state, kUpdateAddresses);
}
BENCHMARK(BM_BlockAddressSet_Unflatten);

// 100 inputs × 1000 indices: 100,000 addresses.
void BM_BlockAddressSet_Iterate(benchmark::State& state) {
  const msgkit::BlockAddressSet block(ControlPointAddress(component::kInput, component::kAux, component::kLevel, 0, 0),
                                      ControlPointAddress(component::kInput, component::kAux, component::kLevel, 99, 999));
  const int64_t size = block.GetSize();
  for (auto _ : state) {
    msgkit::AddressIteratorRef iterator;
    if (block.GetIterator(iterator) != 0) state.SkipWithError("no iterator");
    int32_t sum = 0;
    for (const ControlPointAddress* a = iterator->GetNextAddress(); a != nullptr; a = iterator->GetNextAddress()) {
      sum += (*a)[4];
    }
    benchmark::DoNotOptimize(sum);
  }
  PerAddress(state, size);
}
BENCHMARK(BM_BlockAddressSet_Iterate);

#ifdef SONAVO_HAVE_MSGPACK
// Peer: the same 512 addresses as msgpack arrays of their used components.
void BM_MsgpackPeer_PackAddresses(benchmark::State& state) {
  const msgkit::ListAddressSet set = MakeUpdate();
  msgpack::sbuffer buffer;
  for (auto _ : state) {
    buffer.clear();
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    packer.pack_array(kUpdateAddresses);
    for (uint32_t i = 0; i < set.GetSize(); ++i) {
      const ControlPointAddress& a = set.GetAddresses()[i];
      const uint32_t used = a.GetUsedLength();
      packer.pack_array(used);
      for (uint32_t c = 0; c < used; ++c) packer.pack_int16(a[c]);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  PerAddress(state, kUpdateAddresses);
}
BENCHMARK(BM_MsgpackPeer_PackAddresses);
#endif

}  // namespace
