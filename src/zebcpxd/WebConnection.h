// WebConnection.h — one browser connection of the file web server: bounded blocking writes of page text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace msgkit {

/// Writes page text to one accepted connection (not owned). Every write sends all bytes,
/// continuing after partial sends; after the first failed send (peer gone, or the send
/// time-out of the socket passed) every later write is skipped, so a page that keeps
/// writing to a closed browser does no harm.
class WebConnection {
 public:
  explicit WebConnection(int fd) : fd_(fd) {}

  /// 0 when all bytes went out, else -1.
  int32_t Write(const void* bytes, size_t count);
  int32_t WriteText(const char* text);
  /// printf-style; the text is cut at 4 KiB.
  int32_t Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  [[nodiscard]] int Fd() const { return fd_; }
  [[nodiscard]] bool Failed() const { return failed_; }

 private:
  int fd_;
  bool failed_ = false;
};

}  // namespace msgkit
