// SystemStatusWindowTest.cpp — the system status rows' cells, load bars, link lights and enabling, and the window's areas, paging, shrinking and state.
#include "windows/mixing/SystemStatusWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/MappingTestSupport.h"
#include "controlpoints/RecordingGateway.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvGUIFunctions.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "support/ScopedTemporaryFolder.h"
#include "widgets/OrvLabelWidgets.h"
#include "windows/mixing/LoadMeter.h"
#include "windows/mixing/SystemStatusView.h"

#include <QAction>
#include <QCoreApplication>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace msgkit {
namespace {

using namespace component;
using testkit::ConfigOf;
using testkit::RecordingGateway;

// Keyed requests fail at once, so no page update waits for a mixer's answer.
class StatusWindowGateway : public RecordingGateway {
 public:
  int32_t RequestKeyedValues(const String&, const ControlPointAddressSetRef&, int32_t,
                             IControlPointValueSubscriber*) override {
    return -1;
  }
};

// Evaluates the condition before it touches the event loop, so a condition that already holds
// returns at once with no event processed. Callers that also need layout or paint events run them
// themselves. A false result means the condition still failed after about ten seconds, and it is
// up to the caller to turn that into a test failure.
bool StatusEventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // The condition is polled on the GUI thread, so queued signals, timers and layouts can only
    // advance here. The 20 ms cap keeps a busy event queue from holding off the next look at the
    // condition and the deadline.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// A missing label yields a marker naming the cell instead of an empty string. Several rows expect
// empty text, and with an empty fallback they would pass even if the cell had been renamed or
// never built.
QString StatusLabelText(QWidget* root, const char* name) {
  auto* label = root->findChild<QLabel*>(QString::fromLatin1(name));
  return label != nullptr ? label->text() : QStringLiteral("<missing %1>").arg(QString::fromLatin1(name));
}

// The colour a bar shows at its left end, where captions never reach.
QColor StatusBarColor(QWidget* bar) {
  // grab() renders the widget on the spot, so the colour reflects the current state without
  // waiting for a paint event.
  const QImage image = bar->grab().toImage();
  // Column 1 lies just inside the left edge, and half the height keeps clear of the top and bottom
  // borders: a bar 20 pixels high is read at (1, 10).
  return image.pixelColor(1, image.height() / 2);
}

// Shared ground for the view and bar tests. Views live in the test bodies and the gateway in the
// fixture, so a view is gone before the gateway it points to.
class SystemStatusWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // The colour scheme is set without naming a widget and outlasts a single test, so each test
    // starts from the light one. LinkLightsColourByLinkState ends its loop in the dark scheme and
    // relies on TearDown to switch back.
    ApplyColorScheme(false);
  }
  void TearDown() override { ApplyColorScheme(false); }

  // A view of `kind` with `count` indices configured, shown with `known` values on its gateway.
  std::unique_ptr<SystemStatusView> ShowView(int16_t kind, int16_t count,
                                             const std::vector<std::pair<ControlPointAddress, ControlPointValue>>& known) {
    // The configuration names an inclusive index range, hence count - 1: a count of 3 becomes 0 to
    // 2. It and the other values are set before the view is built, so the rows find them when they
    // subscribe.
    gateway.SetKnownValue(ControlPointAddress(kSystem, kConfig), ConfigOf({{kind, 0, int16_t(count - 1)}}));
    for (const auto& [address, value] : known) gateway.SetKnownValue(address, value);
    auto view = std::make_unique<SystemStatusView>(kind, &gateway, &gateway, nullptr);
    view->RestoreState(Message());  // the pager's defaults
    view->resize(900, 600);
    view->show();
    // One page holds four rows, so 12 configured indices would still give 4 strips, while 3 give
    // 3. EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(StatusEventually([&] { return view->GetNumStrips() == uint32_t(std::min<int16_t>(count, 4)); }));
    QCoreApplication::processEvents();  // let the rows lay out
    return view;
  }

  // Hands a value to whoever subscribed `address`, as the mixer's answer would.
  void Deliver(const ControlPointAddress& address, const ControlPointValue& value) {
    // The targets come from the recorded Subscribe calls, so an address nobody subscribed reaches
    // no one and a subscriber recorded twice for it is called twice. The record holds plain
    // pointers, so the view that subscribed must still be alive.
    for (const auto& call : gateway.CallsOf("Subscribe")) {
      for (const ControlPointAddress& subscribed : call.addresses) {
        if (subscribed == address) {
          const_cast<IControlPointValueSubscriber*>(call.subscriber)->ControlPointValueUpdated(address, value);
        }
      }
    }
  }

  // Passed by address to every view and bar made from this fixture; its record of calls is also
  // what Deliver searches.
  StatusWindowGateway gateway;
};

// Most values belong to frame 2, the last of three, so that a cell reading the wrong index shows
// up as a wrong or empty text. Frames 0 and 1 mainly serve the cases of absent, mistyped or
// differing values.
TEST_F(SystemStatusWindowTest, FrameCellsShowTheirValuesInTheirFormats) {
  const auto view = ShowView(kFrame, 3,
                             {{ControlPointAddress(kFrame, kTemperature, 2, 0), ControlPointValue(2500.0f)},
                              {ControlPointAddress(kFrame, kTemperature, 2, 1), ControlPointValue(3000.0f)},
                              {ControlPointAddress(kFrame, kControlLag, 2), ControlPointValue(2500.0f)},
                              {ControlPointAddress(kFrame, kMixPoints, 2), ControlPointValue(int32_t(2500))},
                              {ControlPointAddress(kFrame, kMixPoints, 1), ControlPointValue(2500.0f)},
                              {ControlPointAddress(kFrame, kDSP, 2), ControlPointValue(0.45f)},
                              {ControlPointAddress(kFrame, kMemory, 2), ControlPointValue(int32_t(45))},
                              {ControlPointAddress(kFrame, kVoltage, 2, 3), ControlPointValue(2500.0f)},
                              {ControlPointAddress(kFrame, kVoltage, 2, 2), ControlPointValue(-2500.0f)},
                              {ControlPointAddress(kFrame, kSubscription, kCount, 2), ControlPointValue(int32_t(17))},
                              {ControlPointAddress(kDSP, kStatus, kLabel, 2), ControlPointValue(String("BOOT"))},
                              {ControlPointAddress(kServer, kChecksum), ControlPointValue(int32_t(77))},
                              {ControlPointAddress(kDSP, kChecksum, 2), ControlPointValue(int32_t(77))},
                              {ControlPointAddress(kDSP, kChecksum, 1), ControlPointValue(int32_t(78))}});
  struct Row {
    const char* name;
    uint32_t frame;
    const char* cell;
    const char* text;
  };
  // Temperatures and voltages arrive in hundredths: 2500 reads 25C or +25.00. The lag is divided
  // by six and rounded, 2500 / 6 = 416.67 giving 417ms. The type counts as well as the number: mix
  // points are shown from an integer but not from a float, and memory load given as integer 45
  // leaves its cell empty. Checksum 77 equals the server's, 78 does not, and frame 0 has none to
  // compare.
  const Row rows[] = {
      {"front temperature", 2, "front", "25C"},
      {"back temperature", 2, "back", "30C"},
      {"control lag in sixths", 2, "lag", "417ms"},
      {"integer mix points", 2, "mixpoints", "2500"},
      {"float mix points show nothing", 1, "mixpoints", ""},
      {"DSP load", 2, "dsp", "45%"},
      {"integer memory load shows nothing", 2, "mem", ""},
      {"unknown temperature shows nothing", 1, "front", ""},
      {"unknown negative rail shows nothing", 1, "volt2", ""},
      {"positive rail", 2, "volt3", "+25.00,"},
      {"negative rail", 2, "volt2", "-25.00"},
      {"rail without a value", 2, "volt4", ""},
      {"subscriptions at component 3", 2, "subscriptions", "17"},
      {"DSP status text at component 3", 2, "dspstatus", "BOOT"},
      {"checksum as the server's", 2, "checksum", "OK"},
      {"another checksum", 1, "checksum", "MISMATCH"},
      {"no checksum", 0, "checksum", "Unknown"},
      {"first frame's title", 0, "title", "1"},
      {"third frame's title", 2, "title", "3"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Row and frame index coincide because the pager starts at its first page; the titles are
    // one-based, so row 0 is titled 1.
    SystemStatusRow* strip = view->GetRow(row.frame);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(StatusLabelText(strip, row.cell).toStdString(), row.text);
  }
  // The caption is there although no link state was supplied for this frame.
  EXPECT_EQ(StatusLabelText(view->GetRow(2), "prev").toStdString(), " PREV ");
}

// A configured system without playback units has no unit rows: the units' view shows
// nothing, not that there were no configuration; without one it says so.
TEST_F(SystemStatusWindowTest, AViewWithoutRowsSaysNoConfigurationOnlyWithoutOne) {
  struct Case {
    const char* name;
    bool configured;
    bool placeholder;
  };
  const Case cases[] = {{"FramesButNoUnits", true, false}, {"NoConfiguration", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh gateway for each case keeps the configuration of the first from reaching the second,
    // which must see none at all.
    StatusWindowGateway local;
    // Frames 0 to 2 are configured but no range of kind kReelix, so the units' view has a
    // configuration to read and still nothing to list.
    if (c.configured) local.SetKnownValue(ControlPointAddress(kSystem, kConfig), ConfigOf({{kFrame, 0, 2}}));
    SystemStatusView units(kReelix, &local, &local, nullptr);
    units.RestoreState(Message());
    units.resize(900, 300);
    units.show();
    // A single pass is enough of a pause here: zero strips is also the starting count, so waiting
    // for it would end immediately and prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(units.GetNumStrips(), 0u);
    EXPECT_EQ(units.IsPlaceholderShown(), c.placeholder);
  }
}

TEST_F(SystemStatusWindowTest, RowContentsFollowTheEnableSwitchAndTheTitleStaysEnabled) {
  // Four units fill exactly one page, so every case has its own visible row. Unit 3 gets no value
  // on purpose.
  const auto view = ShowView(kReelix, 4,
                             {{ControlPointAddress(kReelix, kEnable, 0), ControlPointValue(true)},
                              {ControlPointAddress(kReelix, kEnable, 1), ControlPointValue(false)},
                              {ControlPointAddress(kReelix, kEnable, 2), ControlPointValue(int32_t(1))}});
  struct Row {
    const char* name;
    uint32_t unit;
    bool enabled;
  };
  // Only a boolean true enables a row. An integer 1 does not count as true, and a switch that is
  // not yet known leaves the row disabled.
  const Row rows[] = {{"true", 0, true}, {"false", 1, false}, {"an integer 1", 2, false}, {"no value", 3, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SystemStatusRow* strip = view->GetRow(row.unit);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->GetBackground()->isEnabled(), row.enabled);
    // Qt disables children along with their parent, so the CPU bar shows whether it really sits
    // inside the background. The title must stay outside that widget, or it would be greyed as
    // well.
    EXPECT_EQ(strip->findChild<LoadMeter*>(QStringLiteral("cpu"))->isEnabled(), row.enabled);
    EXPECT_TRUE(strip->GetTitle()->isEnabled());
    EXPECT_EQ(strip->GetTitle()->text().toStdString(), "RL" + std::to_string(row.unit + 1));
  }
  // The switch going on later enables the row.
  view->GetRow(1)->GetBackground()->ControlPointValueUpdated(ControlPointAddress(kReelix, kEnable, 1),
                                                             ControlPointValue(true));
  // No event loop pass is needed in between: the background applies the new value within the call
  // that delivers it.
  EXPECT_TRUE(view->GetRow(1)->GetBackground()->isEnabled());
}

// Thresholds are inclusive lower bounds. With yellow from 0.8 and red from 1.0, a load of 0.79 is
// green, 0.8 already yellow and 1.0 already red. The same load can therefore colour differently
// with other bounds: 1.05 is yellow where red starts at 1.1.
TEST_F(SystemStatusWindowTest, LoadBarsColourByThresholdsInBothSchemes) {
  struct Row {
    const char* name;
    float yellowFrom;
    float redFrom;
    float load;
    QColor light;
  };
  const Row rows[] = {
      {"unit 0.9 green", 1.0f, 1.1f, 0.9f, QColor(0, 255, 0)},
      {"unit 1.05 yellow", 1.0f, 1.1f, 1.05f, QColor(255, 255, 0)},
      {"unit 1.1 light red", 1.0f, 1.1f, 1.1f, QColor(255, 150, 150)},
      {"server 0.79 green", 0.8f, 1.0f, 0.79f, QColor(0, 255, 0)},
      {"server 0.8 yellow", 0.8f, 1.0f, 0.8f, QColor(255, 255, 0)},
      {"server 1.0 light red", 0.8f, 1.0f, 1.0f, QColor(255, 150, 150)},
  };
  for (bool dark : {false, true}) {
    ApplyColorScheme(dark);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (dark ? " dark" : " light"));
      LoadMeter meter(QStringLiteral("CPU Load"), &gateway, nullptr, nullptr, row.yellowFrom, row.redFrom);
      meter.SetBaseAddress(ControlPointAddress(kServer, kDSP));
      meter.resize(200, 20);
      meter.show();
      // The value is handed straight to the bar's subscriber method, so the colour can be checked
      // at once with no gateway answer involved.
      meter.ControlPointValueUpdated(ControlPointAddress(kServer, kDSP), ControlPointValue(row.load));
      // The dark scheme expects each light colour divided by 1.4 in brightness, so a channel of
      // 255 drops to about 182. Comparing rgb() limits the check to 8-bit channels; QColor's own
      // comparison also looks at the finer internal values, which can differ after darker().
      EXPECT_EQ(StatusBarColor(&meter).rgb(), (dark ? row.light.darker(140) : row.light).rgb());
      // Light bars in both schemes: the caption stays dark on them.
      EXPECT_EQ(meter.palette().color(QPalette::WindowText), QColor(Qt::black));
    }
  }
  // The loop above ended in the dark scheme, and the plain colours expected below hold only for
  // the light one.
  ApplyColorScheme(false);
  LoadMeter meter(QStringLiteral("CPU Load"), &gateway, nullptr, nullptr, 0.8f, 1.0f);
  meter.SetBaseAddress(ControlPointAddress(kServer, kDSP));
  meter.resize(200, 20);
  meter.show();
  EXPECT_EQ(StatusBarColor(&meter), QColor(150, 150, 150));  // nothing known yet
  // This meter is kept through the following steps, so they run as one sequence: unknown, then a
  // valid load, then a value of the wrong type.
  meter.ControlPointValueUpdated(ControlPointAddress(kServer, kDSP), ControlPointValue(0.45f));
  EXPECT_EQ(meter.text().toStdString(), "CPU Load: 45%");
  EXPECT_EQ(meter.grab().toImage().pixelColor(199, 10), QColor(Qt::white));  // the unfilled end
  // An integer where a float load is expected does not leave the last reading standing. The
  // caption empties and the bar returns to the grey it had before any value came.
  meter.ControlPointValueUpdated(ControlPointAddress(kServer, kDSP), ControlPointValue(int32_t(45)));
  EXPECT_EQ(meter.text().toStdString(), "");
  EXPECT_EQ(StatusBarColor(&meter), QColor(150, 150, 150));
}

// The percentage needs two values that may arrive in either order. Here the used amount is known
// from the start and the maximum comes later, so the bar has to stay empty and grey until it can
// divide.
TEST_F(SystemStatusWindowTest, RamBarWaitsForTheUnitsMaximumMemory) {
  const ControlPointAddress used(kReelix, kMemory, 2);
  // The maximum has an address of its own, with the unit index last: unit 2's bar must follow
  // index 2 and no other.
  const ControlPointAddress maximum(kReelix, kMaximum, kMemory, 2);
  const auto view = ShowView(kReelix, 3, {{used, ControlPointValue(int32_t(250))}});
  auto* ram = view->GetRow(2)->findChild<LoadMeter*>(QStringLiteral("ram"));
  ASSERT_NE(ram, nullptr);
  EXPECT_EQ(ram->GetMaximumAddress(), maximum);
  EXPECT_EQ(ram->text().toStdString(), "");
  EXPECT_EQ(StatusBarColor(ram), QColor(150, 150, 150));
  struct Row {
    const char* name;
    ControlPointAddress address;
    ControlPointValue value;
    const char* text;
  };
  // The steps build on each other and must keep this order. 250 of 1000 gives 25%, then 900 of
  // 1000 gives 90%. The float maximum is ignored, so 1000 stays in force. A maximum of 0 gives 0%
  // instead of a division by zero. Unit 1's maximum of 1 must not reach this bar, where 900 would
  // otherwise be measured against it.
  const Row rows[] = {
      {"maximum arrives", maximum, ControlPointValue(int32_t(1000)), "RAM Usage: 25%"},
      {"used grows", used, ControlPointValue(int32_t(900)), "RAM Usage: 90%"},
      {"float maximum changes nothing", maximum, ControlPointValue(5.0f), "RAM Usage: 90%"},
      {"maximum 0", maximum, ControlPointValue(int32_t(0)), "RAM Usage: 0%"},
      {"another unit's maximum", ControlPointAddress(kReelix, kMaximum, kMemory, 1), ControlPointValue(int32_t(1)),
       "RAM Usage: 0%"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Going through the recorded subscriptions also proves that the bar subscribed both addresses;
    // calling the bar directly would not.
    Deliver(row.address, row.value);
    EXPECT_EQ(ram->text().toStdString(), row.text);
  }
  // The CPU bar of the same unit has no maximum to follow.
  EXPECT_EQ(view->GetRow(2)->findChild<LoadMeter*>(QStringLiteral("cpu"))->GetMaximumAddress(), ControlPointAddress());
}

TEST_F(SystemStatusWindowTest, LinkLightsColourByLinkState) {
  struct Row {
    const char* name;
    ControlPointValue state;
    QColor light;
  };
  // Only the integers 1, 2, 3 and -1 have a colour of their own. Other integers turn the light
  // black, and so does a float, even 2.0, whose integer counterpart is green.
  const Row rows[] = {
      {"1 red", ControlPointValue(int32_t(1)), QColor(255, 0, 0)},
      {"2 green", ControlPointValue(int32_t(2)), QColor(0, 255, 0)},
      {"3 yellow", ControlPointValue(int32_t(3)), QColor(255, 255, 0)},
      {"-1 grey", ControlPointValue(int32_t(-1)), QColor(150, 150, 150)},
      {"0 black", ControlPointValue(int32_t(0)), QColor(Qt::black)},
      {"4 black", ControlPointValue(int32_t(4)), QColor(Qt::black)},
      {"a float black", ControlPointValue(2.0f), QColor(Qt::black)},
  };
  const ControlPointAddress next(kFrame, component::kLink, 0, 1);
  for (bool dark : {false, true}) {
    ApplyColorScheme(dark);
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (dark ? " dark" : " light"));
      // Each case builds a new view after replacing the link state on the shared gateway, so the
      // light takes its colour from the value it finds at the start, not from a later update.
      const auto view = ShowView(kFrame, 1, {{next, row.state}});
      auto* light = view->GetRow(0)->findChild<LinkMeter*>(QStringLiteral("next"));
      ASSERT_NE(light, nullptr);
      const QColor grey(150, 150, 150);
      // Grey is the one colour the dark scheme leaves as it is. Black passes through darker()
      // unchanged, so it needs no exception.
      EXPECT_EQ(StatusBarColor(light).rgb(), (row.light == grey || !dark ? row.light : row.light.darker(140)).rgb());
      // The caption stays readable on a black light.
      EXPECT_EQ(light->palette().color(QPalette::WindowText) == QColor(Qt::white), row.light == QColor(Qt::black));
      // PREV of the same frame has no value: grey.
      EXPECT_EQ(StatusBarColor(view->GetRow(0)->findChild<LinkMeter*>(QStringLiteral("prev"))), grey);
    }
  }
}

// Adds what a whole window needs beyond a view: a home folder of its own and a pool of transceiver
// threads.
class SystemStatusWindowStateTest : public SystemStatusWindowTest {
 protected:
  void SetUp() override {
    SystemStatusWindowTest::SetUp();
    // With HOME pointing to a temporary folder, whatever the window looks up or stores there stays
    // apart from the user's own files.
    ASSERT_EQ(home_.Create("sonavo-status", "HOME"), 0);  // HOME comes back when the folder goes
  }
  void TearDown() override {
    SystemStatusWindowTest::TearDown();
  }
  // Builds a window in the order the tests depend on: port and connection master first, then
  // initialisation, then the saved state. The state is taken by value, so stamping the type code
  // on it leaves the caller's Message unchanged.
  std::unique_ptr<SystemStatusWindow> Open(Message state = Message()) {
    auto window = std::make_unique<SystemStatusWindow>(Queue<String>(), 0xFFFFFFFFu);
    window->SetHostDaemonPort(1);  // nobody there
    window->SetConnectionMaster(&pool_);
    window->InitializeWindow();
    // The code is read from the window itself, so callers only fill in the fields they care about.
    state.what = window->GetWindowType();
    uint32_t mode = 0;
    EXPECT_EQ(window->RestoreState(state, mode), 0);
    return window;
  }
  // No daemon is connected, so the configuration is handed to both views directly. Each receives
  // the same value and picks out the range of its own kind. Counts must be at least 1, since the
  // range ends at count - 1.
  static void Configure(SystemStatusWindow& window, int16_t frames, int16_t units) {
    const ControlPointValue config = ConfigOf({{kFrame, 0, int16_t(frames - 1)}, {kReelix, 0, int16_t(units - 1)}});
    window.GetFramesView()->ControlPointValueUpdated(ControlPointAddress(kSystem, kConfig), config);
    window.GetReelixView()->ControlPointValueUpdated(ControlPointAddress(kSystem, kConfig), config);
  }
  msgkit_test::ScopedTemporaryFolder home_;
  // Declared after the home folder and therefore destroyed before it, while windows opened in a
  // test body go before both. It is built before SetUp runs, so TestApplication() has to deliver
  // the application by then.
  OrvMessageTransceiverThreadPool pool_{msgkit_test::TestApplication()};
};

TEST_F(SystemStatusWindowStateTest, AreasFollowTheStateAndDefaultToShown) {
  struct Row {
    const char* name;
    std::vector<std::pair<const char*, bool>> fields;
    bool frames;
    bool units;
    bool server;
  };
  const Row rows[] = {
      {"no fields", {}, true, true, true},
      {"frames off", {{"ss_sd", false}}, false, true, true},
      {"units off", {{"ss_sw", false}}, true, false, true},
      {"server off", {{"ss_ss", false}}, true, true, false},
      {"all off", {{"ss_sd", false}, {"ss_sw", false}, {"ss_ss", false}}, false, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Message state;
    // Only the listed fields are written. A key left out is thus really absent, which is how the
    // default of a shown area is tested.
    for (const auto& [key, on] : row.fields) ASSERT_EQ(state.AppendBool(key, on), 0);
    auto window = Open(state);
    window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->GetWindowType(), MakeTypeCode("ovw?"));
    // isVisible() is true only when the ancestors are shown too, so these checks mean something
    // only after window->show().
    EXPECT_EQ(window->GetFramesView()->isVisible(), row.frames);
    EXPECT_EQ(window->GetReelixView()->isVisible(), row.units);
    EXPECT_EQ(window->GetServerPanel()->isVisible(), row.server);
    EXPECT_EQ(window->GetDisplayAction(0)->isChecked(), row.frames);
    Message saved;
    ASSERT_EQ(window->SaveState(saved), 0);
    const std::pair<const char*, bool> keys[] = {{"ss_sd", row.frames}, {"ss_sw", row.units}, {"ss_ss", row.server}};
    for (const auto& [key, expected] : keys) {
      // Starting from the opposite value makes the check fail if the read leaves the variable
      // untouched.
      bool on = !expected;
      EXPECT_EQ(saved.ReadBool(key, on), 0) << key;
      EXPECT_EQ(on, expected) << key;
    }
    MessageRef units;
    // The units view saves into a nested Message because both views use the key vpager; side by
    // side in one Message they would collide.
    ASSERT_EQ(saved.ReadMessage("ss_rl", units), 0);
    EXPECT_EQ(units->what, 0u);
    EXPECT_TRUE(units->HasField("vpager"));
    EXPECT_TRUE(saved.HasField("vpager"));  // the frames view's state sits in the window's own Message
  }
  // The menu's switch hides the area at once.
  auto window = Open();
  window->show();
  // Action 0 belongs to the frames and action 2 to the server panel. Triggering flips a checked
  // action, so the panel, shown by default, disappears while the other areas stay.
  window->GetDisplayAction(2)->trigger();
  EXPECT_FALSE(window->GetServerPanel()->isVisible());
  EXPECT_TRUE(window->GetFramesView()->isVisible());
}

TEST_F(SystemStatusWindowStateTest, F5F6PageFramesAndF7F8PageUnits) {
  auto window = Open();
  window->resize(900, 1000);
  window->show();
  // Twelve of each kind make three pages of four, so paging forward from the first page always has
  // somewhere to go.
  Configure(*window, 12, 12);
  ASSERT_TRUE(StatusEventually([&] { return window->GetFramesView()->GetNumStrips() == 4; }));
  ASSERT_TRUE(StatusEventually([&] { return window->GetReelixView()->GetNumStrips() == 4; }));
  struct Row {
    const char* name;
    Qt::Key key;
    const char* frameTitle;
    const char* unitTitle;
  };
  // Each key press starts from where the previous one left the pagers. F6 moves the frames from 1
  // to 5, and F8 then moves the units to RL5 while the frames must stay at 5. Checking both titles
  // every time shows that each pair of keys drives only its own view.
  const Row rows[] = {{"F6 pages frames on", Qt::Key_F6, "5", "RL1"},
                      {"F8 pages units on", Qt::Key_F8, "5", "RL5"},
                      {"F5 pages frames back", Qt::Key_F5, "1", "RL5"},
                      {"F7 pages units back", Qt::Key_F7, "1", "RL1"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    QTest::keyClick(window.get(), row.key);
    EXPECT_TRUE(StatusEventually([&] {
      return window->GetFramesView()->GetRow(0)->GetTitle()->text() == QLatin1String(row.frameTitle) &&
             window->GetReelixView()->GetRow(0)->GetTitle()->text() == QLatin1String(row.unitTitle);
    }));
  }
}

TEST_F(SystemStatusWindowStateTest, ShrinksToItsRowsUnlessMaximised) {
  auto window = Open();
  window->resize(900, 1000);
  window->show();
  Configure(*window, 4, 1);
  ASSERT_TRUE(StatusEventually([&] { return window->GetFramesView()->GetNumStrips() == 4; }));
  // Lets the layout for four rows settle first; a height taken too early would not be a fair
  // measure for the shrinking.
  QCoreApplication::processEvents();
  const int before = window->height();
  // The unit count stays at 1, so a lower window can only come from the three frame rows that went
  // away.
  Configure(*window, 1, 1);
  ASSERT_TRUE(StatusEventually([&] { return window->GetFramesView()->GetNumStrips() == 1; }));
  // The strip count can change before the window has resized, so the height needs a wait of its
  // own.
  EXPECT_TRUE(StatusEventually([&] { return window->height() < before; }));
  // The server panel and the unit's row keep their room.
  EXPECT_GE(window->GetServerPanel()->height(), window->GetServerPanel()->minimumSizeHint().height());

  window->setWindowState(Qt::WindowMaximized);
  QCoreApplication::processEvents();
  // Some platform plugins ignore the request, and then there is no maximised size to protect.
  if (!window->isMaximized()) GTEST_SKIP() << "this platform does not maximise windows";
  const QSize maximised = window->size();
  // An extent of 10 is far below the current height and would shrink a normal window. Both steps
  // are called directly, so the test does not depend on when the second would otherwise run.
  window->TotalStripAreaExtentChanged(10);
  window->TotalStripAreaExtentChangedAux();
  QCoreApplication::processEvents();
  EXPECT_EQ(window->size(), maximised);
}

}  // namespace
}  // namespace msgkit
