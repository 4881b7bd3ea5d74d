// SV4StreamFuzz.cpp — arbitrary bytes uploaded whole, with a correct checksum, as plain and as compressed command streams.
#include "support/FuzzSetup.h"
#include "zeb9/SV4FuzzCard.h"

#include <vector>

namespace {

constexpr uint32_t kChunk = 480;

void Five(std::vector<uint8_t>* out, uint32_t v) {
  for (int k = 0; k < 5; ++k) out->push_back(uint8_t((v >> (7 * k)) & 0x7F));
}

// Uploads `data` as file `id` exactly as a daemon does.
void Upload(sv4_fuzz::Card& card, uint8_t id, const uint8_t* data, uint32_t size) {
  std::vector<uint8_t> m{0x1F, 0x7E, 0x31, 0x3F, 12, id};
  Five(&m, size);
  card.Send(m);
  for (uint32_t off = 0; off < size; off += kChunk) {
    m = {0x1F, 0x7E, 0x31, 0x3F, 13, id};
    Five(&m, off);
    for (uint32_t k = off; k < size && k < off + kChunk; ++k) m.push_back(data[k] & 0x7F);
    card.Send(m);
  }
  m = {0x1F, 0x7E, 0x31, 0x3F, 14, id};
  Five(&m, 0);
  for (uint32_t k = 0; k < size; k += 7) {
    uint8_t bits = 0;
    for (uint32_t j = 0; j < 7 && k + j < size; ++j) bits |= (data[k + j] & 0x80) != 0 ? uint8_t(1u << j) : 0;
    m.push_back(bits);
  }
  card.Send(m);
  m = {0x1F, 0x7E, 0x31, 0x3F, 15, id};
  Five(&m, msgkit::engine::ComputeFileChecksum(data, size));
  card.Send(m);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  msgkit_fuzz::StartFuzzProcess();
  sv4_fuzz::Card& card = sv4_fuzz::Card::Get();
  if (!card.ready || size > 12000) return 0;  // the bits message of larger files would exceed one sysex
  Upload(card, 110, data, uint32_t(size));
  Upload(card, 120, data, uint32_t(size));
  card.Send({0x1F, 0x7E, 0x31, 0x3F, 2});
  card.values.Clear();
  return 0;
}
