// LemurAnswerFuzz.cpp — datagrams from the network on the Lemur detector's port: judged without reading past them.
#include "cued/LemurRebootDetectSession.h"
#include "support/FuzzSetup.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msgkit_fuzz::StartFuzzProcess();
  if (size > 2048) return 0;  // the detector reads no more of one datagram
  const bool restarted = msgkit::IsLemurRestartAnswer(data, static_cast<uint32_t>(size));
  // A restart answer holds at least the 12-byte start and the 8 bytes of its integers.
  if (restarted && size < 12 + 4 + 8) abort();
  return 0;
}
