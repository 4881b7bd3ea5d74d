// OrvLineEditWidgetProcessTest.cpp — a bound line edit on a window's whole chain to the mixer daemon, beside an independent Python client.
#include "widgets/OrvLineEdit.h"

#include "MixerChainTestSupport.h"
#include "controlpoints/ComponentCodes.h"

#include <gtest/gtest.h>

#include <QTest>

#include <string>

namespace msgkit {
namespace {

using msgkit_test::WaitUntilTrue;

TEST(OrvLineEditWidgetProcessTest, ShowsTheClientsValueAndSendsTheUsersEdit) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  msgkit_test::MixerChain run;
  ASSERT_TRUE(run.Started()) << run.Output();

  OrvLineEditWidget edit(&run.chain, nullptr, nullptr);
  edit.SetBaseAddress(ControlPointAddress(component::kInput, component::kLabel, 2));
  edit.show();

  // The client names input 3; the name shows in the line edit.
  msgkit_test::PythonPeer client(msgkit_test::MixerClientScript(), "line_edit", run.mixerPort);
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitForLine("READY named")) << client.Output() << run.Output();
  EXPECT_TRUE(WaitUntilTrue([&] { return edit.text() == QStringLiteral("Vox"); }))
      << edit.text().toStdString() << "\n" << run.Output();

  // The user renames it; the client hears the new name.
  ASSERT_TRUE(client.Continue());
  edit.setFocus();
  edit.selectAll();
  const int before = run.transmitter.sent;
  QTest::keyClicks(&edit, QStringLiteral("Kick"));
  QTest::keyClick(&edit, Qt::Key_Return);
  EXPECT_GT(run.transmitter.sent, before);
  ASSERT_TRUE(WaitUntilTrue([&] { return edit.text() == QStringLiteral("Kick") && run.connection.IsAttached(); }));
  EXPECT_EQ(client.Finish(), 0) << client.Output() << run.Output();

  const std::string output = run.DaemonOutput();
  EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
  EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
}

}  // namespace
}  // namespace msgkit
