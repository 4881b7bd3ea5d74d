// IArchivableControlPointValueHolder.cpp — the shared key test and the linked-holder bookkeeping.
#include "controlpoints/IArchivableControlPointValueHolder.h"

namespace msgkit {

ObjectPool<Message>& GetArchiveMessagePool() {
  // Spares keep emptied arrays, which go back to their pools when the spare is deleted:
  // the process-wide pools are made first, so that they outlive this one at exit.
  static const bool messagePoolMade = ((void)GetMessagePool(), true);
  (void)messagePoolMade;
  // A copy or paste fills its archive's tree in one shape again and again: a returned
  // archive's sub-messages are emptied when refilled, not as it returns.
  static ObjectPool<Message> pool(kArchiveMessageSpares, RecycleMessageKeepingTrees);
  return pool;
}

IArchivableControlPointValueHolder::~IArchivableControlPointValueHolder() {
  // Notifying oneself from the destructor would call into a half-destroyed object.
  if (linked_ != nullptr && linked_ != this) (void)linked_->LinkedHolderDetached();
  linked_ = nullptr;
}

int32_t IArchivableControlPointValueHolder::SaveToFlat(FlatMessageWriter& writer, uint32_t flags) const {
  const MessageRef archive = ObtainArchiveMessage();
  if (!archive || SaveToMessage(*archive, flags) != 0) {
    writer.Fail();  // the bytes so far are no archive
    return -1;
  }
  writer.AppendMessage(*archive);
  return writer.HasFailed() ? -1 : 0;
}

int32_t IArchivableControlPointValueHolder::RestoreFromFlat(const FlatMessageView& archive, uint32_t flags) {
  const MessageRef message = ObtainArchiveMessage();
  if (!message || archive.ReadInto(*message) != 0) return -1;
  return RestoreFromMessage(*message, flags);
}

bool IArchivableControlPointValueHolder::HasAddressText(const String& text) const { return text == GetArchiveKey(); }

int32_t IArchivableControlPointValueHolder::SetLinkedHolder(IArchivableControlPointValueHolder* holder) {
  if (holder == linked_) return 0;
  int32_t detached = 0;
  if (linked_ != nullptr) detached = linked_->LinkedHolderDetached();
  linked_ = holder;
  return holder != nullptr ? holder->LinkedHolderAttached() : detached;
}

bool RestoreFromArchiveBytes(IArchivableControlPointValueHolder& holder, const uint8_t* bytes, uint32_t numBytes,
                             uint32_t flags) {
  FlatMessageView view;
  if (view.Open(bytes, numBytes) == 0) {
    (void)holder.RestoreFromFlat(view, flags);
    return true;
  }
  const MessageRef message = ObtainArchiveMessage();  // a pasted view's archives are many
  if (!message || message->Unflatten(bytes, numBytes) != 0) return false;
  (void)holder.RestoreFromMessage(*message, flags);
  return true;
}

}  // namespace msgkit
