// FileDataIO.h — a data I/O over a buffered C file stream that it owns.
#pragma once

#include "msgkit/dataio/DataIO.h"

#include <cstdio>

namespace msgkit {

/// Reads and writes an open `FILE*` and closes it on `CloseStream` or destruction.
/// End of file and errors are both -1 (never 0). Offsets and positions are 64-bit.
/// One thread at a time.
class FileDataIO : public DataIO {
 public:
  /// Takes ownership of `file` (may be null: a closed stream).
  explicit FileDataIO(FILE* file);
  ~FileDataIO() override;

  [[nodiscard]] int32_t Read(uint8_t* buffer, uint32_t size) override;
  [[nodiscard]] int32_t Write(const uint8_t* buffer, uint32_t size) override;
  [[nodiscard]] int32_t Seek(int64_t offset, int32_t whence) override;
  [[nodiscard]] int64_t Position() const override;
  void FlushPendingOutput() override;
  void CloseStream() override;
  [[nodiscard]] int32_t SelectSocket() const override { return -1; }

  [[nodiscard]] FILE* File() const { return file_; }

 private:
  FILE* file_;
};

}  // namespace msgkit
