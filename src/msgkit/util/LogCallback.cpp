// LogCallback.cpp — the console and file loggers and line assembly for line callbacks.
#include "msgkit/util/LogCallback.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace msgkit {

void DefaultConsoleLogger::ReceiveLogMessage(int64_t /*timeSeconds*/, int32_t level,
                                             const char* format, va_list args) {
  if (level_ < level) return;
  FILE* stream = Stream();
  const int written = vfprintf(stream, format, args);
  fflush(stream);
  if (written > 0) written_ += uint64_t(written);
}

void DefaultConsoleLogger::SetOutputFileRotation(const char* path, uint64_t maxBytes) {
  rotatePath_[0] = '\0';
  if (path == nullptr || path[0] != '/' || strlen(path) + 3 > sizeof(rotatePath_)) return;
  snprintf(rotatePath_, sizeof(rotatePath_), "%s", path);
  rotateBytes_ = maxBytes < kMinLogFileMaxBytes ? kMinLogFileMaxBytes : maxBytes;
  struct stat info {};
  written_ = fstat(STDERR_FILENO, &info) == 0 ? uint64_t(info.st_size) : 0;
}

void DefaultConsoleLogger::RotateIfDue() {
  if (rotatePath_[0] == '\0' || stream_ != nullptr || written_ < rotateBytes_) return;
  // Other writers (child programs) share the file: its real size decides.
  struct stat output {};
  if (fstat(STDERR_FILENO, &output) != 0 || !S_ISREG(output.st_mode)) {
    rotatePath_[0] = '\0';  // not a file: nothing to rotate
    return;
  }
  written_ = uint64_t(output.st_size);
  if (written_ < rotateBytes_) return;
  struct stat named {};
  const bool stillNamed = stat(rotatePath_, &named) == 0 && named.st_dev == output.st_dev && named.st_ino == output.st_ino;
  char older[sizeof(rotatePath_) + 2];
  snprintf(older, sizeof(older), "%s.1", rotatePath_);
  // Moved aside in one step, replacing the older copy; a file that someone else moved
  // away already is only begun anew.
  if (stillNamed && rename(rotatePath_, older) != 0) {
    written_ = 0;  // cannot move it: try again after another limit's worth
    return;
  }
  const int fd = open(rotatePath_, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    written_ = 0;
    return;
  }
  fflush(stdout);
  (void)dup2(fd, STDOUT_FILENO);
  (void)dup2(fd, STDERR_FILENO);
  close(fd);
  written_ = 0;
}

void DefaultConsoleLogger::FlushLog() { fflush(Stream()); }

FILE* DefaultConsoleLogger::SetOutputStream(FILE* stream) {
  FILE* previous = stream_;
  stream_ = stream;
  return previous;
}

DefaultFileLogger::~DefaultFileLogger() { CloseFile(); }

void DefaultFileLogger::ReceiveLogMessage(int64_t timeSeconds, int32_t level,
                                          const char* format, va_list args) {
  if (level_ < level) return;
  if (file_ == nullptr && OpenFile(timeSeconds) != 0) return;
  // A line never straddles the two files; a text that never ends its line still rotates
  // once it has run a whole limit past it.
  if (bytes_ >= maxBytes_ && (atLineStart_ || bytes_ >= 2 * maxBytes_)) {
    Rotate();
    if (file_ == nullptr) return;
  }
  char text[1024];
  va_list copy;
  va_copy(copy, args);
  const int length = vsnprintf(text, sizeof(text), format, copy);
  va_end(copy);
  if (length < 0) return;
  if (size_t(length) < sizeof(text)) {
    (void)fwrite(text, 1, size_t(length), file_);
    if (length > 0) atLineStart_ = text[length - 1] == '\n';
  } else {
    (void)vfprintf(file_, format, args);
    atLineStart_ = false;  // not known: the end was not kept
  }
  bytes_ += uint64_t(length);
  fflush(file_);
}

void DefaultFileLogger::FlushLog() {
  if (file_ != nullptr) fflush(file_);
}

void DefaultFileLogger::SetRole(const char* role) {
  size_t i = 0;
  for (; role != nullptr && role[i] != '\0' && i + 1 < sizeof(role_); ++i) {
    const char c = role[i];
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '_';
    // The role becomes part of a file name: no separators or dots that leave the folder.
    role_[i] = plain ? c : '_';
  }
  role_[i] = '\0';
}

void DefaultFileLogger::CloseFile() {
  if (file_ != nullptr) fclose(file_);
  file_ = nullptr;
}

int32_t DefaultFileLogger::OpenFile(int64_t timeSeconds) {
  const time_t asTimeT = static_cast<time_t>(timeSeconds);
  tm local{};
  if (localtime_r(&asTimeT, &local) == nullptr) return -1;
  snprintf(name_, sizeof(name_), "%s%s%02i%02i%02i%02i.log", role_, role_[0] != '\0' ? "_" : "",
           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
  return OpenNamed();
}

int32_t DefaultFileLogger::OpenNamed() {
  // Append, never truncate; refuse to follow a planted symbolic link.
  const int fd = open(name_, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return -1;
  struct stat info {};
  bytes_ = fstat(fd, &info) == 0 ? uint64_t(info.st_size) : 0;  // an appended file counts
  atLineStart_ = true;
  file_ = fdopen(fd, "a");
  if (file_ == nullptr) {
    close(fd);
    return -1;
  }
  return 0;
}

void DefaultFileLogger::Rotate() {
  CloseFile();
  char older[sizeof(name_) + 2];
  snprintf(older, sizeof(older), "%s.1", name_);
  // Replaces the older copy in one step; should that fail, the file starts again empty so
  // the bound holds either way.
  if (rename(name_, older) != 0) (void)unlink(name_);
  (void)OpenNamed();
}

void LogLineCallback::ReceiveLogMessage(int64_t timeSeconds, int32_t level, const char* format,
                                        va_list args) {
  const uint32_t room = kBufferSize - writePosition_;  // counts the terminating zero
  int written = vsnprintf(buffer_ + writePosition_, room, format, args);
  if (written < 0) {  // a formatting error adds nothing
    written = 0;
    buffer_[writePosition_] = '\0';
  }
  const bool cutShort = static_cast<uint32_t>(written) >= room;
  const uint32_t end = cutShort ? kBufferSize - 1 : writePosition_ + static_cast<uint32_t>(written);

  uint32_t lineStart = 0;
  for (uint32_t i = writePosition_; i < end; ++i) {
    if (buffer_[i] != '\n') continue;
    buffer_[i] = '\0';
    ReceiveLogLine(timeSeconds, level, buffer_ + lineStart);
    lineStart = i + 1;
  }
  if (cutShort) {
    // What did not fit is lost; the part that did goes out as one line.
    ReceiveLogLine(timeSeconds, level, buffer_ + lineStart);
    writePosition_ = 0;
  } else {
    writePosition_ = end - lineStart;
    memmove(buffer_, buffer_ + lineStart, writePosition_);
  }
  buffer_[writePosition_] = '\0';
  lastTimeSeconds_ = timeSeconds;
  lastLevel_ = level;
}

void LogLineCallback::FlushLog() {
  if (writePosition_ == 0) return;
  writePosition_ = 0;  // emptied first, so a line logged from the call starts afresh
  ReceiveLogLine(lastTimeSeconds_, lastLevel_, buffer_);
  buffer_[0] = '\0';
}

}  // namespace msgkit
