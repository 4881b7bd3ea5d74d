// InstanceToken.cpp — the instance's secret tokens: random, each kept in a 0600 file of the instance's private folder.
#include "zebcpxd/InstanceToken.h"

#include "msgkit/util/Log.h"
#include "platform/PrivateFolder.h"
#include "platform/UniqueDescriptor.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace msgkit {

namespace {

constexpr size_t kItTokenDigits = kInstanceTokenChars;
constexpr size_t kItTokenBytes = kItTokenDigits / 2;
constexpr size_t kItMaxKindLength = 32;
// A file made by another process between our failed open and our link: read again.
constexpr int kItMaxAttempts = 4;

bool IsTokenKind(const char* kind) {
  if (kind == nullptr || kind[0] == '\0' || strlen(kind) > kItMaxKindLength) return false;
  for (const char* c = kind; *c != '\0'; ++c) {
    const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_' || *c == '-';
    if (!plain) return false;
  }
  return true;
}

bool IsTokenText(const char* text, size_t length) {
  if (length != kItTokenDigits) return false;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Reads the token from an open file that passed the owner and mode checks. 0, or -1
// (logged) for anything but one token and an optional line end.
int32_t ReadTokenFile(int fd, const char* path, String* out) {
  char text[kItTokenDigits + 2];
  size_t length = 0;
  while (length < sizeof(text)) {
    const ssize_t got = read(fd, text + length, sizeof(text) - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      (void)WriteLogLine(kLogError, "Couldn't read token file %s: %s\n", path, strerror(errno));
      return -1;
    }
    if (got == 0) break;
    length += static_cast<size_t>(got);
  }
  if (length > 0 && text[length - 1] == '\n') --length;
  const bool usable = IsTokenText(text, length);
  if (usable) {
    text[length] = '\0';
    *out = String(text);
  }
  explicit_bzero(text, sizeof(text));
  if (!usable) {
    (void)WriteLogLine(kLogError, "Token file %s holds no token; remove it to have a new one made\n", path);
    return -1;
  }
  return 0;
}

// Opens and checks an existing token file. 0 with the token; -1 with errno ENOENT when
// there is none; -1 (logged) otherwise.
int32_t LoadTokenFile(const char* path, String* out) {
  platform::UniqueDescriptor fd(open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (!fd.IsValid()) {
    if (errno == ENOENT) return -1;
    (void)WriteLogLine(kLogError, "Couldn't open token file %s: %s\n", path, strerror(errno));
    errno = EACCES;
    return -1;
  }
  struct stat info;
  if (fstat(fd.Get(), &info) != 0) {
    (void)WriteLogLine(kLogError, "Couldn't check token file %s: %s\n", path, strerror(errno));
    errno = EACCES;
    return -1;
  }
  if (!S_ISREG(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0) {
    // Someone else's, or readable by others: the secret may be known, so never use it.
    (void)WriteLogLine(kLogError, "Token file %s is not a private file of this user; refusing it\n", path);
    errno = EACCES;
    return -1;
  }
  if (ReadTokenFile(fd.Get(), path, out) != 0) {
    errno = EACCES;
    return -1;
  }
  return 0;
}

int32_t WriteAll(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    const ssize_t put = write(fd, bytes, length);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return -1;
    bytes += put;
    length -= static_cast<size_t>(put);
  }
  return 0;
}

// Makes a new token and links it into place at `path`. 0 when ours is in place; -1 with
// errno EEXIST when another process placed one first; -1 (logged) on failure.
int32_t CreateTokenFile(const char* path) {
  unsigned char random[kItTokenBytes];
  size_t filled = 0;
  while (filled < sizeof(random)) {
    const ssize_t got = getrandom(random + filled, sizeof(random) - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      (void)WriteLogLine(kLogError, "Couldn't get random bytes for token file %s: %s\n", path, strerror(errno));
      explicit_bzero(random, sizeof(random));
      errno = EIO;
      return -1;
    }
    filled += static_cast<size_t>(got);
  }
  static const char kHex[] = "0123456789abcdef";
  char text[kItTokenDigits + 1];
  for (size_t i = 0; i < kItTokenBytes; ++i) {
    text[2 * i] = kHex[random[i] >> 4];
    text[2 * i + 1] = kHex[random[i] & 0x0F];
  }
  text[kItTokenDigits] = '\n';
  explicit_bzero(random, sizeof(random));

  char temporary[4200];
  // Process id and a counter: no other writer, in this process or another, shares it.
  static std::atomic<uint32_t> serial{0};
  const int written = snprintf(temporary, sizeof(temporary), "%s.%ld-%lu.new", path, static_cast<long>(getpid()),
                               static_cast<unsigned long>(serial.fetch_add(1)));
  if (written < 0 || static_cast<size_t>(written) >= sizeof(temporary)) {
    explicit_bzero(text, sizeof(text));
    errno = ENAMETOOLONG;
    return -1;
  }
  (void)unlink(temporary);  // a leftover of an earlier process with our id that died mid-way
  int32_t result = 0;
  {
    platform::UniqueDescriptor fd(open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.IsValid() || WriteAll(fd.Get(), text, sizeof(text)) != 0 || fsync(fd.Get()) != 0) {
      (void)WriteLogLine(kLogError, "Couldn't write token file %s: %s\n", temporary, strerror(errno));
      result = -1;
    }
  }
  explicit_bzero(text, sizeof(text));
  if (result == 0 && link(temporary, path) != 0) {
    const int saved = errno;
    if (saved != EEXIST) (void)WriteLogLine(kLogError, "Couldn't place token file %s: %s\n", path, strerror(saved));
    (void)unlink(temporary);
    errno = saved;
    return -1;
  }
  (void)unlink(temporary);
  if (result != 0) errno = EIO;
  return result;
}

// The token kept at `path`, made first when the file is missing. Empty (logged) on failure.
String LoadOrCreateTokenFile(const char* path) {
  for (int attempt = 0; attempt < kItMaxAttempts; ++attempt) {
    String token;
    if (LoadTokenFile(path, &token) == 0) return token;
    if (errno != ENOENT) return String();  // logged
    if (CreateTokenFile(path) != 0 && errno != EEXIST) return String();  // logged
    // Ours or another process's is in place now: read it like any other.
  }
  (void)WriteLogLine(kLogError, "Token file %s keeps vanishing; giving up\n", path);
  return String();
}

}  // namespace

int32_t LoadOrCreateInstanceToken(const char* folder, char* out, size_t outSize) {
  if (folder == nullptr || out == nullptr || outSize < kInstanceTokenChars + 1) return -1;
  char path[4200];
  const int written = snprintf(path, sizeof(path), "%s/%s", folder, kInstanceTokenFileName);
  if (written < 0 || static_cast<size_t>(written) >= sizeof(path)) {
    (void)WriteLogLine(kLogError, "The instance folder name %s is too long\n", folder);
    return -1;
  }
  const String token = LoadOrCreateTokenFile(path);
  if (token.Length() != kInstanceTokenChars) return -1;
  memcpy(out, token.Cstr(), kInstanceTokenChars + 1);
  return 0;
}

String LoadOrCreateInstanceToken(uint32_t instance, const char* kind) {
  if (!IsTokenKind(kind)) {
    (void)WriteLogLine(kLogError, "LoadOrCreateInstanceToken: unusable token kind\n");
    return String();
  }
  char folder[4096];
  if (platform::PrivateInstanceFolder(instance, folder, sizeof(folder)) != 0) {
    (void)WriteLogLine(kLogError, "No private folder for instance %lu: %s\n", static_cast<unsigned long>(instance),
                       strerror(errno));
    return String();
  }
  char path[4200];
  const int written = snprintf(path, sizeof(path), "%s/%s.token", folder, kind);
  if (written < 0 || static_cast<size_t>(written) >= sizeof(path)) return String();
  return LoadOrCreateTokenFile(path);
}

uint32_t InstanceNumberFromKey(const String& key) {
  static const char kPrefix[] = "Simframe-";
  const char* text = key.Cstr();
  if (strncmp(text, kPrefix, sizeof(kPrefix) - 1) != 0) return 0;
  text += sizeof(kPrefix) - 1;
  if (*text == '\0') return 0;
  uint64_t value = 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return 0;
    value = value * 10 + static_cast<uint64_t>(*text - '0');
    if (value > 0xFFFFFFFFu) return 0;
  }
  return static_cast<uint32_t>(value);
}

bool InstanceTokensEqual(const char* presented, size_t presentedLength, const char* expected,
                         size_t expectedLength) {
  if (expectedLength == 0) return false;  // no token: nothing may pass
  // Always walk the expected token's length, so the time tells nothing about either text.
  volatile uint32_t difference = presentedLength == expectedLength ? 0u : 1u;
  for (size_t i = 0; i < expectedLength; ++i) {
    const char presentedChar = i < presentedLength ? presented[i] : '\0';
    difference = difference | uint32_t(uint8_t(presentedChar ^ expected[i]));
  }
  return difference == 0;
}

bool InstanceTokensMatch(const String& presented, const String& expected) {
  return InstanceTokensEqual(presented.Cstr(), presented.Length(), expected.Cstr(), expected.Length());
}

}  // namespace msgkit
