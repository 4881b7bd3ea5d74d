// LogRecorderSession.h — the host daemon's recorder that copies a cue server's show log into text files.
#pragma once

#include "db/OrvLogEntry.h"
#include "msgkit/dataio/DataIO.h"
#include "msgkit/message/Message.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/util/String.h"

#include <cstdint>

namespace msgkit {

class MixerClientSession;

/// Lines of log entries per file; the next line starts a new file.
constexpr uint32_t kMaxLogLinesPerFile = 50000;
constexpr uint64_t kLogRecorderPingIntervalMicros = 10'000'000;
/// A recorder whose server has been silent longer than this is reconnected when asked for again.
constexpr uint64_t kLogRecorderSilenceLimitMicros = 20'000'000;
/// Longest recorder name kept (file names must stay well under 255 bytes).
constexpr uint32_t kMaxRecorderNameChars = kMaxLogNamePartChars;

/// `name` made safe as a node name, a path pattern and a file-name part (CleanLogNamePart).
[[nodiscard]] inline String CleanRecorderName(const String& name) { return CleanLogNamePart(name); }

/// Records one cue server's show log (its name cleaned by CleanRecorderName). An outgoing storage session of the host daemon:
/// once connected it marks itself with the node "svlogger-<name>", announces itself as a
/// logger with the user's chat name, subscribes to "svproj/log/*" and writes every entry
/// that arrives as one line to a file under the settings folder's "Quil_Logs", starting a
/// new file after `kMaxLogLinesPerFile` lines. Pings every 10 s. Loop thread only; a file
/// that cannot be opened drops lines (each new line tries again).
class ClientLoggingSession : public StorageReflectSession {
 public:
  explicit ClientLoggingSession(const String& recorderName);
  /// Closes the file with the "hostd exiting" end line.
  ~ClientLoggingSession() override;

  [[nodiscard]] const char* TypeName() const override { return "ClientLoggingSession"; }
  /// Marks the recorder with its node at once, so requests find it while it connects.
  [[nodiscard]] int32_t OnAttachedToServer() override;
  void OnAsyncConnectCompleted() override;
  void MessageReceivedFromGateway(const MessageRef& msg, void* userData) override;
  /// Drops what other sessions route here: the host daemon's traffic is not the cue
  /// server's business.
  void MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg, void* userData) override;
  uint64_t NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) override;
  void OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) override;

  /// Reconnects when the server has answered nothing for longer than the silence limit.
  void CheckAlive();
  /// `kLogRecorderSilenceLimitMicros` unless set (tests use 0).
  void SetSilenceLimit(uint64_t limitMicros) { silenceLimitMicros_ = limitMicros; }
  /// Opens a new file or closes the open one (end line "hostd exiting" when `exiting`,
  /// else "maximum log file size reached"); nothing when already in that state.
  void SetLogFileOpen(bool open, bool exiting);
  /// Appends `text` and CR LF to the current file, opening one when needed.
  void WriteLine(const String& text);

  [[nodiscard]] const String& GetRecorderName() const { return recorderName_; }
  /// The current or last file's path.
  [[nodiscard]] const String& GetLogFilePath() const { return logFilePath_; }
  [[nodiscard]] bool IsLogFileOpen() const { return bool(logFile_); }
  [[nodiscard]] uint32_t GetLineCount() const { return lineCount_; }

 private:
  [[nodiscard]] int32_t MarkRecorderNode();
  void SendChatNameHint();
  void SendAnnouncement();
  void WriteEntries(const Message& update);
  /// Writes text + CR LF to the open file; -1 (logged) on a write error.
  [[nodiscard]] int32_t WriteRaw(const String& text);
  void SendOrLog(const MessageRef& msg);

  String logFilePath_;
  String recorderName_;
  uint32_t lineCount_ = 0;
  DataIORef logFile_;
  uint64_t nextPingMicros_ = 0;
  uint64_t lastAnswerMicros_;
  uint64_t silenceLimitMicros_ = kLogRecorderSilenceLimitMicros;
};

using ClientLoggingSessionRef = Ref<ClientLoggingSession>;

/// Serves a window's "ovtM" for `session`, a client session of the host daemon, which
/// named the recorder `recorderName` for the cue server at `host`:`port`: keeps one
/// recorder per cue server. An existing recorder (found by its node) is only checked for
/// life; otherwise a new one is connected to the host's IPv4 address: at once for a dotted
/// address, after a lookup off the loop (HostNameLookupSession) for a name. Nothing
/// happens (logged) when the host does not resolve or the session cannot be made or added.
void HandleLogRecorderRequest(MixerClientSession& session, const String& recorderName, const String& host,
                              uint16_t port);

}  // namespace msgkit
