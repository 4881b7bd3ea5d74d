// OSCContainer.cpp — the OSC address space: containers of methods, callback lists and address lookup.
#include "osc/OSCContainer.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/ObjectPool.h"
#include "msgkit/util/OutOfMemory.h"
#include "osc/OSCPatternMatch.h"

namespace msgkit {

namespace {

// A returning node lets go of the rest of its chain.
void ResetCallbackNode(OSCCallbackList* node, void*) {
  node->callback = nullptr;
  node->context = nullptr;
  // Dropping the last handle to the next node returns that one too, so a chain unwinds link by
  // link and stops at a node that somebody else still holds.
  node->next.ReleaseItem();
}

ObjectPool<OSCCallbackList>& CallbackNodePool() {
  static ObjectPool<OSCCallbackList> pool(100, &ResetCallbackNode);
  return pool;
}

// Table keys point at the name text held by the entry's own object.
template <class V>
void CompareKeysAsText(Hashtable<const char*, V>& table) {
  // Lookups pass their own pointer, which differs from the stored key even when the text is equal,
  // so keys must be compared by characters.
  table.SetKeyCompareFunction(&CompareTextPointers);
}

}  // namespace

// The comparison has to be in place before the first entry goes in, which is why both tables get
// it here.
OSCContainer::OSCContainer() {
  CompareKeysAsText(children_);
  CompareKeysAsText(methods_);
}

OSCContainer::~OSCContainer() {
  // Children point back at this container; they may outlive it through other handles.
  auto iterator = children_.MakeIterator(kHashtableIteratorNoRegister);
  // `parent` is a plain pointer that keeps nothing alive. A child held elsewhere would otherwise
  // point at a destroyed container.
  for (Ref<OSCContainer>* child; (child = iterator.NextValue()) != nullptr;) (*child)->parent = nullptr;
}

// The new method is held by the table and by the returned handle. Its use count starts at 0, so
// whoever shares it must call AddMethodUse before ReleaseMethodUse can balance.
OSCMethodRef OSCContainer::AddMethod(const char* name, const char* description, OSCMethodCallback callback,
                                     void* context) {
  if (name == nullptr || FindMethod(name) != nullptr) {
    (void)WriteLogLine(kLogError, "OSC method \"%s\" already exists\n", name != nullptr ? name : "");
    return OSCMethodRef();
  }
  OSCMethod* raw = NewObject<OSCMethod>();
  if (raw == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return OSCMethodRef();
  }
  OSCMethodRef method(raw);
  method->callback = callback;
  method->context = context;
  // The order matters: the table key is the character pointer of the method's own name, so the
  // name must be filled before PutValue and must not be reassigned while the entry exists.
  if (method->name.AssignChars(name) != 0 || method->description.AssignChars(description) != 0 ||
      methods_.PutValue(method->name.Cstr(), method) != 0) {
    return OSCMethodRef();  // the String or the table logged the out-of-memory
  }
  return method;
}

// The pointer is borrowed and adds no reference; a caller that may remove the method must take its
// own handle first.
OSCMethod* OSCContainer::FindMethod(const char* name) const {
  const OSCMethodRef* method = methods_.GetValuePointer(name);
  return method != nullptr ? method->GetItem() : nullptr;
}

int32_t OSCContainer::RemoveMethod(const char* name) { return methods_.RemoveEntry(name); }

void OSCContainer::ReleaseMethodUse(OSCMethod& method) {
  // The identity test matters when this method has already left the table and another was added
  // under the same name: that newer one must stay. After this call `method` may be gone, so
  // callers must not use it without a handle of their own.
  if (--method.useCount == 0 && FindMethod(method.name.Cstr()) == &method) {
    const OSCMethodRef keep(&method);  // the table's handle may be the last one
    (void)RemoveMethod(keep->name.Cstr());
  }
}

Ref<OSCContainer> OSCContainer::AddChild(const char* childName, const char* childDescription) {
  if (childName == nullptr || children_.ContainsKey(childName)) return Ref<OSCContainer>();
  OSCContainer* raw = NewObject<OSCContainer>();
  if (raw == nullptr) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return Ref<OSCContainer>();
  }
  Ref<OSCContainer> child(raw);
  // Set before the child enters the table, so a child found there has its parent. If a later step
  // fails, the handle drops the unfinished child. As with methods, the key is the child's own name
  // text.
  child->parent = this;
  if (child->name.AssignChars(childName) != 0 || child->description.AssignChars(childDescription) != 0 ||
      children_.PutValue(child->name.Cstr(), child) != 0) {
    return Ref<OSCContainer>();
  }
  return child;
}

// Shared by both match functions, so they agree on what matches and in what order. `visit` should
// not add or remove methods, since it runs while methods_ is being iterated.
template <class Visit>
void OSCContainer::ForEachMatchingMethod(const char* pattern, OSCPatternFault* fault, Visit&& visit) const {
  if (!OSCIsPattern(pattern)) {
    if (const OSCMethod* method = FindMethod(pattern)) visit(*method);
    return;
  }
  const OSCCompiledPattern compiled(pattern);
  OSCPatternFault ownFault;
  // One fault object serves the whole pass, so a bad pattern tried on many methods is logged once
  // after the loop and not once per method.
  OSCPatternFault* seen = fault != nullptr ? fault : &ownFault;
  auto iterator = methods_.MakeIterator(kHashtableIteratorNoRegister);
  for (const OSCMethodRef* method; (method = iterator.NextValue()) != nullptr;) {
    const String& name = (*method)->name;
    if (compiled.Matches(name.Cstr(), name.Length(), seen)) visit(**method);
  }
  if (fault == nullptr) LogOSCPatternFault(ownFault);
}

// Each match is put in front of the list, so methods registered as a, b, c come out as c, b, a. No
// match gives a null list.
OSCCallbackListRef OSCContainer::MatchMethods(const char* pattern, OSCPatternFault* fault) const {
  OSCCallbackListRef list;
  ForEachMatchingMethod(pattern, fault, [&list](const OSCMethod& method) { OSCAddCallback(method, list); });
  return list;
}

uint32_t OSCContainer::MatchMethodsInto(const char* pattern, OSCMatchedMethod* out, uint32_t capacity,
                                        OSCPatternFault* fault) const {
  uint32_t count = 0;
  ForEachMatchingMethod(pattern, fault, [&](const OSCMethod& method) {
    // Counting goes on after `out` is full: with capacity 2 and three matches, two entries are
    // written and 3 is returned. Callers must limit their loop to the smaller of result and
    // capacity.
    if (count < capacity) out[count] = OSCMatchedMethod{method.callback, method.context};
    ++count;
  });
  return count;
}

// Compares plain pointers, so a null `oldContext` selects the methods that were registered without
// a context.
void OSCContainer::ReplaceMethodContext(void* oldContext, void* newContext) {
  auto methods = methods_.MakeIterator(kHashtableIteratorNoRegister);
  for (OSCMethodRef* method; (method = methods.NextValue()) != nullptr;) {
    if ((*method)->context == oldContext) (*method)->context = newContext;
  }
  auto children = children_.MakeIterator(kHashtableIteratorNoRegister);
  for (Ref<OSCContainer>* child; (child = children.NextValue()) != nullptr;) {
    (*child)->ReplaceMethodContext(oldContext, newContext);
  }
}

OSCCallbackListRef NewOSCCallbackNode(OSCMethodCallback callback, void* context, const OSCCallbackListRef& next) {
  OSCCallbackListRef node(CallbackNodePool().ObtainObject());
  if (!node) return node;  // the pool logged the out-of-memory
  node->callback = callback;
  node->context = context;
  // Shares the existing chain instead of copying it; several heads may lead into the same tail.
  node->next = next;
  return node;
}

void OSCAddCallback(const OSCMethod& method, OSCCallbackListRef& list) {
  OSCCallbackListRef node = NewOSCCallbackNode(method.callback, method.context, list);
  if (!node) {
    (void)WriteLogLine(kLogCritical, "No memory for callback node; not invoking %s\n", method.name.Cstr());
    return;
  }
  // Replaced only once the node exists, so running out of memory keeps the matches gathered so
  // far. The old head survives because the new node's `next` holds it.
  list = std::move(node);
}

OSCCallbackListRef OSCLookupAddress(const OSCContainer& root, const char* address, OSCPatternFault* fault) {
  const char* text = address != nullptr ? address : "";
  if (text[0] != '/') {
    // A null address arrives here as empty text. The caller's fault is overwritten only while it
    // is still kNone, so one object passed through several lookups keeps the first fault.
    OSCPatternFault invalid{OSCPatternFault::kInvalidAddress, text};
    if (fault == nullptr) {
      LogOSCPatternFault(invalid);
    } else if (fault->kind == OSCPatternFault::kNone) {
      *fault = invalid;
    }
    return OSCCallbackListRef();
  }
  // Child containers are not searched: '/' inside a pattern is an ordinary character.
  return root.MatchMethods(text + 1, fault);
}

void OSCInvokeCallbacks(const OSCCallbackListRef& list, int32_t argumentsLength, const uint8_t* arguments,
                        uint64_t timeTag, uint32_t returnWord, uint16_t returnPort) {
  // The walk uses plain pointers, so the caller's handle must keep the chain alive until the last
  // callback returns. Callbacks and contexts are the nodes' copies: removing a method during the
  // walk does not stop its call, and its context must still be valid then.
  for (const OSCCallbackList* node = list.GetItem(); node != nullptr; node = node->next.GetItem()) {
    if (node->callback != nullptr) {
      node->callback(node->context, argumentsLength, arguments, timeTag, returnWord, returnPort);
    }
  }
}

}  // namespace msgkit
