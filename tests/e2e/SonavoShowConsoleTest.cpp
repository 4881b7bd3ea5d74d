// SonavoShowConsoleTest.cpp — the programmed show played from a software transport module: Simframe's Tactora tab starts the console daemon, an auditioned externals entry names the module, its GO fires the cues, its display and Sonavo's transport window follow.
#include "e2e/SonavoShowScenarioSupport.h"
#include "db/SysexEntry.h"
#include "db/SysexSubcueData.h"
#include "editors/SysexEntryItem.h"
#include "editors/SysexSubcueEditor.h"
#include "editors/script/TemplateEngine.h"
#include "simframe/FakeLCDButtonWidget.h"
#include "simframe/FakeTextWidget.h"
#include "simframe/FakeTransporter.h"
#include "support/TKUDPSession.h"
#include "windows/frame/FrameControlWindow.h"

#include <QApplication>
#include <QImage>
#include <QPainter>


namespace msgkit {
namespace {

using namespace show_scenario;
using msgkit_test::WaitForGui;

// The transport module at 10.0.0.1: its port is 29000 + 100 x instance + 1.
constexpr uint32_t kModuleAddress = 0x0A000001;
constexpr uint8_t kTransporterType = 2;
// The device byte for every card.
constexpr uint8_t kAllDevices = 0x3F;
constexpr uint16_t kActiveDisplay = FakeTransporter::kActiveCueDisplayId;
constexpr uint16_t kStandbyDisplay = FakeTransporter::kSecondCueDisplayId;
// GO's LED while it takes presses: 0xCC, green.
const QColor kGoLit(100, 250, 100);

std::vector<uint16_t> ModulePortOf(uint32_t instance) {
  return {TKUDPSession::GetModulePort(int32_t(instance), kModuleAddress)};
}

// The console control sysex that hands module data of type 2 (the module's layout) to
// the transport logic of the module at `address`: the fader on page group 0, then only
// the settings record (player offset 0, page group 0, STOP stops every player, the
// fader label's defaults kept, entry numbers shown); the logic then follows player 1.
frame_link_test::Bytes TransportLayoutSysex(uint32_t address) {
  frame_link_test::Bytes sysex{0x1F, 0x7E, 0x32, kAllDevices, 2, kTransporterType};
  char target[16];
  snprintf(target, sizeof(target), "%03u%03u%03u%03u", unsigned(address >> 24), unsigned((address >> 16) & 0xFF),
           unsigned((address >> 8) & 0xFF), unsigned(address & 0xFF));
  for (const char* c = target; *c != '\0'; ++c) sysex.push_back(uint8_t(*c));
  sysex.push_back(0);  // the fader's page group
  frame_link_test::Bytes settings(48, 0);
  settings[0] = 125;
  settings[3] = 1;  // stop all
  for (size_t i = 0; i < 6; ++i) settings[41 + i] = uint8_t(" MUTE "[i]);
  settings[47] = 1;  // entry numbers
  sysex.insert(sysex.end(), settings.begin(), settings.end());
  return sysex;
}

// The show of the scenario played from a software transport module beside the windows.
class SonavoShowConsoleTest : public SonavoShowScenarioTest {
 protected:
  // An instance whose module port is free too (it lies among the outgoing ports).
  SonavoShowConsoleTest() { reservation_ = simframe_instance::ReserveFreeInstance(&ModulePortOf); }

  void SetUp() override {
    SonavoShowScenarioTest::SetUp();
    // Sonavo finds its templates beside its program; this program lives in <build>/tests.
    SetTemplatesFolderPath(String((frame_link_test::BuildFolder() + "/bin/templates").c_str()));
  }
  void TearDown() override {
    module_.reset();
    SonavoShowScenarioTest::TearDown();
    SetTemplatesFolderPath(String());
  }

  /// The transport module's window in this process, listening on its port.
  void OpenModule() {
    module_ = std::make_unique<FakeTransporter>();
    ASSERT_EQ(module_->SetUpNetworking(uint16_t(instance_), kModuleAddress, String()), 0)
        << "port " << TKUDPSession::GetModulePort(int32_t(instance_), kModuleAddress);
    module_->show();
    module_->activateWindow();
    (void)QTest::qWaitForWindowActive(module_.get());
    QEvent deactivate(QEvent::WindowDeactivate);  // the activation is long past: clicks go through
    QApplication::sendEvent(module_.get(), &deactivate);
  }
  /// Starts the console daemon from Simframe's Tactora tab, with the software modules.
  void StartConsoleDaemon() {
    auto* tab = dynamic_cast<TactoraDaemonControlWidget*>(simframe_->Tabs()[4]);
    ASSERT_NE(tab, nullptr);
    simframe_->TabWidget()->setCurrentIndex(4);
    ASSERT_EQ(tab->ModeBox()->currentText(), "Use Software-Only Tactora Emulators");
    ASSERT_FALSE(tab->IsDaemonRunning());
    tab->RestartButton()->click();
    ASSERT_TRUE(WaitForGui([&] { return tab->StatusLabel()->text() == "Status: Running"; }))
        << tab->StatusLabel()->text().toStdString();
  }
  /// The frame names the transport module to the console daemon: an externals entry that
  /// holds the module's layout on the Cubrelay port of every card is auditioned from a
  /// window, as the externals editor does; the mixer daemon hands it to the simulated
  /// engine, which sends it out on its link, and the hub passes it to the console daemon.
  /// Auditioned again until the daemon (which first connects to the mixer and the cue
  /// server) has reached the module.
  void NameModuleFromTheFrame(OrvStandardWindow* window) {
    SysexEntryRef entry(new SysexEntry);
    entry->SetType("Tactora");
    entry->SetCommand("Transport Layout");
    entry->SetFrame(SysexEntry::kFrameAllTargets);
    entry->SetPort(SysexEntry::kPortCubrelay);
    for (uint8_t b : frame_link_test::Frame(TransportLayoutSysex(kModuleAddress))) {
      ASSERT_EQ(entry->GetData().AppendItem(b), 0);
    }
    SysexSubcueData data;
    ASSERT_EQ(data.GetEntries().AppendItem(entry), 0);
    bool reached = false;
    for (int attempt = 0; attempt < 10 && !reached; ++attempt) {
      MessageRef audition = ObtainMessageFromPool(MakeTypeCode("ovtG"));
      MessageRef ssd = ObtainMessageFromPool(0);
      ASSERT_TRUE(audition && ssd);
      ASSERT_EQ(data.SaveToMessage(*ssd), 0);
      ASSERT_EQ(audition->AppendMessage("ssd", ssd), 0);
      ASSERT_EQ(window->GetMixerGateway().SendMessageToServer(audition, nullptr), 0);
      reached = WaitForGui([&] { return module_->IsConnected(); }, 4000);
    }
    ASSERT_TRUE(reached) << TabLogs();
  }
  /// The same from Sonavo's windows alone: in the Frame Control window an entry is added,
  /// the Tactora Transport Layout template picked from its Type menu (its module address
  /// is the module's, 10.0.0.1, by default), and Recall Selected auditions it, pressed
  /// again while the module has not been reached.
  void NameModuleFromFrameControl() {
    auto* control = Open<FrameControlWindow>(MakeTypeCode("ovwL"));
    ASSERT_NE(control, nullptr);
    // The Windows menu opens a window from the (here empty) saved state of its type.
    Message state(MakeTypeCode("ovwL"));
    ASSERT_EQ(state.AppendString("server", ServerText()), 0);
    ASSERT_EQ(state.AppendBool("connected", true), 0);
    uint32_t mode = 0;
    ASSERT_EQ(control->RestoreState(state, mode), 0);
    control->resize(1000, 700);
    SysexSubcueEditor* editor = nullptr;
    ASSERT_TRUE(WaitForGui([&] {
      editor = dynamic_cast<SysexSubcueEditor*>(control->GetEditorHost()->GetCurrentEditor());
      return editor != nullptr && control->IsMixerConnected();
    })) << "the Frame Control window shows no externals editor";
    ASSERT_TRUE(WaitForGui([&] { return editor->GetAddButton()->isEnabled(); })) << "Add Entry stays off";
    editor->GetAddButton()->click();
    ASSERT_EQ(editor->GetRows().size(), 1u);
    int tactora = -1;
    for (uint32_t i = 0; const String* category = GetTemplatesTable().GetKeyAt(i); ++i) {
      if (*category == "Tactora") tactora = int(i);
    }
    ASSERT_GE(tactora, 0) << "no Tactora templates in the Type menu";
    editor->ChooseMenuItem(int(SysexEntryColumn::kType), 0, tactora);
    SysexEntryItem* row = editor->GetRows().front();
    EXPECT_STREQ(row->GetEntry().GetCommand().Cstr(), "Transport Layout");
    EXPECT_STREQ(editor->GetBuiltTemplate().Cstr(), "Transport Layout");
    auto* address = editor->GetTemplateWidget()->findChild<QLineEdit*>("py_module");
    ASSERT_NE(address, nullptr) << "the template shows no module address";
    EXPECT_EQ(address->text(), "10.0.0.1");
    const frame_link_test::Bytes expected = frame_link_test::Frame(TransportLayoutSysex(kModuleAddress));
    frame_link_test::Bytes bytes;
    for (uint32_t i = 0; i < row->GetEntry().GetData().GetNumItems(); ++i) bytes.push_back(row->GetEntry().GetData()[i]);
    EXPECT_EQ(bytes, expected) << frame_link_test::Hex(bytes);
    Shot(control, 49, "frame-control-layout");
    row->setSelected(true);
    bool reached = false;
    for (int attempt = 0; attempt < 10 && !reached; ++attempt) {
      ASSERT_TRUE(editor->GetRecallButton()->isEnabled());
      editor->GetRecallButton()->click();
      reached = WaitForGui([&] { return module_->IsConnected(); }, 4000);
    }
    ASSERT_TRUE(reached) << TabLogs();
  }
  FakeLCDButtonWidget* GoKey() const {
    return dynamic_cast<FakeLCDButtonWidget*>(module_->GetSubscriberOf(FakeTransporter::kFirstRowLCDId + 4));
  }
  FakeTextWidget* Display(uint16_t id) const { return dynamic_cast<FakeTextWidget*>(module_->GetSubscriberOf(id)); }
  /// The line the module's cue display `id` shows.
  std::string Line(uint16_t id) const {
    FakeTextWidget* display = Display(id);
    if (display == nullptr) return "(no display)";
    const ControlPointValue& value = display->GetRawValue();
    return value.GetType() == kValueTypeString ? value.GetString() : "";
  }
  /// Waits until the module's cue display `id` names cue `name`.
  bool WaitUntilShown(uint16_t id, const char* name) const {
    return WaitForGui([&] { return Line(id).find(name) != std::string::npos; });
  }
  /// The module's window beside the transport window, in one picture.
  void ShotBeside(QWidget* transport, int number, const char* step) {
    QCoreApplication::processEvents();
    const QPixmap left = module_->grab();
    const QPixmap right = transport->grab();
    QPixmap both(left.width() + right.width(), std::max(left.height(), right.height()));
    both.fill(Qt::black);
    QPainter painter(&both);
    painter.drawPixmap(0, 0, left);
    painter.drawPixmap(left.width(), 0, right);
    painter.end();
    const QString path = shots_ + QString("/%1-%2.png").arg(number, 2, 10, QChar('0')).arg(step);
    EXPECT_TRUE(both.save(path)) << path.toStdString();
  }

  std::unique_ptr<FakeTransporter> module_;
};

// The show programmed from the windows, the module named by an auditioned externals entry
// (no client of ours on the frame link), then the module's GO pressed twice: the
// independent client hears each cue's level, the module's active cue display names the
// playing cue, and Sonavo's transport window shows it too.
TEST_F(SonavoShowConsoleTest, TheModulesGoPlaysTheNextCueAndItsDisplayAndTheTransportFollow) {
  MastersWindow* inputs = nullptr;
  std::vector<float> levels;
  ASSERT_NO_FATAL_FAILURE(StartAndProgram(&inputs, &levels));
  DragFirstFaderTo(inputs, 0.9);  // where none of the cues has it
  // The transport window puts the project's list on player 1, which the module follows.
  TransportWindow* transport = OpenTransport();
  ASSERT_NE(transport, nullptr);
  TransportRow* row = transport->GetView()->GetRow(0);

  ASSERT_NO_FATAL_FAILURE(OpenModule());
  ASSERT_NO_FATAL_FAILURE(StartConsoleDaemon());
  ASSERT_NO_FATAL_FAILURE(NameModuleFromTheFrame(transport));
  FakeLCDButtonWidget* go = GoKey();
  ASSERT_NE(go, nullptr);
  ASSERT_NE(Display(kActiveDisplay), nullptr);
  // The standby display names the list's first cue.
  EXPECT_TRUE(WaitUntilShown(kStandbyDisplay, kShow[0].name)) << "standby shows [" << Line(kStandbyDisplay) << "]";
  // GO lights once the module's logic follows the player and its list.
  ASSERT_TRUE(WaitForGui([&] { return go->GetCurrentColor() == kGoLit; })) << TabLogs();
  ShotBeside(transport, 50, "console-ready");

  IndependentLevelWatcher watcher(ports_.ravozo);
  ASSERT_TRUE(watcher.Subscribe());
  int64_t pressedAt = 0;
  QImage shown = Display(kActiveDisplay)->grab().toImage();
  for (size_t press = 0; press < 2; ++press) {
    SCOPED_TRACE(kShow[press].name);
    // A key pressed again within the console's debounce time (100 ms) is a bounce; a
    // hand presses GO again no sooner than a quarter of a second.
    (void)WaitForGui([&] { return frame_link_test::NowMillis() - pressedAt >= 250; }, 1000);
    QTest::mouseClick(go, Qt::LeftButton);
    pressedAt = frame_link_test::NowMillis();
    EXPECT_TRUE(watcher.WaitForLevel(levels[press])) << "heard " << watcher.Last() << ", cue's level " << levels[press];
    EXPECT_TRUE(WaitUntilShown(kActiveDisplay, kShow[press].name)) << "active shows [" << Line(kActiveDisplay) << "]";
    EXPECT_TRUE(WaitForGui([&] { return row->GetActiveDisplay()->text().contains(kShow[press].name); }))
        << row->GetActiveDisplay()->text().toStdString();
    EXPECT_TRUE(WaitUntilShown(kStandbyDisplay, kShow[press + 1].name))
        << "standby shows [" << Line(kStandbyDisplay) << "]";
    // What the display paints follows its text.
    const QImage painted = Display(kActiveDisplay)->grab().toImage();
    EXPECT_NE(painted, shown);
    shown = painted;
    ShotBeside(transport, 51 + int(press), (std::string("console-go-") + kShow[press].name).c_str());
  }
}

// README step 4 from Sonavo's windows alone: the module is named by a Transport Layout
// entry made and auditioned in the Frame Control window; the module's GO then plays the
// next cue and the display names it.
TEST_F(SonavoShowConsoleTest, AModuleNamedFromFrameControlPlaysTheNextCue) {
  MastersWindow* inputs = nullptr;
  std::vector<float> levels;
  ASSERT_NO_FATAL_FAILURE(StartAndProgram(&inputs, &levels));
  DragFirstFaderTo(inputs, 0.9);
  TransportWindow* transport = OpenTransport();
  ASSERT_NE(transport, nullptr);
  ASSERT_NO_FATAL_FAILURE(OpenModule());
  ASSERT_NO_FATAL_FAILURE(StartConsoleDaemon());
  ASSERT_NO_FATAL_FAILURE(NameModuleFromFrameControl());
  FakeLCDButtonWidget* go = GoKey();
  ASSERT_NE(go, nullptr);
  ASSERT_TRUE(WaitForGui([&] { return go->GetCurrentColor() == kGoLit; })) << TabLogs();
  IndependentLevelWatcher watcher(ports_.ravozo);
  ASSERT_TRUE(watcher.Subscribe());
  QTest::mouseClick(go, Qt::LeftButton);
  EXPECT_TRUE(watcher.WaitForLevel(levels[0])) << "heard " << watcher.Last() << ", cue's level " << levels[0];
  EXPECT_TRUE(WaitUntilShown(kActiveDisplay, kShow[0].name)) << "active shows [" << Line(kActiveDisplay) << "]";
  ShotBeside(transport, 55, "console-go-from-frame-control");
}

}  // namespace
}  // namespace msgkit
