// ZebConfigWindowTransferTest.cpp — Send to the frames (the question before a problem
// configuration, the servers' side message, then the compressed node) and keeping in step
// with the cue server's "default/config": another window's write, the own echo, Retrieve;
// and the configuration a project saved from the window carries.
#include "windows/config/ZebConfigWindow.h"

#include "cued/CueServerProcessSupport.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "util/SettingsStore.h"
#include "windows/ServerListener.h"
#include "windows/config/ZebConfigQuestionsSupport.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebFrameListItem.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileInfo>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitForGui;

// A message with this code wraps others in its "!SnKy" field, so SentUntilMarker unpacks it before
// comparing codes. Without that step a write sent inside a batch would not be counted.
constexpr uint32_t kTransferBatchCode = MakeTypeCode("!Pc=");
constexpr uint32_t kTransferSetNodesCode = MakeTypeCode("CueB");

// A question the window asked, with how it was set up.
// Records every question and answers each with `answer`.
struct QuestionLog {
  // The installed answerer keeps a pointer to this log, so the log has to stay at its address for
  // as long as the window can ask. A log that dies sooner must be taken out of the window first,
  // as OtherSendsFrame does with its local one.
  void Install(ZebConfigWindow& window) {
    window.SetModalAnswerer([this](QMessageBox& box) {
      asked.push_back(ReadAskedQuestion(box));
      return int(answer);
    });
  }
  std::vector<AskedQuestion> asked;
  QMessageBox::StandardButton answer = QMessageBox::Ok;
};

// The index counts from 0 while the tests' names and comments count frames from 1, so index 0 is
// frame 1 and index 4 is frame 5.
void TickFrame(ZebConfigWindow& window, int32_t index, bool ticked) {
  window.GetFrameList()->item(index)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// Frame 1 on the primary template: inputs and outputs, no problem to report.
void MakePrimaryFrame(ZebConfigWindow& window) {
  TickFrame(window, 0, true);
  auto* frame = dynamic_cast<ZebFrame*>(window.GetFrameListItem(0)->GetPage());
  // A fatal assertion returns from this function alone, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE to stop as well.
  ASSERT_NE(frame, nullptr);
  frame->ApplyTemplate(1);
  // Lets whatever the new template posted to the event loop run now, so that a caller looking at
  // the change flag sees the settled state.
  QCoreApplication::processEvents();
}

// Searches the window's whole child tree and compares the complete text. The result is a count as
// well as a list, which lets a test prove that a message appeared exactly once.
std::vector<QMessageBox*> BoxesSaying(QWidget& window, const QString& text) {
  std::vector<QMessageBox*> boxes;
  for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
    if (box->text() == text) boxes.push_back(box);
  }
  return boxes;
}

// ---- A stand-in cue server that records what the window sends ----

class ZebConfigWindowSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-cfgsend", "HOME"), 0);
    ASSERT_TRUE(mixer_.Ok() && automation_.Ok());
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
  }
  void TearDown() override { CloseWindow(); }
  // The problem test also calls this between its cases, after CloseWindow, so each case starts
  // with an untouched window. The order matters: ports are set before ConnectTo, and the listeners
  // accept after it, once there is a connection to take.
  void OpenWindow() {
    window_ = std::make_unique<ZebConfigWindow>(Queue<String>(), kAllWindowTypesAllowed);
    window_->SetConnectionMaster(&pool_);
    window_->SetPortBases(mixer_.Port(), automation_.Port());
    window_->SetHostDaemonPort(1);
    window_->InitializeWindow();
    window_->ConnectTo("127.0.0.1");
    ASSERT_TRUE(mixer_.Accept());
    ASSERT_TRUE(automation_.Accept());
    // Accepting covers the listeners' side only. The window keeps its own connected flags, and a
    // send before both are set would not test the normal path.
    ASSERT_TRUE(WaitForGui([&] { return window_->IsMixerConnected() && window_->IsAutomationConnected(); }));
    // Assigning a fresh log drops the questions of an earlier window and puts the answer back to
    // OK. The member's address stays the same, so the pointer captured by Install remains valid.
    questions_ = QuestionLog();
    questions_.Install(*window_);
  }
  // The window is disconnected while it is still whole and then destroyed. The null check is
  // needed because TearDown also runs when SetUp stopped before a window was made.
  void CloseWindow() {
    if (window_) window_->DisconnectFromServers();
    window_.reset();
  }
  // What the window sent the cue server up to the echo request tagged `marker`, batches opened.
  std::vector<MessageRef> SentUntilMarker(const char* marker) {
    // The echo request travels behind everything the window has already sent to this listener.
    // Whatever is read before it is therefore the complete record, and no waiting time has to be
    // guessed to prove that nothing was sent.
    EXPECT_EQ(window_->GetAutomationGateway().PingServer(String(marker), window_.get()), 0);
    std::vector<MessageRef> sent;
    // The limit keeps a window that sends without end from hanging the test; reaching it, or an
    // empty read, leads to the failure below.
    for (int i = 0; i < 500; ++i) {
      MessageRef m = automation_.ReadMessage();
      if (!m) break;
      std::vector<MessageRef> parts;
      MessageRef inner;
      // Only a batch is opened, and only one level deep. Reading stops at the first index without
      // an entry, so the parts keep the order in which they were packed.
      for (uint32_t k = 0; m->what == kTransferBatchCode && m->ReadMessage("!SnKy", k, inner) == 0; ++k) {
        parts.push_back(inner);
      }
      // Anything that is not a batch counts as its own single part, as does a batch without
      // entries, so no message is lost from the record.
      if (parts.empty()) parts.push_back(m);
      for (const MessageRef& part : parts) {
        String tag;
        // The marker is searched for inside the tag rather than compared with it, so a tag that
        // carries more text than the marker is still recognised. The marker message itself is left
        // out of the result.
        if (part->ReadString(kPingTagField, tag) == 0 && std::string(tag.Cstr()).find(marker) != std::string::npos) {
          return sent;
        }
        sent.push_back(part);
      }
    }
    ADD_FAILURE() << "the marker " << marker << " never came";
    return sent;
  }
  // The result follows the order of sending, not the order of the wanted codes, and keeps repeats.
  // Sent codes A, CueP, B, CueB filtered for CueP and CueB give CueP, CueB, so one comparison
  // checks both order and number.
  static std::vector<uint32_t> CodesOf(const std::vector<MessageRef>& sent, std::initializer_list<uint32_t> wanted) {
    std::vector<uint32_t> codes;
    for (const MessageRef& m : sent) {
      for (uint32_t code : wanted) {
        if (m->what == code) codes.push_back(code);
      }
    }
    return codes;
  }

  msgkit_test::ScopedTemporaryFolder home_;
  ServerListener mixer_;
  ServerListener automation_;
  // Declared before the window, which holds a pointer to it, so that it is destroyed after the
  // window.
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<ZebConfigWindow> window_;
  QuestionLog questions_;
};

TEST_F(ZebConfigWindowSendTest, SendPassesTheSideMessageThenStoresTheCompressedConfiguration) {
  ASSERT_NO_FATAL_FAILURE(MakePrimaryFrame(*window_));
  ASSERT_TRUE(window_->IsContentsChanged());
  ASSERT_EQ(window_->SendToFrames(), 0);
  // The streamed text is evaluated only when the check fails, which means the log has an entry;
  // front() is not reached on an empty log.
  EXPECT_TRUE(questions_.asked.empty()) << questions_.asked.front().text.toStdString();
  EXPECT_FALSE(window_->IsContentsChanged());

  const std::vector<MessageRef> sent = SentUntilMarker("after-send");
  // Runs what the send left in the event loop before the flag is read a second time. The first
  // reading alone would miss a change marked late.
  QCoreApplication::processEvents();
  EXPECT_FALSE(window_->IsContentsChanged()) << "nothing the send itself caused marks a change";
  const uint32_t passOn = MakeTypeCode("CueP");
  // Comparing the whole list demands one message of each kind and the side message ahead of the
  // stored node.
  ASSERT_EQ(CodesOf(sent, {passOn, kTransferSetNodesCode}), (std::vector<uint32_t>{passOn, kTransferSetNodesCode}));
  for (const MessageRef& m : sent) {
    if (m->what == passOn) {
      MessageRef side;
      ASSERT_EQ(m->ReadMessage("msgs", 0, side), 0);
      EXPECT_EQ(side->what, MakeTypeCode("ovtD"));
      EXPECT_NE(m->ReadMessage("msgs", 1, side), 0) << "one side message only";
    } else if (m->what == kTransferSetNodesCode) {
      MessageRef packed;
      ASSERT_EQ(m->ReadMessage("default/config", 0, packed), 0);
      ASSERT_TRUE(packed->HasField("_zlib")) << "the node is kept compressed";
      const MessageRef config = DecompressMessage(packed);
      ASSERT_TRUE(config);
      EXPECT_EQ(config->what, MakeTypeCode("ovt5"));
      MessageRef frame;
      bool enabled = false;
      ASSERT_EQ(config->ReadMessage("frame", 0, frame), 0);
      EXPECT_EQ(frame->ReadBool("enabled", enabled), 0);
      EXPECT_TRUE(enabled);
      ASSERT_EQ(config->ReadMessage("frame", 32, frame), 0);
      // Entries 0 to 32 exist and 33 does not. That is one entry more than the 32 rows the other
      // tests tick, so the row count can't be used as the size of this field.
      EXPECT_NE(config->ReadMessage("frame", 33, frame), 0) << "33 frame entries";
    }
  }
}

// Occupies one index of a set in the way a configured channel does, without a page behind it. Two
// objects on the same index make a duplicate.
class TransferTestClaim : public ZebIndexWatcher {
 public:
  TransferTestClaim(ZebIndexSet* set, int32_t index) : ZebIndexWatcher(set) { SetIndex(index); }
  void ClaimCountChanged(int32_t) override {}
};
using TransferTestClaims = std::vector<std::unique_ptr<TransferTestClaim>>;

// Each row is one kind of configuration the validation refuses to pass silently.
struct ProblemCase {
  const char* name;
  // Runs on a freshly opened window. Claims it adds are owned by the caller, so they last through
  // the send that is being checked.
  void (*build)(ZebConfigWindow& window, TransferTestClaims& claims);
  const char* line;
};

// An untouched window has neither inputs nor outputs, so the same question carries both
// complaints. Two table rows use this builder and each looks for one of the lines.
void BuildNothing(ZebConfigWindow&, TransferTestClaims&) {}
void BuildInputsThreeAndSevenTwice(ZebConfigWindow& window, TransferTestClaims& claims) {
  // Indexes 2 and 6 are claimed twice and shown counted from 1, hence "#3,7". Index 0 is claimed
  // once and must not be listed.
  for (int32_t index : {0, 2, 2, 6, 6}) {
    claims.push_back(std::make_unique<TransferTestClaim>(window.GetIndexSet(kIndexKindInputs), index));
  }
  // One output claim keeps the lack of outputs from being a second problem in this case.
  claims.push_back(std::make_unique<TransferTestClaim>(window.GetIndexSet(kIndexKindOutputs), 0));
}
// Frames of two input cards each until more than 280 primary bus channels are in use.
void BuildBusAboveLowLimit(ZebConfigWindow& window, TransferTestClaims&) {
  int32_t primary = 0;
  // Stops at the first total above 280, so the case passes the limit by no more than one frame's
  // channels. The bound of 32 ends the loop if the total is never reached.
  for (int32_t index = 0; index < 32 && primary <= 280; ++index) {
    TickFrame(window, index, true);
    auto* frame = dynamic_cast<ZebFrame*>(window.GetFrameListItem(index)->GetPage());
    if (frame == nullptr) return;
    frame->ApplyTemplate(4);
    // Each round counts all pages again, handing them the same two counters. Starting from zero
    // keeps the previous round's total out of the sum.
    primary = 0;
    int32_t other = 0;
    for (ZebConfigDisplay* page : window.GetPages()) page->CountChannels(primary, other);
  }
}

const ProblemCase kProblemCases[] = {
    {"NoChannelsAtAll", BuildNothing, "There are no input channels configured for this system!\n"},
    {"NoOutputs", BuildNothing, "There are no output or aux channels configured for this system!\n"},
    {"InputsClaimedTwice", BuildInputsThreeAndSevenTwice, "Input Channels #3,7 are used more than once.\n"},
    {"BusAboveLowLimit", BuildBusAboveLowLimit, "There are more than 280 low HSB Channels in use\n"},
};

// Four problems with two answers each give eight passes, each on its own window. Cancel has to
// return -1, send nothing and leave the change flag set; OK has to return 0, send both messages
// and clear it.
TEST_F(ZebConfigWindowSendTest, ProblemsAskFirstAndOnlyUsingTheConfigurationAnywaySends) {
  for (const ProblemCase& row : kProblemCases) {
    for (QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Ok}) {
      SCOPED_TRACE(std::string(row.name) + (answer == QMessageBox::Ok ? " used anyway" : " cancelled"));
      CloseWindow();
      ASSERT_NO_FATAL_FAILURE(OpenWindow());
      // Declared inside the loop so that the claims are gone before the next pass destroys the
      // window whose index sets they point to.
      TransferTestClaims claims;
      row.build(*window_, claims);
      // Marks a change by hand because BuildNothing touches nothing. Without it the flag check at
      // the end of the pass could not tell a cancelled send from a completed one.
      window_->ContentsChanged();
      questions_.answer = answer;
      EXPECT_EQ(window_->SendToFrames(), answer == QMessageBox::Ok ? 0 : -1);
      ASSERT_EQ(questions_.asked.size(), 1u);
      const AskedQuestion& q = questions_.asked.front();
      EXPECT_EQ(q.title.toStdString(), "Mixer Configuration Window Warning");
      EXPECT_TRUE(q.text.startsWith("This configuration includes some settings that will almost certainly cause "
                                    "problems during mixer operation.\n"))
          << q.text.toStdString();
      EXPECT_TRUE(q.text.contains(row.line)) << q.text.toStdString();
      EXPECT_EQ(q.accept.toStdString(), "Use this Configuration Anyway");
      EXPECT_EQ(q.reject.toStdString(), "Cancel");
      EXPECT_TRUE(q.rejectIsDefaultAndEscape);
      const std::vector<MessageRef> sent = SentUntilMarker("after-question");
      // A send amounts to one CueP and one CueB message, so 2 stands for everything and 0 shows
      // that cancelling held back the side message too.
      const size_t wanted = answer == QMessageBox::Ok ? 2 : 0;
      EXPECT_EQ(CodesOf(sent, {MakeTypeCode("CueP"), kTransferSetNodesCode}).size(), wanted);
      EXPECT_EQ(window_->IsContentsChanged(), answer != QMessageBox::Ok);
    }
  }
}

// ---- The real cue server, two windows on it ----

class ZebConfigWindowCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    ASSERT_EQ(home_.Create("sonavo-cfgsync", "HOME"), 0);
    StartAll();
    ASSERT_NO_FATAL_FAILURE(Open(mixerA_, local_));
    questions_.Install(*local_);
  }
  void TearDown() override {
    // Both windows let go of the cue server before the base class tears down its part. The second
    // one may not exist, since tests open it on demand.
    for (auto* window : {&local_, &other_}) {
      if (*window) (*window)->DisconnectFromServers();
      window->reset();
    }
    CueServerProcessFixture::TearDown();
  }
  // The mixer end is a plain listener while the cue port belongs to the running server process.
  // Each window needs its own listener, and only the cue connection is waited for because the
  // tests depend on nothing else.
  void Open(ServerListener& mixer, std::unique_ptr<ZebConfigWindow>& window) {
    window = std::make_unique<ZebConfigWindow>(Queue<String>(), kAllWindowTypesAllowed);
    window->SetConnectionMaster(&pool_);
    window->SetPortBases(mixer.Port(), cuePort_);
    window->SetHostDaemonPort(1);
    window->InitializeWindow();
    window->ConnectTo("127.0.0.1");
    ASSERT_TRUE(mixer.Accept());
    ASSERT_TRUE(WaitForGui([&] { return window->IsAutomationConnected(); })) << cued_->Output();
  }
  // Another operator's window sends a configuration of frame `index` alone.
  void OtherSendsFrame(int32_t index) {
    // The second window is opened on first use and kept, so later calls change and resend the
    // configuration from the same window.
    if (!other_) ASSERT_NO_FATAL_FAILURE(Open(mixerB_, other_));
    QuestionLog quiet;
    quiet.Install(*other_);
    // Unticks every other row, including frames left from an earlier call, so that the sent
    // configuration differs from the last one by exactly the frames intended.
    for (int32_t i = 0; i < 32; ++i) TickFrame(*other_, i, i == index);
    auto* frame = dynamic_cast<ZebFrame*>(other_->GetFrameListItem(index)->GetPage());
    ASSERT_NE(frame, nullptr);
    frame->ApplyTemplate(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(other_->SendToFrames(), 0);
    // The log is local to this function, so the window must drop the answerer that points to it
    // before returning.
    other_->SetModalAnswerer(nullptr);
  }
  // Waits until the local window's chain has handled a reply sent after everything before.
  bool LocalCaughtUp() {
    // The subscriber lives on the stack and is used for one ping. The server's reply comes after
    // all it sent this window earlier, so once it has arrived those messages have been handled
    // too.
    struct Echo : IAutomationSubscriber {
      explicit Echo(IAutomationUpdateGateway* g) : IAutomationSubscriber(g) {}
      void PingReplyReceived(const String&) override { done = true; }
      [[nodiscard]] int32_t HandleServerReply(const MessageRef&) override { return 0; }
      bool done = false;
    } echo(&local_->GetAutomationGateway());
    if (local_->GetAutomationGateway().PingServer(String("caught-up"), &echo) != 0) return false;
    return WaitForGui([&] { return echo.done; });
  }
  // Waits for the tick to appear, which makes it fit for proving arrival only. A test for a frame
  // that must stay unticked reads the item directly, after LocalCaughtUp.
  bool LocalShowsFrame(int32_t index) {
    return WaitForGui([&] { return local_->GetFrameListItem(index)->IsTicked(); });
  }

  msgkit_test::ScopedTemporaryFolder home_;
  ServerListener mixerA_;  // stand-in mixers that never answer
  ServerListener mixerB_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<ZebConfigWindow> local_;
  std::unique_ptr<ZebConfigWindow> other_;
  QuestionLog questions_;
};

const char kOtherUserText[] =
    "Another user has changed the mixer configuration.\nDo you want to edit the updated version?";

TEST_F(ZebConfigWindowCuedTest, AnotherWindowsConfigurationIsAdoptedUnlessTheOperatorKeepsLocalChanges) {
  struct Row {
    const char* name;
    bool localChanges;
    QMessageBox::StandardButton answer;
    bool adopted;
  } const kRows[] = {
      {"NoLocalChanges", false, QMessageBox::Ok, true},
      {"LocalChangesKept", true, QMessageBox::Cancel, false},
      {"LocalChangesReplaced", true, QMessageBox::Ok, true},
  };
  // Raised before use, so the rows send indexes 4, 5 and 6. A new index each time means a tick
  // can't be left over from an earlier row, and none of them is index 1, which the local edit
  // uses.
  int32_t otherFrame = 3;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ++otherFrame;
    questions_.asked.clear();
    questions_.answer = row.answer;
    // Updates left from the previous row have to be through before the change flag is set up, or
    // they could alter it afterwards.
    ASSERT_TRUE(LocalCaughtUp());
    if (row.localChanges) {
      // Flipping the tick is a real edit whatever the previous row left behind: the second row
      // ticks index 1, and the third unticks it because the second kept the local version.
      TickFrame(*local_, 1, !local_->GetFrameListItem(1)->IsTicked());
    } else {
      local_->UnsetContentsChanged();
    }
    ASSERT_EQ(local_->IsContentsChanged(), row.localChanges);
    ASSERT_NO_FATAL_FAILURE(OtherSendsFrame(otherFrame));
    ASSERT_TRUE(LocalCaughtUp());
    // The other window writes over its own connection, so the question is waited for separately.
    // Without local changes no question is due and the condition holds at once.
    ASSERT_TRUE(WaitForGui([&] { return !row.localChanges || !questions_.asked.empty(); }));
    if (row.localChanges) {
      ASSERT_EQ(questions_.asked.size(), 1u);
      const AskedQuestion& q = questions_.asked.front();
      EXPECT_EQ(q.title.toStdString(), "Mixer Configuration Window Warning");
      EXPECT_EQ(q.text.toStdString(), kOtherUserText);
      EXPECT_EQ(q.accept.toStdString(), "Yes, Change to New Configuration");
      EXPECT_EQ(q.reject.toStdString(), "No, Keep the Local Configuration");
      EXPECT_TRUE(q.rejectIsDefaultAndEscape);
    } else {
      EXPECT_TRUE(questions_.asked.empty());
    }
    if (row.adopted) {
      EXPECT_TRUE(LocalShowsFrame(otherFrame));
      // Adopting ticks frames just as an operator would, so the flag is given time to settle
      // instead of being read once.
      EXPECT_TRUE(WaitForGui([&] { return !local_->IsContentsChanged(); })) << "adopting is no local change";
    } else {
      EXPECT_FALSE(local_->GetFrameListItem(otherFrame)->IsTicked());
      EXPECT_TRUE(local_->IsContentsChanged());
    }
  }
}

TEST_F(ZebConfigWindowCuedTest, TheWindowsOwnEchoNeverAsksNorUndoesLaterEdits) {
  ASSERT_NO_FATAL_FAILURE(MakePrimaryFrame(*local_));
  ASSERT_EQ(local_->SendToFrames(), 0);
  // Edited before the echo is back: the echo is what the window sent, so it keeps the edit.
  TickFrame(*local_, 5, true);
  ASSERT_TRUE(local_->IsContentsChanged());
  // The ping goes out after the send on the same connection, so its reply shows that the window's
  // own configuration has come back and been handled. Only then do the checks below mean anything.
  ASSERT_TRUE(LocalCaughtUp());
  EXPECT_TRUE(questions_.asked.empty()) << questions_.asked.front().text.toStdString();
  EXPECT_TRUE(local_->GetFrameListItem(5)->IsTicked());
  EXPECT_TRUE(local_->GetFrameListItem(0)->IsTicked());
  EXPECT_TRUE(local_->IsContentsChanged());

  // A second window opened now gets the sent configuration from the cue server.
  ASSERT_NO_FATAL_FAILURE(Open(mixerB_, other_));
  EXPECT_TRUE(WaitForGui([&] { return other_->GetFrameListItem(0)->IsTicked(); }));
  // Index 5 was ticked after the send and so is not part of what the server holds. The check can
  // be immediate because the tick on index 0 has shown that the configuration arrived.
  EXPECT_FALSE(other_->GetFrameListItem(5)->IsTicked());
}

TEST_F(ZebConfigWindowCuedTest, RetrieveFromAnEmptyServerSaysSoOnce) {
  const QString empty = "The server isn't holding any Mixer Configuration at this time.";
  local_->RetrieveFromServer();
  EXPECT_TRUE(local_->IsRetrievePending());
  ASSERT_TRUE(WaitForGui([&] { return !local_->IsRetrievePending(); })) << cued_->Output();
  // Gives a second box the chance to turn up before the boxes are counted; otherwise a repeated
  // message could slip in later.
  ASSERT_TRUE(LocalCaughtUp());
  ASSERT_EQ(BoxesSaying(*local_, empty).size(), 1u);
  QMessageBox* box = BoxesSaying(*local_, empty).front();
  EXPECT_EQ(box->windowTitle().toStdString(), "Retrieve Configuration Error");
  EXPECT_FALSE(box->isModal());
  EXPECT_TRUE(questions_.asked.empty()) << "nothing local to lose";

  // Once the server holds one, Retrieve brings it back without a box, after asking
  // before local changes are lost.
  ASSERT_NO_FATAL_FAILURE(OtherSendsFrame(2));
  ASSERT_TRUE(LocalShowsFrame(2));
  ASSERT_TRUE(WaitForGui([&] { return !local_->IsContentsChanged(); }));
  // Unticking index 2 does two jobs: it is the local change the question is about, and its return
  // shows that Retrieve really restored the server's version.
  TickFrame(*local_, 2, false);
  questions_.answer = QMessageBox::Ok;
  local_->RetrieveFromServer();
  // Checked without waiting, as the question has to be asked within the call, before anything
  // local is replaced.
  ASSERT_EQ(questions_.asked.size(), 1u);
  EXPECT_EQ(questions_.asked.front().text.toStdString(),
            "If I retrieve the frame's config, you will\nlose your local changes.  Is that okay?");
  EXPECT_EQ(questions_.asked.front().accept.toStdString(), "Yes, do it");
  EXPECT_TRUE(LocalShowsFrame(2));
  ASSERT_TRUE(WaitForGui([&] { return !local_->IsRetrievePending(); }));
  ASSERT_TRUE(LocalCaughtUp());
  // The box from the first Retrieve still belongs to the window, so the right count is one and not
  // zero.
  EXPECT_EQ(BoxesSaying(*local_, empty).size(), 1u) << "only the first retrieve found nothing";
}


// ---- Saving a project from the window ----

const char kSaveProjectText[] =
    "The Mixer Configuration in the Kalvex hardware is different from the\none being displayed in this window!  "
    "Which Configuration should be saved with the project?";

class ZebConfigWindowProjectSaveTest : public ZebConfigWindowCuedTest {
 protected:
  // Saves the project from the local window; the configuration the file holds, or null
  // when no file was written (or it holds none).
  MessageRef SaveProjectAndReadConfig(const std::string& name) {
    const std::string path = std::string(home_.Path()) + "/" + name + ".quilProject";
    EXPECT_EQ(local_->RequestProjectSave(String(path.c_str()), false, false), 0);
    // The reply has been handled once the window no longer waits for it.
    EXPECT_TRUE(WaitForGui([&] { return local_->GetAwaitingSavePath().Length() == 0; })) << cued_->Output();
    Message file;
    // A missing file is a valid outcome, namely a cancelled save, so it returns null without
    // failing the test. The caller decides whether null was expected.
    if (!QFileInfo::exists(QString::fromStdString(path)) || LoadMessageFromFile(path.c_str(), file) != 0) {
      return MessageRef();
    }
    MessageRef project, kids, config, data;
    // The configuration lies under project, kids, config and data. Once the file exists, a gap at
    // one of these levels is reported as a failure, which keeps it apart from a save that was
    // cancelled.
    if (file.ReadMessage("project", 0, project) != 0 || project->ReadMessage("kids", 0, kids) != 0 ||
        kids->ReadMessage("config", 0, config) != 0 || config->ReadMessage("data", 0, data) != 0) {
      ADD_FAILURE() << name << ": the file holds no configuration";
      return MessageRef();
    }
    EXPECT_TRUE(data->HasField("_zlib")) << "stored compressed, as the cue server keeps it";
    return DecompressMessage(data);
  }
  // Gives false for a null configuration, a missing entry or a missing field as well as for a
  // disabled frame. A false result is therefore meaningful only once the configuration is known to
  // exist.
  static bool FrameEnabled(const MessageRef& config, int32_t index) {
    MessageRef frame;
    bool enabled = false;
    return config && config->ReadMessage("frame", uint32_t(index), frame) == 0 &&
           frame->ReadBool("enabled", enabled) == 0 && enabled;
  }
};

TEST_F(ZebConfigWindowProjectSaveTest, AProjectSavedWithoutAServerConfigurationCarriesTheDisplayedOne) {
  // Built here and never sent: the cue server holds no configuration at all.
  ASSERT_NO_FATAL_FAILURE(MakePrimaryFrame(*local_));
  const MessageRef saved = SaveProjectAndReadConfig("unsent");
  ASSERT_TRUE(saved) << "the configuration the window shows is lost with the project";
  EXPECT_EQ(saved->what, MakeTypeCode("ovt5"));
  EXPECT_TRUE(FrameEnabled(saved, 0));
  Message shown;
  ASSERT_EQ(local_->SaveConfig(shown, nullptr), 0);
  // Compares the complete messages, so the saved configuration must match the display in every
  // field and not just in the frame checked above.
  EXPECT_TRUE(*saved == shown);
  EXPECT_TRUE(questions_.asked.empty()) << questions_.asked.front().text.toStdString();
}

TEST_F(ZebConfigWindowProjectSaveTest, AServerConfigurationOtherThanTheDisplayedOneIsSavedAsTheOperatorChooses) {
  struct Row {
    const char* name;
    QMessageBox::StandardButton answer;
    bool written;
    bool displayedSaved;  // frame 1 (the window's) rather than frame 5 (the server's)
  } const kRows[] = {
      {"DisplayedVersion", QMessageBox::Ok, true, true},
      {"ServersVersion", QMessageBox::Retry, true, false},
      {"Cancel", QMessageBox::Cancel, false, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // The window keeps frame 1 of its own while another window sends frame 5 alone.
    local_->SetModalAnswerer([](QMessageBox&) { return int(QMessageBox::Cancel); });
    // Clears what the previous row left ticked, so frame 1 is again the only local one when
    // MakePrimaryFrame has run.
    for (int32_t i = 0; i < 32; ++i) TickFrame(*local_, i, false);
    ASSERT_NO_FATAL_FAILURE(MakePrimaryFrame(*local_));
    ASSERT_NO_FATAL_FAILURE(OtherSendsFrame(4));
    ASSERT_TRUE(LocalCaughtUp());
    // Confirms the starting point: the local window refused frame 5, so display and server now
    // differ, which is what makes the save ask.
    ASSERT_FALSE(local_->GetFrameListItem(4)->IsTicked());
    ASSERT_TRUE(local_->IsContentsChanged());

    // Three answers: the displayed version (OK), the server's (Retry) or no save (Cancel).
    struct SaveQuestion {
      AskedQuestion asked;
      QString retry;
      bool escapeCancels = false;
    };
    std::vector<SaveQuestion> asked;
    local_->SetModalAnswerer([&](QMessageBox& box) {
      // AskedQuestion has room for accept and reject only, so the third button's text is read from
      // the box here.
      QAbstractButton* retry = box.button(QMessageBox::Retry);
      // The null test comes first because a box with neither an escape button nor a Cancel button
      // would otherwise compare equal and pass.
      asked.push_back({ReadAskedQuestion(box), retry != nullptr ? retry->text() : QString(),
                       box.escapeButton() != nullptr && box.escapeButton() == box.button(QMessageBox::Cancel)});
      return int(row.answer);
    });
    const MessageRef saved = SaveProjectAndReadConfig(row.name);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].asked.title.toStdString(), "Save Project Warning");
    EXPECT_EQ(asked[0].asked.text.toStdString(), kSaveProjectText);
    EXPECT_EQ(asked[0].asked.accept.toStdString(), "Save the displayed version");
    EXPECT_EQ(asked[0].retry.toStdString(), "Save the Kalvex's version");
    EXPECT_TRUE(asked[0].escapeCancels) << "Escape stops the save";
    ASSERT_EQ(bool(saved), row.written);
    if (saved) {
      // Frame 1 exists only in the display and frame 5 only on the server, so exactly one of the
      // two must be enabled and it tells which version was written.
      EXPECT_EQ(FrameEnabled(saved, 0), row.displayedSaved);
      EXPECT_EQ(FrameEnabled(saved, 4), !row.displayedSaved);
    }
    // Only saving the displayed version clears the flag. Choosing the server's version or
    // cancelling leaves the window's own edits stored nowhere, so they still count as changes.
    EXPECT_EQ(local_->IsContentsChanged(), !row.displayedSaved) << "saved with the project, the display is unchanged";
  }
}

}  // namespace
}  // namespace msgkit
