// ZebConfigWindowMenuTest.cpp — the configuration window's Configuration menu: entries gated by
// connection, privileges and hooks, frame templates, configuration files and the close question.
#include "windows/config/ZebConfigWindow.h"

#include "db/OrvAccessPolicyData.h"
#include "db/OrvAccessPolicyHeader.h"
#include "msgkit/util/TypeCodes.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvFileDialog.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "support/PythonPeer.h"
#include "support/ScopedTemporaryFolder.h"
#include "util/SettingsStore.h"
#include "windows/config/BCFFDialog.h"
#include "windows/config/QueryHardwareDialog.h"
#include "windows/config/ZebConfigQuestionsSupport.h"
#include "windows/frame/ZebCPXCard.h"
#include "windows/frame/ZebCard.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebFrameListItem.h"
#include "windows/frame/ZebSlot.h"

#include <functional>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>

#include <memory>
#include <string>
#include <vector>

namespace msgkit {
namespace {

// Reads a saved file with code that is not the window's, so an error made alike in saving and
// loading would still be noticed.
const std::string kMenuTestFilePeer = std::string(SONAVO_SOURCE_DIR) + "/tests/windows/frame/config_file_peer.py";

// One modal question as the window put it, and the button the test chose.
class ZebConfigWindowMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-configmenu", "HOME"), 0);
  }
  // Removes message boxes that have become top level widgets, so a box left by one test does not
  // reach the next. topLevelWidgets returns a list of its own, which the deletion does not change.
  void TearDown() override {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(widget) != nullptr) delete widget;
    }
  }
  // The caller owns the window. Two windows may be open at once, and they then share this
  // fixture's list of questions and its answer.
  std::unique_ptr<ZebConfigWindow> Open() {
    auto window = std::make_unique<ZebConfigWindow>(Queue<String>(), 0xFFFFFFFFu);
    Prepare(*window);
    return window;
  }
  // Separate from Open for the tests whose window deletes itself and so must not belong to a
  // unique_ptr.
  void Prepare(ZebConfigWindow& window) {
    window.SetHostDaemonPort(1);  // nobody there
    window.SetConnectionMaster(&pool_);
    window.InitializeWindow();
    // Every question is answered with `answer_` and written down.
    window.SetModalAnswerer([this](QMessageBox& box) {
      questions_.push_back(ReadAskedQuestion(box));
      return answer_;
    });
  }
  // Answers the cue server's access ping; `denied` privileges are withheld by a policy.
  static void GrantAllBut(ZebConfigWindow& window, uint64_t deniedBits) {
    // The answered ping is what makes the window treat its privileges as known. Without it a
    // connected window keeps most privileged entries disabled, as the row "AccessNotYetAnswered"
    // shows.
    MessageRef pong = GetMessageFromPool(MakeTypeCode("!Pr5"));
    ASSERT_EQ(pong->AppendBool("accessping", true), 0);
    window.MessageReceivedFromAutomation(pong);
    // With no policy present nothing is withheld, so answering the ping is enough to grant
    // everything.
    if (deniedBits == 0) return;
    OrvAccessPolicyHeader header;
    header.SetName("Operator");
    header.SetPriority(1);
    header.SetCreationTime(1);
    // Applied by default, the policy takes effect without being assigned to anybody.
    header.SetAppliedByDefault(true);
    MessageRef headerMessage = GetMessageFromPool();
    ASSERT_EQ(header.SaveToMessage(*headerMessage), 0);
    OrvAccessPolicyData data;
    data.SetDenyBits(deniedBits);
    MessageRef dataMessage = GetMessageFromPool();
    ASSERT_EQ(data.SaveToMessage(*dataMessage), 0);
    // Header and data are two nodes of one policy, the data one level below the header. Both
    // arrive inside one batch, in the way the window gets updates from the cue server.
    window.BeginMessageReceivedFromAutomationBatch();
    window.NodeUpdated("default/policies/1", headerMessage, 1);
    window.NodeUpdated("default/policies/1/apdata", dataMessage, 1);
    window.EndMessageReceivedFromAutomationBatch();
  }
  // The index counts from 0, so index 2 is frame 3. Ticking gives the frame a page and marks the
  // contents as changed.
  static void Tick(ZebConfigWindow& window, int32_t index) {
    window.GetFrameList()->item(index)->setCheckState(Qt::Checked);
  }
  // The old selection is cleared first, so at most one row ends up selected. A negative index
  // leaves none selected.
  static void Select(ZebConfigWindow& window, int32_t index) {
    window.GetFrameList()->clearSelection();
    if (index >= 0) window.GetFrameList()->item(index)->setSelected(true);
  }
  // Waits until the restore's deferred notifications have run.
  static bool SettleChangedFlag(ZebConfigWindow& window) {
    // The flag may clear and then be set again by a notification that comes late. After the wait a
    // few more rounds of events run, and the flag is read a second time.
    const bool cleared = msgkit_test::WaitForGui([&] { return !window.IsContentsChanged(); }, 10000);
    for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
    return cleared && !window.IsContentsChanged();
  }
  // The texts of the message boxes the window shows now, by title.
  static QStringList ShownBoxTexts(const ZebConfigWindow& window, const char* title) {
    QStringList texts;
    // Skips hidden boxes, so one that was already dismissed does not count as shown.
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) {
      if (box->windowTitle() == QLatin1String(title) && !box->isHidden()) texts.append(box->text());
    }
    return texts;
  }
  // Makes entry texts comparable by removing the mnemonic marks and a trailing ellipsis, written
  // either as three dots or as the single character U+2026. An escaped "&&" loses both its marks,
  // so tests of file names in the menu compare the raw text instead.
  static QString EntryText(const QAction* action) {
    QString text = action->text();
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QStringLiteral("..."))) text.chop(3);
    if (text.endsWith(QChar(0x2026))) text.chop(1);
    return text;
  }

  msgkit_test::ScopedTemporaryFolder home_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::vector<AskedQuestion> questions_;
  // Cancel is the default, so a question that a test did not expect does not discard anything.
  int answer_ = QMessageBox::Cancel;
};

// The texts and their order are fixed here, so a new, renamed or moved entry needs a change in
// this list. Separators are left out of the comparison.
TEST_F(ZebConfigWindowMenuTest, ConfigurationMenuOffersItsEntriesInOrder) {
  auto window = Open();
  QStringList texts;
  for (const QAction* action : window->GetConfigurationMenu()->actions()) {
    if (!action->isSeparator()) texts.append(EntryText(action));
  }
  const QStringList expected = {"Open Configuration File",
                                "Save Configuration File As",
                                "Save Configuration File",
                                "Generate Mixer Config Report",
                                "Send Configuration to Frames",
                                "Retrieve Configuration from Server",
                                "Query Hardware for Configuration",
                                "Frame Templates",
                                "Renumber All Channels (by Frame)",
                                "Renumber All Channels (by Type)",
                                "Load Balance",
                                "Show Delays Table",
                                "Zeb-9 Auto Start",
                                "Test Network Performance",
                                "Force Daemon Migration",
                                "Go to Backup Communication Method",
                                "Upload Firmware",
                                "Upload HTML Archive"};
  EXPECT_EQ(texts, expected);
  QStringList templates;
  for (const QAction* action : window->GetFrameTemplatesMenu()->actions()) {
    if (!action->isSeparator()) {
      // The number is the action's data, which is the template number that ApplyTemplate takes and
      // MatchTemplate returns. It differs from the position in the menu, where a separator also
      // counts.
      templates.append(action->text() + " " + action->shortcut().toString() + " " +
                       QString::number(GetActionDataInt(action)));
    }
  }
  EXPECT_EQ(templates, (QStringList{"Empty Frame Template Ctrl+Alt+E 0", "Primary Frame Template Ctrl+Alt+P 1",
                                    "Ambra Frame Template Ctrl+Alt+V 2", "8x16 Expansion Frame Template Ctrl+Alt+X 3",
                                    "16x8 Expansion Frame Template Ctrl+Alt+Y 4"}));
}

// Each row: the state of the window, then the entries enabled in it, one letter per command in
// the order Send, Retrieve, Query, Load balance, Delays, Auto start, Net test, Migration,
// Failover, Firmware, HTML ('-' disabled).
TEST_F(ZebConfigWindowMenuTest, HookedEntriesFollowConnectionPrivilegesAndTheirHooks) {
  // Runs parallel to the letters below: commands[i] is shown as letters[i]. A new command needs an
  // entry in both and one more character in each row.
  const ZebConfigCommand commands[] = {
      ZebConfigCommand::kSendConfig,           ZebConfigCommand::kRetrieveConfig,
      ZebConfigCommand::kQueryHardware,        ZebConfigCommand::kLoadBalance,
      ZebConfigCommand::kShowDelays,           ZebConfigCommand::kAutoStart,
      ZebConfigCommand::kNetworkTest,          ZebConfigCommand::kForceDaemonMigration,
      ZebConfigCommand::kCommunicationsFailover, ZebConfigCommand::kUploadFirmware,
      ZebConfigCommand::kUploadHTML};
  const char letters[] = "SRQLDANMFWH";
  struct Row {
    const char* name;
    bool mixer;
    bool automation;
    bool accessAnswered;
    // The number of the privilege bit, not a mask: 8 becomes 1 << 8 = 256 when the policy is made.
    int32_t denied;  // -1 none
    bool hooked;
    const char* enabled;
  };
  // Load balance and delays need just their hook. Migration is also offered while disconnected,
  // even when privilege 14 is denied, but a connected window needs that privilege for both
  // migration and failover, so "MigrationDenied" loses two letters. Retrieve and query need the
  // connections but do not wait for the access answer.
  const Row rows[] = {
      {"Disconnected", false, false, true, -1, true, "---LD--M---"},
      {"OnlyTheMixerUp", true, false, true, -1, true, "---LD--M---"},
      {"ConnectedAllGranted", true, true, true, -1, true, "SRQLDANMFWH"},
      {"AccessNotYetAnswered", true, true, false, -1, true, "-RQLD------"},
      {"SendConfigDenied", true, true, true, 8, true, "-RQLDANMFWH"},
      {"FirmwareDenied", true, true, true, 11, true, "SRQLDANMF-H"},
      {"HTMLDenied", true, true, true, 12, true, "SRQLDANMFW-"},
      {"MigrationDenied", true, true, true, 14, true, "SRQLDAN--WH"},
      {"AutoStartDenied", true, true, true, 19, true, "SRQLD-NMFWH"},
      {"NetTestDenied", true, true, true, 20, true, "SRQLDA-MFWH"},
      {"MigrationDeniedButDisconnected", false, false, true, 14, true, "---LD--M---"},
      {"NoHooks", true, true, true, -1, false, "-----------"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh window for each row keeps the policies and connection states of earlier rows out of
    // the result.
    auto window = Open();
    std::vector<int> runs(std::size(commands), 0);
    for (size_t i = 0; i < std::size(commands); ++i) {
      // This replaces the hooks the window installs for its own commands, so triggering an entry
      // counts a run and does not open a dialog or send anything. A null hook takes the command
      // away, and the last row expects such entries disabled even when connected with everything
      // granted.
      window->SetCommandHook(commands[i], row.hooked ? std::function<void()>([&runs, i] { ++runs[i]; }) : nullptr);
    }
    // The 1 is widened to 64 bits before the shift, because the mask of privileges has 64.
    if (row.accessAnswered) GrantAllBut(*window, row.denied >= 0 ? uint64_t(1) << row.denied : 0);
    window->SetConnectionStates(row.mixer, row.automation, false);
    std::string enabled;
    for (size_t i = 0; i < std::size(commands); ++i) {
      QAction* action = window->GetCommandAction(commands[i]);
      ASSERT_NE(action, nullptr);
      enabled += action->isEnabled() ? letters[i] : '-';
      if (action->isEnabled()) action->trigger();
      // An enabled entry must run its own hook exactly once. A count other than 0 for a disabled
      // entry would mean that another command's action ran this hook.
      EXPECT_EQ(runs[i], action->isEnabled() && row.hooked ? 1 : 0) << letters[i];
    }
    EXPECT_EQ(enabled, row.enabled);
  }
}

// Send, Retrieve, Query Hardware, Auto Start, the uploads and the failover are the window's
// own; the other commands wait for their hooks.
TEST_F(ZebConfigWindowMenuTest, TheWindowsOwnCommandsAreHookedByTheWindowItself) {
  auto window = Open();
  // With everything granted and both servers connected, a missing hook is the one reason left for
  // an entry to be disabled.
  GrantAllBut(*window, 0);
  window->SetConnectionStates(true, true, false);
  EXPECT_TRUE(window->GetCommandAction(ZebConfigCommand::kSendConfig)->isEnabled());
  EXPECT_TRUE(window->GetCommandAction(ZebConfigCommand::kRetrieveConfig)->isEnabled());
  EXPECT_TRUE(window->GetCommandAction(ZebConfigCommand::kUploadFirmware)->isEnabled());
  EXPECT_TRUE(window->GetCommandAction(ZebConfigCommand::kUploadHTML)->isEnabled());
  EXPECT_TRUE(window->GetCommandAction(ZebConfigCommand::kCommunicationsFailover)->isEnabled());
  EXPECT_FALSE(window->GetCommandAction(ZebConfigCommand::kNetworkTest)->isEnabled());

  QAction* query = window->GetCommandAction(ZebConfigCommand::kQueryHardware);
  ASSERT_TRUE(query->isEnabled());
  // Here the real hook runs, unlike in the table test above, so the dialog itself must appear.
  query->trigger();
  ASSERT_NE(window->GetQueryHardwareDialog(), nullptr);
  EXPECT_TRUE(window->GetQueryHardwareDialog()->isVisible());
  QAction* autoStart = window->GetCommandAction(ZebConfigCommand::kAutoStart);
  ASSERT_TRUE(autoStart->isEnabled());
  autoStart->trigger();
  ASSERT_NE(window->GetBCFFDialog(), nullptr);
  EXPECT_TRUE(window->GetBCFFDialog()->isVisible());
  EXPECT_EQ(window->GetBCFFDialog()->windowTitle(), "Zeb-9 Auto Start");
}

// A playback controller's "Drive Setup" button reaches the window's hook with its frame and drive.
TEST_F(ZebConfigWindowMenuTest, DriveSetupButtonRunsTheHookWithItsFrameAndDrive) {
  auto window = Open();
  std::vector<std::pair<int32_t, int16_t>> asked;
  window->SetDriveSetupHook([&asked](int32_t frame, int16_t drive) { asked.emplace_back(frame, drive); });
  Tick(*window, 2);
  auto* frame = dynamic_cast<ZebFrame*>(window->GetFrameListItem(2)->GetPage());
  ASSERT_NE(frame, nullptr);
  // The template fills the slots, and the card in slot 6 is then exchanged for a playback
  // controller, which has the button.
  frame->ApplyTemplate(1);
  ZebSlot* controllerSlot = frame->GetSlots().at(6);
  controllerSlot->SelectCardType(17);  // a controller with 16 playback tracks
  ASSERT_NE(controllerSlot->GetCard(), nullptr);
  // Checks that the slot took the chosen type, since without a playback controller there would be
  // no button to find.
  ASSERT_EQ(controllerSlot->GetCard()->GetCardType(), 17);
  auto* controller = dynamic_cast<ZebCPXCard*>(controllerSlot->GetCard());
  ASSERT_NE(controller, nullptr);
  controller->SetIndex(5);  // its playback drive
  QToolButton* button = nullptr;
  // The button has no accessor, so it is found by its label among the children of the card.
  for (QToolButton* candidate : controllerSlot->GetCard()->findChildren<QToolButton*>()) {
    if (candidate->text() == "Drive Setup") button = candidate;
  }
  ASSERT_NE(button, nullptr);
  button->click();
  ASSERT_EQ(asked.size(), 1u);
  // The hook gets the index counted from 0, the same 2 that was ticked, and not the frame number
  // 3.
  EXPECT_EQ(asked[0].first, 2);
  EXPECT_EQ(asked[0].second, 5);

  // A frame of -1 reaches the hook as 56, while drive 3 passes through unchanged.
  window->ShowSetupDriveDialog(-1, 3);  // the extensions' drives
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[1], (std::pair<int32_t, int16_t>(56, 3)));
}

// Goes through the selections that switch the menu on and off, then applies two templates to the
// same frame.
TEST_F(ZebConfigWindowMenuTest, FrameTemplatesNeedOneFrameSelectedAndTickAnUntickedFrame) {
  auto window = Open();
  QMenu* templates = window->GetFrameTemplatesMenu();
  EXPECT_FALSE(templates->isEnabled());  // nothing selected
  Select(*window, 32);
  EXPECT_FALSE(templates->isEnabled());  // the extensions take no template
  // Row 4 is frame 5, an ordinary frame, so one selected row is enough to enable the menu.
  Select(*window, 4);
  EXPECT_TRUE(templates->isEnabled());

  // Frame 5 is unticked: choosing the 8x16 template ticks it, shows it and applies the template.
  QAction* expansion = templates->actions().at(4);
  // The separator takes position 1, so position 4 holds template 3. The check guards the test
  // against a changed menu order.
  ASSERT_EQ(GetActionDataInt(expansion), 3);
  expansion->trigger();
  EXPECT_EQ(window->GetFrameList()->item(4)->checkState(), Qt::Checked);
  auto* frame = dynamic_cast<ZebFrame*>(window->GetFrameListItem(4)->GetPage());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(window->GetPageStack()->currentWidget(), frame);
  EXPECT_EQ(frame->MatchTemplate(), 3);

  // Another template replaces it on the same page.
  templates->actions().at(2)->trigger();  // after the separator: the primary template
  // The page must be the same object: a second template changes the cards on it and does not build
  // a new page.
  EXPECT_EQ(window->GetFrameListItem(4)->GetPage(), frame);
  EXPECT_EQ(frame->MatchTemplate(), 1);
}

// Saves from one window and opens in another, so what the second one shows can come only from the
// file.
TEST_F(ZebConfigWindowMenuTest, SavedFileIsNamedInTheMenuAndOpensBackWithTheFlagClear) {
  auto window = Open();
  Tick(*window, 0);
  dynamic_cast<ZebFrame*>(window->GetFrameListItem(0)->GetPage())->ApplyTemplate(1);
  // A count outside the frames, to show that the file carries the global fields as well as the
  // cards.
  window->GetGlobalCountField(ZebGlobalCount::kBuses)->setText(QStringLiteral("48"));
  ASSERT_TRUE(window->IsContentsChanged());
  EXPECT_EQ(EntryText(window->GetSaveConfigAction()), "Save Configuration File");

  const QString chosen = QString::fromStdString(home_.Path()) + "/R&D show";
  // The name comes without an extension, which saving has to add, and it contains an ampersand for
  // the menu text below.
  ASSERT_EQ(window->SaveConfigAs({chosen}), 0);
  const QString path = chosen + ".quilMixerConfig";
  EXPECT_EQ(window->GetConfigFileName(), path);
  // In a menu text a single & marks the shortcut letter, so the one in the file name has to be
  // doubled to be shown.
  EXPECT_EQ(window->GetSaveConfigAction()->text(), "Save Configuration File to R&&D show.quilMixerConfig");
  EXPECT_FALSE(window->IsContentsChanged());
  msgkit_test::PythonPeer peer(kMenuTestFilePeer, "read", 0, {path.toStdString()});
  ASSERT_TRUE(peer.Started());
  EXPECT_EQ(peer.Finish(), 0) << peer.Output();

  auto other = Open();
  // Frame 8 is ticked here but not in the file, so opening must remove its page and not merge the
  // two configurations.
  Tick(*other, 7);
  ASSERT_EQ(other->OpenConfig({path}), 0);
  EXPECT_EQ(other->GetConfigFileName(), path);
  EXPECT_EQ(other->GetFrameList()->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(other->GetFrameListItem(7)->GetPage(), nullptr);
  EXPECT_EQ(dynamic_cast<ZebFrame*>(other->GetFrameListItem(0)->GetPage())->MatchTemplate(), 1);
  EXPECT_EQ(other->GetGlobalCountField(ZebGlobalCount::kBuses)->text(), "48");
  // Restoring sets the fields and thereby causes change notifications, some of them deferred. The
  // flag must be clear after those too, or the window would ask about changes nobody made.
  EXPECT_TRUE(SettleChangedFlag(*other));
  EXPECT_TRUE(questions_.empty());  // nothing was lost by opening

  // Edits, then reverting to the file: the edits go and the flag ends clear.
  other->GetGlobalCountField(ZebGlobalCount::kBuses)->setText(QStringLiteral("12"));
  // Without a list of files the window reads the file it already has a name for, so 12 goes back
  // to the saved 48.
  ASSERT_EQ(other->OpenConfig(), 0);
  EXPECT_EQ(other->GetGlobalCountField(ZebGlobalCount::kBuses)->text(), "48");
  EXPECT_TRUE(SettleChangedFlag(*other));
  EXPECT_TRUE(ShownBoxTexts(*other, "ZebConfig Open Error").isEmpty());
}

// Covers three ways a file can fail: it does not exist, it cannot be read as a message, or it is a
// message of another kind. The last has an error text of its own.
TEST_F(ZebConfigWindowMenuTest, OpenErrorsNameTheFileAndLeaveTheWindowAlone) {
  const std::string folder = home_.Path();
  const QString missing = QString::fromStdString(folder + "/missing.quilMixerConfig");
  const QString foreign = QString::fromStdString(folder + "/layout.quilMixerConfig");
  const QString garbage = QString::fromStdString(folder + "/garbage.quilMixerConfig");
  // This is a well-formed message file, but its what-code is not that of a configuration, so
  // reading succeeds and the check of the kind must refuse it.
  ASSERT_EQ(SaveMessageToFile(foreign.toLocal8Bit().constData(), Message(MakeTypeCode("ovt4")), 9), 0);
  {
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the data contains zero bytes, at which a plain C string would
    // end. It is 4 letters, 4 bytes of number and 13 characters of text, 21 in all.
    ASSERT_EQ(file.write("zlic\x10\0\0\0not a message", 21), 21);
  }
  struct Row {
    const char* name;
    QString path;
    QString shown;
  };
  const Row rows[] = {
      {"Missing", missing, "Couldn't open configuration file " + missing},
      {"NotAMessage", garbage, "Couldn't open configuration file " + garbage},
      {"AnotherKindOfMessage", foreign, "File " + foreign + " is not a valid configuration file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto window = Open();
    // A name, a ticked frame and the changed flag are set up before the attempt, so the checks can
    // tell an untouched window from one that was emptied first.
    window->SetConfigFileName(QStringLiteral("/shows/kept.quilMixerConfig"));
    Tick(*window, 2);
    EXPECT_EQ(window->OpenConfig({row.path}), -1);
    EXPECT_EQ(ShownBoxTexts(*window, "ZebConfig Open Error"), QStringList{row.shown});
    EXPECT_EQ(window->GetConfigFileName(), "/shows/kept.quilMixerConfig");
    EXPECT_NE(window->GetFrameListItem(2)->GetPage(), nullptr);
    EXPECT_TRUE(window->IsContentsChanged());
  }
  auto window = Open();
  // An empty list means that no file was chosen. It fails and does not fall back to the current
  // file.
  EXPECT_EQ(window->OpenConfig(QStringList()), -1);
  EXPECT_EQ(window->OpenConfig(), -1);  // no file to revert to
}

// A save that fails must change neither the window's idea of its file nor the folder, so the user
// can try again under another name.
TEST_F(ZebConfigWindowMenuTest, FailedSaveKeepsTheOldNameAndLeavesNoPartialFile) {
  auto window = Open();
  const QString folder = QString::fromStdString(home_.Path());
  const QString good = folder + "/good.quilMixerConfig";
  ASSERT_EQ(window->SaveConfigAs({good}), 0);
  // Makes a change after the good save, so the changed flag is set and the failed save has
  // something to clear by mistake.
  Tick(*window, 1);

  // A folder stands where the file would go: the new file cannot take its name.
  const QString blocked = folder + "/blocked.quilMixerConfig";
  ASSERT_TRUE(QDir().mkpath(blocked));
  EXPECT_EQ(window->SaveConfigAs({blocked}), -1);
  EXPECT_EQ(ShownBoxTexts(*window, "ZebConfig Save Error"),
            QStringList{"Couldn't save configuration file to " + blocked});
  EXPECT_EQ(window->GetConfigFileName(), good);
  EXPECT_EQ(window->GetSaveConfigAction()->text(), "Save Configuration File to good.quilMixerConfig");
  EXPECT_TRUE(window->IsContentsChanged());
  // Hidden and system entries are listed too, so a temporary file left behind under any name in
  // this folder would be found.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList{"good.quilMixerConfig"});
  // Nothing may have been written into the folder that stands in the way, either.
  EXPECT_TRUE(QDir(blocked).isEmpty());
}

// Writes one report that succeeds and one that is blocked by a folder of the same name.
TEST_F(ZebConfigWindowMenuTest, ReportGoesToATextFileOrNamesTheFileItCouldNotWrite) {
  auto window = Open();
  Tick(*window, 0);
  // The hook supplies the delays table, which the report must carry as its last part.
  window->SetReportDelaysHook([](String& text) { EXPECT_EQ(text.AppendChars("delays table\n"), 0); });
  const QString folder = QString::fromStdString(home_.Path());
  ASSERT_EQ(window->WriteReport({folder + "/report"}), 0);
  // The name was given as "report", so finding this file shows that the extension was added.
  QFile file(folder + "/report.txt");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(text.startsWith("Mixer Configuration Report Generated by\n")) << text.toStdString();
  EXPECT_TRUE(text.endsWith("\ndelays table\n")) << text.toStdString();
  EXPECT_EQ(window->statusBar()->currentMessage(), "Generated report: " + folder + "/report.txt");

  const QString blocked = folder + "/blocked.txt";
  ASSERT_TRUE(QDir().mkpath(blocked));
  EXPECT_EQ(window->WriteReport({blocked}), -1);
  EXPECT_EQ(ShownBoxTexts(*window, "ZebConfig Generate Report Error"), QStringList{"Couldn't write report to " + blocked});
  // The failed report must leave no file behind, so the first one is still alone in the folder.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"report.txt"});
}

// The configuration carries the same report as the report file, below the file's heading.
TEST_F(ZebConfigWindowMenuTest, ConfigurationCarriesTheReport) {
  auto window = Open();
  Tick(*window, 2);
  Message config;
  ASSERT_EQ(window->SaveConfig(config, nullptr), 0);
  // The report is a compressed message inside the configuration, and the text is a string field of
  // the same name within it, so it takes two reads with a decompression between them.
  MessageRef compressed;
  ASSERT_EQ(config.ReadMessage("configreport", compressed), 0);
  MessageRef report = DecompressMessage(compressed);
  ASSERT_TRUE(report.IsValid());
  String text;
  ASSERT_EQ(report->ReadString("configreport", text), 0);
  // The ticked index 2 appears as frame 3, because the report counts frames from 1.
  EXPECT_TRUE(QString::fromUtf8(text.Cstr()).startsWith("Frame 3:\n")) << text.Cstr();

  const QString path = QString::fromStdString(home_.Path()) + "/report.txt";
  ASSERT_EQ(window->WriteReport({path}), 0);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString written = QString::fromUtf8(file.readAll());
  // The file has its heading first, so the carried text is compared with the end of the file.
  EXPECT_TRUE(written.endsWith("\n" + QString::fromUtf8(text.Cstr()))) << written.toStdString();
}

// The save dialog's warning spans the dialog and shows all its lines (it was wrapped into a
// narrow centred cell whose lines ran off the dialog's bottom).
TEST_F(ZebConfigWindowMenuTest, SaveDialogShowsItsWholeWarning) {
  auto window = Open();
  window->SaveConfigAsRequester();
  auto* dialog = window->findChild<OrvFileDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Save Mixer Configuration");
  QLabel* warning = nullptr;
  // The label is found by the start of its text, since the dialog holds other labels of its own.
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (label->text().startsWith("WARNING:  Saving a Mixer Configuration file")) warning = label;
  }
  ASSERT_NE(warning, nullptr);
  // A label has no useful size before the dialog is laid out, so the measurements wait until it is
  // visible.
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return warning->isVisible() && warning->width() > 0; }, 10000));
  QCoreApplication::processEvents();
  EXPECT_GT(warning->width(), dialog->width() / 2);
  // heightForWidth gives the height that the wrapped text needs at the label's present width; a
  // smaller height would cut off lines.
  EXPECT_GE(warning->height(), warning->heightForWidth(warning->width()));
  dialog->reject();
}

TEST_F(ZebConfigWindowMenuTest, OpeningOverChangesAsksFirstAndCancelKeepsThem) {
  auto window = Open();
  // An unchanged window has nothing to lose, so the dialog appears at once. The test keeps this
  // dialog, since the later requests use the same one.
  window->OpenConfigRequester();  // no changes: no question
  EXPECT_TRUE(questions_.empty());
  auto* dialog = window->findChild<OrvFileDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Open Mixer Configuration");
  dialog->reject();

  Tick(*window, 3);
  answer_ = QMessageBox::Cancel;
  window->OpenConfigRequester();
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0].title, "Mixer Configuration Window Warning");
  EXPECT_EQ(questions_[0].text, "Loading in a new configuration will lose your current changes.  Is that okay?");
  EXPECT_EQ(questions_[0].accept, "Yes");
  EXPECT_EQ(questions_[0].reject, "Cancel");
  EXPECT_TRUE(questions_[0].rejectIsDefaultAndEscape);
  // Cancel must stop before the dialog: it stays hidden from the earlier reject, and the changes
  // remain.
  EXPECT_TRUE(dialog->isHidden());
  EXPECT_TRUE(window->IsContentsChanged());

  // Letting the changes go shows the dialog; they stay marked until a file replaces them,
  // so cancelling the dialog or a refused file leaves them marked.
  answer_ = QMessageBox::Ok;
  window->OpenConfigRequester();
  EXPECT_FALSE(dialog->isHidden());
  dialog->reject();
  EXPECT_TRUE(window->IsContentsChanged());
  window->OpenConfigRequester();
  EXPECT_EQ(window->OpenConfig({QString::fromStdString(home_.Path()) + "/missing.quilMixerConfig"}), -1);
  EXPECT_TRUE(window->IsContentsChanged());
  // One question was cancelled and two were accepted, which makes three. The accepted ones did not
  // clear the flag, so the window had to ask again each time.
  EXPECT_EQ(questions_.size(), 3u);
  dialog->reject();
}

TEST_F(ZebConfigWindowMenuTest, ClosingWithUnsentChangesAsksAndCancelKeepsTheWindow) {
  // Deleted by the window itself once it quits.
  QPointer<ZebConfigWindow> window = new ZebConfigWindow(Queue<String>(), 0xFFFFFFFFu);
  // The window must not have another owner, since a unique_ptr would delete it a second time. The
  // QPointer only watches it and turns null when it is gone.
  Prepare(*window);
  window->show();
  Tick(*window, 0);
  ASSERT_TRUE(window->IsContentsChanged());

  answer_ = QMessageBox::Cancel;
  // close() returns false when the window refuses, which here follows from the cancelled question.
  EXPECT_FALSE(window->close());
  ASSERT_EQ(questions_.size(), 1u);
  EXPECT_EQ(questions_[0].text, "Closing this window will discard the unsent changes made in this window.");
  EXPECT_EQ(questions_[0].accept, "Discard Changes");
  EXPECT_EQ(questions_[0].reject, "Cancel");
  EXPECT_TRUE(questions_[0].rejectIsDefaultAndEscape);
  // A deletion would be carried out by the event loop, so events run first. Otherwise a window
  // already marked for deletion would still look alive to the checks below.
  for (int pass = 0; pass < 5; ++pass) QCoreApplication::processEvents();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->IsBeingDeleted());
  EXPECT_TRUE(window->isVisible());
  EXPECT_NE(window->GetFrameListItem(0)->GetPage(), nullptr);

  answer_ = QMessageBox::Ok;
  // Quit asks the same way as close, so the count goes up to two. Accepting lets the window go,
  // which the wait sees by the QPointer turning null.
  EXPECT_EQ(window->Quit(), 0);
  EXPECT_EQ(questions_.size(), 2u);
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return window == nullptr; }, 10000));
}

// The window has no changes, so Quit must go through without a question even though the fixture
// would answer Cancel.
TEST_F(ZebConfigWindowMenuTest, ClosingWithoutChangesAsksNothing) {
  QPointer<ZebConfigWindow> window = new ZebConfigWindow(Queue<String>(), 0xFFFFFFFFu);
  Prepare(*window);
  EXPECT_EQ(window->Quit(), 0);
  EXPECT_TRUE(questions_.empty());
  EXPECT_TRUE(msgkit_test::WaitForGui([&] { return window == nullptr; }, 10000));
}

}  // namespace
}  // namespace msgkit
