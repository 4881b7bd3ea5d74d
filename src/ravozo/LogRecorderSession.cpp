// LogRecorderSession.cpp — log recorder session, its file naming and the settings-folder helpers it needs.
#include "ravozo/LogRecorderSession.h"

#include "db/OrvLogEntry.h"
#include "msgkit/dataio/FileDataIO.h"
#include "msgkit/reflector/StorageReflectConstants.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogTextEscaping.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "ravozo/HostNameLookupSession.h"
#include "ravozo/MixerClientSession.h"
#include "util/SettingsStore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace msgkit {

namespace {

constexpr uint32_t kChatNameChangedCode = MakeTypeCode("Cp2r");
constexpr uint32_t kCueAppendCode = MakeTypeCode("CueC");
constexpr const char* kLoggerNodePrefix = "svlogger-";
constexpr const char* kLogSubscription = "SUBSCRIBE:svproj/log/*";
/// Files of one recorder opened within the same second get "_2", "_3" ... so a rollover
/// never reopens (or truncates) the file it just closed.
constexpr int32_t kMaxFileNameAttempts = 100;

String JoinPath(const String& folder, const char* name) {
  String path(folder);
  if (path.Length() > 0 && !path.EndsWithCharacter('/') && path.AppendChar('/') != 0) return String();
  if (path.AppendChars(name) != 0) return String();
  return path;
}

// Opens a new file for appending; -1 when it exists (errno EEXIST) or cannot be made.
int32_t OpenNewLogFile(const String& path) {
  return open(path.Cstr(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// "<name>_<n>.txt" in place of "<name>.txt".
String NumberedPath(const String& path, int32_t n) {
  String numbered(path, 0, path.Length() - 4);
  char suffix[32];
  snprintf(suffix, sizeof(suffix), "_%i.txt", int(n));
  (void)numbered.AppendChars(suffix);  // out of memory gives a name that fails to open
  return numbered;
}

}  // namespace

ClientLoggingSession::ClientLoggingSession(const String& recorderName)
    : recorderName_(CleanRecorderName(recorderName)), lastAnswerMicros_(CurrentRunTimeMicros()) {}

ClientLoggingSession::~ClientLoggingSession() { SetLogFileOpen(false, true); }

int32_t ClientLoggingSession::OnAttachedToServer() {
  if (StorageReflectSession::OnAttachedToServer() != 0) return -1;
  // Marked at once, not only once connected: a second request for the same server while
  // the connect is under way must find this recorder, not start another.
  return MarkRecorderNode();
}

int32_t ClientLoggingSession::MarkRecorderNode() {
  // Other client sessions find this recorder by its node.
  String nodeName(kLoggerNodePrefix);
  if (nodeName.AppendString(recorderName_) != 0 ||
      StoreDataNode(nodeName, SharedEmptyMessage(), true, true, false, false, nullptr) != 0) {
    WriteLogLine(kLogWarning, "ClientLoggingSession:  couldn't mark recorder [%s]\n",
                 EscapeLogText(recorderName_).Cstr());
    return -1;
  }
  return 0;
}

void ClientLoggingSession::OnAsyncConnectCompleted() {
  StorageReflectSession::OnAsyncConnectCompleted();
  (void)MarkRecorderNode();  // logged there; the recorder works without its mark
  SendAnnouncement();
  SendChatNameHint();
  MessageRef subscribe = ObtainMessageFromPool(kCommandSetParameters);
  if (!subscribe || subscribe->AppendBool(kLogSubscription, true) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  SendOrLog(subscribe);
}

void ClientLoggingSession::SendAnnouncement() {
  MessageRef announce = ObtainMessageFromPool(kCommandSetData);
  MessageRef marker = ObtainMessageFromPool(0);
  if (!announce || !marker || announce->AppendMessage("svlogger", marker) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  SendOrLog(announce);
}

void ClientLoggingSession::SendChatNameHint() {
  Message settings;
  String name;
  if (LoadMessageFromRegistry("defaultchatname", settings) != 0 || settings.ReadString("name", name) != 0) return;
  MessageRef hint = ObtainMessageFromPool(kCommandSetData);
  MessageRef user = ObtainMessageFromPool(0);
  if (!hint || !user || user->AppendString("uname", name) != 0 || hint->AppendMessage("unamehint", user) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  SendOrLog(hint);
}

void ClientLoggingSession::SendOrLog(const MessageRef& msg) {
  if (AddOutgoingMessage(msg) != 0) {
    WriteLogLine(kLogWarning, "ClientLoggingSession:  couldn't send to the server of recorder [%s]\n",
                 EscapeLogText(recorderName_).Cstr());
  }
}

void ClientLoggingSession::MessageReceivedFromGateway(const MessageRef& msg, void*) {
  if (!msg) return;
  switch (msg->what) {
    case kResultDataItems:
      WriteEntries(*msg);
      break;
    case kResultPong:
      lastAnswerMicros_ = CurrentRunTimeMicros();
      break;
    case kChatNameChangedCode:
      SendChatNameHint();
      break;
    default:
      break;  // the server's other replies are of no use to a recorder
  }
}

void ClientLoggingSession::MessageReceivedFromSession(AbstractReflectSession& from, const MessageRef& msg,
                                                      void* userData) {
  // The session's own database results still take the base path.
  if (&from == this) StorageReflectSession::MessageReceivedFromSession(from, msg, userData);
}

void ClientLoggingSession::WriteEntries(const Message& update) {
  MessageFieldIterator names = update.IterateFieldNames(kMessageTypeCode);
  for (const String* name = names.NextName(); name != nullptr; name = names.NextName()) {
    MessageRef archive;
    for (uint32_t i = 0; update.ReadMessage(*name, i, archive) == 0; ++i) {
      OrvLogEntry entry;
      if (!archive || entry.SetFromMessage(*archive) != 0) continue;  // not a log entry
      WriteLine(FormatLogEntryLine(entry));
    }
  }
}

uint64_t ClientLoggingSession::NextPulseTime(uint64_t nowMicros, uint64_t previousResultMicros) {
  const uint64_t base = StorageReflectSession::NextPulseTime(nowMicros, previousResultMicros);
  return base < nextPingMicros_ ? base : nextPingMicros_;
}

void ClientLoggingSession::OnPulse(uint64_t nowMicros, uint64_t scheduledMicros) {
  StorageReflectSession::OnPulse(nowMicros, scheduledMicros);
  if (nowMicros < nextPingMicros_) return;
  MessageRef ping = ObtainMessageFromPool(kCommandPing);
  if (ping) {
    SendOrLog(ping);
  } else {
    MSGKIT_WARN_OUT_OF_MEMORY;
  }
  nextPingMicros_ = nowMicros + kLogRecorderPingIntervalMicros;
}

void ClientLoggingSession::CheckAlive() {
  if (CurrentRunTimeMicros() - lastAnswerMicros_ <= silenceLimitMicros_) return;
  printf("Reconnect!!!\n");
  fflush(stdout);
  if (ConnectAgain() != 0) {
    WriteLogLine(kLogWarning, "ClientLoggingSession:  couldn't reconnect recorder [%s]\n",
                 EscapeLogText(recorderName_).Cstr());
  }
}

void ClientLoggingSession::SetLogFileOpen(bool open, bool exiting) {
  if (open == IsLogFileOpen()) return;
  lineCount_ = 0;
  if (!open) {
    String end("------------ END LOGGING SESSION: [");
    (void)end.AppendString(logFilePath_);
    (void)end.AppendChars(exiting ? "] (hostd exiting)" : "] (maximum log file size reached)");
    (void)WriteRaw(end);  // a failed write is logged there; the file is closed anyway
    logFile_.ReleaseItem();
    return;
  }

  const String name = MakeLogFileName(recorderName_, CurrentWallTimeMicros(kTimeZoneUtc));
  const String folder = GetSettingsFolder(kLogFolderName, true);
  // Without the folder the bare name lands in the current folder.
  logFilePath_ = folder.Length() > 0 ? JoinPath(folder, name.Cstr()) : name;
  String path = logFilePath_;
  int fd = OpenNewLogFile(path);
  for (int32_t n = 2; fd < 0 && errno == EEXIST && n <= kMaxFileNameAttempts; ++n) {
    path = NumberedPath(logFilePath_, n);
    fd = OpenNewLogFile(path);
  }
  logFilePath_ = path;
  FILE* file = fd >= 0 ? fdopen(fd, "ab") : nullptr;
  if (file == nullptr) {
    if (fd >= 0) close(fd);
    printf("Error, couldn't open log file [%s]!\n", logFilePath_.Cstr());
    fflush(stdout);
    return;
  }
  logFile_.SetItem(NewObject<FileDataIO>(file));
  if (!logFile_) {
    fclose(file);
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  String begin("------------ BEGIN LOGGING SESSION: [");
  (void)begin.AppendString(logFilePath_);
  (void)begin.AppendChar(']');
  (void)WriteRaw(begin);  // logged there on failure

  if (!IsAttachedToServer()) return;
  String text("Sonavo is logging to file [");
  (void)text.AppendString(logFilePath_);
  (void)text.AppendChar(']');
  OrvLogEntry notice(kLogInfo, text, OrvLogEntry::kNoSource);
  MessageRef archive = ObtainMessageFromPool(0);
  MessageRef append = ObtainMessageFromPool(kCueAppendCode);
  if (!archive || !append || notice.SaveToMessage(*archive) != 0 || append->AppendString(kFieldKeys, "log") != 0 ||
      append->AppendMessage("append", archive) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  SendOrLog(append);
}

void ClientLoggingSession::WriteLine(const String& text) {
  if (lineCount_ >= kMaxLogLinesPerFile) SetLogFileOpen(false, false);
  SetLogFileOpen(true, false);
  if (!IsLogFileOpen()) return;  // reported by the open; this line is lost
  ++lineCount_;
  (void)WriteRaw(text);  // logged there on failure
}

int32_t ClientLoggingSession::WriteRaw(const String& text) {
  if (!logFile_) return -1;
  String line(text);
  if (line.AppendChars("\r\n") != 0) return -1;
  const uint32_t written = logFile_->WriteAll(reinterpret_cast<const uint8_t*>(line.Cstr()), line.Length());
  logFile_->FlushPendingOutput();
  if (written != line.Length()) {
    WriteLogLine(kLogError, "ClientLoggingSession:  wrote %u of %u bytes to [%s]\n", written, line.Length(),
                 EscapeLogText(logFilePath_).Cstr());
    return -1;
  }
  return 0;
}

namespace {

constexpr uint32_t kRecorderLookupCode = MakeTypeCode("hnl2");
constexpr const char* kRecorderLookupNameField = "name";
constexpr const char* kRecorderLookupHostField = "host";
constexpr const char* kRecorderLookupPortField = "port";

// The recorder named `name` among `component`'s sessions, or null.
ClientLoggingSession* FindRecorderNamed(ServerComponent& component, const String& name) {
  SessionTable::Iterator it = component.GetSessions();
  for (AbstractReflectSessionRef* next = it.NextValue(); next != nullptr; next = it.NextValue()) {
    auto* recorder = dynamic_cast<ClientLoggingSession*>(next->GetItem());
    if (recorder != nullptr && recorder->GetRecorderName() == name) return recorder;
  }
  return nullptr;
}

void ConnectRecorder(ServerComponent& component, const String& name, const String& host, uint32_t address,
                     uint16_t port) {
  if (address == 0) {
    WriteLogLine(kLogWarning, "ClientLoggingSession:  can't resolve log server [%s]\n", EscapeLogText(host).Cstr());
    return;
  }
  ClientLoggingSessionRef recorder(NewObject<ClientLoggingSession>(name));
  if (!recorder) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  if (component.AddNewConnectSession(recorder, address, port) != 0) {
    WriteLogLine(kLogWarning, "ClientLoggingSession:  couldn't connect recorder [%s]\n", EscapeLogText(name).Cstr());
  }
}

// The log server's name has resolved (or not): the recorder is made now, unless another
// request made it while this one waited.
void FinishRecorderLookup(HostNameLookupSession& lookups, const Message& request, uint32_t address) {
  String name;
  String host;
  int16_t port = 0;
  if (request.ReadString(kRecorderLookupNameField, 0, name) != 0 ||
      request.ReadString(kRecorderLookupHostField, 0, host) != 0 ||
      request.ReadInt16(kRecorderLookupPortField, 0, port) != 0) {
    return;  // made complete by HandleLogRecorderRequest
  }
  if (ClientLoggingSession* existing = FindRecorderNamed(lookups, name)) {
    existing->CheckAlive();
    return;
  }
  ConnectRecorder(lookups, name, host, address, uint16_t(port));
}

}  // namespace

void HandleLogRecorderRequest(MixerClientSession& session, const String& recorderName, const String& host,
                              uint16_t port) {
  const String name = CleanRecorderName(recorderName);
  String nodeName(kLoggerNodePrefix);
  if (nodeName.AppendString(name) != 0) return;  // out of memory, logged by String
  // The cleaned name holds no pattern characters, so it matches only its own recorder.
  AbstractReflectSessionRef found = session.FindFirstMatchingSession(nodeName, ConstQueryFilterRef(), false);
  if (found) {
    ClientLoggingSession* recorder = dynamic_cast<ClientLoggingSession*>(found.GetItem());
    if (recorder != nullptr) recorder->CheckAlive();
    return;
  }
  // A dotted address needs no name server; anything else is looked up off the loop, where
  // a slow answer stalls nobody.
  if (LooksLikeDottedIPAddress(host.Cstr())) {
    ConnectRecorder(session, name, host, ParseDottedIPAddress(host.Cstr()), port);
    return;
  }
  HostNameLookupSession* lookups = HostNameLookupSession::FindOrAdd(session);
  if (lookups == nullptr) return;  // logged there
  const MessageRef request = ObtainMessageFromPool(kRecorderLookupCode);
  if (!request || request->AppendString(kRecorderLookupNameField, name) != 0 ||
      request->AppendString(kRecorderLookupHostField, host) != 0 ||
      request->AppendInt16(kRecorderLookupPortField, int16_t(port)) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  (void)lookups->StartLookup(request, &FinishRecorderLookup);  // a refusal is logged there
}

}  // namespace msgkit
