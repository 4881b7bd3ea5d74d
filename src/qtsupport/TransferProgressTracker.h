// TransferProgressTracker.h — how far the messages of a bracketed operation have been sent or received.
#pragma once

#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Queue.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace msgkit {

class Message;

/// Field names of the operation markers in ping commands and ping replies.
inline constexpr const char* kProgressBeginField = "ovsw_pbb_op";
inline constexpr const char* kProgressEndField = "ovsw_pbe_op";

/// Operation id → fraction done (0.0 to 1.0), one table per direction, each keeping the
/// 30 newest ids. Written on an I/O thread and read on the GUI thread, under one mutex.
class TransferProgressTable {
 public:
  static constexpr uint32_t kMaxEntries = 30;

  /// Stores the fraction (an id already known keeps its place); the oldest id goes once
  /// more than kMaxEntries are held. A failed insertion is logged by the table.
  void Record(bool received, int32_t operation, float fraction);
  /// The stored fraction, or 0 for an id not (or no longer) known.
  [[nodiscard]] float Get(int32_t operation, bool received) const;

 private:
  mutable std::mutex mutex_;
  Hashtable<int32_t, float> received_;
  Hashtable<int32_t, float> sent_;
};

/// Follows one connection's two byte streams (frames of a uint32 body size, a uint32
/// encoding and the body) and records for the operation each frame belongs to the
/// fraction of its body moved so far. An operation begins with the message after a ping
/// carrying "ovsw_pbb_op" and ends with the ping carrying its "ovsw_pbe_op". The sending
/// side learns each frame's operation when the gateway flattens the message, the
/// receiving side when the previous frames have been delivered, so bytes read ahead are
/// recorded only once their operation is known. I/O thread only; the table is shared.
class TransferProgressTracker {
 public:
  explicit TransferProgressTracker(std::shared_ptr<TransferProgressTable> table);

  /// The gateway took `msg` from its queue and made its frame (frames leave in this order).
  void MessageTakenForSending(const Message& msg);
  void BytesWritten(const uint8_t* data, uint32_t n);
  /// A complete message came out of the incoming stream.
  void MessageReceived(const Message& msg);
  void BytesRead(const uint8_t* data, uint32_t n);
  /// Queued output or a half-read input was dropped (a reconnect): the streams restart.
  void StreamsRestarted();

  [[nodiscard]] const std::shared_ptr<TransferProgressTable>& GetTable() const { return table_; }

 private:
  // Position inside the frame being moved.
  struct FrameCursor {
    uint8_t header[8] = {};
    uint32_t headerFill = 0;
    uint32_t bodySize = 0;
    uint32_t bodyDone = 0;
    [[nodiscard]] bool AtFrameStart() const { return headerFill == 0; }
    [[nodiscard]] bool HasHeader() const { return headerFill == sizeof(header); }
    [[nodiscard]] float Fraction() const;
    // Takes up to `n` bytes of the current frame; true when they finish it (cursor reset).
    bool Advance(const uint8_t* data, uint32_t n, uint32_t* used);
  };
  // A flattened frame's operation, and an earlier operation its first byte finishes.
  struct SentFrame {
    int32_t operation = -1;
    int32_t finished = -1;
  };

  std::shared_ptr<TransferProgressTable> table_;
  Queue<SentFrame> sentFrames_;
  SentFrame sending_;
  FrameCursor sendCursor_;
  int32_t currentSend_ = -1;
  int32_t pendingSend_ = -1;
  FrameCursor receiveCursor_;
  int32_t currentReceive_ = -1;
  uint32_t undeliveredFrames_ = 0;
};

}  // namespace msgkit
