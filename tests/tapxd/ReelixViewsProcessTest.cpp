// ReelixViewsProcessTest.cpp — a unit's channels and decks views on a window's chain to the mixer daemon with two playback units, beside an independent Python client.
#include "tapxd/ReelixChannelsView.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/ControlPointTestSupport.h"
#include "qtsupport/GuiTestSupport.h"
#include "tapxd/ChannelStatusButton.h"
#include "tapxd/RedBracketsTextWidget.h"
#include "tapxd/ReelixDeck.h"
#include "tapxd/ReelixDecksView.h"
#include "tapxd/TapxDisplayWidget.h"
#include "util/SimplePageController.h"
#include "widgets/LabelledDecibelsMeterWidget.h"
#include "widgets/MasterSectionToggleButtons.h"
#include "widgets/MixerChainTestSupport.h"
#include "widgets/OrvPagerWidget.h"
#include "widgets/OrvSetValueButtonWidget.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <string>

namespace msgkit {
namespace {

using namespace component;
using msgkit_test::WaitUntilTrue;

// Eight inputs, and playback units 0 and 1 whose channels the inputs 1-3 and 5-7 feed.
MessageRef TwoUnitsConfig() {
  msgkit_test::MixerCard inputs;
  inputs.rows.push_back({{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}});
  msgkit_test::MixerCard unit0;
  unit0.cardType = 17;
  unit0.tapxid = 0;
  unit0.rows.push_back({{1}, {2}, {3}});
  msgkit_test::MixerCard unit1 = unit0;
  unit1.tapxid = 1;
  unit1.rows = {{{5}, {6}, {7}}};
  return msgkit_test::MixerConfig({inputs, unit0, unit1}, 4, 1, 1);
}

TEST(ReelixViewsProcessTest, UnitViewsFollowTheDaemonAndTheirTransportReachesAClient) {
  testkit::FrameTranslatorScope translator;  // the daemon names the configuration's mappings by address text
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  msgkit_test::MixerChain run({"--unit", "0", "--unit", "1"});
  ASSERT_TRUE(run.Started()) << run.Output();
  ASSERT_EQ(run.connection.SendMessageToSession(TwoUnitsConfig()), 0);

  SimplePageController unitPage;
  ReelixChannelsView channels(&run.chain, &run.chain, &unitPage);
  ReelixDecksView decks(nullptr, &run.chain, &run.chain, nullptr, &unitPage);
  channels.SetDecksView(&decks);
  unitPage.PageChanged(1, 0, 0);
  channels.resize(400, 200);
  decks.resize(900, 900);
  channels.show();
  decks.show();

  // Unit 1's "chans" 5, 6, 7: three strips metering those inputs, listening labelled 1-3.
  ASSERT_TRUE(WaitUntilTrue([&] { return channels.GetNumStrips() == 3; })) << channels.GetNumStrips() << run.Output();
  for (uint32_t p = 0; p < 3; ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(channels.GetChannel(p)->GetMeter()->GetSubscribedAddress(), ControlPointAddress(kInput, kMeter, int16_t(5 + p)));
    EXPECT_EQ(channels.GetChannel(p)->GetListenButton()->text().toStdString(), std::to_string(p + 1));
  }
  // The daemon configures 32 decks per unit; three are shown.
  ASSERT_TRUE(WaitUntilTrue([&] { return decks.GetDecksPager()->GetNumCells() == 32; })) << run.Output();
  decks.GetDecksPager()->SetNumVisibleCells(3);
  ASSERT_TRUE(WaitUntilTrue([&] { return decks.GetNumStrips() == 3; })) << run.Output();
  ReelixDeck* deck = decks.GetDeck(2);
  ASSERT_EQ(deck->GetDisplay()->GetSubscribedAddress(), ControlPointAddress(kReelix, kDeck, kMedia, 1, 2));

  msgkit_test::PythonPeer client(msgkit_test::MixerClientScript(), "reelix_strips", run.mixerPort);
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitForLine("READY seeded")) << client.Output() << run.Output();

  // What the client set shows: the bracketed deck label and channel 1's feeding decks.
  ChannelStatusButton* status = channels.GetChannel(0)->GetStatusButton();
  EXPECT_TRUE(WaitUntilTrue([&] {
    return deck->GetLabelCell()->GetBaseColor() == QColor(255, 200, 200) && status->text() == QStringLiteral("D1+");
  })) << status->text().toStdString() << "\n" << run.Output();
  EXPECT_EQ(status->GetToolTipText(QPoint()).toStdString(), "Channel 1 (3 tracks) (Decks 1, 5)");
  // Its indicator pages the decks to deck 5, the next that feeds it.
  QTest::mouseClick(status, Qt::LeftButton);
  EXPECT_EQ(decks.GetDecksPager()->GetFirstVisibleCellIndex(), 4);
  decks.GetDecksPager()->SetFirstVisibleCellIndex(0);
  ASSERT_TRUE(WaitUntilTrue([&] { return decks.GetDeck(2) != nullptr && decks.GetDeck(2)->GetDeckIndex() == 2; }));
  deck = decks.GetDeck(2);

  // Play, Pause, Stop and Rewind, Record, then Space while recording (pause).
  const ReelixDeckTransport clicks[] = {ReelixDeckTransport::kPlay, ReelixDeckTransport::kPause,
                                        ReelixDeckTransport::kStopAndRewind, ReelixDeckTransport::kRecord};
  const int32_t written[] = {2, 1, 0, 3};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(written[i]);
    OrvSetValueButtonWidget* button = deck->GetTransportButton(clicks[i]);
    ASSERT_TRUE(WaitUntilTrue([&] { return button->isEnabled(); })) << run.Output();
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(client.Continue());
    const std::string step = "STEP " + std::to_string(i) + " STATUS " + std::to_string(written[i]);
    ASSERT_TRUE(client.WaitForLine(step)) << client.Output() << run.Output();
  }
  ASSERT_TRUE(WaitUntilTrue([&] { return deck->GetDisplay()->GetDeckStatus() == 3; })) << run.Output();
  // The pause button's click is animated: it happens in the event loop. The daemon's
  // reports of the earlier clicks wait there too (nothing took them while the client was
  // awaited), so the display passes through status 1 of the first Pause before the click:
  // only the click itself says the write went out.
  QSignalSpy paused(deck->GetTransportButton(ReelixDeckTransport::kPause), &QAbstractButton::clicked);
  QTest::keyClick(deck->GetDisplay(), Qt::Key_Space);
  ASSERT_TRUE(WaitUntilTrue([&] { return paused.count() == 1; })) << run.Output();
  ASSERT_TRUE(WaitUntilTrue([&] { return deck->GetDisplay()->GetDeckStatus() == 1; })) << run.Output();
  ASSERT_TRUE(client.Continue());
  ASSERT_TRUE(client.WaitForLine("STEP 4 STATUS 1")) << client.Output() << run.Output();
  EXPECT_EQ(client.Finish(), 0) << client.Output() << run.Output();

  const std::string daemons = run.DaemonOutput();
  EXPECT_EQ(daemons.find("AddressSanitizer"), std::string::npos) << daemons;
  EXPECT_EQ(daemons.find("runtime error"), std::string::npos) << daemons;
}

}  // namespace
}  // namespace msgkit
