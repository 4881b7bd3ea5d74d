// NodeList.cpp — the engine's two small containers: an intrusive singly linked list and a growable array of 32-bit values.
#include "zeb9/subsys/NodeList.h"

#include "zeb9/subsys/EngineLog.h"
#include "zebcpxd/MemoryAccounting.h"

#include <cstring>

namespace msgkit::engine {

namespace {

// Keeps two containers through functions on plain structures. The linked list only rewires
// pointers in nodes its owner provides, and changes by position use NodeList_At to find the
// predecessor; head, tail and count must change together, with the tail null exactly when the list
// is empty. The value array grows through NList_SetSize, and both adding functions first ask
// MakeRoomForOne for a free slot.
constexpr int32_t kInitialNListCapacity = 4;

int32_t* NewItems(int32_t n) {
  if (n <= 0) return nullptr;
  return static_cast<int32_t*>(msgkitAlloc(sizeof(int32_t) * size_t(n)));
}

}  // namespace

void NodeList_Clear(NodeList* list) {
  list->head = list->tail = nullptr;
  list->count = 0;
}

void NodeList_Append(NodeList* list, ListNode* node) {
  // Cleared first, because the node may still point into a list it was in before, and the tail
  // must end the chain.
  node->next = nullptr;
  if (list->tail == nullptr) {
    list->head = node;
  } else {
    list->tail->next = node;
  }
  list->tail = node;
  ++list->count;
}

void NodeList_Prepend(NodeList* list, ListNode* node) {
  node->next = list->head;
  list->head = node;
  if (list->tail == nullptr) list->tail = node;
  ++list->count;
}

void NodeList_InsertAt(NodeList* list, int32_t position, ListNode* node) {
  if (position <= 0 || list->head == nullptr) {
    NodeList_Prepend(list, node);
    return;
  }
  if (position >= list->count) {
    NodeList_Append(list, node);
    return;
  }
  ListNode* before = NodeList_At(list, position - 1);
  node->next = before->next;
  before->next = node;
  ++list->count;
}

void NodeList_RemoveAfter(NodeList* list, ListNode* node) {
  ListNode* victim = node == nullptr ? list->head : node->next;
  if (victim == nullptr) return;
  if (node == nullptr) {
    list->head = victim->next;
  } else {
    node->next = victim->next;
  }
  // When the last node goes, its predecessor becomes the tail; in a list of one, node is null, so
  // the tail becomes null together with the head.
  if (list->tail == victim) list->tail = node;
  victim->next = nullptr;
  --list->count;
}

void NodeList_RemoveAt(NodeList* list, int32_t position) {
  // The call below depends on this check: NodeList_At gives null outside the list, and
  // NodeList_RemoveAfter takes null to mean the head. Without it, position 7 of a 3-node list
  // would unlink the first node.
  if (position < 0 || position >= list->count) return;
  NodeList_RemoveAfter(list, position == 0 ? nullptr : NodeList_At(list, position - 1));
}

void NodeList_Remove(NodeList* list, ListNode* node) {
  ListNode* before = nullptr;
  for (ListNode* at = list->head; at != nullptr; before = at, at = at->next) {
    if (at == node) {
      NodeList_RemoveAfter(list, before);
      return;
    }
  }
}

int32_t NodeList_IndexOf(const NodeList* list, const ListNode* node) {
  int32_t i = 0;
  for (const ListNode* at = list->head; at != nullptr; at = at->next, ++i) {
    if (at == node) return i;
  }
  return -1;
}

ListNode* NodeList_At(const NodeList* list, int32_t position) {
  if (position < 0 || position >= list->count) return nullptr;
  if (position == list->count - 1) return list->tail;
  ListNode* at = list->head;
  for (int32_t i = 0; i < position && at != nullptr; ++i) at = at->next;
  return at;
}

void NList_Init(NList* list) {
  list->count = 0;
  // The capacity stays 4 even if the allocation fails; later calls go by the null items pointer,
  // and the next append tries to allocate again.
  list->capacity = kInitialNListCapacity;
  list->items = NewItems(kInitialNListCapacity);
  if (list->items == nullptr) SendDebugString("&cNList_Init alloc failed.\r\n");
}

void NList_InitAndSize(NList* list, int32_t n) {
  list->count = 0;
  list->capacity = n;
  list->items = NewItems(n);
  if (list->items == nullptr && n > 0) SendDebugString("&cNList_InitAndSize alloc failed.\r\n");
}

void NList_Free(NList* list) {
  msgkitFree(list->items);
  list->items = nullptr;
  list->count = 0;
  list->capacity = 0;
}

int32_t NList_SetSize(NList* list, int32_t n) {
  if (list->items == nullptr) {
    list->capacity = n > kInitialNListCapacity ? n : kInitialNListCapacity;
    list->count = 0;
    list->items = NewItems(list->capacity);
    if (list->items == nullptr) SendDebugString("&cNList_SetSize alloc failed. 1\r\n");
    // Returned even when this first allocation failed, which is why MakeRoomForOne looks at items
    // as well.
    return 1;
  }
  if (list->capacity >= n) return 1;
  int32_t* grown = NewItems(n);
  if (grown == nullptr) {
    SendDebugString("&cNList_SetSize alloc failed. 2\r\n");
    return 0;
  }
  memcpy(grown, list->items, sizeof(int32_t) * size_t(list->count));
  msgkitFree(list->items);
  list->items = grown;
  list->capacity = n;
  return 1;
}

namespace {

// Room for one more value, doubling a full list.
bool MakeRoomForOne(NList* list) {
  if (list->items != nullptr && list->count < list->capacity) return true;
  // A capacity of 4 grows to 8, then 16; capacity 0, as after NList_Free, starts again at 4.
  const int32_t wanted = list->capacity > 0 ? list->capacity * 2 : kInitialNListCapacity;
  return NList_SetSize(list, wanted) != 0 && list->items != nullptr && list->count < list->capacity;
}

}  // namespace

int32_t NList_Append(NList* list, int32_t value) {
  if (!MakeRoomForOne(list)) return 0;
  list->items[list->count++] = value;
  return 1;
}

int32_t NList_InsertAt(NList* list, int32_t position) {
  if (!MakeRoomForOne(list)) return 0;
  if (position < 0) position = 0;
  if (position > list->count) position = list->count;
  // Inserting at 1 in 10, 20, 30 moves two values and leaves 10, 20, 20, 30 until the caller
  // overwrites the slot. The ranges overlap, hence memmove.
  memmove(list->items + position + 1, list->items + position, sizeof(int32_t) * size_t(list->count - position));
  ++list->count;
  return 1;
}

int32_t NList_IndexOf(const NList* list, int32_t value) {
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->items[i] == value) return i;
  }
  return -1;
}

int32_t NList_RemoveAt(NList* list, int32_t position) {
  // The 0 returned here looks the same as a stored 0, so a caller that must tell them apart has to
  // check the position first.
  if (list->items == nullptr || position < 0 || position >= list->count) return 0;
  const int32_t value = list->items[position];
  memmove(list->items + position, list->items + position + 1, sizeof(int32_t) * size_t(list->count - position - 1));
  --list->count;
  return value;
}

int32_t NList_Get(const NList* list, int32_t position) {
  if (list->items == nullptr || position < 0 || position >= list->count) return 0;
  return list->items[position];
}

int32_t NList_RemoveValue(NList* list, int32_t value) {
  const int32_t position = NList_IndexOf(list, value);
  // Later values move down by one and further copies of the value stay; the position returned is
  // the one held before removal.
  if (position >= 0) (void)NList_RemoveAt(list, position);
  return position;
}

}  // namespace msgkit::engine
