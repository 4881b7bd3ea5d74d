// AutomationTestSupport.h — recording fakes below and above a database gateway, with readable call texts.
#pragma once

#include "automation/IAutomationSubscriber.h"
#include "automation/IAutomationUpdateGateway.h"
#include "msgkit/message/Message.h"
#include "msgkit/regex/QueryFilter.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"
#include "util/OrvUtilityFunctions.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace msgkit::autotest {

/// A real filter told apart in call texts by one letter: Filter('F') prints as "F".
inline ConstQueryFilterRef Filter(char letter) {
  return ConstQueryFilterRef(NewObject<WhatCodeQueryFilter>(uint32_t(uint8_t(letter))));
}

/// "-" for none, the letter of a Filter, "any(G,F)" / "all(...)" for an and-or filter.
inline std::string FilterText(const QueryFilter* filter) {
  if (filter == nullptr) return "-";
  if (const auto* what = dynamic_cast<const WhatCodeQueryFilter*>(filter)) return std::string(1, char(what->MinWhat()));
  if (const auto* andOr = dynamic_cast<const AndOrQueryFilter*>(filter)) {
    std::string out = andOr->MinMatches() == 1 ? "any(" : "all(";
    for (uint32_t i = 0; i < andOr->Children().GetNumItems(); ++i) {
      out += (i ? "," : "") + FilterText(andOr->Children()[i].GetItem());
    }
    return out + ")";
  }
  return "?";
}

/// The filters the gateway tests pass around: two told apart by letter, and none.
inline const ConstQueryFilterRef kF = Filter('F');
inline const ConstQueryFilterRef kG = Filter('G');
inline const ConstQueryFilterRef kNoFilter;

inline std::string Str(const String& s) { return std::string(s.Cstr(), s.Length()); }

/// The eight letters a gateway tags a subscriber's requests with.
inline std::string Letters(const IUpdateGatewaySubscriber* s) {
  return Str(EncodeUint32AsLetters(SubscriberIdentity(s)));
}

inline Queue<String> Paths(std::initializer_list<const char*> list) {
  Queue<String> out;
  for (const char* p : list) (void)out.AppendItem(String(p));
  return out;
}

/// A gateway below the one under test. Every call is recorded as one text, e.g.
/// "Subscribe default/cues/* F quiet", "Ping BAAAAAAA:t", "Set a/b flags=3 pos=x owner=-";
/// `subscribers` keeps the subscriber each call named. Answers `result` unless
/// `results` holds an answer for the call's first word. Lives on a test's stack.
class RecordingAutomationGateway : public IAutomationUpdateGateway {
 public:
  std::vector<std::string> calls;
  std::vector<const IUpdateGatewaySubscriber*> subscribers;
  std::vector<IAutomationSubscriber*> registered;
  std::vector<MessageRef> messages;  // what SendMessageToServer carried
  std::vector<MessageRef> setData;   // what SetNodeData carried (null for a removal)
  bool connected = true;
  int32_t result = 0;
  std::map<std::string, int32_t> results;
  int32_t batchDepth = 0;
  /// Runs after each call is recorded, with its text.
  std::function<void(const std::string&)> onCall;

  /// Changes the connection state and tells every registered subscriber.
  void SetConnected(bool up) {
    connected = up;
    const std::vector<IAutomationSubscriber*> copy = registered;
    for (IAutomationSubscriber* s : copy) s->GatewayConnectionChanged();
  }
  void Clear() {
    calls.clear();
    subscribers.clear();
    messages.clear();
    setData.clear();
  }

  void BeginBatch(const char* undoTitle) override {
    ++batchDepth;
    Record("BeginBatch " + std::string(undoTitle ? undoTitle : "-"), nullptr);
  }
  [[nodiscard]] int32_t EndBatch() override {
    --batchDepth;
    return Record("EndBatch", nullptr);
  }
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber* s) override {
    messages.push_back(message);
    return Record("Send", s);
  }
  void DetachAllSubscribers() override { (void)Record("DetachAll", nullptr); }
  [[nodiscard]] bool IsConnected() const override { return connected; }

  [[nodiscard]] int32_t SubscribeToNodes(const String& path, const ConstQueryFilterRef& filter,
                                         IAutomationSubscriber* s, bool quiet) override {
    return Record("Subscribe " + Str(path) + " " + FilterText(filter.GetItem()) + (quiet ? " quiet" : ""), s);
  }
  [[nodiscard]] int32_t UnsubscribeFromNodes(const String& path, const ConstQueryFilterRef& filter,
                                             IAutomationSubscriber* s) override {
    return Record("Unsubscribe " + Str(path) + " " + FilterText(filter.GetItem()), s);
  }
  [[nodiscard]] int32_t UnsubscribeFromAllNodes(IAutomationSubscriber* s) override {
    return Record("UnsubscribeAll", s);
  }
  [[nodiscard]] int32_t RequestNodeData(const String& path, const ConstQueryFilterRef& filter) override {
    return Record("Request " + Str(path) + " " + FilterText(filter.GetItem()), nullptr);
  }
  [[nodiscard]] int32_t RequestNodeTree(const Queue<String>& paths, const Queue<ConstQueryFilterRef>& filters,
                                        const String& treeId, int32_t maxDepth, IAutomationSubscriber* s) override {
    std::string text = "Tree " + Str(treeId) + " depth=" + std::to_string(maxDepth);
    for (uint32_t i = 0; i < paths.GetNumItems(); ++i) {
      text += " " + Str(paths[i]) + ":" +
              FilterText(i < filters.GetNumItems() ? filters[i].GetItem() : nullptr);
    }
    return Record(text, s);
  }
  [[nodiscard]] int32_t CancelNodeTreeReplies(const String& treeId, IAutomationSubscriber* s) override {
    return Record("CancelTree " + Str(treeId), s);
  }
  [[nodiscard]] int32_t UploadNodeData(const String& fieldName, const MessageRef&) override {
    return Record("Upload " + Str(fieldName), nullptr);
  }
  [[nodiscard]] int32_t SetNodeData(const String& path, const MessageRef& data, uint32_t flags, const char* position,
                                    const char* ownerKey) override {
    setData.push_back(data);
    return Record("Set " + Str(path) + (data ? "" : " remove") + " flags=" + std::to_string(flags) +
                      " pos=" + (position ? position : "-") + " owner=" + (ownerKey ? ownerKey : "-"),
                  nullptr);
  }
  [[nodiscard]] int32_t SendToSubscribedNodes(const MessageRef&) override { return Record("ToSubscribed", nullptr); }
  [[nodiscard]] int32_t SendPathTextCommand(const String& path, const char* text) override {
    return Record("Move " + Str(path) + " " + (text ? text : "(null)"), nullptr);
  }
  [[nodiscard]] int32_t PingServer(const String& tag, IAutomationSubscriber* s) override {
    return Record("Ping " + Str(tag), s);
  }
  void RegisterSubscriber(IAutomationSubscriber* s) override {
    registered.push_back(s);
    (void)Record("Register", s);
  }
  void UnregisterSubscriber(IAutomationSubscriber* s) override {
    std::erase(registered, s);
    (void)Record("Unregister", s);
  }

 private:
  static std::string Str(const String& s) { return std::string(s.Cstr(), s.Length()); }
  int32_t Record(const std::string& text, const IUpdateGatewaySubscriber* s) {
    calls.push_back(text);
    subscribers.push_back(s);
    if (onCall) onCall(text);
    const std::string op = text.substr(0, text.find(' '));
    const auto it = results.find(op);
    return it != results.end() ? it->second : result;
  }
};

/// A subscriber above the gateway under test: records every notification as one text,
/// e.g. "Begin", "Data default/cues/1", "Removed a/b", "Tree t1", "Ping x", "Reply",
/// "Done", "Connection", "Detached", "Cleared p", "Inserted p 2 e", "Erased p 2 e",
/// "Policies". `onEvent` runs after each one is recorded.
class RecordingAutomationSubscriber : public IAutomationSubscriber {
 public:
  explicit RecordingAutomationSubscriber(IAutomationUpdateGateway* gateway = nullptr)
      : IAutomationSubscriber(gateway) {}

  std::vector<std::string> events;
  std::vector<MessageRef> replies;
  int32_t replyResult = 0;
  std::function<void(const std::string&)> onEvent;

  [[nodiscard]] int32_t HandleServerReply(const MessageRef& reply) override {
    replies.push_back(reply);
    Note("Reply");
    return replyResult;
  }
  void NodeUpdatesBegin() override { Note("Begin"); }
  void NodeDataUpdated(const String& path, const MessageRef& data) override {
    Note((data ? "Data " : "Removed ") + Str(path));
  }
  void NodeTreeReceived(const String& treeId, const MessageRef&) override { Note("Tree " + Str(treeId)); }
  void NodeUpdatesDone() override { Note("Done"); }
  void GatewayConnectionChanged() override { Note("Connection"); }
  void GatewayDetached() override {
    IAutomationSubscriber::GatewayDetached();
    Note("Detached");
  }
  void IndexCleared(const String& path) override { Note("Cleared " + Str(path)); }
  void IndexEntryInserted(const String& path, int32_t position, const String& id) override {
    Note("Inserted " + Str(path) + " " + std::to_string(position) + " " + Str(id));
  }
  void IndexEntryRemoved(const String& path, int32_t position, const String& id) override {
    Note("Erased " + Str(path) + " " + std::to_string(position) + " " + Str(id));
  }
  void PingReplyReceived(const String& tag) override { Note("Ping " + Str(tag)); }
  void AccessPoliciesChanged() override { Note("Policies"); }

 private:
  static std::string Str(const String& s) { return std::string(s.Cstr(), s.Length()); }
  void Note(const std::string& text) {
    events.push_back(text);
    if (onEvent) onEvent(text);
  }
};

/// A node payload for notifications.
inline MessageRef Node(uint32_t what = 1) { return ObtainMessageFromPool(what); }

}  // namespace msgkit::autotest
