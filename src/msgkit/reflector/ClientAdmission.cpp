// ClientAdmission.cpp — which peers the listening factories of this process admit.
#include "msgkit/reflector/ClientAdmission.h"

#include "msgkit/message/Message.h"
#include "msgkit/system/ProcessMutex.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"

#include <atomic>

namespace msgkit {

namespace {
// Written at start-up; the lock only guards the handle copy against a late change.
AllowedClientTableRef& InstalledTable() {
  // Built on the first call, so it is ready even for a caller that runs during static
  // initialisation.
  static AllowedClientTableRef table;
  return table;
}
std::atomic<bool> admitAllWithoutTable{false};

class GlobalLockGuard {
 public:
  GlobalLockGuard() : mutex_(GlobalMutex()) {
    // Left null when there is no mutex or Acquire fails, so the destructor releases only a lock
    // that was taken.
    if (mutex_ != nullptr && mutex_->Acquire() != 0) mutex_ = nullptr;
  }
  ~GlobalLockGuard() {
    if (mutex_ != nullptr) (void)mutex_->Release();  // nothing to do about a failed release
  }
  GlobalLockGuard(const GlobalLockGuard&) = delete;
  GlobalLockGuard& operator=(const GlobalLockGuard&) = delete;

 private:
  ProcessMutex* mutex_;
};

constexpr uint32_t kLoopbackNet = 0x7F000000;
constexpr uint32_t kLoopbackMask = 0xFF000000;
}  // namespace

void SetAllowedClientTable(const AllowedClientTableRef& table) {
  GlobalLockGuard lock;
  InstalledTable() = table;
}

AllowedClientTableRef GetAllowedClientTable() {
  GlobalLockGuard lock;
  // The returned reference is made before the guard is destroyed, so the copy happens under the
  // lock.
  return InstalledTable();
}

void SetAdmitAllClientsWithoutTable(bool admitAll) { admitAllWithoutTable.store(admitAll); }

bool GetAdmitAllClientsWithoutTable() { return admitAllWithoutTable.load(); }

bool ApplyPublicOption(const Message& args) {
  const bool open = args.HasField("public");
  // Stored in both cases: arguments without "public" switch off a setting made earlier.
  SetAdmitAllClientsWithoutTable(open);
  if (open) {
    WriteLogLine(kLogWarning, "Public mode: without an allowed-client table every peer is admitted.\n");
  }
  return open;
}

bool IsClientAdmitted(uint32_t ip) {
  if (ip == 0) return false;
  const AllowedClientTableRef table = GetAllowedClientTable();
  // An installed table has the last word: it can refuse a loopback peer, and the public option is
  // not consulted.
  if (table) return table->IsClientAllowed(ip);
  if (admitAllWithoutTable.load()) return true;
  return (ip & kLoopbackMask) == kLoopbackNet;
}

MessageRef ParseDaemonArguments(int32_t argc, char** argv) {
  MessageRef args = ObtainMessageFromPool(0);
  // The null test comes first because the parser is handed *args.
  if (!args || ParseArgumentsIntoMessage(argc, argv, *args) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return MessageRef();
  }
  ApplyStandardArguments(*args);
  (void)ApplyPublicOption(*args);
  return args;
}

}  // namespace msgkit
