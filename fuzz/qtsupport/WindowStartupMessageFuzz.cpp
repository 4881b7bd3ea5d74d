// WindowStartupMessageFuzz.cpp — a window child's standard input through the start-up message decoder, then back out.
#include "support/FuzzSetup.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/ObjectPool.h"
#include "qtsupport/WindowStartupMessage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  {
    msgkit::Message state;
    bool visible = false;
    if (msgkit::DecodeWindowStartupMessage(data, uint32_t(size), state, visible) == 0) {
      // What decoded must encode to letters that decode to the same message and flag.
      const msgkit::ByteBufferRef again = msgkit::EncodeWindowStartupMessage(state, visible);
      if (!again) return 0;
      msgkit::Message second;
      bool secondVisible = !visible;
      if (msgkit::DecodeWindowStartupMessage(again->GetBuffer(), again->GetNumBytes(), second, secondVisible) != 0) abort();
      if (!(second == state) || secondVisible != visible) abort();
    }
  }
  msgkit::FlushAllObjectPools();
  return 0;
}
