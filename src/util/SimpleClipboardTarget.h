// SimpleClipboardTarget.h — copy and paste of one control's value through the program's drag-and-drop data.
#pragma once

#include "controlpoints/IArchivableControlPointValueHolder.h"
#include "util/IClipboardTarget.h"

#include <cstdint>

namespace msgkit {

class ByteBuffer;
class SingleAddressSubscriber;

/// The bytes of `holder`'s archive for the clipboard (its SaveToFlat, flags 0) in `bytes`:
/// 0, or -1 when the save fails or archives no field.
[[nodiscard]] int32_t SaveArchiveBytes(const IArchivableControlPointValueHolder& holder, ByteBuffer& bytes);

/// The Edit-menu target of one control: Copy puts the holder's archive on the
/// clipboard as drag data keyed by its archive key; Paste drops the clipboard's data on
/// the holder, as dropping one control onto another does. Holder and subscriber are not
/// owned (the control that carries this target is both); without a holder nothing is
/// possible. Uses the installed drag-and-drop clipboard; GUI thread only.
class SimpleClipboardTarget : public IClipboardTarget {
 public:
  SimpleClipboardTarget(int32_t owner, IArchivableControlPointValueHolder* holder, SingleAddressSubscriber* subscriber)
      : IClipboardTarget(owner), holder_(holder), subscriber_(subscriber) {}

  /// Copy while a value is there to copy (no subscriber, or one with an address);
  /// Paste while the clipboard's data fits this holder or a containing widget and the
  /// control is enabled (or has no subscriber). Both counts are set to 0.
  [[nodiscard]] uint32_t GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) override;
  [[nodiscard]] int32_t New() override { return -1; }
  [[nodiscard]] int32_t Duplicate() override { return -1; }
  [[nodiscard]] int32_t Delete(bool) override { return -1; }
  /// -1 without a holder, or when the holder saves nothing; else the clipboard's status.
  [[nodiscard]] int32_t Copy() override;
  /// 0 when the clipboard's data was dropped on a holder; -1 without a holder, a
  /// clipboard or drag data, or when no holder took it.
  [[nodiscard]] int32_t Paste() override;
  [[nodiscard]] int32_t SelectAll() override { return -1; }
  [[nodiscard]] int32_t Select() override { return -1; }
  /// "Control Point Value".
  [[nodiscard]] String GetItemTypeName(bool plural) const override;

 private:
  IArchivableControlPointValueHolder* holder_;
  SingleAddressSubscriber* subscriber_;
};

}  // namespace msgkit
