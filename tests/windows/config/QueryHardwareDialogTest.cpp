// QueryHardwareDialogTest.cpp — the hardware query dialog's start and stop commands, its list
// of reported frames, and the configuration window adopting the reported frames.
#include "windows/config/QueryHardwareDialog.h"

#include "automation/AutomationTestSupport.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/config/ZebConfigWindow.h"
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebFrameListItem.h"
#include "windows/frame/ZebSlot.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// A report of `frame` (stored as int8) holding one card per type.
MessageRef HardwareReport(int32_t frame, const std::vector<int32_t>& cardTypes = {}) {
  MessageRef report = GetMessageFromPool(MakeTypeCode("Cre{"));
  // The number goes in as one signed byte, so the tests keep their frames within -128 to 127: -1
  // stays negative and 40 stays 40.
  EXPECT_EQ(report->AppendInt8("frame", static_cast<int8_t>(frame)), 0);
  for (const int32_t type : cardTypes) {
    // The type number is used twice, as the card message's own code and as its cardType field.
    const MessageRef card = GetMessageFromPool(static_cast<uint32_t>(type));
    EXPECT_EQ(card->AppendInt32("cardType", type), 0);
    EXPECT_EQ(report->AppendMessage("card", card), 0);
  }
  return report;
}

// Turns the code of each recorded message back into its four characters, highest byte first, so
// 0x4375655F reads "Cue_". The order of sending is kept, which lets the tests compare whole
// command sequences.
std::vector<std::string> SentCodes(const autotest::RecordingAutomationGateway& gateway) {
  std::vector<std::string> codes;
  for (const MessageRef& message : gateway.messages) {
    const uint32_t w = message->what;
    codes.push_back({char(w >> 24), char(w >> 16), char(w >> 8), char(w)});
  }
  return codes;
}

class QueryHardwareDialogTest : public ::testing::Test {
 protected:
  // A fatal failure here makes the framework skip the test body, so no widget is built without an
  // application.
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  autotest::RecordingAutomationGateway gateway_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
};

TEST_F(QueryHardwareDialogTest, IsWideEnoughForItsWholeTitle) {
  QueryHardwareDialog dialog(&gateway_, nullptr, Qt::Window);
  dialog.show();
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return dialog.isVisible(); }));
  // The title bar shows the title in about the program's font, beside its icon and buttons.
  EXPECT_GT(dialog.width(), dialog.fontMetrics().horizontalAdvance(dialog.windowTitle()) + 60);
  dialog.hide();
}

TEST_F(QueryHardwareDialogTest, QueriesExactlyWhileShownAndStartsAfreshEachShowing) {
  QueryHardwareDialog dialog(&gateway_);
  EXPECT_TRUE(gateway_.messages.empty()) << "nothing asked before the dialog is shown";
  dialog.show();
  // No events are processed between show() and this check, so the commands have to go out during
  // show() itself. Hiding sends "Cue_" alone, which makes it the stop command; a showing therefore
  // stops first and then starts with "Cue^".
  EXPECT_EQ(SentCodes(gateway_), (std::vector<std::string>{"Cue_", "Cue^"}));
  // Frames are numbered from 0 in reports and from 1 in the label, so frame 4 is listed as 5.
  dialog.HandleFrameReport(HardwareReport(4));
  EXPECT_EQ(dialog.GetFrameListLabel()->text(), "5");

  // Forgets the commands of the first showing, so that the next comparison sees only what the
  // click sends.
  gateway_.Clear();
  dialog.GetCancelButton()->click();
  EXPECT_TRUE(dialog.isHidden());
  EXPECT_EQ(SentCodes(gateway_), std::vector<std::string>{"Cue_"});
  EXPECT_EQ(dialog.GetFrameReports().size(), 1u) << "reports survive hiding, for adopting them";

  gateway_.Clear();
  dialog.show();
  EXPECT_EQ(SentCodes(gateway_), (std::vector<std::string>{"Cue_", "Cue^"}));
  EXPECT_TRUE(dialog.GetFrameReports().empty());
  EXPECT_EQ(dialog.GetFrameListLabel()->text(), "");
}

TEST_F(QueryHardwareDialogTest, ListsReportedFramesOnceEachInFrameOrder) {
  struct Case {
    const char* name;
    std::vector<int32_t> frames;  // -100: a report without a frame number
    const char* listed;
  };
  // Numbers outside 0 to 31 are dropped and the rest are sorted and raised by one: {31, 1} becomes
  // 1, 31 and is listed as "2, 32", while {32, 3} loses the 32 and leaves "4".
  const Case cases[] = {
      {"out of order", {2, 0}, "1, 3"},
      {"repeated frame", {0, 0}, "1"},
      {"last frame", {31, 1}, "2, 32"},
      {"frame past the last", {32, 3}, "4"},
      {"negative frame", {-1}, ""},
      {"no frame number", {-100, 5}, "6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new dialog for each case keeps the reports of one case out of the next one's list.
    QueryHardwareDialog dialog(&gateway_);
    dialog.show();
    for (const int32_t frame : c.frames) {
      if (frame == -100) {
        // The message has the right code but no "frame" field. Were the missing number read as 0,
        // the list would show "1, 6" instead of "6".
        dialog.HandleFrameReport(GetMessageFromPool(MakeTypeCode("Cre{")));
      } else {
        dialog.HandleFrameReport(HardwareReport(frame));
      }
    }
    EXPECT_EQ(dialog.GetFrameListLabel()->text().toStdString(), c.listed);
  }
}

TEST_F(QueryHardwareDialogTest, LaterReportOfAFrameReplacesTheEarlier) {
  QueryHardwareDialog dialog(&gateway_);
  dialog.show();
  const MessageRef first = HardwareReport(0, {5});
  const MessageRef second = HardwareReport(0, {6});
  dialog.HandleFrameReport(first);
  dialog.HandleFrameReport(second);
  // Fatal, because at(0) below needs the entry to exist.
  ASSERT_EQ(dialog.GetFrameReports().size(), 1u);
  // Compares the addresses of the messages, so the dialog must hold the second report itself and
  // not an equal copy.
  EXPECT_EQ(dialog.GetFrameReports().at(0).GetItem(), second.GetItem());
}

TEST_F(QueryHardwareDialogTest, ConfigurationWindowTicksExactlyTheReportedFramesWithTheirCards) {
  // Declared before the window, so it is destroyed after it: the window still finds the temporary
  // HOME while it closes.
  msgkit_test::ScopedTemporaryFolder home;
  ASSERT_EQ(home.Create("sonavo-queryhw", "HOME"), 0);
  auto window = std::make_unique<ZebConfigWindow>(Queue<String>(), 0xFFFFFFFFu);
  window->SetHostDaemonPort(1);  // nobody there
  window->SetConnectionMaster(&pool_);
  window->InitializeWindow();
  // A report before the dialog exists is not kept anywhere.
  window->MessageReceivedFromAutomation(HardwareReport(7, {5}));
  window->QueryHardware();
  QueryHardwareDialog* dialog = window->GetQueryHardwareDialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  // The reports come out of frame order, and 40 lies past the last frame. Frames 0 and 2 remain,
  // listed as "1, 3"; an 8 would mean that the early report of frame 7 had been kept.
  window->MessageReceivedFromAutomation(HardwareReport(2, {5, 6}));
  window->MessageReceivedFromAutomation(HardwareReport(0, {6}));
  window->MessageReceivedFromAutomation(HardwareReport(40, {5}));
  EXPECT_EQ(dialog->GetFrameListLabel()->text(), "1, 3");

  dialog->GetUseButton()->click();
  EXPECT_TRUE(dialog->isHidden());
  std::vector<int32_t> ticked;
  for (int32_t i = 0; i < kNumFrameListItems; ++i) {
    if (window->GetFrameListItem(i)->IsTicked()) ticked.push_back(i);
  }
  EXPECT_EQ(ticked, (std::vector<int32_t>{0, 2}));
  // The reported cards fill the first slots in report order.
  auto cardTypes = [&](int32_t frame, size_t count) {
    // Reads the card types of the first `count` slots, with -1 for an empty slot. The loop also
    // stops at the page's last slot, so a page with too few slots gives a shorter list and a
    // failed comparison, not a read past the end.
    std::vector<int32_t> types;
    const QList<ZebSlot*>& slots = window->GetFrameListItem(frame)->GetPage()->GetSlots();
    for (size_t i = 0; i < count && i < size_t(slots.size()); ++i) {
      types.push_back(slots[qsizetype(i)]->GetCard() ? slots[qsizetype(i)]->GetCard()->GetCardType() : -1);
    }
    return types;
  };
  EXPECT_EQ(cardTypes(0, 1), std::vector<int32_t>{6});
  EXPECT_EQ(cardTypes(2, 2), (std::vector<int32_t>{5, 6}));

  // The dialog was only hidden by the button, so a second query has to show the same object again.
  window->QueryHardware();
  EXPECT_EQ(window->GetQueryHardwareDialog(), dialog) << "made once per window";
}

}  // namespace
}  // namespace msgkit
