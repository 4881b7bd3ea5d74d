// FlatMessageViewFuzz.cpp — outside bytes opened in place: only what Message::Unflatten takes opens, and it reads as the message does.
#include "support/FuzzSetup.h"
#include "msgkit/message/FlatMessageView.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/ObjectPool.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> Flattened(const msgkit::Message& message) {
  std::vector<uint8_t> bytes(message.FlattenedSize());
  message.Flatten(bytes.data());
  return bytes;
}

// The names an archive's walk asks for, each read in every way the view offers, down
// the sub-messages; every read must stay inside the bytes (the sanitizer checks).
void Walk(const msgkit::FlatMessageView& view, uint32_t depth) {
  static const msgkit::String kNames[] = {"values", "subval", "a", "v", "cpas", "cpvs", "__stripcps", ""};
  for (const msgkit::String& name : kNames) {
    msgkit::FlatFieldView field;
    if (!view.FindField(name, msgkit::kAnyTypeCode, field)) continue;
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    for (uint32_t i = 0; field.RawValue(i, bytes, size); ++i) {
      volatile uint8_t sum = 0;
      for (uint32_t b = 0; b < size; ++b) sum = uint8_t(sum + bytes[b]);
    }
    uint32_t position = 0;
    msgkit::FlatMessageView sub;
    while (depth < 80 && field.NextMessage(position, sub)) Walk(sub, depth + 1);
  }
}

void ReadAndCheck(const uint8_t* data, size_t size) {
  msgkit::FlatMessageView view;
  if (view.Open(data, uint32_t(size)) != 0) return;
  // Opened: Unflatten takes the same bytes, and the view reads into the same message.
  msgkit::MessageRef message = msgkit::ObtainMessageFromPool();
  msgkit::MessageRef read = msgkit::ObtainMessageFromPool();
  if (!message || !read) return;
  if (message->Unflatten(data, uint32_t(size)) != 0) abort();
  if (view.ReadInto(*read) != 0 || Flattened(*read) != Flattened(*message)) abort();
  if (view.What() != message->what) abort();
  Walk(view, 0);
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
