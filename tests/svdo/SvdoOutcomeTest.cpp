// SvdoOutcomeTest.cpp — svdo against a whole Simframe instance ("simframe startall"): each command's exit status and what it says when the daemon did not carry it out.
#include "e2e/SimframeInstanceSupport.h"
#include "support/PythonPeer.h"
#include "support/ScopedRuntimeFolder.h"
#include "zebcpxd/SimframeRoles.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using frame_link_test::ProcessRun;

const std::string kMixerClient = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/mixer_client.py";

struct OutcomeRow {
  std::vector<std::string> words;  // after the host
  int code;
  // Said on failure; "{mixer}" and "{cues}" stand for "the mixer daemon at 127.0.0.1 port
  // <its port>" and the cue server's. Empty for a command that succeeds: it says nothing.
  std::string said;
};

class SvdoOutcomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(runtime_.Path().empty());
    reservation_ = simframe_instance::ReserveFreeInstance();
    instance_ = reservation_.Instance();
    ASSERT_NE(instance_, 0u) << "no instance has all its ports free";
    key_ = "Simframe-" + std::to_string(instance_);
    ports_ = msgkit::PortsForInstance(instance_);
    ProcessRun start({frame_link_test::SimframePath(), "startall", "shmem=" + key_});
    ASSERT_EQ(start.Finish(frame_link_test::kStartallDeadlineMillis), 0) << start.Output();
    // Ready once both daemons answer: clearing player 2's cue list (it has none) holds.
    bool answered = false;
    for (int attempt = 0; attempt < 100 && !answered; ++attempt) {
      answered = Svdo({"set", "Automation", "Active", "CueList", "ID", "2", "=", "-1"}, nullptr) == 0 &&
                 Svdo({"create", "logentry", "text=ready"}, nullptr) == 0;
      if (!answered) usleep(200'000);
    }
    ASSERT_TRUE(answered);
  }
  void TearDown() override {
    ProcessRun stop({frame_link_test::SimframePath(), "stopall", "shmem=" + key_});
    (void)stop.Finish();
    zebcpxd_test::RemoveInstanceAreas(key_);
  }

  int Svdo(const std::vector<std::string>& words, std::string* output) const {
    std::vector<std::string> args{frame_link_test::BuildFolder() + "/bin/svdo", "127.0.0.1:" + std::to_string(instance_)};
    args.insert(args.end(), words.begin(), words.end());
    ProcessRun run(args);
    const int code = run.Finish();
    if (output != nullptr) *output = run.Output();
    return code;
  }

  std::string Expand(std::string text) const {
    const std::pair<std::string, std::string> names[] = {
        {"{mixer}", "the mixer daemon at 127.0.0.1 port " + std::to_string(ports_.ravozo)},
        {"{cues}", "the cue server at 127.0.0.1 port " + std::to_string(ports_.cued)},
    };
    for (const auto& [name, value] : names) {
      for (size_t at = text.find(name); at != std::string::npos; at = text.find(name)) text.replace(at, name.size(), value);
    }
    return text;
  }

  void CheckRows(const std::vector<OutcomeRow>& rows) const {
    for (const OutcomeRow& row : rows) {
      std::string words;
      for (const std::string& word : row.words) words += word + " ";
      SCOPED_TRACE(words);
      std::string output;
      EXPECT_EQ(Svdo(row.words, &output), row.code) << output;
      if (row.said.empty()) {
        EXPECT_EQ(output, "");
      } else {
        EXPECT_NE(output.find(Expand(row.said)), std::string::npos) << output;
      }
      EXPECT_EQ(output.find("Usage:"), std::string::npos) << output;
    }
  }

  cued_process_test::ScopedRuntimeFolder runtime_;  // first: outlives the processes
  simframe_instance::InstanceReservation reservation_;
  uint32_t instance_ = 0;
  std::string key_;
  msgkit::InstancePorts ports_{};
};

// A fresh instance holds the default project (cue list 0, subcue type 0) and an unconfigured
// mixer, whose players have no cue list and whose levels take no value. The rows run in
// order: an object created by one row is there for the next.
TEST_F(SvdoOutcomeTest, ExitsOneAndSaysWhatFailedWhereForEachCommandNotCarriedOut) {
  CheckRows({
      {{"go"}, 1, "Error, no cue list player of {mixer} has a cue list"},
      {{"stop"}, 1, "Error, no cue list player of {mixer} has a cue list"},
      {{"prev", "2"}, 1, "Error, cue list player 2 of {mixer} has no cue list"},
      {{"moveby", "3", "1"}, 1, "Error, cue list player 1 of {mixer} has no cue list"},
      {{"set", "Input", "1", "Level", "=", "-12"}, 1, "Error, {mixer} has no control point [Input Level 1]"},
      {{"set", "Automation", "Active", "CueList", "ID", "1", "=", "0"}, 1,
       "Error, {mixer} kept [Automation Active CueList ID 1] at -1 instead of setting it to 0"},
      {{"delete", "cue", "999"}, 1, "Error, {cues} has no cue 999 [default/cues/999]"},
      {{"recall", "cue", "999"}, 1, "Error, {cues} has no cue 999 [default/cues/999]"},
      {{"update", "cue", "999"}, 1, "Error, {cues} has no cue 999 [default/cues/999]"},
      {{"duplicate", "cuelist", "0,998"}, 1, "Error, {cues} has no cuelist 998 [default/cuelists/998]"},
      {{"shareify", "subcue", "997"}, 1, "Error, {cues} has no subcue 997 [default/subcues/997]"},
      {{"create", "subcue", "typeid=999"}, 1, "Error, {cues} has no subcuetype 999 [default/stypes/999]"},
      {{"create", "subcue", "type=No Such Type"}, 1, "Error, {cues} has no subcue type named [No Such Type]"},
      // A subcue made from a type is built from the mixer's configuration: none yet.
      {{"create", "subcue", "typeid=0", "name=Levels"}, 1, "Error, {cues} created no new subcue in [default/subcues/]"},
      {{"create", "subcue", "typeid=0", "id=40"}, 1, "Error, {cues} did not create subcue 40 [default/subcues/40]"},
      {{"create", "cue", "name=Intro"}, 0, ""},
      {{"create", "cue", "77", "name=Seventy"}, 0, ""},
      {{"duplicate", "cue", "77"}, 0, ""},
      {{"delete", "cue", "77"}, 0, ""},
      {{"delete", "cue", "77"}, 1, "Error, {cues} has no cue 77 [default/cues/77]"},
      {{"create", "logentry", "level=warn", "text=hello"}, 0, ""},
  });

  // Configured as the configuration editor does, the mixer takes values, subcues are built
  // from types, and the default cue list can go on player 1; player 2 still has none.
  msgkit_test::PythonPeer editor(kMixerClient, "configure_and_hold_level", ports_.ravozo);
  ASSERT_TRUE(editor.Started());
  ASSERT_EQ(editor.Finish(), 0) << editor.Output();
  CheckRows({
      {{"set", "Input", "1", "Level", "=", "-12"}, 0, ""},
      {{"create", "subcue", "typeid=0", "name=Levels"}, 0, ""},
      {{"create", "subcue", "typeid=0", "id=41"}, 0, ""},
      {{"set", "Input", "999", "Level", "=", "-12"}, 1, "Error, {mixer} has no control point [Input Level 999]"},
      {{"copyset", "Input", "1", "Level", "=", "Input", "999", "Level"}, 1,
       "Error, {mixer} holds no value at [Input Level 999] to copy"},
      {{"set", "Automation", "Active", "CueList", "ID", "1", "=", "0"}, 0, ""},
      {{"go"}, 0, ""},
      {{"go", "1"}, 0, ""},
      {{"next", "1"}, 0, ""},
      {{"stop", "1"}, 0, ""},
      {{"go", "2"}, 1, "Error, cue list player 2 of {mixer} has no cue list"},
  });
}

// A command on several objects changes all of them or none: one id that names nothing
// sends nothing. A create under an id that is taken says that it replaced the object.
TEST_F(SvdoOutcomeTest, CommandsOnObjectsChangeAllOrNoneAndSayWhatTheyReplace) {
  CheckRows({
      {{"create", "cue", "11", "name=Eleven"}, 0, ""},
      {{"create", "cue", "12", "name=Twelve"}, 0, ""},
      {{"delete", "cue", "13-11"}, 1, "Error, {cues} has no cue 13 [default/cues/13]"},
      {{"delete", "cue", "11,13"}, 1, "Error, [CueH] was not sent to {cues}: nothing was changed"},
      {{"duplicate", "cue", "12,999"}, 1, "Error, {cues} has no cue 999 [default/cues/999]"},
      // Nothing went: both are there to delete, and then gone.
      {{"delete", "cue", "11-12"}, 0, ""},
      {{"delete", "cue", "11"}, 1, "Error, {cues} has no cue 11 [default/cues/11]"},
      {{"create", "cue", "11", "name=Again"}, 0, ""},
      {{"create", "cue", "11", "name=Over"}, 0, "Note, {cues} replaced the cue 11 that was there [default/cues/11]"},
  });
}

// Rules that name single objects hold against svdo as against every client: a policy
// that denies editing cue list 3 alone refuses svdo's edits of list 3, and only those.
TEST_F(SvdoOutcomeTest, AnObjectRuleOfAPolicyRefusesEditsOfThatObject) {
  msgkit_test::PythonPeer admin(std::string(SONAVO_SOURCE_DIR) + "/tests/cued/cued_client.py", "deny_cue_list_3",
                                ports_.cued);
  ASSERT_TRUE(admin.Started());
  ASSERT_EQ(admin.Finish(), 0) << admin.Output();
  CheckRows({
      {{"duplicate", "cuelist", "0"}, 0, ""},
      {{"create", "cuelist", "4", "name=Four"}, 0, ""},
      {{"delete", "cuelist", "3"}, 1, "Error, {cues} refused [CueH] of cuelist 3: no privilege"},
      {{"create", "cuelist", "3", "name=Mine"}, 1, "Error, {cues} refused [CueB] of cuelist 3: no privilege"},
      {{"delete", "cuelist", "4"}, 0, ""},
  });
}

// A row's Delay plug-in gives its channels their delay: set through the mixer, a delay
// up to the row's 100 ms holds and a longer one reads 100, a row without it reads 0; svdo
// sees the same.
TEST_F(SvdoOutcomeTest, DelaysHoldUpToTheDelayOfTheirRowsPlugIn) {
  msgkit_test::PythonPeer editor(kMixerClient, "row_delays", ports_.ravozo);
  ASSERT_TRUE(editor.Started());
  ASSERT_EQ(editor.Finish(), 0) << editor.Output();
  EXPECT_NE(editor.Output().find("DELAYS HELD"), std::string::npos) << editor.Output();
  CheckRows({
      {{"set", "Input", "1", "Delay", "=", "7"}, 0, ""},
      {{"set", "Output", "1", "Delay", "=", "12.5"}, 0, ""},
      {{"set", "Input", "2", "Delay", "=", "7"}, 1, "Error, {mixer} kept [Input Delay 2] at 0"},
  });
}

}  // namespace
