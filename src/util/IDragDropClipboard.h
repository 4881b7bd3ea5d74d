// IDragDropClipboard.h — the application clipboard as the value widgets use it: drag data in, drops out.
#pragma once

#include "controlpoints/IArchivableControlPointValueHolder.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// The program's drag-and-drop data on the application clipboard: a key text naming
/// what kind of holder takes it, a payload Message, and a display text. The GUI
/// application installs the one implementation (SetDragDropClipboard) and knows the
/// widgets that contain a holder, which a drop may also reach. GUI thread only.
class IDragDropClipboard {
 public:
  IDragDropClipboard() = default;
  IDragDropClipboard(const IDragDropClipboard&) = delete;
  IDragDropClipboard& operator=(const IDragDropClipboard&) = delete;
  virtual ~IDragDropClipboard() = default;

  /// Puts drag data made of `key`, `payload` and `text` on the clipboard: 0, or -1 when
  /// it cannot be made or there is no clipboard.
  [[nodiscard]] virtual int32_t PutDragDataOnClipboard(const String& key, const Message& payload,
                                                       const String& text) = 0;
  /// The same with the payload as a Message's flattened bytes: by default read into a
  /// Message for PutDragDataOnClipboard; -1 for bytes that are no message.
  [[nodiscard]] virtual int32_t PutDragBytesOnClipboard(const String& key, const uint8_t* payload, uint32_t numBytes,
                                                        const String& text);
  /// True when the clipboard holds the program's drag data.
  [[nodiscard]] virtual bool HasDragData() const = 0;
  /// True when that data has a payload and `holder`, or a widget containing it, takes
  /// its key (HasAddressText).
  [[nodiscard]] virtual bool DragDataFits(const IArchivableControlPointValueHolder& holder) const = 0;
  /// Drops the clipboard's data on `holder` as a paste: the accepting holder (this one
  /// or a containing widget's) restores the payload. True once a holder was given it.
  [[nodiscard]] virtual bool DropDragDataOnHolder(IArchivableControlPointValueHolder& holder) = 0;
};

/// Installs the clipboard (null removes it); it outlives its installation.
void SetDragDropClipboard(IDragDropClipboard* clipboard);
/// The installed clipboard, or null (no application clipboard).
[[nodiscard]] IDragDropClipboard* GetDragDropClipboard();

}  // namespace msgkit
