// ShippedTemplatesTest.cpp — the templates folder the build puts beside the programs, run through the script engine.
#include "editors/script/TemplateEngine.h"

#include "TemplateTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace msgkit::test {
namespace {

// <build>/bin/templates: the test program lives in <build>/tests.
std::string ShippedTemplatesFolder() {
  char self[PATH_MAX] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
  std::string path(self, length > 0 ? size_t(length) : 0);
  path = path.substr(0, path.rfind('/'));
  return path.substr(0, path.rfind('/')) + "/bin/templates";
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/// The engine on the shipped folder, with a recording editor that plays the externals
/// editor's part: widget values kept by name, "checksum" answered -999.
class ShippedTemplatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTemplatesFolderPath(String(ShippedTemplatesFolder().c_str()));
    ASSERT_EQ(SetupTemplateEngine("sv-sysex-editor", true), 0);
  }
  void TearDown() override {
    EXPECT_EQ(SetupTemplateEngine(nullptr, false), 0);
    SetTemplatesFolderPath(String());
  }
  /// Builds the template's controls and sets its defaults, as the editor does for a new entry.
  void Open(const char* name) {
    ASSERT_EQ(CallTemplateFunction(editor_, String(name), "CreateGUI", Message(), false), 0);
    ASSERT_EQ(CallTemplateFunction(editor_, String(name), "SetGUIToDefaults", Message(), false), 0);
    entry_.SetCommand(String(name));
  }
  void SetText(const char* widget, const char* text) { ASSERT_EQ(editor_.values.OverwriteString(true, widget, 0, String(text)), 0); }
  void SetNumber(const char* widget, int32_t value) { ASSERT_EQ(editor_.values.OverwriteInt32(true, widget, 0, value), 0); }
  std::string Warning() {
    GenerateTemplateWarning(editor_, entry_);
    return entry_.GetWarning().Cstr();
  }

  RecordingTemplateEditor editor_;
  SysexEntry entry_;
};

// The folder beside the programs is the one the programs expect: its version file names
// this program's version, the background-script folders exist, and the editor's Type
// and Command menus list the shipped templates.
TEST_F(ShippedTemplatesTest, FolderBesideTheProgramsMatchesTheProgramAndListsItsTemplates) {
  EXPECT_EQ(CheckTemplatesFolderVersion(true), 0);
  for (const char* folder : {"_support", "_quil", "_msgkit", "_scripts", "_python"}) {
    EXPECT_TRUE(IsFolder(ShippedTemplatesFolder() + "/" + folder)) << folder;
  }
  std::vector<std::string> listed;
  TemplatesTable::Iterator it = GetTemplatesTable().MakeIterator();
  const String* category;
  TemplateNameTable* names;
  while (it.GetNextKeyAndValue(category, names) == 0) {
    TemplateNameTable::Iterator n = names->MakeIterator();
    const String* name;
    bool* value;
    while (n.GetNextKeyAndValue(name, value) == 0) listed.push_back(std::string(category->Cstr()) + "/" + name->Cstr());
  }
  EXPECT_EQ(listed, (std::vector<std::string>{"Generic/System Exclusive", "Tactora/Transport Layout"}));
  for (const char* name : {"System Exclusive", "Transport Layout"}) {
    String help;
    EXPECT_EQ(GenerateTemplateHelp(editor_, String(name), help), 0) << name;
    EXPECT_GT(help.Length(), 0u) << name;
  }
}

// The console control command that hands a transport module its layout, written out
// here independently of the template: F0 1F 7E 32, every device, module data type 2 for
// the transport logic, the module's address as twelve digits, the fader's page group,
// the 48-byte settings record, the frame's checksum and F7.
std::vector<int> TransportLayoutBytes(const char* digits, int faderGroup, int player, int pageGroup, bool stopAll,
                                      bool entryNumbers) {
  std::vector<int> payload{0x1F, 0x7E, 0x32, 0x3F, 2, 2};
  for (const char* c = digits; *c != '\0'; ++c) payload.push_back(*c);
  payload.push_back(faderGroup);
  std::vector<int> settings(48, 0);
  settings[0] = 125;
  settings[1] = player;
  settings[2] = pageGroup;
  settings[3] = stopAll ? 1 : 0;
  for (int i = 0; i < 6; ++i) settings[41 + size_t(i)] = " MUTE "[i];
  settings[47] = entryNumbers ? 1 : 0;
  payload.insert(payload.end(), settings.begin(), settings.end());
  int sum = 0;
  for (int b : payload) sum += b;
  std::vector<int> bytes{0xF0};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  bytes.push_back((0x100 - (sum & 0xFF)) & 0x7F);
  bytes.push_back(0xF7);
  return bytes;
}

TEST_F(ShippedTemplatesTest, TransportLayoutNamesTheModuleAndItsPlayer) {
  ASSERT_NO_FATAL_FAILURE(Open("Transport Layout"));
  EXPECT_EQ(editor_.widgets,
            (std::vector<std::string>{"module", "player", "pagegroup", "fadergroup", "stopall", "entrynumbers"}));
  const struct {
    const char* name;
    const char* address;
    int32_t player, pageGroup, faderGroup, stopAll, entryNumbers;
    std::vector<int> bytes;
  } kLayouts[] = {
      {"defaults: module 10.0.0.1 on player 1", "10.0.0.1", 0, 0, 0, 1, 1,
       TransportLayoutBytes("010000000001", 0, 0, 0, true, true)},
      {"the twelve-digit form, player 3 on page group 5", "192168001020", 2, 5, 7, 0, 0,
       TransportLayoutBytes("192168001020", 7, 2, 5, false, false)},
      {"blanks around the address", " 10.0.0.12 ", 31, 125, 0, 1, 0,
       TransportLayoutBytes("010000000012", 0, 31, 125, true, false)},
  };
  for (const auto& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    SetText("module", layout.address);
    SetNumber("player", layout.player);
    SetNumber("pagegroup", layout.pageGroup);
    SetNumber("fadergroup", layout.faderGroup);
    SetNumber("stopall", layout.stopAll);
    SetNumber("entrynumbers", layout.entryNumbers);
    ASSERT_EQ(GenerateTemplateSysex(editor_, entry_), 0);
    EXPECT_EQ(BytesOf(entry_), layout.bytes);
    EXPECT_EQ(Warning(), "");
    // Tracking from the top sends the latest layout of each module once.
    EXPECT_EQ(entry_.GetTrackFromTopMode(), 2);
    EXPECT_EQ(std::string(entry_.GetTrackFromTopKey().Cstr()).rfind("Tactora Transport Layout ", 0), 0u);
  }
  const std::vector<int> kept = BytesOf(entry_);
  for (const char* bad : {"10.0.0", "10.0.0.256", "console-1", "", "1.2.3.4.5"}) {
    SCOPED_TRACE(bad);
    SetText("module", bad);
    EXPECT_EQ(GenerateTemplateSysex(editor_, entry_), -1);
    EXPECT_EQ(BytesOf(entry_), kept);  // nothing sent to a module that cannot be named
    EXPECT_NE(Warning().find("is not an IPv4 address"), std::string::npos);
  }
  EXPECT_EQ(editor_.depth, 0);
}

TEST_F(ShippedTemplatesTest, SystemExclusiveSendsTheTypedBytes) {
  ASSERT_NO_FATAL_FAILURE(Open("System Exclusive"));
  EXPECT_EQ(editor_.widgets, (std::vector<std::string>{"bytes"}));
  const struct {
    const char* name;
    const char* text;
    std::vector<int> bytes;
    const char* warning;  // part of the warning; empty for none
  } kMessages[] = {
      {"the default", "F0 F7", {0xF0, 0xF7}, ""},
      {"a universal message", "F0 7E 7F 06 01 F7", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, ""},
      {"commas, 0x, lower case and lines", "f0,0x43\n10 4c f7", {0xF0, 0x43, 0x10, 0x4C, 0xF7}, ""},
      // 1F + 7E + 01 = 9E; -9E & 7F = 62
      {"the checksum word", "F0 1F 7E 01 CS F7", {0xF0, 0x1F, 0x7E, 0x01, 0x62, 0xF7}, ""},
      {"no F0 and F7", "7E 01", {0x7E, 0x01}, "does not begin with F0; it does not end with F7"},
      {"a data byte of 80 or more", "F0 7E 90 F7", {0xF0, 0x7E, 0x90, 0xF7}, "a data byte between F0 and F7"},
  };
  for (const auto& message : kMessages) {
    SCOPED_TRACE(message.name);
    SetText("bytes", message.text);
    ASSERT_EQ(GenerateTemplateSysex(editor_, entry_), 0);
    EXPECT_EQ(BytesOf(entry_), message.bytes);
    const std::string warning = Warning();
    if (message.warning[0] == '\0') {
      EXPECT_EQ(warning, "");
    } else {
      EXPECT_NE(warning.find(message.warning), std::string::npos) << warning;
    }
    EXPECT_EQ(entry_.GetTrackFromTopMode(), 1);  // never sent again by tracking
  }
  const std::vector<int> kept = BytesOf(entry_);
  const struct {
    const char* text;
    const char* warning;
  } kRefused[] = {{"F0 GG F7", "the word [GG] is not a hex byte"},
                  {"F0 100 F7", "the word [100] is not a hex byte"},
                  {"", "it holds no bytes"}};
  for (const auto& refused : kRefused) {
    SCOPED_TRACE(refused.text);
    SetText("bytes", refused.text);
    EXPECT_EQ(GenerateTemplateSysex(editor_, entry_), -1);
    EXPECT_EQ(BytesOf(entry_), kept);
    EXPECT_NE(Warning().find(refused.warning), std::string::npos) << entry_.GetWarning().Cstr();
  }
}

}  // namespace
}  // namespace msgkit::test
