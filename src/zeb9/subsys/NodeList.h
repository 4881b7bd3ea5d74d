// NodeList.h — the engine's two small containers: an intrusive singly linked list and a growable array of 32-bit values.
#pragma once

#include <cstdint>

namespace msgkit::engine {

/// The head of any node a `NodeList` links: the first field of the node's structure.
struct ListNode {
  ListNode* next = nullptr;
};

/// Head, tail and count of an intrusive singly linked list. The list never allocates or
/// frees its nodes; their owner keeps them alive while they are linked. Plain value,
/// engine thread only.
struct NodeList {
  ListNode* head = nullptr;
  ListNode* tail = nullptr;
  int32_t count = 0;
};

void NodeList_Clear(NodeList* list);
void NodeList_Append(NodeList* list, ListNode* node);
void NodeList_Prepend(NodeList* list, ListNode* node);
/// Gives the node the position: at or below 0 (or an empty list) it is prepended, at or past the count appended.
void NodeList_InsertAt(NodeList* list, int32_t position, ListNode* node);
/// Unlinks the node after `node` (the head for null); nothing when there is none.
void NodeList_RemoveAfter(NodeList* list, ListNode* node);
void NodeList_RemoveAt(NodeList* list, int32_t position);
void NodeList_Remove(NodeList* list, ListNode* node);
[[nodiscard]] int32_t NodeList_IndexOf(const NodeList* list, const ListNode* node);
/// The node at the position, or null outside 0..count-1; the last is read from the tail.
[[nodiscard]] ListNode* NodeList_At(const NodeList* list, int32_t position);

/// A growable array of int32 values in accounted memory, doubling when full. Plain
/// value freed with `NList_Free`; engine thread only. Allocation failures are sent as
/// critical debug text and leave the list as it was.
struct NList {
  int32_t* items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};

void NList_Init(NList* list);
void NList_InitAndSize(NList* list, int32_t n);
void NList_Free(NList* list);
/// Makes room for `n` values; 0 when growing an existing array failed (the old one kept).
int32_t NList_SetSize(NList* list, int32_t n);
int32_t NList_Append(NList* list, int32_t value);
/// Opens a slot at the position (limited to 0..count); its old content stays for the caller to fill.
int32_t NList_InsertAt(NList* list, int32_t position);
[[nodiscard]] int32_t NList_IndexOf(const NList* list, int32_t value);
/// The removed value, or 0 for a position outside the list.
int32_t NList_RemoveAt(NList* list, int32_t position);
[[nodiscard]] int32_t NList_Get(const NList* list, int32_t position);
/// Removes the first occurrence; its position, or -1.
int32_t NList_RemoveValue(NList* list, int32_t value);

}  // namespace msgkit::engine
