// ChildProcessDataIO.cpp — a byte stream whose other end is a child process's standard input and output.
#include "msgkit/dataio/ChildProcessDataIO.h"

#include "msgkit/system/ExecutionCheckpoint.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "msgkit/util/Queue.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace msgkit {

namespace {

// A write to a pipe whose reader is gone raises SIGPIPE, which would end the whole
// program: block it around the write and swallow the one this write raised.
ssize_t WriteWithoutBrokenPipeSignal(int fd, const uint8_t* bytes, size_t size) {
  sigset_t pipeOnly;
  sigset_t previous;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigset_t pendingBefore;
  sigemptyset(&pendingBefore);
  (void)sigpending(&pendingBefore);
  (void)pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
  ssize_t written;
  do {
    written = write(fd, bytes, size);
  } while (written < 0 && errno == EINTR);
  const int saved = errno;
  if (written < 0 && saved == EPIPE && sigismember(&pendingBefore, SIGPIPE) == 0) {
    const timespec noWait{0, 0};
    (void)sigtimedwait(&pipeOnly, nullptr, &noWait);
  }
  (void)pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = saved;
  return written;
}


}  // namespace

int32_t SplitCommandLine(const char* line, Queue<String>& outWords) {
  String word;
  bool inWord = false;
  bool quoted = false;
  for (const char* c = line; ; ++c) {
    const bool atEnd = (*c == '\0');
    if (atEnd || (!quoted && (*c == ' ' || *c == '\t'))) {
      if (inWord && outWords.AppendItem(word) != 0) return -1;
      word = "";
      inWord = false;
      if (atEnd) return 0;
      continue;
    }
    inWord = true;
    if (*c == '"') {
      quoted = !quoted;
      continue;
    }
    if (word.AppendChar(*c) != 0) return -1;
  }
}

ChildProcessDataIO::ChildProcessDataIO(bool blocking) : blocking_(blocking) {}

ChildProcessDataIO::~ChildProcessDataIO() { CloseStream(); }

String ChildProcessDataIO::CommandLineText(int32_t argc, const char* const* argv) {
  String text;
  for (int32_t i = 0; i < argc; ++i) {
    if (argv[i] == nullptr) break;
    if (text.Length() > 0 && !text.EndsWithCharacter(' ') && text.AppendChar(' ') != 0) return String();
    if (text.AppendChars(argv[i]) != 0) return String();
  }
  return text;
}

int32_t ChildProcessDataIO::LaunchChildProcess(int32_t argc, const char* const* argv) {
  MSGKIT_EXECUTION_CHECKPOINT();
  if (child_.IsStarted() || fromChild_.IsValid()) {
    WriteLogLine(kLogError, "ChildProcessDataIO: a child process was launched already\n");
    return -1;
  }
  Queue<String> words;
  if (argc < 0) {
    if (argv == nullptr || argv[0] == nullptr || SplitCommandLine(argv[0], words) != 0) {
      if (argv != nullptr && argv[0] != nullptr) MSGKIT_WARN_OUT_OF_MEMORY;
      return -1;
    }
  } else {
    for (int32_t i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
      if (words.AppendItem(String(argv[i])) != 0) return -1;  // logged by the queue
    }
  }
  const uint32_t count = words.GetNumItems();
  if (count == 0 || words[0].Length() == 0) {
    WriteLogLine(kLogError, "ChildProcessDataIO: no program to launch\n");
    return -1;
  }
  std::unique_ptr<const char*[]> vector(NewArray<const char*>(count + 1));
  if (!vector) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return -1;
  }
  for (uint32_t i = 0; i < count; ++i) vector[i] = words[i].Cstr();
  vector[count] = nullptr;

  // Our ends never reach the child (close-on-exec); its ends are dup'ed onto its
  // standard descriptors and then closed here, so the end of its output reads as the
  // end of the pipe.
  MSGKIT_EXECUTION_CHECKPOINT();
  int output[2];
  int input[2];
  if (pipe2(output, O_CLOEXEC) != 0) {
    WriteLogLine(kLogError, "ChildProcessDataIO: pipe() failed: %s\n", strerror(errno));
    return -1;
  }
  platform::UniqueDescriptor outputRead(output[0]);
  platform::UniqueDescriptor outputWrite(output[1]);
  if (pipe2(input, O_CLOEXEC) != 0) {
    WriteLogLine(kLogError, "ChildProcessDataIO: pipe() failed: %s\n", strerror(errno));
    return -1;
  }
  platform::UniqueDescriptor inputRead(input[0]);
  platform::UniqueDescriptor inputWrite(input[1]);

  platform::ChildStdio stdio;
  stdio.input = inputRead.Get();
  stdio.output = outputWrite.Get();
  stdio.error = outputWrite.Get();
  MSGKIT_EXECUTION_CHECKPOINT();
  if (child_.Start(vector.get(), stdio) != 0) {
    const String shown = CommandLineText(static_cast<int32_t>(count), vector.get());
    WriteLogLine(kLogError, "ChildProcessDataIO: couldn't launch [%s]: %s\n", shown.Cstr(), strerror(errno));
    return -1;
  }
  fromChild_ = static_cast<platform::UniqueDescriptor&&>(outputRead);
  toChild_ = static_cast<platform::UniqueDescriptor&&>(inputWrite);
  if (blocking_) return 0;

  MSGKIT_EXECUTION_CHECKPOINT();
  if (StartRelay() != 0) {
    CloseStream();
    return -1;
  }
  return 0;
}

int32_t ChildProcessDataIO::StartRelay() {
  // The relay waits on the pipes in poll(), so they must never block it.
  if (fcntl(fromChild_.Get(), F_SETFL, O_NONBLOCK) != 0 || fcntl(toChild_.Get(), F_SETFL, O_NONBLOCK) != 0) {
    WriteLogLine(kLogError, "ChildProcessDataIO: couldn't make the pipes non-blocking: %s\n", strerror(errno));
    return -1;
  }
  wakeEvent_.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wakeEvent_.IsValid()) {
    WriteLogLine(kLogError, "ChildProcessDataIO: eventfd() failed: %s\n", strerror(errno));
    return -1;
  }
  int32_t ownerSocket = -1;
  int32_t relaySocket = -1;
  if (CreateConnectedSocketPair(&ownerSocket, &relaySocket, false) != 0) {
    WriteLogLine(kLogError, "ChildProcessDataIO: couldn't create the socket pair: %s\n", strerror(errno));
    return -1;
  }
  ownerSocket_.Reset(ownerSocket);
  relaySocket_.Reset(relaySocket);
  stopRequested_.store(false);
  const int result = pthread_create(&relayThread_, nullptr, &ChildProcessDataIO::RelayThreadEntry, this);
  if (result != 0) {
    WriteLogLine(kLogError, "ChildProcessDataIO: couldn't start the relay thread: %s\n", strerror(result));
    return -1;
  }
  relayRunning_ = true;
  return 0;
}

void* ChildProcessDataIO::RelayThreadEntry(void* self) {
  // Signals are for the owner's thread; a broken pipe shows here as EPIPE.
  sigset_t all;
  sigfillset(&all);
  (void)pthread_sigmask(SIG_BLOCK, &all, nullptr);
  static_cast<ChildProcessDataIO*>(self)->RunRelay();
  return nullptr;
}

void ChildProcessDataIO::RunRelay() {
  uint8_t fromChild[kRelayBufferBytes];
  uint8_t toChild[kRelayBufferBytes];
  uint32_t fromLength = 0;
  uint32_t fromSent = 0;
  uint32_t toLength = 0;
  uint32_t toWritten = 0;
  bool childEnded = false;
  bool outputAtEnd = false;     // the child's output pipe reported its end
  bool outputDrained = false;   // the last look at the output pipe found nothing
  bool inputBroken = false;     // the child no longer reads its input
  const int relay = relaySocket_.Get();
  const platform::UniqueDescriptor childEnd(child_.OpenEndDescriptor());

  for (;;) {
    // 1. Hand the child's output to the owner.
    if (fromSent < fromLength) {
      const ssize_t sent = send(relay, fromChild + fromSent, fromLength - fromSent, MSG_NOSIGNAL);
      if (sent > 0) {
        fromSent += uint32_t(sent);
        if (fromSent == fromLength) fromSent = fromLength = 0;
      } else if (sent < 0 && !WouldBlockOrInterrupted(errno)) {
        break;  // the owner's end is gone
      }
    }
    // 2. Take what the owner wrote for the child (discarded once the child stops reading).
    if (toLength < kRelayBufferBytes || inputBroken) {
      uint8_t* target = inputBroken ? toChild : toChild + toLength;
      const uint32_t room = inputBroken ? kRelayBufferBytes : kRelayBufferBytes - toLength;
      const ssize_t got = recv(relay, target, room, 0);
      if (got > 0 && !inputBroken) toLength += uint32_t(got);
      if (got == 0 || (got < 0 && !WouldBlockOrInterrupted(errno))) break;
    }
    // 3. Done once the child has ended and everything it printed went out; checking the
    // pipe once more after the end keeps its last output from being lost.
    if (childEnded && fromLength == 0 && (outputAtEnd || outputDrained)) break;

    // 4. Wait for the pipes, the owner's socket, the child's end or a stop request.
    pollfd waits[5];
    nfds_t count = 0;
    waits[count++] = {wakeEvent_.Get(), POLLIN, 0};
    if (childEnd.IsValid() && !childEnded) waits[count++] = {childEnd.Get(), POLLIN, 0};
    if (!outputAtEnd && fromLength < kRelayBufferBytes) waits[count++] = {fromChild_.Get(), POLLIN, 0};
    short relayEvents = 0;
    if (toLength < kRelayBufferBytes || inputBroken) relayEvents |= POLLIN;
    if (fromSent < fromLength) relayEvents |= POLLOUT;
    waits[count++] = {relay, relayEvents, 0};
    if (!inputBroken && toWritten < toLength) waits[count++] = {toChild_.Get(), POLLOUT, 0};
    // After the child's end only the last look at its pipe remains: no need to wait then.
    const bool finalLook = childEnded && fromLength == 0;
    (void)poll(waits, count, finalLook ? 0 : kRelayWaitMillis);  // EINTR: just go round
    if (stopRequested_.load(std::memory_order_acquire)) break;
    if (!childEnded && child_.HasEnded()) childEnded = true;

    // 5. Read what the child printed while there is room for it.
    outputDrained = false;
    bool pipeFailed = false;
    while (!outputAtEnd && fromLength < kRelayBufferBytes) {
      const ssize_t got = read(fromChild_.Get(), fromChild + fromLength, kRelayBufferBytes - fromLength);
      if (got > 0) {
        fromLength += uint32_t(got);
      } else if (got == 0) {
        outputAtEnd = true;
      } else if (errno == EINTR) {
        continue;
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        outputDrained = true;
        break;
      } else {
        pipeFailed = true;
        break;
      }
    }
    if (pipeFailed) break;

    // 6. Feed the child's input. A child that stopped reading loses only its input:
    // its output still reaches the owner.
    if (!inputBroken && toWritten < toLength) {
      const ssize_t written = WriteWithoutBrokenPipeSignal(toChild_.Get(), toChild + toWritten, toLength - toWritten);
      if (written > 0) {
        toWritten += uint32_t(written);
        if (toWritten == toLength) toWritten = toLength = 0;
      } else if (written < 0 && !WouldBlockOrInterrupted(errno)) {
        inputBroken = true;
        toWritten = toLength = 0;
      }
    }
    // 7. A stop request ends the relay.
    if (stopRequested_.load(std::memory_order_acquire)) break;
  }
  // The owner reads the end of the stream from here on.
  (void)shutdown(relay, SHUT_RDWR);
}

void ChildProcessDataIO::WakeRelay() {
  if (!wakeEvent_.IsValid()) return;
  const uint64_t one = 1;
  (void)!write(wakeEvent_.Get(), &one, sizeof(one));  // a full counter already wakes it
}

int32_t ChildProcessDataIO::Read(uint8_t* buffer, uint32_t size) {
  if (blocking_) {
    if (!fromChild_.IsValid()) return -1;
    if (size == 0) return 0;
    ssize_t got;
    do {
      got = read(fromChild_.Get(), buffer, size);
    } while (got < 0 && errno == EINTR);
    return got > 0 ? static_cast<int32_t>(got) : -1;  // 0 is the end of the child's output
  }
  if (!ownerSocket_.IsValid()) return -1;
  // The relay waits on the socket itself, so taking bytes out needs no wake-up.
  return ReceiveSocketData(ownerSocket_.Get(), buffer, size, false);
}

int32_t ChildProcessDataIO::Write(const uint8_t* buffer, uint32_t size) {
  if (blocking_) {
    if (!toChild_.IsValid()) return -1;
    if (size == 0) return 0;
    const ssize_t written = WriteWithoutBrokenPipeSignal(toChild_.Get(), buffer, size);
    return written > 0 ? static_cast<int32_t>(written) : -1;
  }
  if (!ownerSocket_.IsValid()) return -1;
  return SendSocketData(ownerSocket_.Get(), buffer, size, false);
}

void ChildProcessDataIO::CloseStream() {
  MSGKIT_EXECUTION_CHECKPOINT();
  if (relayRunning_) {
    stopRequested_.store(true, std::memory_order_release);
    WakeRelay();
    (void)pthread_join(relayThread_, nullptr);
    relayRunning_ = false;
  }
  ownerSocket_.Reset();
  relaySocket_.Reset();
  wakeEvent_.Reset();
  fromChild_.Reset();
  toChild_.Reset();
  if (!child_.IsStarted()) return;
  const bool endedByItself = child_.HasEnded();
  if (killOnClose_ && !endedByItself) (void)child_.Signal(SIGKILL);
  if (waitOnClose_ || endedByItself) {
    int status = 0;
    // No time limit: it was killed, has ended, or we were told to wait.
    if (child_.Wait(&status) == 0 && (endedByItself || !killOnClose_)) {
      exitCode_ = platform::ExitCodeFromWaitStatus(status);
    }
  } else {
    child_.Release();
  }
}

}  // namespace msgkit
