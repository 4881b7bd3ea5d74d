// SonavoShowFlashTest.cpp — the programmed show saved from Sonavo's Projects menu to a file and to the frame's flash, then brought back by a flash boot and by opening the file.
#include "db/OrvCue.h"
#include "e2e/SonavoShowScenarioSupport.h"
#include "msgkit/zlib/ZLibUtilityFunctions.h"
#include "platform/PrivateFolder.h"
#include "qtsupport/OrvFileDialog.h"
#include "util/SettingsStore.h"
#include "windows/config/BCFFDialog.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

#include <unistd.h>

namespace msgkit {
namespace {

using namespace show_scenario;
using msgkit_test::WaitForGui;

const QStringList kShowCueNames = {"Intro", "Outro", "Verse"};  // sorted

// The names of the cues a saved project holds, sorted, each read by the show database's cue class.
QStringList ProjectCueNames(const Message& project) {
  QStringList names;
  MessageRef kids, cues, cueKids;
  if (project.ReadMessage("kids", kids) != 0 || kids->ReadMessage("cues", cues) != 0 ||
      cues->ReadMessage("kids", cueKids) != 0) {
    return names;
  }
  MessageFieldIterator it = cueKids->IterateFieldNames(kMessageTypeCode);
  while (const String* id = it.NextName()) {
    MessageRef node, data;
    OrvCue cue;
    if (cueKids->ReadMessage(*id, node) == 0 && node->ReadMessage("data", data) == 0 && cue.SetFromMessage(*data) == 0) {
      names << QString::fromUtf8(cue.GetName().Cstr());
    }
  }
  names.sort();
  return names;
}

// The project of a project file, with the cue names it holds; empty names when unreadable.
QStringList ProjectFileCueNames(const QString& path) {
  Message file;
  MessageRef project;
  if (LoadMessageFromFile(path.toLocal8Bit().constData(), file) != 0 || file.what != MakeTypeCode("qprj") ||
      file.ReadMessage("project", project) != 0) {
    return {};
  }
  return ProjectCueNames(*project);
}

// The project the frame keeps in its flash file `path`, as the cue server uploaded it.
QStringList FlashFileCueNames(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  MessageRef packed = GetMessageFromPool();
  if (!packed || packed->Unflatten(reinterpret_cast<const uint8_t*>(bytes.constData()), uint32_t(bytes.size())) != 0) {
    return {};
  }
  MessageRef project = DecompressMessage(packed);
  if (!project || project->what != MakeTypeCode("CueJ")) return {};
  return ProjectCueNames(*project);
}

QPushButton* DialogButton(QWidget* dialog, QDialogButtonBox::StandardButton which) {
  for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
    if (QPushButton* button = box->button(which)) return button;
  }
  return nullptr;
}

/// The show scenario's restart, with the project saved from the Projects menu: to the
/// frame's flash with a boot script that boots it, and to a project file.
class SonavoShowFlashTest : public SonavoShowScenarioTest {
 protected:
  void SetUp() override {
    SonavoShowScenarioTest::SetUp();
    char folder[4096];
    ASSERT_EQ(platform::PrivateInstanceFolder(instance_, folder, sizeof(folder)), 0);
    instanceFolder_ = folder;
    showFile_ = QString::fromStdString(home_.Path()) + "/Show.quilProject";
  }
  [[nodiscard]] std::string FlashFile(int id) const {
    return instanceFolder_ + "/flashfiles/sonavo_flash_" + std::to_string(id) + ".bin";
  }
  template <class Window>
  Window* OpenWindowOf() const {
    for (const QPointer<OrvStandardWindow>& window : windows_) {
      if (auto* found = dynamic_cast<Window*>(window.data())) return found;
    }
    return nullptr;
  }
  /// Chooses a Projects menu item of `window` as a person does, once it is enabled (the
  /// privileged ones after the cue server has answered the window's access ping).
  static void ChooseProjectsItem(OrvStandardWindow* window, const char* text) {
    QAction* action = window->FindMenuAction(window->GetProjectsMenu(), text);
    ASSERT_NE(action, nullptr) << text;
    ASSERT_TRUE(WaitForGui([&] { return action->isEnabled(); })) << text;
    action->trigger();
  }
  /// Goes to the show file's folder in the project dialog `entry`, types `fileName` into
  /// its file name field and presses the button `which`.
  void AnswerFileDialog(OrvStandardWindow* window, int32_t entry, QDialogButtonBox::StandardButton which,
                        const QString& fileName, int shot, const char* step) {
    OrvFileDialog* dialog = window->GetProjectFileDialog(entry);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitForGui([&] { return dialog->isVisible(); }));
    dialog->setDirectory(QFileInfo(showFile_).absolutePath());
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    // The folder's change is taken up after this turn of the event loop; it may fill the
    // field with the folder's recent choice, which the typing replaces, as a person's would.
    QCoreApplication::processEvents();
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, fileName);
    ASSERT_EQ(name->text(), fileName);
    QPushButton* button = DialogButton(dialog, which);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(WaitForGui([&] { return button->isEnabled(); })) << fileName.toStdString();
    Shot(dialog, shot, step);
    button->click();
    EXPECT_TRUE(WaitForGui([&] { return !dialog->isVisible(); })) << "the dialog stays open";
  }
  /// Saves the project through "Save Project As…" to the show file.
  void SaveToFile(OrvStandardWindow* window, int shot) {
    ASSERT_NO_FATAL_FAILURE(ChooseProjectsItem(window, "Save Project As"));
    ASSERT_NO_FATAL_FAILURE(AnswerFileDialog(window, 5, QDialogButtonBox::Save, "Show", shot, "save-as"));
    ASSERT_TRUE(WaitForGui([&] { return QFile::exists(showFile_); }, 20000)) << showFile_.toStdString();
    EXPECT_TRUE(WaitForGui([&] { return ProjectFileCueNames(showFile_) == kShowCueNames; }))
        << ProjectFileCueNames(showFile_).join(",").toStdString();
  }
  /// Quits Sonavo, closes the Simframe window (which stops every daemon), takes away the
  /// cue server's kept project (and the frame's flash with `clearFlash`), and opens the
  /// Simframe window again.
  void RestartWithoutKeptProject(bool clearFlash) {
    QuitSonavo();
    // Sonavo's connections end on their I/O threads: the cue server may still count one
    // when the window asks about connected clients, and a person closing Simframe says Yes.
    QTimer answerer;
    QObject::connect(&answerer, &QTimer::timeout, simframe_.get(), [] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible() && box->windowTitle() == "Simframe Warning") {
          box->button(QMessageBox::Yes)->click();
        }
      }
    });
    answerer.start(50);
    simframe_->close();
    ASSERT_TRUE(WaitForGui([&] { return AllStopped(); }, 30000)) << TabLogs();
    answerer.stop();
    simframe_.reset();
    const std::string kept = instanceFolder_ + "/cued-project.qprj";
    ASSERT_EQ(access(kept.c_str(), F_OK), 0) << kept << ": the cue server kept no project to take away";
    ASSERT_EQ(unlink(kept.c_str()), 0) << kept;
    if (clearFlash) {
      for (int id : {0, 1}) (void)unlink(FlashFile(id).c_str());
    }
    ASSERT_NO_FATAL_FAILURE(StartSimframe());
  }
  /// The cue list window on the project's list, once it shows the three cues. A project
  /// that arrives whole (booted, opened) replaces the list the window was viewing, which
  /// leaves it viewing none: the list is chosen again then, as a person would.
  CueListWindow* OpenShowCueList(int shot, const char* step) {
    CueListWindow* list = OpenCueList();
    return list != nullptr && WaitForShowCues(list, shot, step) ? list : nullptr;
  }
  bool WaitForShowCues(CueListWindow* list, int shot, const char* step) {
    OrvChooserWidget* chooser = list->GetChooser();
    const bool three = WaitForGui([&] {
      if (chooser->GetSelectedObjectId() < 0 && chooser->count() >= 2) {
        chooser->setCurrentIndex(chooser->count() - 1);
        Q_EMIT chooser->activated(chooser->count() - 1);
      }
      return CueNames(list).size() == 3;
    }, 30000);
    Shot(list, shot, step);
    EXPECT_TRUE(three) << CueNames(list).join(",").toStdString() << TabLogs();
    EXPECT_EQ(CueNames(list), QStringList({"Intro", "Verse", "Outro"}));
    return three;
  }
  /// Input 1 moved away from every cue's level, then one GO from a transport window
  /// opened afresh: the independent client hears the first cue's level.
  void PlayFirstGo(const std::vector<float>& levels, int shot) {
    MastersWindow* inputs = OpenInputs();
    ASSERT_NE(inputs, nullptr);
    DragFirstFaderTo(inputs, 0.9);
    TransportWindow* transport = OpenTransport();
    ASSERT_NE(transport, nullptr);
    IndependentLevelWatcher watcher(ports_.ravozo);
    ASSERT_TRUE(watcher.Subscribe());
    ASSERT_NO_FATAL_FAILURE(Go(transport->GetView()->GetRow(0), watcher, levels[0]));
    Shot(transport, shot, "go-Intro");
  }
  /// Waits until the cue server's tab logs `line`.
  bool WaitForCueServerLog(const char* line) {
    return WaitForGui([&] { return !simframe_->Tabs()[0]->LogLines().filter(line).isEmpty(); }, 30000);
  }

  std::string instanceFolder_;
  QString showFile_;
};

// Saved to a file and to the frame's flash with "Auto Start Project in Flash"; the
// instance restarted with the cue server's kept project gone, so only the flash can bring
// the show back: the cue server boots it from flash and the same three GOs give the same
// levels.
TEST_F(SonavoShowFlashTest, AShowSavedToFlashBootsFromItAfterARestartWithoutTheKeptProject) {
  MastersWindow* inputs = nullptr;
  std::vector<float> levels;
  ASSERT_NO_FATAL_FAILURE(StartAndProgram(&inputs, &levels));
  CueListWindow* list = OpenShowCueList(5, "cuelist");
  ASSERT_NE(list, nullptr);
  ASSERT_NO_FATAL_FAILURE(SaveToFile(list, 6));

  ASSERT_NO_FATAL_FAILURE(ChooseProjectsItem(list, "Save Project To Flash"));
  ASSERT_TRUE(WaitForGui([&] { return FlashFileCueNames(FlashFile(1)) == kShowCueNames; }, 20000))
      << FlashFile(1) << " holds " << FlashFileCueNames(FlashFile(1)).join(",").toStdString() << TabLogs();

  // The boot instructions, from the configuration window's auto-start dialog.
  auto* config = OpenWindowOf<ZebConfigWindow>();
  ASSERT_NE(config, nullptr);
  QAction* autoStart = config->GetCommandAction(ZebConfigCommand::kAutoStart);
  ASSERT_TRUE(autoStart->isEnabled());
  autoStart->trigger();
  BCFFDialog* boot = config->GetBCFFDialog();
  ASSERT_NE(boot, nullptr);
  ASSERT_TRUE(WaitForGui([&] { return boot->isVisible() && boot->GetSaveButton()->isEnabled(); }));
  ASSERT_TRUE(Choose(boot->GetStartBox(), "Auto Start Project in Flash"));
  Shot(boot, 7, "auto-start");
  boot->GetSaveButton()->click();
  ASSERT_TRUE(WaitForGui([&] { return access(FlashFile(0).c_str(), R_OK) == 0; }, 20000)) << FlashFile(0) << TabLogs();
  boot->GetCancelButton()->click();
  EXPECT_FALSE(boot->isVisible());

  ASSERT_NO_FATAL_FAILURE(RestartWithoutKeptProject(false));
  Shot(simframe_.get(), 30, "restarted");
  ASSERT_TRUE(WaitForCueServerLog("Retrieved Project File from the local DSP's FLASH memory")) << TabLogs();
  list = OpenShowCueList(31, "booted-cuelist");
  ASSERT_NE(list, nullptr);
  inputs = OpenInputs();
  ASSERT_NE(inputs, nullptr);
  DragFirstFaderTo(inputs, 0.9);
  ASSERT_NO_FATAL_FAILURE(PlayThreeGos(levels, 32));
}

// Saved to a file, then opened from it through "Open Project…" into a fresh instance
// (neither a kept project nor a flash): the cue list shows the three cues and a GO
// plays the first one's level.
TEST_F(SonavoShowFlashTest, AShowSavedToAFileOpensIntoAFreshInstanceAndPlays) {
  MastersWindow* inputs = nullptr;
  std::vector<float> levels;
  ASSERT_NO_FATAL_FAILURE(StartAndProgram(&inputs, &levels));
  CueListWindow* list = OpenShowCueList(5, "cuelist");
  ASSERT_NE(list, nullptr);
  ASSERT_NO_FATAL_FAILURE(SaveToFile(list, 6));

  ASSERT_NO_FATAL_FAILURE(RestartWithoutKeptProject(true));
  auto* transport = Open<TransportWindow>(MakeTypeCode("ovwD"));
  ASSERT_NE(transport, nullptr);
  ASSERT_NO_FATAL_FAILURE(ChooseProjectsItem(transport, "Open Project"));
  ASSERT_NO_FATAL_FAILURE(AnswerFileDialog(transport, 3, QDialogButtonBox::Open, QFileInfo(showFile_).fileName(), 30, "open"));
  ASSERT_NE(OpenShowCueList(31, "opened-cuelist"), nullptr);
  ASSERT_NO_FATAL_FAILURE(PlayFirstGo(levels, 32));
}

// The show saved to the frame's flash, then the project cleared from the Projects menu:
// "Open Project From Flash" brings the three cues back and a GO plays the first one.
TEST_F(SonavoShowFlashTest, AClearedProjectComesBackFromTheFlash) {
  MastersWindow* inputs = nullptr;
  std::vector<float> levels;
  ASSERT_NO_FATAL_FAILURE(StartAndProgram(&inputs, &levels));
  CueListWindow* list = OpenShowCueList(5, "cuelist");
  ASSERT_NE(list, nullptr);
  ASSERT_NO_FATAL_FAILURE(ChooseProjectsItem(list, "Save Project To Flash"));
  ASSERT_TRUE(WaitForGui([&] { return FlashFileCueNames(FlashFile(1)) == kShowCueNames; }, 20000)) << TabLogs();

  ASSERT_NO_FATAL_FAILURE(ChooseProjectsItem(list, "Clear Project"));
  QMessageBox* warning = nullptr;
  ASSERT_TRUE(WaitForGui([&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (box != nullptr && box->isVisible() && box->windowTitle() == "Clear Project Warning") warning = box;
    }
    return warning != nullptr;
  }));
  Shot(warning, 6, "clear-warning");
  warning->button(QMessageBox::Yes)->click();
  ASSERT_TRUE(WaitForGui([&] { return CueNames(list).isEmpty(); })) << CueNames(list).join(",").toStdString();
  Shot(list, 7, "cleared");

  ASSERT_NO_FATAL_FAILURE(ChooseProjectsItem(list, "Open Project From Flash"));
  ASSERT_TRUE(WaitForCueServerLog("Retrieved Project File from the local DSP's FLASH memory")) << TabLogs();
  ASSERT_TRUE(WaitForShowCues(list, 8, "from-flash"));
  ASSERT_NO_FATAL_FAILURE(PlayFirstGo(levels, 9));
}

}  // namespace
}  // namespace msgkit
