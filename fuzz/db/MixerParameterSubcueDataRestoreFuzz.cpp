// MixerParameterSubcueDataRestoreFuzz.cpp — outside 'dbon' bytes through the mixer-settings restore, texts and packing.
#include "db/MixerParameterSubcueData.h"
#include "msgkit/message/Message.h"
#include "support/FuzzSetup.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Equal targets, values compared by their bytes (a NaN float equals itself here).
bool SameTarget(const msgkit::MixerParameterTarget& a, const msgkit::MixerParameterTarget& b) {
  // The plain members are compared first, so the two buffers are only built when those agree.
  // Values of different flattened size give vectors of different length and so compare unequal.
  if (a.enabled != b.enabled || a.wait != b.wait || a.fade != b.fade) return false;
  std::vector<uint8_t> x(a.value.FlattenedSize()), y(b.value.FlattenedSize());
  a.value.Flatten(x.data());
  b.value.Flatten(y.data());
  return x == y;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs stop at 65,536 bytes here.
  if (size > (1u << 16)) return 0;
  msgkit::Message archive;
  if (archive.Unflatten(data, uint32_t(size)) != 0) return 0;
  msgkit::MixerParameterSubcueData first;
  if (first.SetFromMessage(archive) != 0) abort();  // restore never fails
  (void)first.ToString(2);
  (void)first.AutoSelectState::ToString();
  (void)first.GetNumAddresses();
  (void)first.GetCombinedAddressText();
  (void)first.CreateWaitFadeMessage(true, false);

  // What a restore accepted archives to a fixed point.
  const std::vector<uint8_t> once = msgkit_fuzz::ArchivedBytes(first);
  // An empty archive ends the input here, so the packing check below is skipped as well.
  if (once.empty()) return 0;
  msgkit::Message reread;
  if (reread.Unflatten(once.data(), uint32_t(once.size())) != 0) abort();
  msgkit::MixerParameterSubcueData second;
  if (second.SetFromMessage(reread) != 0) abort();
  if (msgkit_fuzz::ArchivedBytes(second) != once) abort();

  // Packing never changes which addresses are named, nor drops an entry that names none.
  msgkit::MixerParameterSubcueData packed(first);
  uint32_t passThrough = 0;
  // NamesNoAddress adds 1 for an entry without addresses and 0 for others. If one of three entries
  // names none, the count is 1 and must still be 1 after packing, however far the other two were
  // merged.
  for (uint32_t i = 0; i < first.GetEntries().GetNumItems(); ++i) passThrough += first.GetEntries()[i]->NamesNoAddress();
  // Packing works on a copy, so first stays as the reference. When Compact reports an error, the
  // copy is not judged at all.
  if (packed.Compact() == 0) {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < packed.GetEntries().GetNumItems(); ++i) kept += packed.GetEntries()[i]->NamesNoAddress();
    if (kept != passThrough) abort();
    msgkit::MixerParameterTargetTable before, after;
    bool wildcards = false;
    // The tables are compared only if both could be built. The wildcards flag is required by the
    // call and not looked at here.
    if (first.GetTargetTable(before, nullptr, wildcards) == 0 && packed.GetTargetTable(after, nullptr, wildcards) == 0) {
      // Equal counts make the one-way lookup below sufficient. If packing turned addresses A and B
      // into A, B and C, each lookup from before would succeed, and only 2 against 3 would show
      // the extra one.
      if (before.GetNumItems() != after.GetNumItems()) abort();
      auto it = before.MakeIterator(msgkit::kHashtableIteratorNoRegister);
      const msgkit::ControlPointAddress* address = nullptr;
      msgkit::MixerParameterTarget* target = nullptr;
      while (it.GetNextKeyAndValue(address, target) == 0) {
        const msgkit::MixerParameterTarget* other = after.GetValuePointer(*address);
        // An address must survive packing with the same target, not merely survive. SameTarget is
        // used so that a NaN value does not count as a change.
        if (other == nullptr || !SameTarget(*other, *target)) abort();
      }
    }
  }
  return 0;
}
