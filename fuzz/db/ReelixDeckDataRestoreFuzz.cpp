// ReelixDeckDataRestoreFuzz.cpp — outside archive bytes through the playback deck content's restore.
#include "db/ReelixDeckData.h"
#include "msgkit/message/Message.h"
#include "support/FuzzSetup.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

bool Restored(const std::vector<uint8_t>& bytes, msgkit::ReelixDeckData& deck) {
  msgkit::Message archive;
  if (archive.Unflatten(bytes.data(), uint32_t(bytes.size())) != 0) return false;
  return deck.SetFromMessage(archive) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  msgkit::Message archive;
  if (archive.Unflatten(data, uint32_t(size)) != 0) return 0;
  msgkit::ReelixDeckData first;
  if (first.SetFromMessage(archive) != 0) abort();  // restore never fails
  (void)first.ToString(2);
  (void)first.GetSuggestedName();

  // What a restore accepted archives to a fixed point from the second pass on (the
  // first may drop envelopes that do not unflatten or constants of -0 dB).
  const std::vector<uint8_t> once = msgkit_fuzz::ArchivedBytes(first);
  if (once.empty()) return 0;
  msgkit::ReelixDeckData second;
  if (!Restored(once, second)) abort();
  const std::vector<uint8_t> twice = msgkit_fuzz::ArchivedBytes(second);
  msgkit::ReelixDeckData third;
  if (!Restored(twice, third)) abort();
  if (msgkit_fuzz::ArchivedBytes(third) != twice) abort();

  msgkit::ReelixDeckData::TrackCountTable counts;
  (void)counts.PutValue(0, 2);
  (void)counts.PutValue(1, 600);
  (void)third.ReassignChannels(counts);
  (void)third.SwapUnitChannels(0, 0, 1, 1);
  return 0;
}
