// DataIO.h — the byte-stream interface under every gateway: sockets, files, memory.
#pragma once

#include "msgkit/util/RefCount.h"

#include <cstdint>

namespace msgkit {

class Flattenable;

/// A run of bytes to write, one of several written in order by DataIO::WriteGathered.
struct ByteRun {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

/// A byte stream a gateway reads and writes without knowing what carries it. Shared by
/// `Ref`s; the last release closes what it holds. Used by one thread at a time. Reads
/// and writes return a byte count, 0 when a non-blocking stream cannot move data now,
/// and -1 on error or end of stream; nothing is logged.
class DataIO : public RefCountable {
 public:
  static constexpr int32_t kSeekSet = 0;
  static constexpr int32_t kSeekCurrent = 1;
  static constexpr int32_t kSeekEnd = 2;

  DataIO() = default;
  DataIO(const DataIO&) = delete;
  DataIO& operator=(const DataIO&) = delete;
  ~DataIO() override = default;

  [[nodiscard]] virtual int32_t Read(uint8_t* buffer, uint32_t size) = 0;
  [[nodiscard]] virtual int32_t Write(const uint8_t* buffer, uint32_t size) = 0;
  /// Writes `runs` in order as if they were one buffer (their sizes sum to at most
  /// INT32_MAX): the bytes written, 0 or -1 as Write. Here one Write per run, ending at
  /// the first that does not write its whole run; a stream that sends several runs in
  /// one call overrides it.
  [[nodiscard]] virtual int32_t WriteGathered(const ByteRun* runs, uint32_t count);
  /// `whence`: kSeekSet, kSeekCurrent or kSeekEnd. 0 or -1 (streams without position).
  [[nodiscard]] virtual int32_t Seek(int64_t offset, int32_t whence) = 0;
  /// The current position, -1 for a stream that has none.
  [[nodiscard]] virtual int64_t Position() const = 0;
  /// How long (µs) the peer may accept nothing before the owner gives up on it.
  [[nodiscard]] virtual uint64_t OutputStallLimit() const;
  /// Pushes out data held back for coalescing.
  virtual void FlushPendingOutput() = 0;
  /// Closes the stream; afterwards reads and writes fail.
  virtual void CloseStream() = 0;
  /// The socket to wait on, -1 for none.
  [[nodiscard]] virtual int32_t SelectSocket() const = 0;
  /// No stream of the system answers it: -1.
  [[nodiscard]] virtual int32_t QueryExtension(int32_t index, void* outValue);
  /// True while output is held inside the stream and must still be written.
  [[nodiscard]] virtual bool HasHeldOutput() const { return false; }
  virtual void WriteHeldOutput() {}
  /// The stream's length found by seeking to its end and back; -1 without a position or
  /// when a seek fails.
  [[nodiscard]] virtual int64_t Length();

  /// Writes until everything is written or a write moves nothing; the bytes written.
  [[nodiscard]] uint32_t WriteAll(const uint8_t* buffer, uint32_t size);
  /// Reads until `size` bytes arrived or a read moves nothing; the bytes read.
  [[nodiscard]] uint32_t ReadAll(uint8_t* buffer, uint32_t size);
};

using DataIORef = Ref<DataIO>;

/// Writes `object`'s flattened form, preceded with `withSizeHeader` by its size as a
/// little-endian uint32. 0, or -1 when not everything was written or memory ran out.
[[nodiscard]] int32_t WriteFlattenableToDataIO(const Flattenable& object, DataIO& stream, bool withSizeHeader);
/// Reads `size` bytes (or, for a negative size, a uint32 size header and then that many,
/// refused above `maxSize` before anything is allocated) and unflattens them into
/// `object`. 0 or -1.
[[nodiscard]] int32_t ReadFlattenableFromDataIO(Flattenable& object, DataIO& stream, int32_t size, uint32_t maxSize);

}  // namespace msgkit
