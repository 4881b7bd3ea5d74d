// SubcueEditorWidgetWindowTest.cpp — a host in a standard window on the real cue server: edits follow the server's access policies.
#include "editors/SubcueEditorWidget.h"

#include "cued/CueServerProcessSupport.h"
#include "db/OrvAccessPolicyData.h"
#include "db/OrvAccessPolicyHeader.h"
#include "editors/HeldDataSubcueEditor.h"
#include "editors/SubcueDropHandling.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/PythonPeer.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/ServerListener.h"
#include "windows/standard/OrvStandardWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

namespace msgkit {
namespace {

const std::string kProjectObserver = std::string(SONAVO_SOURCE_DIR) + "/tests/editors/project_observer.py";

class HostWindow : public OrvStandardWindow {
 public:
  HostWindow() : OrvStandardWindow(Queue<String>(), kAllWindowTypesAllowed) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return MakeTypeCode("ovw@"); }
};

// Fixture that runs a window against a real cue server process, while a plain listener stands in
// for the mixer. Policies are written through the window's own automation gateway and come back
// through the server, so their effect on the editor has to be waited for. A separate observer
// process reads the project to find IDs the server assigned.
class SubcueEditorWidgetWindowTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    ASSERT_EQ(home_.Create("sonavo-subcue-host", "HOME"), 0);
    StartAll();
    window_ = std::make_unique<HostWindow>();
    window_->SetConnectionMaster(&pool_);
    window_->SetPortBases(mixer_.Port(), cuePort_);
    window_->SetHostDaemonPort(1);
    window_->InitializeWindow();
    window_->show();
    window_->ConnectTo("127.0.0.1");
    // The mixer connection is accepted by the test itself; only then does it wait for the
    // automation side to connect.
    ASSERT_TRUE(mixer_.Accept());
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window_->IsAutomationConnected(); }, 20000)) << cued_->Output();
  }
  void TearDown() override {
    // The window disconnects and is destroyed before the base class ends the processes.
    if (window_) window_->DisconnectFromServers();
    window_.reset();
    CueServerProcessFixture::TearDown();
  }
  std::string Observe() {
    // Each call starts a fresh observer and returns one snapshot. A failure comes back as text,
    // which lets WaitForId poll again instead of ending the test.
    msgkit_test::PythonPeer peer(kProjectObserver, "show", cuePort_);
    if (!peer.Started() || !peer.WaitForLine("DONE")) return "observer failed: " + peer.Output();
    (void)peer.Finish();
    return peer.Output();
  }
  /// Id found after `prefix` in the observer's output, waiting for it.
  int32_t WaitForId(const std::string& prefix) {
    std::smatch m;
    // Lives outside the lambda because the match results point into this string and are read after
    // the wait.
    std::string seen;
    (void)msgkit_test::WaitForGui([&] {
      seen = Observe();
      // The closing space or slash makes sure the whole number was read: "default/subcues/12/scd"
      // gives 12. On a timeout the function returns -1.
      return std::regex_search(seen, m, std::regex(prefix + "(\\d+)[ /]"));
    });
    return m.empty() ? -1 : std::stoi(m[1]);
  }
  /// The one policy, applied by default, denying `privilege` (none when negative).
  void SetPolicy(int32_t privilege) {
    OrvAccessPolicyHeader header;
    header.SetName("Show");
    header.SetAppliedByDefault(true);
    OrvAccessPolicyData data;
    // One bit per privilege: 25 gives 1 << 25, or 33554432, and a negative argument gives 0, which
    // denies nothing. The cast comes before the shift so that it is done in 64 bits.
    data.SetDenyBits(privilege >= 0 ? uint64_t(1) << privilege : 0);
    MessageRef h = ObtainMessageFromPool(0);
    MessageRef d = ObtainMessageFromPool(0);
    ASSERT_EQ(header.SaveToMessage(*h), 0);
    ASSERT_EQ(data.SaveToMessage(*d), 0);
    CompleteAutomationUpdateGateway& db = window_->GetAutomationGateway();
    db.BeginBatch("Policy");
    // The same policy node is written on each call, so a new setting replaces the last one and
    // denials do not add up.
    ASSERT_EQ(db.SetNodeData("default/policies/1", h, 0, nullptr, nullptr), 0);
    ASSERT_EQ(db.SetNodeData("default/policies/1/apdata", d, 0, nullptr, nullptr), 0);
    (void)db.EndBatch();
  }

  msgkit_test::ScopedTemporaryFolder home_;
  ServerListener mixer_;
  // Declared before the window, which uses it for its connections and so has to be destroyed
  // first.
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<HostWindow> window_;
};

TEST_F(SubcueEditorWidgetWindowTest, ReadOnlyWhileEitherEditPrivilegeIsDenied) {
  MessageRef data = ObtainMessageFromPool(0);
  ASSERT_EQ(data->AppendInt32("bench_mark", 1), 0);
  ASSERT_EQ(UploadNewCueWithSubcue(window_->GetAutomationGateway(), "Create Mixer Settings Subcue", "", "Intro",
                                   CompressMessage(data, 6, true), -1, -1, false),
            0);
  const int32_t subcue = WaitForId("default/subcues/");
  const int32_t cue = WaitForId("default/cues/");
  ASSERT_GE(subcue, 0);
  ASSERT_GE(cue, 0);

  auto* host = new SubcueEditorWidget(5, &window_->GetAutomationGateway(), &window_->GetMixerGateway(), window_.get());
  host->SetSubcueID(subcue, cue, 0);
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return host->GetCurrentEditor() != nullptr; }, 20000)) << cued_->Output();
  OrvSubcueEditor* editor = host->GetCurrentEditor();
  // Sets the starting point for the rows: without it the first read-only result could be the
  // editor's state before the server's data arrived.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return !editor->IsReadOnly(); }, 20000));

  struct Row {
    int32_t denied;
    bool readOnly;
  } rows[] = {{25, true}, {-1, false}, {24, true}, {-1, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.denied);
    SetPolicy(row.denied);
    EXPECT_TRUE(msgkit_test::WaitForGui([&] { return editor->IsReadOnly() == row.readOnly; }, 20000))
        << cued_->Output();
  }
  host->SetSubcueID(subcue, -1, -1);
  SetPolicy(25);
  const ControlPointAddress cueIndex{int16_t(cue)};
  // The check below expects no change, so it would pass at once if made too early. Waiting until
  // the window itself refuses privilege 25 for this cue proves that the policy has arrived.
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return !window_->IsActionPermitted(25, &cueIndex); }, 20000));
  EXPECT_FALSE(editor->IsReadOnly()) << "outside a cue, Edit Cues does not count";
}

}  // namespace
}  // namespace msgkit
