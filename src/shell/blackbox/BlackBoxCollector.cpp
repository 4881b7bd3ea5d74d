// BlackBoxCollector.cpp — collects a frame controller's troubleshooting dump from its debug shell into a text file.
#include "shell/blackbox/BlackBoxCollector.h"

#include "msgkit/iogateway/PlainTextMessageIOGateway.h"
#include "msgkit/reflector/AbstractReflectSession.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/Queue.h"
#include "msgkit/util/String.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace msgkit {
namespace {

constexpr const char* kDiagnosticCommands[] = {
    "top -d 1", "/root/zebcpxd mem", "/root/zebcpxd trace", "ps -aux", "cat /proc/kmsg",
    "/bin/smartctl -a /dev/sda", "/bin/smartctl -a /dev/sdb", "/bin/smartctl -a /dev/sdc",
    "/bin/smartctl -a /dev/sdd", "/bin/arpscan"};

String LocalTimeText() { return FormatTimeString(CurrentWallTimeMicros(kTimeTypeUtc), kTimeTypeUtc); }

class BlackBoxSession;

// One diagnostic command on its own connection to the controller's shell.
class QuerySession : public AbstractReflectSession {
 public:
  QuerySession(FILE* file, const String& command, bool streaming, BlackBoxSession* coordinator, uint64_t maxBytes)
      : file_(file), title_(String("edebug ") + command), command_(command), streaming_(streaming),
        coordinator_(coordinator), maxBytes_(maxBytes) {}

  [[nodiscard]] const char* TypeName() const override { return "QuerySession"; }
  [[nodiscard]] int32_t OnAttachedToServer() override;
  void AboutToDetachFromServer() override;
  void MessageReceivedFromGateway(const MessageRef& message, void*) override;
  [[nodiscard]] AbstractMessageIOGateway* CreateDefaultGateway() override {
    auto* gateway = NewObject<PlainTextMessageIOGateway>();
    if (gateway == nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
    return gateway;
  }

 private:
  FILE* file_;
  String title_;
  String command_;
  bool streaming_;
  BlackBoxSession* coordinator_;
  Queue<MessageRef> received_;
  uint64_t maxBytes_;
  uint64_t keptBytes_ = 0;
  bool truncated_ = false;
};

// Starts the queries and ends the loop when they are done or the time is up.
class BlackBoxSession : public AbstractReflectSession {
 public:
  BlackBoxSession(FILE* file, uint32_t address, uint16_t port, const char* singleCommand, uint64_t collectMicros,
                  uint64_t maxQueryBytes)
      : file_(file), address_(address), port_(port), singleCommand_(singleCommand != nullptr ? singleCommand : ""),
        collectMicros_(collectMicros), maxQueryBytes_(maxQueryBytes) {}

  [[nodiscard]] const char* TypeName() const override { return "BlackBoxSession"; }
  [[nodiscard]] int32_t OnAttachedToServer() override {
    if (AbstractReflectSession::OnAttachedToServer() != 0) return -1;
    if (singleCommand_.Length() > 0) {
      (void)WriteLogLine(kLogInfo, "Sending command [%s]...\n", singleCommand_.Cstr());
      SpawnQuery(singleCommand_, true);
      return 0;
    }
    (void)WriteLogLine(kLogInfo, "Retrieve CPX state data...  This will take about 10 seconds, please wait.\n");
    for (const char* command : kDiagnosticCommands) SpawnQuery(String(command), false);
    endMicros_ = CurrentRunTimeMicros() + collectMicros_;
    MarkPulseTimeStale();
    if (open_ == 0) EndServer();  // no query could start
    return 0;
  }
  void MessageReceivedFromGateway(const MessageRef&, void*) override {}
  uint64_t NextPulseTime(uint64_t now, uint64_t previous) override {
    const uint64_t base = AbstractReflectSession::NextPulseTime(now, previous);
    return base < endMicros_ ? base : endMicros_;
  }
  void OnPulse(uint64_t now, uint64_t scheduled) override {
    AbstractReflectSession::OnPulse(now, scheduled);
    if (now >= endMicros_) EndServer();
  }
  // A query's connection closed; the last one of a collection ends it early.
  void QueryEnded() {
    if (open_ > 0 && --open_ == 0 && singleCommand_.Length() == 0 && IsAttachedToServer()) EndServer();
  }

 private:
  void SpawnQuery(const String& command, bool streaming) {
    auto* query = NewObject<QuerySession>(file_, command, streaming, this, maxQueryBytes_);
    if (query == nullptr) {
      MSGKIT_WARN_OUT_OF_MEMORY;
      return;
    }
    const AbstractReflectSessionRef ref(query);
    open_++;
    if (AddNewConnectSession(ref, address_, port_) != 0) {
      open_--;
      (void)WriteLogLine(kLogError, "Couldn't spawn emergency session for [%s]!\n", command.Cstr());
    }
  }

  FILE* file_;
  uint32_t address_;
  uint16_t port_;
  String singleCommand_;
  uint64_t collectMicros_;
  uint64_t maxQueryBytes_;
  uint64_t endMicros_ = NeverTime;
  uint32_t open_ = 0;
};

int32_t QuerySession::OnAttachedToServer() {
  if (AbstractReflectSession::OnAttachedToServer() != 0) return -1;
  MessageRef line = GetMessageFromPool(0);
  if (!line || line->AppendString(PlainTextMessageIOGateway::kLineField, command_ + "\n\n\n\n") != 0) return -1;
  return AddOutgoingMessage(line);
}

void QuerySession::MessageReceivedFromGateway(const MessageRef& received, void*) {
  if (!received || truncated_) return;
  MessageRef message = received;
  const char* text = nullptr;
  for (uint32_t i = 0; message->ReadStringPointer(PlainTextMessageIOGateway::kLineField, i, text) == 0; i++) {
    const uint64_t bytes = strlen(text) + 1;
    if (keptBytes_ + bytes <= maxBytes_) {
      keptBytes_ += bytes;
      continue;
    }
    // Keeps the lines before this one, then says the rest is dropped.
    truncated_ = true;
    (void)WriteLogLine(kLogWarning, "Black box query [%s] passed %llu bytes; the rest of its answer is dropped\n",
                       command_.Cstr(), static_cast<unsigned long long>(maxBytes_));
    MessageRef kept = GetMessageFromPool(0);
    if (!kept) return;
    for (uint32_t k = 0; k < i && received->ReadStringPointer(PlainTextMessageIOGateway::kLineField, k, text) == 0; k++) {
      if (kept->AppendString(PlainTextMessageIOGateway::kLineField, String(text)) != 0) return;
    }
    char line[96];
    (void)snprintf(line, sizeof(line), "[answer truncated after %llu bytes]", static_cast<unsigned long long>(maxBytes_));
    if (kept->AppendString(PlainTextMessageIOGateway::kLineField, String(line)) != 0) return;
    message = kept;
    break;
  }
  if (!streaming_) {
    if (received_.AppendItem(message) != 0) MSGKIT_WARN_OUT_OF_MEMORY;
    return;
  }
  const String when = LocalTimeText();
  for (uint32_t i = 0; message->ReadStringPointer(PlainTextMessageIOGateway::kLineField, i, text) == 0; i++) {
    fprintf(file_, "%s: [%s]\n", when.Cstr(), text);
    fprintf(stdout, "%s: [", when.Cstr());
    for (const char* rest = text; *rest != '\0';) {  // a long line goes in pieces
      char echo[1024];
      MakeBlackBoxEchoText(rest, echo, sizeof(echo));
      fputs(echo, stdout);
      rest += strlen(echo);
    }
    fputs("]\n", stdout);
  }
  fflush(file_);
  fflush(stdout);
}

void QuerySession::AboutToDetachFromServer() {
  fprintf(file_, "\n\n------------------------------------------\nBegin debug data dump for command [%s]\n", title_.Cstr());
  for (uint32_t m = 0; m < received_.GetNumItems(); m++) {
    const char* text = nullptr;
    for (uint32_t i = 0; received_[m]->ReadStringPointer(PlainTextMessageIOGateway::kLineField, i, text) == 0; i++) {
      fprintf(file_, "%s\n", text);
    }
  }
  received_.RemoveAllItems();
  // A streaming command runs until the program is stopped, usually by a signal that
  // leaves no chance to flush: its section must reach the file as its connection ends.
  fflush(file_);
  coordinator_->QueryEnded();
  AbstractReflectSession::AboutToDetachFromServer();
}

}  // namespace

const char* MakeBlackBoxFileName(const char* host, char* out, uint32_t size) {
  String name = String("BlackBox_") + host + "_" + LocalTimeText();
  for (char c : {'/', ':', ' '}) (void)name.ReplaceCharacter(c, '_');
  name = name + ".txt";
  (void)snprintf(out, size, "%s", name.Cstr());
  return out;
}

uint16_t GetBlackBoxShellPort() {
  const char* text = getenv(kBlackBoxShellPortVariable);
  if (text == nullptr || text[0] == '\0') return kBlackBoxShellPort;
  unsigned port = 0;
  char extra = 0;
  if (sscanf(text, "%u%c", &port, &extra) != 1 || port == 0 || port > 65535) {
    (void)WriteLogLine(kLogError, "Ignoring %s=[%s]: expected a port number 1-65535; using port %u\n",
                       kBlackBoxShellPortVariable, text, unsigned{kBlackBoxShellPort});
    return kBlackBoxShellPort;
  }
  return static_cast<uint16_t>(port);
}

bool IsBlackBoxCommandValid(const char* command) {
  return command == nullptr || strpbrk(command, "\r\n") == nullptr;
}

void MakeBlackBoxEchoText(const char* line, char* out, uint32_t size) {
  if (size == 0) return;
  uint32_t n = 0;
  for (; line[n] != '\0' && n + 1 < size; n++) {
    const auto c = static_cast<unsigned char>(line[n]);
    out[n] = (c < 0x20 && c != '\t') || c == 0x7F ? '?' : static_cast<char>(c);
  }
  out[n] = '\0';
}

int32_t RunBlackBox(const char* host, const char* fileName, const char* singleCommand, uint16_t port,
                    uint64_t collectMicros, uint64_t maxQueryBytes) {
  if (!IsBlackBoxCommandValid(singleCommand)) {
    (void)WriteLogLine(kLogError, "Refusing black box command [%s]: it may not hold a line end\n", singleCommand);
    return -1;
  }
  // The host part of a server text ("10.0.0.5:1" names instance 1 of that machine).
  String hostPart(host);
  const int32_t colon = hostPart.IndexOfChar(':');
  if (colon >= 0) hostPart = String(host, static_cast<uint32_t>(colon));
  const uint32_t address = hostPart.Length() > 0 ? ResolveHostName(hostPart.Cstr(), false) : 0;
  if (address == 0) {
    (void)WriteLogLine(kLogError, "Couldn't resolve the controller's host [%s]; nothing collected\n", host);
    return -1;
  }
  if (port == 0) port = GetBlackBoxShellPort();
  char defaultName[512];
  const char* name = fileName != nullptr ? fileName : MakeBlackBoxFileName(host, defaultName, sizeof(defaultName));
  FILE* file = fopen(name, "w");
  if (file == nullptr) {
    (void)WriteLogLine(kLogError, "Couldn't open black box output file [%s]: %s\n", name, strerror(errno));
    return -1;
  }
  fprintf(file, "This file is the troubleshooting/black box information file for [%s]\n\n", name);
  (void)WriteLogLine(kLogInfo, "Writing debug output to file: [%s]\n", name);
  int32_t result = -1;
  {
    ReflectServer server;
    auto* coordinator = NewObject<BlackBoxSession>(file, address, port, singleCommand, collectMicros, maxQueryBytes);
    if (coordinator == nullptr || server.AddSessionWithSocket(AbstractReflectSessionRef(coordinator), -1) != 0) {
      (void)WriteLogLine(kLogError, "Couldn't create black box session!\n");
    } else {
      result = server.RunEventLoop();
      // Queries still open write their sections as they leave.
      server.Cleanup();
      if (result != 0) (void)WriteLogLine(kLogError, "blackbox server exiting with an error.\n");
    }
  }
  const bool closed = fclose(file) == 0;
  if (!closed) {
    (void)WriteLogLine(kLogError, "Couldn't write black box output file [%s]: %s\n", name, strerror(errno));
    return -1;
  }
  (void)WriteLogLine(kLogInfo, "Black box sequence complete.  Debug information is in file [%s]\n", name);
  return result;
}

}  // namespace msgkit
