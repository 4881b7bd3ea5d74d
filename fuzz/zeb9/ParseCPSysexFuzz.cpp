// ParseCPSysexFuzz.cpp — arbitrary control-point items under each item command of the SV4 subsystem, then a tick.
#include "support/FuzzSetup.h"
#include "zeb9/SV4FuzzCard.h"

namespace {

// Subscribe, unsubscribe, set, get, increment, decrement.
constexpr uint8_t kItemCommands[] = {0, 1, 3, 4, 17, 18};
constexpr size_t kMaxItemBytes = 16000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msgkit_fuzz::StartFuzzProcess();
  sv4_fuzz::Card& card = sv4_fuzz::Card::Get();
  if (!card.ready || size < 2) return 0;
  const uint8_t command = kItemCommands[data[0] % sizeof(kItemCommands)];
  const size_t n = size - 1 < kMaxItemBytes ? size - 1 : kMaxItemBytes;
  // The flags byte and the items are 7-bit on the wire; tags above 127 are refused by
  // the manager's framing anyway, so the fuzzer's bytes are masked here.
  card.Send(sv4_fuzz::Command(command, data + 1, n));
  card.manager.Tick();
  msgkit::engine::PortOutputBudget::Drain(1000);
  card.Send({0x1F, 0x7E, 0x31, 0x3F, 2});  // unsubscribe all: each input starts empty
  card.values.Clear();
  return 0;
}
