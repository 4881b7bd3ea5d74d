// OSCContainer.h — the OSC address space: containers of methods, callback lists and address lookup.
#pragma once

#include "msgkit/util/Hashtable.h"
#include "msgkit/util/RefCount.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

struct OSCPatternFault;

/// Handles one matched message: (context, argument bytes from the type-tag string to the
/// message's end, a pointer to them, the time tag, the sender's return word and port).
using OSCMethodCallback = void (*)(void* context, int32_t argumentsLength, const uint8_t* arguments,
                                   uint64_t timeTag, uint32_t returnWord, uint16_t returnPort);

/// A leaf of the address space: a named callback and the context handed back to it.
/// Counted; held by its container's table. Loop thread only.
class OSCMethod : public RefCountable {
 public:
  OSCMethodCallback callback = nullptr;
  void* context = nullptr;
  String name;
  String description;
  /// How many objects share the method; when the last one goes it leaves its container.
  int32_t useCount = 0;
};

using OSCMethodRef = Ref<OSCMethod>;

/// One node of a list of matched methods: the callback, the context copied when the
/// node was made, and the next node. Pooled (at most 100 free); dropping the head drops
/// the chain. Loop thread only.
class OSCCallbackList : public RefCountable {
 public:
  OSCMethodCallback callback = nullptr;
  void* context = nullptr;
  Ref<OSCCallbackList> next;
};

using OSCCallbackListRef = Ref<OSCCallbackList>;

/// A method a pattern reached: its callback and the context it had when matched.
struct OSCMatchedMethod {
  OSCMethodCallback callback;
  void* context;
};

/// A node of the address space: methods and child containers by name, both tables in
/// registration order and keyed by the object's own name text. The daemon keeps one,
/// the root, whose methods every address '/' + name reaches. Loop thread only; failures
/// (out of memory, a taken name) are -1 or null and logged.
class OSCContainer : public RefCountable {
 public:
  OSCContainer();
  ~OSCContainer() override;
  OSCContainer(const OSCContainer&) = delete;
  OSCContainer& operator=(const OSCContainer&) = delete;

  /// Adds a method under `name`: the new method (use count 0), or null when the name is
  /// taken or memory runs out (logged).
  [[nodiscard]] OSCMethodRef AddMethod(const char* name, const char* description, OSCMethodCallback callback,
                                       void* context);
  /// The method of exactly `name`, or null.
  [[nodiscard]] OSCMethod* FindMethod(const char* name) const;
  /// Removes the method of `name`; -1 when there is none.
  [[nodiscard]] int32_t RemoveMethod(const char* name);
  /// Raises the method's use count.
  static void AddMethodUse(OSCMethod& method) { ++method.useCount; }
  /// Lowers the use count; the method leaves this container when it falls from 1 to 0.
  void ReleaseMethodUse(OSCMethod& method);
  [[nodiscard]] uint32_t GetNumMethods() const { return methods_.GetNumItems(); }

  /// Adds a child container under `name`; null when taken or out of memory.
  [[nodiscard]] Ref<OSCContainer> AddChild(const char* name, const char* description);

  /// The callbacks of this container's methods that `pattern` (without the leading '/')
  /// reaches, the method matched last at the head. A plain name costs one hash lookup; a
  /// pattern is tried on every method in registration order. The first pattern fault is
  /// stored in `*fault` when given, else logged.
  [[nodiscard]] OSCCallbackListRef MatchMethods(const char* pattern, OSCPatternFault* fault = nullptr) const;
  /// The same matches without a list: the first `capacity` in registration order go to
  /// `out`, and the result is how many methods matched in all (more than `capacity`
  /// means `out` holds only the first ones). Faults as for MatchMethods.
  [[nodiscard]] uint32_t MatchMethodsInto(const char* pattern, OSCMatchedMethod* out, uint32_t capacity,
                                          OSCPatternFault* fault = nullptr) const;

  /// Every method context equal to `oldContext` becomes `newContext`, here and in every
  /// child container; lists made before keep what they copied.
  void ReplaceMethodContext(void* oldContext, void* newContext);

  String name;
  String description;
  OSCContainer* parent = nullptr;

 private:
  template <class Visit>
  void ForEachMatchingMethod(const char* pattern, OSCPatternFault* fault, Visit&& visit) const;

  Hashtable<const char*, Ref<OSCContainer>> children_;
  Hashtable<const char*, OSCMethodRef> methods_;
};

using OSCContainerRef = Ref<OSCContainer>;

/// A pooled node for `callback` and `context` in front of `next`; null when out of
/// memory (logged).
[[nodiscard]] OSCCallbackListRef NewOSCCallbackNode(OSCMethodCallback callback, void* context,
                                                    const OSCCallbackListRef& next);

/// Puts a node for the method's callback and current context in front of `list`;
/// without memory the method is left out (logged).
void OSCAddCallback(const OSCMethod& method, OSCCallbackListRef& list);

/// The callbacks of every method that `address` reaches in `root`, or null. An address
/// that does not begin with '/' is logged and reaches nothing. A pattern fault is stored
/// in `*fault` when given, else logged.
[[nodiscard]] OSCCallbackListRef OSCLookupAddress(const OSCContainer& root, const char* address,
                                                  OSCPatternFault* fault = nullptr);

/// Calls every (callback, context) of `list` from the head on.
void OSCInvokeCallbacks(const OSCCallbackListRef& list, int32_t argumentsLength, const uint8_t* arguments,
                        uint64_t timeTag, uint32_t returnWord, uint16_t returnPort);

}  // namespace msgkit
