// main.cpp — msgkit-demo: runs the tree database server, the messaging library's main job so far.
#include "msgkit/message/Message.h"
#include "msgkit/reflector/ClientAdmission.h"
#include "msgkit/reflector/ReflectServer.h"
#include "msgkit/reflector/StorageReflectSession.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/Log.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"

// Until the daemons exist, this serves the database protocol ("!Pc…"/"!Pr…") on port
// 14002 (or "port=N") to loopback clients, or with "public" to every client; the
// standard options ("display=debug", …) apply. Ctrl-C ends it.
int main(int argc, char** argv) {
  msgkit::CompleteSetupSystem setup;
  msgkit::Message args;
  if (msgkit::ParseArgumentsIntoMessage(argc, argv, args) != 0) return 10;
  msgkit::ApplyStandardArguments(args);
  const bool open = msgkit::ApplyPublicOption(args);
  uint16_t port = 14002;
  (void)msgkit::ParsePortArgument(args, msgkit::String("port"), &port);  // absent: default

  msgkit::ReflectSessionFactoryRef factory(msgkit::NewObject<msgkit::StorageReflectSessionFactory>());
  if (!factory) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return 10;
  }
  msgkit::ReflectServer server;
  if (server.InstallAcceptFactory(port, factory) != 0) return 10;
  (void)msgkit::WriteLogLine(msgkit::kLogInfo, "msgkit-demo: tree database serving %s clients on port %u\n",
                             open ? "all" : "loopback", static_cast<unsigned>(factory->GetPort()));
  const int32_t result = server.RunEventLoop();
  server.Cleanup();
  return result == 0 ? 0 : 10;
}
