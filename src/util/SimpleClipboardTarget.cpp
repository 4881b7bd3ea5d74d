// SimpleClipboardTarget.cpp — the edit operations of one control's value.
#include "util/SimpleClipboardTarget.h"

#include "msgkit/message/Message.h"
#include "util/IDragDropClipboard.h"
#include "util/SingleAddressSubscriber.h"

namespace msgkit {

uint32_t SimpleClipboardTarget::GetEditOperationFlags(uint32_t& selectedItems, uint32_t& markedItems) {
  selectedItems = 0;
  markedItems = 0;
  if (holder_ == nullptr) return 0;
  uint32_t flags = 0;
  if (subscriber_ == nullptr || subscriber_->GetSubscribedAddress() != ControlPointAddress()) flags |= kEditCopy;
  const IDragDropClipboard* clipboard = GetDragDropClipboard();
  if (clipboard != nullptr && clipboard->HasDragData() && clipboard->DragDataFits(*holder_) &&
      (subscriber_ == nullptr || subscriber_->IsEnabled())) {
    flags |= kEditPaste;
  }
  return flags;
}

int32_t SimpleClipboardTarget::Copy() {
  if (holder_ == nullptr) return -1;
  const MessageRef archive = ObtainArchiveMessage();
  if (!archive || holder_->SaveToMessage(*archive, 0) != 0 || archive->GetNumFields() == 0) return -1;
  IDragDropClipboard* clipboard = GetDragDropClipboard();
  if (clipboard == nullptr) return -1;  // no application clipboard
  return clipboard->PutDragDataOnClipboard(holder_->GetArchiveKey(), *archive, holder_->GetDescription());
}

int32_t SimpleClipboardTarget::Paste() {
  IDragDropClipboard* clipboard = GetDragDropClipboard();
  if (holder_ == nullptr || clipboard == nullptr || !clipboard->HasDragData()) return -1;
  return clipboard->DropDragDataOnHolder(*holder_) ? 0 : -1;
}

String SimpleClipboardTarget::GetItemTypeName(bool plural) const {
  (void)plural;  // the same text either way
  return String("Control Point Value");
}

}  // namespace msgkit
