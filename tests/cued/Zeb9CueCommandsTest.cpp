// Zeb9CueCommandsTest.cpp — the frame session's commands that use the mixer's configuration, and its cue clients over TCP.
#include "cued/Zeb9CueTestSupport.h"

#include <gtest/gtest.h>

namespace msgkit::test {
namespace {

// ---------------------------------------------------------------------------------------
// Commands that use the mixer's configuration

// An indexed block of Input Level and `indices` (empty: any input).
IndexedBlockAddressSet InputLevels(const IndexRangeSet& indices) {
  IndexedBlockAddressSet block;
  // The order matters: kind, then parameter, then index, as in the ControlPointAddress values the
  // tests build. The blocks are compared whole with the addresses of created subcues.
  EXPECT_EQ(block.GetComponents().AppendItem(IndexRangeSet(component::kInput)), 0);
  EXPECT_EQ(block.GetComponents().AppendItem(IndexRangeSet(component::kLevel)), 0);
  EXPECT_EQ(block.GetComponents().AppendItem(indices), 0);
  return block;
}

// Fixture for commands sent straight to the session, without a network client. A test stores
// project nodes, installs a mixer configuration if the command needs one, sends the command and
// then checks the nodes or the calls recorded in session_.
class Zeb9CueCommandsTest : public Zeb9CueProjectSessionTest {
 protected:
  // A mixer monitor session holding `config`, as the mixer daemon reported it.
  void InstallMixerConfig(const ConfigRef& config) {
    monitor_ = Ref<MixerMonitorSession>(new MixerMonitorSession);
    ASSERT_EQ(server_->AddSessionWithSocket(AbstractReflectSessionRef(monitor_.GetItem()), -1), 0);
    // Called directly, since this session has no mixer connection that could deliver the
    // configuration.
    monitor_->ControlPointValueUpdated(ControlPointAddress(component::kSystem, component::kConfig),
                                       ControlPointValue(config));
    // Compares object identity: the frame session must hold this very configuration before a
    // command relies on it. A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(session_->GetMixerConfig().GetItem(), config.GetItem());
  }
  MessageRef DeckData(int16_t unit, std::initializer_list<const char*> files) {
    ReelixDeckData deck;
    IndexRangeSet units(unit);
    deck.SetUnits(units);
    uint8_t id = 0;
    for (const char* file : files) {
      // Entry ids count up from 0 in the order of the files, and an empty name still gets an
      // entry.
      ReelixDeckEntryRef entry(new ReelixDeckEntry);
      entry->SetFileName(String(file));
      EXPECT_EQ(entry->GetChannels().AppendItem(1), 0);  // plays on channel 1 of its unit
      EXPECT_EQ(deck.GetEntries().PutValue(id++, entry), 0);
    }
    MessageRef m = ObtainMessageFromPool(3);
    EXPECT_EQ(deck.SaveToMessage(*m), 0);
    m->what = 3;
    return m;
  }
  std::vector<std::string> DeckFiles(const std::string& path) {
    ReelixDeckData deck;
    // Deck data may be stored compressed, so it goes through DecompressMessage before it is
    // parsed.
    EXPECT_EQ(deck.SetFromMessage(*DecompressMessage(Payload(path))), 0);
    std::vector<std::string> files;
    ReelixDeckData::EntryTable::Iterator it = deck.GetEntries().MakeIterator();
    for (ReelixDeckEntryRef* e = it.NextValue(); e != nullptr; e = it.NextValue()) {
      files.emplace_back((*e)->GetFileName().Cstr());
    }
    return files;
  }
  MessageRef Matching(uint32_t what, const char* path) {
    // The pattern is a full node path with "svproj/default/" in front, unlike the paths given to
    // Store and Payload, which leave that part out.
    MessageRef m = ObtainMessageFromPool(what);
    EXPECT_EQ(m->AppendString("!SnKy", String(path)), 0);
    return m;
  }
  void TearDown() override {
    // Stops first, while monitor_ still holds its reference to the mixer session.
    Stop();
    monitor_.ReleaseItem();
  }
  // Stays empty in tests that never call InstallMixerConfig.
  Ref<MixerMonitorSession> monitor_;
};

TEST_F(Zeb9CueCommandsTest, DeckSubcuesGoToTheUnitTheConfigurationNames) {
  ConfigRef config(new Config);
  // Maps unit 2 to frame 5 and leaves unit 3 unmapped, so of the two subcues stored below only
  // subcue 9 has somewhere to go.
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(component::kReelix, component::kFrame, 2),
                                     IndexRangeSet(int16_t(5))),
            0);
  InstallMixerConfig(config);
  Store("subcues/9", Msg({}));
  Store("subcues/9/scd", DeckData(2, {"a.wav"}));
  Store("subcues/10", Msg({}));
  Store("subcues/10/scd", DeckData(3, {"b.wav"}));  // unit 3 has no frame
  // Drops what storing the nodes recorded, so that the list below holds only the command's own
  // calls.
  session_->calls.clear();
  Command(Matching(MakeTypeCode("Cuei"), "svproj/default/subcues/*/scd"));
  ASSERT_EQ(session_->Texts(), std::vector<std::string>{"ToDSP 69"});
  // Index 0 is valid because the ASSERT above has just proved that there is exactly one call.
  const MessageRef sent = session_->calls[0].data;
  EXPECT_EQ(sent->what, MakeTypeCode("rlc0"));
  int32_t id = 0;
  EXPECT_EQ(sent->ReadInt32("subcueid", 0, id), 0);
  EXPECT_EQ(id, 9);
}

TEST_F(Zeb9CueCommandsTest, DeckFileNamesAreRewrittenOnlyWhereTheTextOccurs) {
  Store("subcues/9", Msg({}));
  Store("subcues/9/scd", DeckData(1, {"show/show.wav", "", "other.wav"}));
  Store("subcues/10", Msg({}));
  Store("subcues/10/scd", DeckData(1, {"other.wav"}));
  // Keeping this reference also keeps the message alive, so its address cannot be reused and the
  // pointer comparison at the end really shows that the node was not stored again.
  const MessageRef untouched = Payload("subcues/10/scd");
  MessageRef replace = Matching(MakeTypeCode("Cuef"), "svproj/default/subcues/*/scd");
  ASSERT_EQ(replace->AppendString("oldstr", String("show")), 0);
  Command(replace);  // without "newstr": nothing
  EXPECT_EQ(DeckFiles("subcues/9/scd"), (std::vector<std::string>{"show/show.wav", "", "other.wav"}));
  // The same message is completed and sent again, so the missing "newstr" is the only difference
  // between the two attempts.
  ASSERT_EQ(replace->AppendString("newstr", String("gig")), 0);
  session_->calls.clear();
  Command(replace);
  // Every occurrence within a name is replaced: "show/show.wav" becomes "gig/gig.wav". The empty
  // name and the one without the text keep their places.
  EXPECT_EQ(DeckFiles("subcues/9/scd"), (std::vector<std::string>{"gig/gig.wav", "", "other.wav"}));
  EXPECT_EQ(Payload("subcues/10/scd").GetItem(), untouched.GetItem());
  EXPECT_EQ(session_->Texts(), std::vector<std::string>{"SubcueData 9"});
}

TEST_F(Zeb9CueCommandsTest, DeckFileNamesStayInSubcuesTheSenderMayNotEditOrThatAreLocked) {
  // Each row is one subcue. In the permission bits, bit 0 is editable and bit 1 is enabled, so 2
  // (binary 10) is locked and 3 (binary 11) is not.
  struct Row {
    const char* subcue;
    int32_t permissionBits;  // -1: the header carries none
    bool deniedToSender;
    bool rewritten;
  } rows[] = {
      {"9", -1, false, true},
      {"10", -1, true, false},  // the sender's policy refuses editing subcue 10
      {"11", 2, false, false},  // locked: editable bit clear
      {"12", 3, false, true},   // editable and enabled
  };
  // The second number is the subcue id; the entry must be in place before the command is sent.
  client_->deniedItems.push_back({24, 10});
  for (const Row& row : rows) {
    const std::string path = std::string("subcues/") + row.subcue;
    // For -1 the "o_per" field is left out altogether, and row 9 shows that such a subcue counts
    // as editable.
    Store(path, row.permissionBits < 0 ? Msg({}) : Msg({{"o_per", row.permissionBits}}));
    Store(path + "/scd", DeckData(1, {"take1_take2.wav"}));
  }
  MessageRef replace = Matching(MakeTypeCode("Cuef"), "svproj/default/subcues/*/scd");
  ASSERT_EQ(replace->AppendString("oldstr", String("take")), 0);
  ASSERT_EQ(replace->AppendString("newstr", String("mix")), 0);
  // One command covers all the rows, so a refused subcue must not keep the ones after it from
  // being rewritten.
  Command(replace);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.subcue);
    const std::vector<std::string> expected{row.rewritten ? "mix1_mix2.wav" : "take1_take2.wav"};
    EXPECT_EQ(DeckFiles(std::string("subcues/") + row.subcue + "/scd"), expected);
  }
}

TEST_F(Zeb9CueCommandsTest, PlaybackChannelWithoutInputMappingChangesNothing) {
  // The configuration is present but empty, so neither playback channel can be traced to an input.
  InstallMixerConfig(ConfigRef(new Config));
  Store("subcues/9", Msg({}));
  Store("subcues/9/scd", DeckData(1, {"a.wav"}));
  Store("cues/4", Msg({}));
  Store("cues/4/1", Msg({{"se_scid", 9}}));
  const MessageRef before = Payload("subcues/9/scd");
  // The first "tapxchn" is the channel to move from and the second the one to move to, each as
  // unit * 256 + channel: 257 is channel 1 of unit 1, 515 is channel 3 of unit 2.
  Command(Msg({{"cueid", 4}, {"tapxchn", 256 + 1}, {"tapxchn", 2 * 256 + 3}}, MakeTypeCode("Cueh")));
  EXPECT_EQ(Payload("subcues/9/scd").GetItem(), before.GetItem());
}

TEST_F(Zeb9CueCommandsTest, MovingACueToAnotherPlaybackChannelRemapsItsDeck) {
  // Unit 1 plays into inputs 10-12, unit 2 into inputs 20-23.
  DoubleValueRangeMappingRef inputs(new DoubleValueRangeMapping);
  // Each unit has a message of its own whose "chans" list gives its inputs in channel order.
  // Channels 1 and 3, used below, lie within the lists of three and four inputs.
  MessageRef unit1 = ObtainMessageFromPool(0);
  MessageRef unit2 = ObtainMessageFromPool(0);
  for (int32_t input : {10, 11, 12}) ASSERT_EQ(unit1->AppendInt32("chans", input), 0);
  for (int32_t input : {20, 21, 22, 23}) ASSERT_EQ(unit2->AppendInt32("chans", input), 0);
  ASSERT_EQ(inputs->PutValue(IndexRangeSet(int16_t(1)), unit1), 0);
  ASSERT_EQ(inputs->PutValue(IndexRangeSet(int16_t(2)), unit2), 0);
  ConfigRef config(new Config);
  ASSERT_EQ(config->PutDoubleValueRangeMapping(
                ControlPointAddress(component::kReelix, component::kInput, component::kChannel), inputs),
            0);
  InstallMixerConfig(config);
  Store("subcues/9", Msg({}));
  Store("subcues/9/scd", DeckData(1, {"a.wav"}));
  Store("cues/4", Msg({}));
  Store("cues/4/1", Msg({{"se_scid", 9}}));
  Command(Msg({{"cueid", 4}, {"tapxchn", 256 + 1}, {"tapxchn", 2 * 256 + 3}}, MakeTypeCode("Cueh")));
  // The id is read back from the cue's entry instead of assuming 9, so the check holds whether the
  // command changes the subcue in place or points the cue at another one.
  int32_t subcue = -1;
  ASSERT_EQ(Payload("cues/4/1")->ReadInt32("se_scid", 0, subcue), 0);
  ReelixDeckData deck;
  ASSERT_EQ(deck.SetFromMessage(*DecompressMessage(Payload("subcues/" + std::to_string(subcue) + "/scd"))), 0);
  // The unit has to be replaced, not added: with unit 1 still in the set the deck would play on
  // both.
  EXPECT_TRUE(deck.GetUnits().ContainsIndex(2));
  EXPECT_FALSE(deck.GetUnits().ContainsIndex(1));
  ReelixDeckEntryRef* entry = deck.GetEntries().GetFirstValue();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ((*entry)->GetChannels()[0], 3);
}

TEST_F(Zeb9CueCommandsTest, NewSubcueByTypeNamesItAfterTheType) {
  ConfigRef config(new Config);
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(component::kInput), IndexRangeSet(IndexRange(0, 7))), 0);
  InstallMixerConfig(config);
  // A new subcue is built through a chain of nodes: the name "Levels" leads to type 3, its data
  // lists control point set 4, and psets/4 holds the addresses to copy. Leaving out one link would
  // leave the command nothing to build from.
  MessageRef typeHeader = ObtainMessageFromPool(0);
  ASSERT_EQ(typeHeader->AppendString("o_name", String("Levels")), 0);
  Store("stypes/3", typeHeader);
  OrvSubcueTypeData typeData;
  ASSERT_EQ(typeData.GetControlPointSetIDs().AppendItem(4), 0);
  MessageRef typeDataMessage = ObtainMessageFromPool(0);
  ASSERT_EQ(typeData.SaveToMessage(*typeDataMessage), 0);
  Store("stypes/3/stdata", typeDataMessage);
  OrvParameterSet set;
  // Names inputs 0 to 3 outright, within the configured 0 to 7, so there is no wildcard to
  // resolve.
  const IndexedBlockAddressSet levels = InputLevels(IndexRangeSet(IndexRange(0, 3)));
  ASSERT_EQ(set.GetContents().AppendItem(levels), 0);
  MessageRef setMessage = ObtainMessageFromPool(0);
  ASSERT_EQ(set.SaveToMessage(*setMessage), 0);
  Store("psets/4", setMessage);

  {
    // The capture lives only in this block, so it takes in the expected error and ends before the
    // request that should succeed.
    msgkit_test::LogCapture log(kLogError);
    MessageRef unknown = ObtainMessageFromPool(MakeTypeCode("Cueb"));
    ASSERT_EQ(unknown->AppendString("ststr", String("Mutes")), 0);
    Command(unknown);
    // Not even the parent node exists, so the refused request stored nothing at all.
    EXPECT_EQ(session_->FindNodeByPath(String("svproj/default/subcues")), nullptr);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_NE(log.lines[0].find("NewSubcueByType:  Couldn't find subcue type with name [Mutes]"), std::string::npos);
  }
  MessageRef request = ObtainMessageFromPool(MakeTypeCode("Cueb"));
  ASSERT_EQ(request->AppendString("ststr", String("Levels")), 0);
  ASSERT_EQ(request->AppendString("autoname", String("Scene")), 0);
  // Asks for a fixed id, which also goes into the name: "Scene", 12 and the type's name give
  // "Scene 12: Levels".
  ASSERT_EQ(request->AppendInt32("subcueid", 12), 0);
  Command(request);
  const MessageRef header = Payload("subcues/12");
  ASSERT_TRUE(header);
  String name;
  EXPECT_EQ(header->ReadString("o_name", 0, name), 0);
  EXPECT_STREQ(name.Cstr(), "Scene 12: Levels");
  const MessageRef stored = Payload("subcues/12/scd");
  ASSERT_TRUE(stored);
  // New subcue data is stored compressed, which is why it is decompressed before parsing.
  EXPECT_TRUE(stored->HasField(String("_zlib")));
  MixerParameterSubcueData data;
  ASSERT_EQ(data.SetFromMessage(*DecompressMessage(stored)), 0);
  ASSERT_EQ(data.GetEntries().GetNumItems(), 1u);
  EXPECT_EQ(data.GetEntries()[0]->GetAddresses(), levels);
}

TEST_F(Zeb9CueCommandsTest, NewSubcueByTypeResolvesWildcardsToTheSelectedChannels) {
  ConfigRef config(new Config);
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(component::kInput), IndexRangeSet(IndexRange(0, 7))), 0);
  InstallMixerConfig(config);
  MessageRef typeHeader = ObtainMessageFromPool(0);
  ASSERT_EQ(typeHeader->AppendString("o_name", String("Levels")), 0);
  Store("stypes/3", typeHeader);
  OrvSubcueTypeData typeData;
  ASSERT_EQ(typeData.GetControlPointSetIDs().AppendItem(4), 0);
  MessageRef typeDataMessage = ObtainMessageFromPool(0);
  ASSERT_EQ(typeData.SaveToMessage(*typeDataMessage), 0);
  Store("stypes/3/stdata", typeDataMessage);
  OrvParameterSet set;
  // The empty index set is the wildcard that the command has to fill in from the selection.
  const IndexedBlockAddressSet anyInput = InputLevels(IndexRangeSet());
  ASSERT_EQ(set.GetContents().AppendItem(anyInput), 0);
  MessageRef setMessage = ObtainMessageFromPool(0);
  ASSERT_EQ(set.SaveToMessage(*setMessage), 0);
  Store("psets/4", setMessage);

  // Inputs 3 and 6 (zero-based 2 and 5) are selected.
  ListAddressSet selected;
  ASSERT_EQ(selected.GetAddresses().AppendItem(ControlPointAddress(component::kInput, component::kSelect, 2)), 0);
  ASSERT_EQ(selected.GetAddresses().AppendItem(ControlPointAddress(component::kInput, component::kSelect, 5)), 0);
  // Carries the selected addresses without values; only their indices 2 and 5 matter for the
  // result.
  MessageRef request = CreateAddressValueMessage(MakeTypeCode("Cueb"), &selected, nullptr);
  ASSERT_TRUE(request);
  // Picks the type by its id here, where the test above picks it by name.
  ASSERT_EQ(request->AppendInt32("subcuetypeid", 3), 0);
  Command(request);
  // The request names no subcue id and the project has no subcues yet, so the new one gets id 0.
  const MessageRef stored = Payload("subcues/0/scd");
  ASSERT_TRUE(stored);
  MixerParameterSubcueData data;
  ASSERT_EQ(data.SetFromMessage(*DecompressMessage(stored)), 0);
  ASSERT_EQ(data.GetEntries().GetNumItems(), 1u);
  // Two separate ranges, as inputs 3 and 4 between them are not selected and must not appear.
  IndexRangeSet expected;
  ASSERT_EQ(expected.AppendRange(IndexRange(2, 2)), 0);
  ASSERT_EQ(expected.AppendRange(IndexRange(5, 5)), 0);
  EXPECT_EQ(data.GetEntries()[0]->GetAddresses(), InputLevels(expected))
      << data.GetEntries()[0]->GetAddresses().ToString(false, false).Cstr();
  EXPECT_TRUE(data.HasSelections());
}

// ---------------------------------------------------------------------------------------
// Cue clients over TCP

const std::string kFramePeerScript = std::string(SONAVO_SOURCE_DIR) + "/tests/cued/frame_cue_peer.py";

/// The recording frame session on a served loopback port, its loop on its own thread;
/// the Python peer plays cue clients.
class Zeb9CueClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The override applies to the whole process, so TearDown sets it back to 0 for the tests that
    // follow.
    SetLocalhostAddressOverride(kLoopbackIPAddress);
    server_ = std::make_unique<ReflectServer>();
    server_->SetDoLogging(false);
    session_ = Ref<RecordingFrameSession>(
        new RecordingFrameSession(String(), 1, 2, preserved_, log_, "default", kCueOptionAutoSendProject));
    // The session only points at gateway_, so TearDown takes the pointer away before the fixture's
    // members are destroyed.
    session_->IControlPointValueSubscriber::SetGateway(&gateway_);
    ASSERT_EQ(server_->AddSessionWithSocket(AbstractReflectSessionRef(session_.GetItem()), -1), 0);
    factory_ = ReflectSessionFactoryRef(new ThinCueClientFactory);
    // Port 0 lets the system choose a free port; RunScenario asks the factory which one it was.
    ASSERT_EQ(server_->InstallAcceptFactory(0, factory_), 0);
    loop_ = std::make_unique<LoopThread>(*server_);
    // Started last, once the sessions and the factory are in place. From here on the loop's thread
    // uses them, and the tests reach them through RunOnLoop.
    loop_->Start();
  }
  void TearDown() override {
    // The loop has to end before Cleanup, which would otherwise take the server apart under a
    // running thread. loop_ is null if an ASSERT in SetUp failed early.
    if (loop_) EXPECT_EQ(loop_->Stop(), 0);
    loop_.reset();
    server_->Cleanup();
    session_->IControlPointValueSubscriber::SetGateway(nullptr);
    session_.ReleaseItem();
    SetLocalhostAddressOverride(0);
  }
  void RunScenario(const std::string& name) {
    msgkit_test::PythonPeer peer(kFramePeerScript, name, factory_->GetPort());
    ASSERT_TRUE(peer.Started());
    // The peer makes its own checks and reports them through its exit status; its output is added
    // to the failure message.
    EXPECT_EQ(peer.Finish(), 0) << peer.Output();
  }
  std::vector<std::string> RecordedCalls() {
    std::vector<std::string> texts;
    // Copies the texts on the loop's thread, since reading them from the test's thread would race
    // with a client's commands.
    EXPECT_TRUE(loop_->RunOnLoop([&] { texts = session_->Texts(); }));
    return texts;
  }

  MixerLinkGateway gateway_;
  Message preserved_;
  Message log_;
  std::unique_ptr<ReflectServer> server_;
  Ref<RecordingFrameSession> session_;
  ReflectSessionFactoryRef factory_;
  std::unique_ptr<LoopThread> loop_;
};

TEST_F(Zeb9CueClientTest, ClientEditsOfACueReachTheFrameInOrder) {
  RunScenario("cue_edits");
  // The order is part of the check: one creation, then three changes of the same cue.
  EXPECT_EQ(RecordedCalls(), (std::vector<std::string>{"CueCreated 5", "CueChanged 5", "CueChanged 5", "CueChanged 5"}));
}

// The whole check is in the peer script; the test only asks that it exits with 0.
TEST_F(Zeb9CueClientTest, ReportRequestComesBackAsTheReply) { RunScenario("report"); }

TEST_F(Zeb9CueClientTest, FactoryDefaultIsRefusedWithoutItsPrivilege) {
  RunScenario("factory_default_needs_privilege");
  // Starts as false, so the test also fails if the lambda never runs.
  bool kept = false;
  EXPECT_TRUE(loop_->RunOnLoop([&] { kept = session_->FindNodeByPath(String("svproj/default/cues/9")) != nullptr; }));
  EXPECT_TRUE(kept);
}

TEST_F(Zeb9CueClientTest, ConfigurationIsRefusedWithoutTheSendConfigPrivilege) {
  RunScenario("config_needs_send_config_privilege");
  // Starts as true, the failing value here, because the node must turn out to be absent.
  bool stored = true;
  EXPECT_TRUE(loop_->RunOnLoop([&] { stored = session_->FindNodeByPath(String("svproj/default/config")) != nullptr; }));
  EXPECT_FALSE(stored);
}

}  // namespace
}  // namespace msgkit::test
