// CueProjectAutosave.cpp — keeps the cue server's project in a file of its private folder, written off the server loop.
#include "cued/CueProjectAutosave.h"

#include "cued/CueProjectFile.h"
#include "db/ProjectTreeCheck.h"
#include "msgkit/util/Log.h"
#include "platform/PrivateFolder.h"
#include "platform/UniqueDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

// The most a project file may hold: the incoming body limit of a stream.
constexpr uint64_t kMaxProjectFileBytes = 64ull * 1024 * 1024;

// A single write may take only part of the buffer, so the loop advances by what was taken: of
// 70000 bytes with 65536 written, 4464 remain for the next call. An interrupted call is repeated,
// and a size of zero succeeds without a call.
int32_t WriteAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

// The thread starts in the body, once every member it uses is initialized. The path never changes
// afterwards, so the writer reads it without the mutex.
CueProjectAutosave::CueProjectAutosave(std::string path) : path_(std::move(path)) {
  writer_ = std::thread([this] { Run(); });
}

CueProjectAutosave::~CueProjectAutosave() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  writer_.join();  // writes what is pending first
}

// Only the newest bytes matter: of three projects submitted during one write, the third alone is
// written next. It also supersedes a failed one, because Run looks at the pending bytes before its
// retry copy.
void CueProjectAutosave::Submit(std::vector<uint8_t> bytes) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    pending_ = std::move(bytes);
    hasPending_ = true;
  }
  wake_.notify_all();
}

// A failed project kept for a retry does not hold this up, since it is neither pending nor being
// written, so returning is no proof of success; IsFailing tells.
void CueProjectAutosave::Flush() {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [this] { return !hasPending_ && !writing_; });
}

bool CueProjectAutosave::IsFailing() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return failing_;
}

// Holds the mutex except while writing. A stop with a project pending writes it first; if that
// fails, the next pass skips the wait, because stopping_ is set, and makes one final try.
void CueProjectAutosave::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  std::vector<uint8_t> unwritten;  // the newest project whose write failed
  uint64_t retryMicros = kCueAutosaveFirstRetryMicros;
  while (true) {
    if (failing_) {
      // Space may come back, or the folder be made writable, without any further edit.
      wake_.wait_for(lock, std::chrono::microseconds(retryMicros), [this] { return hasPending_ || stopping_; });
    } else {
      wake_.wait(lock, [this] { return hasPending_ || stopping_; });
    }
    // Taken before the pending flag is cleared below, so a first write during a stop does not
    // count as the final one.
    const bool finalTry = stopping_ && !hasPending_;
    std::vector<uint8_t> bytes;
    if (hasPending_) {
      bytes = std::move(pending_);
      pending_.clear();
      hasPending_ = false;
    } else if (failing_) {
      bytes = std::move(unwritten);  // the retry, or the last try at a stop
    } else {
      return;  // stopping with nothing left
    }
    // Set under the same lock that cleared hasPending_, so Flush cannot see both flags false while
    // a write is still to come.
    writing_ = true;
    // Disk work runs unlocked, so Submit and IsFailing need not wait for a slow sync.
    lock.unlock();
    std::string problem;
    const int32_t result = WriteFile(bytes, &problem);
    lock.lock();
    writing_ = false;
    NoteOutcome(result, problem);
    if (result == 0) {
      unwritten.clear();
      retryMicros = kCueAutosaveFirstRetryMicros;
    } else {
      // Kept for the retry; a newer submission that arrived during the write is taken first and
      // replaces it.
      unwritten = std::move(bytes);
      retryMicros = std::min(retryMicros * 2, kCueAutosaveMaxRetryMicros);
    }
    // Flush waits on the same condition variable as this thread, so its waiters are woken after a
    // failure too.
    wake_.notify_all();
    if (finalTry) {
      if (failing_) {
        (void)WriteLogLine(kLogError, "The last changes to the project are not on disk in [%s]\n", path_.c_str());
      }
      return;
    }
  }
}

// Called with the mutex held. The problem text includes the system's error text, so a full disk
// that turns read-only is logged again, while the same failure repeated is not.
void CueProjectAutosave::NoteOutcome(int32_t result, const std::string& problem) {
  if (result == 0) {
    if (failing_) (void)WriteLogLine(kLogWarning, "The project is on disk again in [%s]\n", path_.c_str());
    failing_ = false;
    lastProblem_.clear();
    return;
  }
  if (!failing_ || problem != lastProblem_) {
    (void)WriteLogLine(kLogError, "%s; the project is not on disk, trying again every few seconds\n", problem.c_str());
  }
  failing_ = true;
  lastProblem_ = problem;
}

int32_t CueProjectAutosave::WriteFile(const std::vector<uint8_t>& bytes, std::string* problem) const {
  const std::string temporary = path_ + ".tmp";
  // Reads errno, so it must run before the unlink calls below, which could change it.
  const auto failed = [problem](const char* what, const std::string& where) {
    *problem = std::string(what) + " [" + where + "]: " + strerror(errno);
    return -1;
  };
  {
    // Truncation discards what an interrupted write left behind. The inner scope closes the
    // descriptor before the rename.
    const platform::UniqueDescriptor fd(
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
    if (fd.Get() < 0) return failed("Couldn't write the project to", temporary);
    // The data must be synced before the rename, or a power loss could leave the final name on
    // incomplete contents.
    if (WriteAll(fd.Get(), bytes.data(), bytes.size()) != 0 || fsync(fd.Get()) != 0) {
      const int32_t status = failed("Couldn't write the project to", temporary);
      (void)unlink(temporary.c_str());  // a partial file would only take the space back from the retry
      return status;
    }
  }
  if (rename(temporary.c_str(), path_.c_str()) != 0) {
    const int32_t status = failed("Couldn't replace the project file", path_);
    (void)unlink(temporary.c_str());
    return status;
  }
  // The rename itself lasts only once the folder is synced.
  const size_t slash = path_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : path_.substr(0, slash);
  const platform::UniqueDescriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() >= 0) (void)fsync(dir.Get());  // a failed folder sync still leaves a whole file
  return 0;
}

int32_t CueProjectAutosave::Load(const std::string& path, Message& out) {
  const platform::UniqueDescriptor fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.Get() < 0) {
    // A missing file is the normal first start and is not logged. Other open failures return -1
    // and leave the file in place.
    if (errno == ENOENT) return 1;
    (void)WriteLogLine(kLogError, "Couldn't open the saved project [%s]: %s\n", path.c_str(), strerror(errno));
    return -1;
  }
  const char* problem = nullptr;
  struct stat info;
  std::vector<uint8_t> bytes;
  MessageRef file = ObtainMessageFromPool(0);
  MessageRef project;
  // Checks the opened descriptor rather than the path, so the file examined is the one read.
  if (fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    problem = "not a regular file";
  } else if (static_cast<uint64_t>(info.st_size) > kMaxProjectFileBytes) {
    problem = "larger than the limit of 64 MiB";
  } else {
    // The limit checked above keeps this allocation bounded and lets the size fit the 32-bit
    // length Unflatten takes.
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = read(fd.Get(), bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      // Zero means the file ended before its reported size; the count comparison below then
      // rejects it.
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got != bytes.size()) {
      problem = "short read";
    } else if (!file || file->Unflatten(bytes.data(), static_cast<uint32_t>(bytes.size())) != 0) {
      problem = "not a flattened Message";
    } else if (!(project = ProjectFromFileMessage(*file))) {
      problem = "no project in it";
    } else {
      problem = FindProjectTreeFault(*project, 0);  // loaded, it would replace the default project with nothing
    }
  }
  if (problem == nullptr) {
    // Reached only after every check passed, so a failed load leaves the caller's Message
    // untouched.
    out = *project;
    return 0;
  }
  // Moving the file aside keeps the next autosave from overwriting it.
  const std::string aside = path + ".unreadable";
  (void)WriteLogLine(kLogError, "The saved project [%s] is unreadable (%s); starting with the default project, the file "
                     "moved to [%s]\n", path.c_str(), problem, aside.c_str());
  (void)rename(path.c_str(), aside.c_str());  // a failed move leaves it to be overwritten
  return -1;
}

std::string CueAutosavePath(uint32_t instance) {
  char folder[PATH_MAX];
  if (platform::PrivateInstanceFolder(instance, folder, sizeof(folder)) != 0) {
    (void)WriteLogLine(kLogError, "No private folder for instance %u (%s): the project is not kept on disk\n",
                       static_cast<unsigned>(instance), strerror(errno));
    return std::string();
  }
  return std::string(folder) + "/" + kCueAutosaveFileName;
}

}  // namespace msgkit
