// CueSysex.cpp — class 17 cue commands: create a cue, put a subcue entry into it, recall it on a player.
#include "zeb9/casl/CueSysex.h"

#include "zeb9/casl/CaslErrors.h"
#include "zeb9/casl/CueDocument.h"
#include "zeb9/casl/CueRecall.h"
#include "zeb9/casl/MixerCore.h"

#include <algorithm>

namespace msgkit::engine {
namespace {

uint32_t Word14At(const MIDISysEx& m, uint32_t at) { return uint32_t(m.At(at) & 0x7F) | uint32_t(m.At(at + 1) & 0x7F) << 7; }

/// Tenths of a second to engine ticks (93.75 a second).
int32_t TenthsToTicks(uint32_t tenths) { return int32_t(uint64_t(tenths) * 75 / 8); }

/// The byte at `at` when the message holds it before its checksum, else `absent`.
uint8_t OptionalByte(const MIDISysEx& m, uint32_t at, uint8_t absent) { return at + 2 < m.Length() ? m.At(at) : absent; }

}  // namespace

int32_t HandleCreateCue(const MIDISysEx& m) {
  const int32_t id = int32_t(Word14At(m, 6));
  const uint8_t keepRunning = m.At(8) != 0 ? 1 : 0;
  const uint8_t enabled = m.Length() >= 12 ? (m.At(9) != 0 ? 1 : 0) : 1;
  if (GetCueDocument() == nullptr) {
    (void)CASL_ERROR(CaslError::kNoDocument, 0);
    return CASL_CREATE_FAILED("Cue");
  }
  if (CreateCue(id, keepRunning, enabled) == nullptr) return CASL_CREATE_FAILED("Cue");
  return 0;
}

int32_t HandlePutCueSubcueEntry(const MIDISysEx& m) {
  if (GetCueDocument() == nullptr) return CASL_ERROR(CaslError::kNoDocument, 0);
  const int32_t cueId = int32_t(Word14At(m, 6));
  Cue* cue = FindCue(cueId);
  if (cue == nullptr) return CASL_ERROR(CaslError::kCue, cueId);
  const int32_t subcue = int32_t(Word14At(m, 8));
  const int32_t entryId = int32_t(Word14At(m, 10));
  const int32_t wait = TenthsToTicks(Word14At(m, 12));
  const int32_t second = std::max(TenthsToTicks(Word14At(m, 14)), 1);
  const int32_t value = int32_t(Word14At(m, 16));
  const uint8_t enabled = m.Length() > 20 ? (m.At(18) != 0 ? 1 : 0) : 1;
  PutCueSubcueEntry(cue, entryId, subcue, wait, second, value, enabled);
  return 0;
}

int32_t HandleRecallCue(const MIDISysEx& m) {
  if (m.Length() < 8) return -1;
  if (GetCueDocument() == nullptr) return CASL_ERROR(CaslError::kNoDocument, 0);
  const int32_t cueId = int32_t(Word14At(m, 6));
  const Cue* cue = FindCue(cueId);
  if (cue == nullptr) return CASL_ERROR(CaslError::kCue, cueId);
  const int32_t player = OptionalByte(m, 8, 0);
  if (GetMixerCore().GetPlayer(player) == nullptr) return CASL_ERROR(CaslError::kPlayer, player);
  RecallCue(cue, player, cueId, nullptr);
  return 0;
}

}  // namespace msgkit::engine
