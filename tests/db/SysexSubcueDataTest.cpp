// SysexSubcueDataTest.cpp — externals subcue content and its entries: archives, defaults, references, texts.
#include "db/SysexSubcueData.h"

#include "DBObjectTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace msgkit {
namespace {

// Checks the externals subcue content, an ordered list of reference-counted entries, and the
// entries themselves. Expected archives are described in Python scripts and compared byte for
// byte, which fixes field order, field types and which defaults are left out. Such bytes are also
// restored into objects that already hold other values, to show that old state is replaced. Entry
// equality ignores the references, so tests that care about them also compare what ReferencesOf
// extracts. Failed allocation, debug text and random round trips are covered as well.
SysexEntryRef NewSysexEntry() { return SysexEntryRef(NewObject<SysexEntry>()); }

// The what-code has no check of its own here; it is part of the flattened bytes, where the
// expected scripts give 0.
Bytes SysexEntryBytes(const SysexEntry& entry) {
  Message archive;
  EXPECT_EQ(entry.SaveToMessage(archive), 0);
  return FlattenedBytes(archive);
}

// The archive is gone when this returns, so the entry must not keep pointers into it.
void RestoreSysexEntry(const Bytes& bytes, SysexEntry& entry) {
  Message archive;
  ASSERT_EQ(archive.Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
  ASSERT_EQ(entry.SetFromMessage(archive), 0);
}

// GetData gives the entry's own list, so the bytes are added after those already there.
void AppendData(SysexEntry& entry, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) ASSERT_EQ(entry.GetData().AppendItem(b), 0);
}

// GetOrPut runs before the loop, so an empty ids list still leaves the type name in the table with
// no ids. GoldenArchiveOfEveryField uses this for "cue".
void AddReferences(SysexEntry& entry, const char* typeName, std::initializer_list<int32_t> ids) {
  Queue<int32_t>* list = entry.GetReferences().GetOrPut(typeName);
  ASSERT_NE(list, nullptr);
  for (int32_t id : ids) ASSERT_EQ(list->AppendItem(id), 0);
}

// The references as (type name, ids) pairs in table order.
std::vector<std::pair<std::string, std::vector<int32_t>>> ReferencesOf(const SysexEntry& entry) {
  // Copying into standard containers lets one == compare type names, ids and the order of both.
  std::vector<std::pair<std::string, std::vector<int32_t>>> out;
  auto it = entry.GetReferences().MakeIterator(kHashtableIteratorNoRegister);
  const String* typeName = nullptr;
  Queue<int32_t>* ids = nullptr;
  // A result of 0 means that a pair was delivered; the first other value ends the loop.
  while (it.GetNextKeyAndValue(typeName, ids) == 0) {
    std::vector<int32_t> list;
    for (uint32_t i = 0; i < ids->GetNumItems(); ++i) list.push_back((*ids)[i]);
    out.emplace_back(typeName->Cstr(), list);
  }
  return out;
}

TEST(SysexEntryTest, NewEntryArchivesTypeCommandAndEmptyTemplateState) {
  // Type, command and template state are written even when empty, the last as a nested message
  // without fields. The other fields drop out of the archive at their defaults.
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg(0, [rec('se_type', 'CSTR', cstr([b''])), rec('se_cmd', 'CSTR', cstr([b''])),
    rec('se_gui', 'MSGG', msgg([msg(0, [])]))]).hex())
)PY");
  SysexEntry entry;
  EXPECT_EQ(SysexEntryBytes(entry), expected);

  // This entry starts away from the defaults, so the equality check shows that restoring resets
  // fields the archive lacks; port 5, for example, has to go back to 1.
  SysexEntry changed;
  changed.SetEnabled(false);
  changed.SetType("T");
  changed.SetFrame(0);
  changed.SetPort(5);
  changed.SetWaitTimeMillis(10);
  changed.SetTrackFromTopMode(2);
  changed.SetTrackFromTopKey("k");
  changed.SetTrackFromTopSetByUser(true);
  changed.SetComment("c");
  changed.SetWarning("w");
  AppendData(changed, {0xF0, 0xF7});
  ASSERT_EQ(changed.GetTemplateState().AppendInt32("x", 1), 0);
  AddReferences(changed, "cue", {1});
  RestoreSysexEntry(expected, changed);
  EXPECT_TRUE(changed == entry);
  // This needs its own check, because == would not notice a leftover "cue" list.
  EXPECT_TRUE(changed.GetReferences().IsEmpty());
  EXPECT_TRUE(changed.IsEnabled());
  EXPECT_EQ(changed.GetFrame(), 63);
  EXPECT_EQ(changed.GetPort(), 1);
  EXPECT_EQ(changed.GetTrackFromTopMode(), 1);
  EXPECT_TRUE(changed.GetData().IsEmpty());
  EXPECT_EQ(changed.GetTemplateState().GetNumFields(), 0u);
}

TEST(SysexEntryTest, GoldenArchiveOfEveryField) {
  SysexEntry entry;
  // The table keeps the order of insertion, so "supportfile" comes before "subcue" in the archive
  // and again after restoring.
  AddReferences(entry, "supportfile", {3, 7});
  AddReferences(entry, "cue", {});
  AddReferences(entry, "subcue", {-2});
  entry.SetEnabled(false);
  entry.SetType("Yamaha");
  entry.SetCommand("Scene Recall");
  entry.SetWarning("check");
  ASSERT_EQ(entry.GetTemplateState().AppendInt32("scene", 12), 0);
  entry.SetFrame(56);
  entry.SetPort(5);
  entry.SetWaitTimeMillis(1500);
  entry.SetComment("house");
  AppendData(entry, {0xF0, 0x43, 0x10, 0xF7});
  entry.SetTrackFromTopMode(2);
  entry.SetTrackFromTopKey("A");
  entry.SetTrackFromTopSetByUser(true);
  // The optional values set above all differ from their defaults, since a default would drop its
  // record and leave it untested. Frame and port take one byte each, the wait time is packed
  // unsigned and the mode signed. The references become a nested message with one LONG field per
  // type name.
  const Bytes expected = PythonBytes(R"PY(
refs = msg(0, [rec('supportfile', 'LONG', struct.pack('<ii', 3, 7)), rec('subcue', 'LONG', struct.pack('<i', -2))])
gui = msg(0, [rec('scene', 'LONG', struct.pack('<i', 12))])
sys.stdout.write(msg(0, [rec('se_ref', 'MSGG', msgg([refs])), rec('se_act', 'BOOL', b'\x00'),
    rec('se_type', 'CSTR', cstr([b'Yamaha'])), rec('se_cmd', 'CSTR', cstr([b'Scene Recall'])),
    rec('se_wrn', 'CSTR', cstr([b'check'])), rec('se_gui', 'MSGG', msgg([gui])),
    rec('se_fr', 'BYTE', struct.pack('<B', 56)), rec('se_pr', 'BYTE', struct.pack('<B', 5)),
    rec('se_wt', 'LONG', struct.pack('<I', 1500)), rec('se_cmt', 'CSTR', cstr([b'house'])),
    rec('se_ssx', 'RAWT', raw([b'\xf0\x43\x10\xf7'])), rec('se_tttm', 'LONG', struct.pack('<i', 2)),
    rec('se_tttk', 'CSTR', cstr([b'A'])), rec('se_tttu', 'BOOL', b'\x01')]).hex())
)PY");
  EXPECT_EQ(SysexEntryBytes(entry), expected);

  SysexEntry restored;
  RestoreSysexEntry(expected, restored);
  EXPECT_TRUE(restored == entry);
  const auto references = ReferencesOf(restored);
  ASSERT_EQ(references.size(), 2u);  // "cue" had no ids, so no field
  EXPECT_EQ(references[0].first, "supportfile");
  EXPECT_EQ(references[0].second, (std::vector<int32_t>{3, 7}));
  EXPECT_EQ(references[1].first, "subcue");
  EXPECT_EQ(references[1].second, (std::vector<int32_t>{-2}));
}

TEST(SysexEntryTest, DefaultsAreNotArchived) {
  SysexEntry entry;
  // Setting a default explicitly must give the same archive as never setting it: the value
  // decides, not whether a setter ran.
  entry.SetFrame(63);
  entry.SetPort(1);
  entry.SetWaitTimeMillis(0);
  entry.SetTrackFromTopMode(1);
  Message archive;
  ASSERT_EQ(entry.SaveToMessage(archive), 0);
  // The list leaves out se_type, se_cmd and se_gui, because a new entry writes those too.
  for (const char* field : {"se_ref", "se_act", "se_fr", "se_pr", "se_wt", "se_ssx", "se_tttm", "se_tttk", "se_tttu",
                            "se_cmt", "se_wrn"}) {
    EXPECT_FALSE(archive.HasField(field)) << field;
  }
}

TEST(SysexEntryTest, RestoreTakesEveryReferenceFieldAndSkipsMistypedValues) {
  // Apart from se_ref, each field of this entry has the wrong type, such as a SHRT for the
  // one-byte frame. A mistyped value counts as missing: the default applies and the restore still
  // returns 0.
  const Bytes bytes = PythonBytes(R"PY(
refs = msg(0, [rec('cue', 'LONG', struct.pack('<iii', 4, 5, 6)), rec('odd', 'CSTR', cstr([b'x']))])
sys.stdout.write(msg(0, [rec('se_ref', 'MSGG', msgg([refs])), rec('se_act', 'LONG', struct.pack('<i', 0)),
    rec('se_fr', 'SHRT', struct.pack('<h', 3)), rec('se_ssx', 'CSTR', cstr([b'abc'])),
    rec('se_gui', 'LONG', struct.pack('<i', 1)), rec('se_cmd', 'LONG', struct.pack('<i', 1))]).hex())
)PY");
  SysexEntry entry;
  // The old table has to go as a whole; merging would leave three type names instead of two.
  AddReferences(entry, "stale", {1});
  RestoreSysexEntry(bytes, entry);
  const auto references = ReferencesOf(entry);
  ASSERT_EQ(references.size(), 2u);
  EXPECT_EQ(references[0].first, "cue");
  EXPECT_EQ(references[0].second, (std::vector<int32_t>{4, 5, 6}));
  // The "odd" field holds text and not numbers, so its name survives with an empty id list. Saving
  // this entry again would drop the name, as empty lists write no field.
  EXPECT_EQ(references[1].first, "odd");
  EXPECT_TRUE(references[1].second.empty());
  EXPECT_TRUE(entry.IsEnabled());
  EXPECT_EQ(entry.GetFrame(), 63);
  EXPECT_TRUE(entry.GetData().IsEmpty());
  EXPECT_EQ(entry.GetTemplateState().GetNumFields(), 0u);
  EXPECT_STREQ(entry.GetCommand().Cstr(), "");
}

TEST(SysexEntryTest, EqualityIgnoresReferencesOnly) {
  SysexEntry a, b;
  // As a equals b in spite of this reference, the inequalities in the loop below can come only
  // from the field that each change sets.
  AddReferences(a, "supportfile", {3});
  EXPECT_TRUE(a == b);
  // Lambdas without captures convert to plain function pointers, so one array can hold them. Each
  // must set something other than the default; SetPort(1), for example, would leave the entries
  // equal. A new field that takes part in equality needs a line here.
  void (*changes[])(SysexEntry&) = {
      [](SysexEntry& e) { e.SetEnabled(false); },
      [](SysexEntry& e) { e.SetType("t"); },
      [](SysexEntry& e) { e.SetCommand("c"); },
      [](SysexEntry& e) { e.SetComment("c"); },
      [](SysexEntry& e) { e.SetWarning("w"); },
      [](SysexEntry& e) { e.SetFrame(0); },
      [](SysexEntry& e) { e.SetPort(0); },
      [](SysexEntry& e) { e.SetWaitTimeMillis(1); },
      [](SysexEntry& e) { (void)e.GetTemplateState().AppendBool("b", true); },
      [](SysexEntry& e) { e.GetTemplateState().what = 1; },
      [](SysexEntry& e) { (void)e.GetData().AppendItem(0); },
      [](SysexEntry& e) { e.SetTrackFromTopMode(0); },
      [](SysexEntry& e) { e.SetTrackFromTopKey("k"); },
      [](SysexEntry& e) { e.SetTrackFromTopSetByUser(true); },
  };
  for (auto change : changes) {
    // A fresh entry for each change keeps the differences apart, so a field missing from the
    // comparison cannot hide behind an earlier one.
    SysexEntry other;
    change(other);
    EXPECT_FALSE(a == other) << other.ToString().Cstr();
  }
  // Both lists hold the same two bytes, so only their order can make the entries unequal.
  SysexEntry x, y;
  AppendData(x, {1, 2});
  AppendData(y, {2, 1});
  EXPECT_FALSE(x == y);
}

TEST(SysexEntryTest, AssignmentCopiesReferences) {
  SysexEntry entry;
  AddReferences(entry, "cue", {1, 2});
  AppendData(entry, {0xF0});
  entry.SetCommand("go");
  // Declared first so that the next line runs the assignment operator; initialising it from entry
  // would call the copy constructor, which is checked separately below.
  SysexEntry copy;
  copy = entry;
  EXPECT_TRUE(copy == entry);
  EXPECT_EQ(ReferencesOf(copy), ReferencesOf(entry));
  const SysexEntry constructed(entry);
  EXPECT_EQ(ReferencesOf(constructed), ReferencesOf(entry));
  // The count belongs to the object and not to its content: the copy has 0 while no SysexEntryRef
  // holds it.
  EXPECT_EQ(constructed.GetRefCount(), 0);
}

TEST(SysexEntryTest, DebugLines) {
  SysexEntry entry;
  entry.SetType("Midi");
  entry.SetCommand("PC");
  // Printed frame numbers are one above the stored value: 0 prints as 1 and 62 as 63. Two of the
  // values tested here print as words instead, 56 as zizirer and 63 as all.
  entry.SetFrame(56);
  EXPECT_STREQ(entry.ToString(2).Cstr(),
               "  [Midi / PC]: enabled=1 frame=zizirer port=1 waitTime=0 Cmt=[] tttMode=1 tttKey=[] user=0");
  entry.SetFrame(0);
  entry.SetEnabled(false);
  entry.SetPort(5);
  entry.SetWaitTimeMillis(2500);
  // The percent sign must come out as typed, which would fail if the comment were ever used as a
  // format string.
  entry.SetComment("%2");
  // The mode is signed in the archive but printed as unsigned, so -1 shows as 4294967295.
  entry.SetTrackFromTopMode(-1);
  entry.SetTrackFromTopKey("K");
  entry.SetTrackFromTopSetByUser(true);
  EXPECT_STREQ(entry.ToString().Cstr(),
               "[Midi / PC]: enabled=0 frame=1 port=5 waitTime=2500 Cmt=[%2] tttMode=4294967295 tttKey=[K] user=1");
  entry.SetFrame(63);
  EXPECT_NE(entry.ToString().FindText("frame=all "), -1);
  entry.SetFrame(62);
  EXPECT_NE(entry.ToString().FindText("frame=63 "), -1);
}

TEST(SysexSubcueDataTest, ArchivesEntriesInOrderUnderItsOwnCode) {
  SysexSubcueData data;
  SysexEntryRef first = NewSysexEntry(), second = NewSysexEntry();
  ASSERT_TRUE(first && second);
  // The entries differ in which fields they set, so swapping them on saving would change the
  // bytes.
  first->SetCommand("A");
  second->SetType("T");
  second->SetWaitTimeMillis(7);
  ASSERT_EQ(data.GetEntries().AppendItem(first), 0);
  ASSERT_EQ(data.GetEntries().AppendItem(second), 0);
  Message archive;
  ASSERT_EQ(data.SaveToMessage(archive), 0);
  const Bytes expected = PythonBytes(R"PY(
e1 = msg(0, [rec('se_type', 'CSTR', cstr([b''])), rec('se_cmd', 'CSTR', cstr([b'A'])), rec('se_gui', 'MSGG', msgg([msg(0, [])]))])
e2 = msg(0, [rec('se_type', 'CSTR', cstr([b'T'])), rec('se_cmd', 'CSTR', cstr([b''])), rec('se_gui', 'MSGG', msgg([msg(0, [])])),
    rec('se_wt', 'LONG', struct.pack('<I', 7))])
sys.stdout.write(msg('dbou', [rec('ssd_ext', 'MSGG', msgg([e1, e2]))]).hex())
)PY");
  EXPECT_EQ(FlattenedBytes(archive), expected);

  // Without entries the ssd_ext field is left out altogether, and only the message with its code
  // remains.
  SysexSubcueData empty;
  Message emptyArchive;
  ASSERT_EQ(empty.SaveToMessage(emptyArchive), 0);
  EXPECT_EQ(FlattenedBytes(emptyArchive), PythonBytes("sys.stdout.write(msg('dbou', []).hex())\n"));
}

TEST(SysexSubcueDataTest, RestoreReplacesEntriesWhateverTheWhatCode) {
  // The code is 'dbod' here and not the 'dbou' that saving writes. The restore must accept it,
  // because it goes by the field name alone.
  const Bytes bytes = PythonBytes(R"PY(
e1 = msg(0, [rec('se_cmd', 'CSTR', cstr([b'One']))])
e2 = msg(0, [rec('se_cmd', 'CSTR', cstr([b'Two'])), rec('se_fr', 'BYTE', struct.pack('<B', 2))])
sys.stdout.write(msg('dbod', [rec('ssd_ext', 'MSGG', msgg([e1, e2]))]).hex())
)PY");
  Message archive;
  ASSERT_EQ(archive.Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
  SysexSubcueData data;
  // This entry must disappear; appending to the old list would give three items instead of two.
  ASSERT_EQ(data.GetEntries().AppendItem(NewSysexEntry()), 0);
  ASSERT_EQ(data.SetFromMessage(archive), 0);
  ASSERT_EQ(data.GetEntries().GetNumItems(), 2u);
  EXPECT_STREQ(data.GetEntries()[0]->GetCommand().Cstr(), "One");
  EXPECT_STREQ(data.GetEntries()[1]->GetCommand().Cstr(), "Two");
  EXPECT_EQ(data.GetEntries()[1]->GetFrame(), 2);
  EXPECT_EQ(data.GetEntries()[0]->GetRefCount(), 1);  // owned by the list alone
}

TEST(SysexSubcueDataTest, EntryWithoutMemoryIsLeftOutAndLogged) {
  // The archive is built before the failure guard exists, so its own allocations cannot use up the
  // one failure meant for the restore.
  Message archive(kSysexSubcueDataTypeCode);
  for (const char* command : {"One", "Two"}) {
    MessageRef entry = ObtainMessageFromPool(0);
    ASSERT_TRUE(entry);
    ASSERT_EQ(entry->AppendString("se_cmd", command), 0);
    ASSERT_EQ(archive.AppendMessage("ssd_ext", entry), 0);
  }
  SysexSubcueData data;
  msgkit_test::LogCapture log;
  {
    // The block limits the failure to the restore call. That call still returns 0: an entry that
    // cannot be created costs only itself, and reading goes on with the next one.
    msgkit_test::FailureGuard fail(1);  // the first entry object
    ASSERT_EQ(data.SetFromMessage(archive), 0);
  }
  ASSERT_EQ(data.GetEntries().GetNumItems(), 1u);
  // "Two" moves up to index 0, so after a failure positions in the list no longer match those in
  // the archive.
  EXPECT_STREQ(data.GetEntries()[0]->GetCommand().Cstr(), "Two");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("OUT OF MEMORY"), std::string::npos);
}

TEST(SysexSubcueDataTest, DescriptionIsFirstNonEmptyCommand) {
  SysexSubcueData data;
  EXPECT_STREQ(data.GetDescription().Cstr(), "Externals");
  SysexEntryRef first = NewSysexEntry(), second = NewSysexEntry(), third = NewSysexEntry();
  second->SetCommand("X");
  third->SetCommand("Y");
  ASSERT_EQ(data.GetEntries().AppendItem(first), 0);
  // An entry with an empty command does not count, so the fallback text stays.
  EXPECT_STREQ(data.GetDescription().Cstr(), "Externals");
  ASSERT_EQ(data.GetEntries().AppendItem(second), 0);
  ASSERT_EQ(data.GetEntries().AppendItem(third), 0);
  // The search passes over the empty first entry and stops at "X", before it gets to "Y".
  EXPECT_STREQ(data.GetDescription().Cstr(), "X");
}

TEST(SysexSubcueDataTest, TextHasOneLinePerEntry) {
  SysexSubcueData data;
  // No entries give an empty string, without even a newline.
  EXPECT_STREQ(data.ToString().Cstr(), "");
  SysexEntryRef first = NewSysexEntry(), second = NewSysexEntry();
  first->SetCommand("A");
  second->SetCommand("B");
  ASSERT_EQ(data.GetEntries().AppendItem(first), 0);
  ASSERT_EQ(data.GetEntries().AppendItem(second), 0);
  EXPECT_STREQ(data.ToString(1).Cstr(),
               " [ / A]: enabled=1 frame=all port=1 waitTime=0 Cmt=[] tttMode=1 tttKey=[] user=0\n"
               " [ / B]: enabled=1 frame=all port=1 waitTime=0 Cmt=[] tttMode=1 tttKey=[] user=0\n");
  // Called without an indent, PrintToStream must write the same lines starting at the first
  // column. The capture covers standard output only.
  testing::internal::CaptureStdout();
  data.PrintToStream();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[ / A]: enabled=1 frame=all port=1 waitTime=0 Cmt=[] tttMode=1 tttKey=[] user=0\n"
            "[ / B]: enabled=1 frame=all port=1 waitTime=0 Cmt=[] tttMode=1 tttKey=[] user=0\n");
}

TEST(SysexSubcueDataTest, RoundTripsRandomData) {
  dbtest::RandomFields random(1070);
  const char* typeNames[] = {"cue", "subcue", "supportfile", "trajectory", "indexset"};
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    SysexSubcueData in;
    const int32_t count = random.Int(0, 4);
    for (int32_t k = 0; k < count; ++k) {
      SysexEntryRef entry = NewSysexEntry();
      ASSERT_TRUE(entry);
      entry->SetEnabled(random.Bool());
      entry->SetType(random.Text());
      entry->SetCommand(random.Text());
      entry->SetComment(random.Text());
      entry->SetWarning(random.Text());
      // Choosing the default explicitly makes both paths common, the field left out and the field
      // written. Among 256 random values, 63 would seldom come up.
      entry->SetFrame(random.Bool() ? 63 : uint8_t(random.Int(0, 255)));
      entry->SetPort(random.Bool() ? 1 : uint8_t(random.Int(0, 255)));
      entry->SetWaitTimeMillis(random.Bool() ? 0 : random.Uint());
      if (random.Bool()) {
        ASSERT_EQ(entry->GetTemplateState().AppendString("w", random.Text()), 0);
        ASSERT_EQ(entry->GetTemplateState().AppendInt32("n", int32_t(random.Uint())), 0);
      }
      // Empty data drops the se_ssx field, and lengths up to 300 go past what a one-byte count
      // could hold.
      const int32_t bytes = random.Bool() ? 0 : random.Int(1, 300);
      for (int32_t b = 0; b < bytes; ++b) ASSERT_EQ(entry->GetData().AppendItem(uint8_t(random.Int(0, 255))), 0);
      entry->SetTrackFromTopMode(random.Bool() ? 1 : random.Int(-1, 2));
      entry->SetTrackFromTopKey(random.Text());
      entry->SetTrackFromTopSetByUser(random.Bool());
      for (const char* typeName : typeNames) {
        if (random.Bool()) continue;
        Queue<int32_t>* list = entry->GetReferences().GetOrPut(typeName);
        ASSERT_NE(list, nullptr);
        // A list needs at least one id here: an empty one writes no field, so its type name would
        // be missing after the restore and the reference comparison would fail.
        const int32_t ids = random.Int(1, 4);
        for (int32_t n = 0; n < ids; ++n) ASSERT_EQ(list->AppendItem(int32_t(random.Uint())), 0);
      }
      ASSERT_EQ(in.GetEntries().AppendItem(entry), 0);
    }
    Message archive;
    ASSERT_EQ(in.SaveToMessage(archive), 0);
    // Going through bytes and a second Message keeps in and out from sharing nested messages,
    // which could hide a value that is lost in flattening.
    const Bytes bytes = FlattenedBytes(archive);
    Message restored;
    ASSERT_EQ(restored.Unflatten(bytes.data(), uint32_t(bytes.size())), 0);
    EXPECT_EQ(restored.what, kSysexSubcueDataTypeCode);
    SysexSubcueData out;
    ASSERT_EQ(out.SetFromMessage(restored), 0);
    // The counts must agree first, because the loop below uses the count of in to index both
    // lists.
    ASSERT_EQ(out.GetEntries().GetNumItems(), in.GetEntries().GetNumItems());
    for (uint32_t k = 0; k < in.GetEntries().GetNumItems(); ++k) {
      const SysexEntry& expected = *in.GetEntries()[k];
      const SysexEntry& actual = *out.GetEntries()[k];
      EXPECT_TRUE(actual == expected) << expected.ToString().Cstr();
      EXPECT_EQ(ReferencesOf(actual), ReferencesOf(expected));
    }
  }
}

}  // namespace
}  // namespace msgkit
