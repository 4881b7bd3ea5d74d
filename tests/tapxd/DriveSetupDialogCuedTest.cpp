// DriveSetupDialogCuedTest.cpp — the drive setup dialog's subcue verification through the running cue server to the frame.
#include "tapxd/DriveSetupDialog.h"

#include "automation/CompleteAutomationUpdateGateway.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "cued/CueServerProcessSupport.h"
#include "widgets/MixerChainTestSupport.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace msgkit {
namespace {

// Deck verifications (class 0x31, command 55) the frame heard.
int CountVerifications(const std::string& out) {
  // Hex 37 is decimal 55. The middle byte may have any value, and the line must end right after
  // the command byte.
  static const std::regex verification("HEARD 31 [0-9A-F]{2} 37\n");
  return int(std::distance(std::sregex_iterator(out.begin(), out.end(), verification), std::sregex_iterator()));
}

// Members are destroyed in reverse order: chain_ goes before the transmitter it points to, the
// transmitter before the connection it refers to, and the connection before its thread pool. Keep
// that order when adding members.
class DriveSetupDialogCuedTest : public cued_process_test::CueServerProcessFixture {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    CueServerProcessFixture::SetUp();
    // A fatal assertion inside a helper returns from that helper alone; this wrapper makes SetUp
    // stop as well.
    ASSERT_NO_FATAL_FAILURE(StartWithRecordingFrame());
    ASSERT_TRUE(msgkit_test::ConnectChain(connection_, pool_, chain_, cuePort_, connected_)) << cued_->Output();
  }
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  bool connected_ = false;
  OrvMessageTransceiverHandler connection_;
  msgkit_test::HandlerTransmitter transmitter_{connection_};
  CompleteAutomationUpdateGateway chain_{nullptr, false, true, &transmitter_, 1};
};

TEST_F(DriveSetupDialogCuedTest, VerifySubcuesHasTheCueServerAskTheProcessorsToCheckTheirDecks) {
  // The processors hold the project first: then the cue server knows where they are.
  ASSERT_TRUE(frame_->WaitFor("BATCH 124 ")) << frame_->Output() << cued_->Output();
  testkit::RecordingGateway values;
  SetupDriveDialog dialog(&chain_, &values, 0, 0);
  // The values gateway is a mere recorder, so no drive would ever be reported. This size of 1 GiB
  // is handed in directly to create drive 0, without which the verify button stays disabled.
  dialog.ControlPointValueUpdated(ControlPointAddress(component::kFrame, component::kDrive, component::kSize, 0, 0),
                                  ControlPointValue(int64_t(1) << 30));
  ASSERT_TRUE(dialog.verifyButton->isEnabled());
  // Verifications may have been heard before the click, so the test waits for the count to grow:
  // after 2 earlier ones, it needs a third.
  const int before = CountVerifications(frame_->Output());
  dialog.verifyButton->click();
  EXPECT_TRUE(msgkit_test::WaitUntilTrue([&] { return CountVerifications(frame_->Output()) > before; }))
      << frame_->Output() << cued_->Output();
}

}  // namespace
}  // namespace msgkit
