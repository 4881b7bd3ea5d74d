// SimpleClipboardTarget.cpp — the edit operations of one control's value.
#include "util/SimpleClipboardTarget.h"

#include "msgkit/message/FlatMessageWriter.h"
#include "msgkit/message/Message.h"
#include "msgkit/util/ByteBuffer.h"
#include "util/IDragDropClipboard.h"
#include "util/SingleAddressSubscriber.h"

namespace msgkit {

// Turns one control's value into archive bytes for the clipboard and drops clipboard data back
// onto the control. Copy fills a pooled buffer through SaveArchiveBytes, then hands it over with
// the holder's key and description; Paste leaves reading the data to the clipboard. Neither
// consults GetEditOperationFlags.
int32_t SaveArchiveBytes(const IArchivableControlPointValueHolder& holder, ByteBuffer& bytes) {
  FlatMessageWriter writer(bytes);
  if (holder.SaveToFlat(writer, 0) != 0) writer.Fail();
  if (writer.Finish() != 0) return -1;  // no bytes are left
  return writer.GetFieldCount() > 0 ? 0 : -1;  // an archive of nothing is not copied
}

uint32_t SimpleClipboardTarget::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  // Set before the early return, so the caller gets zeros even without a holder.
  selectedItems = 0;
  markedItems = 0;
  if (holder_ == nullptr) return 0;
  uint32_t flags = 0;
  if (subscriber_ == nullptr || subscriber_->GetSubscribedAddress() != ControlPointAddress()) flags |= kEditCopy;
  const IDragDropClipboard* clipboard = GetDragDropClipboard();
  // Enabled state limits paste alone: a disabled control with a nonzero address still offers copy.
  if (clipboard != nullptr && clipboard->HasDragData() && clipboard->DragDataFits(*holder_) &&
      (subscriber_ == nullptr || subscriber_->IsEnabled())) {
    flags |= kEditPaste;
  }
  return flags;
}

int32_t SimpleClipboardTarget::Copy() {
  if (holder_ == nullptr) return -1;
  // Written straight to bytes: a group's copy archives thousands of holders.
  const ByteBufferRef bytes = ObtainScratchByteBufferFromPool(0);
  if (!bytes || SaveArchiveBytes(*holder_, *bytes) != 0) return -1;
  IDragDropClipboard* clipboard = GetDragDropClipboard();
  if (clipboard == nullptr) return -1;  // no application clipboard
  // The local reference keeps the buffer alive until this call returns.
  return clipboard->PutDragBytesOnClipboard(holder_->GetArchiveKey(), bytes->GetBuffer(), bytes->GetNumBytes(),
                                            holder_->GetDescription());
}

int32_t SimpleClipboardTarget::Paste() {
  IDragDropClipboard* clipboard = GetDragDropClipboard();
  if (holder_ == nullptr || clipboard == nullptr || !clipboard->HasDragData()) return -1;
  // Fit and enabled state are not tested here; a drop that returns false becomes -1.
  return clipboard->DropDragDataOnHolder(*holder_) ? 0 : -1;
}

String SimpleClipboardTarget::GetItemTypeName(bool plural) const {
  (void)plural;  // the same text either way
  return String("Control Point Value");
}

}  // namespace msgkit
