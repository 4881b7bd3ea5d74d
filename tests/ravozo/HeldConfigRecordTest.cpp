// HeldConfigRecordTest.cpp — the record of the frames' configurations: its file, refused files, fingerprints.
#include "ravozo/HeldConfigRecord.h"

#include "msgkit/message/Message.h"
#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using msgkit::HeldConfigRecord;

// Drives HeldConfigRecord through its text file: one instance stores entries and a second reads
// them back, malformed files are refused, and fingerprints of messages are compared. SetPath comes
// first, since it names the file and loads what is there. The file tests work in temporary folders
// of their own, so no record carries over.
void WriteText(const std::string& path, const std::string& text) {
  FILE* file = fopen(path.c_str(), "w");
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_NE(file, nullptr) << path;
  fputs(text.c_str(), file);
  fclose(file);
}

TEST(HeldConfigRecordTest, WhatOneRecordPutsAnotherReadsFromTheFile) {
  msgkit_test::ScopedTemporaryFolder folder("held-record");
  ASSERT_FALSE(folder.Path().empty());
  const std::string path = folder.Path() + "/record";
  HeldConfigRecord writer;
  ASSERT_EQ(writer.SetPath(path), 0);  // no file yet: empty
  // No save call follows and the writer is still alive when the reader loads, so Put and Forget
  // must reach the file themselves.
  writer.Put(5, 100, 0xDEADBEEF);
  writer.Put(56, 300, 7);
  writer.Put(6, 1, 9);
  writer.Forget(6);

  HeldConfigRecord reader;
  ASSERT_EQ(reader.SetPath(path), 0);
  EXPECT_TRUE(reader.Holds(5, 100, 0xDEADBEEF));
  EXPECT_TRUE(reader.Holds(56, 300, 7));
  EXPECT_FALSE(reader.Holds(5, 101, 0xDEADBEEF)) << "another boot";
  EXPECT_FALSE(reader.Holds(5, 100, 8)) << "another configuration";
  EXPECT_FALSE(reader.Holds(6, 1, 9)) << "forgotten";
  EXPECT_FALSE(reader.Holds(7, 0, 0)) << "a zero fingerprint matches nothing";
}

TEST(HeldConfigRecordTest, RefusesAFileThatIsNotARecordAndStartsEmpty) {
  struct Row {
    const char* name;
    std::string text;
  };
  const Row rows[] = {
      {"Words", "5 100 abc\n"},
      {"TooFewFields", "5 100\n"},
      {"TrailingText", "5 100 7 x\n"},
      {"TargetOutOfRange", "128 100 7\n"},
      {"BootIdOutOfRange", "5 65536 7\n"},
      {"ZeroFingerprint", "5 100 0\n"},
      {"Negative", "-5 100 7\n"},
      {"TooLong", std::string(HeldConfigRecord::kMaxFileBytes + 1, '1')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    msgkit_test::ScopedTemporaryFolder folder("held-record");
    ASSERT_FALSE(folder.Path().empty());
    const std::string path = folder.Path() + "/record";
    // The valid line comes first, so a loader that stored entries while parsing would already hold
    // target 6 when it meets the bad line. Loading has to be all or nothing.
    WriteText(path, "6 1 9\n" + row.text);
    HeldConfigRecord record;
    EXPECT_EQ(record.SetPath(path), -1);
    EXPECT_FALSE(record.Holds(6, 1, 9)) << "the good line before the bad one is not used either";
  }
}

TEST(HeldConfigRecordTest, FingerprintsTellConfigurationsApartAndAreNeverZero) {
  msgkit::Message one(1);
  ASSERT_EQ(one.AppendInt32("numbuses", 4), 0);
  msgkit::Message same(1);
  ASSERT_EQ(same.AppendInt32("numbuses", 4), 0);
  msgkit::Message other(1);
  ASSERT_EQ(other.AppendInt32("numbuses", 5), 0);
  // Separately built messages with equal content must agree: the fingerprint follows content, not
  // the object.
  EXPECT_EQ(HeldConfigRecord::Fingerprint(one), HeldConfigRecord::Fingerprint(same));
  EXPECT_NE(HeldConfigRecord::Fingerprint(one), HeldConfigRecord::Fingerprint(other));
  // Even an empty message needs a nonzero fingerprint, because Holds treats zero as no match.
  EXPECT_NE(HeldConfigRecord::Fingerprint(msgkit::Message(0)), 0u);
}

}  // namespace
