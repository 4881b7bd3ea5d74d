// FlatMessageWriter.h — a message's flattened form written field by field, without building the Message.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Flattenable.h"
#include "msgkit/util/String.h"
#include "msgkit/util/TypeCodes.h"

#include <cstdint>

namespace msgkit {

/// Writes the bytes Message::Flatten would write for a message its caller would build
/// field by field, without making the Message, its arrays or its values: for a large
/// tree of small archives known in advance (a group's copy). Sizes and counts are
/// filled in as each part ends. Fields hold sub-messages (kMessageTypeCode) or raw
/// values (every code a raw array holds); other kinds are written by building a
/// Message and appending it. A misused call (a field outside a message, a value of the
/// wrong kind, an end with nothing open) or a failed allocation makes the writer fail:
/// later calls do nothing and Finish returns -1. One thread.
class FlatMessageWriter {
 public:
  /// Writes into `out` from its start, reusing its block.
  explicit FlatMessageWriter(ByteBuffer& out);
  FlatMessageWriter(const FlatMessageWriter&) = delete;
  FlatMessageWriter& operator=(const FlatMessageWriter&) = delete;

  /// Starts a message: the top one, or the next value of the open field of sub-messages.
  void BeginMessage(uint32_t what);
  /// Ends the innermost message; its fields must be ended.
  void EndMessage();
  /// Starts a field of the innermost message.
  void BeginField(const String& name, uint32_t type);
  /// Ends the open field.
  void EndField();
  /// The next value of the open raw field: `value`'s flattened bytes.
  void AppendRaw(const Flattenable& value);
  /// A raw field `name` of `type` holding `value` alone, in one step: what BeginField,
  /// AppendRaw and EndField write.
  void AppendOneValueField(const String& name, uint32_t type, const Flattenable& value);
  /// A message of `what` holding that one field, as the next value of the open field of
  /// sub-messages: what BeginMessage, AppendOneValueField and EndMessage write.
  void AppendOneValueMessage(uint32_t what, const String& name, uint32_t type, const Flattenable& value);
  /// `message` as Flatten writes it: the top message, or the next value of the open field
  /// of sub-messages.
  void AppendMessage(const Message& message);

  /// Fields begun in the innermost open message, or in the last message ended at the top.
  [[nodiscard]] uint32_t GetFieldCount() const { return fieldCount_; }
  /// Marks the writer failed (a caller's part that could not be written).
  void Fail() { SetFailed(); }
  [[nodiscard]] bool HasFailed() const { return failed_; }
  /// 0 once the top message is ended and nothing is open, with `out` holding exactly its
  /// bytes; else -1 with `out` empty.
  [[nodiscard]] int32_t Finish();

 private:
  // An open message or field: where its size word is (kNoSizeWord for the top message),
  // where its count word is (kNoSizeWord for a field of sub-messages), and how many
  // fields or values it has so far.
  struct Part {
    uint32_t sizeWord;
    uint32_t countWord;
    uint32_t count;
    uint32_t type;  // a field's type code; 0 for a message
  };
  static constexpr uint32_t kNoSizeWord = 0xFFFFFFFFu;
  static constexpr uint32_t kMaxDepth = 64;

  // Room for `numBytes` more bytes at size_: their start, or null (failed). Failing
  // leaves no room, so every later call takes the slow path and stops there.
  [[nodiscard]] uint8_t* Reserve(uint32_t numBytes) {
    if (room_ - size_ >= numBytes) [[likely]] {
      uint8_t* const start = data_ + size_;
      size_ += numBytes;
      return start;
    }
    return ReserveGrowing(numBytes);
  }
  [[nodiscard]] uint8_t* ReserveGrowing(uint32_t numBytes);
  // BeginField's record up to its data size word, at `out`; the start of the word.
  [[nodiscard]] static uint8_t* WriteRecordHead(uint8_t* out, const String& name, uint32_t type);
  // The block of a raw field of one value (`itemSize` bytes of `value`), at `out`.
  static void WriteOneValueBlock(uint8_t* out, const Flattenable& value, uint32_t itemSize);
  // True for a type code BeginField takes as raw.
  [[nodiscard]] static bool IsRawFieldType(uint32_t type);
  void SetFailed();
  // The open field when it takes sub-messages (`messages`) or raw values; else the
  // writer fails: null.
  [[nodiscard]] Part* OpenFieldFor(bool messages) {
    Part* field = depth_ > 0 ? &parts_[depth_ - 1] : nullptr;
    if (field != nullptr && field->type != 0 && (field->type == kMessageTypeCode) == messages) [[likely]] {
      return field;
    }
    SetFailed();
    return nullptr;
  }

  ByteBuffer& out_;
  uint8_t* data_;
  uint32_t size_ = 0;
  uint32_t room_;
  uint32_t depth_ = 0;
  uint32_t fieldCount_ = 0;
  bool topEnded_ = false;
  bool failed_ = false;
  Part parts_[kMaxDepth];
};

}  // namespace msgkit
