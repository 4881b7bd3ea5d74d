// WebConnection.cpp — one browser connection of the file web server: bounded blocking writes of page text.
#include "zebcpxd/WebConnection.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace msgkit {

int32_t WebConnection::Write(const void* bytes, size_t count) {
  const uint8_t* data = static_cast<const uint8_t*>(bytes);
  size_t done = 0;
  while (!failed_ && done < count) {
    const ssize_t sent = send(fd_, data + done, count - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      failed_ = true;
      break;
    }
    done += size_t(sent);
  }
  return failed_ ? -1 : 0;
}

int32_t WebConnection::WriteText(const char* text) { return Write(text, strlen(text)); }

int32_t WebConnection::Printf(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  const int length = vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (length < 0) return -1;
  return Write(text, size_t(length) < sizeof(text) ? size_t(length) : sizeof(text) - 1);
}

}  // namespace msgkit
