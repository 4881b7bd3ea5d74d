// OrvDBObjectTest.cpp — common fields, stubs, folder names, drag Messages and last-generated-id tokens.
#include "db/OrvDBObject.h"

#include "DBObjectTestSupport.h"
#include "db/OrvCue.h"
#include "db/OrvCueEntry.h"
#include "db/OrvCueList.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit {
namespace {

using dbtest::ArchiveBytes;
using dbtest::RestoreFromBytes;

TEST(OrvDBObjectTest, TypeCodesSpellTheirLetters) {
  EXPECT_EQ(kOrvCueListTypeCode, 0x64626F62u);  // 'd' 'b' 'o' 'b'
  EXPECT_EQ(kOrvAccessPolicyDataTypeCode, 0x64626F7Bu);  // 'dbo{'
  EXPECT_EQ(kOrvChatEntryTypeCode, 0x64626F7Cu);  // 'dbo|'
}

TEST(OrvDBObjectTest, ArchivesCommonFieldsInOrderWhenNotDefault) {
  OrvCueList list;
  list.SetName("A");
  list.SetComment("note");
  list.SetUseCount(3);
  list.SetPermissionBits(5);
  list.SetCreationTime(10);
  list.SetModificationTime(1ull << 40);
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dbob', [rec('o_name', 'CSTR', cstr([b'A'])), rec('o_cmt', 'CSTR', cstr([b'note'])),
    rec('o_uc', 'LONG', struct.pack('<i', 3)), rec('o_per', 'LONG', struct.pack('<i', 5)),
    rec('o_cdate', 'LLNG', struct.pack('<qq', 10, 1 << 40))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(list), expected);
}

TEST(OrvDBObjectTest, NewObjectsArchiveOnlyTheirDates) {
  const Bytes withDates = PythonBytes(R"PY(
sys.stdout.write(msg('dbob', [rec('o_cdate', 'LLNG', struct.pack('<qq', 0, 0))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(OrvCueList()), withDates);
  const Bytes withoutDates = PythonBytes("sys.stdout.write(msg('dbop', []).hex())\n");
  EXPECT_EQ(ArchiveBytes(OrvStub()), withoutDates);
}

TEST(OrvDBObjectTest, RestoresDefaultsForMissingOrMistypedFields) {
  struct Row {
    const char* name;
    const char* script;
    const char* expectName;
    int32_t expectUseCount;
    int32_t expectPermissions;
    uint64_t expectCreated;
    uint64_t expectModified;
  };
  const Row rows[] = {
      {"EmptyMessageWithWhatZero", "sys.stdout.write(msg(0, []).hex())\n", "", 0, -1, 0, 0},
      {"MistypedFields",
       "sys.stdout.write(msg('dbob', [rec('o_name', 'LONG', struct.pack('<i', 1)),"
       " rec('o_per', 'SHRT', struct.pack('<h', 4)), rec('o_uc', 'CSTR', cstr([b'7']))]).hex())\n",
       "", 0, -1, 0, 0},
      {"OneDateValueGivesNoModificationTime",
       "sys.stdout.write(msg('dbob', [rec('o_cdate', 'LLNG', struct.pack('<q', 99))]).hex())\n", "", 0, -1, 99, 0},
      {"AllFields",
       "sys.stdout.write(msg('dbob', [rec('o_name', 'CSTR', cstr([b'x'])), rec('o_uc', 'LONG', struct.pack('<i', -2)),"
       " rec('o_per', 'LONG', struct.pack('<i', 0)), rec('o_cdate', 'LLNG', struct.pack('<qq', 5, 6))]).hex())\n",
       "x", -2, 0, 5, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OrvCueList list;
    list.SetName("old");
    list.SetPermissionBits(3);
    list.SetCreationTime(1234);
    ASSERT_EQ(RestoreFromBytes(PythonBytes(row.script), list), 0);
    EXPECT_STREQ(list.GetName().Cstr(), row.expectName);
    EXPECT_EQ(list.GetComment().Length(), 0u);
    EXPECT_EQ(list.GetUseCount(), row.expectUseCount);
    EXPECT_EQ(list.GetPermissionBits(), row.expectPermissions);
    EXPECT_EQ(list.GetCreationTime(), row.expectCreated);
    EXPECT_EQ(list.GetModificationTime(), row.expectModified);
  }
}

TEST(OrvDBObjectTest, KindWithoutDatesIgnoresArchivedDates) {
  OrvCueEntry entry;
  ASSERT_EQ(RestoreFromBytes(PythonBytes("sys.stdout.write(msg('dboc', [rec('o_cdate', 'LLNG', "
                                         "struct.pack('<qq', 7, 8))]).hex())\n"),
                             entry),
            0);
  EXPECT_EQ(entry.GetCreationTime(), 0u);
  EXPECT_EQ(entry.GetModificationTime(), 0u);
}

TEST(OrvDBObjectTest, RefusesAnotherKindsArchiveAndStaysUnchanged) {
  OrvCueList list;
  list.SetName("keep");
  Message archive(kOrvCueTypeCode);
  ASSERT_EQ(archive.AppendString("o_name", "other"), 0);
  EXPECT_EQ(list.SetFromMessage(archive), -1);
  EXPECT_STREQ(list.GetName().Cstr(), "keep");
}

TEST(OrvDBObjectTest, StubRestoresCommonFieldsOfAnyKind) {
  OrvCue cue;
  cue.SetName("Cue 1");
  cue.SetUseCount(4);
  Message archive;
  ASSERT_EQ(cue.SaveToMessage(archive), 0);
  OrvStub stub;
  ASSERT_EQ(stub.SetFromMessage(archive), 0);
  EXPECT_STREQ(stub.GetName().Cstr(), "Cue 1");
  EXPECT_EQ(stub.GetUseCount(), 4);
  EXPECT_EQ(stub.GetCreationTime(), 0u);  // stubs keep no dates
  Message stubArchive;
  ASSERT_EQ(stub.SaveToMessage(stubArchive), 0);
  EXPECT_EQ(stubArchive.what, kOrvStubTypeCode);
}

TEST(OrvDBObjectTest, EqualityNeedsSameKindAndComparesDatesOnlyWhereKept) {
  OrvCueList list;
  OrvStub stub;
  EXPECT_FALSE(list == stub);  // equal common fields, different kinds
  OrvStub other;
  other.SetCreationTime(5);
  other.SetModificationTime(6);
  EXPECT_TRUE(stub == other);  // stubs keep no dates
  OrvCueList later;
  later.SetModificationTime(1);
  EXPECT_FALSE(list == later);
  later.SetModificationTime(0);
  later.SetUseCount(1);
  EXPECT_FALSE(list == later);
}

TEST(OrvDBObjectTest, PermissionBitsWrapAndLockTwoBitsTogether) {
  OrvStub stub;
  stub.ClearPermissionBit(33);  // bit 1
  EXPECT_EQ(stub.GetPermissionBits(), -1 & ~2);
  EXPECT_TRUE(stub.IsLocked());
  stub.SetPermissionBits(0);
  stub.SetLocked(false);
  EXPECT_EQ(stub.GetPermissionBits(), 2 | 8);
  stub.SetEnabled(true);
  EXPECT_TRUE(stub.HasPermissionBit(kPermissionEnabled));
  stub.SetLocked(true);
  stub.SetEnabled(false);
  EXPECT_EQ(stub.GetPermissionBits(), 0);
  stub.SetPermissionBit(31);
  EXPECT_EQ(stub.GetPermissionBits(), INT32_MIN);
}

TEST(OrvDBObjectTest, DebugTextShowsClassNameAndComment) {
  OrvCueList list;
  list.SetName("A");
  EXPECT_STREQ(list.ToString().Cstr(), "OrvCueList: name=[A]");
  list.SetComment("c%1");
  list.SetName("%2");  // placeholders inside values stay as typed
  EXPECT_STREQ(list.ToString().Cstr(), "OrvCueList: name=[%2] comment=[c%1]");
}

TEST(OrvDBObjectTest, FolderForTypeNameIsExact) {
  const struct {
    const char* typeName;
    const char* folder;
  } rows[] = {
      {"subcue", "subcues"}, {"cue", "cues"}, {"cuelist", "cuelists"}, {"indexset", "csets"},
      {"keymapping", "kmaps"}, {"supportfile", "sfiles"}, {"controlpointset", "psets"},
      {"subcuetype", "stypes"}, {"panoscape", "maps"}, {"trajectory", "traj"},
      {"Cue", nullptr}, {"cues", nullptr}, {"", nullptr}, {nullptr, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.typeName != nullptr ? row.typeName : "(null)");
    const char* folder = GetFolderForTypeName(row.typeName);
    if (row.folder == nullptr) {
      EXPECT_EQ(folder, nullptr);
    } else {
      EXPECT_STREQ(folder, row.folder);
    }
  }
}

class DragMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cue_.SetName("Q");
    entry_.SetCueID(12);
    ASSERT_EQ(objects_.PutValue(7, &cue_), 0);
    ASSERT_EQ(objects_.PutValue(3, &entry_), 0);
  }
  OrvCue cue_;
  OrvCueEntry entry_;
  Hashtable<int32_t, const OrvDBObject*> objects_;
};

TEST_F(DragMessageTest, CarriesKeysAndArchivesInTableOrder) {
  MessageRef drag = CreateDragMessage(objects_);
  ASSERT_TRUE(drag);
  EXPECT_EQ(drag->what, kOrvCueEntryTypeCode);  // the last object's kind
  Hashtable<int32_t, MessageRef> dragged;
  ASSERT_EQ(GetDraggedObjects(*drag, dragged), 0);
  ASSERT_EQ(dragged.GetNumItems(), 2u);
  EXPECT_EQ(*dragged.GetKeyAt(0), 7);
  EXPECT_EQ(*dragged.GetKeyAt(1), 3);
  OrvCue cue;
  ASSERT_EQ(cue.SetFromMessage(**dragged.GetValuePointer(7)), 0);
  EXPECT_TRUE(cue == cue_);
  OrvCueEntry entry;
  ASSERT_EQ(entry.SetFromMessage(**dragged.GetValuePointer(3)), 0);
  EXPECT_TRUE(entry == entry_);
}

TEST_F(DragMessageTest, DescriptionDependsOnObjectCount) {
  MessageRef drag = CreateDragMessage(objects_);
  ASSERT_TRUE(drag);
  ASSERT_EQ(SetDragDescription(*drag, "one cue", "two objects"), 0);
  String text;
  ASSERT_EQ(GetDragDescription(*drag, text), 0);
  EXPECT_STREQ(text.Cstr(), "two objects");

  Hashtable<int32_t, const OrvDBObject*> single;
  ASSERT_EQ(single.PutValue(1, &cue_), 0);
  MessageRef one = CreateDragMessage(single);
  ASSERT_TRUE(one);
  ASSERT_EQ(SetDragDescription(*one, "one cue", "two objects"), 0);
  ASSERT_EQ(GetDragDescription(*one, text), 0);
  EXPECT_STREQ(text.Cstr(), "one cue");
}

TEST_F(DragMessageTest, FailsWithoutPartialMessage) {
  EXPECT_FALSE(CreateDragMessage(Hashtable<int32_t, const OrvDBObject*>()));
  ASSERT_EQ(objects_.PutValue(9, nullptr), 0);
  msgkit_test::LogCapture log(kLogError);
  EXPECT_FALSE(CreateDragMessage(objects_));
  objects_.Clear();
  ASSERT_EQ(objects_.PutValue(1, &cue_), 0);
  for (uint32_t countdown = 1; countdown <= 3; ++countdown) {
    SCOPED_TRACE(countdown);
    msgkit_test::FailureGuard failure(countdown);
    (void)CreateDragMessage(objects_);  // either a whole Message or none; never a crash
  }
}

TEST(OrvDBObjectTest, DraggedObjectsNeedAKeyPerArchive) {
  Message drag;
  ASSERT_EQ(drag.AppendMessage("drg_obj", ObtainMessageFromPool(kOrvCueTypeCode)), 0);
  ASSERT_EQ(drag.AppendMessage("drg_obj", ObtainMessageFromPool(kOrvCueTypeCode)), 0);
  ASSERT_EQ(drag.AppendInt32("drg_key", 5), 0);
  Hashtable<int32_t, MessageRef> out;
  EXPECT_EQ(GetDraggedObjects(drag, out), -1);
  ASSERT_EQ(drag.AppendInt32("drg_key", 5), 0);  // an equal key replaces the first
  out.Clear();
  EXPECT_EQ(GetDraggedObjects(drag, out), 0);
  EXPECT_EQ(out.GetNumItems(), 1u);
}

TEST(OrvDBObjectTest, LastGeneratedIdTokenReplacesSlashes) {
  EXPECT_STREQ(MakeLastGeneratedIDToken("default/cues").Cstr(), "%lgid=default_cues%");
  EXPECT_STREQ(MakeLastGeneratedIDToken("a/b/c").Cstr(), "%lgid=a_b_c%");
}

TEST(OrvDBObjectTest, ExpandsLastGeneratedIdTokens) {
  Hashtable<String, uint32_t> ids;
  ASSERT_EQ(ids.PutValue("default/cues", 12), 0);
  ASSERT_EQ(ids.PutValue("x/y", 5), 0);
  ASSERT_EQ(ids.PutValue("big", 4294967295u), 0);
  const struct {
    const char* name;
    const char* in;
    const char* out;
  } rows[] = {
      {"Path", "default/cues/%lgid=default_cues%/3", "default/cues/12/3"},
      {"EveryCopy", "a/%lgid=x_y%/b/%lgid=x_y%", "a/5/b/5"},
      {"TwoFolders", "%lgid=x_y%/%lgid=default_cues%", "5/12"},
      {"UnsignedId", "%lgid=big%", "4294967295"},
      {"UnknownKeyStopsExpansion", "%lgid=nope%/%lgid=x_y%", "%lgid=nope%/%lgid=x_y%"},
      {"EmptyKey", "%lgid=%", "%lgid=%"},
      {"NoClosingPercent", "a/%lgid=x_y", "a/%lgid=x_y"},
      {"Empty", "", ""},
      {"NoToken", "default/cues/3", "default/cues/3"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    String path(row.in);
    EXPECT_EQ(ExpandLastGeneratedIDTokens(path, ids, true), 0);
    EXPECT_STREQ(path.Cstr(), row.out);
  }
  String path("a/%lgid=x_y%");
  EXPECT_EQ(ExpandLastGeneratedIDTokens(path, Hashtable<String, uint32_t>(), true), 0);
  EXPECT_STREQ(path.Cstr(), "a/%lgid=x_y%");
}

TEST(OrvDBObjectTest, RefusesTokenOutsideBatch) {
  Hashtable<String, uint32_t> ids;
  ASSERT_EQ(ids.PutValue("x/y", 5), 0);
  msgkit_test::LogCapture log(kLogCritical);
  String path("a/%lgid=x_y%");
  EXPECT_EQ(ExpandLastGeneratedIDTokens(path, ids, false), -1);
  EXPECT_STREQ(path.Cstr(), "a/%lgid=x_y%");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("ExpandLastGeneratedIDTokens:  Tried to expand [a/%lgid=x_y%] outside of a command batch!"),
            std::string::npos);
  String plain("a/b");
  EXPECT_EQ(ExpandLastGeneratedIDTokens(plain, ids, false), 0);  // nothing to expand
  // A client's path stays one line in the log.
  String forged("a\n12:00:00 [C] forged/%lgid=x_y%");
  EXPECT_EQ(ExpandLastGeneratedIDTokens(forged, ids, false), -1);
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[1].find("[a\\x0a12:00:00 [C] forged/%lgid=x_y%]"), std::string::npos) << log.lines[1];
}

TEST(OrvDBObjectTest, ExpandsPathWithManyDistinctTokens) {
  // Each known folder takes one pass over the path; the passes must not nest.
  Hashtable<String, uint32_t> ids;
  std::string in, out;
  for (uint32_t i = 0; i < 3000; ++i) {
    const std::string folder = "f" + std::to_string(i);
    ASSERT_EQ(ids.PutValue(folder.c_str(), i), 0);
    in += "%lgid=" + folder + "%/";
    out += std::to_string(i) + "/";
  }
  String path(in.c_str());
  EXPECT_EQ(ExpandLastGeneratedIDTokens(path, ids, true), 0);
  EXPECT_STREQ(path.Cstr(), out.c_str());
}

TEST(OrvDBObjectTest, StubRoundTripsRandomCommonFields) {
  dbtest::RandomFields random(101);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvStub in;
    random.FillCommon(in);
    OrvStub out;
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvCueList in;
    random.FillCommon(in);
    OrvCueList out;
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

}  // namespace
}  // namespace msgkit
