// FileWebServer.cpp — the instance's small HTTP/1.0 server: support and flash files, frame status pages and the sysex form.
#include "zebcpxd/FileWebServer.h"

#include "msgkit/message/Message.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/LogLineFolder.h"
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
#include <netinet/in.h>
#include <poll.h>
#include <sys/sendfile.h>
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

// Exit code of FileWebServeMain when it gives up before serving: detaching, reading the arguments,
// creating the server or binding a port failed.
constexpr int32_t kWebSetupFailedExitCode = 10;
// 127.0.0.1. Listen binds to it unless any interface is allowed, so without the "public" argument
// only programs on this machine can connect.
constexpr uint32_t kLoopbackListenAddress = 0x7F000001;
// Tried in this order, and only when the command line names no port and the effective instance
// number is 0.
constexpr uint16_t kDefaultWebPorts[] = {80, 8080};
// Read size of the blocking file path in Answer; the poll loop hands files to sendfile instead and
// needs no block buffer.
constexpr size_t kFileBlockBytes = 16384;
// After the answer the server reads what the browser still sends (up to this much, for
// up to this long) before closing, so unread request bytes never turn the close into a
// reset that destroys the answer in flight.
constexpr size_t kLingerBytes = 65536;
// Shared by the blocking LingeringClose and the loop's lingering connections; both multiply it by
// 1000 to get a deadline in microseconds.
constexpr int kLingerMillis = 1000;
// Like the other fixed pages, this one carries no Content-length. In HTTP/1.0 the end of the
// connection then marks the end of the page, which is why the sending side is shut after the last
// byte.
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
// RouteOf compares the whole path with these entries, so their order does not matter, and
// "/status/x" matches none of them and is looked up as a file.
constexpr Handler kHandlers[] = {
    {"/status", PageKind::kStatus},
    {"/sysex", PageKind::kSysex},
    {"/alerts", PageKind::kAlerts},
    {"/smallstatus", PageKind::kSmallStatus},
};

bool HasPrefix(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// A result of 0 means no usable port; both callers then ignore the argument.
uint16_t PortValue(const char* text) { return uint16_t(ParseUnsignedDecimal64(text) & 0xFFFF); }

// Appends in command line order from argv[1] on, keeping duplicates. Ports beyond kWebMaxPorts are
// dropped without a message, which keeps the writes inside out->ports.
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
  // Rounded up, so a poll does not return just short of the deadline and spin: 1500 microseconds
  // left give (1500 + 999) / 1000 = 2 milliseconds.
  return int((deadlineMicros - now + 999) / 1000);
}

// The blocking form of the linger, used by Respond. It ends when the browser closes, on an error,
// at the deadline or after kLingerBytes. The descriptor itself stays open, since closing it is
// left to its owner.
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
  // Two passes put every "httpport=" port ahead of the "port=" ones, whatever their order on the
  // command line: "port=81 httpport=90" makes Listen try 90 first, then 81.
  AddPortsWithPrefix(argc, argv, "httpport=", out);
  AddPortsWithPrefix(argc, argv, "port=", out);
  // Must come before the port defaults below, which depend on the instance number.
  out->instance = InstanceNumberFromKey(FindInstanceKey(argc, argv));
  if (out->numPorts == 0 && EffectiveInstanceNumber(out->instance) != 0) {
    out->ports[out->numPorts++] = PortsForInstance(out->instance).webServer;  // the instance's, never 80 or 8080
  }
  if (out->numPorts == 0) {
    for (const uint16_t port : kDefaultWebPorts) out->ports[out->numPorts++] = port;
  }
  // The default goes in first so that the loop below can replace it. With several "linkport="
  // arguments the last non-zero one wins.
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

// The token is copied into the object, so the caller's buffer need not outlive the constructor.
// RouteOf later refuses every sysex request when the stored token is empty.
FileWebServer::FileWebServer(uint16_t linkPort, const char* token) : linkPort_(linkPort) {
  if (token != nullptr) snprintf(token_, sizeof(token_), "%s", token);
}

// The index is also the search order: OpenFile tries the roots from 0 upwards and skips empty
// ones, so a file in a lower root hides one of the same name in a higher root. An index out of
// range is ignored.
void FileWebServer::SetRoot(uint32_t index, const char* folder) {
  if (index < kWebNumRoots) roots_[index] = folder;
}

int32_t FileWebServer::SetInstanceRoots(uint32_t instance) {
  // Set before the step that can fail, so this root is in place even when the private folder
  // cannot be found and -1 is returned.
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

// Stops at the first port that can be bound and returns it; the rest are not tried. 0 means none
// could be bound, and the server then has no listener to run with.
uint16_t FileWebServer::Listen(const uint16_t* ports, uint32_t numPorts, bool anyInterface) {
  for (uint32_t i = 0; i < numPorts; ++i) {
    WriteLogLine(kLogInfo, "Attempting to bind to port %u...\n", unsigned(ports[i]));
    const int fd = CreateListeningSocket(ports[i], kDefaultListenBacklog, nullptr, anyInterface ? 0 : kLoopbackListenAddress);
    if (fd >= 0) {
      // The server owns the listening socket from here on; Run later makes it non-blocking.
      listener_.Reset(fd);
      WriteLogLine(kLogInfo, "Listening for incoming HTTP connections on port %u\n", unsigned(ports[i]));
      return ports[i];
    }
    WriteLogLine(kLogError, "Couldn't bind to port %u!\n", unsigned(ports[i]));
  }
  WriteLogLine(kLogCritical, "Couldn't bind to socket on any ports!!\n");
  return 0;
}

namespace {

// The pages that talk to the frame link, written on a helper thread.
bool IsHelperPage(WebRoute route) {
  // A refused sysex request is not listed, because its fixed page needs no frame link and the loop
  // can send it itself.
  return route == WebRoute::kStatus || route == WebRoute::kSmallStatus || route == WebRoute::kAlerts ||
         route == WebRoute::kSysexSend;
}

// Each kind of message has its own folder in a function-local static, made on first use and kept
// for the life of the process. Admit tells the caller whether to write its line now.
LogLineFolder& RefusedPeerFolder() {
  static LogLineFolder folder("HTTP connections refused: not an allowed client");
  return folder;
}
LogLineFolder& BusyFolder() {
  static LogLineFolder folder("HTTP requests answered 503");
  return folder;
}
LogLineFolder& SysexRefusalFolder() {
  static LogLineFolder folder("sysex requests refused without the instance token");
  return folder;
}
LogLineFolder& AcceptFailureFolder() {
  static LogLineFolder folder("failed accepts of HTTP connections");
  return folder;
}
LogLineFolder& StalledCloseFolder() {
  static LogLineFolder folder("stalled HTTP answers closed to make room");
  return folder;
}

}  // namespace

// One browser connection while the loop has it: reading its request, waiting for a page
// helper, being written to, or lingering before the close.
struct FileWebServer::Connection {
  // Owned here, so destroying a Connection closes its socket. The object moves between reading_,
  // pageQueue_, a PageAnswer and sending_, and belongs to one of them at a time.
  platform::UniqueDescriptor fd;
  uint32_t peer = 0;
  uint64_t acceptedMicros = 0;
  uint64_t deadlineMicros = 0;      // reading: the whole request; queued: its turn; lingering: the close
  uint64_t lastProgressMicros = 0;  // sending: when the peer last took bytes
  // Holds the parsed request. It has to live as long as the connection does, because a page helper
  // reads the request from it on another thread.
  std::unique_ptr<WebRequestReader> reader;
  String head;  // the header, or the whole fixed page
  uint32_t headSent = 0;
  platform::UniqueDescriptor file;
  // Advanced by sendfile itself, so a partly sent file goes on from here on the next turn.
  off_t fileOffset = 0;
  uint64_t fileSize = 0;
  WebRoute route = WebRoute::kFile;  // queued: the page it waits for
  bool lingering = false;
  size_t drained = 0;
};

// A page on its helper thread. The descriptor stays open until the loop reaps the finished
// thread, so the loop may shut it at any time without meeting a number reused by another
// connection.
struct FileWebServer::PageAnswer {
  std::unique_ptr<Connection> connection;
  WebRoute route = WebRoute::kStatus;
  std::thread thread;
  // The helper's last word on the page: stored with release after the page is written and read
  // with acquire by ReapPages, which leaves the connection alone until then.
  std::atomic<bool> done{false};
};

// Helper threads use this object, and destroying a std::thread that is still joinable ends the
// program, so all of them are joined before the members go.
FileWebServer::~FileWebServer() { ReapPages(true, 0); }

void FileWebServer::Run(bool stopOnFailure) {
  int pair[2];
  // A helper thread cannot add to the loop's lists itself. It sends a byte through this pair
  // instead, which makes poll return so that the loop can collect the finished page.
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
    uint64_t now = platform::MonotonicMicros();
    // False for a short while after the process ran out of descriptors; the listener's entry is
    // then -1, and the end of the pause becomes one of the times to wake at.
    const bool listening = now >= listenerPausedUntilMicros_;
    uint64_t earliestMicros = listening ? UINT64_MAX : listenerPausedUntilMicros_;
    entries.clear();
    // Entries 0, 1 and 2 stay the listener, the wake channel and the shutdown signal, in that
    // order. The code after poll finds them by number, and the connections follow from
    // firstReading on.
    entries.push_back({listening ? listener_.Get() : -1, POLLIN, 0});
    entries.push_back({wakeRead_.Get(), POLLIN, 0});
    entries.push_back({signalFd, POLLIN, 0});  // a negative descriptor is skipped
    const size_t firstReading = entries.size();
    for (const std::unique_ptr<Connection>& connection : reading_) {
      entries.push_back({connection->fd.Get(), POLLIN, 0});
      earliestMicros = std::min(earliestMicros, connection->deadlineMicros);
    }
    // Past the slow-request caps, wake when the oldest becomes slow, to close it.
    if (reading_.size() > kWebMaxReadingPerPeer) {
      earliestMicros = std::min(earliestMicros, reading_.front()->acceptedMicros + kWebSlowRequestMicros);
    }
    const size_t firstSending = entries.size();
    for (const std::unique_ptr<Connection>& connection : sending_) {
      // A lingering connection waits for input to throw away, or for the browser's close; one
      // still being answered waits for room in the socket.
      entries.push_back({connection->fd.Get(), short(connection->lingering ? POLLIN : POLLOUT), 0});
      earliestMicros = std::min(earliestMicros, connection->lingering
                                                    ? connection->deadlineMicros
                                                    : connection->lastProgressMicros + kWebRequestMicros);
    }
    // Queued connections have no poll entry, since their request is already complete. Only their
    // deadline matters here.
    for (const std::unique_ptr<Connection>& connection : pageQueue_) {
      earliestMicros = std::min(earliestMicros, connection->deadlineMicros);
    }
    int timeoutMillis = -1;
    // A deadline already past gives -1, which poll would take as wait for ever, so it is raised to
    // 0. The -1 set above stays only when nothing has a deadline.
    if (earliestMicros != UINT64_MAX) timeoutMillis = std::max(RemainingMillis(earliestMicros), 0);
    const int ready = poll(entries.data(), entries.size(), timeoutMillis);
    if (ready < 0) {
      // A signal may have interrupted the wait, so the loop condition is checked again before
      // anything else.
      if (errno == EINTR) continue;
      WriteLogLine(kLogCritical, "The web server's poll failed: %s\n", strerror(errno));
      break;
    }
    if (entries[1].revents != 0) {
      uint8_t drained[64];
      // Emptied completely, since poll would report leftover bytes at once on the next pass. How
      // many bytes came does not matter: ReapPages looks at every page's done flag.
      while (recv(wakeRead_.Get(), drained, sizeof(drained), MSG_DONTWAIT) > 0) {
      }
    }
    // Read again because poll may have slept for long; the deadlines below are compared with the
    // time after the wait.
    now = platform::MonotonicMicros();
    // Entry firstSending + i is sending_[i] until the vector is compacted; answers started
    // below go to its end, beyond the entries.
    const size_t polledSending = sending_.size();
    for (size_t i = 0; i < polledSending; ++i) {
      Connection& connection = *sending_[i];
      bool keep = true;
      if (entries[firstSending + i].revents != 0) {
        keep = connection.lingering ? DrainLingering(connection, now) : SendMore(connection, now);
      } else if (connection.lingering ? now >= connection.deadlineMicros
                                      : now >= connection.lastProgressMicros + kWebRequestMicros) {
        keep = false;  // the close is done waiting, or the peer takes nothing: closed
      }
      // Only emptied here. Erasing at once would shift the later connections away from their poll
      // entries.
      if (!keep) sending_[i].reset();
    }
    std::erase(sending_, nullptr);
    for (size_t i = 0; i < reading_.size(); ++i) {
      if (entries[firstReading + i].revents != 0) {
        // On false the connection is either dropped or already moved on by Route, which leaves
        // this pointer null; the reset covers both.
        if (!ReadMore(reading_[i], now)) reading_[i].reset();
      } else if (now >= reading_[i]->deadlineMicros) {
        reading_[i].reset();  // too slow: closed without an answer
      }
    }
    // The empty places must go before TrimSlowReading, which follows every pointer in the list.
    std::erase(reading_, nullptr);
    TrimSlowReading(now);
    // Done before StartPages, which counts the pages still listed: a helper that finished during
    // the wait frees its place for a queued request in this same pass.
    ReapPages(false, now);
    for (std::unique_ptr<Connection>& queued : pageQueue_) {
      // Moving the pointer out leaves null in the queue, which the erase below removes.
      if (now >= queued->deadlineMicros) RefuseBusy(std::move(queued), "no page helper came free in time", now);
    }
    std::erase(pageQueue_, nullptr);
    if (entries[0].revents != 0 && AcceptReady(stopOnFailure) != 0) break;
    StartPages(now);  // last: requests read during the accepts wait for no further pass
  }
  // Requests not yet answered are closed first, then the helpers are shut and joined, so no thread
  // of this server runs once Run returns.
  reading_.clear();
  pageQueue_.clear();
  sending_.clear();
  ReapPages(true, 0);
}

// Returns -1, which ends Run, only for a lasting accept error when stopOnFailure is set.
// Everything else gives 0 and the server goes on.
int32_t FileWebServer::AcceptReady(bool stopOnFailure) {
  // Bounded per wake-up, so a connection flood still leaves time for the requests read so far.
  constexpr int kAcceptsPerWake = 64;
  for (int i = 0; i < kAcceptsPerWake; ++i) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    const int fd = accept4(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length,
                           SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      // EAGAIN is the normal end: no connection is waiting any more. The others concern a signal
      // or a client that left early, and poll reports whatever is still waiting.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) return 0;
      // Saved because the logging below may change errno before it is tested again.
      const int error = errno;
      if (AcceptFailureFolder().Admit(kLogError)) {
        WriteLogLine(kLogError, "Couldn't accept an HTTP connection: %s\n", strerror(error));
      }
      if (error == EMFILE || error == ENFILE) {
        // The waiting connection stays queued: poll would report it at once, again and again.
        constexpr uint64_t kOutOfDescriptorsPauseMicros = 100'000;
        listenerPausedUntilMicros_ = platform::MonotonicMicros() + kOutOfDescriptorsPauseMicros;
        return 0;
      }
      return stopOnFailure ? -1 : 0;
    }
    // Owned at once, so that refusing the peer below closes the socket by leaving the loop body.
    platform::UniqueDescriptor connection(fd);
    // The address accept4 filled in is used when it is a complete IPv4 one, turned into host byte
    // order; otherwise the socket is asked for its peer.
    const uint32_t peer = address.sin_family == AF_INET && length >= sizeof(address)
                              ? ntohl(address.sin_addr.s_addr)
                              : PeerIPAddress(fd);
    // Checked before a single byte is read, so a peer that is not admitted costs neither a
    // Connection nor a request reader.
    if (!IsClientAdmitted(peer)) {
      if (RefusedPeerFolder().Admit(kLogWarning)) {
        char text[64];
        FormatDottedIPAddress(peer, text);
        WriteLogLine(kLogWarning, "Refusing HTTP connection from %s: not an allowed client\n", text);
      }
      continue;
    }
    AddReading(std::move(connection), peer);
  }
  return 0;
}

void FileWebServer::AddReading(platform::UniqueDescriptor fd, uint32_t peer) {
  std::unique_ptr<Connection> connection(NewObject<Connection>());
  if (connection) connection->reader.reset(NewObject<WebRequestReader>());
  if (!connection || !connection->reader) return;  // out of memory, logged; closed
  connection->fd = std::move(fd);
  connection->peer = peer;
  const uint64_t now = platform::MonotonicMicros();
  connection->acceptedMicros = now;
  // One deadline covers the whole request. Sending it byte by byte does not extend the time.
  connection->deadlineMicros = now + kWebRequestMicros;
  // A browser usually sends its request with the connect: read it now, not a pass later.
  if (!ReadMore(connection, now)) return;
  // Only requests still unfinished after their first read get here. Making room before the push
  // keeps reading_ at kWebMaxReadingHard or below, even when the oldest one is not slow yet.
  if (reading_.size() >= kWebMaxReadingHard) EvictOldestReading(peer, true);
  reading_.push_back(std::move(connection));
}

// Young requests are left alone here, so a burst of new connections is not cut down before it had
// time to send. Only those older than kWebSlowRequestMicros count towards the two caps.
void FileWebServer::TrimSlowReading(uint64_t nowMicros) {
  // reading_ is in accept order, so the slow ones are its first `slow`.
  size_t slow = 0;
  while (slow < reading_.size() && reading_[slow]->acceptedMicros + kWebSlowRequestMicros <= nowMicros) ++slow;
  // The overall cap goes first. The front of the list is a slow request as long as slow is above
  // 0, so each eviction removes one of them and the count stays right.
  for (; slow > kWebMaxReading; --slow) EvictOldestReading(reading_.front()->peer, true);
  // With this few slow requests in all, no single address can be over its own cap.
  if (slow <= kWebMaxReadingPerPeer) return;
  std::vector<std::pair<uint32_t, uint32_t>> counts;  // peer, slow connections
  for (size_t i = 0; i < slow; ++i) {
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == reading_[i]->peer; });
    if (it == counts.end()) {
      counts.emplace_back(reading_[i]->peer, 1);
    } else {
      ++it->second;
    }
  }
  // Works from the counted addresses, not from positions in reading_, because each eviction shifts
  // the list. The oldest request of such an address is a slow one, as the list is in accept order.
  // With a cap of 8, for example, 11 slow requests from one address lose their 3 oldest.
  for (const auto& [peer, count] : counts) {
    for (uint32_t over = count > kWebMaxReadingPerPeer ? count - kWebMaxReadingPerPeer : 0; over > 0; --over) {
      EvictOldestReading(peer, false);
    }
  }
}

// Closes at most one connection, without an answer: the first in accept order, from `peer` only
// unless anyPeer is set.
void FileWebServer::EvictOldestReading(uint32_t peer, bool anyPeer) {
  for (auto it = reading_.begin(); it != reading_.end(); ++it) {
    if (!anyPeer && (*it)->peer != peer) continue;
    // Copied because the erase destroys the connection, while the log line still needs its
    // address.
    const uint32_t evictedPeer = (*it)->peer;
    reading_.erase(it);
    ++evictions_;
    // Folded: a flood of slow connections logs one line per few seconds, not one each.
    constexpr uint64_t kEvictionLogMicros = 5'000'000;
    const uint64_t now = platform::MonotonicMicros();
    // 0 stands for nothing logged yet, so the first eviction is always reported. The running total
    // in the line accounts for those passed over in between.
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

// True means the connection stays where it is and waits for more input. False means the caller is
// done with it: it is to be dropped, or Route has taken it over and the pointer is null.
bool FileWebServer::ReadMore(std::unique_ptr<Connection>& connection, uint64_t nowMicros) {
  uint8_t chunk[4096];
  // One read per call, so a browser sending a lot cannot hold up the others. What is left in the
  // socket makes the next poll return at once.
  const ssize_t got = recv(connection->fd.Get(), chunk, sizeof(chunk), MSG_DONTWAIT);
  if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  if (got <= 0) return false;  // closed early: no answer
  if (connection->reader->Feed(chunk, size_t(got)) == WebRequestReader::State::kNeedMore) return true;
  if (connection->reader->GetState() == WebRequestReader::State::kUnreadable) return false;  // no answer
  Route(std::move(connection), nowMicros);
  return false;
}

// Takes over a connection whose reader has finished and decides what becomes of it: a helper page
// at once, a place in the page queue, or an answer sent by the loop itself. Nothing in here waits
// for the browser.
void FileWebServer::Route(std::unique_ptr<Connection> connection, uint64_t nowMicros) {
  // Settled before the request is looked at, since a request cut short by its size has no page to
  // be routed to.
  if (connection->reader->GetState() == WebRequestReader::State::kBodyTooLarge) {
    connection->head = kTooLargePage;
    StartSending(std::move(connection), nowMicros);
    return;
  }
  const WebRequest& request = connection->reader->Request();
  const WebRoute route = RouteOf(request);
  if (route == WebRoute::kAlerts) {
    uint32_t monitors = 0;
    // Finished monitors count too until ReapPages has removed them. Monitors have this cap of
    // their own and skip the queue, so a long-lived one does not use up a helper place meant for
    // the status pages.
    for (const std::unique_ptr<PageAnswer>& page : pages_) monitors += page->route == WebRoute::kAlerts ? 1 : 0;
    if (monitors >= kWebMaxAlertMonitors) {
      RefuseBusy(std::move(connection), "too many alert monitors open", nowMicros);
    } else {
      StartPage(std::move(connection), route);
    }
    return;
  }
  if (IsHelperPage(route)) {
    if (pageQueue_.size() >= kWebMaxPageQueue) {
      RefuseBusy(std::move(connection), "too many status pages waiting", nowMicros);
      return;
    }
    // The deadline changes its meaning here: the time for reading the request is over, and the
    // wait for a free helper gets a full new period.
    connection->deadlineMicros = nowMicros + kWebRequestMicros;
    connection->route = route;
    pageQueue_.push_back(std::move(connection));
    return;
  }
  if (route == WebRoute::kSysexRefused) {
    if (SysexRefusalFolder().Admit(kLogWarning)) {
      WriteLogLine(kLogWarning, "Refused a sysex request without the instance token\n");
    }
    connection->head = kForbiddenPage;
  } else {
    const char* mimeType = nullptr;
    // A target that cannot be opened as a file, for whatever reason, gets the same not-found page
    // as one that was too long.
    if (route == WebRoute::kFile &&
        OpenFile(request.target, &connection->file, &connection->fileSize, &mimeType)) {
      char header[128];
      snprintf(header, sizeof(header), "HTTP/1.0 200 OK\r\nContent-type: %s\r\n\r\n", mimeType);
      connection->head = header;
    } else {
      connection->head = NotFoundPage(request.target);
    }
  }
  StartSending(std::move(connection), nowMicros);
}

void FileWebServer::StartSending(std::unique_ptr<Connection> connection, uint64_t nowMicros) {
  // The stall clock starts now, so time spent reading the request is not held against the answer.
  connection->lastProgressMicros = nowMicros;
  connection->headSent = 0;
  // Closing connections end within a second on their own; only answers count.
  uint32_t answers = 0;
  auto stalest = sending_.end();
  for (auto it = sending_.begin(); it != sending_.end(); ++it) {
    if ((*it)->lingering) continue;
    ++answers;
    // Keeps the answer whose browser has taken nothing for the longest time, the only one
    // considered for closing below.
    if (stalest == sending_.end() || (*it)->lastProgressMicros < (*stalest)->lastProgressMicros) stalest = it;
  }
  if (answers >= kWebMaxSending) {
    // Even the slowest answer made progress lately, so the new request is turned away and the
    // running ones go on.
    if (nowMicros - (*stalest)->lastProgressMicros < kWebStalledMicros) {
      RefuseBusy(std::move(connection), "too many answers in progress", nowMicros);
      return;
    }
    if (StalledCloseFolder().Admit(kLogWarning)) {
      char text[64];
      FormatDottedIPAddress((*stalest)->peer, text);
      WriteLogLine(kLogWarning, "Closed a stalled HTTP answer to %s to make room (%u answers in progress)\n", text,
                   unsigned(answers));
    }
    // Destroys the stalled connection and so closes its socket, which leaves one place for the new
    // answer.
    sending_.erase(stalest);
  }
  // Most answers fit the socket at once and never wait for a pass.
  if (!SendMore(*connection, nowMicros)) return;
  // An answer already sent in full is added too, because SendMore has turned it into a lingering
  // connection that still has to be drained.
  sending_.push_back(std::move(connection));
}

// Goes on from headSent and fileOffset, where the last turn stopped. True keeps the connection in
// sending_, also when the answer is complete and the linger begins; false tells the caller to
// close it.
bool FileWebServer::SendMore(Connection& connection, uint64_t nowMicros) {
  // Limits one turn, header and file together, so a large file to a fast browser does not keep the
  // loop from its other connections.
  size_t budget = kWebSendBytesPerTurn;
  bool progressed = false;
  while (budget > 0 && connection.headSent < connection.head.Length()) {
    const size_t ask = std::min<size_t>(connection.head.Length() - connection.headSent, budget);
    const int more = connection.file.IsValid() ? MSG_MORE : 0;  // header and file in one segment
    const ssize_t sent = send(connection.fd.Get(), connection.head.Cstr() + connection.headSent, ask,
                              MSG_DONTWAIT | MSG_NOSIGNAL | more);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (sent <= 0) return false;  // the browser is gone
    connection.headSent += uint32_t(sent);
    budget -= size_t(sent);
    progressed = true;
  }
  // The file starts only when the whole header is out. fileSize is the size at opening, so bytes
  // added to the file later are not sent.
  while (budget > 0 && connection.headSent >= connection.head.Length() && connection.file.IsValid() &&
         uint64_t(connection.fileOffset) < connection.fileSize) {
    const size_t ask = size_t(std::min<uint64_t>(connection.fileSize - uint64_t(connection.fileOffset), budget));
    const ssize_t sent = sendfile(connection.fd.Get(), connection.file.Get(), &connection.fileOffset, ask);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (sent < 0) return false;  // the browser is gone, or the file cannot be read
    if (sent == 0) {
      // Lowering the size to the offset makes the test below see the answer as finished; otherwise
      // the connection would be polled for bytes that never come.
      connection.fileSize = uint64_t(connection.fileOffset);  // the file shrank: what there was is sent
      break;
    }
    budget -= size_t(sent);
    progressed = true;
  }
  // Only bytes the socket really took move the stall clock. A turn that ends in EAGAIN at once
  // leaves it running.
  if (progressed) connection.lastProgressMicros = nowMicros;
  const bool finished = connection.headSent >= connection.head.Length() &&
                        (!connection.file.IsValid() || uint64_t(connection.fileOffset) >= connection.fileSize);
  if (!finished) return true;
  // What the browser still sends is read away before the close, so unread request bytes
  // never turn the close into a reset that destroys the answer in flight.
  (void)shutdown(connection.fd.Get(), SHUT_WR);
  // Nothing more is read from the file, so its descriptor is given back now and not held through
  // the linger.
  connection.file.Reset();
  connection.head = String();
  // From here on the loop polls for input and calls DrainLingering, and StartSending no longer
  // counts this connection as an answer in progress.
  connection.lingering = true;
  connection.drained = 0;
  connection.deadlineMicros = nowMicros + uint64_t(kLingerMillis) * 1000;
  return true;
}

bool FileWebServer::DrainLingering(Connection& connection, uint64_t) {
  for (;;) {
    uint8_t chunk[4096];
    // MSG_DONTWAIT is needed although accepted sockets are non-blocking: StartPage puts a helper's
    // socket back into blocking mode, and such a connection comes here after its page.
    const ssize_t got = recv(connection.fd.Get(), chunk, sizeof(chunk), MSG_DONTWAIT);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got <= 0) return false;  // the browser closed: done
    connection.drained += size_t(got);
    // Ends the linger by amount as well as by time, so a browser that keeps sending cannot hold
    // the connection by keeping the socket busy.
    if (connection.drained >= kLingerBytes) return false;
  }
}

// The way back into the loop for a connection whose page a helper has written. It goes straight to
// the linger, since there is nothing left for SendMore to send.
void FileWebServer::StartLingering(std::unique_ptr<Connection> connection, uint64_t nowMicros) {
  (void)shutdown(connection->fd.Get(), SHUT_WR);
  connection->lingering = true;
  connection->drained = 0;
  connection->lastProgressMicros = nowMicros;
  connection->deadlineMicros = nowMicros + uint64_t(kLingerMillis) * 1000;
  sending_.push_back(std::move(connection));
}

// The connection is closed when the parameter goes out of scope. The page gets one try that does
// not wait, so refusing many requests does not slow the loop down.
void FileWebServer::RefuseBusy(std::unique_ptr<Connection> connection, const char* why, uint64_t) {
  if (BusyFolder().Admit(kLogWarning)) {
    char text[64];
    FormatDottedIPAddress(connection->peer, text);
    WriteLogLine(kLogWarning, "Refused an HTTP request from %s: %s\n", text, why);
  }
  (void)send(connection->fd.Get(), kBusyPage, strlen(kBusyPage), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void FileWebServer::StartPages(uint64_t) {
  uint32_t running = 0;
  // Alert monitors are left out because Route limits them separately. Counting them would let a
  // few open monitors block every status page.
  for (const std::unique_ptr<PageAnswer>& page : pages_) running += page->route != WebRoute::kAlerts ? 1 : 0;
  size_t started = 0;
  while (started < pageQueue_.size() && running < kWebMaxPageAnswers) {
    // Taken from the front, so requests get their helpers in the order they were queued.
    std::unique_ptr<Connection>& queued = pageQueue_[started++];
    const WebRoute route = queued->route;
    StartPage(std::move(queued), route);
    ++running;
  }
  // Removes just the entries handed to StartPage, which are null by now. With 5 queued and 2
  // helpers free, started is 2 and the last 3 move to the front.
  pageQueue_.erase(pageQueue_.begin(), pageQueue_.begin() + ptrdiff_t(started));
}

void FileWebServer::StartPage(std::unique_ptr<Connection> connection, WebRoute route) {
  std::unique_ptr<PageAnswer> page(NewObject<PageAnswer>());
  if (!page) return;  // out of memory, logged; closed
  // The helper writes with plain blocking sends, each bounded by the send time-out, so a
  // browser that stops reading holds its helper no longer than a request may take.
  const int socket = connection->fd.Get();
  // The other flags are kept; only O_NONBLOCK is cleared, as SO_SNDTIMEO has an effect only on a
  // blocking send.
  const int flags = fcntl(socket, F_GETFL);
  if (flags >= 0) (void)fcntl(socket, F_SETFL, flags & ~O_NONBLOCK);
  const timeval sendTimeout{time_t(kWebRequestMicros / 1'000'000), 0};
  (void)setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));
  // Must be in place before the thread starts, because the helper reads the connection and route
  // without a lock.
  page->connection = std::move(connection);
  page->route = route;
  // The PageAnswer keeps its heap address when the unique_ptr moves into pages_ and when that
  // vector grows, so the helper may use this pointer until ReapPages has joined it.
  PageAnswer* raw = page.get();
  page->thread = std::thread([this, raw] {
    WebConnection browser(raw->connection->fd.Get());
    ServePage(browser, raw->connection->reader->Request(), raw->route);
    // Stored before the wake byte goes out, so the pass that this byte wakes finds the page done.
    // The other way round the loop could look too early and sleep on.
    raw->done.store(true, std::memory_order_release);
    // The byte's value carries no meaning. If the channel is full the send fails and nothing is
    // lost, since the bytes already in it wake the loop anyway.
    const uint8_t wake = 1;
    (void)send(wakeWrite_.Get(), &wake, 1, MSG_DONTWAIT | MSG_NOSIGNAL);
  });
  pages_.push_back(std::move(page));
}

// With `all` false it collects only finished pages and does not wait for running ones; with `all`
// true it ends every helper and closes its connection without a linger.
void FileWebServer::ReapPages(bool all, uint64_t nowMicros) {
  if (all) {
    // Shut, not closed: a helper still writing or waiting on its browser returns at once.
    for (const std::unique_ptr<PageAnswer>& page : pages_) (void)shutdown(page->connection->fd.Get(), SHUT_RDWR);
  }
  for (std::unique_ptr<PageAnswer>& page : pages_) {
    if (!all && !page->done.load(std::memory_order_acquire)) continue;
    // After done is set the helper has only its wake byte left to send, so in the normal case this
    // join is short.
    if (page->thread.joinable()) page->thread.join();
    if (!all) StartLingering(std::move(page->connection), nowMicros);
    // Destroys the thread object, which is joined by now, and with `all` set also the connection,
    // closing the socket only after its helper has ended.
    page.reset();
  }
  std::erase(pages_, nullptr);
}

// Serves one connection from start to end on the calling thread, apart from the poll loop and its
// lists. The descriptor stays the caller's to close.
void FileWebServer::ServeConnection(int fd) {
  // A browser that stops reading must not hold the server longer than a request may take.
  const timeval sendTimeout{time_t(kWebRequestMicros / 1'000'000), 0};
  (void)setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));

  std::unique_ptr<WebRequestReader> reader(NewObject<WebRequestReader>());
  if (!reader) return;
  const uint64_t deadline = platform::MonotonicMicros() + kWebRequestMicros;
  while (reader->GetState() == WebRequestReader::State::kNeedMore) {
    // Measured against one fixed deadline on each round, so a browser that sends a byte now and
    // then is still cut off in time.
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
      // Returns without the linger, since no answer is in flight that a reset could destroy.
      return;  // unreadable: no answer
  }
  LingeringClose(fd);
}

// Changes nothing and only classifies the request, so the poll loop and the blocking path come to
// the same decision.
WebRoute FileWebServer::RouteOf(const WebRequest& request) const {
  if (request.targetTooLong) return WebRoute::kNotFound;
  char path[kWebMaxTargetChars + 1];
  snprintf(path, sizeof(path), "%s", request.target);
  // Cuts off the query in this copy only: "/status?a=1" is compared as "/status", while
  // request.target keeps its query for the page functions.
  path[strcspn(path, "?")] = '\0';
  for (const Handler& handler : kHandlers) {
    if (strcmp(path, handler.path) != 0) continue;
    switch (handler.kind) {
      case PageKind::kStatus: return WebRoute::kStatus;
      case PageKind::kSmallStatus: return WebRoute::kSmallStatus;
      case PageKind::kAlerts: return WebRoute::kAlerts;
      // Leaves only the switch; the token check below then decides between sending and refusing.
      case PageKind::kSysex: break;
    }
    // Sending sysex changes the frame, so a link in a page or a cross-site form must not
    // do it: only a POST that carries the instance's token may.
    char presented[kInstanceTokenChars + 2] = {};
    const char* body = reinterpret_cast<const char*>(request.body);
    // The test on token_[0] refuses everything when the instance has no token. The buffer for the
    // presented value has room for one character more than a token, so an overlong value is not
    // shortened into a match.
    const bool allowed = strcmp(request.method, "POST") == 0 && token_[0] != '\0' &&
                         FindFormField(body, "token", presented, sizeof(presented)) == 0 &&
                         InstanceTokensEqual(presented, strlen(presented), token_, strlen(token_));
    return allowed ? WebRoute::kSysexSend : WebRoute::kSysexRefused;
  }
  return WebRoute::kFile;
}

// The blocking counterpart of Route and SendMore, used by Respond. It has no queue and no caps,
// and a helper page runs on the calling thread; a new route has to be handled in both places.
void FileWebServer::Answer(WebConnection& browser, const WebRequest& request) {
  const WebRoute route = RouteOf(request);
  if (IsHelperPage(route)) {
    ServePage(browser, request, route);
    return;
  }
  if (route == WebRoute::kSysexRefused) {
    if (SysexRefusalFolder().Admit(kLogWarning)) {
      WriteLogLine(kLogWarning, "Refused a sysex request without the instance token\n");
    }
    (void)browser.WriteText(kForbiddenPage);
    return;
  }
  platform::UniqueDescriptor file;
  uint64_t size = 0;
  const char* mimeType = nullptr;
  if (route == WebRoute::kFile && OpenFile(request.target, &file, &size, &mimeType)) {
    (void)browser.Printf("HTTP/1.0 200 OK\r\nContent-type: %s\r\n\r\n", mimeType);
    uint8_t block[kFileBlockBytes];
    // Reads up to the end of the file and not to the size found at opening. A failed write ends
    // the loop, so the rest of a large file is not read for a browser that is gone.
    while (!browser.Failed()) {
      const ssize_t got = read(file.Get(), block, sizeof(block));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      (void)browser.Write(block, size_t(got));
    }
    return;
  }
  const String page = NotFoundPage(request.target);
  (void)browser.Write(page.Cstr(), page.Length());
}

void FileWebServer::ServePage(WebConnection& browser, const WebRequest& request, WebRoute route) {
  (void)browser.WriteText("HTTP/1.0 200 OK\r\n");
  // The status line written above ends a single header line, so the page function called here has
  // to go on with the headers and the blank line.
  switch (route) {
    case WebRoute::kAlerts:
      ServeAlertsPage(browser, request.target, linkPort_);
      return;
    case WebRoute::kStatus:
    case WebRoute::kSmallStatus:
      ServeStatusPage(browser, request.target, linkPort_, route == WebRoute::kSmallStatus);
      return;
    // Reached for the sysex page, the one helper page without a case of its own; both callers get
    // here only for routes IsHelperPage accepts.
    default: {
      // As large as the biggest body accepted plus the closing NUL, so the field, being part of
      // that body, fits.
      char sysex[kWebMaxBodyBytes + 1];
      const bool hasSysex = FindFormField(reinterpret_cast<const char*>(request.body), "sysex", sysex, sizeof(sysex)) == 0;
      ServeSendSysexPage(browser, hasSysex ? sysex : nullptr, linkPort_);
      return;
    }
  }
}

bool FileWebServer::OpenFile(const char* target, platform::UniqueDescriptor* file, uint64_t* size,
                             const char** mimeType) const {
  // Refused before the file system is touched. The test for the leading slash also makes sure the
  // target is not empty, which the index in the next line relies on.
  if (target[0] != '/' || strstr(target, "..") != nullptr || strstr(target, "//") != nullptr) return false;
  const bool isFolder = target[strlen(target) - 1] == '/';
  for (const String& root : roots_) {
    if (root.Length() == 0) continue;
    char canonicalRoot[PATH_MAX];
    // A root that does not exist is passed over and the next one tried. The root is resolved too,
    // since it may itself be a link and the comparison below needs both paths in the same form.
    if (realpath(root.Cstr(), canonicalRoot) == nullptr) continue;
    String path = root + target;
    if (isFolder && path.AppendChars("index.html") != 0) continue;
    char canonical[PATH_MAX];
    if (realpath(path.Cstr(), canonical) == nullptr) continue;
    // A symlink inside a root may point anywhere; only what resolves inside the root is served.
    const size_t rootLength = strlen(canonicalRoot);
    // The character after the prefix must be a slash: for root "/html" this takes "/html/a" but
    // not "/html2/a". A root of "/" has length 1 and already ends in the slash, so it is exempt.
    if (strncmp(canonical, canonicalRoot, rootLength) != 0 || (canonical[rootLength] != '/' && rootLength > 1)) continue;
    // O_NOFOLLOW refuses a link put in the file's place after realpath resolved it, and O_NONBLOCK
    // keeps the open of a FIFO from waiting for a writer.
    platform::UniqueDescriptor opened(open(canonical, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    // Asked of the open descriptor, so the type and size belong to the very file that will be
    // sent. Folders, devices and pipes are passed over.
    if (!opened.IsValid() || fstat(opened.Get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    *file = std::move(opened);
    *size = uint64_t(info.st_size);
    *mimeType = isFolder ? "text/html" : MimeTypeForTarget(target);
    return true;
  }
  return false;
}

int32_t FileWebServeMain(int32_t argc, char** argv) {
  FileWebServerOptions options;
  ParseFileWebServerOptions(argc, argv, &options);
  // Only the last argument is looked at, and a prefix is enough, so both "daemon" and
  // "daemon=<text>" detach the process.
  if (argc > 1 && HasPrefix(argv[argc - 1], "daemon")) {
    WriteLogLine(kLogInfo, "Spawning off a filewebserve daemon-child...\n");
    const char* equals = strchr(argv[argc - 1], '=');
    // The text after "=" is handed on, or null when there is none. This comes before the port is
    // bound and the process id recorded, so both belong to the process that goes on to serve.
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
  // Installed before Listen, because AcceptReady asks for admission on every connection and the
  // rule must be in force from the first one.
  SetAllowedClientTable(
      AllowedClientTableRef(NewObject<SharedAllowedClientTable>(AllowedClientsAreaName(FindInstanceKey(argc, argv)))));

  char token[kInstanceTokenChars + 1] = {};
  char folder[PATH_MAX];
  if (platform::PrivateInstanceFolder(options.instance, folder, sizeof(folder)) != 0 ||
      LoadOrCreateInstanceToken(folder, token, sizeof(token)) != 0) {
    WriteLogLine(kLogError, "No instance token: the sysex page refuses every request\n");
    // Blanked because a failed load may have left something in the buffer. The server still
    // starts, and its other pages work without a token.
    token[0] = '\0';
  }
  std::unique_ptr<FileWebServer> server(NewObject<FileWebServer>(options.linkPort, token));
  if (!server) {
    WriteLogLine(kLogCritical, "Couldn't create WebServeContext!\n");
    return kWebSetupFailedExitCode;
  }
  (void)server->SetInstanceRoots(options.instance);  // logged; "/html" still serves
  // A failure here is only logged; the server then runs without the handlers.
  if (options.catchSignals && platform::InstallShutdownSignalHandlers() != 0) {
    WriteLogLine(kLogError, "Couldn't install the signal handlers: %s\n", strerror(errno));
  }
  // Nothing has been registered yet at this point, so leaving here needs no unregistering.
  if (server->Listen(options.ports, options.numPorts, options.isPublic) == 0) return kWebSetupFailedExitCode;
  // Recorded for "stopall", which stops the web server with the daemons it was started with.
  const String key = FindInstanceKey(argc, argv);
  (void)RegisterWebServerProcess(key, getpid());  // logged; the server runs either way
  // The same option has a second effect here: with "catchsignals" given, a lasting accept error
  // ends the server, without it the loop carries on.
  server->Run(options.catchSignals);
  WriteLogLine(kLogInfo, "Web server exiting.\n");
  // Uses the same key and process id as the registration, after Run has joined the helpers and the
  // server has stopped answering.
  UnregisterWebServerProcess(key, getpid());
  SetAllowedClientTable(AllowedClientTableRef());
  return 0;
}

}  // namespace msgkit
