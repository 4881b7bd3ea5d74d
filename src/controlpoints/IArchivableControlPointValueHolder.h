// IArchivableControlPointValueHolder.h — objects that save their control-point values to a Message.
#pragma once

#include "msgkit/message/FlatMessageView.h"
#include "msgkit/message/FlatMessageWriter.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

// Archive flags of SaveToMessage and RestoreFromMessage.
/// Values only: no address stand-in is archived, none is copied on restore.
constexpr uint32_t kArchiveFlagValueOnly = 1;
/// The archive comes from a clipboard paste; a drag-and-drop restore passes 0.
constexpr uint32_t kArchiveFlagPaste = 2;

/// Spare messages kept for value archives: a copy or paste of a whole view builds and
/// reads thousands of nested archives at once, far more than the process-wide pool
/// keeps. Top-level archives come from here, and their nested messages follow
/// (ObtainNestedMessageFromPool, and when read from bytes).
constexpr uint32_t kArchiveMessageSpares = 4096;
[[nodiscard]] ObjectPool<Message>& GetArchiveMessagePool();
/// An empty archive message from that pool; empty on out of memory (logged).
[[nodiscard]] inline MessageRef ObtainArchiveMessage(uint32_t what = 0) {
  return ObtainMessageFromPool(GetArchiveMessagePool(), what);
}

/// Something that archives its control-point values (control widgets, single-address
/// subscribers) under a key text, and may be linked to one other holder that it
/// notifies of the link. The linked holder is not owned; the destructor detaches it.
/// Used by the thread that owns the holder.
class IArchivableControlPointValueHolder {
 public:
  IArchivableControlPointValueHolder() = default;
  IArchivableControlPointValueHolder(const IArchivableControlPointValueHolder&) = delete;
  IArchivableControlPointValueHolder& operator=(const IArchivableControlPointValueHolder&) = delete;
  /// Tells a linked holder other than this one that it is detached.
  virtual ~IArchivableControlPointValueHolder();

  /// Archives the values under `flags` (kArchiveFlag…): 0, or -1.
  [[nodiscard]] virtual int32_t SaveToMessage(Message& archive, uint32_t flags) const = 0;
  /// Writes the archive SaveToMessage makes, with the same bytes, as the next message of
  /// `writer` (its top one, or the next value of its open field of sub-messages): by
  /// default SaveToMessage's archive flattened. Holders archived by the thousand write
  /// straight. 0, or -1 with the writer failed.
  [[nodiscard]] virtual int32_t SaveToFlat(FlatMessageWriter& writer, uint32_t flags) const;
  /// Restores from an archive; `flags` tell a paste (kArchiveFlagPaste) from a drop (0).
  [[nodiscard]] virtual int32_t RestoreFromMessage(const Message& archive, uint32_t flags) = 0;
  /// Restores from an archive's bytes, checked whole by the view: as RestoreFromMessage
  /// does from the Message they read into, which is what it does by default. Holders
  /// restored by the thousand read in place.
  [[nodiscard]] virtual int32_t RestoreFromFlat(const FlatMessageView& archive, uint32_t flags);
  /// The text under which the values are archived.
  [[nodiscard]] virtual String GetArchiveKey() const = 0;
  /// True when `text` equals GetArchiveKey().
  [[nodiscard]] virtual bool HasAddressText(const String& text) const;
  /// A display text of the holder.
  [[nodiscard]] virtual String GetDescription() const = 0;
  /// Marks `target` (null: none) as where a drag hovering over this holder would land;
  /// holders that show no drop highlight ignore it.
  virtual void SetDropHighlight(IArchivableControlPointValueHolder* target) { (void)target; }
  /// Notifications to the holder that became, or stopped being, the linked one.
  [[nodiscard]] virtual int32_t LinkedHolderAttached() { return 0; }
  [[nodiscard]] virtual int32_t LinkedHolderDetached() { return 0; }

  /// Links `holder` (null unlinks): the old one hears LinkedHolderDetached, the new one
  /// LinkedHolderAttached, whose result is returned (for null: the detach's, 0 without
  /// one). Linking the current holder again does nothing: 0.
  [[nodiscard]] int32_t SetLinkedHolder(IArchivableControlPointValueHolder* holder);
  [[nodiscard]] IArchivableControlPointValueHolder* GetLinkedHolder() const { return linked_; }

 private:
  IArchivableControlPointValueHolder* linked_ = nullptr;
};

/// Restores `holder` from an archive's flattened bytes (a paste, a drop): read in place
/// when FlatMessageView takes them, else through the Message they unflatten to. False,
/// with nothing restored, for bytes that are no message; else true (the holder's own
/// result aside).
[[nodiscard]] bool RestoreFromArchiveBytes(IArchivableControlPointValueHolder& holder, const uint8_t* bytes,
                                           uint32_t numBytes, uint32_t flags);

}  // namespace msgkit
