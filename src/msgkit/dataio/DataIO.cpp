// DataIO.cpp — the byte-stream interface under every gateway: sockets, files, memory.
#include "msgkit/dataio/DataIO.h"

#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteOrder.h"
#include "msgkit/util/Flattenable.h"
#include "msgkit/util/OutOfMemory.h"

#include <memory>

namespace msgkit {

namespace {
constexpr uint32_t kStackTransferBytes = 256;
}  // namespace

uint64_t DataIO::OutputStallLimit() const { return NeverTime; }

int32_t DataIO::QueryExtension(int32_t /*index*/, void* /*outValue*/) { return -1; }

int64_t DataIO::Length() {
  const int64_t saved = Position();
  if (saved < 0) return -1;
  if (Seek(0, kSeekEnd) != 0) return -1;
  const int64_t length = Position();
  if (Seek(saved, kSeekSet) != 0) return -1;
  return length;
}

int32_t DataIO::WriteGathered(const ByteRun* runs, uint32_t count) {
  int32_t written = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t n = Write(runs[i].data, runs[i].size);
    if (n < 0) return written > 0 ? written : -1;
    written += n;
    if (static_cast<uint32_t>(n) < runs[i].size) break;
  }
  return written;
}

uint32_t DataIO::WriteAll(const uint8_t* buffer, uint32_t size) {
  uint32_t done = 0;
  while (done < size) {
    const int32_t n = Write(buffer + done, size - done);
    if (n < 1) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

uint32_t DataIO::ReadAll(uint8_t* buffer, uint32_t size) {
  uint32_t done = 0;
  while (done < size) {
    const int32_t n = Read(buffer + done, size - done);
    if (n < 1) break;
    done += static_cast<uint32_t>(n);
  }
  return done;
}

int32_t WriteFlattenableToDataIO(const Flattenable& object, DataIO& stream, bool withSizeHeader) {
  const uint32_t flatSize = object.FlattenedSize();
  const uint64_t total = uint64_t{flatSize} + (withSizeHeader ? 4 : 0);
  if (total > UINT32_MAX) return -1;
  uint8_t stackBuffer[kStackTransferBytes];
  std::unique_ptr<uint8_t[]> heapBuffer;
  uint8_t* buffer = stackBuffer;
  if (total > kStackTransferBytes) {
    heapBuffer.reset(NewArray<uint8_t>(total));
    if (!heapBuffer) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    buffer = heapBuffer.get();
  }
  uint8_t* body = buffer;
  if (withSizeHeader) {
    WriteLittle32(buffer, flatSize);
    body += 4;
  }
  object.Flatten(body);
  return stream.WriteAll(buffer, static_cast<uint32_t>(total)) == total ? 0 : -1;
}

int32_t ReadFlattenableFromDataIO(Flattenable& object, DataIO& stream, int32_t size, uint32_t maxSize) {
  uint32_t numBytes = static_cast<uint32_t>(size);
  if (size < 0) {
    uint8_t header[4];
    if (stream.ReadAll(header, sizeof(header)) != sizeof(header)) return -1;
    numBytes = ReadLittle32(header);
    if (numBytes > maxSize) return -1;  // a claim, refused before anything is allocated
  }
  uint8_t stackBuffer[kStackTransferBytes];
  std::unique_ptr<uint8_t[]> heapBuffer;
  uint8_t* buffer = stackBuffer;
  if (numBytes > kStackTransferBytes) {
    heapBuffer.reset(NewArray<uint8_t>(numBytes));
    if (!heapBuffer) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
    buffer = heapBuffer.get();
  }
  if (stream.ReadAll(buffer, numBytes) != numBytes) return -1;
  return object.Unflatten(buffer, numBytes);
}

}  // namespace msgkit
