// SettingsStore.cpp — settings keys and message files: locking, compression and safe replacement.
#include "util/SettingsStore.h"

#include "msgkit/util/ByteBuffer.h"
#include "msgkit/util/Hashtable.h"
#include "msgkit/util/Log.h"
#include "msgkit/zlib/ZlibBlockCodec.h"
#include "platform/UniqueDescriptor.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace msgkit {

namespace {

constexpr char kSettingsFolderName[] = "Sonavo_Settings";
constexpr char kRegistryFolderName[] = "Quil_Registry";
constexpr char kRegistryLockFileName[] = ".lock";
constexpr char kKeyFilePrefix[] = "key_";

String JoinSettingsPath(const String& folder, const char* name) {
  String path(folder);
  if (path.Length() > 0 && !path.EndsWithCharacter('/') && path.AppendChar('/') != 0) return String();
  if (path.AppendChars(name) != 0) return String();
  return path;
}

// Makes `path` a folder when it is missing; 0 when a folder is there afterwards.
int32_t EnsureSettingsFolder(const String& path, bool create) {
  struct stat info;
  if (stat(path.Cstr(), &info) == 0) return S_ISDIR(info.st_mode) ? 0 : -1;
  if (!create || errno != ENOENT) return -1;
  if (mkdir(path.Cstr(), 0700) == 0) return 0;
  return (errno == EEXIST && stat(path.Cstr(), &info) == 0 && S_ISDIR(info.st_mode)) ? 0 : -1;
}

String KeyFilePath(const char* keyName, bool create) {
  const String folder = GetSettingsFolder(kRegistryFolderName, create);
  if (folder.Length() == 0) return String();
  String fileName(kKeyFilePrefix);
  if (fileName.AppendChars(keyName) != 0) return String();
  return JoinSettingsPath(folder, fileName.Cstr());
}

// The key's file under $HOME, named without looking at the folders; empty without a home.
String DirectKeyFilePath(const char* keyName) {
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] == '\0') return String();
  String path = JoinSettingsPath(JoinSettingsPath(String(home), kSettingsFolderName), kRegistryFolderName);
  if (path.Length() == 0) return String();
  String fileName(kKeyFilePrefix);
  if (fileName.AppendChars(keyName) != 0) return String();
  return JoinSettingsPath(path, fileName.Cstr());
}

int32_t WriteAll(int fd, const uint8_t* bytes, uint32_t numBytes) {
  while (numBytes > 0) {
    const ssize_t written = write(fd, bytes, numBytes);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return -1;
    bytes += written;
    numBytes -= uint32_t(written);
  }
  return 0;
}

// An flock on ".lock" in the store's folder: writers of one store take turns, and stores
// of other homes (other users, test processes) never wait for each other.
class StoreLock {
 public:
  // Shared for readers, exclusive for writers. Without `create` a missing lock file means
  // no writer has come yet; the rename that replaces a key is atomic, so the reader goes on.
  StoreLock(const String& folder, bool create, bool shared) {
    const String path = JoinSettingsPath(folder, kRegistryLockFileName);
    if (path.Length() == 0) return;
    fd_.Reset(open(path.Cstr(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600));
    if (fd_.Get() < 0) {
      held_ = !create && errno == ENOENT;
      return;
    }
    int result = 0;
    do {
      result = flock(fd_.Get(), shared ? LOCK_SH : LOCK_EX);
    } while (result != 0 && errno == EINTR);
    held_ = result == 0;
  }
  [[nodiscard]] bool IsHeld() const { return held_; }

 private:
  platform::UniqueDescriptor fd_;  // closing it drops the lock
  bool held_ = false;
};

int32_t WriteReplacing(const char* fileName, const Message& message, int32_t level, bool sync);

// "<file>.<pid>.<n>.tmp": unique among our writers, so two processes saving one file
// each write their own temporary and the last rename wins whole.
String TemporaryPathFor(const char* fileName) {
  static std::atomic<uint32_t> counter{0};
  char suffix[48];
  (void)snprintf(suffix, sizeof(suffix), ".%ld.%u.tmp", long(getpid()), unsigned(counter.fetch_add(1)));
  String path(fileName);
  if (path.AppendChars(suffix) != 0) return String();
  return path;
}

// Reads the whole regular file `fileName` into `bytes`; `info` (when not null) gets the
// identity of the file read. -1 when it cannot be opened or is too large (logged).
int32_t ReadMessageFile(const char* fileName, ByteBuffer* bytes, struct stat* outInfo) {
  const platform::UniqueDescriptor fd(open(fileName, O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return -1;
  struct stat info;
  if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  // Settings, layouts and projects are far below the limit; a larger file is not ours.
  if (info.st_size > off_t(kMaxMessageFileBytes)) {
    (void)WriteLogLine(kLogError, "LoadMessageFromFile:  [%s] is larger than %u bytes, not read\n", fileName,
                       unsigned(kMaxMessageFileBytes));
    return -1;
  }
  const auto size = uint32_t(info.st_size);
  if (bytes->Resize(size, false) != 0) return -1;
  uint32_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd.Get(), bytes->GetBuffer() + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // shrank while we read: parse what is there
    got += uint32_t(n);
  }
  if (got < size && bytes->Resize(got, true) != 0) return -1;
  if (outInfo != nullptr) *outInfo = info;
  return 0;
}

// A flattened message, plain or as one "zlic" block.
int32_t DecodeMessageBytes(const uint8_t* bytes, uint32_t numBytes, Message& out) {
  bool independent = false;
  if (ZlibBlockCodec::ExpandedSize(bytes, numBytes, &independent) >= 0) {
    ZlibBlockCodec codec(6);
    codec.SetMaxExpandedBytes(kMaxMessageFileBytes);
    const ByteBufferRef expanded = codec.ExpandBlock(bytes, numBytes);
    if (expanded) return out.Unflatten(expanded->GetBuffer(), expanded->GetNumBytes());
  }
  return out.Unflatten(bytes, numBytes);
}

// The last bytes read of each key file, trusted again while the file is the one read:
// same inode, size and times, and those times older than the read by more than the
// file system's clock step (a file changed in the same step would look the same).
// Writers replace a key with a new file (rename), never in place. Kept as bytes: the
// table lives until exit.
constexpr int64_t kSettledNanos = 100'000'000;
constexpr uint32_t kMaxCachedKeys = 64;

struct CachedKey {
  std::string bytes;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified = {};
  timespec changed = {};
  int64_t readAtNanos = 0;
};

struct KeyCache {
  std::mutex lock;
  Hashtable<String, CachedKey> keys;
};

KeyCache& Cache() {
  static KeyCache cache;
  return cache;
}

int64_t Nanos(const timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

int64_t WallClockNanos() {
  timespec now = {};
  (void)clock_gettime(CLOCK_REALTIME, &now);  // cannot fail for this clock
  return Nanos(now);
}

bool SameFile(const CachedKey& cached, const struct stat& info) {
  return cached.device == info.st_dev && cached.inode == info.st_ino && cached.size == info.st_size &&
         Nanos(cached.modified) == Nanos(info.st_mtim) && Nanos(cached.changed) == Nanos(info.st_ctim);
}

// The cached bytes of `path` into `out` when `info` shows the file read then.
bool ReadCachedKey(const String& path, const struct stat& info, Message& out) {
  KeyCache& cache = Cache();
  const std::lock_guard<std::mutex> guard(cache.lock);
  const CachedKey* cached = cache.keys.GetValuePointer(path);
  if (cached == nullptr || !SameFile(*cached, info)) return false;
  if (std::max(Nanos(info.st_mtim), Nanos(info.st_ctim)) + kSettledNanos >= cached->readAtNanos) return false;
  return DecodeMessageBytes(reinterpret_cast<const uint8_t*>(cached->bytes.data()), uint32_t(cached->bytes.size()), out) == 0;
}

void CacheKey(const String& path, const ByteBuffer& bytes, const struct stat& info, int64_t readAtNanos) {
  CachedKey entry;
  entry.bytes.assign(reinterpret_cast<const char*>(bytes.GetBuffer()), bytes.GetNumBytes());
  entry.device = info.st_dev;
  entry.inode = info.st_ino;
  entry.size = info.st_size;
  entry.modified = info.st_mtim;
  entry.changed = info.st_ctim;
  entry.readAtNanos = readAtNanos;
  KeyCache& cache = Cache();
  const std::lock_guard<std::mutex> guard(cache.lock);
  if (cache.keys.GetNumItems() >= kMaxCachedKeys && !cache.keys.ContainsKey(path)) cache.keys.Clear();
  (void)cache.keys.PutValue(path, entry);  // not cached: the next load reads the file
}

// Keys held by HoldRegistryKey, in the order first held. Messages are kept flattened:
// the table lives until exit, past the pools that a message's fields come from.
struct HeldMessage {
  std::string flattened;
  uint64_t generation = 0;  // which hold put it there
};

struct HeldKeys {
  std::mutex lock;
  Hashtable<String, HeldMessage> messages;
  uint64_t holds = 0;
  std::atomic<uint32_t> count{0};
};

HeldKeys& Held() {
  static HeldKeys held;
  return held;
}

void DropHeldKey(const char* keyName) {
  HeldKeys& held = Held();
  if (held.count.load(std::memory_order_acquire) == 0) return;
  const std::lock_guard<std::mutex> guard(held.lock);
  (void)held.messages.RemoveEntry(String(keyName));  // -1: not held
  held.count.store(held.messages.GetNumItems(), std::memory_order_release);
}

// A copy of the held message of `keyName` into `out`; false when none is held.
bool ReadHeldKey(const char* keyName, Message& out) {
  HeldKeys& held = Held();
  if (held.count.load(std::memory_order_acquire) == 0) return false;
  const std::lock_guard<std::mutex> guard(held.lock);
  const HeldMessage* entry = held.messages.GetValuePointer(String(keyName));
  if (entry == nullptr) return false;
  return out.Unflatten(reinterpret_cast<const uint8_t*>(entry->flattened.data()), uint32_t(entry->flattened.size())) == 0;
}

int32_t WriteKey(const char* keyName, const Message& message);

}  // namespace

String GetSettingsFolder(const char* subFolder, bool create) {
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] == '\0' || EnsureSettingsFolder(String(home), false) != 0) return String();
  String folder = JoinSettingsPath(String(home), kSettingsFolderName);
  if (folder.Length() == 0 || EnsureSettingsFolder(folder, create) != 0) return String();
  if (subFolder == nullptr || subFolder[0] == '\0') return folder;
  folder = JoinSettingsPath(folder, subFolder);
  if (folder.Length() == 0 || EnsureSettingsFolder(folder, create) != 0) return String();
  return folder;
}

int32_t LoadMessageFromFile(const char* fileName, Message& out) {
  ByteBuffer bytes;
  if (ReadMessageFile(fileName, &bytes, nullptr) != 0) return -1;
  return DecodeMessageBytes(bytes.GetBuffer(), bytes.GetNumBytes(), out);
}

int32_t SaveMessageToFile(const char* fileName, const Message& message, int32_t level) {
  return WriteReplacing(fileName, message, level, true);
}

namespace {

// Writes a temporary beside `fileName` and renames it over: the name always holds a whole
// file. `sync` makes the new contents durable before the rename, so after a power loss
// the name holds the old file or the new one.
int32_t WriteReplacing(const char* fileName, const Message& message, int32_t level, bool sync) {
  ByteBufferRef bytes = FlattenToNewBuffer(message);
  if (!bytes) return -1;
  if (level > 0) {
    ZlibBlockCodec codec(level);
    const ByteBufferRef compressed = codec.CompressBlock(*bytes, true);
    if (compressed) bytes = compressed;
  }
  const String temporary = TemporaryPathFor(fileName);
  if (temporary.Length() == 0) return -1;
  platform::UniqueDescriptor fd(open(temporary.Cstr(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666));
  if (fd.Get() < 0) return -1;
  const bool written =
      WriteAll(fd.Get(), bytes->GetBuffer(), bytes->GetNumBytes()) == 0 && (!sync || fsync(fd.Get()) == 0);
  const bool closed = close(fd.Release()) == 0;
  if (!written || !closed || rename(temporary.Cstr(), fileName) != 0) {
    (void)unlink(temporary.Cstr());
    return -1;
  }
  return 0;
}

}  // namespace

int32_t SaveMessageToRegistry(const char* keyName, const Message& message) {
  DropHeldKey(keyName);  // older than `message`: never written after it
  return WriteKey(keyName, message);
}

int32_t HoldRegistryKey(const char* keyName, const Message& message) {
  HeldMessage entry;
  entry.flattened.resize(message.FlattenedSize());
  message.Flatten(reinterpret_cast<uint8_t*>(entry.flattened.data()));
  HeldKeys& held = Held();
  const std::lock_guard<std::mutex> guard(held.lock);
  entry.generation = ++held.holds;
  if (held.messages.PutValue(String(keyName), entry) != 0) return -1;
  held.count.store(held.messages.GetNumItems(), std::memory_order_release);
  return 0;
}

bool HasHeldRegistryKeys() { return Held().count.load(std::memory_order_acquire) != 0; }

int32_t WriteHeldRegistryKeys() {
  int32_t result = 0;
  HeldKeys& held = Held();
  while (held.count.load(std::memory_order_acquire) != 0) {
    String key;
    HeldMessage entry;
    {
      const std::lock_guard<std::mutex> guard(held.lock);
      const String* first = held.messages.GetFirstKey();
      if (first == nullptr) break;
      key = *first;
      entry = *held.messages.GetValuePointer(key);
    }
    // Written outside the table's lock, and held until written: loads meanwhile still
    // see it. A key held again meanwhile stays for the next pass.
    Message message;
    if (message.Unflatten(reinterpret_cast<const uint8_t*>(entry.flattened.data()), uint32_t(entry.flattened.size())) != 0 ||
        WriteKey(key.Cstr(), message) != 0) {
      result = -1;
    }
    const std::lock_guard<std::mutex> guard(held.lock);
    const HeldMessage* now = held.messages.GetValuePointer(key);
    if (now != nullptr && now->generation == entry.generation) (void)held.messages.RemoveEntry(key);  // present
    held.count.store(held.messages.GetNumItems(), std::memory_order_release);
  }
  return result;
}

namespace {

int32_t WriteKey(const char* keyName, const Message& message) {
  const char* failedStep = nullptr;
  const String folder = GetSettingsFolder(kRegistryFolderName, true);
  const String path = KeyFilePath(keyName, true);
  if (folder.Length() == 0 || path.Length() == 0) {
    failedStep = "GetSettingsFolder";
  } else {
    const StoreLock lock(folder, true, false);
    if (!lock.IsHeld()) {
      failedStep = "LockAreaReadWrite";
    } else if (WriteReplacing(path.Cstr(), message, 0, false) != 0) {
      // Not synced: a key is a preference, written often from the GUI thread, and the
      // rename alone keeps it whole.
      failedStep = "WriteSettingsFile";
    }
  }
  if (failedStep == nullptr) return 0;
  (void)WriteLogLine(kLogWarning, "SaveMessageToRegistry:  Couldn't save registry key [%s%s], function %s failed!\n",
                     kKeyFilePrefix, keyName, failedStep);
  return -1;
}

}  // namespace

int32_t LoadMessageFromRegistry(const char* keyName, Message& out) {
  if (ReadHeldKey(keyName, out)) return 0;
  // One stat answers for a key never stored, and for one read before and unchanged since.
  const String direct = DirectKeyFilePath(keyName);
  struct stat info;
  if (direct.Length() > 0) {
    if (stat(direct.Cstr(), &info) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return -1;
    } else if (ReadCachedKey(direct, info, out)) {
      return 0;
    }
  }
  const String folder = GetSettingsFolder(kRegistryFolderName, false);
  if (folder.Length() == 0) return -1;
  const StoreLock lock(folder, false, true);
  if (!lock.IsHeld()) return -1;
  const String path = KeyFilePath(keyName, false);
  if (path.Length() == 0) return -1;
  const int64_t readAt = WallClockNanos();
  ByteBuffer bytes;
  if (ReadMessageFile(path.Cstr(), &bytes, &info) != 0 ||
      DecodeMessageBytes(bytes.GetBuffer(), bytes.GetNumBytes(), out) != 0) {
    return -1;
  }
  if (path == direct) CacheKey(path, bytes, info, readAt);
  return 0;
}

}  // namespace msgkit
