// PlainTextMessageIOGateway.h — a gateway for line-oriented text streams (device shells).
#pragma once

#include "msgkit/iogateway/AbstractMessageIOGateway.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Sends the "tl" strings of queued Messages as lines, each followed by the terminator
/// ("\r\n" by default), and delivers received text as "ptxt" Messages whose "tl" values
/// are the lines that ended in one read. CR, LF and CR LF each end a line, also when CR
/// and LF arrive in different reads. A read or write error returns -1 (the error flag
/// stays clear); a line longer than the limit (64 MiB) is refused (logged). Loop thread only.
class PlainTextMessageIOGateway : public AbstractMessageIOGateway {
 public:
  static constexpr uint32_t kPlainTextWhat = 0x70747874;  // "ptxt"
  static constexpr const char* kLineField = "tl";
  /// Bytes asked for per read.
  static constexpr uint32_t kReadChunkBytes = 2047;
  static constexpr uint32_t kDefaultMaxIncomingLineBytes = 64u * 1024 * 1024;

  PlainTextMessageIOGateway();
  ~PlainTextMessageIOGateway() override;

  [[nodiscard]] bool HasPendingOutput() const override;
  /// Also drops the Message being sent and any partial incoming line.
  void DiscardQueuedOutput() override;
  [[nodiscard]] int32_t WriteQueuedMessages(uint32_t maxBytes) override;
  /// One read of at most 2047 bytes per call, whatever the budget.
  [[nodiscard]] int32_t ReadIncomingMessages(AbstractGatewayMessageReceiver& receiver, uint32_t maxBytes) override;

  /// The whole text up to its zero byte.
  void SetLineTerminator(const char* terminator) { terminator_ = terminator; }
  /// Delivers the partial incoming line, if any, as a Message of its own.
  void FlushInput(AbstractGatewayMessageReceiver& receiver);
  void SetMaxIncomingLineBytes(uint32_t maxBytes) { maxLineBytes_ = maxBytes; }

 private:
  // Adds the partial line plus `length` bytes at `text` as one "tl" value of `*message`.
  int32_t EndLine(MessageRef* message, const char* text, uint32_t length);
  // Appends up to a zero byte, after which the rest of the line is dropped.
  int32_t AppendToPartial(const char* text, uint32_t length);

  MessageRef current_;
  String outgoingLine_;
  String terminator_ = "\r\n";
  int32_t lineIndex_ = -1;
  int32_t offset_ = -1;
  bool previousWasCR_ = false;
  String partialLine_;
  bool partialCut_ = false;  // a zero byte ended the partial line's text
  uint32_t maxLineBytes_ = kDefaultMaxIncomingLineBytes;
};

}  // namespace msgkit
