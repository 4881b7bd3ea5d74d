// QuilDiskLoadFuzz.cpp — a ".quilDisk" virtual disk file from outside: read into the disk cache, then walked by media look-ups.
#include "support/FuzzSetup.h"
#include "controlpoints/ComponentCodes.h"
#include "msgkit/util/ObjectPool.h"
#include "zeb9/Zeb9SubscriptionScheduler.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using namespace msgkit;

// A virtual system whose outward operations do nothing: only the disk cache and the
// look-ups that read it are under test.
class DiskScheduler : public Zeb9SubscriptionScheduler {
 protected:
  int32_t SendSubscriptionCommand(uint8_t, uint32_t, const IControlPointAddressSet&, int32_t) override { return 0; }
  void ForgetCachedValues(const IControlPointAddressSet&) override {}
  void DeliverLocalValueUpdates(const IControlPointAddressSet&, const IControlPointValueSet&) override {}
  void ScriptControlPointChanged(const ControlPointAddress&, const ControlPointValue&) override {}
  void LocalChangesDone() override {}
  void SetActiveCueID(int32_t, int32_t) override {}
  void SetActiveSubcueID(int32_t, int32_t) override {}
  void PulseTimeChanged() override {}
  bool IsApplyingLocalOnlyValues() const override { return false; }
};

constexpr size_t kDiskMaxInputBytes = 1u << 20;
// Deck entry kinds: playback, recording, a recall and one past the last.
constexpr int32_t kLookupKinds[] = {0, 1, 9, 14};
// Look-ups as decks make them: paths below the media folder, wildcards, and names that
// climb or start with a slash.
const char* const kLookupNames[] = {"song.wav", "a/b/c.wav", "*", "*/*", "/mnt/scsi0/tapxaudio/song.wav",
                                    "/mnt/*/tapxaudio/*/*", "../../etc", "+12"};

std::string& DiskFolder() {
  static std::string folder;
  if (folder.empty()) {
    char pattern[] = "/tmp/quildiskfuzzXXXXXX";
    if (mkdtemp(pattern) == nullptr) abort();
    folder = std::string(pattern) + "/";
    atexit([] {
      (void)unlink((folder + "tapx-1-scsi-0.quilDisk").c_str());
      (void)rmdir(folder.c_str());
    });
  }
  return folder;
}

void LoadDisk(const uint8_t* data, size_t size) {
  const std::string path = DiskFolder() + "tapx-1-scsi-0.quilDisk";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) abort();
  if (size > 0 && write(fd, data, size) != ssize_t(size)) abort();
  close(fd);

  DiskScheduler scheduler;
  scheduler.SetVirtualDiskFolder(String(DiskFolder().c_str()));
  if (scheduler.SetLocalValueAt(ControlPointAddress(component::kSystem, component::kType),
                                ControlPointValue(int32_t(0))) != 0) {
    return;
  }
  scheduler.EnsureQuilDiskUpToDate(0);
  for (const int32_t kind : kLookupKinds) {
    for (const char* name : kLookupNames) {
      int64_t length = -1;
      String found;
      int32_t channels = 1;
      scheduler.FindMediaFile(0, kind, String(name), length, found, channels);
    }
  }
  scheduler.ForgetVirtualDisks();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kDiskMaxInputBytes) return 0;
  LoadDisk(data, size);
  // Pooled spares would hide what they hold from the leak check between inputs.
  FlushAllObjectPools();
  return 0;
}
