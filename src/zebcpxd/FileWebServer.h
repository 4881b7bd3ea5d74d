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
/// Connections still sending their request, per peer address and in all: past either,
/// the oldest of them is closed to make room, so slow clients never lock others out.
constexpr uint32_t kWebMaxReadingPerPeer = 64;
constexpr uint32_t kWebMaxReading = 256;
/// Requests being answered (each on its own helper thread), per peer and in all; past
/// either a request gets "503 Service Unavailable".
constexpr uint32_t kWebMaxAnsweringPerPeer = 32;
constexpr uint32_t kWebMaxAnswering = 128;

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
/// its own 10 s, and answers each complete request on a helper thread, so a slow browser,
/// a status page collecting for 5 s or an open alert page holds only its own connection.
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
  struct ReadingConnection;
  struct AnsweringConnection;

  [[nodiscard]] int32_t AcceptReady(bool stopOnFailure);
  void AddReading(platform::UniqueDescriptor fd, uint32_t peer);
  void EvictOldestReading(uint32_t peer, bool anyPeer);
  // False when the connection is finished with here (closed, or handed to a helper).
  [[nodiscard]] bool ReadMore(std::unique_ptr<ReadingConnection>& connection);
  void StartAnswer(std::unique_ptr<ReadingConnection> connection);
  void ReapAnswers(bool all);
  void Respond(int fd, const WebRequestReader& reader);
  void Answer(WebConnection& browser, const WebRequest& request);
  void ServeSysexForm(WebConnection& browser, const WebRequest& request);
  [[nodiscard]] bool ServeFile(WebConnection& browser, const char* target);

  String roots_[kWebNumRoots];
  uint16_t linkPort_;
  char token_[kInstanceTokenChars + 1] = {};
  platform::UniqueDescriptor listener_;
  platform::UniqueDescriptor wakeRead_;   // a helper thread's byte: an answer finished
  platform::UniqueDescriptor wakeWrite_;
  std::vector<std::unique_ptr<ReadingConnection>> reading_;  // in accept order
  std::vector<std::unique_ptr<AnsweringConnection>> answering_;
  uint64_t evictions_ = 0;        // since the last logged one
  uint64_t lastEvictionLogMicros_ = 0;
};

/// The "filewebserve" role: options, roots, token, admission, listening and the loop.
/// 0 after the loop ends; 10 when the server cannot be set up or listen.
[[nodiscard]] int32_t FileWebServeMain(int32_t argc, char** argv);

}  // namespace msgkit
