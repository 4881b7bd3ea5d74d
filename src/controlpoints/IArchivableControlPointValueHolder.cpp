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
  if (!archive || SaveToMessage(*archive, flags) != 0) return -1;
  writer.AppendMessage(*archive);
  return writer.HasFailed() ? -1 : 0;
}

bool IArchivableControlPointValueHolder::HasAddressText(const String& text) const { return text == GetArchiveKey(); }

int32_t IArchivableControlPointValueHolder::SetLinkedHolder(IArchivableControlPointValueHolder* holder) {
  if (holder == linked_) return 0;
  int32_t detached = 0;
  if (linked_ != nullptr) detached = linked_->LinkedHolderDetached();
  linked_ = holder;
  return holder != nullptr ? holder->LinkedHolderAttached() : detached;
}

}  // namespace msgkit
