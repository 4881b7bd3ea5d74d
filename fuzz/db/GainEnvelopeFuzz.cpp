// GainEnvelopeFuzz.cpp — outside "RLge" bytes through the gain envelope decoder, its text and its cursor.
#include "db/GainEnvelopeCursor.h"
#include "db/ReelixDeckEntry.h"
#include "db/ReelixGainEnvelope.h"
#include "msgkit/util/ByteOrder.h"
#include "support/FuzzSetup.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

constexpr int64_t kNone = INT64_MAX;

std::vector<uint8_t> Flat(const msgkit::ReelixGainEnvelope& envelope) {
  std::vector<uint8_t> bytes(envelope.FlattenedSize());
  envelope.Flatten(bytes.data());
  return bytes;
}

// Walks the envelope for one entry: seeks land inside the taper's range, and after the
// first step forward every step moves later in time until none.
void Walk(const msgkit::ReelixGainEnvelope& envelope, const msgkit::ReelixDeckEntry& entry, int64_t seekTime) {
  msgkit::GainEnvelopeCursor cursor;
  cursor.Init(envelope, seekTime, entry, 48000);
  if (!(cursor.gain >= -100.0f && cursor.gain <= 10.0f)) abort();
  envelope.StepForward(cursor);
  for (int32_t i = 0; i < 64 && cursor.time != kNone; ++i) {
    const int64_t before = cursor.time;
    envelope.StepForward(cursor);
    if (cursor.time <= before) abort();
  }
  for (int32_t i = 0; i < 64; ++i) envelope.StepBackward(cursor);
  msgkit::GainPointTable absolute;
  if (envelope.ToAbsoluteTable(absolute, entry, 48000) != 0) return;
  msgkit::ReelixGainEnvelope folded(envelope);
  (void)folded.FromAbsoluteTable(absolute, entry, 48000);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  msgkit::ReelixGainEnvelope envelope;
  const int32_t result = envelope.Unflatten(data, uint32_t(size));
  // Refused or not, what the envelope holds must flatten and read back; from the second
  // pass on the bytes are a fixed point (the first may drop a -0 dB constant).
  const std::vector<uint8_t> once = Flat(envelope);
  msgkit::ReelixGainEnvelope reread;
  if (reread.Unflatten(once.data(), uint32_t(once.size())) != 0) abort();
  const std::vector<uint8_t> twice = Flat(reread);
  msgkit::ReelixGainEnvelope third;
  if (third.Unflatten(twice.data(), uint32_t(twice.size())) != 0) abort();
  if (Flat(third) != twice) abort();
  if (result != 0) return 0;

  msgkit::ReelixGainEnvelope fromText;
  (void)fromText.SetFromString(envelope.ToString(0), 0);

  // Loop geometry from the input's last bytes, plus the plain cases.
  msgkit::ReelixDeckEntry entry;
  if (size >= 24) {
    entry.SetLoopStart(int64_t(msgkit::ReadLittle64(data + size - 24)));
    entry.SetLoopEnd(int64_t(msgkit::ReadLittle64(data + size - 16)));
    entry.SetLoops(int64_t(msgkit::ReadLittle64(data + size - 8)));
  }
  const int64_t seekTime = size >= 32 ? int64_t(msgkit::ReadLittle64(data + size - 32)) : 0;
  Walk(envelope, entry, seekTime);
  static const int64_t kLoops[] = {3, -1, 0};
  for (int64_t loops : kLoops) {
    msgkit::ReelixDeckEntry looped;
    looped.SetLoopStart(1000);
    looped.SetLoopEnd(3000);
    looped.SetLoops(loops);
    Walk(envelope, looped, 0);
    Walk(envelope, looped, 5500);
  }
  return 0;
}
