// ArgumentLineFuzz.cpp — feeds outside text to the argument-line, argument-file, time and escape parsers.
#include "support/FuzzSetup.h"
#include "msgkit/message/Message.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/ObjectPool.h"
#include "msgkit/util/String.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {


void ParseEverything(const uint8_t* data, size_t size) {
  const msgkit::String text(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));

  msgkit::Message lineArgs;
  (void)msgkit::ParseArgumentLine(text, lineArgs);  // any result is fine; no crash, no hang

  // The same bytes as an argument file (zero bytes and all), with nested blocks.
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "r");
  if (file != nullptr) {
    msgkit::Message fileArgs;
    (void)msgkit::ParseArgumentFile(file, fileArgs);
    fclose(file);
  }

  msgkit::String stripped(text);
  msgkit::StripAnsiEscapes(stripped);
  if (strstr(stripped.Cstr(), "\x1b[") != nullptr) __builtin_trap();  // a sequence survived

  (void)msgkit::ParseTimeString(text, msgkit::kTimeTypeUtc);
  (void)msgkit::ParseTimeString(text, msgkit::kTimeTypeLocal);
  (void)msgkit::ParseSignedInt64(text.Cstr());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ParseEverything(data, size);
  // Spare pooled objects are poisoned, which hides what they own from the leak checker
  // between inputs: once every Message of this input is gone, give them back to the heap.
  msgkit::FlushAllObjectPools();
  return 0;
}
