// AcceptCommandSessionFactoryTest.cpp — a command session made by the factory relays what its client sends.
#include "svdo/CommandRelaySessions.h"

#include "controlpoints/ControlPointValue.h"
#include "controlpoints/ListValueSet.h"
#include "msgkit/reflector/ServerTestSupport.h"
#include "msgkit/util/TypeCodes.h"

#include <gtest/gtest.h>
#include <poll.h>

namespace msgkit {
namespace {

// A command Message as the parser makes it: the daemon's address, port and payload.
MessageRef MakeCommand(uint16_t port, uint32_t payloadWhat) {
  MessageRef command = ObtainMessageFromPool(0);
  MessageRef payload = ObtainMessageFromPool(payloadWhat);
  if (!command || !payload || payload->AppendInt32("clplayerid", 2) != 0 ||
      command->AppendInt32("ip", int32_t(kLoopbackIPAddress)) != 0 || command->AppendInt16("port", int16_t(port)) != 0 ||
      command->AppendMessage("payload", payload) != 0) {
    return MessageRef();
  }
  return command;
}

TEST(AcceptCommandSessionFactoryTest, CommandFromAClientIsRelayedToItsDaemon) {
  uint16_t daemonPort = 0;
  const int32_t daemonListener = CreateListeningSocket(0, 4, &daemonPort, kLoopbackIPAddress);
  ASSERT_GE(daemonListener, 0);

  ReflectServer server;
  server.SetDoLogging(false);
  const Ref<AcceptCommandSessionFactory> factory(new AcceptCommandSessionFactory);
  ASSERT_EQ(server.InstallAcceptFactory(0, ReflectSessionFactoryRef(factory), kLoopbackIPAddress), 0);
  test::LoopThread loop(server);
  loop.Start();

  test::TestClient client;
  ASSERT_TRUE(client.Connect(factory->GetPort()));
  ASSERT_TRUE(client.Send(MakeCommand(daemonPort, MakeTypeCode("ovt9"))));

  pollfd waiting{daemonListener, POLLIN, 0};
  ASSERT_EQ(poll(&waiting, 1, int(std::chrono::milliseconds(test::kDeadline).count())), 1);
  test::TestClient daemon(AcceptConnection(daemonListener));
  // Before the go, the relay asks for the player's active cue list.
  const MessageRef question = daemon.Receive();
  ASSERT_TRUE(question);
  EXPECT_EQ(question->what, MakeTypeCode("ovt7"));
  const MessageRef delivered = daemon.Receive();
  ASSERT_TRUE(delivered);
  EXPECT_EQ(delivered->what, MakeTypeCode("ovt9"));
  int32_t player = -1;
  EXPECT_EQ(delivered->ReadInt32("clplayerid", player), 0);
  EXPECT_EQ(player, 2);

  // The player has cue list 0: the relay ends the server once this answer is in.
  MessageRef answer = ObtainMessageFromPool(MakeTypeCode("ovr2"));
  MessageRef asked;
  MessageRef values = ObtainMessageFromPool(0);
  String key;
  ASSERT_TRUE(answer && values);
  ASSERT_EQ(question->ReadString("k", 0, key), 0);
  ASSERT_EQ(question->ReadMessage("a", 0, asked), 0);
  ASSERT_EQ(ListValueSet(ControlPointValue(int32_t(0))).SaveToMessage(*values), 0);
  ASSERT_EQ(answer->AppendString("k", key), 0);
  ASSERT_EQ(answer->AppendMessage("a", asked), 0);
  ASSERT_EQ(answer->AppendMessage("v", values), 0);
  ASSERT_TRUE(daemon.Send(answer));
  EXPECT_TRUE(loop.WaitUntilEnded());
  CloseSocketDescriptor(daemonListener);
  server.Cleanup();
}

}  // namespace
}  // namespace msgkit
