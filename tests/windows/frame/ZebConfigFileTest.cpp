// ZebConfigFileTest.cpp — configuration files: written at level 9 and read back by an
// independent reader, refused when unreadable or of another kind, never half written.
#include "windows/frame/ZebConfigFile.h"

#include "msgkit/message/Message.h"
#include "support/PythonPeer.h"
#include "util/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

// Exercises saving and loading configuration messages through real files in temporary directories.
// MakeConfig builds one fixed message that the tests save, load and compare against, so equality
// at the end proves the round trip. A separate Python process decodes the saved file too, so that
// a matching mistake in the C++ writer and reader can't go unnoticed. Failures are checked by
// return code, by exact error text and by what is left in the target message.
const std::string kConfigFilePeerScript = std::string(SONAVO_SOURCE_DIR) + "/tests/windows/frame/config_file_peer.py";

// Builds a new, equal message on each call, so a test can save one and compare the result with
// another. It uses EXPECT, since a gtest ASSERT returns without a value and wouldn't compile in a
// function that returns a Message.
Message MakeConfig() {
  Message config(kConfigMessageWhat);
  EXPECT_EQ(config.AppendInt32("numbuses", 48), 0);
  Message frame;
  EXPECT_EQ(frame.AppendBool("enabled", true), 0);
  EXPECT_EQ(config.AppendMessageCopy("frame", frame), 0);
  return config;
}

TEST(ZebConfigFileTest, SavedFileIsALevel9BlockThatAnIndependentReaderDecodes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = MakeConfigFileName(dir.filePath(QStringLiteral("show")));
  EXPECT_TRUE(path.endsWith(QStringLiteral("/show.quilMixerConfig")));
  QString error;
  ASSERT_EQ(SaveConfigFile(path, MakeConfig(), error), 0) << error.toStdString();
  msgkit_test::PythonPeer peer(kConfigFilePeerScript, "read", 0, {path.toStdString()});
  ASSERT_TRUE(peer.Started());
  EXPECT_EQ(peer.Finish(), 0) << peer.Output();

  Message loaded;
  ASSERT_EQ(LoadConfigFile(path, loaded, error), 0) << error.toStdString();
  EXPECT_TRUE(loaded == MakeConfig());
  // The exact listing also fails if the save leaves a second file in the folder.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("show.quilMixerConfig")});
}

TEST(ZebConfigFileTest, UnreadableOrForeignFilesAreRefusedWithTheirPathAndLeaveTheTargetAlone) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString missing = dir.filePath(QStringLiteral("missing.quilMixerConfig"));
  const QString garbage = dir.filePath(QStringLiteral("garbage.quilMixerConfig"));
  const QString foreign = dir.filePath(QStringLiteral("layout.quilMixerConfig"));
  {
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the bytes include zeros: 4 letters, \x10, 3 zeros and 13 letters
    // and spaces make 21, while a write that stopped at the first zero would store only 5.
    ASSERT_EQ(file.write("zlic\x10\0\0\0not a message", 21), 21);
  }
  // This is a well-formed message file with a different what code, so it can be read and is
  // refused only for its kind. That is why its expected error differs from the other two.
  ASSERT_EQ(SaveMessageToFile(foreign.toLocal8Bit().constData(), Message(0x6F767434), 9), 0);  // 'ovt4'
  struct Case {
    const QString* path;
    QString expected;
  };
  const Case cases[] = {
      {&missing, QStringLiteral("Couldn't open configuration file %1").arg(missing)},
      {&garbage, QStringLiteral("Couldn't open configuration file %1").arg(garbage)},
      {&foreign, QStringLiteral("File %1 is not a valid configuration file").arg(foreign)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path->toStdString());
    // The target starts filled, so a load that cleared or partly overwrote it before failing would
    // show in the last comparison.
    Message target = MakeConfig();
    QString error;
    EXPECT_EQ(LoadConfigFile(*c.path, target, error), -1);
    EXPECT_EQ(error, c.expected);
    EXPECT_TRUE(target == MakeConfig());
  }
}

TEST(ZebConfigFileTest, FailedSaveNamesThePathAndAReplacedFileIsWhole) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString error;
  // The parent folders don't exist, so this also shows that saving doesn't create them.
  const QString unwritable = dir.filePath(QStringLiteral("no/such/folder/x.quilMixerConfig"));
  EXPECT_EQ(SaveConfigFile(unwritable, MakeConfig(), error), -1);
  EXPECT_EQ(error, QStringLiteral("Couldn't save configuration file to %1").arg(unwritable));

  // Saving over a file replaces it whole and leaves no temporary beside it.
  const QString path = dir.filePath(QStringLiteral("keep.quilMixerConfig"));
  // The first save holds no fields, so the later load can equal MakeConfig only if the second save
  // took effect.
  ASSERT_EQ(SaveConfigFile(path, Message(kConfigMessageWhat), error), 0);
  ASSERT_EQ(SaveConfigFile(path, MakeConfig(), error), 0);
  Message loaded;
  ASSERT_EQ(LoadConfigFile(path, loaded, error), 0);
  EXPECT_TRUE(loaded == MakeConfig());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("keep.quilMixerConfig")});
}

TEST(ZebConfigFileTest, SaveEntryNamesTheFileWithAmpersandsDoubled) {
  // Qt menu text takes a single ampersand as a shortcut mark, so a literal one has to be doubled.
  // The folder is dropped and only the file name is shown.
  EXPECT_EQ(MakeSaveConfigEntryText(QStringLiteral("/shows/R&D.quilMixerConfig")),
            QStringLiteral("Save Configuration File to R&&D.quilMixerConfig"));
  EXPECT_EQ(MakeSaveConfigEntryText(QString()), QStringLiteral("Save Configuration File..."));
}

}  // namespace
}  // namespace msgkit
