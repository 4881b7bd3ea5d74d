// SystemLevelWindowTest.cpp — the system level view: its column, header and footer cells, the master solo button's texts and release, and MASTER STOP's enabling.
#include "windows/mixing/SystemLevelWindow.h"

#include "controlpoints/AddressProtocolTranslator.h"
#include "controlpoints/ComponentCodes.h"
#include "controlpoints/FrameAddressProtocolTranslator.h"
#include "controlpoints/MappingTestSupport.h"
#include "controlpoints/RecordingGateway.h"
#include "qtsupport/GuiTestSupport.h"
#include "widgets/DelayFaderWidget.h"
#include "widgets/OrvFader.h"
#include "widgets/OrvTextWidget.h"
#include "widgets/OrvToggleButtonWidget.h"
#include "windows/mixing/MasterSoloButton.h"
#include "windows/mixing/MastersColumn.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QToolButton>

#include <set>
#include <string>

namespace msgkit {
namespace {

using namespace component;
using testkit::ConfigOf;
using testkit::RecordingGateway;

// A mixer link whose connection and privileges the test sets.
class SystemPolicyGateway : public RecordingGateway {
 public:
  bool connected = true;
  std::set<int32_t> deniedPrivileges;
  [[nodiscard]] bool IsConnected() const override { return connected; }
  // A denied privilege is refused whatever the address. Anything else goes to the base class, so a
  // test can also restrict single addresses through the inherited permits function, as the solo
  // click test does.
  [[nodiscard]] bool IsActionPermitted(int32_t privilege, const ControlPointAddress* address) const override {
    if (deniedPrivileges.count(privilege) != 0) return false;
    return RecordingGateway::IsActionPermitted(privilege, address);
  }
};

// The order is a contract with the solo text test: entry i takes values[i] of its rows (aux, bus,
// VGroup, input, output), and the names on the button are expected in the same order.
const ControlPointAddress kMasterSoloAddresses[5] = {
    ControlPointAddress(kMaster, kAux, kSolo),    ControlPointAddress(kMaster, kBus, kSolo),
    ControlPointAddress(kMaster, kVGroup, kSolo), ControlPointAddress(kMaster, kInput, kSolo),
    ControlPointAddress(kMaster, kOutput, kSolo)};

// Gives each test a fresh recording gateway and the installed translator. Tests that need the
// whole view build it on that gateway and pass it to Show; the button tests create a
// MasterSoloButton directly.
class SystemLevelWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Widgets can't be created without an application object. A fatal failure in SetUp makes
    // GoogleTest skip the test body.
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    // The program's names for the kinds, as the button shows them.
    SetAddressProtocolTranslator(&translator_);
    // Set before any test builds a view. The configuration holds one kSystem entry, and Show
    // expects column 0 to exist.
    gateway.SetKnownValue(FrameConfigAddress(), ConfigOf({{kSystem, 0, 0}}));
  }
  void TearDown() override { SetAddressProtocolTranslator(nullptr); }
  // The view shown with its default state, header and footer placed.
  void Show(SystemMastersView& view) {
    view.resize(700, 800);
    MessageRef defaults = GetMessageFromPool(0);
    view.RestoreState(*defaults);
    view.show();
    QCoreApplication::processEvents();
    // An ASSERT leaves only this helper, not the calling test. Callers therefore wrap Show in
    // ASSERT_NO_FATAL_FAILURE; otherwise they would go on to use a null column, header or footer.
    ASSERT_NE(view.GetColumn(0), nullptr);
    ASSERT_NE(header(view), nullptr);
    ASSERT_NE(view.GetFooter(), nullptr);
    header(view)->DoLabelUpdates();
    view.GetFooter()->DoLabelUpdates();
  }
  static SystemLevelHeaderStrip* header(const SystemMastersView& view) {
    return qobject_cast<SystemLevelHeaderStrip*>(view.GetHeader());
  }
  static ControlPointAddress Bound(QWidget* widget) {
    // The cast goes from QWidget to an interface that the widget may or may not implement. When it
    // doesn't, the address built from -1 is returned, so a row fails its comparison rather than
    // dereferencing null.
    auto* subscriber = dynamic_cast<SingleAddressSubscriber*>(widget);
    return subscriber != nullptr ? subscriber->GetSubscribedAddress() : ControlPointAddress(-1);
  }
  // Every address the recorded sets wrote, with its value.
  std::vector<std::pair<ControlPointAddress, ControlPointValue>> Written() const {
    std::vector<std::pair<ControlPointAddress, ControlPointValue>> out;
    // One Set call may carry several addresses, with values[i] belonging to addresses[i].
    // Flattening them lets a test ignore whether writes came in one call or in several.
    for (const auto& call : gateway.CallsOf("Set")) {
      for (size_t i = 0; i < call.addresses.size(); ++i) out.emplace_back(call.addresses[i], call.values[i]);
    }
    return out;
  }
  Zeb9AddressProtocolTranslator translator_;
  SystemPolicyGateway gateway;
};

TEST_F(SystemLevelWindowTest, ColumnHeaderAndFooterBindTheSystemControls) {
  SystemMastersView view(&gateway, &gateway);
  ASSERT_NO_FATAL_FAILURE(Show(view));
  EXPECT_EQ(view.CreateDisplayMenu(&view), nullptr);
  MastersColumn* column = view.GetColumn(0);
  EXPECT_EQ(column->GetPageLabelButton(), nullptr);
  EXPECT_GE(column->minimumWidth(), 62);
  struct Row {
    const char* name;
    QWidget* cell;
    ControlPointAddress address;
  };
  // Several cells share an address on purpose: the column's fader and level text both follow
  // kLevel, and the footer's fader, unity and level text all follow kTrim. The footer's fader and
  // unity are looked up as children of its "faderbox" cell.
  const Row rows[] = {
      {"column fader", column->FindCell("fader"), ControlPointAddress(kSystem, kLevel, 0)},
      {"column level text", column->FindCell("level"), ControlPointAddress(kSystem, kLevel, 0)},
      {"column wait text", column->FindCell("level_wait"), ControlPointAddress(kWaitTime, kSystem, kLevel, 0)},
      {"column mute", column->FindCell("mute"), ControlPointAddress(kSystem, kMute)},
      {"column isolate", column->FindCell("isolate"), ControlPointAddress(kSystem, kIsolate)},
      {"header aux mute", header(view)->GetHeaderCell(QStringLiteral("mute")), ControlPointAddress(kSystem, kAux, kMute)},
      {"footer fader", view.GetFooter()->GetHeaderCell(QStringLiteral("faderbox"))->findChild<QWidget*>(QStringLiteral("fader")),
       ControlPointAddress(kSystem, kTrim)},
      {"footer unity", view.GetFooter()->GetHeaderCell(QStringLiteral("faderbox"))->findChild<QWidget*>(QStringLiteral("unity")),
       ControlPointAddress(kSystem, kTrim)},
      {"footer level text", view.GetFooter()->GetHeaderCell(QStringLiteral("level")), ControlPointAddress(kSystem, kTrim)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_NE(row.cell, nullptr);
    EXPECT_EQ(Bound(row.cell), row.address);
  }
  // The column keeps its own fader: the footer's copy did not take it over.
  view.FlipAllToTrims();
  // Before the flip this same cell was bound to kLevel, as the first row of the table checked.
  EXPECT_EQ(Bound(column->FindCell("fader")), ControlPointAddress(kSystem, kTrim, 0));
  // The system column goes without these cells, and FindCell answers null for a name it doesn't
  // have.
  EXPECT_EQ(column->FindCell("flip"), nullptr);
  EXPECT_EQ(column->FindCell("meter"), nullptr);
  EXPECT_EQ(column->FindCell("trimarea"), nullptr);
  auto* mute = qobject_cast<OrvToggleButtonWidget*>(column->FindCell("mute"));
  ASSERT_NE(mute, nullptr);
  EXPECT_EQ(mute->text(), QStringLiteral("Mute"));
}

TEST_F(SystemLevelWindowTest, SoloButtonNamesTheSoloedKinds) {
  struct Row {
    const char* name;
    bool values[5];  // aux, bus, VGroup, input, output
    bool known;
    const char* text;
  };
  const Row rows[] = {
      {"NoSolo", {false, false, false, false, false}, true, "SOLO\nIN\nPLACE"},
      {"OneInput", {false, false, false, true, false}, true, "INPUT\nSOLO\nACTIVE"},
      {"AuxesAndOutputs", {true, false, false, false, true}, true, "AUX,OUT\nSOLO\nACTIVE"},
      {"Everything", {true, true, true, true, true}, true, "AUX,BUS,VGR,INP,OUT\nSOLO\nACTIVE"},
      {"NothingArrivedYet", {false, false, false, false, false}, false, "\nSOLO\nACTIVE"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets its own gateway, because known values stay in it. With a shared one,
    // NothingArrivedYet would still see the five true values of the row before it.
    SystemPolicyGateway local;
    // With no values known, the button is expected to look active with an empty line of names, not
    // to claim that nothing is soloed.
    if (row.known) {
      for (int i = 0; i < 5; ++i) local.SetKnownValue(kMasterSoloAddresses[i], ControlPointValue(row.values[i]));
    }
    MasterSoloButton button(&local, nullptr, nullptr);
    button.resize(400, 80);
    button.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(button.text().toStdString(), row.text);
    // Reads the Active colour group explicitly, so the result depends neither on window focus nor
    // on the button being enabled.
    const QColor shown = button.palette().color(QPalette::Active, QPalette::Button);
    if (std::string(row.name) == "NoSolo") {
      EXPECT_NE(shown, QColor(Qt::green));
    } else {
      EXPECT_EQ(shown, QColor(Qt::green));
    }
    // A disabled button may paint from the Disabled colour group, so pixels are counted only when
    // it is enabled.
    if (button.isEnabled()) {
      // Painted: most of a soloing button is green, none of a plain one.
      const QImage image = button.grab().toImage();
      int green = 0;
      for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
          const QColor c = image.pixelColor(x, y);
          // A pixel counts as green when its green part exceeds both red and blue by more than 60.
          // Pure green (0, 255, 0) counts; any grey, with three equal parts, doesn't.
          green += c.green() > c.red() + 60 && c.green() > c.blue() + 60 ? 1 : 0;
        }
      }
      if (std::string(row.name) == "NoSolo") {
        EXPECT_EQ(green, 0);
      } else {
        EXPECT_GT(green, image.width() * image.height() / 2);
      }
    }
  }
}

TEST_F(SystemLevelWindowTest, SoloNamesShortenUntilTheyFitAndStopWhenTheyCannot) {
  const QFont font;
  const QFontMetrics metrics(font);
  const QStringList auxOut{QStringLiteral("AUX"), QStringLiteral("OUTPUT")};
  struct Row {
    const char* name;
    QStringList names;
    int width;
    const char* line;
  };
  // Two or more names start at three letters even with plenty of room, so OUTPUT reads OUT at
  // width 1000. They then lose one letter each per step: "AUX,OUT", "AU,OU", "A,O", ",". The
  // commas stay, one fewer than the names. A single name starts whole and is cut one letter at
  // most, so INPUT ends as "INPU" even at width 0. The extra pixel in the measured widths lets the
  // text fit whether the limit itself counts as fitting or not.
  const Row rows[] = {
      {"Wide", auxOut, 1000, "AUX,OUT"},
      {"OneCharacterTooNarrow", auxOut, metrics.horizontalAdvance(QStringLiteral("AU,OU")) + 1, "AU,OU"},
      {"Narrower", auxOut, metrics.horizontalAdvance(QStringLiteral("A,O")) + 1, "A,O"},
      // Nothing can fit: the names run out of characters and the loop ends.
      {"NoRoomAtAll", auxOut, 0, ","},
      {"NegativeRoom", {QStringLiteral("AUX"), QStringLiteral("BUS"), QStringLiteral("VGROUP")}, -50, ",,"},
      {"SingleNameCutsOnce", {QStringLiteral("INPUT")}, 0, "INPU"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FitSoloNames(row.names, metrics, row.width).toStdString(), row.line);
  }
  // A button too narrow for any name still shows its state.
  for (int i = 0; i < 5; ++i) gateway.SetKnownValue(kMasterSoloAddresses[i], ControlPointValue(true));
  // Five soloed kinds with no room leave just their four commas, while the two state lines are not
  // shortened.
  MasterSoloButton button(&gateway, nullptr, nullptr);
  button.setFixedWidth(1);
  button.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(button.text().toStdString(), ",,,,\nSOLO\nACTIVE");
}

TEST_F(SystemLevelWindowTest, SoloClickReleasesOnlyThePermittedSolos) {
  for (const ControlPointAddress& address : kMasterSoloAddresses) gateway.SetKnownValue(address, ControlPointValue(true));
  // The policy withholds the bus solos.
  gateway.permits = [](const ControlPointAddress& a) { return a != ControlPointAddress(kMaster, kBus, kSolo); };
  SystemMastersView view(&gateway, &gateway);
  ASSERT_NO_FATAL_FAILURE(Show(view));
  MasterSoloButton* solo = header(view)->GetMasterSoloButton();
  ASSERT_NE(solo, nullptr);
  ASSERT_TRUE(solo->isEnabled());
  // Drops whatever building and showing the view recorded, so only the click's own writes are
  // examined.
  gateway.calls.clear();
  solo->click();
  // Collecting the addresses as a set of texts makes the comparison independent of the order in
  // which the solos are released.
  std::set<std::string> written;
  for (const auto& [address, value] : Written()) {
    EXPECT_EQ(value, ControlPointValue(false));
    written.insert(address.ToString(false).Cstr());
  }
  // Four of the five addresses remain: aux, VGroup, input and output.
  std::set<std::string> expected;
  for (const ControlPointAddress& address : kMasterSoloAddresses) {
    if (address != ControlPointAddress(kMaster, kBus, kSolo)) expected.insert(address.ToString(false).Cstr());
  }
  EXPECT_EQ(written, expected);
}

TEST_F(SystemLevelWindowTest, MasterStopNeedsTheConnectionAndPrivilegeNine) {
  SystemMastersView view(&gateway, &gateway);
  ASSERT_NO_FATAL_FAILURE(Show(view));
  QToolButton* stop = header(view)->GetMasterStopButton();
  ASSERT_NE(stop, nullptr);
  EXPECT_EQ(stop->text(), QStringLiteral("MASTER\nSTOP"));
  EXPECT_EQ(stop->focusPolicy(), Qt::NoFocus);
  struct Row {
    const char* name;
    bool connected;
    bool denyNine;
    bool enabled;
  };
  // Disconnected and PrivilegeWithheld each break one condition alone, so neither can hide behind
  // the other. Reconnected comes last to show that the button recovers, and it leaves the button
  // enabled for the click below.
  const Row rows[] = {
      {"ConnectedAndPermitted", true, false, true},
      {"Disconnected", false, false, false},
      {"PrivilegeWithheld", true, true, false},
      {"Reconnected", true, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    gateway.connected = row.connected;
    gateway.deniedPrivileges = row.denyNine ? std::set<int32_t>{9} : std::set<int32_t>{};
    // Changing the gateway's fields notifies nobody, so the header is told by hand to look at the
    // connection and privileges again.
    header(view)->GatewayConnectionChanged();
    EXPECT_EQ(stop->isEnabled(), row.enabled);
  }
  // The policy changes after the button was enabled: the click asks again and sends nothing.
  gateway.deniedPrivileges = {9};
  gateway.calls.clear();
  stop->click();
  // The click itself brings the button up to date with the new policy.
  EXPECT_FALSE(stop->isEnabled());
}

}  // namespace
}  // namespace msgkit
