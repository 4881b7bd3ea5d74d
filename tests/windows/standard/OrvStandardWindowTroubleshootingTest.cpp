// OrvStandardWindowTroubleshootingTest.cpp — troubleshooting collectors started per controller of the configuration.
#include "windows/standard/OrvStandardWindow.h"

#include "controlpoints/ComponentCodes.h"
#include "controlpoints/Config.h"
#include "controlpoints/SingleAddressSet.h"
#include "controlpoints/SingleValueSet.h"
#include "msgkit/util/TypeCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/WindowTypes.h"
#include "support/LogCapture.h"
#include "support/ScopedTemporaryFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace msgkit {
namespace {

class CollectorWindow : public OrvStandardWindow {
 public:
  explicit CollectorWindow(const Queue<String>& args) : OrvStandardWindow(args, kAllWindowTypesAllowed) {}
  [[nodiscard]] uint32_t GetWindowType() const override { return MakeTypeCode("ovw@"); }
};

TEST(TroubleshootingFileNameTest, HasNoSlashesColonsOrBlanksAndEndsInTxt) {
  const QString name = MakeTroubleshootingFileName(0xC0A801C8, 1230000000ull * 1000000);
  EXPECT_TRUE(name.startsWith("TroubleShootingInfo_192.168.1.200_")) << name.toStdString();
  EXPECT_TRUE(name.endsWith(".txt"));
  for (QChar c : {QChar('/'), QChar(':'), QChar(' ')}) EXPECT_FALSE(name.contains(c)) << name.toStdString();
}

class OrvStandardWindowTroubleshootingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
    ASSERT_EQ(home_.Create("sonavo-trouble", "HOME"), 0);
    setenv("SONAVO_HOSTD", "1:2:1000", 1);  // no host daemon to be found
    // Stands in for the program: each start leaves its arguments in a file of its own.
    script_ = home_.Path() + "/collector.sh";
    std::ofstream(script_) << "#!/bin/sh\nprintf '%s|%s|%s' \"$1\" \"$2\" \"$3\" > \"" << home_.Path() << "/run.$$\"\n";
    ASSERT_EQ(chmod(script_.c_str(), 0700), 0);
    ASSERT_EQ(args_.AppendItem(String(script_.c_str())), 0);
  }
  void TearDown() override { unsetenv("SONAVO_HOSTD"); }
  // The argument lines of the collectors started, once `count` have written theirs.
  QStringList Runs(int count) {
    QDir dir(QString::fromStdString(home_.Path()));
    (void)msgkit_test::WaitForGui([&] { return dir.entryList({"run.*"}, QDir::Files).size() >= count; }, 10000);
    QStringList runs;
    for (const QString& name : dir.entryList({"run.*"}, QDir::Files)) {
      QFile file(dir.filePath(name));
      if (file.open(QIODevice::ReadOnly)) runs.append(QString::fromUtf8(file.readAll()));
    }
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
    EXPECT_TRUE(parts[2].startsWith(logs + parts[1] + "_")) << parts[2].toStdString();
  }
}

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

}  // namespace
}  // namespace msgkit
