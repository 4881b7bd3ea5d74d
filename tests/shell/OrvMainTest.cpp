// OrvMainTest.cpp — the state of the window opened when nothing else opens.
#include "shell/OrvMain.h"

#include "SonavoTestSupport.h"
#include "util/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace msgkit {
namespace {

// Checks which opening state MakeDefaultWindowState puts into an empty Message, depending on the
// settings stored beforehand. The tests create a SonavoEnvironment first, because its temporary
// home folder keeps the settings of the account running the tests out of play.
// SaveMessageToRegistry then stores the entries under test, and the state is built and compared by
// what-code and fields. The order matters: an entry stored after the call could not show up in the
// state.
constexpr uint32_t kMixerConfiguration = MakeTypeCode("ovw>");
constexpr uint32_t kTransport = MakeTypeCode("ovwD");

std::string Text(const Message& m, const char* field) {
  String value;
  return m.ReadString(field, value) == 0 ? value.Cstr() : "<none>";
}

std::string StateKey(uint32_t type) {
  char key[32];
  // At most 8 letters, 10 digits and the terminator are written, 19 bytes of the 32. The cast
  // makes the argument match %lu whatever type uint32_t is.
  snprintf(key, sizeof(key), "wintype_%lu", static_cast<unsigned long>(type));
  return key;
}

TEST(OrvMainTest, WithoutSettingsTheDefaultIsAnUnconnectedMixerConfiguration) {
  sonavo_test::SonavoEnvironment env;
  Message state;
  MakeDefaultWindowState(WindowPermissions(), state);
  EXPECT_EQ(state.what, kMixerConfiguration);
  EXPECT_EQ(state.GetNumFields(), 0u);
}

TEST(OrvMainTest, StoredStateWithAServerOpensConnectedWithoutItsTitleAndDesktop) {
  sonavo_test::SonavoEnvironment env;
  ASSERT_EQ(StateKey(kMixerConfiguration), "wintype_1870034750");  // the decimal form of 'ovw>' (0x6F76773E)
  Message stored(MakeTypeCode("junk"));  // the what-code stored is not trusted
  ASSERT_EQ(stored.AppendString("server", "frame-a"), 0);
  ASSERT_EQ(stored.AppendString("ctitle", "old title"), 0);
  ASSERT_EQ(stored.AppendInt32("desktop", 2), 0);
  ASSERT_EQ(stored.AppendInt32("wmode", 4), 0);
  ASSERT_EQ(SaveMessageToRegistry(StateKey(kMixerConfiguration).c_str(), stored), 0);
  Message state;
  MakeDefaultWindowState(WindowPermissions(), state);
  EXPECT_EQ(state.what, kMixerConfiguration);
  EXPECT_EQ(Text(state, "server"), "frame-a");
  bool connected = false;
  EXPECT_EQ(state.ReadBool("connected", connected), 0);
  EXPECT_TRUE(connected);
  EXPECT_FALSE(state.HasField("ctitle"));
  EXPECT_FALSE(state.HasField("desktop"));
  EXPECT_TRUE(state.HasField("wmode"));
}

TEST(OrvMainTest, DefaultTypeAndServerComeFromSettingsUnlessTheProgramNameChoosesTheType) {
  sonavo_test::SonavoEnvironment env;
  // The setting has no fields: its what-code alone carries the default type.
  ASSERT_EQ(SaveMessageToRegistry("defaultwintype", Message(kTransport)), 0);
  Message server;
  ASSERT_EQ(server.AppendString("defaultserver", "frame-b"), 0);
  ASSERT_EQ(SaveMessageToRegistry("defaultserver", server), 0);

  Message state;
  MakeDefaultWindowState(WindowPermissions(), state);
  EXPECT_EQ(state.what, kTransport);
  EXPECT_EQ(Text(state, "server"), "frame-b");
  EXPECT_TRUE(state.HasField("connected"));

  WindowPermissions matrixOnly;
  matrixOnly.mask = 1u << 11;
  // The stored Transport default is still in place here, so getting 'ovw<' proves that the
  // permissions' own type wins.
  matrixOnly.defaultType = MakeTypeCode("ovw<");
  Message matrix;
  MakeDefaultWindowState(matrixOnly, matrix);
  EXPECT_EQ(matrix.what, MakeTypeCode("ovw<"));
}

}  // namespace
}  // namespace msgkit
