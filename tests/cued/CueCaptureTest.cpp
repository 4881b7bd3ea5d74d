// CueCaptureTest.cpp — capture into cues, subcue sharing, individualizing and batch edits, checked by independent Python clients.
#include "cued/CueProjectSession.h"

#include "CueTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace msgkit::test {
namespace {

const std::string kCapturePeerScript = std::string(SONAVO_SOURCE_DIR) + "/tests/cued/capture_peer.py";

/// The project server with a scenario runner for capture_peer.py.
class CueCaptureTest : public CueServerFixture {
 protected:
  void RunCaptureScenario(const std::string& name) {
    msgkit_test::PythonPeer peer(kCapturePeerScript, name, port_);
    ASSERT_TRUE(peer.Started());
    const int code = peer.Finish();
    EXPECT_EQ(code, 0) << peer.Output();
  }
};

TEST_F(CueCaptureTest, EqualCapturesShareOneSubcueAndOtherDataReplacesByType) {
  StartServer();
  RunCaptureScenario("capture_shares_equal_data");
}

TEST_F(CueCaptureTest, CapturesEqualToUploadedDataReuseItsSubcue) {
  StartServer();
  RunCaptureScenario("capture_reuses_uploaded_data");
}

TEST_F(CueCaptureTest, NewSubcuesFollowRenamesAndRemovalsForNamesIdsAndData) {
  StartServer();
  RunCaptureScenario("capture_follows_renames_and_removals");
}

TEST_F(CueCaptureTest, UnifyMergeMergesIntoTheCuesSubcueAndRepointsTheEntry) {
  StartServer();
  RunCaptureScenario("capture_unify_merges");
}

TEST_F(CueCaptureTest, OverwriteReachesEverySharingCueAndCapturesWhatMatchedNothing) {
  StartServer();
  RunCaptureScenario("overwrite_updates_shared_subcue");
}

TEST_F(CueCaptureTest, CaptureWithoutKeysOrSubcueFolderChangesNothing) {
  StartServer();
  RunCaptureScenario("capture_without_keys_does_nothing");
}

TEST_F(CueCaptureTest, IndividualizeGivesEachSharedUseACopyNamedAfterItsCue) {
  StartServer();
  RunCaptureScenario("individualize");
}

TEST_F(CueCaptureTest, ShareMovesUsesToTheMostUsedEqualSubcueAndRemovesOrphans) {
  StartServer();
  RunCaptureScenario("share");
}

TEST_F(CueCaptureTest, BatchModifyEditsInPlaceOrCopiesASharedSubcueForItsCue) {
  StartServer();
  RunCaptureScenario("batch_modify");
}

TEST_F(CueCaptureTest, BatchModifyOfASubcueSelectedDirectlyAndThroughItsCueEditsTwice) {
  StartServer();
  RunCaptureScenario("batch_modify_twice");
}

TEST_F(CueCaptureTest, CaptureAndSubcueCommandsNeedSubcueAndCuePrivileges) {
  StartServer();
  RunCaptureScenario("capture_rights");
}

}  // namespace
}  // namespace msgkit::test
