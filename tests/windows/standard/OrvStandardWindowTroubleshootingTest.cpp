// OrvStandardWindowTroubleshootingTest.cpp — troubleshooting collectors started per controller of the configuration.
#include "windows/standard/OrvStandardWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/ListAddressSet.h"
#include "controlpoints/ListValueSet.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "qtsupport/WindowTypes.h"
#include "support/LogCapture.h"
#include "support/ScopedTemporaryFolder.h"
#include "windows/ServerListener.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace msgkit {
namespace {

// The smallest window that can be instantiated here: it adds a type code and passes its arguments
// on to the standard window. The tests give it one argument, the path of a script, and that script
// is what runs when the window starts its program.
class CollectorWindow : public OrvStandardWindow {
 public:
  explicit CollectorWindow(const Queue<String>& args) : OrvStandardWindow(args, kAllWindowTypesAllowed) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return MakeTypeCode("ovw@"); }
};

// The host number is read from its high byte down: 0xC0A801C8 is C0, A8, 01, C8, which gives
// 192.168.1.200. The ull suffix matters, because the product of 1230000000 and 1000000 does not
// fit in 32 bits. Of the part after the address only the characters are checked, not the date it
// spells.
TEST(TroubleshootingFileNameTest, HasNoSlashesColonsOrBlanksAndEndsInTxt) {
  const QString name = MakeTroubleshootingFileName(0xC0A801C8, 1230000000ull * 1000000);
  EXPECT_TRUE(name.startsWith("TroubleShootingInfo_192.168.1.200_")) << name.toStdString();
  EXPECT_TRUE(name.endsWith(".txt"));
  for (QChar c : {QChar('/'), QChar(':'), QChar(' ')}) EXPECT_FALSE(name.contains(c)) << name.toStdString();
}

class OrvStandardWindowTroubleshootingTest : public ::testing::Test {
 protected:
  // The application must exist before a test builds a window, and the folder must exist before the
  // script is written into it. Since the log paths expected below begin with this folder, a run
  // leaves nothing in the user's real home.
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-trouble", "HOME"), 0);
    setenv("SONAVO_HOSTD", "1:2:1000", 1);  // no host daemon to be found
    // Stands in for the program: each start leaves its arguments in a file of its own.
    script_ = home_.Path() + "/collector.sh";
    // The shell replaces $$ with its own process id, so collectors running side by side write to
    // different files. The stream is a temporary that closes at the end of this statement, so the
    // script is complete on disk before it is made executable and started.
    std::ofstream(script_) << "#!/bin/sh\nprintf '%s|%s|%s' \"$1\" \"$2\" \"$3\" > \"" << home_.Path() << "/run.$$\"\n";
    ASSERT_EQ(chmod(script_.c_str(), 0700), 0);
    ASSERT_EQ(args_.AppendItem(String(script_.c_str())), 0);
  }
  // The environment belongs to the whole process, so a value left set would carry over into later
  // tests.
  void TearDown() override { unsetenv("SONAVO_HOSTD"); }
  // The argument lines of the collectors started (not of other starts of the program,
  // such as the host daemon's), once `count` have written theirs.
  QStringList Runs(int count) {
    QDir dir(QString::fromStdString(home_.Path()));
    QStringList runs;
    // Every poll starts from an empty list and reads all files again. The shell creates a file
    // before printf fills it, so a file found empty now fails the prefix check below and is picked
    // up by a later poll.
    auto read = [&] {
      runs.clear();
      for (const QString& name : dir.entryList({"run.*"}, QDir::Files)) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString run = QString::fromUtf8(file.readAll());
        if (run.startsWith("_blackbox_|")) runs.append(run);
      }
      // Reaching the count is enough, so more runs than asked for are returned too, and callers
      // compare the exact size themselves. With a count of 0 the first read already satisfies
      // this. If the wait runs out, whatever was read last is returned.
      return runs.size() >= count;
    };
    (void)msgkit_test::WaitForGui(read, 10000);
    // Files are listed by names that end in process ids, which say nothing about the host asked.
    // Sorting the lines orders them by their second field, the address, because the first field is
    // the same in all of them.
    runs.sort();
    return runs;
  }
  msgkit_test::ScopedTemporaryFolder home_;
  std::string script_;
  Queue<String> args_;
};

TEST_F(OrvStandardWindowTroubleshootingTest, OneCollectorPerAssignedPlaybackServer) {
  CollectorWindow window(args_);
  ConfigRef config(NewObject<Config>());
  ASSERT_TRUE(config);
  for (int16_t i : {0, 3}) {
    const ControlPointAddress assign(component::kReelix, component::kServer, component::kAssign, i);
    ASSERT_EQ(config->PutSingleValueRangeMapping(assign, GetMessageFromPool(0x0A000001u + uint32_t(i))), 0);
  }
  // The mixer's answer to the keyed request carries the configuration.
  const ControlPointAddress configAddress(component::kSystem, component::kConfig);
  window.KeyedValuesReceived(String("cpxtroubleshoot"),
                             ControlPointAddressSetRef(NewObject<SingleAddressSet>(configAddress)),
                             ControlPointValueSetRef(NewObject<SingleValueSet>(ControlPointValue(config))));
  const QStringList runs = Runs(2);
  ASSERT_EQ(runs.size(), 2);
  const QString logs = QString::fromStdString(home_.Path()) + "/Sonavo_Settings/Quil_Logs/TroubleShootingInfo_";
  for (int k = 0; k < 2; k++) {
    const QStringList parts = runs[k].split('|');
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], "_blackbox_");
    EXPECT_EQ(parts[1], k == 0 ? "10.0.0.1" : "10.0.0.4");
    // Only the start of the path is compared, since the rest depends on the time of the run.
    EXPECT_TRUE(parts[2].startsWith(logs + parts[1] + "_")) << parts[2].toStdString();
  }
}

// The integer 5 arrives where a configuration is expected, and the window was never connected, so
// there is no server name to fall back on either. Each of the two failures logs one warning, in
// that order.
TEST_F(OrvStandardWindowTroubleshootingTest, WithoutConfigurationOrServerOnlyLogs) {
  CollectorWindow window(args_);
  msgkit_test::LogCapture log(kLogWarning);
  const ControlPointAddress configAddress(component::kSystem, component::kConfig);
  window.KeyedValuesReceived(String("cpxtroubleshoot"),
                             ControlPointAddressSetRef(NewObject<SingleAddressSet>(configAddress)),
                             ControlPointValueSetRef(NewObject<SingleValueSet>(ControlPointValue(int32_t(5)))));
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "CPX Troubleshooter:  Couldn't get Config from server");
  EXPECT_EQ(log.lines[1].rfind("No Config available and no server name set", 0), 0u);
  EXPECT_TRUE(Runs(0).isEmpty());
}

// Two listeners play the mixer and the automation server on local ports. Both fallbacks to the
// connected server are tried in turn: first a configuration without controllers, then a request
// that gets no answer.
TEST_F(OrvStandardWindowTroubleshootingTest, UnansweredOrEmptyConfigurationAsksTheServerInUseAndSaysWhere) {
  ServerListener mixer;
  ServerListener automation;
  ASSERT_TRUE(mixer.Ok() && automation.Ok());
  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());
  CollectorWindow window(args_);
  window.SetConnectionMaster(&pool);
  // The ports and the daemon port are set before ConnectTo, so that the connections go to the
  // listeners above.
  window.SetPortBases(mixer.Port(), automation.Port());
  window.SetHostDaemonPort(1);
  window.InitializeWindow();
  window.show();  // a hidden window's mixer chain takes no requests
  window.ConnectTo("127.0.0.1");
  ASSERT_TRUE(mixer.Accept() && automation.Accept());
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.IsMixerConnected() && window.IsAutomationConnected(); }));
  // The box is found by its title among the top-level widgets, as the window hands out no pointer
  // to it. The null result is cast because all returns of a lambda must have the same type.
  auto savedBox = [] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (box != nullptr && box->windowTitle() == "Save CPX Troubleshooting Info") return box;
    }
    return static_cast<QMessageBox*>(nullptr);
  };
  const QString logs = QString::fromStdString(home_.Path()) + "/Sonavo_Settings/Quil_Logs/TroubleShootingInfo_127.0.0.1_";

  // A configuration that names no controller: the server in use is asked, and the box says where the file goes.
  const ControlPointAddress configAddress(component::kSystem, component::kConfig);
  window.KeyedValuesReceived(String("cpxtroubleshoot"),
                             ControlPointAddressSetRef(NewObject<SingleAddressSet>(configAddress)),
                             ControlPointValueSetRef(NewObject<SingleValueSet>(ControlPointValue(ConfigRef(NewObject<Config>())))));
  QStringList runs = Runs(1);
  ASSERT_EQ(runs.size(), 1) << runs.join("\n").toStdString();
  EXPECT_TRUE(runs[0].startsWith("_blackbox_|127.0.0.1|" + logs)) << runs[0].toStdString();
  QMessageBox* box = savedBox();
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->text().contains(runs[0].split('|')[2])) << box->text().toStdString();
  // Once this box is gone, a box found later can only come from the second request.
  delete box;

  // The mixer takes the request and never answers: after the wait the server in use is asked.
  msgkit_test::LogCapture log(kLogError);
  window.SetTroubleshootAnswerTimeout(50);
  window.SaveCPXTroubleshootingInfo();
  // The file of the first collector is still in the folder, so the second start brings the total
  // to two.
  runs = Runs(2);
  ASSERT_EQ(runs.size(), 2);
  EXPECT_TRUE(runs[1].startsWith("_blackbox_|127.0.0.1|" + logs) || runs[0].startsWith("_blackbox_|127.0.0.1|" + logs));
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return savedBox() != nullptr; }));
  bool said = false;
  for (const std::string& line : log.lines) said = said || line.find("did not send the Config within") != std::string::npos;
  EXPECT_TRUE(said);
  delete savedBox();
}

// A Simframe instance's mixer says its frames are simulated (system type 0, no link to
// real frames): the configuration's controller address is then a template's, held by some
// device on the network that must never get controller commands, so the instance in use
// is asked. Real frames (type 1): the configuration's controllers.
TEST_F(OrvStandardWindowTroubleshootingTest, FramesSimulatedByTheServerInUseAreAskedThereNotAtTheConfiguredAddress) {
  ServerListener mixer;
  ServerListener automation;
  ASSERT_TRUE(mixer.Ok() && automation.Ok());
  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());
  CollectorWindow window(args_);
  window.SetConnectionMaster(&pool);
  window.SetPortBases(mixer.Port(), automation.Port());
  window.SetHostDaemonPort(1);
  // The window stays hidden in this test: the answers are handed to it directly, so no request has
  // to pass through the mixer chain.
  window.InitializeWindow();
  window.ConnectTo("127.0.0.1");
  ASSERT_TRUE(mixer.Accept() && automation.Accept());
  ASSERT_TRUE(msgkit_test::WaitForGui([&] { return window.IsMixerConnected() && window.IsAutomationConnected(); }));

  ConfigRef config(NewObject<Config>());
  ASSERT_TRUE(config);
  const ControlPointAddress assign(component::kReelix, component::kServer, component::kAssign, 0);
  ASSERT_EQ(config->PutSingleValueRangeMapping(assign, GetMessageFromPool(0xC0A80164u)), 0);  // 192.168.1.100
  const ControlPointAddress configAddress(component::kSystem, component::kConfig);
  const ControlPointAddress systemType(component::kSystem, component::kType);
  struct Case {
    const char* name;
    int32_t systemType;
    const char* askedHost;
  };
  // Both cases carry the same configuration, so the system type alone decides which host is asked.
  const Case cases[] = {
      {"SimframeInstance", 0, "127.0.0.1"},
      {"RealFrames", 1, "192.168.1.100"},
  };
  // Run files pile up over the cases, so the expected total grows by one each time: 1 after the
  // first case, 2 after the second.
  int started = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Addresses and values are paired by position: the configuration comes first, the system type
    // second.
    window.KeyedValuesReceived(
        String("cpxtroubleshoot"), ControlPointAddressSetRef(NewObject<ListAddressSet>(configAddress, systemType)),
        ControlPointValueSetRef(NewObject<ListValueSet>(ControlPointValue(config), ControlPointValue(c.systemType))));
    const QStringList runs = Runs(++started);
    ASSERT_EQ(runs.size(), started);
    int asked = 0;
    for (const QString& run : runs) asked += run.startsWith(QString("_blackbox_|") + c.askedHost + "|") ? 1 : 0;
    EXPECT_EQ(asked, 1) << runs.join("\n").toStdString();
  }
}

}  // namespace
}  // namespace msgkit
