// HeldConfigRecord.cpp — the record of the configuration each frame target runs, and its file.
#include "ravozo/HeldConfigRecord.h"

#include "msgkit/message/Message.h"
#include "msgkit/util/Log.h"
#include "platform/PrivateFolder.h"
#include "platform/UniqueDescriptor.h"
#include "zebcpxd/InstanceToken.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace msgkit {

namespace {

constexpr const char* kRecordFileName = "ravozo-held-configs";

// One line "<target> <boot ID> <fingerprint>"; false when it is not that.
bool ParseRecordLine(std::string_view line, uint32_t* target, uint32_t* bootId, uint32_t* fingerprint) {
  const char* at = line.data();
  const char* end = line.data() + line.size();
  uint32_t* fields[] = {target, bootId, fingerprint};
  for (size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at == end || *at != ' ') return false;
      ++at;
    }
    const auto [next, error] = std::from_chars(at, end, *fields[i]);
    if (error != std::errc() || next == at) return false;
    at = next;
  }
  return at == end;
}

bool WriteAllBytes(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int32_t HeldConfigRecord::SetPath(std::string path) {
  path_ = std::move(path);
  entries_ = {};
  return path_.empty() ? 0 : Load();
}

bool HeldConfigRecord::Holds(uint8_t target, uint16_t bootId, uint32_t fingerprint) const {
  if (target >= kNumTargets || fingerprint == 0) return false;
  const Entry& entry = entries_[target];
  return entry.known && entry.bootId == bootId && entry.fingerprint == fingerprint;
}

bool HeldConfigRecord::HoldsAny(uint8_t target, uint16_t bootId) const {
  if (target >= kNumTargets) return false;
  const Entry& entry = entries_[target];
  return entry.known && entry.bootId == bootId;
}

void HeldConfigRecord::Put(uint8_t target, uint16_t bootId, uint32_t fingerprint) {
  if (target >= kNumTargets || fingerprint == 0 || Holds(target, bootId, fingerprint)) return;
  entries_[target] = Entry{true, bootId, fingerprint};
  (void)Save();  // logged; the record still serves this run
}

void HeldConfigRecord::Forget(uint8_t target) {
  if (target >= kNumTargets || !entries_[target].known) return;
  entries_[target] = Entry{};
  (void)Save();  // logged; the record still serves this run
}

uint32_t HeldConfigRecord::Fingerprint(const Message& config) {
  const uint32_t size = config.FlattenedSize();
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
  if (!bytes) {
    (void)WriteLogLine(kLogWarning, "HeldConfigRecord: no memory to fingerprint a configuration of %u bytes\n",
                       unsigned(size));
    return 0;
  }
  config.Flatten(bytes.get());
  uint32_t hash = 2166136261u;  // 32-bit FNV-1a
  for (uint32_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash != 0 ? hash : 1;
}

int32_t HeldConfigRecord::Load() {
  const platform::UniqueDescriptor fd(open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.Get() < 0) {
    if (errno == ENOENT) return 0;
    (void)WriteLogLine(kLogError, "Couldn't open the record of the frames' configurations [%s]: %s\n", path_.c_str(),
                       strerror(errno));
    return -1;
  }
  struct stat info;
  if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || uint64_t(info.st_size) > kMaxFileBytes) {
    (void)WriteLogLine(kLogError, "The record of the frames' configurations [%s] is not a regular file of at most %zu "
                       "bytes: not used\n", path_.c_str(), kMaxFileBytes);
    return -1;
  }
  char text[kMaxFileBytes];
  size_t got = 0;
  while (got < size_t(info.st_size)) {
    const ssize_t n = read(fd.Get(), text + got, size_t(info.st_size) - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += size_t(n);
  }
  std::array<Entry, kNumTargets> read{};
  std::string_view rest(text, got);
  uint32_t lineNumber = 0;
  while (!rest.empty()) {
    ++lineNumber;
    const size_t newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
    uint32_t target = 0;
    uint32_t bootId = 0;
    uint32_t fingerprint = 0;
    if (!ParseRecordLine(line, &target, &bootId, &fingerprint) || target >= kNumTargets || bootId > UINT16_MAX ||
        fingerprint == 0) {
      (void)WriteLogLine(kLogError, "The record of the frames' configurations [%s] is malformed at line %u: not used\n",
                         path_.c_str(), unsigned(lineNumber));
      return -1;
    }
    read[target] = Entry{true, uint16_t(bootId), fingerprint};
  }
  entries_ = read;
  return 0;
}

int32_t HeldConfigRecord::Save() const {
  if (path_.empty()) return 0;
  std::string text;
  for (uint32_t target = 0; target < kNumTargets; ++target) {
    const Entry& entry = entries_[target];
    if (!entry.known) continue;
    text += std::to_string(target) + " " + std::to_string(entry.bootId) + " " + std::to_string(entry.fingerprint) + "\n";
  }
  const std::string temporary = path_ + ".tmp";
  {
    const platform::UniqueDescriptor fd(
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (fd.Get() < 0 || !WriteAllBytes(fd.Get(), text.data(), text.size())) {
      (void)WriteLogLine(kLogError, "Couldn't write the record of the frames' configurations [%s]: %s\n",
                         temporary.c_str(), strerror(errno));
      (void)unlink(temporary.c_str());
      return -1;
    }
  }
  if (rename(temporary.c_str(), path_.c_str()) != 0) {
    (void)WriteLogLine(kLogError, "Couldn't replace the record of the frames' configurations [%s]: %s\n",
                       path_.c_str(), strerror(errno));
    (void)unlink(temporary.c_str());
    return -1;
  }
  return 0;
}

std::string HeldConfigRecordPath(const String& sharedMemoryKey) {
  const uint32_t instance = InstanceNumberFromKey(sharedMemoryKey);
  if (instance == 0 && !(sharedMemoryKey == "Simframe-0")) return std::string();
  char folder[PATH_MAX];
  if (platform::PrivateInstanceFolder(instance, folder, sizeof(folder)) != 0) {
    (void)WriteLogLine(kLogWarning, "No private folder for instance %u (%s): the frames' configurations are recorded "
                       "in memory only\n", unsigned(instance), strerror(errno));
    return std::string();
  }
  return std::string(folder) + "/" + kRecordFileName;
}

}  // namespace msgkit
