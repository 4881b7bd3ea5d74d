// ProgressBarDialogTest.cpp — progress operations on the wire, their rows, and the DSP confirmations.
#include "windows/standard/ProgressBarDialog.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/IndexRangeSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/ProjectChecksumWidget.h"
#include "windows/standard/OrvServerConfigDialog.h"
#include "windows/standard/OrvStandardWindow.h"
#include "windows/ServerListener.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QApplication>
#include <QMessageBox>

#include <algorithm>
#include <functional>
#include <cstdlib>
#include <string>
#include <vector>

namespace msgkit {
namespace {

uint64_t gProgressNowMicros = 1000000;
uint64_t ProgressTestClock() { return gProgressNowMicros; }

// Records the operations that ended.
class RecordingWindow : public OrvStandardWindow {
 public:
  RecordingWindow() : OrvStandardWindow(Queue<String>(), kAllWindowTypesAllowed) { SetClock(&ProgressTestClock); }
  [[nodiscard]] uint32_t GetWindowType() const override { return MakeTypeCode("ovw@"); }
  void ProgressOperationCompleted(int32_t id, bool completed) override { ended.push_back({id, completed}); }
  std::vector<std::pair<int32_t, bool>> ended;
};

MessageRef Echo(const char* field, int32_t id) {
  MessageRef m = GetMessageFromPool(MakeTypeCode("!Pr5"));
  EXPECT_EQ(m->AppendInt32(field, id), 0);
  return m;
}

// DSPs 0..1 and 4 configured on the frame.
ControlPointValue DspConfig() {
  IndexRangeSet dsps;
  EXPECT_EQ(dsps.AppendRange(IndexRange(0, 1)), 0);
  EXPECT_EQ(dsps.AppendRange(IndexRange(4, 4)), 0);
  ConfigRef config(new Config);
  EXPECT_EQ(config->PutSingleMapping(ControlPointAddress(component::kFrame), dsps), 0);
  return ControlPointValue(config);
}

class ProgressBarDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-progress", "HOME"), 0);
    ASSERT_TRUE(mixer_.Ok() && automation_.Ok());
    window_.SetConnectionMaster(&pool_);
    window_.SetPortBases(mixer_.Port(), automation_.Port());
    window_.SetHostDaemonPort(1);
    window_.InitializeWindow();
    window_.show();
    window_.ConnectTo("127.0.0.1");
    ASSERT_TRUE(mixer_.Accept());
    ASSERT_TRUE(automation_.Accept());
    ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window_.IsMixerConnected() && window_.IsAutomationConnected(); }));
  }
  // The next ping from the cue-server side carrying `field`; its id, or -1.
  int32_t NextMarker(const char* field) {
    for (int i = 0; i < 200; i++) {
      MessageRef m = automation_.ReadMessage();
      if (!m) return -1;
      int32_t id = -1;
      if (m->what == MakeTypeCode("!Pc9") && m->ReadInt32(field, id) == 0) return id;
    }
    return -1;
  }

  // A value as a message of the mixer daemon brings it into the window's chain.
  void Deliver(const ControlPointAddress& address, const ControlPointValue& value) {
    CompleteControlPointValueUpdateGateway& chain = window_.GetMixerGateway();
    chain.BeginIncomingBatch();
    chain.DeliverValueUpdates(SingleAddressSet(address), SingleValueSet(value));
    chain.EndIncomingBatch();
  }

  msgkit_test::ScopedTemporaryFolder home_;
  ServerListener mixer_;
  ServerListener automation_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  RecordingWindow window_;
};

TEST_F(ProgressBarDialogTest, MarkersBracketTheOperationAndTheEchoEndsItsRow) {
  for (int32_t expected = 0; expected < 2; expected++) {
    SCOPED_TRACE(expected);
    const int32_t id = window_.BeginProgressOperation("Saving", 1, 1, 0);
    EXPECT_EQ(id, expected);  // ids count from 0 per window
    EXPECT_EQ(NextMarker("ovsw_pbb_op"), id);
    ASSERT_NE(window_.GetProgressDialog(), nullptr);
    EXPECT_TRUE(window_.GetProgressDialog()->isVisible());
    ASSERT_NE(window_.GetProgressDialog()->GetItem(id), nullptr);
    EXPECT_EQ(window_.EndProgressOperation(id), 0);
    EXPECT_EQ(NextMarker("ovsw_pbe_op"), id);

    window_.MessageReceivedFromAutomation(Echo("ovsw_pbb_op", id));  // the begin echo changes nothing
    window_.UpdateProgressBarDialog();
    EXPECT_NE(window_.GetProgressDialog()->GetItem(id), nullptr);
    window_.MessageReceivedFromAutomation(Echo("ovsw_pbe_op", id));
    ASSERT_EQ(window_.ended.size(), static_cast<size_t>(expected + 1));
    EXPECT_EQ(window_.ended.back(), std::make_pair(id, true));
    window_.UpdateProgressBarDialog();  // a plain row goes at the first update after the echo
    EXPECT_EQ(window_.GetProgressDialog()->GetItem(id), nullptr);
    EXPECT_FALSE(window_.GetProgressDialog()->isVisible());
  }
  // A late echo of an old end marker is still consumed, and ends nothing again.
  EXPECT_EQ(window_.FilterProgressMarkers(Echo("ovsw_pbe_op", 0), true), 0);
  EXPECT_EQ(window_.ended.size(), 2u);
  EXPECT_EQ(window_.EndProgressOperation(0), -1);  // not running: no marker sent
  EXPECT_EQ(window_.FilterProgressMarkers(GetMessageFromPool(MakeTypeCode("!Pr5")), true), -1);
}

TEST_F(ProgressBarDialogTest, RowFollowsTheBytesSentBetweenTheMarkers) {
  const int32_t id = window_.BeginProgressOperation("Opening", 1, 0, 0);
  ASSERT_GE(id, 0);
  MessageRef bulk = GetMessageFromPool(MakeTypeCode("CueJ"));
  ASSERT_EQ(bulk->AppendString("blob", String(std::string(2 * 1024 * 1024, 'x').c_str())), 0);
  ASSERT_EQ(window_.SendMessageToConnection(bulk, 1), 0);
  ASSERT_EQ(window_.EndProgressOperation(id), 0);
  window_.UpdateProgressBarDialog();
  ProgressBarItem* item = window_.GetProgressDialog()->GetItem(id);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(NextMarker("ovsw_pbe_op"), id);  // reads the bulk message on the way
  EXPECT_TRUE(msgkit_test::WaitForGui([&] {
    window_.UpdateProgressBarDialog();
    return item->GetProgressValue() == 100;
  }));
}

TEST_F(ProgressBarDialogTest, OperationsWithoutAConnectionShowNothingAndADisconnectEndsTheRest) {
  EXPECT_EQ(window_.BeginProgressOperation("Host", 2, 0, 0), -1);  // no host daemon connection
  EXPECT_EQ(window_.GetNumProgressOperations(), 0u);
  const int32_t first = window_.BeginProgressOperation("Open", 1, 0, 1);
  const int32_t second = window_.BeginProgressOperation("Merge", 1, 0, 0);
  EXPECT_EQ(first, 1);  // the refused one used up id 0
  EXPECT_EQ(second, 2);
  window_.DisconnectFromServers();
  EXPECT_EQ(window_.GetNumProgressOperations(), 0u);
  ASSERT_EQ(window_.ended.size(), 2u);
  EXPECT_FALSE(window_.ended[0].second);
  EXPECT_FALSE(window_.ended[1].second);
  window_.UpdateProgressBarDialog();
  EXPECT_EQ(window_.GetProgressDialog()->GetItem(second), nullptr);
  // The closed dialog drops every row; the next operation shows it again.
  window_.GetProgressDialog()->close();
  EXPECT_EQ(window_.GetProgressDialog()->GetNumItems(), 0u);
}

TEST_F(ProgressBarDialogTest, DspRowsWaitForEveryConfirmationThenLinger) {
  struct Row {
    const char* name;
    int32_t mode;
    bool firstDspOnly;
    int32_t trackCount;          // the cue server's value
    std::vector<int32_t> values; // per status widget (3 DSPs and the emulator); -99 none
    bool finishedAtOnce;         // right after the echo, before any linger
    bool finishedAfterLinger;
  };
  const Row rows[] = {
      {"ChecksumsAllMatch", 1, false, -666, {7, 7, 7, 7}, false, true},
      {"OneChecksumMissing", 1, false, -666, {7, -99, 7, 7}, false, false},
      {"OnlyFirstDspCounts", 1, true, -666, {7, 1, 2, 3}, false, true},
      {"TrackCountsReached", 2, false, 12, {12, 12, 12, 12}, false, true},
      {"TrackCountShort", 2, false, 12, {12, 11, 12, 12}, false, false},
      {"NothingToConfirm", 2, false, -1, {}, true, true},
  };
  const ControlPointAddress systemType(component::kSystem, component::kType);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MessageRef count = GetMessageFromPool(0x43726581);
    ASSERT_EQ(count->AppendInt32("tftc", row.trackCount), 0);
    window_.MessageReceivedFromAutomation(count);
    const int32_t id = window_.BeginProgressOperation("Track", 1, 0, row.mode);
    ASSERT_GE(id, 0);
    ProgressBarItem* item = window_.GetProgressDialog()->GetItem(id);
    ASSERT_NE(item, nullptr);
    item->ControlPointValueUpdated(systemType, ControlPointValue(int32_t(row.firstDspOnly ? 0 : 1)));
    if (row.trackCount != -1) {
      item->ControlPointValueUpdated(ControlPointAddress(component::kSystem, component::kConfig), DspConfig());
      ASSERT_EQ(item->GetNumStatusWidgets(), 4u);
      const QList<QLabel*> labels = item->GetStatusPanel()->findChildren<QLabel*>();
      QStringList texts;
      for (QLabel* label : labels) texts << label->text();
      EXPECT_TRUE(texts.contains("DSP #1 status:"));
      EXPECT_TRUE(texts.contains("DSP #5 status:"));
      EXPECT_TRUE(texts.contains("Emulator status:"));
      for (uint32_t i = 0; i < 4; i++) {
        ProjectChecksumWidget* status = item->GetStatusWidget(i);
        if (row.mode == 1) status->SetExpectedChecksum(7);
        if (row.values[i] != -99) status->ControlPointValueUpdated(status->GetSubscribedAddress(), ControlPointValue(row.values[i]));
      }
    }
    EXPECT_FALSE(item->IsFinished());  // nothing finishes before the end marker's echo
    window_.MessageReceivedFromAutomation(Echo("ovsw_pbe_op", id));
    EXPECT_EQ(item->IsFinished(), row.finishedAtOnce);
    gProgressNowMicros += kProgressLingerMicros;
    EXPECT_EQ(item->IsFinished(), row.finishedAfterLinger);
    window_.GetProgressDialog()->RemoveItems(true);
  }
}

// A checksum row is ready only on DSP answers equal to the checksum the server published
// for the new data: not when none was published, not on the one from before the row.
TEST_F(ProgressBarDialogTest, ChecksumRowsNeedAnswersMatchingTheNewServerChecksum) {
  constexpr int32_t kNone = -99;
  struct Row {
    const char* name;
    int32_t atBegin;   // the server's checksum when the row began
    int32_t expected;  // what the status widgets last heard from the server
    int32_t answer;    // every DSP's checksum
    bool ready;
    const char* text;
  };
  const Row rows[] = {
      {"NeverPublishedNoAnswer", kNone, kNone, kNone, false, "Unknown"},
      {"NeverPublishedAnswersZero", kNone, kNone, 0, false, "NOT READY"},
      {"OldChecksumStillCurrent", 5, 5, 5, false, "NOT READY"},
      {"NewChecksumDspsStillOld", 5, 6, 5, false, "NOT READY"},
      {"NewChecksumNoAnswer", 5, 6, kNone, false, "Unknown"},
      {"NewChecksumConfirmed", 5, 6, 6, true, "Ready"},
      {"FirstChecksumConfirmed", kNone, 6, 6, true, "Ready"},
  };
  const ControlPointAddress serverChecksum(component::kServer, component::kChecksum);
  const auto checksum = [](int32_t v) { return v == kNone ? ControlPointValue() : ControlPointValue(v); };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int32_t id = window_.BeginProgressOperation("Open Project", 1, 0, 1);
    ASSERT_GE(id, 0);
    ProgressBarItem* item = window_.GetProgressDialog()->GetItem(id);
    ASSERT_NE(item, nullptr);
    item->ControlPointValueUpdated(serverChecksum, checksum(row.atBegin));
    item->ControlPointValueUpdated(ControlPointAddress(component::kSystem, component::kConfig), DspConfig());
    ASSERT_EQ(item->GetNumStatusWidgets(), 4u);
    // The echo may come before the new checksum: nothing shows ready on the old one.
    window_.MessageReceivedFromAutomation(Echo("ovsw_pbe_op", id));
    for (uint32_t i = 0; i < 4; i++) {
      ProjectChecksumWidget* status = item->GetStatusWidget(i);
      status->ControlPointValueUpdated(serverChecksum, checksum(row.atBegin));  // unset: never published
      if (row.answer != kNone) status->ControlPointValueUpdated(status->GetSubscribedAddress(), checksum(row.answer));
      EXPECT_NE(status->text(), QStringLiteral("Ready"));
    }
    if (row.expected != row.atBegin) {
      item->ControlPointValueUpdated(serverChecksum, checksum(row.expected));
      for (uint32_t i = 0; i < 4; i++) {
        item->GetStatusWidget(i)->ControlPointValueUpdated(serverChecksum, checksum(row.expected));
      }
    }
    item->SetProgress(1.0f);
    for (uint32_t i = 0; i < 4; i++) {
      EXPECT_EQ(item->IsDspConfirmed(i), row.ready) << i;
      EXPECT_EQ(item->GetStatusWidget(i)->text(), QString::fromLatin1(row.text)) << i;
    }
    EXPECT_EQ(item->GetProgressValue(), row.ready ? 100 : 0);
    (void)item->IsFinished();
    gProgressNowMicros += kProgressLingerMicros;
    EXPECT_EQ(item->IsFinished(), row.ready);
    window_.GetProgressDialog()->RemoveItems(true);
  }
}

// The server's checksum and the DSPs' answers reach the window from the mixer daemon, the
// end marker's echo from the cue server, in no set order. The server changes its checksum
// with every project load, also when the same file is opened again. The row must tell the
// new project's checksum from the old one by what the window held when the row began, not
// by the first answer its own subscription gets: that may come after the load. Where the
// two are equal, a DSP that changed its answer meanwhile has loaded the new data.
TEST_F(ProgressBarDialogTest, ChecksumRowsTellTheOpenedProjectFromTheOneBefore) {
  constexpr int32_t kOld = 1211100000;  // as the cue server publishes them, one load apart
  constexpr int32_t kNew = 1311100000;
  enum class Step : uint8_t { kHeldNone, kServer, kBegin, kDsps, kEcho };
  struct Event {
    Step step;
    int32_t value = 0;
  };
  struct Row {
    const char* name;
    std::vector<Event> events;
    bool ready;
  };
  const Row rows[] = {
      // The subscription of the row is answered after the load: its first report is the new one.
      {"FirstReportAfterTheEchoIsTheNewChecksum",
       {{Step::kServer, kOld}, {Step::kBegin}, {Step::kEcho}, {Step::kServer, kNew}, {Step::kDsps, 0},
        {Step::kDsps, kNew}},
       true},
      {"FirstReportBeforeTheEchoIsTheNewChecksum",
       {{Step::kServer, kOld}, {Step::kBegin}, {Step::kServer, kNew}, {Step::kDsps, kNew}, {Step::kEcho}},
       true},
      {"DspsAnswerBeforeTheNewChecksumArrives",
       {{Step::kServer, kOld}, {Step::kBegin}, {Step::kDsps, kNew}, {Step::kEcho}, {Step::kServer, kNew}},
       true},
      // The old project's answers, while the new checksum is still on its way or after it.
      {"OldAnswersNewChecksumNotYetHeard",
       {{Step::kServer, kOld}, {Step::kBegin}, {Step::kDsps, kOld}, {Step::kEcho}},
       false},
      {"OldAnswersAfterTheNewChecksum",
       {{Step::kServer, kOld}, {Step::kBegin}, {Step::kDsps, kOld}, {Step::kEcho}, {Step::kServer, kNew}},
       false},
      // A load whose checksum equals the one before (the opened project's counts make up for
      // the server's load count): only a DSP heard to change its answer holds the new data.
      {"SameChecksumDspsReloadedThroughNoProject",
       {{Step::kServer, kOld}, {Step::kBegin}, {Step::kDsps, kOld}, {Step::kEcho}, {Step::kDsps, 0},
        {Step::kDsps, kOld}},
       true},
      {"SameChecksumDspsReloadedBeforeTheEcho",
       {{Step::kServer, kOld}, {Step::kBegin}, {Step::kDsps, 0}, {Step::kDsps, kOld}, {Step::kEcho}},
       true},
      {"SameChecksumOldAnswersHeardAgain",
       {{Step::kServer, kOld}, {Step::kBegin}, {Step::kDsps, kOld}, {Step::kEcho}, {Step::kDsps, kOld}},
       false},
      // Nothing held when the row began: its first report stands for the checksum before.
      {"NothingHeldOldAnswersToTheFirstReport",
       {{Step::kHeldNone}, {Step::kBegin}, {Step::kServer, kOld}, {Step::kDsps, kOld}, {Step::kEcho}},
       false},
      {"NothingHeldNewChecksumConfirmed",
       {{Step::kHeldNone}, {Step::kBegin}, {Step::kServer, kOld}, {Step::kEcho}, {Step::kServer, kNew},
        {Step::kDsps, kNew}},
       true},
  };
  const ControlPointAddress serverChecksum(component::kServer, component::kChecksum);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ProgressBarItem* item = nullptr;
    int32_t id = -1;
    for (const Event& event : row.events) {
      switch (event.step) {
        case Step::kHeldNone:
          window_.GetMixerGateway().ForgetCachedValue(serverChecksum);  // as just after connecting
          break;
        case Step::kServer:
          Deliver(serverChecksum, ControlPointValue(event.value));
          break;
        case Step::kBegin:
          id = window_.BeginProgressOperation("Open Project from show.quilProject", 1, 0, 1);
          ASSERT_GE(id, 0);
          item = window_.GetProgressDialog()->GetItem(id);
          ASSERT_NE(item, nullptr);
          Deliver(ControlPointAddress(component::kSystem, component::kConfig), DspConfig());
          ASSERT_EQ(item->GetNumStatusWidgets(), 4u);
          break;
        case Step::kDsps:
          for (uint32_t i = 0; i < item->GetNumStatusWidgets(); i++) {
            Deliver(item->GetStatusWidget(i)->GetSubscribedAddress(), ControlPointValue(event.value));
          }
          break;
        case Step::kEcho:
          window_.MessageReceivedFromAutomation(Echo("ovsw_pbe_op", id));
          break;
      }
    }
    ASSERT_NE(item, nullptr);
    item->SetProgress(1.0f);
    for (uint32_t i = 0; i < item->GetNumStatusWidgets(); i++) {
      EXPECT_EQ(item->IsDspConfirmed(i), row.ready) << i;
      EXPECT_EQ(item->GetStatusWidget(i)->text(), row.ready ? QString("Ready") : QString("NOT READY")) << i;
    }
    (void)item->IsFinished();
    gProgressNowMicros += kProgressLingerMicros;
    EXPECT_EQ(item->IsFinished(), row.ready);
    window_.GetProgressDialog()->RemoveItems(true);
  }
}

TEST_F(ProgressBarDialogTest, RowsThatGetNoAnswerEndAtATimeOutThatSaysWhatWasNotAnswered) {
  // The emulator in the configuration is listed once, after the DSPs.
  IndexRangeSet dsps;
  ASSERT_EQ(dsps.AppendRange(IndexRange(0, 0)), 0);
  ASSERT_EQ(dsps.AppendRange(IndexRange(kEmulatorDspIndex, kEmulatorDspIndex)), 0);
  ConfigRef config(new Config);
  ASSERT_EQ(config->PutSingleMapping(ControlPointAddress(component::kFrame), dsps), 0);
  const ControlPointAddress systemConfig(component::kSystem, component::kConfig);

  struct Row {
    const char* name;
    bool echoed;          // the end marker came back
    int32_t emulatorValue;  // the emulator's checksum; DSP #1 never answers
    const char* unanswered;
  };
  const Row rows[] = {
      {"ServerNeverEchoes", false, 7, "The cue server at 127.0.0.1:"},
      {"OneDspNeverConfirms", true, 7, "DSP #1 did not confirm the new data within 20 seconds."},
      {"NoDspConfirms", true, -99, "DSP #1, the emulator did not confirm the new data within 20 seconds."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int32_t id = window_.BeginProgressOperation("Open Project from show.quilProject", 1, 0, 1);
    ASSERT_GE(id, 0);
    ProgressBarDialog* dialog = window_.GetProgressDialog();
    ProgressBarItem* item = dialog->GetItem(id);
    ASSERT_NE(item, nullptr);
    item->ControlPointValueUpdated(systemConfig, ControlPointValue(config));
    ASSERT_EQ(item->GetNumStatusWidgets(), 2u);
    const QList<QLabel*> labels = item->GetStatusPanel()->findChildren<QLabel*>();
    EXPECT_EQ(std::count_if(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "Emulator status:"; }), 1);
    for (uint32_t i = 0; i < 2; i++) item->GetStatusWidget(i)->SetExpectedChecksum(7);
    if (row.emulatorValue != -99) {
      ProjectChecksumWidget* emulator = item->GetStatusWidget(1);
      emulator->ControlPointValueUpdated(emulator->GetSubscribedAddress(), ControlPointValue(row.emulatorValue));
    }
    if (row.echoed) window_.MessageReceivedFromAutomation(Echo("ovsw_pbe_op", id));
    const uint64_t limit = row.echoed ? kProgressDspTimeoutMicros : kProgressTransferTimeoutMicros;
    window_.UpdateProgressBarDialog();
    gProgressNowMicros += limit - 1;
    window_.UpdateProgressBarDialog();
    ASSERT_NE(dialog->GetItem(id), nullptr);  // still waiting
    gProgressNowMicros += 1;
    window_.UpdateProgressBarDialog();
    EXPECT_EQ(dialog->GetItem(id), nullptr);
    EXPECT_FALSE(dialog->isVisible());
    QMessageBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* b = qobject_cast<QMessageBox*>(w);
      if (b != nullptr && b->windowTitle() == "No Answer") box = b;
    }
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().startsWith("Open Project from show.quilProject:\n")) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains(row.unanswered)) << box->text().toStdString();
    delete box;
    if (!row.echoed) window_.MessageReceivedFromAutomation(Echo("ovsw_pbe_op", id));  // late: consumed quietly
  }
}

TEST_F(ProgressBarDialogTest, TheWindowsDialogsAreTitledByWhatTheyAreNotByTheProgram) {
  window_.setWindowTitle("Inputs (127.0.0.1) - SV4");
  struct Row {
    const char* name;
    std::function<QWidget*()> open;
    QString title;
  };
  const Row rows[] = {
      {"progress of an operation",
       [this]() -> QWidget* {
         (void)window_.BeginProgressOperation("Saving", 1, 1, 0);
         return window_.GetProgressDialog();
       },
       "Inputs (127.0.0.1) - SV4"},
      {"server list",
       [this]() -> QWidget* {
         window_.ConfigureServers();
         return window_.findChild<OrvServerConfigDialog*>();
       },
       "Specify Servers"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QWidget* dialog = row.open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), row.title);
  }
}

}  // namespace
}  // namespace msgkit
