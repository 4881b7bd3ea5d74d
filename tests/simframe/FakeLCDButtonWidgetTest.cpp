// FakeLCDButtonWidgetTest.cpp — the module's LCD buttons: text into the cells, picture numbers, the IP buttons' lines and colours without a daemon.
#include "simframe/FakeLCDButtonWidget.h"

#include "qtsupport/QtTestApplication.h"
#include "simframe/HostTestModule.h"
#include "simframe/LCDCharacter.h"
#include "simframe/ModuleInstanceReservation.h"

#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace msgkit {
namespace {

constexpr int16_t kLCDId = 0x1100;

// A module with one IP button and one other LCD button.
class ModuleWithIPButton : public HostTestModule {
 public:
  // Gives the two buttons neighbouring ids, 0x1100 and 0x1101, but registers only the first as an
  // IP button. Tests can so compare both kinds under the same connection state.
  ModuleWithIPButton() {
    ip = new FakeLCDButtonWidget(this, centralWidget());
    other = new FakeLCDButtonWidget(this, centralWidget());
    other->move(0, 40);
    ip->SetBaseAddress(ControlPointAddress{kLCDId});
    other->SetBaseAddress(ControlPointAddress{int16_t(kLCDId + 1)});
    SetIPButton(0, ip);
  }
  FakeLCDButtonWidget* ip;
  FakeLCDButtonWidget* other;
};

TEST(FakeLCDButtonWidgetTest, TextsWriteIntoTheirLineAndNegativeValuesShowPictures) {
  (void)msgkit_test::TestApplication();
  struct Case {
    const char* name;
    ControlPointValue value;
    const char* line0;
    const char* line1;
    int picture;  // -1: the text shows
  };
  const Case kCases[] = {
      {"Line1Column3", ControlPointValue("13AB"), "      ", "   AB ", -1},
      {"CutAtTheLineEnd", ControlPointValue("05ABCDEF"), "     A", "      ", -1},
      {"BadLine", ControlPointValue("36X"), "      ", "      ", -1},
      {"TooShort", ControlPointValue("A"), "      ", "      ", -1},
      {"Picture0", ControlPointValue(int32_t{-1}), "      ", "      ", 0},
      {"Picture6", ControlPointValue(int32_t{-7}), "      ", "      ", 6},
      {"EmptyPictureFromMinus8", ControlPointValue(int32_t{-8}), "      ", "      ", 7},
      {"EmptyPictureMinus300", ControlPointValue(int32_t{-300}), "      ", "      ", 7},
      {"OnlyTheLowByte", ControlPointValue(int32_t{-257}), "      ", "      ", 0},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    // A fresh module for each row, so that no text or picture is left over from the row before.
    ModuleWithIPButton module;
    module.show();
    // Hands the value directly to the control, with no connection involved.
    module.other->ControlPointValueUpdated(ControlPointAddress{int16_t(kLCDId + 1)}, row.value);
    EXPECT_EQ(module.other->GetLine(0).toStdString(), row.line0);
    EXPECT_EQ(module.other->GetLine(1).toStdString(), row.line1);
    EXPECT_EQ(module.other->IsShowingPicture(), row.picture >= 0);
    if (row.picture >= 0) EXPECT_EQ(module.other->GetPictureNumber(), row.picture);
    (void)module.other->grab();  // paints text or picture
  }
  // The character cache is no member of the modules, which are gone by now, so it is emptied
  // separately.
  ClearLCDCharacterCache();
}

// Follows the two buttons through three states: never connected, connected, and disconnected
// again. Only the last gives the IP button its address lines.
TEST(FakeLCDButtonWidgetTest, IPButtonsShowTheirLineGreenOnceTheDaemonHasGone) {
  (void)msgkit_test::TestApplication();
  const simframe_instance::InstanceReservation reservation = simframe_instance::ReserveInstanceForLoopbackModule();
  ASSERT_NE(reservation.Instance(), 0u);
  ModuleWithIPButton module;
  module.show();
  ASSERT_EQ(module.SetUpNetworking(uint16_t(reservation.Instance()), 0x7F000001, String()), 0);
  EXPECT_EQ(module.ip->GetIPLineIndex(), 0);
  EXPECT_EQ(module.other->GetIPLineIndex(), -1);
  // Never connected: the IP button green and blank, the other grey.
  EXPECT_EQ(module.ip->GetLedColor(0, 0), QColor(100, 250, 100));
  EXPECT_EQ(module.other->GetLedColor(3, 3), QColor(100, 100, 100));
  EXPECT_EQ(module.ip->GetLine(0).toStdString(), "      ");
  {
    // The descriptor closes at the end of this block, and that close is the disconnect the rest of
    // the test waits for. An assertion that returns early closes it too.
    const platform::UniqueDescriptor daemon(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    remote.sin_port = htons(module.GetPort());
    ASSERT_EQ(connect(daemon.Get(), reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)), 0);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return module.IsConnected(); }, 10000));
    EXPECT_EQ(module.ip->GetLedColor(3, 0), QColor(250, 100, 100));  // lit as any colour button now
    module.ip->ControlPointValueUpdated(ControlPointAddress{kLCDId}, ControlPointValue("00Hello"));
    EXPECT_EQ(module.ip->GetLine(0).toStdString(), "Hello ");
  }
  // The module learns of the closed socket only while events run, so the lines may be read only
  // after this wait.
  ASSERT_TRUE(QTest::qWaitFor([&]() { return !module.IsConnected(); }, 10000));
  EXPECT_EQ(module.ip->GetLine(0).toStdString(), "IP 1: ");
  EXPECT_EQ(module.ip->GetLine(1).toStdString(), "------");
  EXPECT_EQ(module.ip->GetLine(2).toStdString(), "      ");
  EXPECT_EQ(module.ip->GetCurrentColor(), QColor(100, 250, 100));
  // The other button gets no address line and falls back to the grey it had before the connection.
  EXPECT_EQ(module.other->GetLine(0).toStdString(), "      ");
  EXPECT_EQ(module.other->GetCurrentColor(), QColor(100, 100, 100));
  EXPECT_EQ(module.ip->sizeHint(), QSize(44, 32));
  ClearLCDCharacterCache();
}

}  // namespace
}  // namespace msgkit
