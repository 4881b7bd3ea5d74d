// LauncherUtilityCommandsTest.cpp — trace lines from a checkpoint ring, the mem line, waitforprocs and the command words.
#include "zebcpxd/LauncherUtilityCommands.h"

#include "support/LogCapture.h"
#include "zebcpxd/DaemonTable.h"
#include "zebcpxd/ExecutionTraceRing.h"
#include "zebcpxd/ZebcpxdTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace msgkit {
namespace {

using zebcpxd_test::ScopedInstanceKey;

std::string TraceLine(const char* name, uint32_t pid, const uint32_t* ring) {
  char line[256];
  // The string is built from the returned length because never-written words put zero bytes into
  // the line; reading it as a C string would cut it there.
  const size_t length = FormatTraceLine(name, pid, ring, line, sizeof(line));
  return std::string(line, length);
}

// A never-written word: a blank, two zero bytes, five zeros.
const std::string kNever = std::string(" \0\0" "00000", 8);

TEST(LauncherUtilityCommandsTest, TraceShowsTheNewestCheckpointsFirstAfterThreeOnAFreshRing) {
  uint32_t ring[kTraceRingWords] = {};
  SetExecutionTraceRing(ring);
  TraceCheckpoint(kTraceCheckpointMark | 10);
  TraceCheckpoint(kTraceCheckpointMark | 20);
  TraceCheckpoint(kTraceCheckpointMark | 30);
  // The ring is a local array, so it is unregistered before it goes out of scope.
  SetExecutionTraceRing(nullptr);
  // "tkd #4242 (@3)" has 14 characters and gets 8 blanks. The 3 is the ring position where the
  // next checkpoint would go.
  std::string expected = "tkd #4242 (@3)        ";  // padded to 22 columns
  expected += " ..00030 ..00020 ..00010";
  // The line shows nine words: the three written above and six that are still zero.
  for (int i = 0; i < 6; ++i) expected += kNever;
  EXPECT_EQ(TraceLine("tkd", 4242, ring), expected);
}

TEST(LauncherUtilityCommandsTest, TraceWrapsAroundTheRing) {
  uint32_t ring[kTraceRingWords] = {};
  SetExecutionTraceRing(ring);
  // Checkpoints 1 to 10 fill words 0 to 9, then 11 and 12 overwrite words 0 and 1. The marker
  // lands on word 2, replacing checkpoint 3, so the line runs from 12 down to 4. Its prefix is 23
  // characters long and so gets no padding.
  for (uint32_t line = 1; line <= 12; ++line) TraceCheckpoint(kTraceCheckpointMark | line);
  SetExecutionTraceRing(nullptr);
  EXPECT_EQ(ring[2], kTraceNextWordMarker);
  EXPECT_EQ(TraceLine("zarudoduvo", 123456, ring),
            "zarudoduvo #123456 (@2) ..00012 ..00011 ..00010 ..00009 ..00008 ..00007 ..00006 ..00005 ..00004");
}

TEST(LauncherUtilityCommandsTest, TraceOfARingWithoutMarkerStartsAtPositionZero) {
  // The upper two bytes print as characters and the lower two as a decimal number: 0x41420102
  // becomes "AB" and 258. Word 0 is treated as the marker's place, so its 00001 is not shown.
  const uint32_t ring[kTraceRingWords] = {0x2E2E0001, 0x2E2E0002, 0x2E2E0003, 0x2E2E0004, 0x2E2E0005,
                                          0x2E2E0006, 0x2E2E0007, 0x2E2E0008, 0x2E2E0009, 0x41420102};
  EXPECT_EQ(TraceLine("cued", 0, ring),
            "cued #0 (@0)           AB00258 ..00009 ..00008 ..00007 ..00006 ..00005 ..00004 ..00003 ..00002");
}

TEST(LauncherUtilityCommandsTest, MemLineShowsEachKindInMegabytesAndTheTotalAgainstTheLimit) {
  // 104858 bytes round to 0.1 MB, and the sum 1677722 gives 1.6. The free value passed in equals
  // the limit minus that sum: 4194304 - 1677722 = 2516582, or 2.4.
  const uint32_t usage[kNumDaemonKinds] = {0, 1048576, 524288, 0, 104858, 0};
  EXPECT_STREQ(FormatMemoryLine(usage, 4 * 1048576, 2516582).Cstr(),
               "ze:0.0 ra:1.0 cu:0.5 tk:0.0 za:0.1 ta:0.0 | ttl:1.6/4.0 free:2.4\n");
}

TEST(LauncherUtilityCommandsTest, WaitForProcsReturnsOnceTheNamedDaemonsAreRegistered) {
  const ScopedInstanceKey key("Cmd");
  // Registering this process's own, live pid before the command runs means the wait is already
  // satisfied when it starts.
  ASSERT_EQ(RegisterDaemonProcess(key.Key(), kDaemonKindCued, getpid()), 0);
  MessageRef options = ObtainMessageFromPool(0);
  ASSERT_EQ(options->AppendString("cued", ""), 0);
  msgkit_test::LogCapture log(kLogInfo);
  EXPECT_EQ(RunWaitForProcsCommand(*options, key.Key()), 0);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[0].find("Waiting for all of the following daemon processes to register: cued"), std::string::npos);
  EXPECT_NE(log.lines[1].find("All necessary daemons are registered, so I'm done waiting."), std::string::npos);
}

TEST(LauncherUtilityCommandsTest, RecognisesOnlyItsWordsAfterTheLastSlash) {
  const ScopedInstanceKey key("Cmd");
  MessageRef options = ObtainMessageFromPool(0);
  msgkit_test::LogCapture log(kLogInfo);
  // The folder part is ignored, but the word itself must match whole: one extra letter is enough
  // to be refused.
  EXPECT_EQ(RunLauncherUtilityCommand("/usr/local/bin/listallowedclients", *options, key.Key(), 0xFFFFFFFFu), 0);
  EXPECT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(RunLauncherUtilityCommand("port=14001", *options, key.Key(), 0xFFFFFFFFu), -1);
  EXPECT_EQ(RunLauncherUtilityCommand("listallowedclientsx", *options, key.Key(), 0xFFFFFFFFu), -1);
  EXPECT_EQ(RunLauncherUtilityCommand(nullptr, *options, key.Key(), 0xFFFFFFFFu), -1);
  // Still one line, so the three refused calls, including the null one, logged nothing.
  EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
}  // namespace msgkit
