// MessageIOGatewayPeerTest.cpp — framed, zlib-compressed messages exchanged with a Python 3 process over loopback.
#include "msgkit/iogateway/MessageIOGateway.h"

#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/NetworkUtilityFunctions.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

// Sends a fixed run of messages through a MessageIOGateway to a Python child process on loopback
// and checks what comes back. The test listens first, then starts the child with the port number,
// and one poll loop queues messages, writes them and collects the echoes. Two results are compared
// at the end: the echoed messages must equal the sent ones in order, and the child's standard
// output must hold one line per message describing how it looked on the wire. That output is
// complete only once Finish has run.
extern char** environ;

namespace msgkit {
namespace {

constexpr uint32_t kWhatDone = 0x646F6E65;  // "done"

class PeerCollector : public AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const MessageRef& message, void*) override { messages.push_back(message); }
  std::vector<MessageRef> messages;
};

// The Python peer as a child process with its standard output on a pipe.
class PythonPeer {
 public:
  // If the pipe or the spawn fails, pid_ is -1 and Started() returns false, which the test must
  // check.
  PythonPeer(const std::string& script, uint16_t port) {
    int fds[2];
    // Close-on-exec keeps both original pipe ends out of the child; the copy that adddup2 makes on
    // its standard output stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    const std::string portText = std::to_string(port);
    char* argv[] = {const_cast<char*>(SONAVO_PYTHON3), const_cast<char*>(script.c_str()),
                    const_cast<char*>(portText.c_str()), nullptr};
    // posix_spawn returns an error number rather than setting errno, and may leave the pid
    // unspecified on failure, hence the reset.
    if (posix_spawn(&pid_, SONAVO_PYTHON3, &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end, read() in Finish would never see the end of the output.
    close(fds[1]);
    out_ = fds[0];
  }
  ~PythonPeer() {
    if (out_ >= 0) close(out_);
    if (pid_ > 0) (void)Finish();
  }
  bool Started() const { return pid_ > 0; }
  // Reads the peer's output to its end and returns its exit status.
  int Finish() {
    char buffer[4096];
    ssize_t n;
    while (out_ >= 0 && (n = read(out_, buffer, sizeof(buffer))) > 0) output_.append(buffer, static_cast<size_t>(n));
    // Waiting comes after draining the pipe, because a child blocked on a full pipe would never
    // exit. The result is the raw wait status: exit code 1 reads as 256 on Linux, and -1 means
    // nothing was reaped.
    int status = -1;
    if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return status;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(output_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string output_;
};

TEST(MessageIOGatewayPeerTest, PythonPeerInflatesOurStreamAndWeInflateItsEcho) {
  uint16_t port = 0;
  // Listening before the child starts means its connection attempt cannot come too early.
  const int32_t listener = CreateListeningSocket(0, 1, &port, kLoopbackIPAddress);
  ASSERT_GE(listener, 0);
  PythonPeer peer(std::string(SONAVO_SOURCE_DIR) + "/tests/msgkit/iogateway/stream_frame_peer.py", port);
  ASSERT_TRUE(peer.Started());

  pollfd accepting = {listener, POLLIN, 0};
  // Bounds the wait to ten seconds; a plain accept could block forever if the child died early.
  ASSERT_EQ(poll(&accepting, 1, 10'000), 1) << "the Python peer never connected";
  const int32_t socket = AcceptConnection(listener);
  CloseSocketDescriptor(listener);
  ASSERT_GE(socket, 0);

  MessageIOGatewayRef gateway(NewObject<MessageIOGateway>());
  ASSERT_TRUE(gateway);
  gateway->ReplaceDataIO(DataIORef(NewObject<TCPSocketDataIO>(socket, false)));

  // Each row: the level asked for, the text, and what the wire must show for it.
  struct Row {
    uint32_t level;
    std::string text;
    const char* expectedWire;  // "<level> <magic> <new stream>"
  };
  const Row rows[] = {
      {5, std::string(300, 'a'), "5 zlib 1"},  // first compressed frame: a new stream
      {5, std::string(300, 'a'), "5 zlib 0"},  // continues it
      {5, "", "0 - 0"},                        // under 32 bytes: plain
      {0, std::string(100, 'b'), "0 - 0"},
      {5, std::string(280, 'a'), "5 zlib 0"},  // plain frames between do not disturb it
      {9, std::string(500, 'c'), "9 zlib 1"},  // a level change restarts the stream
      {1, std::string(40, 'd'), "1 zlib 1"},
      {9, std::string(500, 'c'), "9 zlib 1"},
      {7, std::string(64, 'e'), "7 zlib 1"},
      {7, std::string(64, 'e'), "7 zlib 0"},
  };
  std::vector<MessageRef> sent;
  for (const Row& row : rows) {
    MessageRef m = ObtainMessageFromPool(0x74657374);
    ASSERT_TRUE(m);
    // The empty row gets no field at all, so its message stays below the compression threshold.
    if (!row.text.empty()) {
      ASSERT_EQ(m->AppendString("text", row.text.c_str()), 0);
    }
    sent.push_back(m);
  }
  sent.push_back(ObtainMessageFromPool(kWhatDone));

  // Queue one Message per encoding change, writing as the stream allows; read the echoes.
  PeerCollector echoes;
  size_t next = 0;
  const uint64_t deadline = CurrentRunTimeMicros() + 20'000'000;
  while (echoes.messages.size() < sent.size() && CurrentRunTimeMicros() < deadline) {
    if (!gateway->HasPendingOutput() && next < sent.size()) {
      // The encoding belongs to the gateway, not to a message, so the next one waits until the
      // output is drained. The closing message has no row and goes at level 0.
      gateway->SetOutgoingEncoding(MessageIOGateway::kEncodingPlain + (next < std::size(rows) ? rows[next].level : 0));
      ASSERT_EQ(gateway->QueueMessage(sent[next++]), 0);
    }
    // POLLOUT is asked for only with output pending; an idle socket is nearly always writable and
    // the loop would spin.
    pollfd pfd = {socket, static_cast<short>(POLLIN | (gateway->HasPendingOutput() ? POLLOUT : 0)), 0};
    ASSERT_GE(poll(&pfd, 1, 1000), 0);
    if (pfd.revents & POLLOUT) {
      ASSERT_GE(gateway->WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit), 0);
    }
    if (pfd.revents & (POLLIN | POLLHUP)) {
      if (gateway->ReceiveMessages(echoes, AbstractMessageIOGateway::kNoByteLimit) < 0) break;
    }
  }
  EXPECT_EQ(peer.Finish(), 0) << "the Python peer failed; see its error output";

  ASSERT_EQ(echoes.messages.size(), sent.size());
  for (size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(*echoes.messages[i] == *sent[i]) << "echo " << i;

  const std::vector<std::string> lines = peer.Lines();
  ASSERT_EQ(lines.size(), sent.size());
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    // rfind from position 0 is a prefix test, so whatever follows the three wire fields is
    // ignored.
    EXPECT_EQ(lines[i].rfind(rows[i].expectedWire, 0), 0u) << lines[i];
  }
  EXPECT_EQ(lines.back().rfind("0 - 0 646f6e65 0 12", 0), 0u) << lines.back();
}

}  // namespace
}  // namespace msgkit
