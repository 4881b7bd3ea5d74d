// AddressSetUnflattenFuzz.cpp — outside bytes through every address-set kind's Unflatten and the archive path.
#include "controlpoints/AddressSetFactory.h"
#include "controlpoints/IControlPointAddressSet.h"
#include "msgkit/message/Message.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Log.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

msgkit::CompleteSetupSystem* setup = nullptr;

// The first input byte picks the kind; the rest are the set's bytes.
constexpr uint32_t kKinds[] = {
    msgkit::kListAddressSetTypeCode,         msgkit::kBlockAddressSetTypeCode,
    msgkit::kTableAddressSetTypeCode,        msgkit::kMultiAddressSetTypeCode,
    msgkit::kIndexedBlockAddressSetTypeCode, msgkit::kSingleAddressSetTypeCode,
};

// Sets small enough to walk on every input; the limit itself is tested elsewhere.
constexpr uint64_t kWalkLimit = 65536;

std::vector<uint8_t> Flattened(const msgkit::IControlPointAddressSet& set) {
  std::vector<uint8_t> bytes(set.FlattenedSize());
  set.Flatten(bytes.data());
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setup = new msgkit::CompleteSetupSystem();
  // Destroyed at exit so that the object pools are emptied before the leak check.
  atexit([] { delete setup; });
  msgkit::ChangeConsoleLogLevel(msgkit::kLogNone);
  msgkit::ChangeFileLogLevel(msgkit::kLogNone);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint32_t kind = kKinds[data[0] % (sizeof(kKinds) / sizeof(kKinds[0]))];
  const uint8_t* bytes = data + 1;
  const uint32_t numBytes = uint32_t(size - 1);

  // The shared address-list decoder alone.
  msgkit::Queue<msgkit::ControlPointAddress> addresses;
  (void)msgkit::UnflattenAddressList(addresses, bytes, numBytes);

  // The archive path, as a receiving process restores a set.
  msgkit::Message archive(kind);
  msgkit::ByteBufferRef buffer = msgkit::ObtainByteBufferFromPool(numBytes, bytes);
  if (!buffer || archive.AppendFlatReference("cpas", msgkit::FlatCountableRef(buffer)) != 0) return 0;
  const msgkit::ControlPointAddressSetRef set =
      msgkit::GetControlPointAddressSetFactory().GetControlPointAddressSet(archive);
  if (!set) return 0;

  // Whatever was accepted can be sized and walked when small, and writes a form that
  // reads back into the same bytes.
  (void)set->GetSize();
  if (set->GetSize64() <= kWalkLimit) {
    msgkit::AddressIteratorRef iterator;
    if (set->GetIterator(iterator) == 0) {
      uint64_t walked = 0;
      while (iterator->GetNextAddress() != nullptr) ++walked;
      if (walked > set->GetSize64()) abort();
    }
  }
  const std::vector<uint8_t> once = Flattened(*set);
  const msgkit::ControlPointAddressSetRef again = msgkit::CreateEmptyAddressSet(kind);
  if (!again) return 0;
  if (again->Unflatten(once.data(), uint32_t(once.size())) != 0) abort();
  if (Flattened(*again) != once) abort();
  return 0;
}
