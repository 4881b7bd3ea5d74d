// OrvTableWidgetWireTest.cpp — the table's commands as the cue-server connection carries them: batches with undo titles and flattened commands.
#include "widgets/ParameterSetsTableWidget.h"

#include "automation/CompleteAutomationUpdateGateway.h"
#include "automation/INetworkTransmitter.h"
#include "automation/NetworkTestSupport.h"
#include "automation/NetworkAutomationUpdateGateway.h"
#include "db/OrvParameterSet.h"
#include "qtsupport/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

// Takes the code apart from its high byte down, since the shift runs 24, 16, 8, 0: 0x43756548
// becomes "CueH".
std::string What(uint32_t code) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[size_t(i)] = char((code >> (24 - 8 * i)) & 0xFF);
  return text;
}

/// "<what> <first !SnKy>" of a command.
std::string Describe(const Message& command) {
  // The status can be dropped because the caller compares the whole text, so a missing path fails
  // there.
  String path;
  (void)command.ReadString("!SnKy", path);
  return What(command.what) + " " + path.Cstr();
}

TEST(OrvTableWidgetWireTest, SelectionCommandsTravelInTitledBatches) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  gwtest::RecordingTransmitter wire;
  CompleteAutomationUpdateGateway chain(nullptr, false, true, &wire, 1);
  chain.NetworkConnected(1);
  ParameterSetsTableWidget table(&chain, nullptr, false, nullptr);
  table.InitializeTable();
  OrvParameterSet set;
  set.SetName("s");
  MessageRef archive = GetMessageFromPool();
  ASSERT_EQ(set.SaveToMessage(*archive), 0);
  // The row to select comes from this update, and the commands below carry its path, so it has to
  // be in place before selectRow.
  table.NodeUpdatesBegin();
  table.NodeDataUpdated("default/psets/3", archive);
  table.NodeUpdatesDone();
  // Selected once for the four cases: the individualize, share and delete commands must leave the
  // selection standing for the next one.
  table.selectRow(0);

  struct Case {
    const char* name;
    std::function<int32_t()> run;
    const char* title;  // empty: sent alone
    std::string command;
  };
  const Case cases[] = {
      {"individualize", [&] { return table.UniquifyItems(); }, "Individualize Subcues", "Cuen default/psets/3"},
      {"share", [&] { return table.ShareifyItems(); }, "Share Subcues", "Cueo default/psets/3"},
      {"delete", [&] { return table.DeleteItemRequested(); }, "Delete Control Point Set", "CueH default/psets/3"},
      {"recall", [&] { table.InstantRecallItemRequested(); return 0; }, "", "CueG default/psets/3"},
  };
  for (const Case& c : cases) {
    // Needed so that sent[0] is this case's message and not one left by the case before.
    wire.sent.clear();
    ASSERT_EQ(c.run(), 0) << c.name;
    ASSERT_FALSE(wire.sent.empty()) << c.name;
    const Message& first = *wire.sent[0];
    MessageRef command;
    if (*c.title == '\0') {
      command = wire.sent[0];
    } else {
      EXPECT_EQ(first.what, kStorageBatchCode) << c.name;
      String title;
      ASSERT_EQ(first.ReadString("undotitle", title), 0) << c.name;
      EXPECT_STREQ(title.Cstr(), c.title);
      // "!SnKy" names two things here: in the batch it holds the nested command message, in that
      // command the path string which Describe reads.
      ASSERT_EQ(first.ReadMessage("!SnKy", command), 0) << c.name;
    }
    EXPECT_EQ(Describe(*command), c.command) << c.name;
    if (command->what == MakeTypeCode("CueH")) {
      String refs;
      ASSERT_EQ(command->ReadString("checkrefs", refs), 0);
      EXPECT_STREQ(refs.Cstr(), "psets");
    }
    if (command->what == MakeTypeCode("CueG")) {
      // Starts as false, so the check below passes only on a true that was really read from the
      // command.
      bool noDelay = false;
      ASSERT_EQ(command->ReadBool("nodelay", noDelay), 0);
      EXPECT_TRUE(noDelay);
    }
  }
}

}  // namespace
}  // namespace msgkit
