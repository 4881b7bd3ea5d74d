// ZipLoadFuzz.cpp — feeds outside bytes to the zip-archive loader and to the "_zlib" Message expander.
#include "support/FuzzSetup.h"
#include "msgkit/message/Message.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/ObjectPool.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "msgkit/zlib/ZipFileUtilityFunctions.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>

namespace {


// Loads `data` as an archive through an in-memory file, so no disk is touched.
void LoadAsArchive(const uint8_t* data, size_t size) {
  const int fd = memfd_create("zip-load-fuzz", MFD_CLOEXEC);
  if (fd < 0) return;
  if (write(fd, data, size) == static_cast<ssize_t>(size)) {
    char path[64];
    snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
    (void)msgkit::LoadZipArchiveAsMessage(path);  // any result is fine; no crash, no hang
  }
  close(fd);
}

void ExpandAsZlibField(const uint8_t* data, size_t size) {
  msgkit::MessageRef carrier = msgkit::ObtainMessageFromPool(1);
  const msgkit::ByteBufferRef block = msgkit::ObtainByteBufferFromPool(static_cast<uint32_t>(size), data);
  if (!carrier || !block || carrier->AppendFlatReference(msgkit::kZlibFieldName, block) != 0) return;
  (void)msgkit::DecompressMessage(carrier);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  msgkit_fuzz::StartFuzzProcess();
  // Small limits keep each run fast; the refusal paths are the same at any size.
  msgkit::SetZipArchiveLimits(1u << 20, 4u << 20);
  msgkit::SetMaxExpandedMessageBytes(1u << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  LoadAsArchive(data, size);
  ExpandAsZlibField(data, size);
  // Spare pooled objects are poisoned, which hides what they own from the leak checker
  // between inputs: once every Message of this input is gone, give them back to the heap.
  msgkit::FlushAllObjectPools();
  return 0;
}
