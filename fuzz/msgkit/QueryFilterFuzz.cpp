// QueryFilterFuzz.cpp — outside bytes as a filter archive: restore, test, store and restore again.
#include "support/FuzzSetup.h"
#include "msgkit/message/Message.h"
#include "msgkit/regex/QueryFilter.h"
#include "msgkit/regex/QueryFilterFactory.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/util/Log.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {


std::vector<uint8_t> Flattened(const msgkit::Message& message) {
  std::vector<uint8_t> bytes(message.FlattenedSize());
  message.Flatten(bytes.data());
  return bytes;
}

// A payload with one field of every kind under short names a fuzzer finds quickly.
msgkit::MessageRef MakePayload() {
  msgkit::MessageRef payload = msgkit::ObtainMessageFromPool(1);
  if (!payload) return payload;
  (void)payload->AppendString("s", "banana");
  (void)payload->AppendInt32("x", 5);
  (void)payload->AppendInt8("b", -3);
  (void)payload->AppendDouble("d", 2.5);
  (void)payload->AppendPoint("p", msgkit::Point(1, 2));
  (void)payload->AppendRect("r", msgkit::Rect(1, 2, 3, 4));
  (void)payload->AppendTypedData("v", "ab", 2, msgkit::kRawTypeCode);
  (void)payload->AppendMessage("m", msgkit::ObtainMessageFromPool(2));
  return payload;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  msgkit::MessageRef archive = msgkit::ObtainMessageFromPool();
  if (!archive || archive->Unflatten(data, uint32_t(size)) != 0) return 0;
  msgkit::QueryFilterRef filter = msgkit::CurrentQueryFilterFactory()->FilterFromMessage(*archive);
  if (!filter) return 0;

  // Tests never fail, whatever the payload: the archive itself is one.
  msgkit::MessageRef payload = MakePayload();
  if (payload) (void)filter->TestMessage(*payload, nullptr);
  (void)filter->TestMessage(*archive, nullptr);

  // A restored filter stores an archive that restores to a filter storing the same bytes.
  msgkit::MessageRef stored = msgkit::ObtainMessageFromPool();
  if (!stored || filter->StoreIntoMessage(*stored) != 0) return 0;
  const std::vector<uint8_t> once = Flattened(*stored);
  msgkit::QueryFilterRef again = msgkit::CurrentQueryFilterFactory()->FilterFromMessage(*stored);
  if (!again) abort();
  msgkit::MessageRef storedAgain = msgkit::ObtainMessageFromPool();
  if (!storedAgain || again->StoreIntoMessage(*storedAgain) != 0) return 0;
  if (Flattened(*storedAgain) != once) abort();
  return 0;
}
