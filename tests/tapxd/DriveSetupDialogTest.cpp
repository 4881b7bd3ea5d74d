// DriveSetupDialogTest.cpp — the drive setup dialog on a recording gateway: drive list, button rules, confirmations, commands and pings.
#include "tapxd/DriveSetupDialog.h"

#include "automation/AutomationTestSupport.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/RecordingGateway.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageBox.h"
#include "tapxd/DriveBackupDialog.h"
#include "widgets/OrvComboBox.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msgkit {
namespace {

// Runs the setup dialog against two recording gateways, with no daemon behind them. DriveGateway
// keeps the commands and the keyed requests, called pings here, and the tests play the server by
// handing values and ping answers straight to the dialog. The dialog is disabled while a ping is
// unanswered, so a typical test opens it, adds drives, selects some, clicks a button, answers the
// confirmation, compares what was sent and then answers the pings. The frame index is 1, so
// messages carry 1 while the texts say "Frame 2".
constexpr int32_t kFrameIndex = 1;

/// Records messages to the server and keyed requests; its connection can drop.
class DriveGateway : public testkit::RecordingGateway {
 public:
  std::vector<MessageRef> sent;
  // Each entry is the request's key with the addresses it asked for, in iteration order.
  std::vector<std::pair<std::string, std::vector<ControlPointAddress>>> pings;
  // Changing this flag tells the dialog nothing; a test must call GatewayConnectionChanged
  // afterwards.
  bool connected = true;
  // Zero accepts and records a message. Another value is returned to the dialog as the error, and
  // the message is not recorded.
  int32_t sendResult = 0;
  // Works like sendResult but for pings, so a test can let a command through and fail the ping
  // that follows it.
  int32_t requestResult = 0;

  [[nodiscard]] bool IsConnected() const override { return connected; }
  [[nodiscard]] int32_t SendMessageToServer(const MessageRef& message, IUpdateGatewaySubscriber*) override {
    if (sendResult == 0) sent.push_back(message);
    return sendResult;
  }
  [[nodiscard]] int32_t RequestKeyedValues(const String& key, const ControlPointAddressSetRef& addresses, int32_t,
                                           IControlPointValueSubscriber*) override {
    std::vector<ControlPointAddress> list;
    AddressIteratorRef it;
    // A null address set still counts as a ping and is recorded with an empty list.
    if (addresses && addresses->GetIterator(it) == 0) {
      for (const ControlPointAddress* a = it->GetNextAddress(); a != nullptr; a = it->GetNextAddress()) {
        list.push_back(*a);
      }
    }
    if (requestResult == 0) pings.emplace_back(key.Cstr(), list);
    return requestResult;
  }
};

std::string What(const Message& m) {
  const uint32_t w = m.what;
  // The type code holds four characters, the first in the highest byte. The cast to char keeps the
  // low 8 bits: for "ovtQ", 0x6F767451, the shift by 16 leaves 0x6F76, which becomes 0x76, 'v'.
  return std::string{char(w >> 24), char(w >> 16), char(w >> 8), char(w)};
}

std::vector<int32_t> Int32s(const Message& m, const char* name) {
  std::vector<int32_t> out;
  int32_t v = 0;
  // Reads until the first index that fails, so a missing field gives an empty list and no error.
  for (uint32_t i = 0; m.ReadInt32(name, i, v) == 0; ++i) out.push_back(v);
  return out;
}

// "ovtH 1 [2]": what-code, frame id and drive ids.
std::string Describe(const Message& m) {
  std::string text = What(m);
  for (int32_t v : Int32s(m, "frameid")) text += " " + std::to_string(v);
  // The brackets appear only when the field exists, which tells a command without drives, "ovtN
  // 1", from one that names them. Every id adds a comma and the last comma is overwritten: "
  // [0,2," becomes " [0,2]".
  if (m.HasField("driveid")) {
    text += " [";
    for (int32_t v : Int32s(m, "driveid")) text += std::to_string(v) + ",";
    text.back() = ']';
  }
  // "{}" marks a message with no fields whatever, so an absent frame id cannot pass unnoticed.
  if (m.GetNumFields() == 0) text += " {}";
  return text;
}

// Returns the first visible box among the top-level widgets, whose order is not defined, so a test
// should have one box open at a time.
OrvMessageBox* OpenBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<OrvMessageBox*>(widget);
    if (box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

class DriveSetupDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr); }
  // A test that stops early can leave its confirmation open, and OpenBox in the next test would
  // then find it. topLevelWidgets returns a list of its own, so deleting during the loop does not
  // disturb the iteration.
  void TearDown() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<OrvMessageBox*>(widget) != nullptr) delete widget;
    }
  }

  // A shown dialog with its "ovtP" ping answered and the records cleared.
  void Open() {
    // The new dialog is built before the assignment destroys the one from an earlier round, so for
    // a moment both exist. Ping numbers start again with each dialog, which is why looping tests
    // can expect the same key every round.
    dialog_ = std::make_unique<SetupDriveDialog>(&automation_, &gateway_, kFrameIndex, 0);
    dialog_->show();
    AnswerPings();
    gateway_.sent.clear();
  }
  void Drive(int16_t kind, int16_t drive, const ControlPointValue& value) {
    dialog_->ControlPointValueUpdated(
        ControlPointAddress(component::kFrame, component::kDrive, kind, int16_t(kFrameIndex), drive), value);
  }
  // The size must come last: status and used bytes are merely cached until a size arrives, and
  // that is what puts the drive in the list.
  void AddDrive(int16_t drive, const char* status, int64_t size, int64_t used) {
    Drive(component::kStatus, drive, ControlPointValue(String(status)));
    Drive(component::kCount, drive, ControlPointValue(used));
    Drive(component::kSize, drive, ControlPointValue(size));
  }
  // The drives must have been added before, because GetDrive gives null for an unknown one and the
  // result is used unchecked.
  void Select(std::initializer_list<uint8_t> drives) {
    dialog_->GetDriveList()->clearSelection();
    for (uint8_t d : drives) dialog_->GetDrive(d)->setSelected(true);
  }
  void AnswerPings() {
    // The loop walks the gateway's own vector, so an answer must not make the dialog send a new
    // ping: that would grow the vector under the iteration.
    for (const auto& [key, addresses] : gateway_.pings) dialog_->KeyedValuesReceived(String(key.c_str()), {}, {});
    gateway_.pings.clear();
  }
  // Answers the open confirmation; returns its title and text.
  std::pair<std::string, std::string> AnswerBox(int button) {
    OrvMessageBox* box = OpenBox();
    EXPECT_NE(box, nullptr);
    // EXPECT_NE records the failure but does not return, so the null case has to leave here.
    if (box == nullptr) return {};
    // Copied before the click, since the box is deleted before this function returns.
    const std::pair<std::string, std::string> texts{box->windowTitle().toStdString(), box->text().toStdString()};
    box->button(QMessageBox::StandardButton(button))->click();
    // Deleting the box at once keeps it from being found when the same test opens another
    // confirmation.
    delete box;
    return texts;
  }
  std::vector<std::string> Sent() const {
    std::vector<std::string> out;
    for (const MessageRef& m : gateway_.sent) out.push_back(Describe(*m));
    return out;
  }

  // Both gateways are declared before the dialog, so the dialog, which holds pointers to them, is
  // destroyed first.
  DriveGateway gateway_;
  autotest::RecordingAutomationGateway automation_;
  std::unique_ptr<SetupDriveDialog> dialog_;
};

TEST_F(DriveSetupDialogTest, ShowingTitlesSubscribesAndAsksForTheDrivesWithAPing) {
  dialog_ = std::make_unique<SetupDriveDialog>(&automation_, &gateway_, kFrameIndex, 0);
  EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Setup Drives for Frame 2"));
  ASSERT_EQ(dialog_->GetTabs()->count(), 2);
  EXPECT_EQ(dialog_->GetTabs()->tabText(0), QStringLiteral("SCSI Drive Setup"));
  EXPECT_EQ(dialog_->GetTabs()->tabText(1), QStringLiteral("Batch Waveform Rendering"));
  EXPECT_EQ(dialog_->GetDriveList()->headerItem()->text(1), QStringLiteral("Drive Status"));
  dialog_->show();
  EXPECT_EQ(Sent(), std::vector<std::string>{"ovtP 1"});
  ASSERT_EQ(gateway_.pings.size(), 1u);
  EXPECT_EQ(gateway_.pings[0].first, "sdd_ping0");
  // The ping asks for a single value, the status of drive 0, whether or not such a drive exists.
  // Its arrival is what counts, not its content.
  EXPECT_EQ(gateway_.pings[0].second,
            std::vector<ControlPointAddress>{ControlPointAddress(component::kFrame, component::kDrive,
                                                                 component::kStatus, kFrameIndex, 0)});
  EXPECT_FALSE(dialog_->isEnabled());
  const std::vector<testkit::GatewayCall> subscriptions = gateway_.CallsOf("Subscribe");
  ASSERT_EQ(subscriptions.size(), 2u);
  EXPECT_EQ(subscriptions[0].addresses, std::vector<ControlPointAddress>{ControlPointAddress(component::kSystem,
                                                                                              component::kConfig)});
  // 3 kinds of value for 16 drives make 48 addresses.
  EXPECT_EQ(subscriptions[1].addresses.size(), 3u * kNumFrameDrives);  // Status, Size, Count of drives 0-15
  AnswerPings();
  EXPECT_TRUE(dialog_->isEnabled());
}

TEST_F(DriveSetupDialogTest, DrivesAppearWithTheirSizeAndLeaveAtSizeZero) {
  Open();
  Drive(component::kStatus, 3, ControlPointValue(String("On Line")));
  Drive(component::kCount, 3, ControlPointValue(int64_t(1048576) * 5));
  EXPECT_EQ(dialog_->GetNumDrives(), 0u);  // not before its size
  // This size needs more than 32 bits: 123,456,789 x 1048576 bytes.
  Drive(component::kSize, 3, ControlPointValue(int64_t(129453825982464LL)));
  ASSERT_NE(dialog_->GetDrive(3), nullptr);
  const SetupDriveItem* item = dialog_->GetDrive(3);
  EXPECT_EQ(item->text(0), QStringLiteral("3"));
  EXPECT_EQ(item->text(1), QStringLiteral("On Line"));
  EXPECT_EQ(item->text(2), QStringLiteral("123,456,789MB"));
  EXPECT_EQ(item->text(3), QStringLiteral("5MB"));
  // Values of another frame, or past drive 15, are not ours.
  dialog_->ControlPointValueUpdated(
      ControlPointAddress(component::kFrame, component::kDrive, component::kSize, kFrameIndex + 1, 4),
      ControlPointValue(int64_t(100)));
  // Drive indexes run from 0 to 15, so 16 is the first one outside.
  Drive(component::kSize, 16, ControlPointValue(int64_t(100)));
  EXPECT_EQ(dialog_->GetNumDrives(), 1u);
  // Mounting is offered while no drives are listed; unmounting and verifying need at least one.
  EXPECT_FALSE(dialog_->mountButton->isEnabled());
  EXPECT_TRUE(dialog_->unmountButton->isEnabled());
  EXPECT_TRUE(dialog_->verifyButton->isEnabled());

  // A size of zero means the drive is gone, and the buttons swap back.
  Drive(component::kSize, 3, ControlPointValue(int64_t(0)));
  EXPECT_EQ(dialog_->GetNumDrives(), 0u);
  EXPECT_EQ(dialog_->GetDriveList()->topLevelItemCount(), 0);
  EXPECT_TRUE(dialog_->mountButton->isEnabled());
  EXPECT_FALSE(dialog_->unmountButton->isEnabled());
  EXPECT_FALSE(dialog_->verifyButton->isEnabled());
}

TEST_F(DriveSetupDialogTest, ButtonLabelsAndStatesFollowTheSelection) {
  struct Case {
    const char* name;
    std::vector<std::pair<int16_t, const char*>> drives;  // index, status
    std::vector<uint8_t> selected;
    const char *format, *repair, *backup;
    // formatOn serves the repair button too, as the two share one rule.
    bool formatOn, backupOn, mountOn, unmountOn, virtualOn, verifyOn;
  };
  // A status starting with "-> " marks a busy drive. One busy drive, selected or not, turns off
  // mount, unmount and verify for the frame, whereas format and repair look at the selected
  // drives. Backup needs exactly one selected drive that is on line and another on line as target:
  // with 0 on line and 1 off line it stays off. An off line drive can be formatted, but gives no
  // virtual drive file.
  const Case cases[] = {
      {"two of three on line", {{0, "On Line"}, {2, "On Line"}, {3, "On Line"}}, {0, 2},
       "Format Drives 0, 2", "Repair Drives 0, 2", "Backup Drive 0", true, false, false, true, true, true},
      {"one drive", {{0, "On Line"}, {3, "On Line"}}, {3},
       "Format Drive 3", "Repair Drive 3", "Backup Drive 3", true, true, false, true, true, true},
      {"nothing selected", {{0, "On Line"}}, {},
       "Format Drives", "Repair Drives", "Backup Drive", false, false, false, true, false, true},
      {"an unselected busy drive", {{0, "On Line"}, {1, "-> Formatting"}, {2, "On Line"}}, {0},
       "Format Drive 0", "Repair Drive 0", "Backup Drive 0", true, true, false, false, true, false},
      {"a selected busy drive", {{0, "On Line"}, {1, "-> Copying"}}, {1},
       "Format Drive 1", "Repair Drive 1", "Backup Drive 1", false, false, false, false, false, false},
      {"backup needs two on line", {{0, "On Line"}, {1, "Off Line"}}, {0},
       "Format Drive 0", "Repair Drive 0", "Backup Drive 0", true, false, false, true, true, true},
      {"a selected drive off line", {{0, "On Line"}, {1, "Off Line"}, {2, "On Line"}}, {1},
       "Format Drive 1", "Repair Drive 1", "Backup Drive 1", true, false, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    for (const auto& [drive, status] : c.drives) AddDrive(drive, status, 1 << 30, 0);
    // Adding drives could leave a selection behind, so it is cleared first. The loop then selects
    // one by one, because Select takes an initializer list and not a vector.
    Select({});
    for (uint8_t d : c.selected) dialog_->GetDrive(d)->setSelected(true);
    EXPECT_EQ(dialog_->formatButton->text().toStdString(), c.format);
    EXPECT_EQ(dialog_->repairButton->text().toStdString(), c.repair);
    EXPECT_EQ(dialog_->backupButton->text().toStdString(), c.backup);
    EXPECT_EQ(dialog_->formatButton->isEnabled(), c.formatOn);
    EXPECT_EQ(dialog_->repairButton->isEnabled(), c.formatOn);
    EXPECT_EQ(dialog_->backupButton->isEnabled(), c.backupOn);
    EXPECT_EQ(dialog_->mountButton->isEnabled(), c.mountOn);
    EXPECT_EQ(dialog_->unmountButton->isEnabled(), c.unmountOn);
    EXPECT_EQ(dialog_->virtualDriveButton->isEnabled(), c.virtualOn);
    EXPECT_EQ(dialog_->verifyButton->isEnabled(), c.verifyOn);
    EXPECT_TRUE(dialog_->closeButton->isEnabled());
  }
}

TEST_F(DriveSetupDialogTest, ConfirmedCommandsCarryFrameAndDrivesAndEachIsPinged) {
  struct Case {
    const char* name;
    // A pointer to member, since the table is built before the dialogs: every case applies it to
    // the dialog its own Open creates.
    QPushButton* SetupDriveDialog::*button;
    std::vector<uint8_t> selected;
    const char* title;
    std::vector<std::string> sent;
  };
  // Format and repair send one message per drive, while virtual drives puts the whole selection
  // into a single message. Mount and unmount concern the frame and carry no drive ids.
  const Case cases[] = {
      {"mount", &SetupDriveDialog::mountButton, {}, "Mount Drives Warning", {"ovtQ 1"}},
      {"unmount", &SetupDriveDialog::unmountButton, {}, "Unmount Drives Warning", {"ovtR 1"}},
      {"format", &SetupDriveDialog::formatButton, {0, 2}, "Drive Format Warning", {"ovtH 1 [0]", "ovtH 1 [2]"}},
      {"repair", &SetupDriveDialog::repairButton, {2}, "Drive Repair Warning", {"ovtS 1 [2]"}},
      {"virtual drives", &SetupDriveDialog::virtualDriveButton, {0, 2}, "Create Virtual Drive Files Warning",
       {"ovtN 1 [0,2]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    AddDrive(0, "On Line", 1 << 30, 0);
    AddDrive(2, "On Line", 1 << 30, 0);
    Select({});
    for (uint8_t d : c.selected) dialog_->GetDrive(d)->setSelected(true);
    (dialog_.get()->*c.button)->setEnabled(true);  // mount is off while drives exist
    (dialog_.get()->*c.button)->click();
    // The first round answers Cancel, which must send nothing; the second repeats the click and
    // confirms.
    EXPECT_EQ(AnswerBox(QMessageBox::Cancel).first, c.title);
    EXPECT_TRUE(gateway_.sent.empty());
    (dialog_.get()->*c.button)->setEnabled(true);
    (dialog_.get()->*c.button)->click();
    (void)AnswerBox(QMessageBox::Yes);
    EXPECT_EQ(Sent(), c.sent);
    // Every message has its own ping, so formatting two drives leaves two to be answered. The
    // check is fatal because the first ping is read below.
    ASSERT_EQ(gateway_.pings.size(), c.sent.size());
    EXPECT_FALSE(dialog_->isEnabled());
    // Pings count on from the one of the showing.
    EXPECT_EQ(gateway_.pings[0].first, "sdd_ping1");
    // An answer with an unknown key must not count towards the outstanding pings, or the dialog
    // would be enabled too early.
    dialog_->KeyedValuesReceived(String("sdd_ping99"), {}, {});  // not ours
    EXPECT_FALSE(dialog_->isEnabled());
    AnswerPings();
    EXPECT_TRUE(dialog_->isEnabled());
  }
}

TEST_F(DriveSetupDialogTest, ConfirmationTextsNameTheDataDrivesAndFrame) {
  struct Case {
    const char* name;
    QPushButton* SetupDriveDialog::*button;
    std::vector<uint8_t> selected;
    // Used bytes of drives 0 and 2. The format text adds up the selected drives, 1024 + 512 =
    // 1536, shown as "1.5KB"; a total of zero changes the wording to "all data".
    int64_t used0, used2;
    const char* text;
  };
  const Case cases[] = {
      {"format of empty drives", &SetupDriveDialog::formatButton, {0, 2}, 0, 0,
       "This operation will destroy all data on\nReelix Drives 0, 2 on Frame 2!\n\nAre you ABSOLUTELY SURE you want "
       "to do this?"},
      {"format with data", &SetupDriveDialog::formatButton, {0, 2}, 1024, 512,
       "This operation will destroy a total of 1.5KB of data on\nReelix Drives 0, 2 on Frame 2!\n\nAre you "
       "ABSOLUTELY SURE you want to do this?"},
      {"repair of one drive", &SetupDriveDialog::repairButton, {2}, 0, 7,
       "This operation will run e2fsck to attempt to repair any corrupted ext3 partitions on\nReelix Drive 2 on "
       "Frame 2!\n\nRepairing corrupted volumes is an iffy process; there is always a chance that the repair "
       "attempt will make things worse!\n\nAre you ABSOLUTELY SURE you want to do this?"},
      {"mount", &SetupDriveDialog::mountButton, {}, 0, 0,
       "This operation will halt all Reelix playback.\n\nAre you sure you want to do this?"},
      {"virtual drives", &SetupDriveDialog::virtualDriveButton, {0}, 0, 0,
       "Creating a Virtual Drive (.quilDisk) file may take several minutes.  Are you sure you want to do this?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open();
    AddDrive(0, "On Line", 1 << 30, c.used0);
    AddDrive(2, "On Line", 1 << 30, c.used2);
    Select({});
    for (uint8_t d : c.selected) dialog_->GetDrive(d)->setSelected(true);
    (dialog_.get()->*c.button)->setEnabled(true);
    (dialog_.get()->*c.button)->click();
    // Cancel closes the box without a command, so each round compares the text alone.
    EXPECT_EQ(AnswerBox(QMessageBox::Cancel).second, c.text);
  }
}

TEST_F(DriveSetupDialogTest, VirtualDriveFilesTakeTheDrivesStillOnLineWhenConfirmed) {
  struct Case {
    std::vector<int16_t> leaving;
    const char* sent;
  };
  // The drive list is made when Yes is pressed, not when the button is clicked. If 0 turns busy in
  // between, [2] remains; if both do, the command still goes out, without the drive field.
  const Case cases[] = {{{}, "ovtN 1 [0,2]"}, {{0}, "ovtN 1 [2]"}, {{0, 2}, "ovtN 1"}};
  for (const Case& c : cases) {
    Open();
    AddDrive(0, "On Line", 1 << 30, 0);
    AddDrive(2, "On Line", 1 << 30, 0);
    Select({0, 2});
    dialog_->virtualDriveButton->click();
    // The confirmation is open at this point, so the statuses change between the question and its
    // answer.
    for (int16_t d : c.leaving) Drive(component::kStatus, d, ControlPointValue(String("-> Scanning")));
    (void)AnswerBox(QMessageBox::Yes);
    EXPECT_EQ(Sent(), std::vector<std::string>{c.sent});
    EXPECT_EQ(gateway_.pings.size(), 1u);
  }
}

TEST_F(DriveSetupDialogTest, BackupOffersTheOtherOnLineDrivesAndSendsSourceThenTarget) {
  Open();
  AddDrive(0, "On Line", 2147483648LL, 0);
  AddDrive(1, "Off Line", 1 << 30, 0);
  // The source's 3221225472 used bytes exceed drive 0's size of 2147483648, so the dialog shows
  // the error that names 3.00GB.
  AddDrive(3, "On Line", 1 << 30, 3221225472LL);
  Select({3});
  ASSERT_TRUE(dialog_->backupButton->isEnabled());
  dialog_->backupButton->click();
  BackupDriveDialog* backup = dialog_->GetBackupDialog();
  ASSERT_NE(backup, nullptr);
  EXPECT_TRUE(backup->isVisible());
  EXPECT_EQ(backup->windowTitle(), QStringLiteral("Backup Drive 3"));
  // Drive 1 is off line and drive 3 is the source, so neither is offered.
  ASSERT_EQ(backup->GetTargetBox()->count(), 2);  // "Choose" and drive 0
  backup->GetTargetBox()->setCurrentIndex(1);
  // setCurrentIndex does not emit activated, so the dialog's update is called by hand.
  backup->UpdateButtons();
  EXPECT_NE(backup->GetMessageLabel()->text().indexOf(QStringLiteral("3.00GB")), -1);
  backup->StartButtonClicked();
  // The order of the ids carries the meaning: the source, 3, comes first and the target, 0,
  // second. Swapped, the backup would run the other way.
  EXPECT_EQ(Sent(), std::vector<std::string>{"ovtJ 1 [3,0]"});
  EXPECT_EQ(gateway_.pings.size(), 1u);
  // A second Backup replaces the first dialog. The first one is followed by a guard: the
  // second may be allocated where the first was, so the two addresses can be equal.
  AnswerPings();
  const QPointer<BackupDriveDialog> first(backup);
  // A disabled dialog disables its buttons, and click() on those does nothing, so the ping of the
  // first backup had to be answered before this.
  dialog_->backupButton->click();
  EXPECT_NE(dialog_->GetBackupDialog(), nullptr);
  // The guard turns null when its object is destroyed. No events are processed in between, so the
  // first dialog must be deleted within the click itself.
  EXPECT_TRUE(first.isNull());
}

TEST_F(DriveSetupDialogTest, VerifySubcuesSendsAnEmptyCuelToTheCueServerWithoutPing) {
  Open();
  AddDrive(0, "On Line", 1 << 30, 0);
  dialog_->verifyButton->click();
  // This command takes the automation gateway and not the one for drive commands. No ping follows
  // it, so the dialog is never disabled.
  ASSERT_EQ(automation_.messages.size(), 1u);
  EXPECT_EQ(Describe(*automation_.messages[0]), "Cuel {}");
  EXPECT_TRUE(gateway_.sent.empty());
  EXPECT_TRUE(gateway_.pings.empty());
  EXPECT_TRUE(dialog_->isEnabled());
}

// A command can fail at two points. If the send fails, no ping is made; if the ping fails, the
// command is already out, but nothing may be counted as outstanding, because no answer would come
// to enable the dialog again.
TEST_F(DriveSetupDialogTest, FailedSendsAndPingsLeaveTheDialogEnabled) {
  Open();
  gateway_.sendResult = -1;
  EXPECT_EQ(dialog_->SendDriveCommand(GetMessageFromPool(MakeTypeCode("ovtQ"))), -1);
  EXPECT_TRUE(gateway_.pings.empty());
  EXPECT_TRUE(dialog_->isEnabled());
  gateway_.sendResult = 0;
  gateway_.requestResult = -1;
  EXPECT_EQ(dialog_->SendDriveCommand(GetMessageFromPool(MakeTypeCode("ovtQ"))), -1);
  // The empty braces also show that SendDriveCommand passes the message on as given: filling in
  // the frame id is up to its callers.
  EXPECT_EQ(Sent(), std::vector<std::string>{"ovtQ {}"});  // the command itself went out
  EXPECT_EQ(dialog_->GetNumOutstandingCommands(), 0u);
  EXPECT_TRUE(dialog_->isEnabled());
}

TEST_F(DriveSetupDialogTest, ALostConnectionReenablesAWaitingDialog) {
  Open();
  AddDrive(0, "On Line", 1 << 30, 0);
  ASSERT_EQ(dialog_->SendDriveCommand(GetMessageFromPool(MakeTypeCode("ovtQ"))), 0);
  EXPECT_FALSE(dialog_->isEnabled());
  gateway_.connected = false;
  // The outstanding ping can no longer be answered, so this call has to end the wait.
  dialog_->GatewayConnectionChanged();
  EXPECT_TRUE(dialog_->isEnabled());
  EXPECT_FALSE(dialog_->unmountButton->isEnabled());  // not while disconnected
}

TEST_F(DriveSetupDialogTest, HidingUnsubscribesAndForgetsTheDrivesAndTheCloseBoxOnlyHides) {
  Open();
  AddDrive(0, "On Line", 1 << 30, 0);
  dialog_->close();
  EXPECT_FALSE(dialog_->isVisible());
  EXPECT_EQ(dialog_->GetNumDrives(), 0u);
  EXPECT_EQ(gateway_.CallsOf("Unsubscribe").size(), 1u);
  // Shown again, drives come afresh from their sizes: the cached status is gone too.
  dialog_->show();
  // Size alone is sent this time; a status kept from before the hiding would show up in column 1.
  Drive(component::kSize, 0, ControlPointValue(int64_t(1) << 30));
  ASSERT_NE(dialog_->GetDrive(0), nullptr);
  EXPECT_EQ(dialog_->GetDrive(0)->text(1), QString());
}

}  // namespace
}  // namespace msgkit
