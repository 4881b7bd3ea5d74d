// TapxBatchFileNameTest.cpp — proposed and completed batch file names, and the paths refused before sending.
#include "tapxd/TapxBatchFileName.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

// Checks two functions that deal with batch file names. ProposeBatchFileName turns a track label
// into a suggested name, and CompleteBatchFileName turns typed text plus the track's current name
// into a path. The second returns 0 and fills the path, or returns -1 and fills a reason. Both
// take the extension from this shared constant.
const QString kBat = QString::fromLatin1(kBatchFileExtension);

TEST(TapxBatchFileNameTest, ProposesTheLabelWithTheExtension) {
  // An existing extension such as .wav is kept and .bat goes after it, while a label that already
  // ends in .bat is returned as it is.
  EXPECT_EQ(ProposeBatchFileName(QStringLiteral("clips/take1.wav"), kBat), QStringLiteral("clips/take1.wav.bat"));
  EXPECT_EQ(ProposeBatchFileName(QStringLiteral("clips/run.bat"), kBat), QStringLiteral("clips/run.bat"));
  EXPECT_EQ(ProposeBatchFileName(QStringLiteral("Region"), kBat), QStringLiteral("Region.bat"));
}

TEST(TapxBatchFileNameTest, CompletesTheEntryInTheTracksFolder) {
  struct Case {
    const char* text;
    const char* trackName;
    const char* path;
  };
  // A bare name takes its folder from the track: "run" beside clips/take1.wav.bat gives
  // clips/run.bat. Text with its own folder ignores the track's. Dots inside a name, as in
  // new..name, are no step to a parent folder.
  const Case cases[] = {
      {"run", "clips/take1.wav.bat", "clips/run.bat"},
      {"run.bat", "clips/take1.wav.bat", "clips/run.bat"},
      {"other/run.bat", "clips/take1.wav.bat", "other/run.bat"},
      {"  run \t", "clips/take1.wav.bat", "clips/run.bat"},
      {"run", "take1.wav.bat", "run.bat"},
      {"run", "a/b/take1.wav.bat", "a/b/run.bat"},
      {"new..name", "clips/t.bat", "clips/new..name.bat"},
  };
  for (const Case& c : cases) {
    QString path;
    QString reason;
    ASSERT_EQ(CompleteBatchFileName(QString::fromUtf8(c.text), QString::fromUtf8(c.trackName), kBat, path, reason), 0)
        << c.text << ": " << reason.toStdString();
    EXPECT_EQ(path.toStdString(), c.path) << c.text;
  }
}

TEST(TapxBatchFileNameTest, RefusesEmptyAbsoluteAndEscapingPaths) {
  struct Case {
    const char* text;
    const char* reasonNames;
  };
  // The climb is judged over the whole path: clips/../../run enters one folder but leaves two, so
  // it ends above the start.
  const Case cases[] = {
      {"", "empty"},
      {"   ", "empty"},
      {"/etc/run.bat", "/etc/run.bat"},
      {"clips\\run.bat", "clips\\run.bat"},
      {"../run.bat", "../run.bat"},
      {"clips/../../run", "clips/../../run"},
      {"..", ".."},
  };
  for (const Case& c : cases) {
    // The preset value shows that a refusal leaves the caller's path unwritten.
    QString path = QStringLiteral("untouched");
    QString reason;
    EXPECT_EQ(CompleteBatchFileName(QString::fromUtf8(c.text), QStringLiteral("clips/t.bat"), kBat, path, reason), -1)
        << c.text;
    EXPECT_EQ(path, QStringLiteral("untouched")) << c.text;
    EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reasonNames))) << c.text << ": " << reason.toStdString();
  }
}

}  // namespace
}  // namespace msgkit
