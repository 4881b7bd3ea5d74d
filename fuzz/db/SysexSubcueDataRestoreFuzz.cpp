// SysexSubcueDataRestoreFuzz.cpp — outside archive bytes through the externals subcue content's restore.
#include "db/SysexSubcueData.h"
#include "msgkit/message/Message.h"
#include "support/FuzzSetup.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

// The archive is restored, archived, restored from that and archived again. Unreadable bytes end
// the input quietly, but any failure after the first restore aborts, because from there on the
// code reads its own output.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  msgkit::Message archive;
  if (archive.Unflatten(data, uint32_t(size)) != 0) return 0;
  msgkit::SysexSubcueData first;
  if (first.SetFromMessage(archive) != 0) abort();  // restore never fails
  (void)first.ToString(2);
  (void)first.GetDescription();
  // What a restore accepted archives to a fixed point.
  const std::vector<uint8_t> once = msgkit_fuzz::ArchivedBytes(first);
  if (once.empty()) return 0;
  msgkit::Message reread;
  if (reread.Unflatten(once.data(), uint32_t(once.size())) != 0) abort();
  msgkit::SysexSubcueData second;
  if (second.SetFromMessage(reread) != 0) abort();
  if (msgkit_fuzz::ArchivedBytes(second) != once) abort();
  const auto& a = first.GetEntries();
  const auto& b = second.GetEntries();
  // The loop indexes both lists by the first one's count, so the counts must agree before it
  // starts.
  if (a.GetNumItems() != b.GetNumItems()) abort();
  for (uint32_t i = 0; i < a.GetNumItems(); ++i) {
    // Dereferenced so that the entries' contents are compared, since the two objects hold separate
    // entries.
    if (!(*a[i] == *b[i])) abort();
  }
  return 0;
}
