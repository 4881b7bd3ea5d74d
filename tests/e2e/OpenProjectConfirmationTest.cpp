// OpenProjectConfirmationTest.cpp — Open Project against a whole Simframe instance: the configured DSPs confirm the new data, and one that cannot is named in the warning.
#include "e2e/SonavoShowScenarioSupport.h"
#include "widgets/ProjectChecksumWidget.h"
#include "windows/standard/ProgressBarDialog.h"
#include "zebcpxd/DaemonTable.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <signal.h>

#include <string>

namespace msgkit {
namespace show_scenario {
namespace {

// The "No Answer" box a row's time-out shows, or null.
QMessageBox* NoAnswerBox() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box != nullptr && box->windowTitle() == "No Answer") return box;
  }
  return nullptr;
}

// What an Open Project row showed while it lived.
struct SeenRow {
  uint32_t statusWidgets = 0;
  QStringList labels;
  bool allReady = false;
};

class OpenProjectConfirmationTest : public SonavoShowScenarioTest {
 protected:
  /// Starts the instance, sends it a frame with DSP cards and saves the project to a file;
  /// the window that did it, or null (test failed).
  OrvStandardWindow* ConfiguredWindowWithSavedProject() {
    StartSimframe();
    if (HasFatalFailure()) return nullptr;
    ConfigureFrame();
    if (HasFatalFailure()) return nullptr;
    auto* window = Open<OrvStandardWindow>(MakeTypeCode("ovw2"));
    if (window == nullptr) return nullptr;
    path_ = home_.Path() + "/show.quilProject";
    EXPECT_EQ(window->RequestProjectSave(String(path_.c_str()), false, false), 0);
    const bool saved = WaitForGui([&] {
      return QFileInfo(QString::fromStdString(path_)).size() > 0 && window->GetProgressDialog() != nullptr &&
             window->GetProgressDialog()->GetNumItems() == 0;
    });
    EXPECT_TRUE(saved) << TabLogs();
    return saved ? window : nullptr;
  }
  /// Opens the saved file and follows its row until it goes.
  SeenRow OpenAndFollow(OrvStandardWindow* window) {
    SeenRow seen;
    EXPECT_EQ(window->OpenProjectFile(String(path_.c_str()), 8), 0);
    ProgressBarDialog* dialog = window->GetProgressDialog();
    const uint64_t limitMillis = (dialog->GetDspTimeout() + dialog->GetTransferTimeout()) / 1000;
    EXPECT_TRUE(WaitForGui(
        [&] {
          if (dialog->GetNumItems() == 0) return true;
          for (int32_t id = 0; id < 1000; id++) {
            ProgressBarItem* row = dialog->GetItem(id);
            if (row == nullptr || !row->GetCaption().startsWith("Open Project from ")) continue;
            seen.statusWidgets = row->GetNumStatusWidgets();
            if (row->GetStatusPanel() == nullptr) continue;
            seen.labels.clear();
            for (QLabel* label : row->GetStatusPanel()->findChildren<QLabel*>()) {
              if (dynamic_cast<ProjectChecksumWidget*>(label) == nullptr) seen.labels.append(label->text());
            }
            // Confirmed as the row shows it: a status reads "Ready" only once the transfer
            // has ended (stale before), and by then the opened project's checksum is the
            // one expected. Before that the expected checksum may still be the old
            // project's, or none yet, which a DSP's old answer, or its silence, matches.
            bool ready = seen.statusWidgets > 0;
            for (uint32_t i = 0; i < seen.statusWidgets; i++) {
              ready = ready && row->IsDspConfirmed(i) && row->GetStatusWidget(i)->text() == "Ready";
            }
            seen.allReady = seen.allReady || ready;
          }
          return false;
        },
        int(limitMillis + 10000)));
    return seen;
  }

  std::string path_;
};

TEST_F(OpenProjectConfirmationTest, EveryConfiguredDspConfirmsAndNoWarningComes) {
  OrvStandardWindow* window = ConfiguredWindowWithSavedProject();
  ASSERT_NE(window, nullptr);
  const SeenRow seen = OpenAndFollow(window);
  EXPECT_GE(seen.statusWidgets, 2u) << "the configuration names DSPs beside the emulator";
  EXPECT_TRUE(seen.labels.contains("DSP #1 status:")) << seen.labels.join(", ").toStdString();
  EXPECT_TRUE(seen.labels.contains("Emulator status:"));
  EXPECT_TRUE(seen.allReady) << "every DSP of the configuration confirms the opened project";
  QMessageBox* box = NoAnswerBox();
  EXPECT_EQ(box, nullptr) << (box != nullptr ? box->text().toStdString() : "");
  delete box;
  Shot(window, 1, "opened");
}

TEST_F(OpenProjectConfirmationTest, DspsThatDoNotConfirmAreNamedInTheWarning) {
  OrvStandardWindow* window = ConfiguredWindowWithSavedProject();
  ASSERT_NE(window, nullptr);
  ProgressBarDialog* dialog = window->GetProgressDialog();
  dialog->SetTimeouts(dialog->GetTransferTimeout(), 5000000);
  QProcess* simulator = nullptr;
  for (DaemonControlWidget* tab : simframe_->Tabs()) {
    if (tab->GetDaemonKind() == kDaemonKindZarudoduvo) simulator = tab->CurrentProcess();
  }
  ASSERT_NE(simulator, nullptr);
  const pid_t pid = pid_t(simulator->processId());
  ASSERT_GT(pid, 0);
  // The frame's engine holds the old project and says nothing more.
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  const SeenRow seen = OpenAndFollow(window);
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  EXPECT_FALSE(seen.allReady);
  QMessageBox* box = NoAnswerBox();
  ASSERT_NE(box, nullptr) << "a DSP that does not confirm is a failure the user sees";
  const std::string text = box->text().toStdString();
  EXPECT_NE(text.find("Open Project from "), std::string::npos) << text;
  EXPECT_NE(text.find("DSP #1"), std::string::npos) << text;
  EXPECT_NE(text.find("did not confirm the new data within 5 seconds."), std::string::npos) << text;
  delete box;
}

TEST_F(OpenProjectConfirmationTest, SaveToFlashIsConfirmedAndTheFrameStoresTheProject) {
  StartSimframe();
  ASSERT_FALSE(HasFatalFailure());
  auto* window = Open<OrvStandardWindow>(MakeTypeCode("ovw2"));
  ASSERT_NE(window, nullptr);
  const QString project = QString::fromStdString(runtime_.Path()) + "/sonavo/instance-" +
                          QString::number(instance_) + "/flashfiles/sonavo_flash_1.bin";
  ASSERT_FALSE(QFileInfo::exists(project));
  window->SaveProjectToFlash();
  const QString said = "The cue server at 127.0.0.1:" + QString::number(ports_.cued) +
                       " sent the project to the frame's flash memory.";
  EXPECT_TRUE(WaitForGui([&] { return window->statusBar()->currentMessage().contains(said); }))
      << window->statusBar()->currentMessage().toStdString();
  EXPECT_TRUE(WaitForGui([&] { return QFileInfo(project).size() > 0; })) << project.toStdString();
  Shot(window, 1, "saved-to-flash");
}

}  // namespace
}  // namespace show_scenario
}  // namespace msgkit
