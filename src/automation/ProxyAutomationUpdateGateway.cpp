// ProxyAutomationUpdateGateway.cpp — forwarding of every database-gateway operation to the target.
#include "automation/ProxyAutomationUpdateGateway.h"

namespace msgkit {

ProxyAutomationUpdateGateway::ProxyAutomationUpdateGateway(int32_t defaultResult)
    : IAutomationSubscriber(nullptr), defaultResult_(defaultResult) {}

ProxyAutomationUpdateGateway::ProxyAutomationUpdateGateway(IAutomationUpdateGateway* target, int32_t defaultResult)
    : IAutomationSubscriber(target), defaultResult_(defaultResult) {}

IAutomationUpdateGateway* ProxyAutomationUpdateGateway::GetTarget() const {
  IAutomationUpdateGateway* target = GetGateway();
  // The default gateway is where every chain ends; forwarding to it would only put its
  // -1 in place of this proxy's own default result.
  if (target == nullptr || target == GetDefaultAutomationUpdateGateway()) return nullptr;
  return target;
}

void ProxyAutomationUpdateGateway::BeginBatch(const char* undoTitle) {
  if (IAutomationUpdateGateway* target = GetTarget()) target->BeginBatch(undoTitle);
}

int32_t ProxyAutomationUpdateGateway::EndBatch() {
  IAutomationUpdateGateway* target = GetTarget();
  return target != nullptr ? target->EndBatch() : 0;
}

int32_t ProxyAutomationUpdateGateway::SendMessageToServer(const MessageRef& message,
                                                          IUpdateGatewaySubscriber* subscriber) {
  IAutomationUpdateGateway* target = GetTarget();
  return target != nullptr ? target->SendMessageToServer(message, subscriber) : defaultResult_;
}

void ProxyAutomationUpdateGateway::DetachAllSubscribers() {
  if (IAutomationUpdateGateway* target = GetTarget()) target->DetachAllSubscribers();
}

bool ProxyAutomationUpdateGateway::IsConnected() const {
  const IAutomationUpdateGateway* target = GetTarget();
  return target != nullptr && target->IsConnected();
}

int32_t ProxyAutomationUpdateGateway::SubscribeToNodes(const String& path, const ConstQueryFilterRef& filter,
                                                       IAutomationSubscriber* subscriber, bool quiet) {
  IAutomationUpdateGateway* target = GetTarget();
  return target != nullptr ? target->SubscribeToNodes(path, filter, subscriber, quiet) : defaultResult_;
}

int32_t ProxyAutomationUpdateGateway::UnsubscribeFromNodes(const String& path, const ConstQueryFilterRef& filter,
                                                           IAutomationSubscriber* subscriber) {
  IAutomationUpdateGateway* target = GetTarget();
  return target != nullptr ? target->UnsubscribeFromNodes(path, filter, subscriber) : defaultResult_;
}

int32_t ProxyAutomationUpdateGateway::UnsubscribeFromAllNodes(IAutomationSubscriber* subscriber) {
  IAutomationUpdateGateway* target = GetTarget();
  return target != nullptr ? target->UnsubscribeFromAllNodes(subscriber) : defaultResult_;
}

int32_t ProxyAutomationUpdateGateway::RequestNodeData(const String& path, const ConstQueryFilterRef& filter) {
  IAutomationUpdateGateway* target = GetTarget();
  return target != nullptr ? target->RequestNodeData(path, filter) : defaultResult_;
}

int32_t ProxyAutomationUpdateGateway::RequestNodeTree(const Queue<String>& paths,
                                                      const Queue<ConstQueryFilterRef>& filters, const String& treeId,
                                                      int32_t maxDepth, IAutomationSubscriber* subscriber) {
  IAutomationUpdateGateway* target = GetTarget();
  return target != nullptr ? target->RequestNodeTree(paths, filters, treeId, maxDepth, subscriber) : defaultResult_;
}

int32_t ProxyAutomationUpdateGateway::CancelNodeTreeReplies(const String& treeId, IAutomationSubscriber* subscriber) {
  IAutomationUpdateGateway* target = GetTarget();
  return target != nullptr ? target->CancelNodeTreeReplies(treeId, subscriber) : defaultResult_;
}

int32_t ProxyAutomationUpdateGateway::UploadNodeData(const String& fieldName, const MessageRef& data) {
  IAutomationUpdateGateway* target = GetTarget();
  return target != nullptr ? target->UploadNodeData(fieldName, data) : defaultResult_;
}

int32_t ProxyAutomationUpdateGateway::SetNodeData(const String& path, const MessageRef& data, uint32_t flags,
                                                  const char* position, const char* ownerKey) {
  IAutomationUpdateGateway* target = GetTarget();
  return target != nullptr ? target->SetNodeData(path, data, flags, position, ownerKey) : defaultResult_;
}

int32_t ProxyAutomationUpdateGateway::SendToSubscribedNodes(const MessageRef& message) {
  IAutomationUpdateGateway* target = GetTarget();
  return target != nullptr ? target->SendToSubscribedNodes(message) : defaultResult_;
}

int32_t ProxyAutomationUpdateGateway::SendPathTextCommand(const String& path, const char* text) {
  IAutomationUpdateGateway* target = GetTarget();
  return target != nullptr ? target->SendPathTextCommand(path, text) : defaultResult_;
}

int32_t ProxyAutomationUpdateGateway::PingServer(const String& tag, IAutomationSubscriber* subscriber) {
  IAutomationUpdateGateway* target = GetTarget();
  return target != nullptr ? target->PingServer(tag, subscriber) : defaultResult_;
}

void ProxyAutomationUpdateGateway::RegisterSubscriber(IAutomationSubscriber* subscriber) {
  if (IAutomationUpdateGateway* target = GetTarget()) target->RegisterSubscriber(subscriber);
}

void ProxyAutomationUpdateGateway::UnregisterSubscriber(IAutomationSubscriber* subscriber) {
  if (IAutomationUpdateGateway* target = GetTarget()) target->UnregisterSubscriber(subscriber);
}

}  // namespace msgkit
