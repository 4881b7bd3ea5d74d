// RS232DataIO.cpp — a data I/O over a serial port (raw, 8N1), for links to the frame.
#include "msgkit/dataio/RS232DataIO.h"

#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace msgkit {

namespace {

int32_t AppendPortName(const char* path, void* context) {
  return static_cast<Queue<String>*>(context)->AppendItem(String(path));  // logged by the queue
}

}  // namespace

RS232DataIO::RS232DataIO(const char* portName, uint32_t baudRate, bool blocking) : blocking_(blocking) {
  const char* shown = portName != nullptr ? portName : "(null)";
  if (portName != nullptr && portName[0] != '\0' && !platform::IsSupportedBaudRate(baudRate)) {
    WriteLogLine(kLogError, "RS232DataIO: unsupported baud rate %u for serial port [%s]\n", baudRate, shown);
    return;
  }
  if (port_.Open(portName, baudRate, blocking) != 0) {
    WriteLogLine(kLogError, "RS232DataIO: couldn't open serial port [%s]: %s\n", shown, strerror(errno));
    return;
  }
  if (blocking_) return;
  if (StartThread() != 0) CloseStream();
}

RS232DataIO::~RS232DataIO() { CloseStream(); }

int32_t RS232DataIO::StartThread() {
  wakeEvent_.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wakeEvent_.IsValid()) {
    WriteLogLine(kLogError, "RS232DataIO: eventfd() failed: %s\n", strerror(errno));
    return -1;
  }
  int32_t callerSocket = -1;
  int32_t threadSocket = -1;
  if (CreateConnectedSocketPair(&callerSocket, &threadSocket, false) != 0) {
    WriteLogLine(kLogError, "RS232DataIO: couldn't create the socket pair: %s\n", strerror(errno));
    return -1;
  }
  callerSocket_.Reset(callerSocket);
  threadSocket_.Reset(threadSocket);
  stopRequested_.store(false);
  const int result = pthread_create(&thread_, nullptr, &RS232DataIO::ThreadEntry, this);
  if (result != 0) {
    WriteLogLine(kLogError, "RS232DataIO: couldn't start the I/O thread: %s\n", strerror(result));
    return -1;
  }
  threadRunning_ = true;
  return 0;
}

void* RS232DataIO::ThreadEntry(void* self) {
  // Signals are for the owner's thread.
  sigset_t all;
  sigfillset(&all);
  (void)pthread_sigmask(SIG_BLOCK, &all, nullptr);
  static_cast<RS232DataIO*>(self)->RunThread();
  return nullptr;
}

void RS232DataIO::RunThread() {
  Queue<SerialBuffer*> received;
  uint64_t queuedBytes = 0;
  uint8_t sendBuffer[kSerialBufferBytes];
  uint32_t sendLength = 0;
  uint32_t sendWritten = 0;
  bool portEnded = false;  // hung up or failed: only the bytes already received remain
  const int socket = threadSocket_.Get();
  const int port = port_.Descriptor();

  // Small receives are packed into the last piece before a new one is made. Out of
  // memory drops the bytes: the link's framing notices the gap.
  auto queueBytes = [&](const uint8_t* bytes, uint32_t count) {
    SerialBuffer* last = received.IsEmpty() ? nullptr : received.Tail();
    if (last == nullptr || kSerialBufferBytes - last->length < count) {
      last = NewObject<SerialBuffer>();
      if (last == nullptr) {
        MSGKIT_WARN_OUT_OF_MEMORY;
        return;
      }
      if (received.AppendItem(last) != 0) {
        const std::unique_ptr<SerialBuffer> dropped(last);  // the queue logged the failure
        return;
      }
    }
    memcpy(last->data + last->length, bytes, count);
    last->length += count;
    queuedBytes += count;
  };

  for (;;) {
    // 1. Hand received bytes to the owner's socket while it takes them.
    bool ownerGone = false;
    while (!received.IsEmpty()) {
      SerialBuffer* head = received.Head();
      const ssize_t sent = send(socket, head->data + head->sent, head->length - head->sent, MSG_NOSIGNAL);
      if (sent <= 0) {
        ownerGone = (sent < 0 && !WouldBlockOrInterrupted(errno));
        break;
      }
      head->sent += uint32_t(sent);
      queuedBytes -= uint64_t(sent);
      if (head->sent < head->length) break;
      SerialBuffer* done = nullptr;
      (void)received.RemoveHeadItem(done);  // cannot fail: the queue is not empty
      const std::unique_ptr<SerialBuffer> freed(done);
    }
    if (ownerGone) break;
    if (portEnded && received.IsEmpty()) break;

    // 2. Take what the owner wrote and write it to the port until the port is full.
    while (!portEnded) {
      if (sendLength < kSerialBufferBytes) {
        const ssize_t got = recv(socket, sendBuffer + sendLength, kSerialBufferBytes - sendLength, 0);
        if (got == 0 || (got < 0 && !WouldBlockOrInterrupted(errno))) {
          ownerGone = true;
          break;
        }
        if (got > 0) sendLength += uint32_t(got);
      }
      if (sendWritten == sendLength) break;
      const int32_t written = port_.Write(sendBuffer + sendWritten, sendLength - sendWritten);
      if (written < 0) {
        WriteLogLine(kLogError, "RS232SerialDataIO: WriteFile() failed!  err=%li\n", long(errno));
        portEnded = true;  // a tty write fails only for a line that is gone
        break;
      }
      if (written == 0) break;
      sendWritten += uint32_t(written);
      if (sendWritten == sendLength) sendWritten = sendLength = 0;
    }
    if (ownerGone) break;
    if (portEnded && received.IsEmpty()) break;

    // 3. Wait for the port, the owner's socket or a stop request.
    pollfd waits[3];
    nfds_t count = 0;
    waits[count++] = {wakeEvent_.Get(), POLLIN, 0};
    short socketEvents = 0;
    if (!received.IsEmpty()) socketEvents |= POLLOUT;
    if (!portEnded && sendLength < kSerialBufferBytes) socketEvents |= POLLIN;
    waits[count++] = {socket, socketEvents, 0};
    const nfds_t portSlot = count;
    if (!portEnded) {
      short portEvents = 0;
      if (queuedBytes < kMaxQueuedReceiveBytes) portEvents |= POLLIN;
      if (sendWritten < sendLength) portEvents |= POLLOUT;
      waits[count++] = {port, portEvents, 0};
    }
    (void)poll(waits, count, -1);  // EINTR: just go round
    if (stopRequested_.load(std::memory_order_acquire)) break;
    uint64_t drained;
    (void)!read(wakeEvent_.Get(), &drained, sizeof(drained));  // empty counter: EAGAIN, fine

    // 4. Take what the port received, up to the owner's backlog limit.
    if (portEnded) continue;
    const short portEvents = waits[portSlot].revents;
    if ((portEvents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
    bool gotAny = false;
    while (queuedBytes < kMaxQueuedReceiveBytes) {
      uint8_t piece[kSerialBufferBytes];
      const int32_t got = port_.Read(piece, sizeof(piece));
      if (got < 0) {
        portEnded = true;  // EIO: the line hung up
        break;
      }
      if (got == 0) break;
      gotAny = true;
      queueBytes(piece, uint32_t(got));
    }
    // A hang-up that a read does not report would wake every poll: end the link.
    if (!gotAny && (portEvents & (POLLHUP | POLLERR | POLLNVAL)) != 0) portEnded = true;
  }

  while (!received.IsEmpty()) {
    SerialBuffer* left = nullptr;
    (void)received.RemoveHeadItem(left);
    const std::unique_ptr<SerialBuffer> freed(left);
  }
  // The owner reads the end of the stream from here on.
  (void)shutdown(socket, SHUT_RDWR);
}

void RS232DataIO::WakeThread() {
  if (!wakeEvent_.IsValid()) return;
  const uint64_t one = 1;
  (void)!write(wakeEvent_.Get(), &one, sizeof(one));  // a full counter already wakes it
}

int32_t RS232DataIO::Read(uint8_t* buffer, uint32_t size) {
  if (!port_.IsOpen()) return -1;
  if (blocking_) return port_.Read(buffer, size);
  // The thread waits on the socket itself, so taking bytes out needs no wake-up.
  return ReceiveSocketData(callerSocket_.Get(), buffer, size, false);
}

int32_t RS232DataIO::Write(const uint8_t* buffer, uint32_t size) {
  if (!port_.IsOpen()) return -1;
  if (blocking_) {
    if (size == 0) return 0;
    const int32_t written = port_.Write(buffer, size);
    return written > 0 ? written : -1;
  }
  return SendSocketData(callerSocket_.Get(), buffer, size, false);
}

void RS232DataIO::CloseStream() {
  if (threadRunning_) {
    stopRequested_.store(true, std::memory_order_release);
    WakeThread();
    (void)pthread_join(thread_, nullptr);
    threadRunning_ = false;
  }
  callerSocket_.Reset();
  threadSocket_.Reset();
  wakeEvent_.Reset();
  port_.Close();
}

int32_t RS232DataIO::GetSerialPortNames(Queue<String>& outNames, const char* folder) {
  return platform::ListSerialPorts(folder, &AppendPortName, &outNames);
}

}  // namespace msgkit
