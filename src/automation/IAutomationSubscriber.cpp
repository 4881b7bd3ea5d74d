// IAutomationSubscriber.cpp — subscriber registration, the forwarding subscriber and reply routing tags.
#include "automation/IAutomationSubscriber.h"

#include "msgkit/util/OutOfMemory.h"
#include "util/OrvUtilityFunctions.h"

namespace msgkit {

IAutomationSubscriber::IAutomationSubscriber(IAutomationUpdateGateway* gateway) : gateway_(gateway) {
  if (gateway_ != nullptr) gateway_->RegisterSubscriber(this);
}

// When GatewayDetached has already cleared the field, nothing is unregistered here. The field is
// emptied before the call, so GetGateway answers null while the gateway is forgetting this object.
IAutomationSubscriber::~IAutomationSubscriber() {
  IAutomationUpdateGateway* gateway = gateway_;
  gateway_ = nullptr;
  if (gateway != nullptr) gateway->UnregisterSubscriber(this);
}

void IAutomationSubscriber::SetGateway(IAutomationUpdateGateway* gateway) {
  // Without this early return, setting the same gateway again would unregister first and so lose
  // the subscriptions held there.
  if (gateway == gateway_) return;
  if (gateway_ != nullptr) gateway_->UnregisterSubscriber(this);
  gateway_ = gateway;
  if (gateway_ != nullptr) gateway_->RegisterSubscriber(this);
}

bool IAutomationSubscriber::HasGateway() const {
  IAutomationUpdateGateway* fallback = GetDefaultAutomationUpdateGateway();
  // Null counts as the default gateway, so holding none and holding the default one explicitly
  // both give false.
  return (gateway_ != nullptr ? gateway_ : fallback) != fallback;
}

ProxyAutomationSubscriber::ProxyAutomationSubscriber(IAutomationUpdateGateway* gateway,
                                                     IAutomationSubscriber* target)
    : IAutomationSubscriber(gateway), target_(target) {}

// Callers check target_ for null first. The flag is set before the call, so a notification
// forwarded from inside NodeUpdatesBegin does not open a second bracket.
void ProxyAutomationSubscriber::OpenBracket() {
  if (notifying_) return;
  notifying_ = true;
  target_->NodeUpdatesBegin();
}

int32_t ProxyAutomationSubscriber::HandleServerReply(const MessageRef& reply) {
  if (target_ == nullptr) return -1;
  // The bracket opens before the target judges the reply, so even a reply it answers with -1 is
  // followed by NodeUpdatesDone.
  OpenBracket();
  return target_->HandleServerReply(reply);
}

void ProxyAutomationSubscriber::NodeDataUpdated(const String& path, const MessageRef& data) {
  if (target_ == nullptr) return;
  OpenBracket();
  target_->NodeDataUpdated(path, data);
}

void ProxyAutomationSubscriber::NodeTreeReceived(const String& treeId, const MessageRef& tree) {
  if (target_ == nullptr) return;
  OpenBracket();
  target_->NodeTreeReceived(treeId, tree);
}

void ProxyAutomationSubscriber::NodeUpdatesDone() {
  if (!notifying_) return;
  // Cleared before forwarding, so a notification set off by the target's NodeUpdatesDone opens a
  // fresh bracket.
  notifying_ = false;
  if (target_ != nullptr) target_->NodeUpdatesDone();
}

// Passed on without touching the bracket, so it can reach the target outside begin and done.
void ProxyAutomationSubscriber::GatewayConnectionChanged() {
  if (target_ != nullptr) target_->GatewayConnectionChanged();
}

void ProxyAutomationSubscriber::GatewayDetached() {
  if (target_ != nullptr) target_->GatewayDetached();
}

void ProxyAutomationSubscriber::IndexCleared(const String& path) {
  if (target_ == nullptr) return;
  OpenBracket();
  target_->IndexCleared(path);
}

void ProxyAutomationSubscriber::IndexEntryInserted(const String& path, int32_t position, const String& entryId) {
  if (target_ == nullptr) return;
  OpenBracket();
  target_->IndexEntryInserted(path, position, entryId);
}

void ProxyAutomationSubscriber::IndexEntryRemoved(const String& path, int32_t position, const String& entryId) {
  if (target_ == nullptr) return;
  OpenBracket();
  target_->IndexEntryRemoved(path, position, entryId);
}

void ProxyAutomationSubscriber::PingReplyReceived(const String& tag) {
  if (target_ == nullptr) return;
  OpenBracket();
  target_->PingReplyReceived(tag);
}

void ProxyAutomationSubscriber::SetTargetSubscriber(IAutomationSubscriber* target) {
  if (target == target_) return;
  target_ = target;
  // The next forwarded notification therefore starts with NodeUpdatesBegin at the new target.
  notifying_ = false;
}

void ProxyAutomationSubscriber::SetNotifying(bool notifying) {
  if (notifying == notifying_) return;
  // The state changes even without a target; SetTargetSubscriber resets it, so a target set later
  // still gets its own begin.
  notifying_ = notifying;
  if (target_ == nullptr) return;
  if (notifying) {
    target_->NodeUpdatesBegin();
  } else {
    target_->NodeUpdatesDone();
  }
}

uint32_t SubscriberIdentity(const IUpdateGatewaySubscriber* subscriber) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(subscriber));
}

String PrefixSubscriberTag(const IAutomationSubscriber* subscriber, const String& text) {
  String tagged = EncodeUint32AsLetters(SubscriberIdentity(subscriber));
  // StripSubscriberTag reads the identity from the first eight characters, so any other length
  // counts as a failure.
  if (tagged.Length() != 8 || tagged.AppendChar(':') != 0 || tagged.AppendString(text) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return String();
  }
  return tagged;
}

uint32_t StripSubscriberTag(String& text) {
  const int32_t colon = text.IndexOfChar(':');
  if (colon < 0) return 0;
  // Decoded before text is overwritten. Only the first colon splits: "BAAAAAAA:a:b" returns 1 and
  // leaves "a:b", so nested tags come off one per call, outermost first.
  const uint32_t identity = DecodeUint32FromLetters(text);
  text = text.Substring(uint32_t(colon) + 1);
  return identity;
}

}  // namespace msgkit
