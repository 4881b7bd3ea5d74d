// OrvLineEditWidgetProcessTest.cpp — a bound line edit on a window's whole chain to the mixer daemon, beside an independent Python client.
#include "widgets/OrvLineEdit.h"

#include "automation/CompleteControlPointValueUpdateGateway.h"
#include "automation/INetworkTransmitter.h"
#include "controlpoints/ComponentCodes.h"
#include "qtsupport/GuiTestSupport.h"
#include "qtsupport/OrvMessageTransceiverHandler.h"
#include "qtsupport/OrvMessageTransceiverThread.h"
#include "support/PythonPeer.h"
#include "zebcpxd/ZebcpxdTestSupport.h"
#include "zebtcpcomd/FrameLinkTestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <string>

namespace msgkit {
namespace {

using frame_link_test::ProcessRun;
using msgkit_test::WaitUntilTrue;

const std::string kFakeFrame = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/fake_frame.py";
const std::string kMixerClient = std::string(SONAVO_SOURCE_DIR) + "/tests/ravozo/mixer_client.py";

// The chain's output goes to the mixer connection's I/O thread.
class HandlerTransmitter : public INetworkTransmitter {
 public:
  explicit HandlerTransmitter(QMessageTransceiverHandler& handler) : handler_(handler) {}
  [[nodiscard]] int32_t SendMessageToConnection(const MessageRef& message, int32_t) override {
    ++sent;
    return handler_.SendMessageToSession(message) == 0 ? 0 : -1;
  }
  int sent = 0;

 private:
  QMessageTransceiverHandler& handler_;
};

TEST(OrvLineEditWidgetProcessTest, ShowsTheClientsValueAndSendsTheUsersEdit) {
  ASSERT_NE(msgkit_test::PinnedTestApplication(), nullptr);
  const zebcpxd_test::ScopedInstanceKey mixerKey("Wm");
  const zebcpxd_test::ScopedInstanceKey hubKey("Wh");
  const uint16_t framePort = frame_link_test::ServerPort();
  const uint16_t hubPort = frame_link_test::ServerPort();
  const uint16_t mixerPort = frame_link_test::ServerPort();
  const uint16_t oscPort = frame_link_test::ServerPort();

  // The frame echoes every set as a report, so a value set by one client reaches the others.
  ProcessRun frame({SONAVO_PYTHON3, kFakeFrame, "--port", std::to_string(framePort), "--listen", "--echo"});
  ASSERT_TRUE(frame.WaitForOutput("LISTENING\n")) << frame.Output();
  ProcessRun hub({frame_link_test::SimframePath(), "zebtcpcomd", "port=" + std::to_string(hubPort),
                  "host=127.0.0.1:" + std::to_string(framePort), "noudp", "catchsignals", "shmem=" + hubKey.Text()});
  ASSERT_TRUE(frame.WaitForOutput("READY\n")) << frame.Output() << hub.Output();
  ProcessRun mixer({frame_link_test::SimframePath(), "ravozo", "host=127.0.0.1:" + std::to_string(hubPort),
                    "port=" + std::to_string(mixerPort), "oscport=" + std::to_string(oscPort), "catchsignals",
                    "shmem=" + mixerKey.Text()});
  ASSERT_TRUE(mixer.WaitForOutput("Connected!")) << mixer.Output();
  ASSERT_TRUE(frame_link_test::SysexPeer::Connect(mixerPort).IsOpen()) << mixer.Output();  // it listens

  // The window's side: an I/O thread's connection feeding the chain the line edit is bound to.
  OrvMessageTransceiverThreadPool pool(msgkit_test::TestApplication());
  OrvMessageTransceiverHandler connection;
  HandlerTransmitter transmitter(connection);
  CompleteControlPointValueUpdateGateway chain(nullptr, &transmitter, 0, 100);
  QObject::connect(&connection, &QMessageTransceiverHandler::SessionConnected, &connection,
                   [&] { chain.NetworkConnected(0); });
  QObject::connect(&connection, &QMessageTransceiverHandler::SessionDisconnected, &connection,
                   [&] { chain.NetworkDisconnected(0); });
  QObject::connect(&connection, &QMessageTransceiverHandler::BeginMessageBatch, &connection,
                   [&] { chain.BeginIncomingBatch(0); });
  QObject::connect(&connection, &QMessageTransceiverHandler::MessageReceived, &connection,
                   [&](const MessageRef& message) { (void)chain.NetworkMessageReceived(message, 0); });
  QObject::connect(&connection, &QMessageTransceiverHandler::EndMessageBatch, &connection,
                   [&] { chain.EndIncomingBatch(0); });
  bool connected = false;
  QObject::connect(&connection, &QMessageTransceiverHandler::SessionConnected, &connection, [&] { connected = true; });
  ASSERT_EQ(connection.StartConnectByHostName(&pool, "127.0.0.1", mixerPort), 0);
  ASSERT_TRUE(WaitUntilTrue([&] { return connected; })) << mixer.Output();

  OrvLineEditWidget edit(&chain, nullptr, nullptr);
  edit.SetBaseAddress(ControlPointAddress(component::kInput, component::kLabel, 2));
  edit.show();

  // The client names input 3; the name shows in the line edit.
  msgkit_test::PythonPeer client(kMixerClient, "line_edit", mixerPort);
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(client.WaitForLine("READY named")) << client.Output() << mixer.Output();
  EXPECT_TRUE(WaitUntilTrue([&] { return edit.text() == QStringLiteral("Vox"); }))
      << edit.text().toStdString() << "\n" << mixer.Output() << frame.Output();

  // The user renames it; the client hears the new name.
  ASSERT_TRUE(client.Continue());
  edit.setFocus();
  edit.selectAll();
  const int before = transmitter.sent;
  QTest::keyClicks(&edit, QStringLiteral("Kick"));
  QTest::keyClick(&edit, Qt::Key_Return);
  EXPECT_GT(transmitter.sent, before);
  ASSERT_TRUE(WaitUntilTrue([&] { return edit.text() == QStringLiteral("Kick") && connection.IsAttached(); }));
  EXPECT_EQ(client.Finish(), 0) << client.Output() << mixer.Output() << frame.Output();

  for (ProcessRun* run : {&mixer, &hub}) {
    const std::string output = run->Output();
    EXPECT_EQ(output.find("AddressSanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace msgkit
