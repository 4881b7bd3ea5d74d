// TKGatewaySession.cpp — a reconnecting daemon session that carries an update-gateway chain to its peer.
#include "tkd/TKGatewaySession.h"

namespace msgkit {

// Passes traffic between a server connection and a gateway chain. A read pass opens a batch, hands
// each message to networkInput_ and closes the batch; output is queued by SendMessageToConnection
// or pulled from generator_ in WriteToGateway. chainTop_ and networkInput_ are used without a null
// test, so SetChain must run before the session is attached.
TKGatewaySession::TKGatewaySession(const String& name, int32_t connectionId)
    : TKSession(name, name), connectionId_(connectionId) {}

void TKGatewaySession::SetChain(IUpdateGateway* chainTop, INetworkReceiver* networkInput,
                                INetworkDataGenerator* generator) {
  chainTop_ = chainTop;
  networkInput_ = networkInput;
  generator_ = generator;
}

int32_t TKGatewaySession::OnAttachedToServer() {
  if (TKSession::OnAttachedToServer() != 0) return -1;
  // Set after the base class has attached, and only if there is a gateway to limit.
  if (const AbstractMessageIOGatewayRef& gateway = GetGateway(); gateway) gateway->SetMaxTimeSlice(kInputSliceMicros);
  return 0;
}

void TKGatewaySession::AboutToDetachFromServer() {
  chainTop_->DetachAllSubscribers();
  StorageReflectSession::AboutToDetachFromServer();
}

bool TKGatewaySession::OnConnectionClosed() {
  // The chain hears of the loss before the base class deals with the closed connection.
  networkInput_->NetworkDisconnected(connectionId_);
  return TKSession::OnConnectionClosed();
}

void TKGatewaySession::OnAsyncConnectCompleted() {
  TKSession::OnAsyncConnectCompleted();
  networkInput_->NetworkConnected(connectionId_);
}

bool TKGatewaySession::GatewayHasOutput() const {
  const AbstractMessageIOGatewayRef& gateway = GetGateway();
  return gateway && gateway->HasPendingOutput();
}

bool TKGatewaySession::HasPendingOutput() const {
  // Counting held-back data keeps the session asking to be written while its gateway is empty;
  // WriteToGateway then produces that data.
  return GatewayHasOutput() || (generator_ != nullptr && generator_->HasPendingData());
}

int32_t TKGatewaySession::WriteToGateway(uint32_t maxBytes) {
  // Held-back output is produced only into an empty stream, so it is as fresh as it can be.
  if (generator_ != nullptr && GetGateway() && !GatewayHasOutput() && generator_->HasPendingData()) {
    generator_->GeneratePendingData();
  }
  return TKSession::WriteToGateway(maxBytes);
}

void TKGatewaySession::BeginReceiveBatch() {
  TKSession::BeginReceiveBatch();
  networkInput_->BeginIncomingBatch(connectionId_);
}

void TKGatewaySession::EndReceiveBatch() {
  // Closes in the reverse order of BeginReceiveBatch, so the chain's batch lies inside the
  // session's.
  networkInput_->EndIncomingBatch(connectionId_);
  TKSession::EndReceiveBatch();
}

void TKGatewaySession::MessageReceivedFromGateway(const MessageRef& msg, void*) {
  if (msg) (void)networkInput_->NetworkMessageReceived(msg, connectionId_);  // the chain logs what it refuses
}

int32_t TKGatewaySession::SendMessageToConnection(const MessageRef& message, int32_t) {
  return AddOutgoingMessage(message);
}

bool TKGatewaySession::IsReadyForOutput(int32_t) { return !GatewayHasOutput(); }

}  // namespace msgkit
