// PageGroupViewProcessTest.cpp — two windows' page group views page together through the mixer daemon.
#include "widgets/PageGroupView.h"

#include "MixerChainTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;
using namespace component;

/// The page view side: records where it is told to page, and pages as the user.
class RecordingPageView : public QObject {
  Q_OBJECT

 public:
  // Entries are kept in call order, so back() is the index the view was told last.
  std::vector<int32_t> primary;

 Q_SIGNALS:
  // The test emits this itself to play the user; the slots below never emit, so being told to page
  // cannot look like a user's action.
  void UserChangedFirstPrimaryVisibleIndex(int32_t first);
  void UserChangedFirstSecondaryVisibleIndex(int32_t first);

 public Q_SLOTS:
  void SetPrimaryFirstVisibleIndex(int32_t first) { primary.push_back(first); }
  void SetSecondaryFirstVisibleIndex(int32_t) {}
};

TEST(PageGroupViewProcessTest, AMasterWindowPagesASlaveWindow) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  msgkit_test::MixerChain run;
  ASSERT_TRUE(run.Started()) << run.Output();

  // A second window: its own connection and chain to the same mixer.
  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());
  // The chain points to the transmitter, which refers to the connection. Locals are destroyed in
  // reverse order, so each goes before what it uses, and the pool goes last.
  OrvMessageTransceiverHandler connection;
  msgkit_test::HandlerTransmitter transmitter{connection};
  CompleteControlPointValueUpdateGateway chain{nullptr, &transmitter, 0, 100};
  bool connected = false;
  ASSERT_TRUE(msgkit_test::ConnectChain(connection, pool, chain, run.mixerPort, connected)) << run.Output();

  RecordingPageView masterView;
  RecordingPageView slaveView;
  {
    // The inner scope destroys both group views before the daemon output is read and before the
    // chains and page views they point to.
    PageGroupView master(&run.chain, &masterView, false, nullptr);
    PageGroupView slave(&chain, &slaveView, false, nullptr);
    Message state;
    // The saved group counts from 1 while addresses count from 0, so group 4 here is index 3 in
    // the size address below.
    ASSERT_EQ(state.AppendInt32("pgv_pgi", 4), 0);
    ASSERT_EQ(state.AppendInt32("pgv_mod", PageGroupView::kMaster), 0);
    master.RestoreState(state);
    // The message is reused: only the mode is replaced, so the slave restores the same group as
    // the master.
    ASSERT_EQ(state.OverwriteInt32(false, "pgv_mod", PageGroupView::kSlave), 0);
    slave.RestoreState(state);

    // Group 4 pages by 8 strips on axis 0.
    const ListAddressSet size(ControlPointAddress(kPageGroup, kSize, 3, 0));
    const ListValueSet eight{ControlPointValue(int32_t(8))};
    ASSERT_EQ(run.chain.SetControlPointValues(size, eight, nullptr, 0), 0);
    // Both windows must know the size before paging: the master divides by it and the slave
    // multiplies by it.
    ASSERT_TRUE(WaitUntilTrue([&] { return master.GetSize(0) == 8 && slave.GetSize(0) == 8; })) << run.Output();

    // Settling on the size may already have paged the slave, so earlier entries are dropped.
    slaveView.primary.clear();
    // 17 / 8 gives position 2, and the slave turns that into 2 * 8 = 16: it lands on the page's
    // first strip, not on 17.
    Q_EMIT masterView.UserChangedFirstPrimaryVisibleIndex(17);  // page 2
    EXPECT_TRUE(WaitUntilTrue([&] { return !slaveView.primary.empty() && slaveView.primary.back() == 16; }))
        << (slaveView.primary.empty() ? -1 : slaveView.primary.back()) << "\n" << run.Output();
    EXPECT_EQ(slave.GetPosition(0), 2);
    EXPECT_TRUE(masterView.primary.empty());  // a master never follows
  }

  const std::string output = run.DaemonOutput();
  // The daemon is a separate process, so a sanitizer report from it would show up only in its
  // output.
  EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
  EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
}

}  // namespace
}  // namespace msgkit

#include "PageGroupViewProcessTest.moc"
