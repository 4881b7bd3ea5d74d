// CueProjectSessionTest.cpp — the cue project session over loopback, checked by independent Python clients.
#include "cued/CueProjectSession.h"

#include "CueTestSupport.h"
#include "cued/CueProjectFile.h"
#include "msgkit/util/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit::test {
namespace {

using CueProjectSessionTest = CueServerFixture;

// Options without modification stamps (0x10) and without the debug mode (0x08).
constexpr uint32_t kOptionsWithoutStamps = 0xFFFFFFE7u;

TEST_F(CueProjectSessionTest, NewObjectsGetFreeIdsTokensAndAutomaticNames) {
  // Most tests here have these two steps: start the server, then run a scenario whose checks are
  // made on the Python side. The scenario is chosen by a plain string, so the compiler does not
  // notice a misspelled name.
  StartServer();
  RunScenario("ids_and_names");
}

TEST_F(CueProjectSessionTest, DuplicatesStandBeforeOriginalsWithUniqueNamesInReverseOrder) {
  StartServer();
  RunScenario("duplicates");
}

TEST_F(CueProjectSessionTest, UseCountsFollowReferencesAndFlushAtBatchEnd) {
  StartServer();
  RunScenario("use_counts");
}

TEST_F(CueProjectSessionTest, ServerChangesReachClientThatSuppressedItsOwn) {
  StartServer();
  RunScenario("forced_notify");
}

TEST_F(CueProjectSessionTest, CowKeyGivesOtherUsersAnExactCopy) {
  StartServer();
  RunScenario("cowkey");
}

TEST_F(CueProjectSessionTest, ChangesMarkEveryHostDirtyUntilItsLastClientLeaves) {
  StartServer();
  RunScenario("dirty");
}

TEST_F(CueProjectSessionTest, WarningsInTheLogLightOtherHostsIndicators) {
  StartServer();
  RunScenario("log_indicators");
}

TEST_F(CueProjectSessionTest, LogOfMoreThan1050EntriesIsTrimmedTo1000) {
  StartServer();
  RunScenario("log_trim");
}

TEST_F(CueProjectSessionTest, ServerLogLinesBecomeLogEntries) {
  StartServer();
  RunScenario("server_log_lines");
}

TEST_F(CueProjectSessionTest, DeletionChecksOrRemovesReferences) {
  StartServer();
  RunScenario("deletion");
}

TEST_F(CueProjectSessionTest, QueriesAnswerWithCueContents) {
  StartServer();
  RunScenario("queries");
}

TEST_F(CueProjectSessionTest, UnknownCodesComeBackAndMissingPrivilegesRefuse) {
  StartServer();
  RunScenario("replies_and_rights");
}

TEST_F(CueProjectSessionTest, PointerFieldFromTheWireIsRefused) {
  StartServer();
  RunScenario("pointer_refused");
}

TEST_F(CueProjectSessionTest, DeliveryReachesNewestGuiClientOfAHostOnce) {
  StartServer();
  RunScenario("newest_gui_client");
}

TEST_F(CueProjectSessionTest, RecheckWithoutTableNameEndsNoSession) {
  StartServer();
  RunScenario("recheck_without_key");
}

TEST_F(CueProjectSessionTest, BatchStampsObjectsOnceAtTheBatchTime) {
  StartServer();
  RunScenario("stamps");
}

TEST_F(CueProjectSessionTest, StampsFollowTheirObjectAcrossEditsRemovalAndBatches) {
  StartServer();
  RunScenario("stamps_follow_the_object");
}

TEST_F(CueProjectSessionTest, WithoutStampOptionOnlyCreationTimeIsFilled) {
  StartServer(kOptionsWithoutStamps);
  RunScenario("stamps_off");
}

TEST_F(CueProjectSessionTest, ResetKeepsTreeAndLogThroughPreservedMessages) {
  StartServer();
  RunScenario("populate");
  StopServer();
  // Both messages are read directly from the test thread here, which works because the server is
  // stopped. If either were empty, the restart below would have nothing to restore and the second
  // scenario would prove little.
  ASSERT_GT(preservedProject_.GetNumFields(), 0u);
  ASSERT_GT(preservedLog_.GetNumFields(), 0u);
  StartServer();
  RunScenario("restored");
  // With the server running again, its state is looked at on the loop thread. The depth of 0 shows
  // that restoring the tree left no batch open.
  loop_->RunOnLoop([&] {
    EXPECT_EQ(preservedProject_.GetNumFields(), 0u);  // taken at attach
    EXPECT_EQ(project_->GetBatchDepth(), 0);
  });
}

TEST_F(CueProjectSessionTest, DebugLinesStayOutOfTheLog) {
  StartServer();
  // The info line is written last on purpose. The wait below ends at the first entry it sees, and
  // by then the debug and trace lines have already had their chance to enter the log.
  ASSERT_TRUE(loop_->RunOnLoop([] {
    (void)WriteLogLine(kLogDebug, "debug line\n");
    (void)WriteLogLine(kLogTrace, "trace line\n");
    (void)WriteLogLine(kLogInfo, "info line\n");
  }));
  std::vector<std::string> texts;
  ASSERT_TRUE(loop_->WaitOnLoop([&] {
    // The check can run several times before it succeeds, so the list starts empty each time;
    // otherwise entries from an earlier pass would be counted twice.
    texts.clear();
    const DataNode* log = project_->FindNodeByPath("svproj/log");
    // A missing log node is not a failure yet, it only means that the check has to be tried again.
    if (log == nullptr) return false;
    DataNode::ChildTable::Iterator it = log->GetChildIterator();
    DataNodeRef* child;
    while ((child = it.NextValue()) != nullptr) {
      String text;
      // ReadString returns 0 on success, so a child without an "o_name" is passed over.
      if ((*child)->GetPayload()->ReadString("o_name", 0, text) == 0) texts.push_back(text.Cstr());
    }
    return !texts.empty();
  }));
  // The whole list is compared, so an extra debug or trace entry fails the test. The entry's text
  // has also lost the line end that was written with it.
  EXPECT_EQ(texts, std::vector<std::string>{"info line"});
}

TEST_F(CueProjectSessionTest, SecondRemovalOfOneReferenceLogsUseCountError) {
  StartServer();
  // The capture is set up before the work on the loop starts, so that the error line cannot be
  // written before anyone listens.
  LevelledLog log;
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    // Stored without telling anyone: its reference was never counted.
    MessageRef entry = ObtainMessageFromPool(MakeTypeCode("dboc"));
    // The entry refers to cue list 3, which is the number that the expected error names.
    ASSERT_EQ(entry->AppendInt32("ce_cueid", 3), 0);
    ASSERT_EQ(project_->StoreDataNode("svproj/default/cuelists/1/I0", entry, true, true, true, false, nullptr), 0);
    // Deleting the entry takes back a reference that was never added: the count for cue list 3 is
    // 0 and the delta is -1, which would take it below zero. That is reported as an error.
    ASSERT_EQ(project_->DeleteMatchingNodes("svproj/default/cuelists/1/I0", ConstQueryFilterRef(), false), 0);
  }));
  EXPECT_TRUE(log.WaitFor(kLogError, "UseCount error on cuelist 3! (count=0, delta=-1)"));
}

TEST_F(CueProjectSessionTest, UnpairedBatchCloseAndTooDeepBatchesAreRefused) {
  StartServer();
  LevelledLog log;
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    // The two messages are sent again and again and carry no fields; the type code alone tells an
    // open from a close. The project session is passed as the sender, so no client is needed.
    MessageRef open = ObtainMessageFromPool(MakeTypeCode("CdIo"));
    MessageRef close = ObtainMessageFromPool(MakeTypeCode("CdIp"));
    // Three opens more than allowed are sent. With the limit of 64 that the log line names, 67
    // opens leave the depth at 64, because the surplus ones are refused and not counted.
    for (int32_t i = 0; i < kMaxCueBatchDepth + 3; ++i) project_->MessageReceivedFromSession(*project_, open, nullptr);
    EXPECT_EQ(project_->GetBatchDepth(), kMaxCueBatchDepth);
    // Refused opens leave nothing to close, so the first 64 closes bring the depth to 0 and the
    // last three find no open batch. The depth must stay at 0 then; a negative value would make
    // the next open look like no batch at all.
    for (int32_t i = 0; i < kMaxCueBatchDepth + 3; ++i) project_->MessageReceivedFromSession(*project_, close, nullptr);
    EXPECT_EQ(project_->GetBatchDepth(), 0);
    project_->MessageReceivedFromSession(*project_, close, nullptr);
    EXPECT_EQ(project_->GetBatchDepth(), 0);
  }));
  EXPECT_FALSE(log.WaitForContaining(kLogError, "batch nested deeper than 64").empty());
  EXPECT_FALSE(log.WaitForContaining(kLogWarning, "batch close without an open batch").empty());
}

TEST_F(CueProjectSessionTest, CreatePastTheNodeLimitIsRefusedAndLogged) {
  // The limit is set before the server starts, so it is in place before the first node is created.
  ASSERT_EQ(server_->GetCentralState().AppendInt32(kCentralStateMaxNodeCount, 4), 0);
  StartServer();
  LevelledLog log;
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    // "svproj" and "default" are two of the four.
    EXPECT_EQ(project_->StoreDataNode("svproj/default/cues", SharedEmptyMessage(), true, true, false, false, nullptr), 0);
    // This is the fourth node, after "svproj", "default" and "cues", so it just fits.
    EXPECT_EQ(project_->StoreDataNode("svproj/default/cues/1", SharedEmptyMessage(), true, true, false, false, nullptr), 0);
    // The fifth node goes past the limit: the call returns -1, and the lookup that follows shows
    // that no node was left behind.
    EXPECT_EQ(project_->StoreDataNode("svproj/default/cues/2", SharedEmptyMessage(), true, true, false, false, nullptr), -1);
    EXPECT_EQ(project_->FindNodeByPath("svproj/default/cues/2"), nullptr);
  }));
  EXPECT_FALSE(log.WaitForContaining(kLogError, "node limit of 4 reached, [svproj/default/cues/2]").empty());
}

TEST_F(CueProjectSessionTest, UndoAndRedoWholeBatchesOfTheirOwnHost) {
  StartServer();
  RunScenario("undo_redo");
}

TEST_F(CueProjectSessionTest, EmptyUntitledAndNestedBatchesFollowTheHistoryRules) {
  StartServer();
  RunScenario("undo_rules");
}

TEST_F(CueProjectSessionTest, IndexChangesAreUndoneByPosition) {
  StartServer();
  RunScenario("undo_index");
}

TEST_F(CueProjectSessionTest, HistoryIsTrimmedOldestFirstButKeepsTheNewestStep) {
  StartServer();
  RunScenario("undo_trim");
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    // This is a reference to the session's own queue and not a copy, so it is used only inside
    // this function, on the loop thread.
    const Queue<CueUndoOperationRef>& undo = project_->GetUndoQueue();
    ASSERT_EQ(undo.GetNumItems(), 1u);
    EXPECT_STREQ(undo[0]->GetTitle().Cstr(), "After");
    // Alone above the limit: its old payload holds 150,000 bytes of notes.
    EXPECT_GT(project_->GetUndoByteTotal(), kMaxUndoHistoryBytes);
    // The total equals the estimate of the one step left, so trimming also took the bytes of the
    // removed steps off the running sum.
    EXPECT_EQ(project_->GetUndoByteTotal(), undo[0]->GetByteEstimate());
  }));
}

TEST_F(CueProjectSessionTest, FetchedProjectLoadsWithHistoryOwnedByTheLoader) {
  StartServer();
  RunScenario("project_roundtrip");
}

TEST_F(CueProjectSessionTest, OldAndNewerFormatsLoadAndBrokenStepsEmptyTheHistory) {
  StartServer();
  RunScenario("project_formats");
}

TEST_F(CueProjectSessionTest, ALoadWithoutATreeThatRestoresChangesNothingAndIsRefused) {
  StartServer();
  RunScenario("refused_loads");
}

TEST_F(CueProjectSessionTest, NodeWithEmptyPayloadSurvivesUndoAfterSaveAndLoad) {
  StartServer();
  RunScenario("empty_payload_undo");
}

TEST_F(CueProjectSessionTest, MergeRenumbersConflictsMapsEqualObjectsAndJoinsNotes) {
  StartServer();
  RunScenario("merge");
  loop_->RunOnLoop([&] { EXPECT_EQ(project_->GetScriptEngineUsers(), 0); });  // released again
}

TEST_F(CueProjectSessionTest, SelfMergeDoublesOnlyTheNotesAndOldFormatsAreRefused) {
  StartServer();
  RunScenario("merge_self_and_old");
}

TEST_F(CueProjectSessionTest, TransferCommandsNeedTheirPrivileges) {
  StartServer();
  RunScenario("transfer_rights");
}

/// Records the load hooks in the order they run.
class HookRecordingSession : public CueProjectSession {
 public:
  using CueProjectSession::CueProjectSession;
  void ProjectLoadStarting() override { calls.push_back("starting"); }
  // The argument becomes part of the recorded text, so the test checks its value along with the
  // order: a load of the whole project gives "tree 1".
  void TreeRestoreStarting(int32_t whole) override { calls.push_back("tree " + std::to_string(whole)); }
  void TreeRestoreFinished() override { calls.push_back("tree done"); }
  void ProjectLoadFinished() override {
    // The format is read inside the hook because it is known only during a load. Here it still
    // gives 9, while after the load has returned it is -1 again.
    calls.push_back("finished " + std::to_string(GetLoadingFormat()));
  }
  std::vector<std::string> calls;
};

TEST_F(CueProjectSessionTest, BatchSendOptionBracketsTheTreeRestore) {
  // Both cases run the same load and differ only in the option bit. With the bit set, the two tree
  // hooks run between the outer ones; with options 0, only the outer pair runs.
  const struct {
    uint32_t options;
    std::vector<std::string> calls;
  } cases[] = {
      {kCueOptionBatchSendProject, {"starting", "tree 1", "tree done", "finished 9"}},
      {0, {"starting", "finished 9"}},
  };
  for (const auto& c : cases) {
    // The two messages are declared before the session that is given them, so they are destroyed
    // after it.
    Message preserved;
    Message log;
    Ref<HookRecordingSession> session(new HookRecordingSession(String(), 1, 2, preserved, log, "default", c.options));
    ReflectServer server;
    server.SetDoLogging(false);
    // The socket -1 means that the session has no connection. Nothing runs the server's event loop
    // in this test, so the recorded calls can come only from the direct calls made here.
    ASSERT_EQ(server.AddSessionWithSocket(AbstractReflectSessionRef(session.GetItem()), -1), 0);
    // The smallest project a load takes: one node with data.
    Message project;
    MessageRef title = GetMessageFromPool();
    MessageRef kids = GetMessageFromPool();
    // The data message may be empty; that it is present is enough for the node to count as one
    // with data.
    ASSERT_EQ(title->AppendMessage("data", GetMessageFromPool()), 0);
    ASSERT_EQ(kids->AppendMessage("title", title), 0);
    ASSERT_EQ(project.AppendMessage("kids", kids), 0);
    ASSERT_EQ(project.AppendInt32("proj_format", 9), 0);
    EXPECT_EQ(session->LoadProjectFromMessage(String("127.0.0.9"), project, true), 0);
    EXPECT_EQ(session->calls, c.calls) << "options " << c.options;
    EXPECT_EQ(session->GetLoadingFormat(), -1);
    // The session is detached here, while it and the messages it was given still exist.
    server.Cleanup();
  }
}

TEST_F(CueProjectSessionTest, ProjectFileHoldsTheProjectReadyToLoad) {
  StartServer();
  RunScenario("populate");
  ASSERT_TRUE(loop_->RunOnLoop([&] {
    Message project;
    ASSERT_EQ(project_->SaveProjectToMessage(project, true), 0);
    Message file;
    // The saved project is wrapped in an outer message for the file, and ProjectFromFileMessage
    // takes it out again. A bare project without that wrapper gives an empty reference, as checked
    // further down.
    ASSERT_EQ(WrapProjectForFile(project, file), 0);
    // Hand-written: 'qprj' is 0x71 0x70 0x72 0x6A; the project inside is a 'CueJ' command.
    EXPECT_EQ(file.what, 0x7170726Au);
    const MessageRef inside = ProjectFromFileMessage(file);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->what, MakeTypeCode("CueJ"));
    int32_t format = 0;
    ASSERT_EQ(inside->ReadInt32("proj_format", 0, format), 0);
    EXPECT_EQ(format, 9);
    EXPECT_FALSE(ProjectFromFileMessage(project));  // no 'qprj'
    // The message taken out of the file goes straight into a load, with no conversion between the
    // two.
    ASSERT_EQ(project_->LoadProjectFromMessage(String("127.0.0.9"), *inside, true), 0);
    EXPECT_NE(project_->FindNodeByPath("svproj/default/cues/1"), nullptr);
  }));
}

TEST_F(CueProjectSessionTest, ResetKeepsTheTreeButNotTheHistory) {
  StartServer();
  RunScenario("populate_history");
  StopServer();
  StartServer();
  RunScenario("restored_without_history");
  // The queue and the byte total are kept side by side, so both have to start from zero after a
  // restart; a leftover total would count against the history limit with no steps to show for it.
  loop_->RunOnLoop([&] {
    EXPECT_EQ(project_->GetUndoQueue().GetNumItems(), 0u);
    EXPECT_EQ(project_->GetUndoByteTotal(), 0u);
  });
}

TEST_F(CueProjectSessionTest, MergeRewritesSetAndIndexSetReferences) {
  StartServer();
  RunScenario("merge_set_references");
}

}  // namespace
}  // namespace msgkit::test
