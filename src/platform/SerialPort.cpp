// SerialPort.cpp — a terminal device opened raw at a fixed rate, 8N1, for byte-stream links.
#include "platform/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

namespace {

struct BaudStep {
  uint32_t rate;
  speed_t code;
};

constexpr BaudStep kBaudSteps[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// B0 means "hang up", never a rate: it doubles as "not found".
speed_t SpeedCode(uint32_t baudRate) {
  for (const BaudStep& step : kBaudSteps) {
    if (step.rate == baudRate) return step.code;
  }
  return B0;
}

int32_t SetRawLine(int fd, speed_t speed) {
  termios settings;
  if (tcgetattr(fd, &settings) != 0) return -1;
  cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
  settings.c_cflag |= CS8 | CREAD | CLOCAL;  // CLOCAL: no modem lines, like DTR/RTS control off
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK);
  // A read hands over what has arrived and never waits for more.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  if (cfsetispeed(&settings, speed) != 0 || cfsetospeed(&settings, speed) != 0) return -1;
  return tcsetattr(fd, TCSANOW, &settings);
}

}  // namespace

bool IsSupportedBaudRate(uint32_t baudRate) { return SpeedCode(baudRate) != B0; }

int32_t SerialPort::Open(const char* path, uint32_t baudRate, bool blocking) {
  Close();
  const speed_t speed = SpeedCode(baudRate);
  if (path == nullptr || path[0] == '\0' || speed == B0) {
    errno = EINVAL;
    return -1;
  }
  // Opened non-blocking so a port without carrier cannot hold the open up; never our
  // controlling terminal, so its hang-up sends us no SIGHUP.
  UniqueDescriptor fd(open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.IsValid()) return -1;
  if (isatty(fd.Get()) == 0) {
    errno = ENOTTY;
    return -1;
  }
  // No sharing: further opens fail with EBUSY (privileged openers excepted).
  if (ioctl(fd.Get(), TIOCEXCL) != 0) return -1;
  if (SetRawLine(fd.Get(), speed) != 0) return -1;
  if (blocking && fcntl(fd.Get(), F_SETFL, 0) != 0) return -1;
  if (tcflush(fd.Get(), TCIOFLUSH) != 0) return -1;
  fd_ = static_cast<UniqueDescriptor&&>(fd);
  return 0;
}

int32_t SerialPort::Read(uint8_t* buffer, uint32_t size) {
  if (!fd_.IsValid()) {
    errno = EBADF;
    return -1;
  }
  if (size > INT32_MAX) size = INT32_MAX;
  for (;;) {
    const ssize_t got = read(fd_.Get(), buffer, size);
    if (got > 0) return static_cast<int32_t>(got);
    if (got == 0) {
      // A read that may return nothing never reports a hang-up itself: ask poll().
      pollfd entry{fd_.Get(), 0, 0};
      if (poll(&entry, 1, 0) == 1 && (entry.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        errno = EIO;
        return -1;
      }
      return 0;
    }
    if (errno == EINTR) continue;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
  }
}

int32_t SerialPort::Write(const uint8_t* buffer, uint32_t size) {
  if (!fd_.IsValid()) {
    errno = EBADF;
    return -1;
  }
  if (size > INT32_MAX) size = INT32_MAX;
  for (;;) {
    const ssize_t written = write(fd_.Get(), buffer, size);
    if (written >= 0) return static_cast<int32_t>(written);
    if (errno == EINTR) continue;
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
  }
}

int32_t SerialPort::Flush() {
  if (!fd_.IsValid()) {
    errno = EBADF;
    return -1;
  }
  return tcflush(fd_.Get(), TCIOFLUSH);
}

int32_t ListSerialPorts(const char* folder, int32_t (*visit)(const char* path, void* context), void* context) {
  static const char* const kPrefixes[] = {"ttyS", "ttyUSB", "ttyACM"};
  for (const char* prefix : kPrefixes) {
    for (uint32_t n = 0; n < 256; ++n) {
      char path[4096];
      const int length = snprintf(path, sizeof(path), "%s/%s%u", folder, prefix, n);
      if (length < 0 || static_cast<size_t>(length) >= sizeof(path)) return 0;  // folder too long: none
      struct stat info;
      if (stat(path, &info) != 0 || !S_ISCHR(info.st_mode)) continue;
      // Probing leaves the line as it was: no settings are changed, the port is only opened.
      const UniqueDescriptor fd(open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
      bool listed;
      if (fd.IsValid()) {
        listed = isatty(fd.Get()) != 0;
      } else {
        listed = (errno == EBUSY || errno == EACCES || errno == EPERM);  // EIO: no hardware behind it
      }
      if (listed && visit(path, context) != 0) return -1;
    }
  }
  return 0;
}

}  // namespace platform
