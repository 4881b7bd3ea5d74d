// CommandRelaySessions.cpp — svdo's sessions: one holds the command and hands its payload to a relay that writes it to the daemon.
#include "svdo/CommandRelaySessions.h"

#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/system/TimeUtility.h"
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
  // One command per run: the questions are asked about the first.
  const bool ask = !outcomeReady_;
  if (ask && outcome_.Prepare(msg, ConnectAddress(), ConnectPort()) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    unjudged_ = true;  // the command still goes, but its outcome cannot be told
  }
  outcomeReady_ = true;
  // A refusal ends the session, and with it the tool.
  for (uint32_t i = 0; ask && i < outcome_.Before().GetNumItems(); ++i) (void)AddOutgoingMessage(outcome_.Before()[i]);
  if (ask && !unjudged_ && outcome_.ChecksFirst()) {
    held_ = msg;  // sent once the daemon says that every object it names is there
    return;
  }
  sent_ = true;
  (void)AddOutgoingMessage(msg);
  for (uint32_t i = 0; ask && i < outcome_.After().GetNumItems(); ++i) (void)AddOutgoingMessage(outcome_.After()[i]);
}

void ServerRelaySession::GoOnAfterCheck() {
  const MessageRef command = held_;
  held_.ReleaseItem();
  if (!outcome_.MayGoOn()) {
    outcome_.MarkNotSent();
    EndServer();
    return;
  }
  sent_ = true;
  (void)AddOutgoingMessage(command);
  for (uint32_t i = 0; i < outcome_.After().GetNumItems(); ++i) (void)AddOutgoingMessage(outcome_.After()[i]);
}

int32_t ServerRelaySession::WriteToGateway(uint32_t maxBytes) {
  const int32_t written = AbstractReflectSession::WriteToGateway(maxBytes);
  if (written > 0) wroteAny_ = true;
  if (written > 0 && !HasPendingOutput() && !delivered_) {
    // The answers are awaited from the last write on: the check's, or the command's.
    answerDeadlineMicros_ = CurrentRunTimeMicros() + kSvdoOutcomeWaitMicros;
    MarkPulseTimeStale();
    if (sent_) {
      delivered_ = true;
      if (!outcome_.IsAwaiting()) EndServer();
    }
  }
  return written;
}

void ServerRelaySession::MessageReceivedFromGateway(const MessageRef& msg, void* /*userData*/) {
  if (!msg) return;
  outcome_.Take(*msg);
  if (held_ && outcome_.IsChecked()) GoOnAfterCheck();
  if (delivered_ && !outcome_.IsAwaiting()) EndServer();
}

uint64_t ServerRelaySession::NextPulseTime(uint64_t /*nowMicros*/, uint64_t /*previousResultMicros*/) {
  return (delivered_ || (held_ && wroteAny_)) && outcome_.IsAwaiting() ? answerDeadlineMicros_ : NeverTime;
}

void ServerRelaySession::OnPulse(uint64_t /*nowMicros*/, uint64_t /*scheduledMicros*/) {
  if ((delivered_ || held_) && outcome_.IsAwaiting()) EndServer();  // judged missing by the verdict
}

bool ServerRelaySession::OnConnectionClosed() {
  if (!wroteAny_ && !closedReported_) {
    closedReported_ = true;
    LogConnectFailure(ConnectAddress(), ConnectPort());
  }
  // Closed after something went out but before the answers (or the rest) did.
  if (wroteAny_ && (!delivered_ || outcome_.IsAwaiting())) closedEarly_ = true;
  EndServer();
  return true;
}

int32_t ServerRelaySession::Verdict() {
  if (unjudged_) return -1;  // said where the memory failed
  if (held_ || (!delivered_ && sent_)) {
    // The check (or the command) never got its answer.
    if (wroteAny_) outcome_.LogNoAnswer(closedEarly_);
    return -1;
  }
  if (!delivered_ && !outcome_.IsChecked()) return -1;  // said where the connection failed
  if (outcome_.IsAwaiting() && delivered_) {
    outcome_.LogNoAnswer(closedEarly_);
    return -1;
  }
  return outcome_.Judge();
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
