// DataNode.cpp — one node of the storage sessions' shared tree database.
#include "msgkit/reflector/DataNode.h"

#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/OutOfMemory.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

// Stamps are unique in the process, so a stamp names one state of one node even when a
// node is freed and another made at its address.
uint64_t DataNodeChangeStamp() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Out-of-memory lines of the node name this source and the step that failed, as the
// server's log readers know them.
constexpr const char* kDataNodeSourceText = "DataNode";
constexpr int32_t kLineInsertIndex = 72;
constexpr int32_t kLineInsertNode = 91;
constexpr int32_t kLinePutIndex = 154;
constexpr int32_t kLineChildTable = 210;
constexpr int32_t kLinePathBuffer = 297;

constexpr uint32_t kChildTableCapacity = 7;
constexpr uint32_t kSubscriberTableCapacity = 7;
constexpr uint32_t kStackPathBytes = 256;

// The number a child's name stands for: one leading "I" skipped, then blanks, a sign and
// decimal digits, as the C library reads a long (saturating at the 32-bit range); no
// digits give 0. The signed result is kept as its 32-bit pattern.
uint32_t ChildNumberFromName(const char* name) {
  const char* p = name;
  if (*p == 'I') ++p;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (value <= int64_t{INT32_MAX} + 1) value = value * 10 + (*p - '0');
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

void RecycleDataNode(DataNode* node, void*) { node->ClearForReuse(); }

}  // namespace

DataNode::DataNode() : changeCount_(DataNodeChangeStamp()), subscribers_(kSubscriberTableCapacity) {}

DataNode::~DataNode() {
  NoteSubscribersChanged();  // another node may be made at this address
  ReleaseChildren();
  delete children_;
  delete index_;
}

int32_t DataNode::Reinitialize(const String& name, const MessageRef& payload) {
  changeCount_ = DataNodeChangeStamp();
  NoteTreeChanged();
  if (name_.AssignChars(name.Cstr()) != 0) return -1;
  payload_ = payload ? payload : SharedEmptyMessage();
  parent_ = nullptr;
  depth_ = 0;
  largestChildNumber_ = 0;
  chargedBytes_ = 0;
  return 0;
}

void DataNode::ClearForReuse() {
  changeCount_ = DataNodeChangeStamp();
  NoteTreeChanged();
  ReleaseChildren();
  if (index_ != nullptr) index_->RemoveAllItems();
  ClearSubscribers();
  parent_ = nullptr;
  depth_ = 0;
  largestChildNumber_ = 0;
  chargedBytes_ = 0;
  payload_.ReleaseItem();
}

void DataNode::ReleaseChildren() {
  if (children_ == nullptr || children_->IsEmpty()) return;
  // A child that someone else still holds must not point back at a node that is going.
  ChildTable::Iterator it = children_->MakeIterator(kHashtableIteratorNoRegister);
  DataNodeRef* child;
  while ((child = it.NextValue()) != nullptr) {
    if (*child && (*child)->parent_ == this) {
      (*child)->parent_ = nullptr;
      // Only a child that lives on needs its subtree's depths; the others go with us.
      if ((*child)->GetRefCount() > 1) {
        (*child)->RefreshDepths();
      } else {
        (*child)->depth_ = 0;
      }
    }
  }
  children_->Clear();
  NoteTreeChanged();
}

int32_t DataNode::GetChild(const String& name, DataNodeRef& out) const {
  DataNode* child = FindChild(name);
  if (child == nullptr) return -1;
  out = DataNodeRef(child);
  return 0;
}

DataNode* DataNode::FindChild(const String& name) const {
  if (children_ == nullptr) return nullptr;
  const DataNodeRef* child = children_->GetValuePointer(name);
  return child != nullptr ? child->GetItem() : nullptr;
}

DataNode* DataNode::FindChild(const char* name, uint32_t length) const {
  if (children_ == nullptr) return nullptr;
  return FindChild(String(name, length));
}

DataNode::ChildTable::Iterator DataNode::GetChildIterator(uint32_t flags) const {
  if (children_ == nullptr) return ChildTable::Iterator();
  return children_->MakeIterator(flags);
}

bool DataNode::ContainsChild(const String& name) const {
  return children_ != nullptr && children_->ContainsKey(name);
}

uint32_t DataNode::GetSubscriberCount(const char* sessionId) const {
  const uint32_t* count = subscribers_.GetValuePointer(String(sessionId));
  return count != nullptr ? *count : 0;
}

int32_t DataNode::BuildNodePath(String& out, uint32_t startDepth) const {
  if (parent_ == nullptr) return out.AssignChars(startDepth == 0 ? "/" : "");

  // Names of the listed nodes (depth >= max(startDepth, 1)), each with its "/".
  const uint32_t firstDepth = startDepth > 0 ? startDepth : 1;
  uint64_t length = 0;
  for (const DataNode* node = this; node != nullptr && node->depth_ >= firstDepth; node = node->parent_) {
    length += node->name_.Length() + 1;
  }
  if (startDepth > 0 && length > 0) --length;  // the first listed name has no "/"
  if (length >= 0xFFFFFFFFull) {
    LogOutOfMemory(kDataNodeSourceText, kLinePathBuffer);
    return -1;
  }

  char stackBuffer[kStackPathBytes];
  char* buffer = stackBuffer;
  if (length + 1 > kStackPathBytes) {
    buffer = NewArray<char>(static_cast<size_t>(length + 1));
    if (buffer == nullptr) {
      LogOutOfMemory(kDataNodeSourceText, kLinePathBuffer);
      return -1;
    }
  }
  // Assembled backwards, from this node up.
  uint64_t end = length;
  buffer[end] = '\0';
  for (const DataNode* node = this; node != nullptr && node->depth_ >= firstDepth; node = node->parent_) {
    const uint32_t nameLength = node->name_.Length();
    end -= nameLength;
    memcpy(buffer + end, node->name_.Cstr(), nameLength);
    if (end > 0 || startDepth == 0) buffer[--end] = '/';
  }
  const int32_t result = out.AssignChars(buffer, static_cast<uint32_t>(length));
  if (buffer != stackBuffer) delete[] buffer;
  return result;
}

const char* DataNode::AncestorAtDepth(uint32_t depth) const {
  const DataNode* node = AncestorNodeAtDepth(depth);
  return node != nullptr ? node->name_.Cstr() : nullptr;
}

const DataNode* DataNode::AncestorNodeAtDepth(uint32_t depth) const {
  if (depth > depth_) return nullptr;
  const DataNode* node = this;
  while (node != nullptr && node->depth_ > depth) node = node->parent_;
  return node;
}

void DataNode::SetPayload(const MessageRef& payload, StorageReflectSession* notify, bool isNew) {
  changeCount_ = DataNodeChangeStamp();
  if (parent_ != nullptr) parent_->changeCount_ = changeCount_;  // a listing of the children changes too
  // The old payload is moved out, not copied and let go: one count change pair less per
  // store. The new one may be the node's own (stored again to be announced again).
  MessageRef old;
  if (!isNew) old = &payload == &payload_ ? payload_ : std::move(payload_);
  payload_ = payload ? payload : SharedEmptyMessage();
  if (notify != nullptr) notify->NotifySubscribersNodeChanged(*this, old, false);
}

void DataNode::NoteChildNumber(const String& childName) {
  const uint32_t number = ChildNumberFromName(childName.Cstr());
  if (number > largestChildNumber_) largestChildNumber_ = number;
}

void DataNode::RefreshDepths() {
  uint32_t depth = 0;
  for (const DataNode* node = parent_; node != nullptr; node = node->parent_) ++depth;
  if (depth == depth_) return;
  depth_ = depth;
  // A subtree moved as a whole keeps its depths consistent below the new place.
  if (children_ == nullptr) return;
  ChildTable::Iterator it = children_->MakeIterator(kHashtableIteratorNoRegister);
  DataNodeRef* child;
  while ((child = it.NextValue()) != nullptr) {
    if (*child) (*child)->RefreshDepths();
  }
}

void DataNode::AttachToParent(DataNode* parent, StorageReflectSession* notify) {
  if (parent_ != nullptr && parent != nullptr) {
    (void)WriteLogLine(kLogWarning, "Warning, overwriting previous parent of node [%s]\n", name_.Cstr());
  }
  parent_ = parent;
  NoteTreeChanged();
  if (parent != nullptr) {
    parent->NoteChildNumber(name_);
  } else {
    ClearSubscribers();
  }
  RefreshDepths();
  if (parent != nullptr && notify != nullptr) notify->SubscribeSessionsToNode(*this);
}

int32_t DataNode::AdoptChild(const DataNodeRef& child, StorageReflectSession* attachNotify,
                             StorageReflectSession* changeNotify) {
  changeCount_ = DataNodeChangeStamp();
  if (!child) return -1;
  // A node under itself would make every upward walk endless.
  for (const DataNode* node = this; node != nullptr; node = node->parent_) {
    if (node == child.GetItem()) return -1;
  }
  if (children_ == nullptr) {
    children_ = NewObject<ChildTable>(kChildTableCapacity);
    if (children_ == nullptr) {
      LogOutOfMemory(kDataNodeSourceText, kLineChildTable);
      return -1;
    }
  }
  child->AttachToParent(this, attachNotify);
  DataNodeRef replaced;
  bool wasPresent = false;
  const int32_t put = children_->PutValue(child->name_, child, &replaced, &wasPresent);
  NoteTreeChanged();
  if (put != 0) {
    child->parent_ = nullptr;
    child->RefreshDepths();
    child->ClearSubscribers();
    return -1;
  }
  MessageRef oldPayload;
  if (wasPresent && replaced && replaced.GetItem() != child.GetItem()) {
    oldPayload = replaced->payload_;
    // The replaced node may live on elsewhere; it must not point back at this node.
    replaced->parent_ = nullptr;
    replaced->RefreshDepths();
  }
  if (changeNotify != nullptr) changeNotify->NotifySubscribersNodeChanged(*child, oldPayload, false);
  return 0;
}

int32_t DataNode::DetachChild(const String& name, StorageReflectSession* notify, bool recursive,
                              uint32_t* nodeCounter, uint64_t* byteCounter) {
  changeCount_ = DataNodeChangeStamp();
  if (children_ == nullptr) return -1;
  DataNodeRef child;
  if (children_->ReadValue(name, child) != 0) return -1;
  // `name` may be the child's own name: the reference keeps it valid to the end.

  if (recursive) {
    while (child->HasAnyChildren()) {
      const String firstName = *child->children_->GetFirstKey();
      if (child->DetachChild(firstName, notify, true, nodeCounter, byteCounter) != 0) break;
    }
  }
  (void)DropIndexEntry(name, notify);  // -1 for names that are not indexed
  if (notify != nullptr) notify->NotifySubscribersNodeChanged(*child, child->payload_, true);
  child->parent_ = nullptr;
  child->ClearSubscribers();
  child->RefreshDepths();  // 0, and its remaining subtree follows
  if (nodeCounter != nullptr && *nodeCounter > 0) --*nodeCounter;
  if (byteCounter != nullptr) {
    // Charged once: a node detached again (held elsewhere, re-adopted) gives nothing back twice.
    *byteCounter -= child->chargedBytes_ < *byteCounter ? child->chargedBytes_ : *byteCounter;
    child->chargedBytes_ = 0;
  }
  // A notified session may have removed or replaced the child meanwhile.
  const DataNodeRef* current = children_->GetValuePointer(child->name_);
  if (current != nullptr && current->GetItem() == child.GetItem()) (void)children_->RemoveEntry(child->name_);
  NoteTreeChanged();
  return 0;
}

int32_t DataNode::FindIndexEntry(const String& name) const {
  if (index_ == nullptr) return -1;
  for (uint32_t i = index_->GetNumItems(); i-- > 0;) {
    if ((*index_)[i] == name) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t DataNode::InsertIndexedChild(const MessageRef& payload, const char* beforeName, const char* childName,
                                     StorageReflectSession* notify, StorageReflectSession* changeNotify,
                                     AddedNodeTable* addedNodes, DataNodeRef* outChild) {
  changeCount_ = DataNodeChangeStamp();
  if (index_ == nullptr) {
    index_ = NewObject<IndexQueue>();
    if (index_ == nullptr) {
      LogOutOfMemory(kDataNodeSourceText, kLineInsertIndex);
      return -1;
    }
  }

  String name;
  if (childName != nullptr && childName[0] != '\0') {
    if (name.AssignChars(childName) != 0) return -1;
  } else {
    char generated[32];
    do {
      snprintf(generated, sizeof(generated), "I%" PRIu32, indexNameCounter_++);
    } while (ContainsChild(String(generated)));
    if (name.AssignChars(generated) != 0) return -1;
  }

  DataNodeRef node(DataNodePool().ObtainObject());
  if (!node || node->Reinitialize(name, payload) != 0) {
    LogOutOfMemory(kDataNodeSourceText, kLineInsertNode);
    return -1;
  }

  uint32_t position = index_->GetNumItems();
  if (beforeName != nullptr && beforeName[0] == 'I') {
    const int32_t found = FindIndexEntry(String(beforeName));
    if (found >= 0) position = static_cast<uint32_t>(found);
  }

  if (AdoptChild(node, notify, changeNotify) != 0) return -1;
  if (index_->PutItemAt(position, node->name_) != 0) {
    (void)DetachChild(name, notify, false, nullptr);
    return -1;
  }
  if (addedNodes != nullptr) {
    String path;
    if (node->BuildNodePath(path, 0) == 0) (void)addedNodes->PutValue(path, node);  // best effort for the caller
  }
  if (notify != nullptr) notify->NotifySubscribersIndexChanged(*this, 'i', position, node->name_.Cstr());
  if (outChild != nullptr) *outChild = node;
  return 0;
}

int32_t DataNode::PutIndexEntryAt(uint32_t position, StorageReflectSession* notify, const char* childName) {
  changeCount_ = DataNodeChangeStamp();
  const String name(childName);
  if (!ContainsChild(name)) return -1;
  if (index_ == nullptr) {
    index_ = NewObject<IndexQueue>();
    if (index_ == nullptr) {
      LogOutOfMemory(kDataNodeSourceText, kLinePutIndex);
      return -1;
    }
  }
  if (index_->PutItemAt(position, name) != 0) return -1;
  if (notify != nullptr) notify->NotifySubscribersIndexChanged(*this, 'i', position, name.Cstr());
  return 0;
}

int32_t DataNode::MoveIndexEntryBefore(const DataNode& child, const char* beforeName, StorageReflectSession* notify) {
  changeCount_ = DataNodeChangeStamp();
  if (index_ == nullptr) return -1;
  const String childName = child.name_;  // `child` may be released by a notified session
  if (beforeName != nullptr && childName == beforeName) return -1;
  if (DropIndexEntry(childName, notify) != 0) return -1;

  uint32_t target = index_->GetNumItems();
  if (beforeName != nullptr) {
    const String before(beforeName);
    if (ContainsChild(before)) {
      const int32_t found = FindIndexEntry(before);
      if (found >= 0) target = static_cast<uint32_t>(found);
    }
  }
  if (index_->PutItemAt(target, childName) != 0) return -1;
  if (notify != nullptr) notify->NotifySubscribersIndexChanged(*this, 'i', target, childName.Cstr());
  return 0;
}

int32_t DataNode::DropIndexEntryAt(uint32_t position, StorageReflectSession* notify) {
  changeCount_ = DataNodeChangeStamp();
  if (index_ == nullptr || position >= index_->GetNumItems()) return -1;
  String removed;
  if (index_->RemoveItemAt(position, removed) != 0) return -1;
  if (notify != nullptr) notify->NotifySubscribersIndexChanged(*this, 'r', position, removed.Cstr());
  return 0;
}

int32_t DataNode::DropIndexEntry(const String& name, StorageReflectSession* notify) {
  changeCount_ = DataNodeChangeStamp();
  if (index_ == nullptr || !name.StartsWithChar('I')) return -1;
  const int32_t found = FindIndexEntry(name);
  if (found < 0) return -1;
  return DropIndexEntryAt(static_cast<uint32_t>(found), notify);
}

void DataNode::AdjustSubscriberCount(const char* sessionId, int32_t delta) {
  if (delta == 0 || sessionId == nullptr) return;
  const String key(sessionId);
  if (delta > 0) {
    uint32_t* count = subscribers_.GetOrPut(key, 0);
    if (count == nullptr) return;  // out of memory (logged by the table)
    if (*count == 0) NoteSubscribersChanged();  // a new entry
    const uint64_t sum = uint64_t{*count} + static_cast<uint32_t>(delta);
    *count = sum > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
    return;
  }
  uint32_t* count = subscribers_.GetValuePointer(key);
  if (count == nullptr) return;
  const uint32_t magnitude = static_cast<uint32_t>(-static_cast<int64_t>(delta));
  if (*count > magnitude) {
    *count -= magnitude;
  } else {
    (void)subscribers_.RemoveEntry(key);
    NoteSubscribersChanged();
  }
}

ObjectPool<DataNode>& DataNodePool() {
  static ObjectPool<DataNode> pool(100, RecycleDataNode);
  return pool;
}

DataNodeRef ObtainDataNode(const String& name, const MessageRef& payload) {
  DataNodeRef node(DataNodePool().ObtainObject());  // the pool logs a failure
  if (node && node->Reinitialize(name, payload) != 0) {
    LogOutOfMemory(kDataNodeSourceText, __LINE__);
    return DataNodeRef();
  }
  return node;
}

}  // namespace msgkit
