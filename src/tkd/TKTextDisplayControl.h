// TKTextDisplayControl.h — a console text display: a control point's value as text, sent in blocks of eight characters.
#pragma once

#include "msgkit/util/String.h"
#include "tkd/TKControl.h"

#include <cstdint>

namespace msgkit {

/// A display of `length` characters showing its point's value, aligned (1 centre, 2
/// right, else left) and written in blocks of eight (command 10, sub-index = block).
/// Mask bits 0-6 mark single blocks, the main bit all of them. It takes no input.
class TKTextDisplayControl : public TKSingleControl {
 public:
  static constexpr uint32_t kBlockChars = 8;

  TKTextDisplayControl(TKModuleLogic* owner, uint16_t controlId, IControlPointValueUpdateGateway* gateway,
                       uint32_t length, int32_t alignment);

  void HandleModuleCommand(uint8_t, const uint8_t*, uint8_t, uint16_t) override {}
  void FlushUpdate(uint8_t mask) override;
  /// The value as the display shows it (before alignment).
  [[nodiscard]] virtual String FormatValueText() const;
  /// -1 for a block at or past the display's end.
  int32_t SendTextBlock(uint32_t block, const String& text);

  [[nodiscard]] uint32_t GetLength() const { return length_; }
  [[nodiscard]] uint32_t GetNumBlocks() const { return (length_ + kBlockChars - 1) / kBlockChars; }

 private:
  uint32_t length_;
  int32_t alignment_;
};

}  // namespace msgkit
