// EQUserTraceFileTest.cpp — trace text parsing and the refusal of files that are not traces.
#include "windows/mixing/EQUserTraceFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace msgkit {
namespace {

// Collects the points of one text in a new vector, so nothing from an earlier row can leak into a
// result. The size is passed along with the data, so a NUL inside the text reaches the parser
// instead of ending the input early.
std::vector<EQTracePoint> Parse(const std::string& text) {
  std::vector<EQTracePoint> points;
  ParseUserTraceText(text.data(), text.size(), points);
  return points;
}

TEST(EQUserTraceFileTest, ParsesTheFirstTwoTokensOfEachLine) {
  struct Row {
    const char* name;
    std::string text;
    std::vector<std::pair<float, float>> points;
  };
  // A line needs two tokens to give a point. "1000\t-3.5" is a single token, since a tab doesn't
  // separate, yet "100,\t-2" gives -2 because the tab merely leads the second token. Words still
  // count as tokens, so "freq, gain" yields the point (0, 0) instead of being skipped. The NUL row
  // passes its length of 13, as the string would otherwise stop at the NUL.
  const Row rows[] = {
      {"comma, semicolon, word and comment", "1000,-3.5;word # c\n", {{1000.0f, -3.5f}}},
      {"comment line", "# 1000, 2\n", {}},
      {"single number", "1000\n", {}},
      {"tab is no separator", "1000\t-3.5\n", {}},
      {"runs of separators and leading ones", " ;, 20 ,, ;6\n", {{20.0f, 6.0f}}},
      {"line end stays on the last token", "50 1.5\r\n", {{50.0f, 1.5f}}},
      {"no final line end", "80;2", {{80.0f, 2.0f}}},
      {"tab before a number", "100,\t-2\n", {{100.0f, -2.0f}}},
      {"words read as zero", "freq, gain\n", {{0.0f, 0.0f}}},
      {"plus sign and exponent", "+1e3 -1.5e0\n", {{1000.0f, -1.5f}}},
      {"file order kept, nothing sorted", "200 1\n100 2\n", {{200.0f, 1.0f}, {100.0f, 2.0f}}},
      {"empty lines", "\n\n\n", {}},
      {"comment right after the first token", "1000#,3\n", {}},
      {"NUL ends the line", std::string("10\0 20\n30 40\n", 13), {{30.0f, 40.0f}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::vector<EQTracePoint> points = Parse(row.text);
    // The size check must be fatal: the loop below runs over the parsed points and indexes the
    // expected ones with the same i.
    ASSERT_EQ(points.size(), row.points.size());
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_FLOAT_EQ(points[i].x, row.points[i].first);
      EXPECT_FLOAT_EQ(points[i].y, row.points[i].second);
    }
  }
}

TEST(EQUserTraceFileTest, ReadsLongLinesIn255CharacterPieces) {
  // 251 blanks, then "1 2 3 4": the first piece ends after "1 2 " (255 characters), the
  // second holds "3 4\n" and gives its own point.
  const std::string text = std::string(251, ' ') + "1 2 3 4\n";
  // The text has 251 + 8 = 259 characters, which leaves 4 for the second piece. Read as one line
  // it would give the single point (1, 2), with 3 and 4 dropped as surplus tokens.
  const std::vector<EQTracePoint> points = Parse(text);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_FLOAT_EQ(points[0].x, 1.0f);
  EXPECT_FLOAT_EQ(points[0].y, 2.0f);
  EXPECT_FLOAT_EQ(points[1].x, 3.0f);
  EXPECT_FLOAT_EQ(points[1].y, 4.0f);
}

TEST(EQUserTraceFileTest, LoadsARegularFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = dir.filePath("trace.csv").toStdString();
  const std::string text = "# measured\n20,-1\n1000,-3.5;x\n";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  close(fd);
  // The vector starts with a stale point, so a size of 2 after loading shows that the old content
  // was replaced; appending would give 3.
  std::vector<EQTracePoint> points{{9.0f, 9.0f}};
  ASSERT_EQ(LoadUserTraceFile(path.c_str(), points), 0);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_FLOAT_EQ(points[1].x, 1000.0f);
  EXPECT_FLOAT_EQ(points[1].y, -3.5f);
}

// Each row is a path a layout from the cue server could name; none may hang or be read.
TEST(EQUserTraceFileTest, RefusesPathsThatAreNotSmallRegularFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string fifo = dir.filePath("pipe.csv").toStdString();
  // A plain open for reading blocks on a pipe until some writer opens it, so this row would stall
  // the test if the loader simply opened and waited.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir.filePath("big.csv").toStdString();
  const int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(kMaxUserTraceFileBytes) + 1), 0);  // sparse: costs no disk
  close(fd);
  const struct {
    const char* name;
    std::string path;
  } rows[] = {
      {"endless device", "/dev/zero"},
      {"pipe without writer", fifo},
      {"folder", dir.path().toStdString()},
      {"larger than the cap", big},
      {"missing", dir.filePath("missing.csv").toStdString()},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<EQTracePoint> points;
    // A refusal has two parts: the result is -1 and the vector, new for each row, stays empty.
    EXPECT_EQ(LoadUserTraceFile(row.path.c_str(), points), -1);
    EXPECT_TRUE(points.empty());
  }
}

}  // namespace
}  // namespace msgkit
