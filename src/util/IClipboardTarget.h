// IClipboardTarget.h — what a window's Edit menu works on: the focused view's edit operations.
#pragma once

#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// Edit operations a target offers (GetEditOperationFlags).
constexpr uint32_t kEditNew = 0x1;
constexpr uint32_t kEditDuplicate = 0x2;
constexpr uint32_t kEditDelete = 0x4;
constexpr uint32_t kEditCut = 0x8;
constexpr uint32_t kEditCopy = 0x10;
constexpr uint32_t kEditPaste = 0x20;
constexpr uint32_t kEditSelectAll = 0x40;
constexpr uint32_t kEditSelect = 0x80;
constexpr uint32_t kEditLock = 0x100;
constexpr uint32_t kEditUnlock = 0x200;
constexpr uint32_t kEditEnable = 0x400;
constexpr uint32_t kEditDisable = 0x800;
constexpr uint32_t kEditUniquify = 0x1000;
constexpr uint32_t kEditShareify = 0x2000;
constexpr uint32_t kEditBatchModify = 0x4000;

/// Tells which kinds of data a target takes (a clipboard item it may paste).
class ITypeCodeMatcher {
 public:
  virtual ~ITypeCodeMatcher() = default;
  [[nodiscard]] virtual bool MatchesTypeCode(uint32_t typeCode) const = 0;
};

/// The edit operations of one view or control, which the Edit menu offers and runs.
/// Operations return 0, or -1 when they failed or are not supported. Keeps an owner
/// value for its user. GUI thread only.
class IClipboardTarget {
 public:
  explicit IClipboardTarget(int32_t owner = 0) : owner_(owner) {}
  IClipboardTarget(const IClipboardTarget&) = delete;
  IClipboardTarget& operator=(const IClipboardTarget&) = delete;
  virtual ~IClipboardTarget() = default;

  /// The kEdit bits of what is possible now. `selectedItems` and `markedItems` are the
  /// target's counts of selected and marked items.
  [[nodiscard]] virtual uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) = 0;
  [[nodiscard]] virtual int32_t New() = 0;
  [[nodiscard]] virtual int32_t Duplicate() = 0;
  /// Without `force` the server first checks what refers to the items.
  [[nodiscard]] virtual int32_t Delete(bool force) = 0;
  /// Copy, then Delete (without force) when the copy succeeded.
  [[nodiscard]] virtual int32_t Cut() {
    if (Copy() != 0) return -1;
    return Delete(false);
  }
  [[nodiscard]] virtual int32_t Copy() = 0;
  [[nodiscard]] virtual int32_t Paste() = 0;
  [[nodiscard]] virtual int32_t SelectAll() = 0;
  [[nodiscard]] virtual int32_t Select() = 0;
  // Item operations; not supported unless a target says otherwise.
  [[nodiscard]] virtual int32_t LockItems() { return -1; }
  [[nodiscard]] virtual int32_t UnlockItems() { return -1; }
  [[nodiscard]] virtual int32_t EnableItems() { return -1; }
  [[nodiscard]] virtual int32_t DisableItems() { return -1; }
  [[nodiscard]] virtual int32_t UniquifyItems() { return -1; }
  [[nodiscard]] virtual int32_t ShareifyItems() { return -1; }
  [[nodiscard]] virtual int32_t FilterCPsItems() { return -1; }
  /// The name of what the target holds, for the menu texts.
  [[nodiscard]] virtual String GetItemTypeName(bool plural) const = 0;

  [[nodiscard]] int32_t GetOwner() const { return owner_; }

 private:
  int32_t owner_;
};

}  // namespace msgkit
