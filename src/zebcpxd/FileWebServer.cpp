// FileWebServer.cpp — the instance's small HTTP/1.0 server: support and flash files, frame status pages and the sysex form.
#include "zebcpxd/FileWebServer.h"

#include "msgkit/message/Message.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/ObjectPool.h"
#include "platform/MonotonicClock.h"
#include "platform/PrivateFolder.h"
#include "platform/SignalCatcher.h"
#include "zebcpxd/FrameStatusPages.h"
#include "zebcpxd/SharedAllowedClientTable.h"
#include "zebcpxd/SimframeRoles.h"
#include "zebcpxd/WebConnection.h"
#include "zebcpxd/WebPageText.h"
#include "zebcpxd/WebRequestReader.h"
#include "zebcpxd/WebServerRecord.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

namespace msgkit {

namespace {

constexpr int32_t kWebSetupFailedExitCode = 10;
constexpr uint32_t kLoopbackListenAddress = 0x7F000001;
constexpr uint16_t kDefaultWebPorts[] = {80, 8080};
constexpr size_t kFileBlockBytes = 16384;
// After the answer the server reads what the browser still sends (up to this much, for
// up to this long) before closing, so unread request bytes never turn the close into a
// reset that destroys the answer in flight.
constexpr size_t kLingerBytes = 65536;
constexpr int kLingerMillis = 1000;
constexpr const char* kForbiddenPage =
    "HTTP/1.0 403 Forbidden\r\nContent-type: text/html\r\n\r\n"
    "<html><head><title>Corvane</title></head><body><H1>Forbidden</H1>"
    "<p>Sysex is sent only for a POST of the send-sysex form carrying this instance's token;"
    " nothing was sent.</p></body></html>";
constexpr const char* kBusyPage =
    "HTTP/1.0 503 Service Unavailable\r\nContent-type: text/html\r\n\r\n"
    "<html><head><title>Corvane</title></head><body><H1>Server Busy</H1></body></html>";
constexpr const char* kTooLargePage =
    "HTTP/1.0 413 Request Entity Too Large\r\nContent-type: text/html\r\n\r\n"
    "<html><head><title>Corvane</title></head><body><H1>Request Too Large</H1></body></html>";

enum class PageKind : uint8_t { kStatus, kSmallStatus, kSysex, kAlerts };
struct Handler {
  const char* path;
  PageKind kind;
};
constexpr Handler kHandlers[] = {
    {"/status", PageKind::kStatus},
    {"/sysex", PageKind::kSysex},
    {"/alerts", PageKind::kAlerts},
    {"/smallstatus", PageKind::kSmallStatus},
};

bool HasPrefix(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

uint16_t PortValue(const char* text) { return uint16_t(ParseUnsignedDecimal64(text) & 0xFFFF); }

void AddPortsWithPrefix(int32_t argc, const char* const* argv, const char* prefix, FileWebServerOptions* out) {
  for (int32_t i = 1; i < argc; ++i) {
    if (!HasPrefix(argv[i], prefix)) continue;
    const uint16_t port = PortValue(argv[i] + strlen(prefix));
    if (port != 0 && out->numPorts < kWebMaxPorts) out->ports[out->numPorts++] = port;
  }
}

// Within the remaining time: -1 past the deadline.
int RemainingMillis(uint64_t deadlineMicros) {
  const uint64_t now = platform::MonotonicMicros();
  if (now >= deadlineMicros) return -1;
  return int((deadlineMicros - now + 999) / 1000);
}

void LingeringClose(int fd) {
  (void)shutdown(fd, SHUT_WR);
  size_t drained = 0;
  const uint64_t deadline = platform::MonotonicMicros() + uint64_t(kLingerMillis) * 1000;
  while (drained < kLingerBytes) {
    const int left = RemainingMillis(deadline);
    if (left < 0) break;
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, left) <= 0) break;
    uint8_t chunk[4096];
    const ssize_t got = recv(fd, chunk, sizeof(chunk), 0);
    if (got <= 0) break;
    drained += size_t(got);
  }
}

}  // namespace

void ParseFileWebServerOptions(int32_t argc, const char* const* argv, FileWebServerOptions* out) {
  *out = FileWebServerOptions();
  AddPortsWithPrefix(argc, argv, "httpport=", out);
  AddPortsWithPrefix(argc, argv, "port=", out);
  out->instance = InstanceNumberFromKey(FindInstanceKey(argc, argv));
  if (out->numPorts == 0 && EffectiveInstanceNumber(out->instance) != 0) {
    out->ports[out->numPorts++] = PortsForInstance(out->instance).webServer;  // the instance's, never 80 or 8080
  }
  if (out->numPorts == 0) {
    for (const uint16_t port : kDefaultWebPorts) out->ports[out->numPorts++] = port;
  }
  out->linkPort = PortsForInstance(out->instance).frameLink;
  for (int32_t i = 1; i < argc; ++i) {
    if (HasPrefix(argv[i], "linkport=")) {
      const uint16_t port = PortValue(argv[i] + strlen("linkport="));
      if (port != 0) out->linkPort = port;
    } else if (strcmp(argv[i], "public") == 0) {
      out->isPublic = true;
    } else if (strcmp(argv[i], "catchsignals") == 0) {
      out->catchSignals = true;
    }
  }
}

FileWebServer::FileWebServer(uint16_t linkPort, const char* token) : linkPort_(linkPort) {
  if (token != nullptr) snprintf(token_, sizeof(token_), "%s", token);
}

void FileWebServer::SetRoot(uint32_t index, const char* folder) {
  if (index < kWebNumRoots) roots_[index] = folder;
}

int32_t FileWebServer::SetInstanceRoots(uint32_t instance) {
  SetRoot(2, "/html");
  char folder[PATH_MAX];
  if (platform::PrivateInstanceFolder(instance, folder, sizeof(folder)) != 0) {
    WriteLogLine(kLogError, "No private folder for instance %u: %s\n", instance, strerror(errno));
    return -1;
  }
  SetRoot(0, (String(folder) + "/supportfiles").Cstr());
  SetRoot(1, (String(folder) + "/flashfiles").Cstr());
  return 0;
}

uint16_t FileWebServer::Listen(const uint16_t* ports, uint32_t numPorts, bool anyInterface) {
  for (uint32_t i = 0; i < numPorts; ++i) {
    WriteLogLine(kLogInfo, "Attempting to bind to port %u...\n", unsigned(ports[i]));
    const int fd = CreateListeningSocket(ports[i], kDefaultListenBacklog, nullptr, anyInterface ? 0 : kLoopbackListenAddress);
    if (fd >= 0) {
      listener_.Reset(fd);
      WriteLogLine(kLogInfo, "Listening for incoming HTTP connections on port %u\n", unsigned(ports[i]));
      return ports[i];
    }
    WriteLogLine(kLogError, "Couldn't bind to port %u!\n", unsigned(ports[i]));
  }
  WriteLogLine(kLogCritical, "Couldn't bind to socket on any ports!!\n");
  return 0;
}

struct FileWebServer::ReadingConnection {
  platform::UniqueDescriptor fd;
  uint32_t peer = 0;
  uint64_t deadlineMicros = 0;
  std::unique_ptr<WebRequestReader> reader;
};

// The descriptor stays open until the loop reaps the finished thread, so the loop may shut
// it at any time without meeting a number reused by another connection.
struct FileWebServer::AnsweringConnection {
  platform::UniqueDescriptor fd;
  uint32_t peer = 0;
  std::unique_ptr<WebRequestReader> reader;
  std::thread thread;
  std::atomic<bool> done{false};
};

FileWebServer::~FileWebServer() { ReapAnswers(true); }

void FileWebServer::Run(bool stopOnFailure) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) {
    WriteLogLine(kLogCritical, "Couldn't create the web server's wake channel: %s\n", strerror(errno));
    return;
  }
  wakeRead_.Reset(pair[0]);
  wakeWrite_.Reset(pair[1]);
  // A browser that resets between poll and accept must not leave accept waiting.
  const int flags = fcntl(listener_.Get(), F_GETFL);
  if (flags < 0 || fcntl(listener_.Get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    WriteLogLine(kLogCritical, "Couldn't make the HTTP listener non-blocking: %s\n", strerror(errno));
    return;
  }
  const int signalFd = platform::ShutdownSignalFd();
  std::vector<pollfd> entries;
  while (!platform::IsShutdownRequested()) {
    entries.clear();
    entries.push_back({listener_.Get(), POLLIN, 0});
    entries.push_back({wakeRead_.Get(), POLLIN, 0});
    if (signalFd >= 0) entries.push_back({signalFd, POLLIN, 0});
    const size_t firstReading = entries.size();
    uint64_t earliestMicros = UINT64_MAX;
    for (const std::unique_ptr<ReadingConnection>& connection : reading_) {
      entries.push_back({connection->fd.Get(), POLLIN, 0});
      if (connection->deadlineMicros < earliestMicros) earliestMicros = connection->deadlineMicros;
    }
    int timeoutMillis = -1;
    if (earliestMicros != UINT64_MAX) timeoutMillis = std::max(RemainingMillis(earliestMicros), 0);
    const int ready = poll(entries.data(), entries.size(), timeoutMillis);
    if (ready < 0) {
      if (errno == EINTR) continue;
      WriteLogLine(kLogCritical, "The web server's poll failed: %s\n", strerror(errno));
      break;
    }
    if (entries[1].revents != 0) {
      uint8_t drained[64];
      while (recv(wakeRead_.Get(), drained, sizeof(drained), MSG_DONTWAIT) > 0) {
      }
    }
    // Index i of reading_ is entry firstReading + i until the vector is compacted below.
    const uint64_t now = platform::MonotonicMicros();
    for (size_t i = 0; i < reading_.size(); ++i) {
      if (entries[firstReading + i].revents != 0) {
        if (!ReadMore(reading_[i])) reading_[i].reset();
      } else if (now >= reading_[i]->deadlineMicros) {
        reading_[i].reset();  // too slow: closed without an answer
      }
    }
    std::erase(reading_, nullptr);
    ReapAnswers(false);
    if (entries[0].revents != 0 && AcceptReady(stopOnFailure) != 0) break;
  }
  reading_.clear();
  ReapAnswers(true);
}

int32_t FileWebServer::AcceptReady(bool stopOnFailure) {
  // Bounded per wake-up, so a connection flood still leaves time for the requests read so far.
  constexpr int kAcceptsPerWake = 64;
  for (int i = 0; i < kAcceptsPerWake; ++i) {
    const int fd = AcceptConnection(listener_.Get());
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) return 0;
      WriteLogLine(kLogError, "Couldn't accept an HTTP connection: %s\n", strerror(errno));
      return stopOnFailure ? -1 : 0;
    }
    platform::UniqueDescriptor connection(fd);
    const uint32_t peer = PeerIPAddress(fd);
    if (!IsClientAdmitted(peer)) {
      char text[64];
      FormatDottedIPAddress(peer, text);
      WriteLogLine(kLogWarning, "Refusing HTTP connection from %s: not an allowed client\n", text);
      continue;
    }
    AddReading(std::move(connection), peer);
  }
  return 0;
}

void FileWebServer::AddReading(platform::UniqueDescriptor fd, uint32_t peer) {
  std::unique_ptr<ReadingConnection> connection(NewObject<ReadingConnection>());
  if (connection) connection->reader.reset(NewObject<WebRequestReader>());
  if (!connection || !connection->reader) return;  // out of memory, logged; closed
  const int socket = fd.Get();
  connection->fd = std::move(fd);
  connection->peer = peer;
  connection->deadlineMicros = platform::MonotonicMicros() + kWebRequestMicros;
  // A browser that stops reading must not hold its helper longer than a request may take.
  const timeval sendTimeout{time_t(kWebRequestMicros / 1'000'000), 0};
  (void)setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));
  uint32_t ofPeer = 0;
  for (const std::unique_ptr<ReadingConnection>& other : reading_) ofPeer += other->peer == peer ? 1 : 0;
  if (ofPeer >= kWebMaxReadingPerPeer) {
    EvictOldestReading(peer, false);
  } else if (reading_.size() >= kWebMaxReading) {
    EvictOldestReading(peer, true);
  }
  reading_.push_back(std::move(connection));
}

void FileWebServer::EvictOldestReading(uint32_t peer, bool anyPeer) {
  for (auto it = reading_.begin(); it != reading_.end(); ++it) {
    if (!anyPeer && (*it)->peer != peer) continue;
    const uint32_t evictedPeer = (*it)->peer;
    reading_.erase(it);
    ++evictions_;
    // Folded: a flood of slow connections logs one line per few seconds, not one each.
    constexpr uint64_t kEvictionLogMicros = 5'000'000;
    const uint64_t now = platform::MonotonicMicros();
    if (lastEvictionLogMicros_ == 0 || now - lastEvictionLogMicros_ >= kEvictionLogMicros) {
      char text[64];
      FormatDottedIPAddress(evictedPeer, text);
      WriteLogLine(kLogWarning,
                   "Closed the oldest unfinished HTTP request from %s: %s (%llu closed so far for this reason)\n", text,
                   anyPeer ? "too many unfinished requests in all" : "too many unfinished requests from that address",
                   static_cast<unsigned long long>(evictions_));
      lastEvictionLogMicros_ = now;
    }
    return;
  }
}

bool FileWebServer::ReadMore(std::unique_ptr<ReadingConnection>& connection) {
  uint8_t chunk[4096];
  const ssize_t got = recv(connection->fd.Get(), chunk, sizeof(chunk), MSG_DONTWAIT);
  if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  if (got <= 0) return false;  // closed early: no answer
  if (connection->reader->Feed(chunk, size_t(got)) == WebRequestReader::State::kNeedMore) return true;
  if (connection->reader->GetState() == WebRequestReader::State::kUnreadable) return false;  // no answer
  StartAnswer(std::move(connection));
  return false;
}

void FileWebServer::StartAnswer(std::unique_ptr<ReadingConnection> connection) {
  uint32_t ofPeer = 0;
  for (const std::unique_ptr<AnsweringConnection>& other : answering_) ofPeer += other->peer == connection->peer ? 1 : 0;
  if (ofPeer >= kWebMaxAnsweringPerPeer || answering_.size() >= kWebMaxAnswering) {
    char text[64];
    FormatDottedIPAddress(connection->peer, text);
    WriteLogLine(kLogWarning, "Refused an HTTP request from %s: %u answers in progress for it, %u in all (limits %u, %u)\n",
                 text, unsigned(ofPeer), unsigned(answering_.size()), unsigned(kWebMaxAnsweringPerPeer),
                 unsigned(kWebMaxAnswering));
    (void)send(connection->fd.Get(), kBusyPage, strlen(kBusyPage), MSG_DONTWAIT | MSG_NOSIGNAL);
    return;
  }
  std::unique_ptr<AnsweringConnection> answer(NewObject<AnsweringConnection>());
  if (!answer) return;  // out of memory, logged
  answer->fd = std::move(connection->fd);
  answer->peer = connection->peer;
  answer->reader = std::move(connection->reader);
  AnsweringConnection* raw = answer.get();
  answer->thread = std::thread([this, raw] {
    Respond(raw->fd.Get(), *raw->reader);
    raw->done.store(true, std::memory_order_release);
    const uint8_t wake = 1;
    (void)send(wakeWrite_.Get(), &wake, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  });
  answering_.push_back(std::move(answer));
}

void FileWebServer::ReapAnswers(bool all) {
  if (all) {
    // Shut, not closed: a helper still writing or waiting on its browser returns at once.
    for (const std::unique_ptr<AnsweringConnection>& answer : answering_) (void)shutdown(answer->fd.Get(), SHUT_RDWR);
  }
  for (std::unique_ptr<AnsweringConnection>& answer : answering_) {
    if (!all && !answer->done.load(std::memory_order_acquire)) continue;
    if (answer->thread.joinable()) answer->thread.join();
    answer.reset();
  }
  std::erase(answering_, nullptr);
}

void FileWebServer::ServeConnection(int fd) {
  // A browser that stops reading must not hold the server longer than a request may take.
  const timeval sendTimeout{time_t(kWebRequestMicros / 1'000'000), 0};
  (void)setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));

  std::unique_ptr<WebRequestReader> reader(NewObject<WebRequestReader>());
  if (!reader) return;
  const uint64_t deadline = platform::MonotonicMicros() + kWebRequestMicros;
  while (reader->GetState() == WebRequestReader::State::kNeedMore) {
    const int left = RemainingMillis(deadline);
    if (left < 0) return;  // too slow: closed without an answer
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    uint8_t chunk[4096];
    const ssize_t got = recv(fd, chunk, sizeof(chunk), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;  // closed early: no answer
    (void)reader->Feed(chunk, size_t(got));
  }
  Respond(fd, *reader);
}

void FileWebServer::Respond(int fd, const WebRequestReader& reader) {
  WebConnection browser(fd);
  switch (reader.GetState()) {
    case WebRequestReader::State::kComplete:
      Answer(browser, reader.Request());
      break;
    case WebRequestReader::State::kBodyTooLarge:
      (void)browser.WriteText(kTooLargePage);
      break;
    default:
      return;  // unreadable: no answer
  }
  LingeringClose(fd);
}

void FileWebServer::Answer(WebConnection& browser, const WebRequest& request) {
  const char* target = request.target;
  if (!request.targetTooLong) {
    char path[kWebMaxTargetChars + 1];
    snprintf(path, sizeof(path), "%s", target);
    path[strcspn(path, "?")] = '\0';
    for (const Handler& handler : kHandlers) {
      if (strcmp(path, handler.path) != 0) continue;
      if (handler.kind == PageKind::kSysex) {
        ServeSysexForm(browser, request);
        return;
      }
      (void)browser.WriteText("HTTP/1.0 200 OK\r\n");
      if (handler.kind == PageKind::kAlerts) {
        ServeAlertsPage(browser, target, linkPort_);
      } else {
        ServeStatusPage(browser, target, linkPort_, handler.kind == PageKind::kSmallStatus);
      }
      return;
    }
    if (ServeFile(browser, target)) return;
  }
  const String page = NotFoundPage(target);
  (void)browser.Write(page.Cstr(), page.Length());
}

void FileWebServer::ServeSysexForm(WebConnection& browser, const WebRequest& request) {
  // Sending sysex changes the frame, so a link in a page or a cross-site form must not
  // do it: only a POST that carries the instance's token may.
  char presented[kInstanceTokenChars + 2] = {};
  const char* body = reinterpret_cast<const char*>(request.body);
  const bool allowed = strcmp(request.method, "POST") == 0 && token_[0] != '\0' &&
                       FindFormField(body, "token", presented, sizeof(presented)) == 0 &&
                       InstanceTokensEqual(presented, strlen(presented), token_, strlen(token_));
  if (!allowed) {
    WriteLogLine(kLogWarning, "Refused a sysex request without the instance token\n");
    (void)browser.WriteText(kForbiddenPage);
    return;
  }
  (void)browser.WriteText("HTTP/1.0 200 OK\r\n");
  char sysex[kWebMaxBodyBytes + 1];
  const bool hasSysex = FindFormField(body, "sysex", sysex, sizeof(sysex)) == 0;
  ServeSendSysexPage(browser, hasSysex ? sysex : nullptr, linkPort_);
}

bool FileWebServer::ServeFile(WebConnection& browser, const char* target) {
  if (target[0] != '/' || strstr(target, "..") != nullptr || strstr(target, "//") != nullptr) return false;
  const bool isFolder = target[strlen(target) - 1] == '/';
  for (const String& root : roots_) {
    if (root.Length() == 0) continue;
    char canonicalRoot[PATH_MAX];
    if (realpath(root.Cstr(), canonicalRoot) == nullptr) continue;
    String path = root + target;
    if (isFolder && path.AppendChars("index.html") != 0) continue;
    char canonical[PATH_MAX];
    if (realpath(path.Cstr(), canonical) == nullptr) continue;
    // A symlink inside a root may point anywhere; only what resolves inside the root is served.
    const size_t rootLength = strlen(canonicalRoot);
    if (strncmp(canonical, canonicalRoot, rootLength) != 0 || (canonical[rootLength] != '/' && rootLength > 1)) continue;
    const platform::UniqueDescriptor file(open(canonical, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!file.IsValid() || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    (void)browser.Printf("HTTP/1.0 200 OK\r\nContent-type: %s\r\n\r\n",
                         isFolder ? "text/html" : MimeTypeForTarget(target));
    uint8_t block[kFileBlockBytes];
    while (!browser.Failed()) {
      const ssize_t got = read(file.Get(), block, sizeof(block));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      (void)browser.Write(block, size_t(got));
    }
    return true;
  }
  return false;
}

int32_t FileWebServeMain(int32_t argc, char** argv) {
  FileWebServerOptions options;
  ParseFileWebServerOptions(argc, argv, &options);
  if (argc > 1 && HasPrefix(argv[argc - 1], "daemon")) {
    WriteLogLine(kLogInfo, "Spawning off a filewebserve daemon-child...\n");
    const char* equals = strchr(argv[argc - 1], '=');
    if (DetachRoleAsDaemon((equals != nullptr && equals[1] != '\0') ? equals + 1 : nullptr) != 0) {
      WriteLogLine(kLogCritical, "Couldn't spawn!\n");
      return kWebSetupFailedExitCode;
    }
  }
  SetLogFileRole("filewebserve");

  // The web server runs outside the daemon launcher, so it installs the instance's
  // admission rule itself.
  MessageRef args = ObtainMessageFromPool(0);
  if (!args || ParseArgumentsIntoMessage(argc, argv, *args) != 0) return kWebSetupFailedExitCode;  // logged
  (void)ApplyPublicOption(*args);
  SetAllowedClientTable(
      AllowedClientTableRef(NewObject<SharedAllowedClientTable>(AllowedClientsAreaName(FindInstanceKey(argc, argv)))));

  char token[kInstanceTokenChars + 1] = {};
  char folder[PATH_MAX];
  if (platform::PrivateInstanceFolder(options.instance, folder, sizeof(folder)) != 0 ||
      LoadOrCreateInstanceToken(folder, token, sizeof(token)) != 0) {
    WriteLogLine(kLogError, "No instance token: the sysex page refuses every request\n");
    token[0] = '\0';
  }
  std::unique_ptr<FileWebServer> server(NewObject<FileWebServer>(options.linkPort, token));
  if (!server) {
    WriteLogLine(kLogCritical, "Couldn't create WebServeContext!\n");
    return kWebSetupFailedExitCode;
  }
  (void)server->SetInstanceRoots(options.instance);  // logged; "/html" still serves
  if (options.catchSignals && platform::InstallShutdownSignalHandlers() != 0) {
    WriteLogLine(kLogError, "Couldn't install the signal handlers: %s\n", strerror(errno));
  }
  if (server->Listen(options.ports, options.numPorts, options.isPublic) == 0) return kWebSetupFailedExitCode;
  // Recorded for "stopall", which stops the web server with the daemons it was started with.
  const String key = FindInstanceKey(argc, argv);
  (void)RegisterWebServerProcess(key, getpid());  // logged; the server runs either way
  server->Run(options.catchSignals);
  WriteLogLine(kLogInfo, "Web server exiting.\n");
  UnregisterWebServerProcess(key, getpid());
  SetAllowedClientTable(AllowedClientTableRef());
  return 0;
}

}  // namespace msgkit
