// SV4FileUploadFuzz.cpp — arbitrary sequences of the SV4 subsystem's upload, download and delete commands.
#include "support/FuzzSetup.h"
#include "zeb9/SV4FuzzCard.h"

namespace {

// Begin, bytes, bits, end, request, delete.
constexpr uint8_t kFileCommands[] = {12, 13, 14, 15, 16, 39};

}  // namespace

// Each record: a command selector byte, a length byte, then that many payload bytes (the
// file id first). Ids below 110 are flash files of the private folder.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msgkit_fuzz::StartFuzzProcess();
  sv4_fuzz::Card& card = sv4_fuzz::Card::Get();
  if (!card.ready) return 0;
  size_t i = 0;
  while (i + 2 <= size) {
    const uint8_t command = kFileCommands[data[i] % sizeof(kFileCommands)];
    size_t n = data[i + 1];
    i += 2;
    if (n > size - i) n = size - i;
    card.Send(sv4_fuzz::Command(command, data + i, n));
    i += n;
  }
  for (int k = 0; k < 64; ++k) {
    msgkit::engine::PortOutputBudget::Drain(1000);
    card.manager.Tick();
  }
  // Drop any upload left open so the next input starts with empty slots.
  for (uint8_t id = 0; id < 128; ++id) {
    const uint8_t begin[] = {id, 0, 0, 0, 0, 0};
    card.Send(sv4_fuzz::Command(12, begin, sizeof(begin)));
    card.Send(sv4_fuzz::Command(15, begin, sizeof(begin)));
  }
  return 0;
}
