// EditorClipboard.h — the editor's store of copied channel sections, which is also the gateway its controls turn while the clipboard is shown.
#pragma once

#include "automation/BasicControlPointValueUpdateGateway.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/Hashtable.h"

#include <cstdint>

namespace msgkit {

/// Holds one Message per copied section code, each with one sub-Message per control
/// named by the decimal control id. As a gateway without a target it keeps the values
/// of the controls moved onto it: their writes reach its cache and its other
/// subscribers, never a daemon. Owned by the editor logic for its whole life; loop
/// thread only. Failures are -1 (the table cannot grow, or nothing to remove).
class EditorClipboard : public BasicControlPointValueUpdateGateway {
 public:
  EditorClipboard();
  ~EditorClipboard() override;

  /// Stores `message` under `section` (replacing, keeping the section's place), or with
  /// none removes the section; -1 when the table cannot grow or there is nothing to remove.
  [[nodiscard]] int32_t SetSection(int16_t section, const MessageRef& message);
  [[nodiscard]] MessageRef GetSection(int16_t section) const;
  /// The first control entry named `controlId` in the sections in the order first
  /// stored, skipping `excludedSection` (-1: none); null when no section has one.
  [[nodiscard]] MessageRef FindControlEntry(uint16_t controlId, int16_t excludedSection) const;
  [[nodiscard]] uint32_t GetNumSections() const { return sections_.GetNumItems(); }

  void SetBusAssignMode(int32_t mode) { busAssignMode_ = mode; }
  [[nodiscard]] int32_t GetBusAssignMode() const { return busAssignMode_; }
  void SetBusSlot(int32_t slot) { busSlot_ = slot; }
  [[nodiscard]] int32_t GetBusSlot() const { return busSlot_; }

 private:
  Hashtable<int16_t, MessageRef> sections_;
  int32_t busAssignMode_ = 0;
  int32_t busSlot_ = 0;
};

}  // namespace msgkit
