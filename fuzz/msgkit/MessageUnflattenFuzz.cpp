// MessageUnflattenFuzz.cpp — outside bytes through Message::Unflatten, then back out again.
#include "support/FuzzSetup.h"
#include "msgkit/message/Message.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/ObjectPool.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {


std::vector<uint8_t> Flattened(const msgkit::Message& message) {
  std::vector<uint8_t> bytes(message.FlattenedSize());
  message.Flatten(bytes.data());
  return bytes;
}

void ReadAndCheck(const uint8_t* data, size_t size) {
  msgkit::MessageRef message = msgkit::ObtainMessageFromPool();
  if (!message) return;
  if (message->Unflatten(data, uint32_t(size)) != 0) {
    // Whatever a refusal leaves behind must still be safe to use.
    (void)message->FlattenedSize();
    return;
  }

  // What was read writes out in a form that reads back to exactly the same bytes.
  const std::vector<uint8_t> once = Flattened(*message);
  msgkit::MessageRef again = msgkit::ObtainMessageFromPool();
  if (!again) return;
  if (again->Unflatten(once.data(), uint32_t(once.size())) != 0) abort();
  if (Flattened(*again) != once) abort();

  // Read again into a message that held a tree already, and into one back from the pool:
  // what their emptied slots kept must not show.
  if (again->Unflatten(data, uint32_t(size)) != 0 || Flattened(*again) != once) abort();
  again = msgkit::MessageRef();
  again = msgkit::ObtainMessageFromPool();
  if (again && (again->Unflatten(data, uint32_t(size)) != 0 || Flattened(*again) != once)) abort();

  // A copy writes the same bytes; the description walks every value.
  msgkit::MessageRef copy = msgkit::ObtainMessageCopyFromPool(*message);
  if (copy && Flattened(*copy) != once) abort();
  const msgkit::String description = message->PrintToString(true, 0);
  if (strlen(description.Cstr()) != description.Length()) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ReadAndCheck(data, size);
  // Pooled spares are poisoned, which hides the pointers they hold from the leak checks
  // libFuzzer runs between inputs: empty every pool, so what stays allocated is a leak.
  msgkit::FlushAllObjectPools();
  return 0;
}
