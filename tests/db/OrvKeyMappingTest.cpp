// OrvKeyMappingTest.cpp — key mappings: archives, defaults, client addresses, reserved keys, texts.
#include "db/OrvKeyMapping.h"

#include "DBObjectTestSupport.h"
#include "db/OrvCue.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using dbtest::ArchiveBytes;
using dbtest::RestoreFromBytes;
namespace km = keymapping;

TEST(OrvKeyMappingTest, NewMappingArchivesFiveNumbersAndNoAddresses) {
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dbot', [rec('o_cdate', 'LLNG', struct.pack('<qq', 0, 0)),
    rec('km_act', 'LONG', struct.pack('<I', 0)), rec('km_typ', 'LONG', struct.pack('<I', 0)),
    rec('km_id', 'LONG', struct.pack('<i', -1)), rec('km_key', 'LONG', struct.pack('<I', 0)),
    rec('km_state', 'LONG', struct.pack('<I', 0))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(OrvKeyMapping()), expected);
}

TEST(OrvKeyMappingTest, ArchivesAddressesInListOrder) {
  OrvKeyMapping mapping;
  mapping.SetName("Go");
  mapping.SetCreationTime(5);
  mapping.SetModificationTime(6);
  mapping.SetAction(1);
  mapping.SetTargetType(1);
  mapping.SetTargetID(42);
  mapping.SetKey(km::kKeyF1);
  mapping.SetState(km::kShiftModifier | km::kControlModifier);
  ASSERT_EQ(mapping.GetClientAddresses().AppendItem(0xC0A80001u), 0);
  ASSERT_EQ(mapping.GetClientAddresses().AppendItem(0x0A000002u), 0);
  const Bytes expected = PythonBytes(R"PY(
sys.stdout.write(msg('dbot', [rec('o_name', 'CSTR', cstr([b'Go'])), rec('o_cdate', 'LLNG', struct.pack('<qq', 5, 6)),
    rec('km_act', 'LONG', struct.pack('<I', 1)), rec('km_typ', 'LONG', struct.pack('<I', 1)),
    rec('km_id', 'LONG', struct.pack('<i', 42)), rec('km_key', 'LONG', struct.pack('<I', 0x01000030)),
    rec('km_state', 'LONG', struct.pack('<I', 0x06000000)),
    rec('km_ip', 'LONG', struct.pack('<II', 0xC0A80001, 0x0A000002))]).hex())
)PY");
  EXPECT_EQ(ArchiveBytes(mapping), expected);
}

TEST(OrvKeyMappingTest, RestoreReplacesAddressesAndDefaultsMissingNumbers) {
  OrvKeyMapping mapping;
  mapping.SetAction(1);
  mapping.SetTargetID(9);
  mapping.SetKey('A');
  ASSERT_EQ(mapping.GetClientAddresses().AppendItem(1), 0);
  const Bytes bytes = PythonBytes(R"PY(
sys.stdout.write(msg('dbot', [rec('km_typ', 'LONG', struct.pack('<I', 1)),
    rec('km_state', 'SHRT', struct.pack('<h', 2)),
    rec('km_ip', 'LONG', struct.pack('<III', 0x7F000001, 0xFFFFFFFF, 0x0A000001))]).hex())
)PY");
  ASSERT_EQ(RestoreFromBytes(bytes, mapping), 0);
  EXPECT_EQ(mapping.GetAction(), 0u);
  EXPECT_EQ(mapping.GetTargetType(), 1u);
  EXPECT_EQ(mapping.GetTargetID(), -1);
  EXPECT_EQ(mapping.GetKey(), 0u);
  EXPECT_EQ(mapping.GetState(), 0u);  // mistyped: the default
  const Queue<uint32_t>& addresses = mapping.GetClientAddresses();
  ASSERT_EQ(addresses.GetNumItems(), 3u);
  EXPECT_EQ(addresses[0], 0x7F000001u);
  EXPECT_EQ(addresses[1], 0xFFFFFFFFu);
  EXPECT_EQ(addresses[2], 0x0A000001u);
}

TEST(OrvKeyMappingTest, RefusesAnotherKindAndStaysUnchanged) {
  OrvKeyMapping mapping;
  mapping.SetName("Keep");
  mapping.SetKey('K');
  ASSERT_EQ(mapping.GetClientAddresses().AppendItem(7), 0);
  OrvCue cue;
  Message archive;
  ASSERT_EQ(cue.SaveToMessage(archive), 0);
  EXPECT_EQ(mapping.SetFromMessage(archive), -1);
  EXPECT_STREQ(mapping.GetName().Cstr(), "Keep");
  EXPECT_EQ(mapping.GetKey(), uint32_t('K'));
  EXPECT_EQ(mapping.GetClientAddresses().GetNumItems(), 1u);
}

// An address list cut short would make the mapping apply on every machine: a restore
// that cannot hold the list fails and changes nothing.
TEST(OrvKeyMappingTest, AddressListWithoutMemoryFailsUnchanged) {
  Message archive(kOrvKeyMappingTypeCode);
  ASSERT_EQ(archive.AppendString("o_name", "New"), 0);
  for (uint32_t i = 0; i < 5; ++i) ASSERT_EQ(archive.AppendInt32("km_ip", int32_t(i + 1)), 0);
  OrvKeyMapping mapping;
  mapping.SetName("Old");
  msgkit_test::LogCapture log;
  {
    msgkit_test::FailureGuard fail(1);
    EXPECT_EQ(mapping.SetFromMessage(archive), -1);
  }
  EXPECT_STREQ(mapping.GetName().Cstr(), "Old");
  EXPECT_TRUE(mapping.GetClientAddresses().IsEmpty());
  EXPECT_FALSE(log.lines.empty());
  ASSERT_EQ(mapping.SetFromMessage(archive), 0);
  EXPECT_EQ(mapping.GetClientAddresses().GetNumItems(), 5u);
}

TEST(OrvKeyMappingTest, AppliesToListedClientsOnly) {
  OrvKeyMapping mapping;
  EXPECT_TRUE(mapping.AppliesToClient(0));
  EXPECT_TRUE(mapping.AppliesToClient(0xC0A80001u));
  ASSERT_EQ(mapping.GetClientAddresses().AppendItem(0xC0A80001u), 0);
  ASSERT_EQ(mapping.GetClientAddresses().AppendItem(0xC0A80002u), 0);
  EXPECT_TRUE(mapping.AppliesToClient(0xC0A80002u));
  EXPECT_FALSE(mapping.AppliesToClient(0xC0A80003u));
  EXPECT_FALSE(mapping.AppliesToClient(0));
}

TEST(OrvKeyMappingTest, ReservedKeyCombinations) {
  // Key codes and modifier bits as Qt 6 numbers them (qnamespace.h).
  constexpr uint32_t kF1 = 0x01000030, kF4 = 0x01000033, kEsc = 0x01000000, kTab = 0x01000001, kDel = 0x01000007;
  constexpr uint32_t kShift = 0x02000000, kCtrl = 0x04000000, kAlt = 0x08000000, kWin = 0x10000000;
  struct Row {
    const char* name;
    uint32_t key;
    uint32_t state;
    bool reserved;
  };
  const Row rows[] = {
      {"NoKey", 0, 0, true},
      {"NoKeyWithModifiers", 0, kCtrl | kShift, true},
      {"AltF4", kF4, kAlt, true},
      {"CtrlF4", kF4, kCtrl, false},
      {"AltSpace", 0x20, kAlt, true},
      {"WinL", 'L', kWin, true},
      {"WinShiftL", 'L', kWin | kShift, false},
      {"WinB", 'B', kWin, true},
      {"WinD", 'D', kWin, true},
      {"WinE", 'E', kWin, true},
      {"WinM", 'M', kWin, true},
      {"WinR", 'R', kWin, true},
      {"WinU", 'U', kWin, true},
      {"WinC", 'C', kWin, false},
      {"WinF1", kF1, kWin, true},
      {"PlainF1", kF1, 0, false},
      {"WinF", 'F', kWin, true},
      {"WinCtrlF", 'F', kWin | kCtrl, true},
      {"CtrlF", 'F', kCtrl, false},
      {"CtrlEsc", kEsc, kCtrl, true},
      {"AltEsc", kEsc, kAlt, true},
      {"WinAltEsc", kEsc, kWin | kAlt, true},
      {"PlainEsc", kEsc, 0, false},
      {"WinTab", kTab, kWin, true},
      {"AltTab", kTab, kAlt, true},
      {"WinAltTab", kTab, kWin | kAlt, true},
      {"CtrlTab", kTab, kCtrl, false},
      {"CtrlAltDel", kDel, kCtrl | kAlt, true},
      {"CtrlDel", kDel, kCtrl, false},
      {"LowerCaseL", 'l', kWin, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OrvKeyMapping mapping;
    mapping.SetKey(row.key);
    mapping.SetState(row.state);
    EXPECT_EQ(mapping.IsReservedKeyCombination(), row.reserved);
  }
}

TEST(OrvKeyMappingTest, DebugText) {
  OrvKeyMapping mapping;
  mapping.SetName("M");
  mapping.SetComment("c");
  mapping.SetAction(1);
  mapping.SetTargetID(-1);
  mapping.SetKey(0x01000030);
  mapping.SetState(0x80000000u);
  ASSERT_EQ(mapping.GetClientAddresses().AppendItem(1), 0);
  ASSERT_EQ(mapping.GetClientAddresses().AppendItem(2), 0);
  EXPECT_STREQ(mapping.ToString().Cstr(),
               "OrvKeyMapping: name=[M] comment=[c] action=[1] targetType=[0] targetID=[-1] key=[16777264] "
               "state=[2147483648] ips=[2]");
}

TEST(OrvKeyMappingTest, EqualityComparesEveryField) {
  const OrvKeyMapping base;
  void (*changes[])(OrvKeyMapping&) = {
      [](OrvKeyMapping& m) { m.SetAction(1); },
      [](OrvKeyMapping& m) { m.SetTargetType(1); },
      [](OrvKeyMapping& m) { m.SetTargetID(0); },
      [](OrvKeyMapping& m) { m.SetKey('A'); },
      [](OrvKeyMapping& m) { m.SetState(km::kAltModifier); },
      [](OrvKeyMapping& m) { (void)m.GetClientAddresses().AppendItem(0); },
      [](OrvKeyMapping& m) { m.SetModificationTime(1); },
  };
  for (auto change : changes) {
    OrvKeyMapping other;
    change(other);
    EXPECT_FALSE(base == other) << other.ToString().Cstr();
  }
  OrvKeyMapping ab, ba;
  ASSERT_EQ(ab.GetClientAddresses().AppendItem(1), 0);
  ASSERT_EQ(ab.GetClientAddresses().AppendItem(2), 0);
  ASSERT_EQ(ba.GetClientAddresses().AppendItem(2), 0);
  ASSERT_EQ(ba.GetClientAddresses().AppendItem(1), 0);
  EXPECT_FALSE(ab == ba);
  EXPECT_TRUE(OrvKeyMapping(ab) == ab);
  EXPECT_FALSE(base == static_cast<const OrvDBObject&>(OrvCue()));
}

TEST(OrvKeyMappingTest, RoundTripsRandomMappings) {
  dbtest::RandomFields random(606);
  for (int32_t i = 0; i < dbtest::kRoundTripCount; ++i) {
    OrvKeyMapping in;
    random.FillCommon(in);
    in.SetAction(random.Uint() % 3);
    in.SetTargetType(random.Bool() ? 0 : random.Uint());
    in.SetTargetID(random.Bool() ? -1 : int32_t(random.Uint()));
    in.SetKey(random.Uint());
    in.SetState(random.Uint());
    const int32_t addresses = random.Int(0, 6);
    for (int32_t k = 0; k < addresses; ++k) ASSERT_EQ(in.GetClientAddresses().AppendItem(random.Uint()), 0);
    OrvKeyMapping out;
    ASSERT_EQ(out.GetClientAddresses().AppendItem(99), 0);  // replaced, not added to
    dbtest::RoundTrip(in, out);
    EXPECT_TRUE(out == in) << in.ToString().Cstr();
  }
}

}  // namespace
}  // namespace msgkit
