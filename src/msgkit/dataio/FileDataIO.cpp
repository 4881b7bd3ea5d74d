// FileDataIO.cpp — a data I/O over a buffered C file stream that it owns.
#include "msgkit/dataio/FileDataIO.h"

#include <sys/types.h>

namespace msgkit {

FileDataIO::FileDataIO(FILE* file) : file_(file) {}

FileDataIO::~FileDataIO() { CloseStream(); }

int32_t FileDataIO::Read(uint8_t* buffer, uint32_t size) {
  if (file_ == nullptr) return -1;
  const size_t n = fread(buffer, 1, size > INT32_MAX ? INT32_MAX : size, file_);
  return n > 0 ? static_cast<int32_t>(n) : -1;
}

int32_t FileDataIO::Write(const uint8_t* buffer, uint32_t size) {
  if (file_ == nullptr) return -1;
  const size_t n = fwrite(buffer, 1, size > INT32_MAX ? INT32_MAX : size, file_);
  return n > 0 ? static_cast<int32_t>(n) : -1;
}

int32_t FileDataIO::Seek(int64_t offset, int32_t whence) {
  if (file_ == nullptr) return -1;
  int origin;
  switch (whence) {
    case kSeekSet: origin = SEEK_SET; break;
    case kSeekCurrent: origin = SEEK_CUR; break;
    case kSeekEnd: origin = SEEK_END; break;
    default: return -1;
  }
  // 64-bit offsets: files past 2 GiB must not wrap.
  return fseeko(file_, static_cast<off_t>(offset), origin) == 0 ? 0 : -1;
}

int64_t FileDataIO::Position() const {
  if (file_ == nullptr) return -1;
  return static_cast<int64_t>(ftello(file_));
}

void FileDataIO::FlushPendingOutput() {
  if (file_ != nullptr) (void)fflush(file_);  // a failure shows at the next write or close
}

void FileDataIO::CloseStream() {
  if (file_ == nullptr) return;
  (void)fclose(file_);  // the stream is gone whatever fclose reports
  file_ = nullptr;
}

}  // namespace msgkit
