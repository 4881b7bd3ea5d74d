// DaemonTableTest.cpp — kind names, the 264-byte table, registration, and stopping only verified daemons.
#include "zebcpxd/DaemonTable.h"

#include "platform/ChildProcess.h"
#include "zebcpxd/ZebcpxdTestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace msgkit {
namespace {

using zebcpxd_test::AreaBytes;
using zebcpxd_test::ScopedInstanceKey;
using zebcpxd_test::WordAt;
using zebcpxd_test::WriteWords;

// Checks the daemon table through its library calls and through the raw bytes of two shared areas.
// Area _pids2 keeps a 44-byte record per kind, starting with the process ID; _pids2_owners keeps a
// 32-byte identity per kind, which must match before a process is signalled. The stopping tests
// register real sleeping children, sometimes alter an identity, then look at the counts, the
// children and the cleared records.
TEST(DaemonTableTest, FindsTheFirstDaemonNameAnywhereInAText) {
  struct Row {
    const char* text;
    int32_t kind;
  };
  const Row rows[] = {
      {"zebtcpcomd", 0},       {"/usr/bin/ravozo", 1}, {"xravozoy", 1}, {"cued", 2},         {"tkd", 3},
      {"zarudoduvo", 4},       {"tapxd", 5},           {"cued_ravozo", 1},  // kind order, not text order
      {"mixerd", -1},          {"zebzizirer", -1},     {"port=14001", -1},  {"", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(DaemonKindFromName(row.text), row.kind);
  }
  EXPECT_EQ(DaemonKindFromName(nullptr), -1);
  EXPECT_STREQ(DaemonKindName(4), "zarudoduvo");
  // Kinds run from 0 to 5 (264 / 44 = 6 records), so 6 is the first number past the end.
  EXPECT_EQ(DaemonKindName(6), nullptr);
  EXPECT_EQ(DaemonKindName(-1), nullptr);
}

TEST(DaemonTableTest, RegistersTheProcessIdInItsKindsRecord) {
  const ScopedInstanceKey key("Tab");
  // Four different bytes make the byte order visible: 04 03 02 01 at offsets 88 to 91. The ID lies
  // above Linux's limit of 4194304, so registering must succeed without a live process behind it.
  ASSERT_EQ(RegisterDaemonProcess(key.Key(), kDaemonKindCued, 0x01020304), 0);
  const std::vector<uint8_t> table = AreaBytes(key.Area("_pids2"));
  ASSERT_EQ(table.size(), 264u);
  EXPECT_EQ(table[88], 0x04);  // record 2 starts at 2 x 44, little-endian
  EXPECT_EQ(table[91], 0x01);
  for (size_t i = 0; i < table.size(); ++i) {
    if (i < 88 || i >= 92) {
      ASSERT_EQ(table[i], 0) << "byte " << i;
    }
  }
  uint32_t pids[kNumDaemonKinds] = {};
  ASSERT_EQ(ReadRegisteredDaemonPids(key.Key(), pids), 0);
  EXPECT_EQ(pids[kDaemonKindCued], 0x01020304u);
}

TEST(DaemonTableTest, UnregisteringClearsOnlyARecordThatStillNamesTheProcess) {
  const ScopedInstanceKey key("Tab");
  ASSERT_EQ(RegisterDaemonProcess(key.Key(), kDaemonKindTkd, getpid()), 0);
  // Fills the second word of tkd's record (offset 136), so that the last check can tell a cleared
  // record from one that lost only its process ID.
  ASSERT_TRUE(WriteWords(key.Area("_pids2"), 264, 3 * 44 + 4, {0x2E2E0010}));  // a checkpoint
  UnregisterDaemonProcess(key.Key(), kDaemonKindTkd, getpid() + 1);
  EXPECT_EQ(WordAt(AreaBytes(key.Area("_pids2")), 3 * 44), uint32_t(getpid()));
  UnregisterDaemonProcess(key.Key(), kDaemonKindTkd, getpid());
  EXPECT_EQ(WordAt(AreaBytes(key.Area("_pids2")), 3 * 44), 0u);
  EXPECT_EQ(WordAt(AreaBytes(key.Area("_pids2")), 3 * 44 + 4), 0u);
}

// A long-running child the test owns and reaps.
class Sleeper {
 public:
  Sleeper() {
    const char* argv[] = {"/bin/sleep", "60", nullptr};
    // ASSERT cannot be used in a constructor, so a failed start is recorded and the test goes on.
    EXPECT_EQ(child_.Start(argv, platform::ChildStdio()), 0);
  }
  [[nodiscard]] pid_t Pid() const { return child_.Pid(); }
  [[nodiscard]] bool IsRunning() const { return !child_.HasEnded(); }
  /// The signal that ended it, 0 for a normal exit, -1 on a wait failure.
  int EndingSignal() {
    int status = 0;
    if (child_.Wait(&status, 10'000'000) != 0) return -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

 private:
  // Ends and reaps a child that is still running when the Sleeper goes out of scope; Sleeper has
  // no destructor of its own.
  platform::ChildProcess child_;
};

TEST(DaemonTableTest, StopsARegisteredDaemonThatIsStillTheProcessThatRegistered) {
  const ScopedInstanceKey key("Tab");
  Sleeper daemon;
  ASSERT_EQ(RegisterDaemonProcess(key.Key(), kDaemonKindZarudoduvo, daemon.Pid()), 0);
  DaemonStopCounts counts;
  // The test waits for the child only afterwards, in EndingSignal, so this call has to succeed
  // before the test has collected the exit status.
  ASSERT_EQ(StopRegisteredDaemons(key.Key(), 10'000'000, &counts), 0);
  EXPECT_EQ(counts.stopped, 1u);
  EXPECT_EQ(counts.failed, 0u);
  EXPECT_EQ(daemon.EndingSignal(), SIGTERM);
  EXPECT_EQ(WordAt(AreaBytes(key.Area("_pids2")), 4 * 44), 0u);
}

TEST(DaemonTableTest, NeverSignalsAProcessThatOnlyReusesARecordedId) {
  struct Row {
    const char* name;
    bool recordIdentity;
    uint32_t startTicksDelta;
  };
  const Row rows[] = {
      {"StartTimeDiffers", true, 1},       // the id was reused by a later process
      {"NoIdentityRecorded", false, 0},    // nothing to verify against
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ScopedInstanceKey key("Tab");
    Sleeper stranger;
    ASSERT_EQ(RegisterDaemonProcess(key.Key(), kDaemonKindRavozo, stranger.Pid()), 0);
    const std::vector<uint8_t> owners = AreaBytes(key.Area("_pids2_owners"));
    const uint32_t ticksLow = WordAt(owners, 32 + 8);
    // Rewrites the first three words of ravozo's identity (1 x 32): process ID, zero, low start
    // ticks. The first row keeps the ID and moves the ticks by one; the second zeroes the ID and
    // keeps the ticks, so each row breaks one thing.
    ASSERT_TRUE(WriteWords(key.Area("_pids2_owners"), 192, 32,
                           {row.recordIdentity ? uint32_t(stranger.Pid()) : 0u, 0, ticksLow + row.startTicksDelta}));
    DaemonStopCounts counts;
    ASSERT_EQ(StopRegisteredDaemons(key.Key(), 10'000'000, &counts), 0);
    EXPECT_EQ(counts.stale, 1u);
    EXPECT_EQ(counts.stopped, 0u);
    EXPECT_TRUE(stranger.IsRunning());
    EXPECT_EQ(WordAt(AreaBytes(key.Area("_pids2")), 44), 0u);  // the stale record is gone
  }
}

TEST(DaemonTableTest, ClearsTheRecordOfADaemonThatHasEnded) {
  const ScopedInstanceKey key("Tab");
  pid_t ended = 0;
  {
    Sleeper gone;
    ended = gone.Pid();
    // Registered while alive, so the identity is genuine and only the process's end makes the
    // record stale.
    ASSERT_EQ(RegisterDaemonProcess(key.Key(), kDaemonKindCued, ended), 0);
  }  // killed and reaped
  DaemonStopCounts counts;
  ASSERT_EQ(StopRegisteredDaemons(key.Key(), 10'000'000, &counts), 0);
  EXPECT_EQ(counts.stale, 1u);
  EXPECT_EQ(WordAt(AreaBytes(key.Area("_pids2")), 2 * 44), 0u);
}

TEST(DaemonTableTest, KillLocalMasterDaemonsKillsOnlyVerifiedMastersOfItsInstance) {
  const ScopedInstanceKey key("Tab");
  // The call takes no key: it works on the process-wide one set below, so this holds only while no
  // earlier test has left one set.
  EXPECT_EQ(KillLocalMasterDaemons(), 0u);  // no instance known yet
  SetLauncherInstanceKey(key.Key());
  Sleeper cued;
  Sleeper frameLink;  // kind 0 is never a "master" to kill
  Sleeper stranger;
  ASSERT_EQ(RegisterDaemonProcess(key.Key(), kDaemonKindCued, cued.Pid()), 0);
  ASSERT_EQ(RegisterDaemonProcess(key.Key(), kDaemonKindZebtcpcomd, frameLink.Pid()), 0);
  ASSERT_EQ(RegisterDaemonProcess(key.Key(), kDaemonKindTkd, stranger.Pid()), 0);
  ASSERT_TRUE(WriteWords(key.Area("_pids2_owners"), 192, 3 * 32, {0}));  // tkd's identity unknown
  // Only cued counts. tkd's process is spared, yet its unverifiable record is cleared like a stale
  // one, while the frame link keeps both process and record.
  EXPECT_EQ(KillLocalMasterDaemons(), 1u);
  EXPECT_EQ(cued.EndingSignal(), SIGKILL);
  EXPECT_TRUE(frameLink.IsRunning());
  EXPECT_TRUE(stranger.IsRunning());
  const std::vector<uint8_t> table = AreaBytes(key.Area("_pids2"));
  EXPECT_EQ(WordAt(table, 2 * 44), 0u);
  EXPECT_EQ(WordAt(table, 3 * 44), 0u);
  EXPECT_EQ(WordAt(table, 0), uint32_t(frameLink.Pid()));
  // The launcher key outlives the test; resetting it keeps a repeated run's first check valid.
  SetLauncherInstanceKey(String());
}

}  // namespace
}  // namespace msgkit
