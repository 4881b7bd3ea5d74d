// FlatMessageView.h — a flattened message read in place, checked whole, without building the Message.
#pragma once

#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

class FlatMessageView;

/// One field of a FlatMessageView: its sub-messages in order, or its raw values.
class FlatFieldView {
 public:
  FlatFieldView() = default;

  [[nodiscard]] uint32_t TypeCode() const { return type_; }
  /// The sub-message after the one at `position` (0 starts at the first), into `message`
  /// with `position` advanced past it; false after the last, or for a raw field.
  [[nodiscard]] bool NextMessage(uint32_t& position, FlatMessageView& message) const;
  /// The bytes of raw value `index`; false past the last, or for a field of sub-messages.
  [[nodiscard]] bool RawValue(uint32_t index, const uint8_t*& bytes, uint32_t& numBytes) const;

 private:
  friend class FlatMessageView;
  uint32_t type_ = 0;
  const uint8_t* block_ = nullptr;
  uint32_t size_ = 0;
};

/// The bytes of a message, read where they lie: Open checks all of them first, by the
/// rules Message::Unflatten reads by, and takes only what Unflatten takes. Its fields
/// are then found, and its sub-messages visited, with nothing built or copied: for a
/// large tree of small archives read once (a group's paste). Only messages of
/// sub-message and raw fields, each name once per message, are read so; Open refuses
/// every other message, which the caller reads with Unflatten instead. The bytes are
/// not owned and must outlive the view and every view taken from it.
class FlatMessageView {
 public:
  FlatMessageView() = default;

  /// 0 when `bytes` hold a message Unflatten takes, of that kind; else -1.
  [[nodiscard]] int32_t Open(const uint8_t* bytes, uint32_t numBytes);
  [[nodiscard]] uint32_t What() const { return what_; }
  /// Field `name` when it is of `type` (kAnyTypeCode: of any type); else false.
  [[nodiscard]] bool FindField(const String& name, uint32_t type, FlatFieldView& field) const;
  /// The message Unflatten reads from these bytes, into `message`: 0, or -1 (out of memory).
  [[nodiscard]] int32_t ReadInto(Message& message) const;
  [[nodiscard]] const uint8_t* GetBytes() const { return bytes_; }
  [[nodiscard]] uint32_t GetNumBytes() const { return size_; }

 private:
  friend class FlatFieldView;
  // A view of bytes Open already checked.
  void Take(const uint8_t* bytes, uint32_t numBytes);

  const uint8_t* bytes_ = nullptr;
  uint32_t size_ = 0;
  uint32_t what_ = 0;
};

}  // namespace msgkit
