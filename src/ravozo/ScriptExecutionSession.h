// ScriptExecutionSession.h — the server session that reads one background script's output and tracks its slot.
#pragma once

#include "controlpoints/ControlPointValue.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

/// One running background script of the frame mixer session: its gateway reads the
/// child's output lines, which are logged ("Python %i: %s"), and its execution index
/// names the script slot whose Script Status it keeps: 1 from attach, 0 exactly once
/// when the script ends or is stopped, or, for a script that ended with a non-zero exit
/// code, the text of why (its last output line) in place of the 0. The owner mixer session is found by its session
/// id, so a gone owner is simply not told. Deletes its temporary script file (if any)
/// when destroyed. Counted, loop thread only; attaching without a child socket fails.
class ScriptExecutionSession : public StorageReflectSession {
 public:
  /// `ownerId` is the session id text of the mixer session that started the script;
  /// `executionIndex` its slot, or -1 for a script tied to no slot.
  ScriptExecutionSession(const String& ownerId, const String& command, int32_t executionIndex);
  /// Removes the temporary script file when one was set.
  ~ScriptExecutionSession() override;

  [[nodiscard]] const char* TypeName() const override { return "ScriptExecutionSession"; }

  /// Storage attach, then Script Status 1; without a child socket the end is reported
  /// and the attach fails (-1).
  [[nodiscard]] int32_t OnAttachedToServer() override;
  /// Reports the end (Script Status 0) when not reported yet, then detaches.
  void AboutToDetachFromServer() override;
  /// Logs every "tl" line; nothing the script prints is taken as a command.
  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;
  /// The child's output ended: its last unterminated line is logged, the child reaped
  /// and the end reported (with the reason when it failed). True (the session goes).
  [[nodiscard]] bool OnConnectionClosed() override;

  /// The file to delete with this session (an inline script written for it).
  void SetTemporaryFile(const String& path) { temporaryFile_ = path; }
  [[nodiscard]] const String& GetTemporaryFile() const { return temporaryFile_; }
  /// Clears the execution index and sets that slot's Script Status (once): 0, or the
  /// string `failure` when it is not empty.
  void ReportEnded(const String& failure = String());
  /// Sets Script Status `index` (-1: this session's index) of the owner to `value`;
  /// nothing when the index is negative or the owner is no frame mixer session.
  void ReportStatus(const ControlPointValue& value, int32_t index = -1);

  [[nodiscard]] int32_t GetExecutionIndex() const { return executionIndex_; }
  [[nodiscard]] const String& GetCommand() const { return command_; }
  [[nodiscard]] const String& GetOwnerId() const { return ownerId_; }

 private:
  void LogLines(const Message& msg);

  String ownerId_;
  int32_t executionIndex_;
  String command_;
  String temporaryFile_;
  String lastLine_;  // the last line the script printed, escaped as logged
};

}  // namespace msgkit
