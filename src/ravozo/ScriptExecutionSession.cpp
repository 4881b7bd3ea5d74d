// ScriptExecutionSession.cpp — the server session that reads one background script's output and tracks its slot.
#include "ravozo/ScriptExecutionSession.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointAddress.h"
#include "controlpoints/ControlPointValue.h"
#include "msgkit/dataio/ChildProcessDataIO.h"
#include "msgkit/iogateway/PlainTextMessageIOGateway.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "ravozo/Zeb9MixerSession.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace msgkit {

ScriptExecutionSession::ScriptExecutionSession(const String& ownerId, const String& command, int32_t executionIndex)
    : ownerId_(ownerId), executionIndex_(executionIndex), command_(command) {}

ScriptExecutionSession::~ScriptExecutionSession() {
  if (temporaryFile_.Length() == 0) return;
  if (unlink(temporaryFile_.Cstr()) != 0 && errno != ENOENT) {
    (void)WriteLogLine(kLogWarning, "Couldn't delete temporary script file [%s]: %s\n", temporaryFile_.Cstr(),
                       strerror(errno));
  }
}

int32_t ScriptExecutionSession::OnAttachedToServer() {
  if (StorageReflectSession::OnAttachedToServer() != 0) return -1;
  // A session without the child's socket would never hear of the script's end, so the
  // slot would claim a running script forever: refuse it and say the slot is stopped.
  if (SocketDescriptor() < 0) {
    ReportEnded();
    return -1;
  }
  ReportStatus(ControlPointValue(int32_t(1)));
  return 0;
}

void ScriptExecutionSession::AboutToDetachFromServer() {
  ReportEnded();
  StorageReflectSession::AboutToDetachFromServer();
}

void ScriptExecutionSession::ReportEnded(const String& failure) {
  const int32_t index = executionIndex_;
  if (index < 0) return;
  // Cleared first: the status change makes the mixer session look for a script running
  // in this slot, and this one must no longer count.
  executionIndex_ = -1;
  ReportStatus(failure.Length() > 0 ? ControlPointValue(failure) : ControlPointValue(int32_t(0)), index);
}

void ScriptExecutionSession::ReportStatus(const ControlPointValue& value, int32_t index) {
  if (index < 0) index = executionIndex_;
  if (index < 0 || index > INT16_MAX || !IsAttachedToServer()) return;
  const AbstractReflectSessionRef owner = FindSessionById(ownerId_.Cstr());
  Zeb9MixerSession* mixer = dynamic_cast<Zeb9MixerSession*>(owner.GetItem());
  if (mixer == nullptr) return;
  const ControlPointAddress address(component::kScript, component::kStatus, static_cast<int16_t>(index));
  (void)mixer->SetLocalValueAt(address, value);  // a failed store is the mixer's to log
}

void ScriptExecutionSession::LogLines(const Message& msg) {
  const char* line = nullptr;
  for (uint32_t i = 0; msg.ReadStringPointer(PlainTextMessageIOGateway::kLineField, i, line) == 0; ++i) {
    // A script may echo what a client gave it: its lines get the escaping of client text.
    const String escaped = EscapeLogText(line);
    if (escaped.TrimmedCopy().Length() > 0) lastLine_ = escaped.TrimmedCopy();
    if (executionIndex_ >= 0) {
      (void)WriteLogLine(kLogInfo, "Python %i: %s\n", static_cast<int>(executionIndex_ + 1), escaped.Cstr());
    } else {
      (void)WriteLogLine(kLogInfo, "Python: %s\n", escaped.Cstr());
    }
  }
}

void ScriptExecutionSession::MessageReceivedFromGateway(const MessageRef& msg, void*) {
  if (msg) LogLines(*msg);
}

bool ScriptExecutionSession::OnConnectionClosed() {
  const AbstractMessageIOGatewayRef& gateway = GetGateway();
  if (auto* text = dynamic_cast<PlainTextMessageIOGateway*>(gateway.GetItem())) text->FlushInput(*this);
  // The output ends with the child: reaped now, it tells whether the script failed.
  auto* child = gateway ? dynamic_cast<ChildProcessDataIO*>(gateway->GetDataIO().GetItem()) : nullptr;
  if (child != nullptr) child->CloseStream();
  String failure;
  const int32_t exitCode = child != nullptr ? child->GetExitCode() : 0;
  if (exitCode > 0) {
    char code[48];
    snprintf(code, sizeof(code), "exited with code %i", static_cast<int>(exitCode));
    failure = lastLine_.Length() > 0 ? lastLine_ : String(code);
    (void)WriteLogLine(kLogWarning, "Script [%s] %s\n", EscapeLogText(command_).Cstr(), code);
  }
  // Reported now rather than at detach (end of the pass): a start asked for meanwhile
  // must not take this ended script for a running one.
  ReportEnded(failure);
  return true;
}

}  // namespace msgkit
