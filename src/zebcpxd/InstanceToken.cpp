// InstanceToken.cpp — the instance's secret operator token: random, kept in a 0600 file of the instance's private folder.
#include "zebcpxd/InstanceToken.h"

#include "msgkit/util/Log.h"
#include "platform/UniqueDescriptor.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

constexpr size_t kTokenRandomBytes = kInstanceTokenChars / 2;

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Reads the token file; 0 with the token, 1 when it does not exist, -1 when it exists
// but must not be trusted or does not hold a token.
int32_t ReadTokenFile(const char* path, char* out) {
  const platform::UniqueDescriptor fd(open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.IsValid()) {
    if (errno == ENOENT) return 1;
    WriteLogLine(kLogError, "Couldn't open the instance token file %s: %s\n", path, strerror(errno));
    return -1;
  }
  struct stat info {};
  if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      (info.st_mode & 077) != 0) {
    WriteLogLine(kLogError, "Refusing the instance token file %s: not a private file of this user\n", path);
    return -1;
  }
  char text[kInstanceTokenChars + 2] = {};
  size_t got = 0;
  while (got < sizeof(text)) {
    const ssize_t n = read(fd.Get(), text + got, sizeof(text) - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  if (got == kInstanceTokenChars + 1 && text[kInstanceTokenChars] == '\n') got = kInstanceTokenChars;
  bool valid = got == kInstanceTokenChars;
  for (size_t i = 0; valid && i < kInstanceTokenChars; ++i) valid = IsLowerHex(text[i]);
  if (!valid) {
    WriteLogLine(kLogError, "The instance token file %s does not hold a token\n", path);
    return -1;
  }
  memcpy(out, text, kInstanceTokenChars);
  out[kInstanceTokenChars] = '\0';
  return 0;
}

// Creates the token file with a fresh token; 0, 1 when another process created it
// first (read that one), -1 on failure.
int32_t CreateTokenFile(const char* path, char* out) {
  uint8_t random[kTokenRandomBytes];
  size_t got = 0;
  while (got < sizeof(random)) {
    const ssize_t n = getrandom(random + got, sizeof(random) - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      WriteLogLine(kLogError, "Couldn't get random bytes for the instance token: %s\n", strerror(errno));
      return -1;
    }
    got += size_t(n);
  }
  char text[kInstanceTokenChars + 2];
  for (size_t i = 0; i < kTokenRandomBytes; ++i) snprintf(text + 2 * i, 3, "%02x", random[i]);
  text[kInstanceTokenChars] = '\n';

  const platform::UniqueDescriptor fd(open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.IsValid()) {
    if (errno == EEXIST) return 1;
    WriteLogLine(kLogError, "Couldn't create the instance token file %s: %s\n", path, strerror(errno));
    return -1;
  }
  size_t written = 0;
  while (written < kInstanceTokenChars + 1) {
    const ssize_t n = write(fd.Get(), text + written, kInstanceTokenChars + 1 - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      WriteLogLine(kLogError, "Couldn't write the instance token file %s: %s\n", path, strerror(errno));
      (void)unlink(path);  // a half-written token would be refused by every later reader
      return -1;
    }
    written += size_t(n);
  }
  memcpy(out, text, kInstanceTokenChars);
  out[kInstanceTokenChars] = '\0';
  return 0;
}

}  // namespace

int32_t LoadOrCreateInstanceToken(const char* folder, char* out, size_t outSize) {
  if (outSize < kInstanceTokenChars + 1) return -1;
  char path[4096];
  if (snprintf(path, sizeof(path), "%s/%s", folder, kInstanceTokenFileName) >= int(sizeof(path))) {
    WriteLogLine(kLogError, "The instance folder name %s is too long\n", folder);
    return -1;
  }
  int32_t result = ReadTokenFile(path, out);
  if (result == 1) result = CreateTokenFile(path, out);
  if (result == 1) result = ReadTokenFile(path, out);  // created by another process meanwhile
  return result == 0 ? 0 : -1;
}

bool InstanceTokensEqual(const char* presented, size_t presentedLength, const char* expected,
                         size_t expectedLength) {
  if (expectedLength == 0) return false;  // no token: nothing may pass
  uint32_t difference = presentedLength == expectedLength ? 0u : 1u;
  for (size_t i = 0; i < expectedLength; ++i) {
    const char presentedChar = i < presentedLength ? presented[i] : '\0';
    difference |= uint32_t(uint8_t(presentedChar ^ expected[i]));
  }
  return difference == 0;
}

}  // namespace msgkit
