// QueryFilterArchiveTest.cpp — every filter kind's archive, field by field, against golden bytes.
#include "msgkit/regex/QueryFilter.h"

#include "ArchiveBytes.h"
#include "QueryFilterTestSupport.h"
#include "msgkit/regex/NumericQueryFilter.h"
#include "msgkit/regex/QueryFilterFactory.h"

#include <gtest/gtest.h>

#include <functional>

namespace msgkit {
namespace {

using qftest::Archive;
using qftest::Bool;
using qftest::BufferOf;
using qftest::Byte;
using qftest::Bytes;
using qftest::Code;
using qftest::Double;
using qftest::Flattened;
using qftest::Float;
using qftest::Floats;
using qftest::Long;
using qftest::LongLong;
using qftest::Make;
using qftest::Messages;
using qftest::Raw;
using qftest::Short;
using qftest::Strings;

// Each table row pairs a filter built in code with the exact bytes its archive must have, and two
// tests read the table in opposite directions. The storing test builds the filter, stores it into
// a message and compares the flattened bytes. The restoring test unflattens the same bytes, lets
// the current factory build a filter and stores that one again. Further tests load archives
// straight into filter objects to read their fields, and feed in archives that must be refused
// with a null filter or -1.
struct ArchiveRow {
  const char* name;
  // A function and not a ready filter, so that the filter is made inside the test loop. Checks
  // within a builder, as in the "Xor" row, are then reported under that row's name.
  std::function<ConstQueryFilterRef()> build;
  // Compared as one whole string of bytes, so the order, type and value count of the fields matter
  // as much as their contents.
  Bytes golden;
};

// The archive of WhatCodeQueryFilter(7), used as a child below.
Bytes ChildArchive() { return Archive("qfl0", {{"min", "LONG", Long(7)}}); }
// Differs from the other child in its what-code only, 8 against 7, so two children stored in the
// wrong order change the bytes.
Bytes OtherChildArchive() { return Archive("qfl0", {{"min", "LONG", Long(8)}}); }

// Fields at their default are left out of an archive. WhatCodeQueryFilter(7) stores only "min"
// because its upper bound is the same, while (1, 9) stores both. In the same way index 0,
// kAnyTypeCode, a null or empty raw value, the AND minimum and the NOT maximum are not written. An
// optional field therefore needs two rows, one at its default and one away from it. Note that the
// string filter writes "val" before "op", the reverse of the numeric and raw kinds.
std::vector<ArchiveRow> ArchiveRows() {
  return {
      {"WhatCodeSingle", [] { return Make<WhatCodeQueryFilter>(7); },
       Archive("qfl0", {{"min", "LONG", Long(7)}})},
      {"WhatCodeRange", [] { return Make<WhatCodeQueryFilter>(1, 9); },
       Archive("qfl0", {{"min", "LONG", Long(1)}, {"max", "LONG", Long(9)}})},
      {"ValueExistsAnyType", [] { return Make<ValueExistsQueryFilter>("x", kAnyTypeCode); },
       Archive("qfl1", {{"fn", "CSTR", Strings({"x"})}})},
      {"ValueExistsTyped", [] { return Make<ValueExistsQueryFilter>("level", kInt32TypeCode); },
       Archive("qfl1", {{"fn", "CSTR", Strings({"level"})}, {"type", "LONG", Long(int32_t(Code("LONG")))}})},
      {"Bool", [] { return Make<BoolQueryFilter>("on", 0, true); },
       Archive("qfl2", {{"fn", "CSTR", Strings({"on"})}, {"op", "BYTE", Byte(0)}, {"val", "BOOL", Bool(true)}})},
      {"Double", [] { return Make<DoubleQueryFilter>("d", 4, 2.5); },
       Archive("qfl3", {{"fn", "CSTR", Strings({"d"})}, {"op", "BYTE", Byte(4)}, {"val", "DBLE", Double(2.5)}})},
      {"Float", [] { return Make<FloatQueryFilter>("f", 1, -0.5f); },
       Archive("qfl4", {{"fn", "CSTR", Strings({"f"})}, {"op", "BYTE", Byte(1)}, {"val", "FLOT", Float(-0.5f)}})},
      {"Int64", [] { return Make<Int64QueryFilter>("big", 2, int64_t(-5000000000)); },
       Archive("qfl5", {{"fn", "CSTR", Strings({"big"})}, {"op", "BYTE", Byte(2)}, {"val", "LLNG", LongLong(-5000000000)}})},
      {"Int32WithIndex", [] { return Make<Int32QueryFilter>("x", 3, 5, 2); },
       Archive("qfl6", {{"fn", "CSTR", Strings({"x"})}, {"idx", "LONG", Long(2)}, {"op", "BYTE", Byte(3)}, {"val", "LONG", Long(5)}})},
      {"Int16", [] { return Make<Int16QueryFilter>("s", 5, int16_t(-2)); },
       Archive("qfl7", {{"fn", "CSTR", Strings({"s"})}, {"op", "BYTE", Byte(5)}, {"val", "SHRT", Short(-2)}})},
      {"Int8", [] { return Make<Int8QueryFilter>("b", 0, int8_t(-128)); },
       Archive("qfl8", {{"fn", "CSTR", Strings({"b"})}, {"op", "BYTE", Byte(0)}, {"val", "BYTE", Byte(-128)}})},
      {"Point", [] { return Make<PointQueryFilter>("p", 3, Point(1.5f, -2.0f)); },
       Archive("qfl9", {{"fn", "CSTR", Strings({"p"})}, {"op", "BYTE", Byte(3)}, {"val", "BPNT", Floats({1.5f, -2.0f})}})},
      {"Rect", [] { return Make<RectQueryFilter>("r", 0, Rect(1, 2, 3, 4)); },
       Archive("qfl:", {{"fn", "CSTR", Strings({"r"})}, {"op", "BYTE", Byte(0)}, {"val", "RECT", Floats({1, 2, 3, 4})}})},
      {"StringValueBeforeOp", [] { return Make<StringQueryFilter>("name", 24, "cue*"); },
       Archive("qfl;", {{"fn", "CSTR", Strings({"name"})}, {"val", "CSTR", Strings({"cue*"})}, {"op", "BYTE", Byte(24)}})},
      {"MessageWithoutChild", [] { return Make<MessageQueryFilter>("sub", ConstQueryFilterRef()); },
       Archive("qfl<", {{"fn", "CSTR", Strings({"sub"})}})},
      {"MessageWithChild",
       [] { return Make<MessageQueryFilter>("sub", Make<WhatCodeQueryFilter>(7), 1); },
       Archive("qfl<", {{"fn", "CSTR", Strings({"sub"})}, {"idx", "LONG", Long(1)}, {"kid", "MSGG", Messages({ChildArchive()})}})},
      {"RawDataFull",
       [] { return Make<RawDataQueryFilter>("blob", 8, BufferOf({0x61, 0x62}), kRawTypeCode); },
       Archive("qfl=", {{"fn", "CSTR", Strings({"blob"})}, {"op", "BYTE", Byte(8)}, {"type", "LONG", Long(int32_t(Code("RAWT")))}, {"val", "RAWT", Raw({0x61, 0x62})}})},
      {"RawDataNoTypeNoValue",
       [] { return Make<RawDataQueryFilter>("blob", 1, ByteBufferRef()); },
       Archive("qfl=", {{"fn", "CSTR", Strings({"blob"})}, {"op", "BYTE", Byte(1)}})},
      {"RawDataEmptyValueLeftOut",
       [] { return Make<RawDataQueryFilter>("blob", 0, BufferOf({})); },
       Archive("qfl=", {{"fn", "CSTR", Strings({"blob"})}, {"op", "BYTE", Byte(0)}})},
      {"AndIsDefault",
       [] { return Make<AndOrQueryFilter>(Make<WhatCodeQueryFilter>(7), Make<WhatCodeQueryFilter>(8), true); },
       Archive("qfl?", {{"kid", "MSGG", Messages({ChildArchive(), OtherChildArchive()})}})},
      {"OrStoresMin",
       [] { return Make<AndOrQueryFilter>(Make<WhatCodeQueryFilter>(7), Make<WhatCodeQueryFilter>(8), false); },
       Archive("qfl?", {{"kid", "MSGG", Messages({ChildArchive(), OtherChildArchive()})}, {"min", "LONG", Long(1)}})},
      {"NullChildrenLeftOut",
       [] { return Make<AndOrQueryFilter>(ConstQueryFilterRef(), Make<WhatCodeQueryFilter>(7), false); },
       Archive("qfl?", {{"kid", "MSGG", Messages({ChildArchive()})}, {"min", "LONG", Long(1)}})},
      {"Not", [] { return Make<NandNotQueryFilter>(Make<WhatCodeQueryFilter>(7)); },
       Archive("qfl>", {{"kid", "MSGG", Messages({ChildArchive()})}})},
      {"NandStoresMax",
       [] {
         // Held by its own type first, because the limit is set by a method called on the concrete
         // class before the filter becomes a const reference.
         Ref<NandNotQueryFilter> f(NewObject<NandNotQueryFilter>(Make<WhatCodeQueryFilter>(7)));
         // The limit is larger than the single child and is still archived as 2, so storing does
         // not cut it down to the number of children.
         f->SetMaxMatches(2);
         return ConstQueryFilterRef(f);
       },
       Archive("qfl>", {{"kid", "MSGG", Messages({ChildArchive()})}, {"max", "LONG", Long(2)}})},
      {"Xor",
       [] {
         Ref<XorQueryFilter> f(NewObject<XorQueryFilter>());
         // EXPECT is needed here, since the ASSERT macros return without a value and cannot be
         // used in a lambda that returns a filter. The children must come out under "kid" in the
         // order they are added.
         EXPECT_EQ(f->AddChild(Make<WhatCodeQueryFilter>(7)), 0);
         EXPECT_EQ(f->AddChild(Make<WhatCodeQueryFilter>(8)), 0);
         return ConstQueryFilterRef(f);
       },
       Archive("qfl@", {{"kid", "MSGG", Messages({ChildArchive(), OtherChildArchive()})}})},
      {"XorWithoutChildren", [] { return Make<XorQueryFilter>(); }, Archive("qfl@", {})},
  };
}

TEST(QueryFilterArchiveTest, StoresFieldsInArchiveOrder) {
  for (const ArchiveRow& row : ArchiveRows()) {
    SCOPED_TRACE(row.name);
    ConstQueryFilterRef filter = row.build();
    Message archive;
    // A fatal failure leaves the whole test, so the rows after a filter that cannot be stored are
    // not reached.
    ASSERT_EQ(filter->StoreIntoMessage(archive), 0);
    EXPECT_EQ(Flattened(archive), row.golden);
  }
}

TEST(QueryFilterArchiveTest, RestoresGoldenArchivesThroughCurrentFactory) {
  for (const ArchiveRow& row : ArchiveRows()) {
    SCOPED_TRACE(row.name);
    Message archive;
    // Checked on its own, so that golden bytes the message cannot parse are not mistaken for a
    // filter that cannot be restored.
    ASSERT_EQ(archive.Unflatten(row.golden.data(), uint32_t(row.golden.size())), 0);
    QueryFilterRef restored = CurrentQueryFilterFactory()->FilterFromMessage(archive);
    ASSERT_TRUE(restored.IsValid());
    // The what-code of the archive alone selects the kind, and the restored filter has to report
    // that same code.
    EXPECT_EQ(restored->GetTypeCode(), archive.what);
    // Storing the restored filter gives the same bytes back: every field was taken.
    Message again;
    // Stored into a new message, so nothing of the archive that was read can slip into the
    // comparison.
    ASSERT_EQ(restored->StoreIntoMessage(again), 0);
    EXPECT_EQ(Flattened(again), row.golden);
  }
}

// A round trip compares bytes only. Here the fields are read through their accessors, and
// LoadFromMessage is called on the filter itself with no factory in between.
TEST(QueryFilterArchiveTest, RestoredFieldsHoldArchivedValues) {
  Message archive;
  // All five fields differ from what the sparse archive further down leaves behind: index 3
  // against 0, operator 8 against 0, a set type against kAnyTypeCode, three bytes against no
  // value, and another name.
  const Bytes golden = Archive("qfl=", {{"fn", "CSTR", Strings({"blob"})}, {"idx", "LONG", Long(3)},
                                        {"op", "BYTE", Byte(8)}, {"type", "LONG", Long(int32_t(Code("RAWT")))},
                                        {"val", "RAWT", Raw({1, 2, 3})}});
  ASSERT_EQ(archive.Unflatten(golden.data(), uint32_t(golden.size())), 0);
  RawDataQueryFilter filter;
  ASSERT_EQ(filter.LoadFromMessage(archive), 0);
  EXPECT_STREQ(filter.FieldName().Cstr(), "blob");
  EXPECT_EQ(filter.Index(), 3u);
  EXPECT_EQ(filter.Op(), 8);
  EXPECT_EQ(filter.ValueTypeCode(), kRawTypeCode);
  // The value is a reference that may be null, so it has to be checked before the next line reads
  // through it.
  ASSERT_TRUE(filter.Value().IsValid());
  EXPECT_EQ(Bytes(filter.Value()->GetBuffer(), filter.Value()->GetBuffer() + 3), (Bytes{1, 2, 3}));

  // A restore over a used filter takes the defaults of the fields the archive lacks.
  Message sparse;
  // Only "fn" and "op" are given. The raw kind can do without "idx", "type" and "val", but not
  // without "op", as the "RawWithoutOp" row shows.
  const Bytes sparseGolden = Archive("qfl=", {{"fn", "CSTR", Strings({"b"})}, {"op", "BYTE", Byte(0)}});
  ASSERT_EQ(sparse.Unflatten(sparseGolden.data(), uint32_t(sparseGolden.size())), 0);
  // The same filter object is loaded again on purpose. It still holds index 3, the raw type and
  // three bytes, and any of these left standing would fail the checks below.
  ASSERT_EQ(filter.LoadFromMessage(sparse), 0);
  EXPECT_EQ(filter.Index(), 0u);
  EXPECT_EQ(filter.ValueTypeCode(), kAnyTypeCode);
  // A missing "val" gives a null reference, not an empty buffer.
  EXPECT_FALSE(filter.Value().IsValid());

  WhatCodeQueryFilter what;
  Message minOnly;
  // The field is a signed 32-bit integer, so this what-code travels as -16 and must come back as
  // the unsigned 0xFFFFFFF0.
  const Bytes minGolden = Archive("qfl0", {{"min", "LONG", Long(int32_t(0xFFFFFFF0u))}});
  ASSERT_EQ(minOnly.Unflatten(minGolden.data(), uint32_t(minGolden.size())), 0);
  ASSERT_EQ(what.LoadFromMessage(minOnly), 0);
  EXPECT_EQ(what.MinWhat(), 0xFFFFFFF0u);
  // Without "max" the upper bound follows "min", which is the reading side of leaving "max" out
  // for a single code.
  EXPECT_EQ(what.MaxWhat(), 0xFFFFFFF0u);
}

// Holds bytes in place of a builder, because these archives are written by hand and do not come
// from storing a filter.
struct BadArchiveRow {
  const char* name;
  Bytes archive;
};

// Each archive is malformed in one way; restoring must give a null filter.
TEST(QueryFilterArchiveTest, RefusesMalformedArchives) {
  // The rows cover unknown codes, missing required fields, fields of the wrong type, a field with
  // no values, and bad children. An optional field of the wrong type is refused too: "val" may be
  // absent from a raw filter, but not be a string. One bad child refuses the whole parent and is
  // not dropped, even beside a good one as in "AndChildUnknown".
  const BadArchiveRow rows[] = {
      {"UnknownCode", Archive("qflA", {{"min", "LONG", Long(1)}})},
      {"ClientOnlyCode", Archive("qsv4", {})},
      {"WhatCodeWithoutMin", Archive("qfl0", {{"max", "LONG", Long(1)}})},
      {"WhatCodeMinAsString", Archive("qfl0", {{"min", "CSTR", Strings({"1"})}})},
      {"ValueExistsWithoutName", Archive("qfl1", {})},
      {"NumericWithoutOp", Archive("qfl6", {{"fn", "CSTR", Strings({"x"})}, {"val", "LONG", Long(5)}})},
      {"NumericWithoutVal", Archive("qfl6", {{"fn", "CSTR", Strings({"x"})}, {"op", "BYTE", Byte(0)}})},
      {"NumericValOfOtherType", Archive("qfl6", {{"fn", "CSTR", Strings({"x"})}, {"op", "BYTE", Byte(0)}, {"val", "SHRT", Short(5)}})},
      {"NumericValWithoutValues", Archive("qfl6", {{"fn", "CSTR", Strings({"x"})}, {"op", "BYTE", Byte(0)}, {"val", "LONG", {}}})},
      {"StringWithoutVal", Archive("qfl;", {{"fn", "CSTR", Strings({"x"})}, {"op", "BYTE", Byte(0)}})},
      {"StringWithoutOp", Archive("qfl;", {{"fn", "CSTR", Strings({"x"})}, {"val", "CSTR", Strings({"a"})}})},
      {"RawWithoutOp", Archive("qfl=", {{"fn", "CSTR", Strings({"x"})}})},
      {"RawValAsString", Archive("qfl=", {{"fn", "CSTR", Strings({"x"})}, {"op", "BYTE", Byte(0)}, {"val", "CSTR", Strings({"ab"})}})},
      {"MessageChildUnknown", Archive("qfl<", {{"fn", "CSTR", Strings({"x"})}, {"kid", "MSGG", Messages({Archive("zzzz", {})})}})},
      {"AndChildUnknown", Archive("qfl?", {{"kid", "MSGG", Messages({ChildArchive(), Archive("zzzz", {})})}})},
      {"NotChildMalformed", Archive("qfl>", {{"kid", "MSGG", Messages({Archive("qfl0", {})})}})},
  };
  for (const BadArchiveRow& row : rows) {
    SCOPED_TRACE(row.name);
    Message archive;
    // The bytes must parse as a message, so that the refusal below comes from the factory and not
    // from unflattening.
    ASSERT_EQ(archive.Unflatten(row.archive.data(), uint32_t(row.archive.size())), 0);
    EXPECT_FALSE(CurrentQueryFilterFactory()->FilterFromMessage(archive).IsValid());
  }
}

TEST(QueryFilterArchiveTest, LoadRefusesArchiveOfAnotherKind) {
  Message archive;
  // Has the field names a 16-bit filter expects, but the what-code and the value type of the
  // 32-bit kind.
  const Bytes golden = Archive("qfl6", {{"fn", "CSTR", Strings({"x"})}, {"op", "BYTE", Byte(0)}, {"val", "LONG", Long(5)}});
  ASSERT_EQ(archive.Unflatten(golden.data(), uint32_t(golden.size())), 0);
  Int16QueryFilter int16;
  EXPECT_EQ(int16.LoadFromMessage(archive), -1);
  Int32QueryFilter int32;
  // The same message loads into the matching kind, which shows that the refusal above was about
  // the kind and not about the contents.
  EXPECT_EQ(int32.LoadFromMessage(archive), 0);
  EXPECT_EQ(int32.Value(), 5);
  // This kind has no required fields, since an archive without any restores in the table above.
  // Only the what-code can make it refuse here.
  XorQueryFilter xorFilter;
  EXPECT_EQ(xorFilter.LoadFromMessage(archive), -1);
}

}  // namespace
}  // namespace msgkit
