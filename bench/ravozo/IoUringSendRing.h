// IoUringSendRing.h — one io_uring that sends the same bytes to a set of sockets in one system call.
//
// The raw io_uring_setup / io_uring_register / io_uring_enter calls and the ring maps,
// no library: the benchmarks use it to measure what batching every client's send into
// one submission saves against one send() per client.
#pragma once

#include <linux/io_uring.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace msgkit::bench {

/// How the ring is set up: registered files (the kernel skips the per-send fd lookup),
/// a single issuer with task work deferred to the wait (no task-work interrupts), and a
/// kernel thread polling the submission queue instead of the submitting call.
struct IoUringSendOptions {
  bool fixedFiles = false;
  bool deferTaskRun = false;
  bool sqPoll = false;
  int sqPollCpu = -1;  // the polling thread's CPU; negative: the creating thread's
  unsigned sqPollIdleMillis = 10;
};

/// Sends one buffer to every socket of a fixed set: one submission queue entry per socket,
/// one io_uring_enter that submits them all and waits for every completion. Owned and
/// called by one thread (the one that opened it, as a single-issuer ring requires).
/// Open and SendToAll return false with the reason in `error`: a kernel that refuses
/// io_uring, a failed send, a peer gone.
class IoUringSendRing {
 public:
  IoUringSendRing() = default;
  IoUringSendRing(const IoUringSendRing&) = delete;
  IoUringSendRing& operator=(const IoUringSendRing&) = delete;
  ~IoUringSendRing() { Close(); }

  [[nodiscard]] bool Open(const std::vector<int>& sockets, const IoUringSendOptions& options, std::string& error) {
    sockets_ = sockets;
    options_ = options;
    io_uring_params params;
    std::memset(&params, 0, sizeof(params));
    if (options.deferTaskRun) params.flags |= IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
    if (options.sqPoll) {
      params.flags |= IORING_SETUP_SQPOLL;
      params.sq_thread_idle = options.sqPollIdleMillis;
      if (options.sqPollCpu >= 0) {
        params.flags |= IORING_SETUP_SQ_AFF;
        params.sq_thread_cpu = unsigned(options.sqPollCpu);
      }
    }
    const unsigned entries = unsigned(sockets.empty() ? 1 : sockets.size());
    ringFd_ = int(syscall(__NR_io_uring_setup, entries, &params));
    if (ringFd_ < 0) return Fail(error, "io_uring_setup", errno);
    if ((params.features & IORING_FEAT_SINGLE_MMAP) == 0) return Fail(error, "io_uring without a single ring map", 0);
    if (params.sq_entries < entries) return Fail(error, "io_uring submission queue too small", 0);
    ringBytes_ = std::max(size_t(params.sq_off.array) + params.sq_entries * sizeof(uint32_t),
                          size_t(params.cq_off.cqes) + params.cq_entries * sizeof(io_uring_cqe));
    ring_ = mmap(nullptr, ringBytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ringFd_, IORING_OFF_SQ_RING);
    if (ring_ == MAP_FAILED) {
      ring_ = nullptr;
      return Fail(error, "mmap of the io_uring rings", errno);
    }
    sqeBytes_ = params.sq_entries * sizeof(io_uring_sqe);
    void* sqes = mmap(nullptr, sqeBytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ringFd_, IORING_OFF_SQES);
    if (sqes == MAP_FAILED) return Fail(error, "mmap of the io_uring entries", errno);
    sqes_ = static_cast<io_uring_sqe*>(sqes);
    auto* base = static_cast<char*>(ring_);
    sqTail_ = reinterpret_cast<unsigned*>(base + params.sq_off.tail);
    sqFlags_ = reinterpret_cast<unsigned*>(base + params.sq_off.flags);
    sqMask_ = *reinterpret_cast<unsigned*>(base + params.sq_off.ring_mask);
    cqHead_ = reinterpret_cast<unsigned*>(base + params.cq_off.head);
    cqTail_ = reinterpret_cast<unsigned*>(base + params.cq_off.tail);
    cqMask_ = *reinterpret_cast<unsigned*>(base + params.cq_off.ring_mask);
    cqes_ = reinterpret_cast<io_uring_cqe*>(base + params.cq_off.cqes);
    // Slot i always names entry i: each send takes the entries in order.
    auto* array = reinterpret_cast<unsigned*>(base + params.sq_off.array);
    for (unsigned i = 0; i < params.sq_entries; ++i) array[i] = i;
    if (options.fixedFiles &&
        syscall(__NR_io_uring_register, ringFd_, IORING_REGISTER_FILES, sockets.data(), unsigned(sockets.size())) < 0) {
      return Fail(error, "io_uring_register of the sockets", errno);
    }
    return true;
  }

  /// One send of `bytes` to every socket, all in one submission, returning once each has
  /// completed; a short send has its rest sent by a plain send() (never seen with drained
  /// readers).
  [[nodiscard]] bool SendToAll(const void* data, size_t bytes, std::string& error) {
    const unsigned count = unsigned(sockets_.size());
    unsigned tail = *sqTail_;
    for (unsigned i = 0; i < count; ++i, ++tail) {
      io_uring_sqe& sqe = sqes_[tail & sqMask_];
      std::memset(&sqe, 0, sizeof(sqe));
      sqe.opcode = IORING_OP_SEND;
      sqe.fd = options_.fixedFiles ? int(i) : sockets_[i];
      sqe.flags = options_.fixedFiles ? IOSQE_FIXED_FILE : 0;
      sqe.addr = reinterpret_cast<uint64_t>(data);
      sqe.len = uint32_t(bytes);
      sqe.msg_flags = MSG_NOSIGNAL;
      sqe.user_data = i;
    }
    __atomic_store_n(sqTail_, tail, __ATOMIC_RELEASE);
    unsigned enterFlags = IORING_ENTER_GETEVENTS;
    unsigned toSubmit = count;
    if (options_.sqPoll) {
      toSubmit = 0;  // the polling thread submits; the call only waits, waking it if it slept
      // The tail's store must be seen before the flag is read, or a thread just going to
      // sleep misses the entries and nobody wakes it.
      __atomic_thread_fence(__ATOMIC_SEQ_CST);
      if (__atomic_load_n(sqFlags_, __ATOMIC_RELAXED) & IORING_SQ_NEED_WAKEUP) enterFlags |= IORING_ENTER_SQ_WAKEUP;
    }
    unsigned done = 0;
    while (done < count) {
      const long entered = syscall(__NR_io_uring_enter, ringFd_, toSubmit, count - done, enterFlags, nullptr, 0);
      if (entered < 0 && errno != EINTR) return Fail(error, "io_uring_enter", errno);
      if (entered >= 0) toSubmit -= std::min(toSubmit, unsigned(entered));
      unsigned head = *cqHead_;
      const unsigned cqTail = __atomic_load_n(cqTail_, __ATOMIC_ACQUIRE);
      for (; head != cqTail; ++head, ++done) {
        const io_uring_cqe& cqe = cqes_[head & cqMask_];
        if (cqe.res < 0) return Fail(error, "io_uring send", -cqe.res);
        if (size_t(cqe.res) < bytes && !SendRest(sockets_[cqe.user_data], data, bytes, size_t(cqe.res))) {
          return Fail(error, "send of a short io_uring send's rest", errno);
        }
      }
      __atomic_store_n(cqHead_, head, __ATOMIC_RELEASE);
      if (options_.sqPoll && (__atomic_load_n(sqFlags_, __ATOMIC_ACQUIRE) & IORING_SQ_NEED_WAKEUP)) {
        enterFlags |= IORING_ENTER_SQ_WAKEUP;
      }
    }
    return true;
  }

  void Close() {
    if (sqes_ != nullptr) (void)munmap(sqes_, sqeBytes_);
    if (ring_ != nullptr) (void)munmap(ring_, ringBytes_);
    if (ringFd_ >= 0) (void)close(ringFd_);
    sqes_ = nullptr;
    ring_ = nullptr;
    ringFd_ = -1;
  }

 private:
  bool Fail(std::string& error, const char* what, int code) {
    error = std::string(what) + " failed" + (code != 0 ? std::string(": ") + std::strerror(code) : std::string());
    Close();
    return false;
  }

  static bool SendRest(int fd, const void* data, size_t bytes, size_t sent) {
    const char* rest = static_cast<const char*>(data) + sent;
    while (sent < bytes) {
      const ssize_t n = send(fd, rest, bytes - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      rest += n;
      sent += size_t(n);
    }
    return true;
  }

  std::vector<int> sockets_;
  IoUringSendOptions options_;
  int ringFd_ = -1;
  void* ring_ = nullptr;
  size_t ringBytes_ = 0;
  io_uring_sqe* sqes_ = nullptr;
  size_t sqeBytes_ = 0;
  unsigned* sqTail_ = nullptr;
  unsigned* sqFlags_ = nullptr;
  unsigned sqMask_ = 0;
  unsigned* cqHead_ = nullptr;
  unsigned* cqTail_ = nullptr;
  unsigned cqMask_ = 0;
  io_uring_cqe* cqes_ = nullptr;
};

}  // namespace msgkit::bench
