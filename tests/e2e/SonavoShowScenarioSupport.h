// SonavoShowScenarioSupport.h — the show scenario's fixture: Simframe's window on a reserved instance, Sonavo's windows from the program's factory, an independent mixer client on input 1.
#pragma once
#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "controlpoints/IControlPointValueSubscriber.h"
#include "controlpoints/ListAddressSet.h"
#include "db/OrvCueEntry.h"
#include "e2e/ModalBoxWatcher.h"
#include "e2e/SimframeInstanceSupport.h"
#include "editors/AddressSetItem.h"
#include "editors/MixerParameterSubcueEditor.h"
#include "editors/SubcueEditorWidget.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvListWidget.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowLaunch.h"
#include "qtsupport/WindowTypes.h"
#include "shell/WindowFactory.h"
#include "simframe/DaemonControlWidget.h"
#include "simframe/FakeZebWindow.h"
#include "simframe/SimframeWindowMain.h"
#include "support/ScopedRuntimeFolder.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/MixerChainTestSupport.h"
#include "widgets/OrvFader.h"
#include "widgets/OrvChooserWidget.h"
#include "widgets/OrvComboBox.h"
#include "widgets/OrvLineEdit.h"
#include "widgets/OrvPagerWidget.h"
#include "windows/config/ZebConfigWindow.h"
#include "windows/cues/CaptureWindow.h"
#include "windows/cues/CueListEntryTableWidget.h"
#include "windows/cues/CueListWindow.h"
#include "windows/cues/SubcueCategory.h"
#include "windows/cues/SubcueLibraryTableWidget.h"
#include "windows/cues/SubcueEntryTableWidget.h"
#include "windows/cues/SubcueLibraryWindow.h"
#include "windows/cues/SubcueTypeItem.h"
#include "windows/cues/TimeLeftButton.h"
#include "windows/cues/TransportRow.h"
#include "windows/cues/TransportView.h"
#include "windows/cues/TransportWindow.h"
#include "windows/frame/ZebConfigDisplay.h"
#include "windows/frame/ZebFrameListItem.h"
#include "windows/mixing/MastersColumn.h"
#include "windows/mixing/MastersView.h"
#include "windows/mixing/MastersWindow.h"
#include "windows/standard/OrvStandardWindow.h"
#include "zebcpxd/InstanceReadyMarker.h"
#include "zebcpxd/SimframeRoles.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QPixmap>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace msgkit {
namespace show_scenario {

using msgkit_test::WaitForGui;

// Input 1 of the frame, as the mixer addresses it.
inline const ControlPointAddress kInputOneLevel{component::kInput, component::kLevel, 0};

/// A connection of its own to the mixer daemon, with the gateway chain a window uses.
struct IndependentMixerChain {
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  OrvMessageTransceiverHandler connection_;
  msgkit_test::HandlerTransmitter transmitter_{connection_};
  CompleteControlPointValueUpdateGateway chain_{nullptr, &transmitter_, 0, 100};
};

/// A mixer client apart from every window: it subscribes to input 1's level and keeps
/// each value it hears, with the time.
class IndependentLevelWatcher : private IndependentMixerChain, public IControlPointValueSubscriber {
 public:
  struct Heard {
    int64_t atMillis;
    float level;
  };
  explicit IndependentLevelWatcher(uint16_t mixerPort) : IControlPointValueSubscriber(&chain_) {
    connected_ = msgkit_test::ConnectChain(connection_, pool_, chain_, mixerPort, linked_);
  }
  ~IndependentLevelWatcher() override { (void)chain_.RemoveAllMixerSubscriptions(this); }
  IndependentLevelWatcher(const IndependentLevelWatcher&) = delete;
  IndependentLevelWatcher& operator=(const IndependentLevelWatcher&) = delete;

  [[nodiscard]] bool Subscribe() {
    if (!connected_ || !WaitForGui([&] { return linked_; })) return false;
    Ref<ListAddressSet> points(NewObject<ListAddressSet>());
    if (points->GetAddresses().AppendItem(kInputOneLevel) != 0) return false;
    return chain_.AddMixerSubscription(*points, this) == 0;
  }
  void ControlPointValueUpdated(const ControlPointAddress& address, const ControlPointValue& value) override {
    if (address != kInputOneLevel || value.GetType() != kValueTypeFloat) return;
    heard_.push_back({frame_link_test::NowMillis(), value.GetFloat()});
  }
  [[nodiscard]] const std::vector<Heard>& HeardValues() const { return heard_; }
  [[nodiscard]] bool Has() const { return !heard_.empty(); }
  [[nodiscard]] float Last() const { return heard_.empty() ? NAN : heard_.back().level; }
  /// Waits until the last level heard (dB) lies within `tolerance` of `level`; the engine
  /// keeps levels in steps of its own, a few hundredths of a dB apart.
  bool WaitForLevel(float level, float tolerance = 0.1f) {
    return WaitForGui([&] { return Has() && std::fabs(Last() - level) <= tolerance; });
  }

 private:
  bool connected_ = false;
  bool linked_ = false;
  std::vector<Heard> heard_;
};

/// One reserved instance run from Simframe's window in this process, and Sonavo's
/// windows opened through the program's window factory and connected to it by its
/// server text, as Select Server connects them. A screenshot of the window each step
/// looks at goes to <build>/artifacts/show-scenario.
class SonavoShowScenarioTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_NE(reservation_.Instance(), 0u) << "no instance has all its ports free";
    ASSERT_EQ(home_.Create("sonavo-show", "HOME"), 0);
    instance_ = reservation_.Instance();
    ports_ = PortsForInstance(instance_);
    SetAddressProtocolTranslator(&translator_);
    SetWindowFactory(&CreateWindowOfType);
    shots_ = QString::fromStdString(frame_link_test::BuildFolder()) + "/artifacts/show-scenario/" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(QDir().mkpath(shots_));
    modalWatch_ = std::make_unique<msgkit_test::ModalBoxWatcher>();
  }
  void TearDown() override {
    // The watcher stays until the end: closing the windows and stopping the instance may ask too.
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
      if (*it != nullptr) (*it)->DisconnectFromServers();
      delete it->data();
    }
    windows_.clear();
    if (simframe_ != nullptr) {
      simframe_->ShutDownNow();
      (void)WaitForGui([this] { return AllStopped(); }, 30000);
      simframe_.reset();
    }
    modalWatch_.reset();
    SetWindowFactory(nullptr);
    SetAddressProtocolTranslator(nullptr);
  }

  // ---- Start

  /// Opens Simframe's window, which starts the instance's daemons, and waits until the
  /// cue server says the simulator holds its project.
  void StartSimframe() {
    simframe_.reset(MakeSimframeWindow("Simframe", instance_, String(frame_link_test::SimframePath().c_str()),
                                       String("Simframe")));
    ASSERT_NE(simframe_, nullptr);
    simframe_->DetailsBox()->setChecked(true);  // the tabs, for the screenshots
    simframe_->show();
    const String marker = InstanceReadyMarkerPath(instance_);
    ASSERT_TRUE(WaitForGui([&] { return ReadInstanceReadyMarker(marker) != 0; }, 40000)) << TabLogs();
  }
  /// Answers with `button` each modal box whose text holds `text` while the test runs.
  void AnswerModalBoxes(const QString& text, QMessageBox::StandardButton button) {
    modalWatch_->Answer(text, button);
  }
  bool AllStopped() const {
    for (DaemonControlWidget* tab : simframe_->Tabs()) {
      if (tab->IsDaemonRunning() || tab->HasZombies()) return false;
    }
    return true;
  }
  std::string TabLogs() const {
    std::string text;
    if (simframe_ == nullptr) return text;
    for (DaemonControlWidget* tab : simframe_->Tabs()) text += tab->LogLines().join("\n").toStdString() + "\n";
    return text;
  }
  /// The server text that picks this instance in Select Server.
  [[nodiscard]] String ServerText() const { return String(("127.0.0.1:" + std::to_string(instance_)).c_str()); }

  /// A window of `type` from the program's factory, connected to the instance; null
  /// (test failed) when it did not connect to both servers.
  template <class Window>
  Window* Open(uint32_t type) {
    OrvWindow* made = CreateWindowOfType(Queue<String>(), type, kAllWindowTypesAllowed);
    auto* window = dynamic_cast<Window*>(made);
    EXPECT_NE(window, nullptr) << "type " << type;
    if (window == nullptr) {
      delete made;
      return nullptr;
    }
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    windows_.emplace_back(window);
    window->SetConnectionMaster(&pool_);
    window->SetHostDaemonPort(1);
    window->InitializeWindow();
    window->show();
    window->ConnectTo(ServerText());
    const bool up = WaitForGui([&] { return window->IsMixerConnected() && window->IsAutomationConnected(); });
    EXPECT_TRUE(up) << window->GetStatusText().toStdString() << TabLogs();
    return up ? window : nullptr;
  }
  /// Saves what `widget` shows as <number>-<step>.png in the test's own folder.
  void Shot(QWidget* widget, int number, const char* step) {
    QCoreApplication::processEvents();
    const QString path = shots_ + QString("/%1-%2.png").arg(number, 2, 10, QChar('0')).arg(step);
    EXPECT_TRUE(widget->grab().save(path)) << path.toStdString();
  }

  // ---- Configure

  /// Ticks frame 1 in the configuration window, fills it from the first template (its
  /// analog input card) and sends it; the mixer daemon then holds a configuration.
  void ConfigureFrame() {
    auto* config = Open<ZebConfigWindow>(kMixerConfigurationWindowType);
    ASSERT_NE(config, nullptr);
    config->SetModalAnswerer([this](QMessageBox& box) {
      questions_.push_back(box.text().toStdString());
      return int(QMessageBox::Cancel);
    });
    QListWidget* frames = config->GetFrameList();
    ASSERT_GT(frames->count(), 0);
    frames->setCurrentRow(0);
    frames->item(0)->setSelected(true);
    QAction* primary = nullptr;
    for (QAction* action : config->GetFrameTemplatesMenu()->actions()) {
      if (action->text().remove('&') == "Primary Frame Template") primary = action;
    }
    ASSERT_NE(primary, nullptr);
    primary->trigger();
    QCoreApplication::processEvents();
    auto* frame = dynamic_cast<ZebFrame*>(config->GetFrameListItem(0)->GetPage());
    ASSERT_NE(frame, nullptr);
    config->resize(1100, 700);
    ASSERT_EQ(config->SendToFrames(), 0);
    EXPECT_TRUE(questions_.empty()) << questions_.front();
    Shot(config, 2, "configure");
  }
  /// The input masters window with at least `strips` strips shown.
  MastersWindow* OpenInputs() {
    auto* inputs = Open<MastersWindow>(MakeTypeCode("ovw2"));
    if (inputs == nullptr) return nullptr;
    inputs->resize(1200, 700);
    EXPECT_TRUE(WaitForGui([&] { return inputs->GetView()->GetNumStrips() > 0; })) << inputs->GetStatusText().toStdString();
    return inputs;
  }
  // ---- Program

  /// Drags input 1's fader thumb to `fromTop` of its groove (0 top, 1 bottom).
  static void DragFirstFaderTo(MastersWindow* inputs, double fromTop) {
    // The window writes nothing until the cue server has answered its access ping (its
    // rights unknown till then): on a slow machine that may come after the strips show.
    ASSERT_TRUE(WaitForGui([&] { return inputs->IsMixerConnected() && inputs->IsAccessPingAnswered(); }));
    MastersColumn* column = inputs->GetView()->GetColumn(0);
    ASSERT_NE(column, nullptr);
    auto* fader = dynamic_cast<OrvFaderWidget*>(column->FindCell("fader"));
    ASSERT_NE(fader, nullptr);
    // A fader stays disabled until its value has come from the mixer; a person waits for it too.
    ASSERT_TRUE(WaitForGui([&] { return fader->isEnabled(); }));
    // A press in the window's first moment as the active window is its click protection's.
    ASSERT_NO_FATAL_FAILURE(Activate(fader));
    const QPoint from = fader->GetThumbRect(fader->width(), fader->height()).center();
    const QRect groove = fader->GetGrooveRect(fader->width(), fader->height());
    const QPoint to(from.x(), groove.top() + int(groove.height() * fromTop));
    QTest::mousePress(fader, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(fader, QPoint(from.x(), (from.y() + to.y()) / 2));
    QTest::mouseMove(fader, to);
    QTest::mouseRelease(fader, Qt::LeftButton, Qt::NoModifier, to);
  }
  /// Input 1's mute button in the Inputs window.
  static QAbstractButton* FirstMute(MastersWindow* inputs) {
    MastersColumn* column = inputs->GetView()->GetColumn(0);
    return column != nullptr ? dynamic_cast<QAbstractButton*>(column->FindCell("mute")) : nullptr;
  }
  static SubcueTypeItem* TypeBox(CaptureWindow* capture, const QString& text) {
    for (const auto& [name, category] : capture->GetCategories()) {
      for (const auto& [id, box] : category->GetTypes()) {
        if (box->text() == text) return box;
      }
    }
    return nullptr;
  }
  /// Selects item `text` of a combo box as a person does: the box's own activation.
  static bool Choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text, Qt::MatchStartsWith);
    if (index < 0) return false;
    box->setCurrentIndex(index);
    Q_EMIT box->activated(index);
    return true;
  }

  /// One cue of the show: its name, where input 1's fader stands and its mute.
  struct ShowCue {
    const char* name;
    double faderFromTop;
    bool muted;
  };
  static constexpr ShowCue kShow[] = {{"Intro", 0.25, true}, {"Verse", 0.6, false}, {"Outro", 0.1, true}};

  /// Sets input 1 for each cue of the show in the Inputs window and captures its level and
  /// mute into a new cue of that name, added to the project's cue list; the levels the
  /// independent client heard, in show order, go to `levels`.
  void CaptureShow(MastersWindow* inputs, std::vector<float>* levels) {
    auto* capture = Open<CaptureWindow>(MakeTypeCode("ovwE"));
    ASSERT_NE(capture, nullptr);
    capture->resize(1000, 700);
    ASSERT_TRUE(WaitForGui([&] {
      SubcueTypeItem* box = TypeBox(capture, "Input Levels");
      return capture->AreTablesDownloaded() && box != nullptr && box->isEnabled();
    })) << capture->GetStatusText().toStdString();
    TypeBox(capture, "Input Levels")->click();
    ASSERT_NE(TypeBox(capture, "Input Mutes"), nullptr);
    TypeBox(capture, "Input Mutes")->click();
    ASSERT_TRUE(WaitForGui([&] { return capture->GetCueListChooser()->count() > 0; }));
    ASSERT_GE(capture->GetSelectedCueListId(), 0) << "no cue list chosen";

    IndependentLevelWatcher watcher(ports_.ravozo);
    ASSERT_TRUE(watcher.Subscribe());
    QAbstractButton* mute = FirstMute(inputs);
    ASSERT_NE(mute, nullptr);
    for (const ShowCue& cue : kShow) {
      SCOPED_TRACE(cue.name);
      const size_t heard = watcher.HeardValues().size();
      DragFirstFaderTo(inputs, cue.faderFromTop);
      ASSERT_TRUE(WaitForGui([&] { return watcher.HeardValues().size() > heard; }));
      (void)WaitForGui([&] { return false; }, 200);  // the last step of the drag
      levels->push_back(watcher.Last());
      if (mute->isChecked() != cue.muted) mute->click();
      ASSERT_TRUE(WaitForGui([&] { return mute->isChecked() == cue.muted; }));
      const size_t cues = capture->GetSortedCueIds().size();
      // After a capture the new cue is the current one: a new cue is chosen again.
      ASSERT_TRUE(Choose(capture->GetCueChooser(), "(Create New Cue)"));
      QCheckBox* addToList = capture->GetAddToCueListBox();
      ASSERT_TRUE(WaitForGui([&] { return addToList->isEnabled(); })) << "adding to the cue list stays off";
      if (!addToList->isChecked()) addToList->click();
      ASSERT_TRUE(addToList->isChecked());
      capture->GetNameField()->setText(cue.name);
      ASSERT_TRUE(capture->GetCaptureButton()->isEnabled());
      capture->GetCaptureButton()->click();
      ASSERT_TRUE(WaitForGui([&] { return capture->GetCaptureState() == 2 && capture->GetSortedCueIds().size() == cues + 1; }))
          << capture->GetStatusText().toStdString();
    }
    Shot(capture, 4, "capture");
  }

  /// The cue list window on the project's first cue list.
  CueListWindow* OpenCueList() {
    auto* list = Open<CueListWindow>(MakeTypeCode("ovw:"));
    if (list == nullptr) return nullptr;
    list->resize(1000, 600);
    // The project's one list is the chooser's last item, after "none".
    OrvChooserWidget* chooser = list->GetChooser();
    EXPECT_TRUE(WaitForGui([&] { return chooser->count() >= 2; })) << chooser->count();
    chooser->setCurrentIndex(chooser->count() - 1);
    Q_EMIT chooser->activated(chooser->count() - 1);
    return list;
  }
  /// Cue name column texts of the cue list window's rows.
  static QStringList CueNames(CueListWindow* list) {
    QStringList names;
    QAbstractItemModel* model = list->GetEntryTable()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      names << model->index(row, CueListEntryTableWidget::kColumnCueName).data().toString();
    }
    return names;
  }

  /// Start, Configure and Program: the show's three cues captured from the Inputs
  /// window (left open in `*inputs`), their levels in `*levels`.
  void StartAndProgram(MastersWindow** inputs, std::vector<float>* levels) {
    ASSERT_NO_FATAL_FAILURE(StartSimframe());
    ASSERT_NO_FATAL_FAILURE(ConfigureFrame());
    *inputs = OpenInputs();
    ASSERT_NE(*inputs, nullptr);
    ASSERT_NO_FATAL_FAILURE(CaptureShow(*inputs, levels));
    ASSERT_EQ(levels->size(), 3u);
  }
  /// Kills the daemon of Simframe tab `tab` with SIGKILL: the tab says so at once, and
  /// one press of its Restart Daemon button brings it back.
  void KillAndRestartDaemon(int tab, int shot, const char* step) {
    DaemonControlWidget* daemon = simframe_->Tabs()[size_t(tab)];
    ASSERT_TRUE(daemon->IsDaemonRunning());
    const qint64 pid = daemon->CurrentProcess()->processId();
    ASSERT_GT(pid, 0);
    simframe_->TabWidget()->setCurrentIndex(tab);
    ASSERT_EQ(kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(WaitForGui([&] { return daemon->StatusLabel()->text() == "Status: Not Running"; }))
        << daemon->StatusLabel()->text().toStdString();
    EXPECT_FALSE(daemon->LogLines().filter(QRegularExpression("^--- Daemon (Killed|Exited)")).isEmpty())
        << daemon->LogLines().join("\n").toStdString();
    Shot(simframe_.get(), shot, step);
    ASSERT_TRUE(daemon->RestartButton()->isEnabled());
    daemon->RestartButton()->click();
    ASSERT_TRUE(WaitForGui([&] { return daemon->StatusLabel()->text() == "Status: Running"; }))
        << daemon->StatusLabel()->text().toStdString();
  }
  /// Waits until `window` shows a lost connection in its status bar, then until it is
  /// back on both servers by itself and the status bar says so no more.
  static void ExpectLossAndReconnect(OrvStandardWindow* window) {
    const auto message = [window] { return window->statusBar()->currentMessage(); };
    const auto lost = [&] { return message().contains("Connecting to") || message().contains("Not connected"); };
    EXPECT_TRUE(WaitForGui(lost)) << message().toStdString();
    ASSERT_TRUE(WaitForGui([&] {
      return window->IsMixerConnected() && window->IsAutomationConnected() && !lost();
    }, 40000)) << "mixer " << window->IsMixerConnected() << " cue server " << window->IsAutomationConnected() << " ["
                << message().toStdString() << "] [" << window->GetStatusText().toStdString() << "]";
  }

  /// Closes every Sonavo window, as quitting the program does.
  void QuitSonavo() {
    for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
      if (*it != nullptr) (*it)->DisconnectFromServers();
      delete it->data();
    }
    windows_.clear();
  }
  /// Presses GO three times on a transport opened afresh: each brings `levels`' value.
  void PlayThreeGos(const std::vector<float>& levels, int firstShot) {
    TransportWindow* transport = OpenTransport();
    ASSERT_NE(transport, nullptr);
    TransportRow* row = transport->GetView()->GetRow(0);
    IndependentLevelWatcher watcher(ports_.ravozo);
    ASSERT_TRUE(watcher.Subscribe());
    for (size_t go = 0; go < 3; ++go) {
      SCOPED_TRACE(kShow[go].name);
      ASSERT_NO_FATAL_FAILURE(Go(row, watcher, levels[go]));
      EXPECT_TRUE(WaitForGui([&] { return row->GetActiveDisplay()->text().contains(kShow[go].name); }))
          << row->GetActiveDisplay()->text().toStdString();
      Shot(transport, firstShot + int(go), (std::string("go-") + kShow[go].name).c_str());
    }
  }

  // ---- Edit

  /// Brings the window of `widget` to the front; a window takes clicks only once it has
  /// been active a moment (its click protection).
  static void Activate(QWidget* widget) {
    QWidget* window = widget->window();
    if (!window->isActiveWindow()) {
      window->raise();
      window->activateWindow();
      ASSERT_TRUE(WaitForGui([&] { return window->isActiveWindow(); })) << "the window did not become active";
    }
    (void)WaitForGui([] { return false; }, int(kClickProtectionMicros / 1000) + 50);
  }
  /// Clicks the cell of `row` and `column` of a table as a person does.
  static void ClickCell(QAbstractItemView* view, int row, int column) {
    ASSERT_NO_FATAL_FAILURE(Activate(view));
    const QModelIndex index = view->model()->index(row, column);
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
  }
  /// The row of the subcue entry table whose Type reads `type`; -1 when none.
  static int SubcueRowOfType(SubcueEntryTableWidget* table, const QString& type) {
    QAbstractItemModel* model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      if (model->index(row, SubcueEntryTableWidget::kColumnType).data().toString() == type) return row;
    }
    return -1;
  }
  /// The editor's row that holds input 1's level; null when none.
  static AddressSetItem* InputOneRow(MixerParameterSubcueEditor* editor) {
    for (AddressSetItem* row : editor->GetRows()) {
      if (row->GetAddresses().Contains(kInputOneLevel, false)) return row;
    }
    return nullptr;
  }
  /// In the cue list window: clicks the entry of cue `cueRow`, then its "Input Levels"
  /// subcue entry, and waits for the mixer-settings editor to show it with its rows; null
  /// (test failed) when it did not.
  static MixerParameterSubcueEditor* OpenLevelsEditor(CueListWindow* list, int cueRow) {
    CueListEntryTableWidget* entries = list->GetEntryTable();
    SubcueEntryTableWidget* subcues = list->GetSubcueEntryTable();
    const OrvCueEntry* entry = entries->GetEntryAtRow(cueRow);
    EXPECT_NE(entry, nullptr) << "no entry in row " << cueRow;
    if (entry == nullptr) return nullptr;
    ClickCell(entries, cueRow, CueListEntryTableWidget::kColumnCueName);
    int levelsRow = -1;
    EXPECT_TRUE(WaitForGui([&] {
      levelsRow = subcues->GetCueID() == entry->GetCueID() ? SubcueRowOfType(subcues, "Input Levels") : -1;
      return levelsRow >= 0;
    })) << "the subcue entries of cue " << entry->GetCueID() << " did not show; the table shows cue " << subcues->GetCueID();
    if (levelsRow < 0) return nullptr;
    ClickCell(subcues, levelsRow, SubcueEntryTableWidget::kColumnName);
    MixerParameterSubcueEditor* editor = nullptr;
    EXPECT_TRUE(WaitForGui([&] {
      editor = dynamic_cast<MixerParameterSubcueEditor*>(list->GetEditorHost()->GetCurrentEditor());
      return editor != nullptr && editor->isVisible() && InputOneRow(editor) != nullptr;
    })) << "no mixer-settings editor with input 1's level";
    return editor;
  }
  /// Double-clicks the cell of `column` of `row`, types `text` and presses Return.
  static void TypeIntoCell(MixerParameterSubcueEditor* editor, AddressSetItem* row, AddressSetColumn column,
                           const QString& text) {
    OrvListWidget* rows = editor->GetListWidget();
    const int section = int(column);
    ASSERT_NO_FATAL_FAILURE(Activate(rows));
    rows->scrollToItem(row);
    const QRect rect = rows->visualItemRect(row);
    const QPoint cell(rows->header()->sectionViewportPosition(section) + rows->header()->sectionSize(section) / 2,
                      rect.top() + rect.height() / 2);
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QTest::mouseDClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QLineEdit* field = nullptr;
    ASSERT_TRUE(WaitForGui([&] {
      field = qobject_cast<QLineEdit*>(rows->GetDelegate()->GetOpenEditor());
      return field != nullptr;
    })) << "no cell editor opened on column " << section;
    field->selectAll();
    QTest::keyClicks(field, text);
    QTest::keyClick(field, Qt::Key_Return);
  }

  // ---- Play

  /// The transport window, its first player playing the project's cue list, which the
  /// frame gives it by itself: no pick in the chooser, also after an edit or a restart.
  TransportWindow* OpenTransport() {
    auto* transport = Open<TransportWindow>(MakeTypeCode("ovwD"));
    if (transport == nullptr) return nullptr;
    transport->resize(900, 400);
    TransportRow* row = nullptr;
    EXPECT_TRUE(WaitForGui([&] {
      row = transport->GetView()->GetRow(0);
      return row != nullptr && row->GetChooser()->count() >= 2;
    }));
    if (row == nullptr) return nullptr;
    OrvChooserWidget* chooser = row->GetChooser();
    const bool onDeck = WaitForGui([&] { return row->GetOnDeckCueId() >= 0; }, 30000);
    EXPECT_TRUE(onDeck) << "player 1 has nothing on deck; list " << chooser->currentText().toStdString();
    return onDeck ? transport : nullptr;
  }
  /// Presses GO and waits until the independent client hears `level`.
  static void Go(TransportRow* row, IndependentLevelWatcher& watcher, float level) {
    ASSERT_TRUE(row->GetGoButton()->isEnabled());
    row->GetGoButton()->click();
    ASSERT_TRUE(watcher.WaitForLevel(level, 0.1f)) << "heard " << watcher.Last() << ", cue's level " << level;
  }

  cued_process_test::ScopedRuntimeFolder runtime_;  // first: outlives the processes
  msgkit_test::ScopedTemporaryFolder home_;
  simframe_instance::InstanceReservation reservation_ = simframe_instance::ReserveFreeInstance();
  uint32_t instance_ = 0;
  InstancePorts ports_{};
  Zeb9AddressProtocolTranslator translator_;
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
  std::unique_ptr<FakeZebWindow> simframe_;
  std::vector<QPointer<OrvStandardWindow>> windows_;
  std::vector<std::string> questions_;
  std::unique_ptr<msgkit_test::ModalBoxWatcher> modalWatch_;
  QString shots_;
};

}  // namespace show_scenario
}  // namespace msgkit
