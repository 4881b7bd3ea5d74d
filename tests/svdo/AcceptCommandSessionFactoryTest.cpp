// AcceptCommandSessionFactoryTest.cpp — a command session made by the factory relays what its client sends.
#include "svdo/CommandRelaySessions.h"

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
  const MessageRef delivered = daemon.Receive();
  ASSERT_TRUE(delivered);
  EXPECT_EQ(delivered->what, MakeTypeCode("ovt9"));
  int32_t player = -1;
  EXPECT_EQ(delivered->ReadInt32("clplayerid", player), 0);
  EXPECT_EQ(player, 2);
  EXPECT_TRUE(loop.WaitUntilEnded());  // the relay ends the server once its payload is written
  CloseSocketDescriptor(daemonListener);
  server.Cleanup();
}

}  // namespace
}  // namespace msgkit
