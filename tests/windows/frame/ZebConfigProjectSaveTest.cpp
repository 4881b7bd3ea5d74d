// ZebConfigProjectSaveTest.cpp — the displayed configuration in a project being saved.
#include "windows/frame/ZebConfigProjectSave.h"

#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "windows/frame/FrameConfigTestSupport.h"

#include <gtest/gtest.h>

namespace msgkit {
namespace {

// Checks which configuration a project message holds once PrepareProjectConfig has run.
// Configurations differ only in their bus count, so the number found afterwards tells which one
// was kept. ProjectHolding nests a compressed configuration under kids, config and data, and
// StoredConfig follows the same path back and decompresses it. The choice callback counts its
// calls, which shows whether the question was asked at all.
Message ProjectTestConfig(int32_t buses) {
  Message config(0x6F767435);
  EXPECT_EQ(config.AppendInt32("numbuses", buses), 0);
  return config;
}

// The configuration the project holds, decompressed; empty when there is none.
MessageRef StoredConfig(const Message& project) {
  MessageRef kids, config, data;
  // The order matters: each || stops at the first failed read, so kids and config are dereferenced
  // only after they have been filled.
  if (project.ReadMessage("kids", 0, kids) != 0 || kids->ReadMessage("config", 0, config) != 0 ||
      config->ReadMessage("data", 0, data) != 0) {
    return MessageRef();
  }
  return DecompressMessage(data);
}

// Builds from the inside out, using the same field names that StoredConfig reads.
Message ProjectHolding(const Message& config) {
  MessageRef configNode(new Message);
  EXPECT_EQ(configNode->AppendMessage("data", CompressConfigMessage(config)), 0);
  MessageRef kids(new Message);
  EXPECT_EQ(kids->AppendMessage("config", configNode), 0);
  Message project;
  EXPECT_EQ(project.AppendMessage("kids", kids), 0);
  return project;
}

class ZebConfigProjectSaveTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps gtest from running the test body.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
};

TEST_F(ZebConfigProjectSaveTest, AProjectWithoutConfigurationGetsTheDisplayedOneWithoutAsking) {
  Message project;
  // Starts as true so that the expected false proves the call wrote it.
  bool displayed = true;
  int asked = 0;
  // The comma operator counts the call and then yields the choice. If the callback were consulted,
  // both the count and the result would give it away.
  ASSERT_EQ(PrepareProjectConfig(project, ProjectTestConfig(48), [&] { return ++asked, ZebProjectConfigChoice::kCancel; },
                                 displayed),
            0);
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(displayed);
  const MessageRef stored = StoredConfig(project);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(*stored == ProjectTestConfig(48));
}

TEST_F(ZebConfigProjectSaveTest, ADifferingStoredConfigurationIsKeptReplacedOrStopsTheSave) {
  struct Row {
    const char* name;
    ZebProjectConfigChoice choice;
    int32_t result;
    // Bus count expected in the project afterwards: 32 is the configuration it already held, 48
    // the displayed one.
    int32_t storedBuses;
    bool displayed;
  };
  const Row rows[] = {
      {"KeepTheFramesVersion", ZebProjectConfigChoice::kSaveStored, 0, 32, false},
      {"SaveTheDisplayedVersion", ZebProjectConfigChoice::kSaveDisplayed, 0, 48, true},
      {"Cancel", ZebProjectConfigChoice::kCancel, -1, 32, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Message project = ProjectHolding(ProjectTestConfig(32));
    bool displayed = false;
    int asked = 0;
    EXPECT_EQ(PrepareProjectConfig(project, ProjectTestConfig(48), [&] { return ++asked, row.choice; }, displayed),
              row.result);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(displayed, row.displayed);
    const MessageRef stored = StoredConfig(project);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(*stored == ProjectTestConfig(row.storedBuses));
  }
  // The two configurations are separate objects with equal content, so it is the content that
  // decides whether to ask.
  Message same = ProjectHolding(ProjectTestConfig(48));
  bool displayed = false;
  int asked = 0;
  EXPECT_EQ(PrepareProjectConfig(same, ProjectTestConfig(48), [&] { return ++asked, ZebProjectConfigChoice::kCancel; },
                                 displayed),
            0);
  EXPECT_EQ(asked, 0);  // an equal configuration never asks
}

}  // namespace
}  // namespace msgkit
