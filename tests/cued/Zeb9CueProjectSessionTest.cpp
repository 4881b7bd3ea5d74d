// Zeb9CueProjectSessionTest.cpp — the frame session's change dispatch, delivery, mixer link, isolates, commands and format upgrade under a recording frame.
#include "cued/Zeb9CueTestSupport.h"
#include "zebcpxd/InstanceReadyMarker.h"

#include "cued/SubcueTestSupport.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

namespace msgkit::test {
namespace {

// ---------------------------------------------------------------------------------------
// Change dispatch

TEST_F(Zeb9CueProjectSessionTest, ObjectChangesBecomeFrameOperationsInOrder) {
  // The rows share one session and run in order, so what an earlier row stored is still there for
  // a later one. Row one puts "cues/5" in place for the first time and gets created plus changed;
  // row two stores the same path again and gets just changed. Swapping them would fail both. A
  // child of a cue list reaches the frame as an entry when its name starts with I: "I7" gives
  // entry 7, while "x7" gives no call.
  const struct {
    const char* name;
    std::string path;
    std::vector<std::string> calls;
  } cases[] = {
      {"new cue: created, then changed", "cues/5", {"CueCreated 5", "CueChanged 5"}},
      {"changed cue", "cues/5", {"CueChanged 5"}},
      {"cue entry", "cues/5/2", {"CueEntry 5 2"}},
      {"new cue list", "cuelists/3", {"ListCreated 3", "ListChanged 3"}},
      {"cue-list entry", "cuelists/3/I7", {"ListEntry 3 7"}},
      {"cue-list child without I", "cuelists/3/x7", {}},
      {"new trajectory", "traj/4", {"TrajCreated 4", "TrajChanged 4"}},
      {"new map", "maps/2", {"MapCreated 2", "MapChanged 2"}},
      {"map node", "maps/2/nodes/6", {"MapNodeCreated 2 6", "MapNodeChanged 2 6"}},
      {"map node link", "maps/2/nodes/6/9", {"MapLink 2 6 9"}},
      {"map triset", "maps/2/sets/1", {"MapTriset 2 1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the recorded calls of earlier rows would pile up, and the exact comparison
    // below would fail from the second row on.
    session_->calls.clear();
    Store(c.path, Msg({{"x", 1}}));
    EXPECT_EQ(session_->Texts(), c.calls);
  }
}

TEST_F(Zeb9CueProjectSessionTest, CreatedAndChangedCarryTheSameMessageAndRemovalOnlyNull) {
  const MessageRef cue = Msg({{"x", 1}});
  Store("cues/8", cue);
  ASSERT_EQ(session_->calls.size(), 2u);
  // The comparison is of pointers, not contents: the frame must be handed the very message that
  // was stored, in both calls, so a session that passed on an equal copy would fail here.
  EXPECT_EQ(session_->calls[0].data.GetItem(), cue.GetItem());
  EXPECT_EQ(session_->calls[1].data.GetItem(), cue.GetItem());
  session_->calls.clear();
  Remove("cues/8");
  // A removal has no operation of its own. It arrives as the same changed call with a null
  // message, so a frame has to test the data before reading it.
  ASSERT_EQ(session_->Texts(), std::vector<std::string>{"CueChanged 8"});
  EXPECT_FALSE(session_->calls[0].data);
}

TEST_F(Zeb9CueProjectSessionTest, IndexChangesOfCueListsAndTrajectoriesGoToTheFrame) {
  Store("cuelists/3", Msg({}));
  MessageRef insert = ObtainMessageFromPool(MakeTypeCode("CueC"));
  // Commands name a node by its full path from "svproj", while Store takes the path below
  // "svproj/default".
  ASSERT_EQ(insert->AppendString("!SnKy", String("svproj/default/cuelists/3")), 0);
  ASSERT_EQ(insert->AppendMessage("append", Msg({{"ce_cueid", 5}})), 0);
  session_->calls.clear();
  Command(insert);
  const std::vector<std::string> texts = session_->Texts();
  ASSERT_FALSE(texts.empty());
  // Passing 0 as the position makes rfind a starts-with test. The rest of the text is left open,
  // and other calls caused by the new entry may stand beside it; what must hold is that exactly
  // one index insertion for list 3 is reported.
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("ListIndexi 3 ", 0) == 0; }),
            1);
}

TEST_F(Zeb9CueProjectSessionTest, EnabledBitOfASubcueDecidesWhatDataTheFrameGets) {
  MessageRef data = ObtainMessageFromPool(0);
  ASSERT_EQ(data->AppendInt32("v", 1), 0);
  // The subcue starts without "o_per", which counts as having every bit set, so it is enabled when
  // the first row clears the bit.
  Store("subcues/12", Msg({}));
  Store("subcues/12/scd", data);
  const struct {
    const char* name;
    // The bit with value 4 decides. From the enabled start, 2 (binary 0010) lacks it, so empty
    // data goes out; 10 (1010) still lacks it, so nothing is sent; 14 (1110) has it, so the real
    // data returns; removing the field leaves it set, so nothing is sent. Each row depends on the
    // state the one before left, and a call is expected just where this bit flips.
    int32_t permissions;
    std::vector<std::string> calls;
    bool empty;
  } cases[] = {
      {"enabled bit cleared: empty data", 2, {"SubcueData 12"}, true},
      {"other bit changed: nothing", 10, {}, false},
      {"enabled bit set again: the data", 14, {"SubcueData 12"}, false},
      {"bits removed (all set): nothing", -1, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    session_->calls.clear();
    // Here -1 is the table's sign for a payload without "o_per", not a value that gets stored.
    Store("subcues/12", c.permissions == -1 ? Msg({}) : Msg({{"o_per", c.permissions}}));
    ASSERT_EQ(session_->Texts(), c.calls);
    // A row that expects no call has no calls[0] to look at.
    if (c.calls.empty()) continue;
    const MessageRef sent = session_->calls[0].data;
    // A disabled subcue is sent as a message without fields, not as a null reference. Null is what
    // a removal looks like, so the two must stay distinguishable for the frame.
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->what, 0u);
    EXPECT_EQ(sent->GetNumFields() == 0, c.empty);
  }
}

TEST_F(Zeb9CueProjectSessionTest, DeckSubcuesSendTheirNameAndItsRemoval) {
  // A subcue with "sc_type" 3 is announced by name. Storing one without that field, as the last
  // row of the permission test does, brings no name call.
  Store("subcues/4", Msg({{"sc_type", 3}}));
  EXPECT_EQ(session_->Texts(), std::vector<std::string>{"SubcueName 4"});
  session_->calls.clear();
  // By the time the frame is told, the node is being taken away, yet the session must still
  // recognise it as a deck subcue to choose the name call; the null data then marks the removal.
  Remove("subcues/4");
  ASSERT_EQ(session_->Texts(), std::vector<std::string>{"SubcueName 4"});
  EXPECT_FALSE(session_->calls[0].data);
}

TEST_F(Zeb9CueProjectSessionTest, DataOfADisabledSubcueGoesOutEmptyAndIsStoredDeflatedOnce) {
  // The permissions have to be in place before the data, so that the data already meets a disabled
  // subcue when it is stored.
  Store("subcues/12", Msg({{"o_per", 2}}));
  msgkit_test::LogCapture log(kLogWarning);
  session_->calls.clear();
  Store("subcues/12/scd", Msg({{"a", 1}}, 2));
  ASSERT_EQ(session_->Texts(), std::vector<std::string>{"SubcueData 12"});
  EXPECT_EQ(session_->calls[0].data->GetNumFields(), 0u);
  // Emptying drops the fields but keeps the what code, here the 2 passed as second argument of
  // Msg.
  EXPECT_EQ(session_->calls[0].data->what, 2u);
  const MessageRef stored = Payload("subcues/12/scd");
  ASSERT_TRUE(stored);
  // What the frame gets and what the database keeps differ: the frame sees an empty message, while
  // the node holds the full data deflated, ready for the bit being set again.
  EXPECT_TRUE(stored->HasField(String("_zlib")));
  EXPECT_EQ(stored->what, 2u);
  // Deflating replaces the node's payload, which is a store in itself. If that second store were
  // deflated and reported again, the count would rise above one.
  const size_t lines = std::count_if(log.lines.begin(), log.lines.end(), [](const std::string& l) {
    return l.find("Auto-compressed database node [subcues/12/scd] (") != std::string::npos;
  });
  EXPECT_EQ(lines, 1u);
}

TEST_F(Zeb9CueProjectSessionTest, ClearingTheProjectSendsOneHeaderAndNoRemovals) {
  Store("cues/1", Msg({}));
  Store("subcues/2", Msg({{"sc_type", 3}}));
  session_->calls.clear();
  // Removing this cue and this deck subcue singly would give one null call for each. A cleared
  // project replaces those with a single header.
  session_->ClearProjectDatabase();
  EXPECT_EQ(session_->Texts(), std::vector<std::string>{"Header"});
}

TEST_F(Zeb9CueProjectSessionTest, NothingReachesTheFrameOnceDetaching) {
  Store("cues/1", Msg({}));
  Store("subcues/2", Msg({{"sc_type", 3}}));
  session_->calls.clear();
  // Tearing down the server removes the session's nodes too. Those removals must not turn into
  // null calls to a frame that is going away, so the same two kinds of object as in the clearing
  // test are stored first.
  server_->Cleanup();
  EXPECT_TRUE(session_->calls.empty());
}

TEST_F(Zeb9CueProjectSessionTest, ConfigurationGoesToTheMixerInflatedOnlyWhileEnabled) {
  MessageRef config = ObtainMessageFromPool(MakeTypeCode("cfg!"));
  ASSERT_EQ(config->AppendString("name", String("frame")), 0);
  // The configuration is stored already deflated, so the mixer's copy has to be inflated on the
  // way out; the two checks below tell the forms apart by "_zlib" and "name".
  Store("config", CompressMessage(config, 9, true));
  ASSERT_EQ(gateway_.sent.size(), 1u);
  EXPECT_FALSE(gateway_.sent[0]->HasField(String("_zlib")));
  EXPECT_TRUE(gateway_.sent[0]->HasField(String("name")));

  Command(Msg({}, MakeTypeCode("CueN")));  // without "enabled": unchanged
  EXPECT_TRUE(session_->IsSendingConfigToMixer());
  MessageRef off = ObtainMessageFromPool(MakeTypeCode("CueN"));
  ASSERT_EQ(off->AppendBool("enabled", false), 0);
  Command(off);
  // Switching off the mixer link affects sending alone. The count stays at the one message from
  // before, while the plain configuration stored here still ends up deflated in its node.
  Store("config", config);
  EXPECT_EQ(gateway_.sent.size(), 1u);
  EXPECT_TRUE(Payload("config")->HasField(String("_zlib")));  // deflated all the same
}

// ---------------------------------------------------------------------------------------
// Delivery to processors

TEST_F(Zeb9CueProjectSessionTest, TwoProcessorsStartingASecondApartGetOneTransfer) {
  Store("cues/1", Msg({}));
  session_->calls.clear();
  FrameId(3, ControlPointValue(int32_t(77)));
  // The second processor reports one second after the first, and the wait runs from the latest
  // report. With the first at 0, the transfer is due at one second plus kDeliveryDelayMicros, so
  // processor 3 is held back by a second and both are served together.
  session_->nowMicros += 1'000'000;
  FrameId(5, ControlPointValue(int32_t(91)));
  EXPECT_EQ(session_->Texts(), (std::vector<std::string>{"Greet 3", "Version 3", "Greet 5", "Version 5"}));
  session_->calls.clear();
  // One microsecond short of the deadline pins the limit exactly: nothing may go out here, and
  // everything goes out with the one added below.
  session_->nowMicros += kDeliveryDelayMicros - 1;
  Pulse();
  EXPECT_TRUE(session_->calls.empty());
  session_->nowMicros += 1;
  Pulse();
  const std::vector<std::string> texts = session_->Texts();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[0], "Header");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "CueCreated 1"), texts.end());
  // While the project is streamed out, the session must not forward configuration to the mixer, so
  // the flag recorded with each transfer call is false. It is true again after the pulse, as
  // checked below. The loop stops at the first signature question because the transfer is over by
  // then.
  for (const auto& call : session_->calls) {
    if (call.text.rfind("Signature", 0) == 0) break;  // verification starts in the same pulse
    EXPECT_FALSE(call.configToMixer) << call.text;
  }
  // The question carries the processor, then a number that the answer must hand back, which is 1
  // here after one store and 0 in the tests that stored nothing before asking. Processor 5 is
  // asked last.
  EXPECT_EQ(texts.back(), "Signature 5 1 4242");
  EXPECT_TRUE(session_->IsSendingConfigToMixer());
  EXPECT_TRUE(session_->GetDeliveredTargets().IsMember(3));
  EXPECT_TRUE(session_->GetDeliveredTargets().IsMember(5));
  EXPECT_EQ(session_->GetCurrentTargets().GetCount(), 2u);  // the bottom set again
  // Delivered is not the same as verified: both processors count as delivered right after the
  // transfer but stay unverified until they answer.
  EXPECT_EQ(session_->GetUnverifiedProcessors().GetNumItems(), 2u);
}

TEST_F(Zeb9CueProjectSessionTest, VerificationAsksUntilConfirmedAndIgnoresStaleAnswers) {
  FrameId(3, ControlPointValue(int32_t(77)));
  session_->nowMicros += kDeliveryDelayMicros;
  session_->calls.clear();
  Pulse();  // the first question goes out with the delivery
  ASSERT_FALSE(session_->calls.empty());
  ASSERT_EQ(session_->calls.back().text, "Signature 3 0 4242");
  Store("cues/1", Msg({}));  // the project changed: the question about it is stale
  // The answer carries 0 while the store has moved the project on to 1. Although it is negative,
  // it must not schedule a resend, since it speaks about a project that no longer exists in that
  // form.
  session_->HandleProjectVerification(3, 0, false);
  EXPECT_TRUE(session_->GetPendingProcessors().IsEmpty());
  session_->calls.clear();
  // The processor is still unverified, so the next question comes after one interval and now
  // carries the new number 1.
  session_->nowMicros += kVerifyIntervalMicros;
  Pulse();
  ASSERT_EQ(session_->Texts(), std::vector<std::string>{"Signature 3 1 4242"});
  // A positive answer with the current number ends the questioning, which the further interval
  // below confirms by staying silent.
  session_->HandleProjectVerification(3, 1, true);
  EXPECT_TRUE(session_->GetUnverifiedProcessors().IsEmpty());
  session_->calls.clear();
  session_->nowMicros += kVerifyIntervalMicros;
  Pulse();
  EXPECT_TRUE(session_->calls.empty());
}

// The ready marker names this process exactly while every processor the project went to
// has confirmed it: not before the confirmation, not while a resend is pending, not after
// the processor is gone.
TEST_F(Zeb9CueProjectSessionTest, TheReadyMarkerFollowsTheConfirmedDelivery) {
  // mkdtemp writes the generated name over the trailing X characters, so this has to be a writable
  // array and not a pointer to a literal.
  char folder[] = "/tmp/rt-cued-ready-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const msgkit::String marker = msgkit::String(folder) + "/cued.ready";
  // The marker path is set on the class, not on the session, so it would outlast this test. It
  // must be set before the delivery for the marker to follow it.
  Zeb9CueProjectSession::SetProjectReadyMarker(marker);
  FrameId(3, ControlPointValue(int32_t(77)));
  session_->nowMicros += kDeliveryDelayMicros;
  Pulse();
  EXPECT_EQ(msgkit::ReadInstanceReadyMarker(marker), 0);  // delivered, not yet confirmed
  session_->HandleProjectVerification(3, 0, true);
  EXPECT_EQ(msgkit::ReadInstanceReadyMarker(marker), getpid());
  // Scheduling alone withdraws the marker, before anything is sent again. From this moment the
  // processor's confirmation no longer counts, and it takes a new transfer and a new positive
  // answer to bring the marker back.
  session_->ScheduleResend(3);
  EXPECT_EQ(msgkit::ReadInstanceReadyMarker(marker), 0);
  session_->nowMicros += kDeliveryDelayMicros;
  Pulse();
  session_->HandleProjectVerification(3, 1, true);
  EXPECT_EQ(msgkit::ReadInstanceReadyMarker(marker), getpid());
  FrameId(3, ControlPointValue(int32_t(0)));  // the processor went away
  EXPECT_EQ(msgkit::ReadInstanceReadyMarker(marker), 0);
  // The path is reset so that later tests do not write to this folder. Removing the folder works
  // only when it is empty, which holds once the marker has gone with the processor.
  Zeb9CueProjectSession::SetProjectReadyMarker(msgkit::String());
  (void)rmdir(folder);
}

TEST_F(Zeb9CueProjectSessionTest, ANegativeAnswerResendsTheProject) {
  FrameId(3, ControlPointValue(int32_t(77)));
  session_->nowMicros += kDeliveryDelayMicros;
  Pulse();
  msgkit_test::LogCapture log(kLogWarning);
  // This answer carries the current number, 0, so unlike a stale one it is believed and puts the
  // processor back among the pending ones.
  session_->HandleProjectVerification(3, 0, false);
  EXPECT_EQ(session_->GetPendingProcessors().GetNumItems(), 1u);
  ASSERT_FALSE(log.lines.empty());
  // Log texts count processors from 1, so index 3 appears as #4.
  EXPECT_NE(log.lines[0].find("DSP #4 appears not to have got the project I sent him."), std::string::npos);
  session_->calls.clear();
  // The resend observes the same delay as a first delivery, and it is a whole project again,
  // starting with the header.
  session_->nowMicros += kDeliveryDelayMicros;
  Pulse();
  ASSERT_FALSE(session_->calls.empty());
  EXPECT_EQ(session_->calls[0].text, "Header");
}

TEST_F(Zeb9CueProjectSessionTest, IdentityChangesDecideWhetherAProcessorIsSentTheProject) {
  FrameId(3, ControlPointValue(int32_t(77)));
  session_->nowMicros += kDeliveryDelayMicros;
  Pulse();
  session_->calls.clear();
  // The value identifies a run of the processor. The same value again means it never went away, so
  // neither a greeting nor a transfer follows.
  FrameId(3, ControlPointValue(int32_t(77)));  // same run: nothing
  EXPECT_TRUE(session_->calls.empty());
  EXPECT_TRUE(session_->GetPendingProcessors().IsEmpty());
  FrameId(3, ControlPointValue(int32_t(78)));  // restarted: announced again, greeted once only
  EXPECT_EQ(session_->Texts(), std::vector<std::string>{"Version 3"});
  // The restart above left a transfer pending. A value that is not an int32 counts as no processor
  // at all, which must cancel that transfer and also forget the earlier delivery; otherwise the
  // pulse at the end would send to a processor that is gone.
  FrameId(3, ControlPointValue(1.5f));  // another type counts as gone
  EXPECT_TRUE(session_->GetPendingProcessors().IsEmpty());
  EXPECT_FALSE(session_->GetDeliveredProcessors().ContainsKey(3));
  EXPECT_FALSE(session_->GetDeliveredTargets().IsMember(3));
  session_->calls.clear();
  session_->nowMicros += kDeliveryDelayMicros;
  Pulse();
  EXPECT_TRUE(session_->calls.empty());
}

TEST_F(Zeb9CueProjectSessionTest, WithoutAutomaticSendingTheTransferIsOnlyLogged) {
  // The session is restarted with 0 as its argument, which turns automatic sending off. This must
  // happen before the processor reports.
  Stop();
  Start(0);
  msgkit_test::LogCapture log(kLogWarning);
  FrameId(64, ControlPointValue(int32_t(5)));
  session_->nowMicros += kDeliveryDelayMicros;
  session_->calls.clear();
  Pulse();
  // Suppressing the transfer leaves out the header and the objects but nothing else: the processor
  // is still marked as delivered and still asked for its signature, so a differing project can be
  // noticed.
  EXPECT_EQ(session_->Texts(), std::vector<std::string>{"Signature 64 0 4242"});
  EXPECT_TRUE(session_->GetDeliveredTargets().IsMember(64));
  bool logged = false;
  for (const std::string& l : log.lines) {
    // The name in the log depends on the index range: 64 appears as Tapx #1, whereas 3 appears as
    // DSP #4.
    logged = logged || l.find("Auto-send-project to Tapx #1 was suppressed.") != std::string::npos;
  }
  EXPECT_TRUE(logged);
}

TEST_F(Zeb9CueProjectSessionTest, ResendToAnEmptyTargetSetSendsNothing) {
  Store("cues/1", Msg({}));
  session_->calls.clear();
  // No processor has reported yet, so the set of current targets is empty and not even a header
  // goes out. The call below names its own target set and therefore sends at once, without a
  // delay.
  session_->ResendProject(true);
  EXPECT_TRUE(session_->calls.empty());
  session_->ResendProjectToTargets(TargetDSPSet(7), false);
  // A resend replays stored objects as if they were new, with created before changed, so the
  // receiver can build them from nothing.
  EXPECT_EQ(session_->Texts(), (std::vector<std::string>{"Header", "CueCreated 1", "CueChanged 1"}));
}

TEST_F(Zeb9CueProjectSessionTest, LoadingAProjectAsksEveryDeliveredProcessorAgain) {
  FrameId(3, ControlPointValue(int32_t(77)));
  session_->nowMicros += kDeliveryDelayMicros;
  Pulse();
  session_->HandleProjectVerification(3, 0, true);
  ASSERT_TRUE(session_->GetUnverifiedProcessors().IsEmpty());
  MessageRef load = ObtainMessageFromPool(MakeTypeCode("CueJ"));
  // Format 9 needs no upgrade, so the load adds no objects of its own.
  ASSERT_EQ(load->AppendInt32("proj_format", 9), 0);
  Command(load);
  // The processor had confirmed the project before the load. That confirmation does not carry over
  // to the newly loaded one, so it has to be asked again.
  EXPECT_TRUE(session_->GetUnverifiedProcessors().ContainsKey(3));
}

// ---------------------------------------------------------------------------------------
// Mixer link

TEST_F(Zeb9CueProjectSessionTest, StoredConfigurationIsSentOnEveryConnection) {
  MessageRef config = ObtainMessageFromPool(MakeTypeCode("cfg!"));
  ASSERT_EQ(config->AppendString("name", String("frame")), 0);
  Store("config", config);  // stored deflated
  // Storing the configuration has already sent it once. Clearing that leaves just what the
  // connection changes cause.
  gateway_.sent.clear();
  gateway_.connected = false;
  session_->GatewayConnectionChanged();
  // The same notification reports both loss and return of the link, so the session has to look at
  // the connection state and stay silent while it is down.
  EXPECT_TRUE(gateway_.sent.empty());
  gateway_.connected = true;
  session_->GatewayConnectionChanged();
  ASSERT_EQ(gateway_.sent.size(), 1u);
  bool autoSent = false;
  EXPECT_EQ(gateway_.sent[0]->ReadBool("isautosent", 0, autoSent), 0);
  EXPECT_TRUE(autoSent);
  EXPECT_TRUE(gateway_.sent[0]->HasField(String("name")));
  // The "isautosent" mark belongs to the outgoing message alone. The mixer's message is inflated
  // and marked, and the stored payload must not pick the mark up.
  EXPECT_FALSE(Payload("config")->HasField(String("isautosent")));
}

TEST_F(Zeb9CueProjectSessionTest, ActiveCueAnswerUpdatesTheFirstMatchingCue) {
  Store("cues/7", Msg({}));
  Store("cues/7/1", Msg({{"se_scid", 30}}));
  ASSERT_EQ(session_->RequestActiveCueUpdate(1, 1, 0, 12), 0);
  // The four arguments are written into the key in order. The answer brings the key back, so the
  // session can tell from it which cue, entry and player the request was about.
  ASSERT_EQ(gateway_.keys, std::vector<std::string>{"CUTK1_1_0_12"});
  const ControlPointAddress active(component::kAutomation, component::kActive, component::kCue, component::kID, 12);
  ASSERT_EQ(gateway_.keyedAddresses.size(), 1u);
  EXPECT_EQ(gateway_.keyedAddresses[0], active);

  // Another player's address and a float are passed over; the first int32 of player 12 counts.
  Ref<ListAddressSet> addresses(new ListAddressSet);
  // Addresses and values are two parallel lists, where the value at position i belongs to the
  // address at position i. They must be appended in pairs; one missing value would shift every
  // later match.
  Ref<ListValueSet> values(new ListValueSet);
  const ControlPointAddress other(component::kAutomation, component::kActive, component::kCue, component::kID, 3);
  ASSERT_EQ(addresses->GetAddresses().AppendItem(other), 0);
  ASSERT_EQ(values->GetValues().AppendItem(ControlPointValue(int32_t(99))), 0);
  ASSERT_EQ(addresses->GetAddresses().AppendItem(active), 0);
  ASSERT_EQ(values->GetValues().AppendItem(ControlPointValue(2.0f)), 0);
  ASSERT_EQ(addresses->GetAddresses().AppendItem(active), 0);
  ASSERT_EQ(values->GetValues().AppendItem(ControlPointValue(int32_t(7))), 0);
  // A second int32 for the same player comes after the 7. If the last match won instead of the
  // first, the key below would end in 99.
  ASSERT_EQ(addresses->GetAddresses().AppendItem(active), 0);
  ASSERT_EQ(values->GetValues().AppendItem(ControlPointValue(int32_t(99))), 0);
  gateway_.keys.clear();
  session_->KeyedValuesReceived(String("CUTK1_1_0_12"), ControlPointAddressSetRef(addresses.GetItem()),
                                ControlPointValueSetRef(values.GetItem()));
  ASSERT_FALSE(gateway_.keys.empty());
  // Cue 7 is taken from the answer and leads to a further keyed request, whose key names that cue.
  EXPECT_EQ(gateway_.keys.back(), "ENDUCU7");
  gateway_.keys.clear();
  // The lists are the same as before and just the prefix of the key differs, so the prefix alone
  // decides whether an answer is taken up.
  session_->KeyedValuesReceived(String("XUTK1_1_0_12"), ControlPointAddressSetRef(addresses.GetItem()),
                                ControlPointValueSetRef(values.GetItem()));
  EXPECT_TRUE(gateway_.keys.empty());
}

// ---------------------------------------------------------------------------------------
// Isolates

class IsolatesWatcherTest : public ::testing::Test {
 protected:
  MixerLinkGateway gateway_;
};

TEST_F(IsolatesWatcherTest, DropsOnlyWaitAndFadeTimesOfIsolatedChannels) {
  // The watcher is given a plain pointer to the gateway. The gateway is a member of the fixture,
  // so it outlives this local reference.
  Ref<Zeb9CueProjectSession::IsolatesWatcher> watcher(new Zeb9CueProjectSession::IsolatesWatcher(&gateway_));
  using namespace component;
  // Four inputs get four kinds of isolate value: 1, 0, -2 and the float 1.0. Only the positive
  // int32 makes a channel isolated, so input 5 is the one whose times are dropped below.
  watcher->ControlPointValueUpdated(ControlPointAddress(kInput, kIsolate, 5), ControlPointValue(int32_t(1)));
  watcher->ControlPointValueUpdated(ControlPointAddress(kInput, kIsolate, 6), ControlPointValue(int32_t(0)));
  watcher->ControlPointValueUpdated(ControlPointAddress(kInput, kIsolate, 7), ControlPointValue(int32_t(-2)));
  watcher->ControlPointValueUpdated(ControlPointAddress(kInput, kIsolate, 8), ControlPointValue(1.0f));
  const struct {
    const char* name;
    ControlPointAddress address;
    bool kept;
  } cases[] = {
      {"wait time of an isolated input", ControlPointAddress(kWaitTime, kInput, kLevel, 5), false},
      {"fade time of an isolated input", ControlPointAddress(kFadeTime, kInput, kMute, 5), false},
      {"the isolated input's level itself", ControlPointAddress(kInput, kLevel, 5), true},
      {"isolate 0", ControlPointAddress(kWaitTime, kInput, kLevel, 6), true},
      {"negative isolate", ControlPointAddress(kWaitTime, kInput, kLevel, 7), true},
      {"non-integer isolate", ControlPointAddress(kWaitTime, kInput, kLevel, 8), true},
      {"another kind, same index", ControlPointAddress(kWaitTime, kOutput, kLevel, 5), true},
  };
  // A wait or fade address wraps the channel's own address, so both the channel kind and the index
  // have to match. Input 5 is dropped under either wrapper, output 5 is kept, and the plain level
  // of input 5 is kept because it is not a time.
  for (const auto& c : cases) EXPECT_EQ(watcher->AcceptsAddress(c.address), c.kept) << c.name;
}

TEST_F(IsolatesWatcherTest, SendsWaitFadeUnchangedWithoutIsolatesElseOnlyKeptAddresses) {
  using namespace component;
  Ref<Zeb9CueProjectSession::IsolatesWatcher> watcher(new Zeb9CueProjectSession::IsolatesWatcher(&gateway_));
  ListAddressSet addresses;
  ListValueSet values;
  ASSERT_EQ(addresses.GetAddresses().AppendItem(ControlPointAddress(kWaitTime, kInput, kLevel, 5)), 0);
  ASSERT_EQ(values.GetValues().AppendItem(ControlPointValue(1.0f)), 0);
  ASSERT_EQ(addresses.GetAddresses().AppendItem(ControlPointAddress(kWaitTime, kInput, kLevel, 6)), 0);
  ASSERT_EQ(values.GetValues().AppendItem(ControlPointValue(2.0f)), 0);
  MessageRef waitFade = CreateAddressValueMessage(MakeTypeCode("ovtO"), &addresses, &values);
  ASSERT_TRUE(waitFade);
  // This field is no part of the address and value lists. It shows whether the original message
  // was sent or a new one built from the lists, since a rebuilt message lacks it.
  ASSERT_EQ(waitFade->AppendInt32("extra", 1), 0);
  const AddressFilterRef filter(watcher.GetItem());

  // With no isolated channel there is nothing to filter, so the message goes out whole, apart from
  // being inflated first.
  ASSERT_EQ(watcher->SendFilteredMessage(CompressMessage(waitFade, 6, true), filter), 0);
  ASSERT_EQ(gateway_.sent.size(), 1u);
  EXPECT_TRUE(gateway_.sent[0]->HasField(String("extra")));

  watcher->ControlPointValueUpdated(ControlPointAddress(kInput, kIsolate, 5), ControlPointValue(int32_t(1)));
  // Input 5 is now isolated, so a new message is built. It keeps the what code, loses "extra", and
  // of the two addresses holds just the one for input 6.
  ASSERT_EQ(watcher->SendFilteredMessage(waitFade, filter), 0);
  ASSERT_EQ(gateway_.sent.size(), 2u);
  const MessageRef sent = gateway_.sent[1];
  EXPECT_EQ(sent->what, MakeTypeCode("ovtO"));
  EXPECT_FALSE(sent->HasField(String("extra")));
  const ControlPointAddressSetRef kept = GetArchivedAddressSet(*sent, 0);
  ASSERT_TRUE(kept);
  AddressIteratorRef it;
  ASSERT_EQ(kept->GetIterator(it), 0);
  const ControlPointAddress* first = it->GetNextAddress();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(*first, ControlPointAddress(kWaitTime, kInput, kLevel, 6));
  EXPECT_EQ(it->GetNextAddress(), nullptr);

  MessageRef bare = ObtainMessageFromPool(MakeTypeCode("ovtO"));
  // A message without an address list cannot be filtered, and the caller learns this through -1.
  // Input 5 is still isolated here, so the filtering path is taken.
  EXPECT_EQ(watcher->SendFilteredMessage(bare, filter), -1);
}

TEST_F(IsolatesWatcherTest, ANewConfigurationResubscribesOnceInOneBatch) {
  using namespace component;
  Ref<Zeb9CueProjectSession::IsolatesWatcher> watcher(new Zeb9CueProjectSession::IsolatesWatcher(&gateway_));
  ConfigRef config(new Config);
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(kInput), IndexRangeSet(IndexRange(0, 3))), 0);
  const ControlPointAddress systemConfig(kSystem, kConfig);
  // One channel is isolated beforehand, so that the count of 0 further down proves the old
  // isolates were forgotten and not merely never there.
  watcher->ControlPointValueUpdated(ControlPointAddress(kInput, kIsolate, 1), ControlPointValue(int32_t(1)));
  gateway_.calls.clear();
  watcher->ControlPointValueUpdated(systemConfig, ControlPointValue(config));
  // The same configuration comes twice before the updates are declared done. The updates just note
  // that something changed; the work happens once, in ControlPointValueUpdatesDone().
  watcher->ControlPointValueUpdated(systemConfig, ControlPointValue(config));
  watcher->ControlPointValueUpdatesDone();
  EXPECT_EQ(gateway_.removeAllCalls, 1);
  EXPECT_EQ(watcher->CountIsolated(), 0u);
  // Both subscriptions lie inside one batch. The second covers the isolate of each input in the
  // configuration, so the range 0 to 3 gives four addresses.
  EXPECT_EQ(gateway_.Ops(), (std::vector<std::string>{"BeginBatch", "Subscribe", "Subscribe", "EndBatch"}));
  const std::vector<testkit::GatewayCall> subscribes = gateway_.CallsOf("Subscribe");
  ASSERT_EQ(subscribes.size(), 2u);
  EXPECT_EQ(subscribes[1].addresses.size(), 4u);  // Input Isolate 0-3
  EXPECT_EQ(subscribes[1].addresses[0], ControlPointAddress(kInput, kIsolate, 0));
  watcher->ControlPointValueUpdatesDone();  // nothing changed since
  EXPECT_EQ(gateway_.removeAllCalls, 1);
}

// ---------------------------------------------------------------------------------------
// Commands

TEST_F(Zeb9CueProjectSessionTest, RecalledCuesAreLoggedWithTheirNames) {
  MessageRef named = ObtainMessageFromPool(0);
  ASSERT_EQ(named->AppendString("o_name", String("Intro")), 0);
  Store("cues/7", named);
  Store("cues/8", Msg({}));
  // The field name is repeated to pass several values, so one command recalls both cues.
  Command(Msg({{"cueids", 7}, {"cueids", 8}}, MakeTypeCode("CdIr")));
  std::vector<std::string> texts;
  const DataNode* log = session_->FindNodeByPath(String("svproj/log"));
  ASSERT_NE(log, nullptr);
  const DataNode::IndexQueue* index = log->GetIndex();
  ASSERT_NE(index, nullptr);
  // The index keeps the names of the log's children in order, and each name is then looked up to
  // reach the entry. The null check covers a name whose child is not found.
  for (uint32_t i = 0; i < index->GetNumItems(); ++i) {
    String text;
    const DataNode* entry = log->FindChild((*index)[i]);
    if (entry != nullptr && entry->GetPayload()->ReadString("o_name", 0, text) == 0) texts.emplace_back(text.Cstr());
  }
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Recalled Cue #7 (Intro)"), texts.end());
  // A cue without a name gets no empty brackets after its number.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Recalled Cue #8"), texts.end());
}

TEST_F(Zeb9CueProjectSessionTest, RecalledSubcuesSendTheirWaitFadeWhileEnabled) {
  using namespace component;
  ListAddressSet addresses;
  ListValueSet values;
  ASSERT_EQ(addresses.GetAddresses().AppendItem(ControlPointAddress(kWaitTime, kInput, kLevel, 5)), 0);
  ASSERT_EQ(values.GetValues().AppendItem(ControlPointValue(1.0f)), 0);
  const MessageRef good = CreateAddressValueMessage(MakeTypeCode("ovtO"), &addresses, &values);
  const MessageRef wrong = CreateAddressValueMessage(MakeTypeCode("ovtX"), &addresses, &values);
  MessageRef autoSelect = ObtainMessageFromPool(MakeTypeCode("ovtE"));
  const struct {
    const char* name;
    int32_t subcue;
    // The bit with value 4 enables a subcue: 4 has it, 2 does not, and without the field it counts
    // as set.
    int32_t permissions;  // -1: no "o_per"
    MessageRef waitFade;
    size_t sent;
    bool logged;
  } cases[] = {
      {"enabled", 1, 4, good, 1, false},
      {"no permission bits", 2, -1, good, 1, false},
      {"disabled", 3, 2, good, 0, false},
      {"wrong code: logged, sent anyway", 4, -1, wrong, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Store("subcues/" + std::to_string(c.subcue), c.permissions < 0 ? Msg({}) : Msg({{"o_per", c.permissions}}));
    MessageRef data = ObtainMessageFromPool(0);
    ASSERT_EQ(data->AppendMessage("__wf", c.waitFade), 0);
    // The second message sits next to the wait and fade message in the same data. An enabled
    // subcue must still put exactly one message on the mixer link, so this one must not go there.
    ASSERT_EQ(data->AppendMessage("__as", autoSelect), 0);
    Store("subcues/" + std::to_string(c.subcue) + "/scd", data);  // stored deflated
    gateway_.sent.clear();
    msgkit_test::LogCapture log(kLogError);
    Command(Msg({{"subcueids", c.subcue}}, MakeTypeCode("CdIq")));
    // A wrong command code brings an error in the log but does not hold the message back, so the
    // last row expects both a message and a log line.
    EXPECT_EQ(gateway_.sent.size(), c.sent);
    bool logged = false;
    for (const std::string& l : log.lines) {
      logged = logged || l.find("WaitFadeMessage for subcue " + std::to_string(c.subcue) + " had wrong command code (") !=
                             std::string::npos;
    }
    EXPECT_EQ(logged, c.logged);
  }
}

TEST_F(Zeb9CueProjectSessionTest, FactoryDefaultKeepsTheConfigurationAndNeedsItsPrivilege) {
  MessageRef config = ObtainMessageFromPool(MakeTypeCode("cfg!"));
  ASSERT_EQ(config->AppendString("name", String("frame")), 0);
  Store("config", config);
  Store("cues/55", Msg({}));
  // Privilege 1 is refused first, and the cue must survive the command. The same command then
  // works once the refusal is lifted, so the privilege alone made the difference.
  client_->denied = {1};
  Command(Msg({}, MakeTypeCode("CueO")));
  EXPECT_TRUE(Payload("cues/55"));
  client_->denied.clear();
  msgkit_test::LogCapture log(kLogInfo);
  Command(Msg({}, MakeTypeCode("CueO")));
  EXPECT_FALSE(Payload("cues/55"));
  // The configuration describes the system and not the cues, and it stays in place while the cue
  // is cleared.
  EXPECT_TRUE(Payload("config"));
  EXPECT_NE(std::find_if(log.lines.begin(), log.lines.end(),
                         [](const std::string& l) { return l.find("Clearing Project to factory-default!") != std::string::npos; }),
            log.lines.end());
}

TEST_F(Zeb9CueProjectSessionTest, MessagesForTheMixerNeedTheSendConfigPrivilege) {
  MessageRef pass = ObtainMessageFromPool(MakeTypeCode("CueP"));
  ASSERT_EQ(pass->AppendMessage("msgs", Msg({{"a", 1}}, 11)), 0);
  ASSERT_EQ(pass->AppendMessage("msgs", Msg({{"a", 2}}, 22)), 0);
  // Privilege 8 guards this command as a whole: when it is refused, neither of the two messages
  // passes.
  client_->denied = {8};
  Command(pass);
  EXPECT_TRUE(gateway_.sent.empty());
  client_->denied.clear();
  Command(pass);
  ASSERT_EQ(gateway_.sent.size(), 2u);
  // Messages in one command reach the mixer in the order they were appended, told apart here by
  // their codes 11 and 22.
  EXPECT_EQ(gateway_.sent[0]->what, 11u);
  EXPECT_EQ(gateway_.sent[1]->what, 22u);
}

TEST_F(Zeb9CueProjectSessionTest, ReportRequestIsAnsweredWithTheReportText) {
  MessageRef request = Msg({{"requestID", 3}}, MakeTypeCode("Cuec"));
  Command(request);
  ASSERT_EQ(client_->replies.size(), 1u);
  const MessageRef reply = client_->replies[0];
  EXPECT_EQ(reply->what, MakeTypeCode("Cre}"));
  String text;
  EXPECT_EQ(reply->ReadString("reporttext", 0, text), 0);
  EXPECT_STREQ(text.Cstr(), "report");
  int32_t id = 0;
  // The request's number comes back in the reply, so a client with several open requests can match
  // each answer.
  EXPECT_EQ(reply->ReadInt32("requestID", 0, id), 0);
  EXPECT_EQ(id, 3);
}

// ---------------------------------------------------------------------------------------
// Node operations and orderings

TEST_F(Zeb9CueProjectSessionTest, OrderingsCompareAsTheReportsNeed) {
  using S = Zeb9CueProjectSession;
  // As text "9" would sort after "10"; as numbers it comes first. A name without digits counts as
  // 0, which is why "abc" equals "0".
  EXPECT_EQ(S::CompareNodeNamesNumerically(String("9"), String("10")), -1);
  EXPECT_EQ(S::CompareNodeNamesNumerically(String("abc"), String("0")), 0);
  EXPECT_EQ(S::CompareStringsIgnoreCase(String("Intro"), String("intro")), 0);
  EXPECT_EQ(S::CompareStringsIgnoreCase(String("b"), String("A")), 1);
  Store("cues/1", Msg({}));
  Store("cues/2", Msg({}));
  MessageRef upper = ObtainMessageFromPool(0);
  ASSERT_EQ(upper->AppendString("o_name", String("Intro")), 0);
  MessageRef lower = ObtainMessageFromPool(0);
  ASSERT_EQ(lower->AppendString("o_name", String("intro")), 0);
  Store("cues/3", upper);
  Store("cues/4", lower);
  auto node = [&](const char* id) { return session_->FindNodeByPath(String("svproj/default/cues/") + id); };
  EXPECT_EQ(S::CompareNodesByObjectName(*node("1"), *node("2")), 0);
  // Names differing just in case are not equal here, although CompareStringsIgnoreCase calls the
  // same two strings equal.
  EXPECT_EQ(S::CompareNodesByObjectName(*node("3"), *node("4")), -1);

  OrvSubcueEntry a;
  OrvSubcueEntry b;
  a.SetWaitTimeSeconds(1.0f);
  b.SetWaitTimeSeconds(1.0f);
  a.SetSubcueID(4);
  b.SetSubcueID(3);
  // Equal waits leave the decision to the subcue ID, and 4 comes after 3. Once the wait of b grows
  // to 2 seconds the wait decides, although a still has the higher ID.
  EXPECT_EQ(S::CompareSubcueEntriesByWait(a, b), 1);
  b.SetWaitTimeSeconds(2.0f);
  EXPECT_EQ(S::CompareSubcueEntriesByWait(a, b), -1);
}

TEST_F(Zeb9CueProjectSessionTest, LabelsAndPermissionBits) {
  OrvSubcueEntry object;
  MessageRef m = ObtainMessageFromPool(0);
  ASSERT_EQ(m->AppendString("o_name", String("Intro")), 0);
  ASSERT_EQ(object.SetFromMessage(*m), 0);
  EXPECT_STREQ(Zeb9CueProjectSession::GetObjectLabel(object).Cstr(), "Intro");
  ASSERT_EQ(m->AppendString("o_cmt", String("loud")), 0);
  ASSERT_EQ(object.SetFromMessage(*m), 0);
  EXPECT_STREQ(Zeb9CueProjectSession::GetObjectLabel(object).Cstr(), "Intro {loud}");
  MessageRef unnamed = ObtainMessageFromPool(0);
  ASSERT_EQ(unnamed->AppendString("o_cmt", String("loud")), 0);
  // The object is reused and had a name before. Loading a message without one must clear it, or
  // the label would still begin with "Intro".
  ASSERT_EQ(object.SetFromMessage(*unnamed), 0);
  EXPECT_STREQ(Zeb9CueProjectSession::GetObjectLabel(object).Cstr(), "{loud}");
  // A missing payload yields -1, which has every bit set, so a subcue without permissions counts
  // as enabled.
  EXPECT_EQ(Zeb9CueProjectSession::GetPermissionBits(nullptr), -1);
  EXPECT_EQ(Zeb9CueProjectSession::GetPermissionBits(Msg({{"o_per", 6}}).GetItem()), 6);
}

TEST_F(Zeb9CueProjectSessionTest, LoadersReadObjectsByTheirPaths) {
  Store("cues/4", Msg({}));
  Store("cues/4/2", Msg({{"se_scid", 17}}));
  OrvSubcueEntry entry;
  EXPECT_EQ(session_->LoadSubcueEntry(4, 2, entry), 0);
  EXPECT_EQ(entry.GetSubcueID(), 17);
  // Cue 4 exists but has no entry 3, and the loader reports that with -1.
  EXPECT_EQ(session_->LoadSubcueEntry(4, 3, entry), -1);
}

// ---------------------------------------------------------------------------------------
// Format upgrade

// A legacy configuration: one enabled frame whose channels carry analog scales.
MessageRef LegacyConfig(std::initializer_list<std::tuple<int32_t, int32_t, int32_t>> channels) {
  // The message is built from the inside out, giving config, frame, state, slot, card, row and
  // channel. The channels all go into the one row as repeated values of "channel". EXPECT is used
  // because GoogleTest's ASSERT macros need a function that returns void.
  MessageRef row = ObtainMessageFromPool(0);
  for (const auto& [cdx, stp, atn] : channels) {
    MessageRef channel = ObtainMessageFromPool(0);
    EXPECT_EQ(channel->AppendInt32("cdx", cdx), 0);
    if (stp != -2) EXPECT_EQ(channel->AppendInt32("stp", stp), 0);  // -2: no "stp"
    EXPECT_EQ(channel->AppendInt32("atn", atn), 0);
    EXPECT_EQ(row->AppendMessage("channel", channel), 0);
  }
  MessageRef card = ObtainMessageFromPool(0);
  EXPECT_EQ(card->AppendMessage("row", row), 0);
  MessageRef slot = ObtainMessageFromPool(0);
  EXPECT_EQ(slot->AppendMessage("card", card), 0);
  MessageRef state = ObtainMessageFromPool(0);
  EXPECT_EQ(state->AppendMessage("slot", slot), 0);
  MessageRef frame = ObtainMessageFromPool(0);
  EXPECT_EQ(frame->AppendBool("enabled", true), 0);
  EXPECT_EQ(frame->AppendMessage("state", state), 0);
  MessageRef config = ObtainMessageFromPool(0);
  EXPECT_EQ(config->AppendMessage("frame", frame), 0);
  return config;
}

std::vector<std::string> ObjectNames(const DataNode* folder) {
  std::vector<std::string> names;
  // A folder that was never created gives an empty list, which is what the rows without subcues or
  // sets expect.
  if (folder == nullptr) return names;
  DataNode::ChildTable::Iterator it = folder->GetChildIterator();
  for (DataNodeRef* child = it.NextValue(); child != nullptr; child = it.NextValue()) {
    String name;
    if ((*child)->GetPayload() && (*child)->GetPayload()->ReadString("o_name", 0, name) == 0) {
      names.emplace_back(name.Cstr());
    }
  }
  // Sorting makes the result independent of the order of the child table, so expected names must
  // be listed in sorted order too.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(Zeb9CueProjectSessionTest, OldFormatsGainScaleSubcuesAndChannelSets) {
  const std::vector<std::string> allSets = {"All Page Groups", "All Panoscape Buses", "No Panoscape Buses"};
  const struct {
    const char* name;
    int32_t format;
    std::vector<std::string> subcues;
    std::vector<std::string> sets;
  } cases[] = {
      {"format 2: input and aux scales, every set", 2,
       {"Default Aux Analog Scales", "Default Input Analog Scales"}, allSets},
      {"format 3: bus sets and page groups", 3, {}, allSets},
      {"format 4: page groups only", 4, {}, {"All Page Groups"}},
      {"format 9: nothing", 9, {}, {}},
  };
  // No "stp" and -1 are inputs, 5 an aux; a negative "cdx" adds nothing.
  Store("config", LegacyConfig({{1, -2, 0}, {2, -1, 2}, {3, 5, 1}, {-4, 5, 1}}));
  Message legacy;
  // The project is saved once as a base. Each row works on its own copy and overwrites just the
  // format number, so every difference in the result comes from the upgrade.
  ASSERT_EQ(session_->SaveProjectToMessage(legacy, false), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Message project = legacy;
    ASSERT_EQ(project.OverwriteInt32(true, "proj_format", 0, c.format), 0);
    // Loading replaces the project of the row before. Format 3 expects no subcues directly after
    // format 2 created two, so leftovers would show up here.
    ASSERT_EQ(session_->LoadProjectFromMessage(String("127.0.0.9"), project, true), 0);
    EXPECT_EQ(ObjectNames(session_->FindNodeByPath(String("svproj/default/subcues"))), c.subcues);
    EXPECT_EQ(ObjectNames(session_->FindNodeByPath(String("svproj/default/csets"))), c.sets);
    if (c.format == 2) {
      const DataNode* subcues = session_->FindNodeByPath(String("svproj/default/subcues"));
      ASSERT_NE(subcues, nullptr);
      DataNode::ChildTable::Iterator it = subcues->GetChildIterator();
      for (DataNodeRef* subcue = it.NextValue(); subcue != nullptr; subcue = it.NextValue()) {
        const DataNode* scd = (*subcue)->FindChild(String("scd"));
        ASSERT_NE(scd, nullptr);
        // Data made by the upgrade must be deflated like data stored in the ordinary way.
        EXPECT_TRUE(scd->GetPayload()->HasField(String("_zlib")));
      }
    }
    // Whatever use the load makes of the script engine has to be given back by its end, whether or
    // not the format needed an upgrade.
    EXPECT_EQ(session_->GetScriptEngineUsers(), 0);
  }
}

// ---------------------------------------------------------------------------------------
// Quiet stores

// Stores that tell no subscriber still keep the subcue indexes true: equal data is found
// again, names are not repeated, and a quietly removed subcue is not reused.
TEST_F(Zeb9CueProjectSessionTest, QuietStoresKeepTheSubcueIndexesTrue) {
  using namespace component;
  // The level is the one thing that varies, so two calls with the same level give equal data and
  // two different levels never do.
  auto mixerData = [](float level) {
    MixerParameterSubcueData data;
    EXPECT_EQ(data.GetEntries().AppendItem(MakeEntry({Name(kInput), Name(kLevel), SetOf({{5, 5}})},
                                                     ControlPointValue(level))),
              0);
    MessageRef msg = GetMessageFromPool(0);
    EXPECT_EQ(data.SaveToMessage(*msg), 0);
    return msg;
  };
  auto quietStore = [&](const std::string& path, const MessageRef& payload) {
    ASSERT_EQ(session_->StoreDataNode(String(("svproj/default/" + path).c_str()), payload, true, true, true, false,
                                      nullptr),
              0)
        << path;
  };
  // A capture hands mixer data to cue 1. The session then either finds a subcue with equal data or
  // makes a new one, and adds an entry to the cue that refers to it.
  auto capture = [&](const MessageRef& data) {
    MessageRef command = GetMessageFromPool(MakeTypeCode("CueL"));
    EXPECT_EQ(command->AppendString("!SnKy", String("svproj/default/cues/1")), 0);
    EXPECT_EQ(command->AppendString("ststr", String("Mix")), 0);
    EXPECT_EQ(command->AppendMessage("capdata", data), 0);
    EXPECT_EQ(command->AppendBool("replacesubbytype", false), 0);
    Command(command);
  };
  auto entrySubcues = [&]() {
    std::vector<int32_t> out;
    const DataNode* cue = session_->FindNodeByPath(String("svproj/default/cues/1"));
    DataNode::ChildTable::Iterator it = cue->GetChildIterator();
    for (DataNodeRef* child = it.NextValue(); child != nullptr; child = it.NextValue()) {
      // An entry without the field would show up as -1 in the list instead of being passed over.
      int32_t subcue = -1;
      (void)(*child)->GetPayload()->ReadInt32("se_scid", 0, subcue);
      out.push_back(subcue);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  auto nameOf = [&](const std::string& path) {
    String name;
    const MessageRef payload = Payload(path);
    if (payload) (void)payload->ReadString("o_name", 0, name);
    return std::string(name.Cstr());
  };
  MessageRef cue = GetMessageFromPool();
  ASSERT_EQ(cue->AppendString("o_name", String("Cue A")), 0);
  Store("cues/1", cue);
  MessageRef header = GetMessageFromPool(MakeTypeCode("dboe"));
  ASSERT_EQ(header->AppendString("o_name", String("Cue A: Mix")), 0);
  ASSERT_EQ(header->AppendString("sc_tstr", String("Mix")), 0);
  // This is the name that a capture of type "Mix" into "Cue A" would choose first, so it is
  // already taken when a new subcue needs one.
  quietStore("subcues/0", header);
  quietStore("subcues/0/scd", mixerData(0.5f));
  quietStore("subcues/1", GetMessageFromPool(MakeTypeCode("dboe")));
  quietStore("subcues/1/scd", mixerData(0.75f));
  // Subcue 1 is quietly removed after its data was stored. If the index kept it, the second
  // capture would be matched to a subcue that no longer exists.
  ASSERT_EQ(session_->DeleteMatchingNodes(String("svproj/default/subcues/1"), ConstQueryFilterRef(), true), 0);

  // Level 0.5 equals the data of subcue 0, so the new entry refers to 0 and no subcue is added.
  capture(mixerData(0.5f));
  EXPECT_EQ(entrySubcues(), std::vector<int32_t>{0});  // the quietly stored subcue, reused
  capture(mixerData(0.75f));                           // equal to the removed one only
  EXPECT_EQ(entrySubcues(), (std::vector<int32_t>{0, 1}));
  // ID 1 is free again and goes to the new subcue. The name proves that it is new, since the
  // removed one had none; "Cue A: Mix" is in use by subcue 0, hence the added 2.
  EXPECT_EQ(nameOf("subcues/1"), "Cue A: Mix 2");  // the quiet name counts
  EXPECT_EQ(session_->FindNodeByPath(String("svproj/default/subcues/2")), nullptr);
}

}  // namespace
}  // namespace msgkit::test
