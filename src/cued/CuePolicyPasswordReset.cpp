// CuePolicyPasswordReset.cpp — `simframe cued resetpolicypasswords`: local recovery of forgotten policy passwords.
#include "cued/CuePolicyPasswordReset.h"

#include "cued/CuePolicyLogin.h"
#include "cued/CueServerMain.h"
#include "msgkit/dataio/TCPSocketDataIO.h"
#include "msgkit/iogateway/MessageIOGateway.h"
#include "msgkit/system/SetupSystem.h"
#include "msgkit/system/TimeUtility.h"
#include "msgkit/util/AllocationFailure.h"
#include "msgkit/util/MiscUtilityFunctions.h"
#include "msgkit/util/NetworkUtilityFunctions.h"
#include "msgkit/util/OutOfMemory.h"
#include "zebcpxd/DaemonTable.h"
#include "zebcpxd/InstanceToken.h"
#include "zebcpxd/SimframeRoles.h"
#include "zebcpxd/ZebcpxdMain.h"

#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace msgkit {

namespace {

constexpr const char* kPrWord = "resetpolicypasswords";
constexpr uint64_t kPrConnectTimeoutMicros = 5'000'000;
// A server that answers nothing within this long is taken as gone.
constexpr uint64_t kPrReplyTimeoutMicros = 30'000'000;

// Keeps the replies of the cue server, in order.
class ReplyCollector : public AbstractGatewayMessageReceiver {
 public:
  void MessageReceivedFromGateway(const MessageRef& message, void*) override {
    if (message) (void)replies_.AppendItem(message);  // a lost reply reads as no answer
  }
  [[nodiscard]] Queue<MessageRef>& Replies() { return replies_; }

 private:
  Queue<MessageRef> replies_;
};

// Reads until a Message with `what` arrives; null when the connection ends first or the
// server stays silent past the deadline.
MessageRef AwaitReply(int32_t socket, MessageIOGateway& gateway, ReplyCollector& collector, uint32_t what) {
  const uint64_t deadline = CurrentRunTimeMicros() + kPrReplyTimeoutMicros;
  for (;;) {
    while (!collector.Replies().IsEmpty()) {
      MessageRef reply;
      (void)collector.Replies().RemoveHeadItem(reply);
      if (reply->what == what) return reply;
    }
    const uint64_t now = CurrentRunTimeMicros();
    if (now >= deadline) return MessageRef();
    pollfd entry{socket, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(SleepMillisForMicros(deadline - now))) < 0 && errno != EINTR) {
      return MessageRef();
    }
    if (gateway.ReceiveMessages(collector, 65536) < 0) return MessageRef();
  }
}

}  // namespace

bool IsPolicyPasswordResetCommand(int32_t argc, const char* const* argv) {
  if (argc < 3 || argv[1] == nullptr || DaemonKindFromName(argv[1]) != kDaemonKindCued) return false;
  for (int32_t i = 2; i < argc; ++i) {
    if (argv[i] != nullptr && strcmp(argv[i], kPrWord) == 0) return true;
  }
  return false;
}

int32_t ResetPolicyPasswordsMain(int32_t argc, char** argv) {
  const CompleteSetupSystem setup;
  MessageRef args = ObtainMessageFromPool(0);
  if (!args || ParseArgumentsIntoMessage(argc, argv, *args) != 0) {
    MSGKIT_WARN_OUT_OF_MEMORY;
    return 1;
  }
  const String key = FindInstanceKey(argc, argv);
  // Absent: the port of the instance's cue server, never instance 0's.
  uint16_t port = PortsForInstance(InstanceNumberFromKey(key)).cued;
  (void)ParsePortArgument(*args, "port", &port);
  const String token = LoadOrCreateInstanceToken(InstanceNumberFromKey(key), kOperatorTokenKind);
  if (token.Length() == 0) {
    printf("No operator token for instance %s: nothing was reset.\n", key.Cstr());  // the cause is logged
    return 1;
  }
  const int32_t socket = ConnectToHost("127.0.0.1", port, "resetpolicypasswords", false, kPrConnectTimeoutMicros);
  if (socket < 0) {
    printf("No cue server answers on port %u: nothing was reset (a cue server starts with the default project, "
           "which has no passwords).\n",
           unsigned{port});
    return 1;
  }
  MessageIOGateway gateway;
  DataIORef stream(NewObject<TCPSocketDataIO>(socket, false));
  MessageRef login = ObtainMessageFromPool(kPolicyLoginCode);
  MessageRef reset = ObtainMessageFromPool(kPolicyPasswordResetCode);
  if (!stream || !login || !reset || login->AppendString("token", token) != 0) {
    if (!stream) CloseSocketDescriptor(socket);
    MSGKIT_WARN_OUT_OF_MEMORY;
    return 1;
  }
  gateway.ReplaceDataIO(stream);
  ReplyCollector collector;
  if (gateway.QueueMessage(login) != 0 || gateway.QueueMessage(reset) != 0) return 1;
  // Two small Messages fit any socket buffer: one write pass sends them.
  if (gateway.WriteQueuedMessages(AbstractMessageIOGateway::kNoByteLimit) < 0) {
    printf("Couldn't talk to the cue server on port %u: nothing was reset.\n", unsigned{port});
    return 1;
  }
  const MessageRef loginReply = AwaitReply(socket, gateway, collector, kPolicyLoginReplyCode);
  bool granted = false;
  String reason;
  if (loginReply) {
    (void)loginReply->ReadBool("granted", 0, granted);
    (void)loginReply->ReadString("reason", 0, reason);
  }
  if (!granted) {
    printf("The cue server on port %u refused the operator login (%s): nothing was reset.\n", unsigned{port},
           loginReply ? reason.Cstr() : "no answer");
    return 1;
  }
  const MessageRef resetReply = AwaitReply(socket, gateway, collector, kPolicyPasswordResetCode);
  int32_t cleared = 0;
  if (!resetReply || resetReply->ReadInt32("cleared", 0, cleared) != 0) {
    if (resetReply) (void)resetReply->ReadString("reason", 0, reason);
    printf("The cue server on port %u did not reset the passwords (%s).\n", unsigned{port},
           resetReply ? reason.Cstr() : "no answer");
    return 1;
  }
  printf("Cleared the passwords of %li access policies of the cue server on port %u; set new ones now.\n",
         static_cast<long>(cleared), unsigned{port});
  return 0;
}

}  // namespace msgkit
