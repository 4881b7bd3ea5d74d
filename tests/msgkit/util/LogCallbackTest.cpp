// LogCallbackTest.cpp — line assembly of LogLineCallback: joins, splits, cuts, flushes.
#include "msgkit/util/LogCallback.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// One finished line as the sink received it. The defaulted equality lets a test compare whole
// vectors, which checks time, level, text, line count and order together.
struct Line {
  int64_t time;
  int32_t level;
  std::string text;
  bool operator==(const Line&) const = default;
};

void PrintTo(const Line& line, std::ostream* out) {
  *out << "{" << line.time << ", " << line.level << ", \"" << line.text << "\"}";
}

class RecordingLineCallback : public LogLineCallback {
 public:
  void ReceiveLogLine(int64_t timeSeconds, int32_t level, const char* line) override {
    // The text is copied into a std::string, so the record does not depend on how long the pointer
    // stays valid.
    lines.push_back({timeSeconds, level, line});
  }
  // Offers one message as the dispatcher does.
  void Offer(int64_t timeSeconds, int32_t level, const char* format, ...)
      __attribute__((format(printf, 4, 5))) {
    va_list args;
    va_start(args, format);
    ReceiveLogMessage(timeSeconds, level, format, args);
    va_end(args);
  }
  std::vector<Line> lines;
};

TEST(LogLineCallbackTest, JoinsTextAcrossCallsWithTimeAndLevelOfCompletingCall) {
  RecordingLineCallback sink;
  sink.Offer(100, kLogInfo, "Loaded %i cues", 12);
  EXPECT_TRUE(sink.lines.empty());
  sink.Offer(101, kLogWarning, " from %s\n", "show.cue");
  EXPECT_EQ(sink.lines, (std::vector<Line>{{101, kLogWarning, "Loaded 12 cues from show.cue"}}));
}

TEST(LogLineCallbackTest, SplitsAtEveryNewlineAndFlushesTheRest) {
  RecordingLineCallback sink;
  sink.Offer(5, kLogDebug, "one\n\ntwo\nthr");
  EXPECT_EQ(sink.lines, (std::vector<Line>{{5, kLogDebug, "one"}, {5, kLogDebug, ""},
                                           {5, kLogDebug, "two"}}));
  // "thr" is pending from time 5 at debug level and "ee" ends without a newline, so only the flush
  // delivers "three". It carries time 6 and error, those of the last text added, not of the first.
  sink.Offer(6, kLogError, "ee");
  sink.FlushLog();
  EXPECT_EQ(sink.lines.back(), (Line{6, kLogError, "three"}));
  const size_t count = sink.lines.size();
  sink.FlushLog();  // nothing pending: no call
  EXPECT_EQ(sink.lines.size(), count);
}

TEST(LogLineCallbackTest, CutsOverlongTextAt2047CharactersAndStartsAfresh) {
  struct Row {
    const char* name;
    std::string pending;  // text offered first, without newline
    std::string text;     // then this
    std::string expected;
  };
  // LongLine loses its last 953 characters: they do not come back as a second line.
  // PendingPlusLong has no newline, so the cut itself delivers the line, with 2 pending + 2045 new
  // = 2047 characters. In ExactlyFullThenNewline the full buffer waits for the newline and must
  // not yield an extra empty line.
  const Row rows[] = {
      {"LongLine", "", std::string(3000, 'x') + "\n", std::string(2047, 'x')},
      {"PendingPlusLong", "ab", std::string(3000, 'x'), "ab" + std::string(2045, 'x')},
      {"ExactlyFullThenNewline", std::string(2047, 'x'), "\n", std::string(2047, 'x')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingLineCallback sink;
    if (!row.pending.empty()) sink.Offer(1, kLogInfo, "%s", row.pending.c_str());
    sink.Offer(2, kLogInfo, "%s", row.text.c_str());
    // Fatal on a mismatch, because the next check indexes the first line.
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].text, row.expected);
    sink.Offer(3, kLogInfo, "next\n");  // the buffer was emptied by the cut
    ASSERT_EQ(sink.lines.size(), 2u);
    EXPECT_EQ(sink.lines[1].text, "next");
  }
}

TEST(LogLineCallbackTest, TextFillingBufferExactlyStaysPending) {
  RecordingLineCallback sink;
  sink.Offer(1, kLogInfo, "%s", std::string(2046, 'y').c_str());
  sink.Offer(1, kLogInfo, "z");  // 2047 characters: fits, not cut
  EXPECT_TRUE(sink.lines.empty());
  sink.FlushLog();
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_EQ(sink.lines[0].text, std::string(2046, 'y') + "z");
}

}  // namespace
}  // namespace msgkit
