// ListValueSetBench.cpp — a 512-value update flattened and restored as list and block forms, beside msgpack.
#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/BlockAddressSet.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/ValueSetFactory.h"
#include "msgkit/message/Message.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#if defined(SONAVO_HAVE_MSGPACK)
#include <msgpack.hpp>
#endif

namespace msgkit {
namespace {

// Measures building, flattening and restoring an update Message, and packing and unpacking the
// same pairs with msgpack. Each benchmark makes one Update before its timed loop. BuildUpdate then
// turns it into a Message, on every pass when flattening but only once when unflattening, where
// the bytes are the input. Labels and byte counters let the sizes be compared next to the times.
// The msgpack half is compiled only when SONAVO_HAVE_MSGPACK is defined.
constexpr int16_t kValueCount = 512;
constexpr int16_t kInput = -100;
constexpr int16_t kLevel = -90;

// Only the middle component varies, so the addresses run from (-100, 0, -90) to (-100, 511, -90)
// without a gap, which lets a single block stand for them all.
ControlPointAddress AddressOf(int16_t i) { return ControlPointAddress(kInput, i, kLevel); }

// Range 0: distinct float levels; range 1: one level for every address (runs of
// repeat bytes). The addresses go as a list ("csi1") or as one block ("csi2").
struct Update {
  ListAddressSet list;
  // The corners come from the same function as the list entries, so both forms name the same
  // addresses.
  BlockAddressSet block{AddressOf(0), AddressOf(kValueCount - 1)};
  ListValueSet values;

  explicit Update(bool equalValues) {
    // Address i and value i are appended in the same pass because the two sets are paired by
    // position alone. Distinct levels run from 0.0 at i = 0 to 1.0 at i = 511; the divisor is
    // kValueCount - 1 written out, so both must change together.
    for (int16_t i = 0; i < kValueCount; ++i) {
      (void)list.GetAddresses().AppendItem(AddressOf(i));
      (void)values.GetValues().AppendItem(ControlPointValue(equalValues ? 0.5f : float(i) / 511.0f));
    }
  }
  const IControlPointAddressSet& Addresses(bool asBlock) const {
    // The cast gives both arms the interface type; without it the conditional has no common type.
    // The result refers to a member and is valid only as long as this Update.
    return asBlock ? static_cast<const IControlPointAddressSet&>(block) : list;
  }
};

const char* FormName(bool asBlock, bool equalValues) {
  if (asBlock) return equalValues ? "block, equal values" : "block, distinct values";
  return equalValues ? "list, equal values" : "list, distinct values";
}

// The protocol form: the address set archived under "a", the value set under "v".
MessageRef BuildUpdate(const Update& update, bool asBlock) {
  MessageRef message = ObtainMessageFromPool(MakeTypeCode("mxup"));
  MessageRef a = ObtainMessageFromPool();
  MessageRef v = ObtainMessageFromPool();
  if (!message || !a || !v) return MessageRef();
  // A failed save or append yields an empty ref, not a Message holding just one of the sets.
  if (update.Addresses(asBlock).SaveToMessage(*a) != 0 || update.values.SaveToMessage(*v) != 0) return MessageRef();
  if (message->AppendMessage("a", a) != 0 || message->AppendMessage("v", v) != 0) return MessageRef();
  return message;
}

void BM_ListValueSet_FlattenUpdate(benchmark::State& state) {
  const bool asBlock = state.range(0) != 0;
  const bool equalValues = state.range(1) != 0;
  const Update update(equalValues);
  std::vector<uint8_t> bytes;
  for (auto _ : state) {
    MessageRef message = BuildUpdate(update, asBlock);
    // The vector lives outside the loop, so passes after the first reuse its storage and the
    // timing covers building and flattening.
    bytes.resize(message->FlattenedSize());
    message->Flatten(bytes.data());
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetLabel(FormName(asBlock, equalValues));
  state.counters["bytes"] = double(bytes.size());
  state.counters["bytes_per_value"] = double(bytes.size()) / kValueCount;
  // The value set's own flattened size, without the addresses or the enclosing Message that
  // bytes_per_value includes.
  state.counters["value_set_bytes_per_value"] = double(update.values.FlattenedSize()) / kValueCount;
  state.SetItemsProcessed(int64_t(state.iterations()) * kValueCount);
}
// Four runs; for example, arguments 1 and 0 give "block, distinct values".
BENCHMARK(BM_ListValueSet_FlattenUpdate)->ArgsProduct({{0, 1}, {0, 1}});

void BM_ListValueSet_UnflattenUpdate(benchmark::State& state) {
  const bool asBlock = state.range(0) != 0;
  const bool equalValues = state.range(1) != 0;
  const Update update(equalValues);
  MessageRef sent = BuildUpdate(update, asBlock);
  std::vector<uint8_t> bytes(sent->FlattenedSize());
  sent->Flatten(bytes.data());
  for (auto _ : state) {
    // As a receiver does: the Message, then both sets through their factories, then
    // the pairs walked once.
    Message received;
    if (received.Unflatten(bytes.data(), uint32_t(bytes.size())) != 0) {
      state.SkipWithError("unflatten failed");
      return;
    }
    MessageRef a, v;
    (void)received.ReadMessage("a", 0, a);
    (void)received.ReadMessage("v", 0, v);
    ControlPointAddressSetRef addresses = GetControlPointAddressSetFactory().GetControlPointAddressSet(*a);
    ControlPointValueSetRef values = GetControlPointValueSetFactory().GetControlPointValueSet(*v);
    AddressIteratorRef ai;
    ValueIteratorRef vi;
    if (!addresses || !values || addresses->GetIterator(ai) != 0 || values->GetIterator(vi) != 0) {
      state.SkipWithError("restore failed");
      return;
    }
    float sum = 0;
    // The address iterator alone ends the loop and the value iterator moves in step, so there must
    // be at least as many values as addresses.
    for (const ControlPointAddress* p = ai->GetNextAddress(); p != nullptr; p = ai->GetNextAddress()) {
      sum += vi->GetNextValue()->GetFloat();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetLabel(FormName(asBlock, equalValues));
  state.counters["bytes"] = double(bytes.size());
  state.SetItemsProcessed(int64_t(state.iterations()) * kValueCount);
}
BENCHMARK(BM_ListValueSet_UnflattenUpdate)->ArgsProduct({{0, 1}, {0, 1}});

#if defined(SONAVO_HAVE_MSGPACK)
// The same (address, value) pairs in msgpack: an array of [components up to the last
// non-zero one, value] pairs.
void PackPairs(const Update& update, msgpack::packer<msgpack::sbuffer>& pk) {
  pk.pack_array(kValueCount);
  for (int16_t i = 0; i < kValueCount; ++i) {
    const ControlPointAddress& address = update.list.GetAddresses()[i];
    // The last component is -90, so all three are packed for every address, even at i = 0 where
    // the middle one is zero.
    const uint32_t used = address.GetUsedLength();
    pk.pack_array(2);
    pk.pack_array(used);
    for (uint32_t c = 0; c < used; ++c) pk.pack(address[c]);
    pk.pack(update.values.GetValues()[i].GetFloat());
  }
}

void BM_Msgpack_PackPairs(benchmark::State& state) {
  const bool equalValues = state.range(0) != 0;
  const Update update(equalValues);
  msgpack::sbuffer buffer;
  for (auto _ : state) {
    // Without this each pass would append to the previous one and the byte counters would grow
    // with the iteration count.
    buffer.clear();
    msgpack::packer<msgpack::sbuffer> pk(buffer);
    PackPairs(update, pk);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetLabel(equalValues ? "equal values" : "distinct values");
  state.counters["bytes"] = double(buffer.size());
  state.counters["bytes_per_value"] = double(buffer.size()) / kValueCount;
  state.SetItemsProcessed(int64_t(state.iterations()) * kValueCount);
}
BENCHMARK(BM_Msgpack_PackPairs)->Arg(0)->Arg(1);

void BM_Msgpack_UnpackPairs(benchmark::State& state) {
  const bool equalValues = state.range(0) != 0;
  const Update update(equalValues);
  msgpack::sbuffer buffer;
  msgpack::packer<msgpack::sbuffer> pk(buffer);
  PackPairs(update, pk);
  for (auto _ : state) {
    msgpack::object_handle handle = msgpack::unpack(buffer.data(), buffer.size());
    // The handle owns the unpacked objects, so it must outlive this reference.
    const msgpack::object& pairs = handle.get();
    float sum = 0;
    // Element 1 of each pair is the level; the shape goes unchecked because PackPairs wrote these
    // bytes above.
    for (uint32_t k = 0; k < pairs.via.array.size; ++k) sum += pairs.via.array.ptr[k].via.array.ptr[1].as<float>();
    benchmark::DoNotOptimize(sum);
  }
  state.SetLabel(equalValues ? "equal values" : "distinct values");
  state.counters["bytes"] = double(buffer.size());
  state.SetItemsProcessed(int64_t(state.iterations()) * kValueCount);
}
BENCHMARK(BM_Msgpack_UnpackPairs)->Arg(0)->Arg(1);
#endif

}  // namespace
}  // namespace msgkit
