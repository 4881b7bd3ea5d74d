// CommandRelaySessions.cpp — svdo's sessions: one holds the command and hands its payload to a relay that writes it to the daemon.
#include "svdo/CommandRelaySessions.h"

#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"

namespace msgkit {

namespace {

void LogConnectFailure(uint32_t address, uint16_t port) {
  WriteLogLine(kLogCritical, "Couldn't connect to server %s port %u!\n", FormatIPAddressString(address).Cstr(),
               unsigned(port));
}

}  // namespace

void ServerRelaySession::MessageReceivedFromSession(AbstractReflectSession& /*from*/, const MessageRef& msg,
                                                    void* /*userData*/) {
  (void)AddOutgoingMessage(msg);  // a refusal ends the session, and with it the tool
}

int32_t ServerRelaySession::WriteToGateway(uint32_t maxBytes) {
  const int32_t written = AbstractReflectSession::WriteToGateway(maxBytes);
  if (written > 0 && !HasPendingOutput()) {
    delivered_ = true;
    EndServer();
  }
  return written;
}

bool ServerRelaySession::OnConnectionClosed() {
  if (!delivered_ && !closedReported_) {
    closedReported_ = true;
    LogConnectFailure(ConnectAddress(), ConnectPort());
  }
  EndServer();
  return true;
}

int32_t AcceptCommandSession::OnAttachedToServer() {
  const int32_t attached = AbstractReflectSession::OnAttachedToServer();
  if (attached != 0) return attached;
  if (command_) {
    if (RelayCommand(command_) != 0) EndServer();  // nothing on its way: nothing to wait for
    command_.ReleaseItem();
  }
  return 0;
}

void AcceptCommandSession::MessageReceivedFromGateway(const MessageRef& msg, void* /*userData*/) {
  (void)RelayCommand(msg);
}

int32_t AcceptCommandSession::RelayCommand(const MessageRef& command) {
  int32_t ip = 0;
  int16_t port = 0;
  MessageRef payload;
  int32_t result = -1;
  if (command && command->ReadInt32("ip", ip) == 0 && command->ReadInt16("port", port) == 0 &&
      command->ReadMessage("payload", payload) == 0 && payload) {
    ServerRelaySessionRef relay;
    SessionTable::Iterator it = GetSessions();
    AbstractReflectSessionRef* next;
    while (!relay && (next = it.NextValue()) != nullptr) {
      ServerRelaySession* session = dynamic_cast<ServerRelaySession*>(next->GetItem());
      if (session != nullptr && session->ConnectAddress() == uint32_t(ip) && session->ConnectPort() == uint16_t(port)) {
        relay = ServerRelaySessionRef(session);
      }
    }
    if (!relay) {
      ServerRelaySessionRef fresh(NewObject<ServerRelaySession>());
      if (!fresh) {
        MSGKIT_WARN_OUT_OF_MEMORY;
      } else if (AddNewConnectSession(fresh, uint32_t(ip), uint16_t(port)) == 0) {
        relay = fresh;
      } else {
        // A connect refused at once never reaches the relay session: say so here.
        LogConnectFailure(uint32_t(ip), uint16_t(port));
      }
    }
    if (relay) {
      relay->MessageReceivedFromSession(*this, payload, nullptr);
      relay_ = relay;
      result = 0;
    }
  }
  EndSession();
  return result;
}

AbstractReflectSession* AcceptCommandSessionFactory::CreateSession(const String& /*clientAddressText*/) {
  AcceptCommandSession* session = NewObject<AcceptCommandSession>();
  if (session == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
  return session;
}

}  // namespace msgkit
