// ParameterSetsTableDragProcessTest.cpp — a drag of sets from this process drops in a second operator process through the host daemon and the real cue server.
#include "widgets/ParameterSetsTableWidget.h"

#include "cued/CueServerProcessSupport.h"
#include "qtsupport/QtTestApplication.h"
#include "qtsupport/SV4DragDropHeader.h"
#include "widgets/MixerChainTestSupport.h"
#include "widgets/WidgetTestSupport.h"

#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

/// Sets dragged as whole node trees fetched from the server, as tables of kinds with
/// sub-nodes drag.
class ServerCopySetsTable : public ParameterSetsTableWidget {
 public:
  using ParameterSetsTableWidget::ParameterSetsTableWidget;
  [[nodiscard]] bool UsesServerCopy() const override { return true; }
};

// Connects this process to two daemons, one chain to the cue server that holds the sets and one to
// the host daemon where dragged trees are parked. The peer process later receives the same two
// ports, which is how both ends of the drag meet.
class ParameterSetsTableDragProcessTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    StartAll();
    const uint16_t probePort = frame_link_test::ServerPort();
    // Set before the host daemon and the peer are launched, so the value is already in this
    // process's environment when they start. The final 1 replaces a value that was set earlier.
    setenv("SONAVO_HOSTD", (std::to_string(hostPort_) + ":" + std::to_string(probePort) + ":60000").c_str(), 1);
    hostd_ = std::make_unique<frame_link_test::ProcessRun>(
        std::vector<std::string>{frame_link_test::BuildFolder() + "/bin/sonavo", "hostd"});
    ASSERT_TRUE(hostd_->Started());
    // Started() tells only that the process runs. Trying to connect until it succeeds shows that
    // the port accepts clients, which ConnectChain() needs below.
    ASSERT_TRUE(WaitUntilTrue([&] { return frame_link_test::SysexPeer::Connect(hostPort_).IsOpen(); }))
        << hostd_->Output();
    ASSERT_TRUE(msgkit_test::ConnectChain(cueConnection_, pool_, cueChain_, cuePort_, cueUp_)) << cued_->Output();
    ASSERT_TRUE(msgkit_test::ConnectChain(hostConnection_, pool_, hostChain_, hostPort_, hostUp_)) << hostd_->Output();
  }
  void TearDown() override {
    CueServerProcessFixture::TearDown();
    // The environment belongs to the whole test process, so the variable is removed to keep it
    // from reaching later tests.
    unsetenv("SONAVO_HOSTD");
  }

  // Counts by name because the dropped copy gets an id this process cannot know beforehand. One
  // match means the original alone, two mean that the copy has arrived.
  int32_t CountNamed(const OrvTableWidget& table, const char* name) const {
    int32_t named = 0;
    for (const int32_t id : table.GetRowIds()) {
      const OrvDBObject* object = table.FindRowItem(id);
      if (object != nullptr && strcmp(object->GetName().Cstr(), name) == 0) ++named;
    }
    return named;
  }

  uint16_t hostPort_ = frame_link_test::ServerPort();
  // Declared ahead of the connections and chains, so it is destroyed after them and the daemon
  // object outlives its clients here.
  std::unique_ptr<frame_link_test::ProcessRun> hostd_;
  msgkit::OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool cueUp_ = false, hostUp_ = false;
  msgkit::OrvMessageTransceiverHandler cueConnection_, hostConnection_;
  msgkit_test::HandlerTransmitter cueTransmitter_{cueConnection_}, hostTransmitter_{hostConnection_};
  CompleteAutomationUpdateGateway cueChain_{nullptr, false, true, &cueTransmitter_, 1};
  CompleteAutomationUpdateGateway hostChain_{nullptr, true, false, &hostTransmitter_, 2};
};

TEST_F(ParameterSetsTableDragProcessTest, DropInAnotherProcessFetchesTheParkedTrees) {
  ServerCopySetsTable table(&cueChain_, &hostChain_, false, nullptr);
  table.InitializeTable();
  ASSERT_TRUE(WaitUntilTrue([&] { return table.IsConnected() && table.GetServerId() != 0; })) << cued_->Output();
  QSignalSpy autoSelected(&table, &OrvTableWidget::AutoSelectedID);
  table.NewItemRequested();
  ASSERT_TRUE(WaitUntilTrue([&] { return autoSelected.count() == 1; })) << cued_->Output();
  const int32_t id = autoSelected.at(0).at(0).toInt();
  // The set gets a name of its own so that CountNamed() can tell it from other rows. The wait for
  // a count of 1 makes sure the server has accepted the name before the drag starts.
  table.SetCellText(table.GetRowOfId(id), kTableColumnName, "Dragged set");
  ASSERT_TRUE(WaitUntilTrue([&] { return CountNamed(table, "Dragged set") == 1; })) << cued_->Output();

  // Must be alive before the click, because the click in the id column starts the drag whose data
  // Last() returns.
  msgkit_test::DragRecorder recorder;
  table.CellContextClick(table.GetRowOfId(id), kTableColumnId, QPoint());
  ASSERT_NE(msgkit_test::DragRecorder::Last(), nullptr);
  const QByteArray bytes = msgkit_test::DragRecorder::Last()->data(QString::fromLatin1(kSV4DragMimeType));
  ASSERT_FALSE(bytes.isEmpty());
  // Declared before the peer, so the folder is removed only after the peer object is gone and the
  // file stays readable while that process runs.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("drag.bin"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(bytes), bytes.size());
  // Closing flushes the buffered bytes to disk. The peer opens the file by path and could
  // otherwise read a short one.
  file.close();

  // The trees go to the host daemon while the other process waits for them.
  frame_link_test::ProcessRun peer({frame_link_test::BuildFolder() + "/tests/widgets_table_drop_peer",
                                    std::to_string(cuePort_), std::to_string(hostPort_), path.toStdString(),
                                    "Dragged set"});
  ASSERT_TRUE(peer.Started());
  // The exit code is collected only after a ROWS line has appeared, so a peer that stalls is
  // reported by this wait, together with the output of both sides.
  ASSERT_TRUE(WaitUntilTrue([&] { return peer.Count("ROWS ") > 0; })) << peer.Output() << cued_->Output();
  EXPECT_EQ(peer.Finish(), 0) << peer.Output() << hostd_->Output() << cued_->Output();
  // The newline is part of the search text, so a line such as PENDING 10 would not pass for
  // PENDING 1.
  EXPECT_NE(peer.Output().find("PENDING 1\n"), std::string::npos) << peer.Output();
  // Both processes see the copy the drop made.
  ASSERT_TRUE(WaitUntilTrue([&] { return CountNamed(table, "Dragged set") == 2; })) << cued_->Output();
}

}  // namespace
}  // namespace msgkit
