// FileWebServer.h — the instance's small HTTP/1.0 server: support and flash files, frame status pages and the sysex form.
#pragma once

#include "msgkit/util/String.h"
#include "platform/UniqueDescriptor.h"
#include "zebcpxd/InstanceToken.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace msgkit {

class WebConnection;
class WebRequestReader;
struct WebRequest;

constexpr uint32_t kWebMaxPorts = 16;
constexpr uint32_t kWebNumRoots = 3;
/// How long a browser has to send its whole request; also the send time-out per write.
constexpr uint64_t kWebRequestMicros = 10'000'000;
/// Connections still sending their request `kWebSlowRequestMicros` after their connect,
/// per peer address and in all: past either, the oldest of them are closed, so slow
/// clients never lock others out. A browser sends its request at once, so a crowd of fresh
/// connections is never cut; past `kWebMaxReadingHard` unfinished requests of any age,
/// the oldest is closed.
constexpr uint32_t kWebMaxReadingPerPeer = 64;
constexpr uint32_t kWebMaxReading = 256;
constexpr uint32_t kWebMaxReadingHard = 1024;
constexpr uint64_t kWebSlowRequestMicros = 1'000'000;
/// Answers the loop itself writes (files and fixed pages), each connection taking its
/// turn of at most `kWebSendBytesPerTurn` per pass. Past the cap, the connection that has
/// taken nothing for longest (at least `kWebStalledMicros`) is closed to make room, else
/// the new request gets "503 Service Unavailable". A connection that takes nothing for
/// `kWebRequestMicros` is closed.
constexpr uint32_t kWebMaxSending = 512;
constexpr uint32_t kWebSendBytesPerTurn = 65536;
constexpr uint64_t kWebStalledMicros = 1'000'000;
/// Pages that talk to the frame link run on helper threads: at most this many at once;
/// the others wait their turn in arrival order (at most `kWebMaxPageQueue`, each for at
/// most `kWebRequestMicros`, then "503 Service Unavailable").
constexpr uint32_t kWebMaxPageAnswers = 16;
constexpr uint32_t kWebMaxPageQueue = 256;
/// Alert monitors run until their browser leaves, so they have helpers of their own;
/// past this many a new one gets "503 Service Unavailable".
constexpr uint32_t kWebMaxAlertMonitors = 16;

/// What a request asks for.
enum class WebRoute : uint8_t {
  kFile,  // a file of a root, else the not-found page
  kNotFound,
  kStatus,
  kSmallStatus,
  kAlerts,
  kSysexSend,  // a POST carrying the instance's token
  kSysexRefused,
};

/// The command line of "filewebserve".
struct FileWebServerOptions {
  uint16_t ports[kWebMaxPorts] = {};  // tried in order
  uint32_t numPorts = 0;
  uint16_t linkPort = 0;              // the frame link hub on 127.0.0.1
  uint32_t instance = 0;
  bool isPublic = false;              // bind every interface (admission still applies)
  bool catchSignals = false;
};

/// Reads the options: every "httpport=" value, then every "port=" value, in argument
/// order (values whose low 16 bits are 0 skipped, at most 16), else 80 and 8080; the
/// instance from the key ("shmem=Simframe-<n>", see `FindInstanceKey`); the link port
/// "linkport=" or else the instance's hub port (2980 + 100 x n); "public";
/// "catchsignals".
void ParseFileWebServerOptions(int32_t argc, const char* const* argv, FileWebServerOptions* out);

/// Reads requests of many connections at once on the calling thread's loop, each within
/// its own 10 s. Files and fixed pages are written by the loop itself, without blocking,
/// a turn per connection and pass; pages that talk to the frame link run on a bounded set
/// of helper threads. So a slow browser, a status page collecting for 5 s or an open alert
/// page holds only its own connection, and a crowd from one address takes its share.
/// A file target must begin with "/" and hold neither ".." nor "//"; root + target is
/// resolved (symlinks included) and served only when it stays inside the resolved root
/// and is a regular file. The sysex page takes only a POST form carrying the instance's token.
class FileWebServer {
 public:
  FileWebServer(uint16_t linkPort, const char* token);
  ~FileWebServer();
  FileWebServer(const FileWebServer&) = delete;
  FileWebServer& operator=(const FileWebServer&) = delete;

  /// Sets document root `index` (0..2); an empty text unsets it.
  void SetRoot(uint32_t index, const char* folder);
  /// The roots of an instance: its private "supportfiles" and "flashfiles", then "/html".
  /// -1 (logged) when the private folder cannot be had; "/html" is set either way.
  [[nodiscard]] int32_t SetInstanceRoots(uint32_t instance);

  /// Listens on the first port of `ports` that binds (127.0.0.1, or every interface when
  /// `anyInterface`), logging each try. The bound port, or 0 (logged) when none did.
  [[nodiscard]] uint16_t Listen(const uint16_t* ports, uint32_t numPorts, bool anyInterface);
  /// Accepts and serves connections of admitted peers until an accept fails with
  /// `stopOnFailure`, or a caught shutdown signal arrives; then ends the answers in
  /// progress (their connections are shut) and waits for their threads.
  void Run(bool stopOnFailure);

  /// Reads one request from `fd` (within 10 s) and answers it on the calling thread; the caller closes.
  void ServeConnection(int fd);

 private:
  struct Connection;
  struct PageAnswer;

  [[nodiscard]] int32_t AcceptReady(bool stopOnFailure);
  void AddReading(platform::UniqueDescriptor fd, uint32_t peer);
  void EvictOldestReading(uint32_t peer, bool anyPeer);
  void TrimSlowReading(uint64_t nowMicros);
  // Each returns false when the connection is finished with here (closed, or handed on).
  [[nodiscard]] bool ReadMore(std::unique_ptr<Connection>& connection, uint64_t nowMicros);
  [[nodiscard]] bool SendMore(Connection& connection, uint64_t nowMicros);
  [[nodiscard]] bool DrainLingering(Connection& connection, uint64_t nowMicros);
  void Route(std::unique_ptr<Connection> connection, uint64_t nowMicros);
  void StartSending(std::unique_ptr<Connection> connection, uint64_t nowMicros);
  void StartLingering(std::unique_ptr<Connection> connection, uint64_t nowMicros);
  void RefuseBusy(std::unique_ptr<Connection> connection, const char* why, uint64_t nowMicros);
  void StartPages(uint64_t nowMicros);
  void StartPage(std::unique_ptr<Connection> connection, WebRoute route);
  void ReapPages(bool all, uint64_t nowMicros);
  void Respond(int fd, const WebRequestReader& reader);
  void Answer(WebConnection& browser, const WebRequest& request);
  void ServePage(WebConnection& browser, const WebRequest& request, WebRoute route);
  [[nodiscard]] WebRoute RouteOf(const WebRequest& request) const;
  [[nodiscard]] bool OpenFile(const char* target, platform::UniqueDescriptor* file, uint64_t* size,
                              const char** mimeType) const;

  String roots_[kWebNumRoots];
  uint16_t linkPort_;
  char token_[kInstanceTokenChars + 1] = {};
  platform::UniqueDescriptor listener_;
  platform::UniqueDescriptor wakeRead_;   // a helper thread's byte: a page finished
  platform::UniqueDescriptor wakeWrite_;
  std::vector<std::unique_ptr<Connection>> reading_;    // in accept order
  std::vector<std::unique_ptr<Connection>> sending_;    // answers and closes the loop writes
  std::vector<std::unique_ptr<Connection>> pageQueue_;  // in arrival order
  std::vector<std::unique_ptr<PageAnswer>> pages_;      // on helper threads
  uint64_t listenerPausedUntilMicros_ = 0;  // out of descriptors: accept again after a while
  uint64_t evictions_ = 0;        // since the last logged one
  uint64_t lastEvictionLogMicros_ = 0;
};

/// The "filewebserve" role: options, roots, token, admission, listening and the loop.
/// 0 after the loop ends; 10 when the server cannot be set up or listen.
[[nodiscard]] int32_t FileWebServeMain(int32_t argc, char** argv);

}  // namespace msgkit
